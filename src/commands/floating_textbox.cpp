/*
 * Runs the single text entry over the map from opening to closing. show closes whatever was open,
 * builds new widgets and has relayout place them; close stores the chat check state, drops widgets
 * and label and has the map redrawn. Whether box_ exists is the open state, so close, relayout,
 * tab and set_text do nothing without it.
 */
#include "commands/floating_textbox.hpp"

#include "base/log.hpp"
#include "display/game_display.hpp"
#include "media/floating_label.hpp"
#include "media/video.hpp"
#include "preferences/general.hpp"
#include "serialization/string_utils.hpp"
#include "sides/team.hpp"

#include <algorithm>
#include <ctime>

namespace gui {

namespace {

constexpr int prompt_font_size = 14;
const SDL_Color prompt_colour = {255, 255, 0, 0};

} // namespace

floating_textbox::~floating_textbox()
{
	// The widgets are freed by their unique_ptrs, but the label is known only by its handle and
	// has to be removed explicitly.
	remove_label();
}

void floating_textbox::remove_label()
{
	if(label_ != 0) {
		font::remove_floating_label(label_);
		// Zero means no label is held, so a second call removes nothing.
		label_ = 0;
	}
}

void floating_textbox::show(TEXTBOX_MODE mode, const std::string& label, const std::string& check_label, bool checked,
	game_display& gui)
{
	// Has to run before mode_ is overwritten: close reads the old mode to decide whether the check
	// state is stored.
	close(gui);
	label_string_ = label;
	mode_ = mode;
	if(!check_label.empty()) {
		check_ = std::make_unique<button>(gui.video(), check_label, button::CHECK);
		check_->set_check(checked);
	}
	box_ = std::make_unique<textbox>(gui.video(), 100, "", true, 256, 0.8, 0.6);
	relayout(gui);
}

void floating_textbox::close(game_display& gui)
{
	if(!active()) {
		return;
	}
	if(check_ != nullptr && mode_ == TEXTBOX_MESSAGE) {
		preferences::set_message_private(check_->checked());
	}
	box_.reset();
	check_.reset();
	remove_label();
	mode_ = TEXTBOX_NONE;
	gui.invalidate_all();
}

void floating_textbox::relayout(game_display& gui)
{
	if(!active()) {
		return;
	}
	const SDL_Rect screen = {0, 0, static_cast<Uint16>(gui.video().width()), static_cast<Uint16>(gui.video().height())};
	const SDL_Rect& area = gui.get_theme().main_map_location(screen);
	const int check_height = check_ != nullptr ? static_cast<int>(check_->height()) + 10 : 0;
	remove_label();
	// Measured up from the bottom edge: a map area with y 0 and height 600 gives 570 without a
	// check box, and 540 with one 20 pixels high (20 + 10 margin).
	const int ypos = area.y + area.h - check_height - 30;
	label_ = font::add_floating_label(label_string_, prompt_font_size, prompt_colour, area.x + 10, ypos, 0, 0, -1, area,
		font::left_aligned);
	if(label_ == 0) {
		return;
	}
	const int w = font::get_floating_label_rect(label_).w;
	// The entry starts 20 pixels after the prompt and ends 10 before the right edge. The test also
	// keeps a negative width from wrapping in the unsigned cast below.
	if(area.w - w - 30 <= 0) {
		// No room for the entry beside the prompt.
		remove_label();
		return;
	}
	box_->set_volatile(true);
	box_->set_location(area.x + w + 20, ypos);
	box_->set_width(static_cast<unsigned>(area.w - w - 30));
	if(check_ != nullptr) {
		check_->set_volatile(true);
		check_->set_location(box_->location().x, box_->location().y + box_->location().h + 10);
	}
}

void floating_textbox::tab(const std::vector<team>& teams, const unit_map& units, game_display& gui)
{
	(void)units;
	if(!active()) {
		return;
	}
	if(mode_ != TEXTBOX_SEARCH && mode_ != TEXTBOX_MESSAGE && mode_ != TEXTBOX_COMMAND) {
		ERR_LOG(lg::log_domain_display) << "unknown textbox mode\n";
		return;
	}
	std::string text = box_->text();
	std::vector<std::string> candidates;
	for(const team& t : teams) {
		if(!t.is_empty()) {
			candidates.push_back(t.current_player());
		}
	}
	for(const std::string& observer : gui.observers()) {
		candidates.push_back(observer);
	}
	// Sorting brings equal names together so that unique can drop them, such as a player who holds
	// two sides.
	std::sort(candidates.begin(), candidates.end());
	candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
	if(mode_ == TEXTBOX_MESSAGE) {
		const std::string own = preferences::login();
		candidates.erase(std::remove(candidates.begin(), candidates.end(), own), candidates.end());
	}
	const bool line_start = utils::word_completion(text, candidates);
	if(candidates.empty()) {
		return;
	}
	// In chat a sole match is finished with ": " at the start of the line and a space elsewhere.
	// Several matches, or a sole one in the other modes, are listed as a private chat line
	// instead.
	if(candidates.size() == 1 && mode_ == TEXTBOX_MESSAGE) {
		text += line_start ? ": " : " ";
	} else {
		std::string list;
		for(const std::string& name : candidates) {
			list += (list.empty() ? "" : " ") + name;
		}
		gui.add_chat_message(lg::wall_time(), "", 0, list, display_interface::MESSAGE_PRIVATE, false);
	}
	box_->set_text(text);
}

std::string floating_textbox::text() const
{
	return box_ != nullptr ? box_->text() : std::string();
}

void floating_textbox::set_text(const std::string& text)
{
	if(box_ != nullptr) {
		box_->set_text(text);
	}
}

} // namespace gui
