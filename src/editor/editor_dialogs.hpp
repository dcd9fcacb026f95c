#pragma once

// The editor's modal dialogs.
//
// Not built yet: the windows of the resize and the flip dialog; until the
// editor dialogs work adds them, both answer Cancel at once, or what a test
// installed with dialog_answers_scope.

#include "editor/map_manip.hpp"

#include <functional>

class display;

namespace map_editor {

/**
 * The new size and offsets of the map, and whether to expand smartly; the
 * in-out values start as the caller's. True for OK, false for Cancel.
 */
bool resize_dialog(display& disp, unsigned& width, unsigned& height, int& x_offset, int& y_offset, bool& smart);

/** The axis to flip around; NO_FLIP when cancelled. */
flip_axis flip_dialog(display& disp);

/** While it lives, the dialogs give its answers instead of asking (tests). Scopes nest. */
class dialog_answers_scope
{
public:
	using resize_answer =
		std::function<bool(unsigned& width, unsigned& height, int& x_offset, int& y_offset, bool& smart)>;
	using flip_answer = std::function<flip_axis()>;

	dialog_answers_scope(resize_answer resize, flip_answer flip);
	~dialog_answers_scope();
	dialog_answers_scope(const dialog_answers_scope&) = delete;
	dialog_answers_scope& operator=(const dialog_answers_scope&) = delete;

	resize_answer resize;
	flip_answer flip;

private:
	dialog_answers_scope* outer_;
};

} // namespace map_editor
