#include "editor/editor_dialogs.hpp"

namespace map_editor {

namespace {

dialog_answers_scope* answers = nullptr;

} // namespace

dialog_answers_scope::dialog_answers_scope(resize_answer resize_with, flip_answer flip_with)
	: resize(std::move(resize_with)), flip(std::move(flip_with)), outer_(answers)
{
	answers = this;
}

dialog_answers_scope::~dialog_answers_scope()
{
	answers = outer_;
}

bool resize_dialog(display& disp, unsigned& width, unsigned& height, int& x_offset, int& y_offset, bool& smart)
{
	(void)disp;
	if(answers != nullptr && answers->resize) {
		return answers->resize(width, height, x_offset, y_offset, smart);
	}
	return false;
}

flip_axis flip_dialog(display& disp)
{
	(void)disp;
	if(answers != nullptr && answers->flip) {
		return answers->flip();
	}
	return NO_FLIP;
}

} // namespace map_editor
