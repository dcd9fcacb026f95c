/*
 * Shows the help tree as an expandable menu beside a text area, with back and forward buttons. A
 * click in the menu or on a link in the text ends in the browser's show step, which records the
 * topic, fills the text area and makes the menu open and highlight its row. The menu keeps a flat
 * list of the rows now visible, derived from the tree and the set of expanded sections, and must
 * rebuild it after that set changes. Rows, history and the expanded set hold plain pointers into
 * the tree, so the tree must outlive the browser and stay unchanged while it exists.
 */
#include "help/help_browser.hpp"

#include "base/game_config.hpp"
#include "base/gettext.hpp"
#include "base/log.hpp"
#include "help/help.hpp"
#include "media/cursor.hpp"
#include "media/key.hpp"
#include "media/map_screen.hpp"
#include "media/sound.hpp"
#include "widgets/dialog.hpp"

#include <iostream>

namespace help {

namespace {

const std::string image_text_separator(1, '\1');
const std::string image_prefix = "&";

bool hidden_id(const std::string& id)
{
	// An empty id counts as visible.
	return !id.empty() && id[0] == '.';
}

void push_limited(std::deque<const topic*>& list, const topic* t)
{
	// Drops the oldest entry first, so the list never grows beyond max_history.
	if(list.size() >= help_browser::max_history) {
		list.pop_front();
	}
	list.push_back(t);
}

} // namespace

help_menu::visible_item::visible_item(const section* s, const std::string& vis)
	: t(nullptr), sec(s), visible_string(vis)
{
}

help_menu::visible_item::visible_item(const topic* tp, const std::string& vis)
	: t(tp), sec(nullptr), visible_string(vis)
{
}

bool help_menu::visible_item::operator==(const topic& other) const
{
	// Compares ids, not addresses: copies of a topic listed in several sections are equal here,
	// and a search stops at the first such row.
	return t != nullptr && t->id == other.id;
}

bool help_menu::visible_item::operator==(const section& other) const
{
	return sec != nullptr && sec->id == other.id;
}

help_menu::help_menu(CVideo& video, const section& top, int max_height)
	: gui::menu(video, {}, true, max_height, -1, nullptr, nullptr), toplevel_(top)
{
	set_silent(true);
	update_visible_items(toplevel_);
	if(!visible_items_.empty()) {
		// Set before the rows are displayed, so that the first one gets the selection mark.
		selected_ = 0;
	}
	display_visible_items();
}

bool help_menu::expanded(const section& sec) const
{
	// Keyed by address, so two copies of a section listed in different places open and close
	// independently.
	return expanded_.count(&sec) != 0;
}

void help_menu::expand(const section& sec)
{
	// The root's rows are listed without it being expanded, so it never enters the set. insert
	// reports whether the section was new, so opening an open one makes no sound. The visible rows
	// are not refreshed here; that is left to the caller.
	if(sec.id != "toplevel" && expanded_.insert(&sec).second) {
		sound::play_ui_sound(game_config::sounds::menu_expand);
	}
}

void help_menu::contract(const section& sec)
{
	if(expanded_.erase(&sec) != 0) {
		sound::play_ui_sound(game_config::sounds::menu_contract);
	}
}

void help_menu::update_visible_items(const section& sec, unsigned level)
{
	// Only the outermost call clears the list; recursive calls append to it and must therefore
	// pass a level above zero.
	if(level == 0) {
		visible_items_.clear();
	}
	for(const auto& sub : sec.sections) {
		if(hidden_id(sub->id)) {
			continue;
		}
		visible_items_.emplace_back(sub.get(), get_string_to_show(*sub, level + 1));
		if(expanded(*sub)) {
			// Appends the contents right after the section's own row, which keeps the flat list in
			// display order.
			update_visible_items(*sub, level + 1);
		}
	}
	for(const topic& t : sec.topics) {
		if(!hidden_id(t.id)) {
			visible_items_.emplace_back(&t, get_string_to_show(t, level + 1));
		}
	}
}

std::string help_menu::indented_icon(const std::string& icon, int level)
{
	std::string res;
	// Level 1 gets the icon alone; level 3 gets two indentation images before it.
	for(int i = 1; i < level; ++i) {
		res += image_prefix + "help/indentation.png" + image_text_separator;
	}
	return res + image_prefix + icon;
}

std::string help_menu::get_string_to_show(const section& sec, int level) const
{
	const std::string icon = expanded(sec) ? "help/open_section.png" : "help/closed_section.png";
	return indented_icon(icon, level) + image_text_separator + sec.title;
}

std::string help_menu::get_string_to_show(const topic& t, int level) const
{
	return indented_icon("help/topic.png", level) + image_text_separator + t.title;
}

void help_menu::display_visible_items()
{
	std::vector<std::string> menu_items;
	menu_items.reserve(visible_items_.size());
	for(std::size_t i = 0; i < visible_items_.size(); ++i) {
		// The "*" prefix marks the selected row; with selected_ at -1 no row gets it.
		menu_items.push_back((static_cast<int>(i) == selected_ ? "*" : "") + visible_items_[i].visible_string);
	}
	set_items(menu_items, true, true);
}

bool help_menu::select_topic_internal(const topic& t, const section& sec)
{
	for(const topic& own : sec.topics) {
		if(own.id == t.id) {
			// A topic whose id starts with ".." is a section's own page, so showing it does not
			// open that section, though the sections around it are still opened below.
			if(sec.id != "toplevel" && t.id.compare(0, 2, "..") != 0) {
				expand(sec);
			}
			return true;
		}
	}
	for(const auto& sub : sec.sections) {
		if(select_topic_internal(t, *sub)) {
			// Runs as the recursion unwinds, opening every section on the path to the topic, since
			// a row shows only if all sections above it are open.
			if(sec.id != "toplevel") {
				expand(sec);
			}
			return true;
		}
	}
	return false;
}

void help_menu::select_topic(const topic& t)
{
	if(selected_ >= 0 && visible_items_[selected_] == t) {
		return;
	}
	// A topic that is not in the tree leaves the selection and the rows as they were.
	if(!select_topic_internal(t, toplevel_)) {
		return;
	}
	const visible_item* old = selected_item();
	// Copied because rebuilding the list destroys the row that old points to; afterwards old
	// serves only as a null test.
	const visible_item kept = old != nullptr ? *old : visible_item(static_cast<const topic*>(nullptr), "");
	update_visible_items(toplevel_);
	// The row of the topic, when it is listed; a hidden one leaves the old row highlighted.
	selected_ = -1;
	for(std::size_t i = 0; i < visible_items_.size(); ++i) {
		if(visible_items_[i] == t) {
			selected_ = static_cast<int>(i);
			break;
		}
	}
	// Opening sections may have moved the old row, so its index has to be looked up again.
	if(selected_ < 0 && old != nullptr) {
		for(std::size_t i = 0; i < visible_items_.size(); ++i) {
			if(visible_items_[i] == kept) {
				selected_ = static_cast<int>(i);
				break;
			}
		}
	}
	display_visible_items();
}

int help_menu::process()
{
	int res = click_selection();
	// The pump hands the double-click event on after the press it completes:
	// it comes without a click of its own and means the row selected.
	const bool double_click = double_clicked();
	if(res < 0 && double_click) {
		res = selection();
	}
	int mousex = 0, mousey = 0;
	input::mouse_state(&mousex, &mousey);
	if(res >= 0 && res < static_cast<int>(visible_items_.size())) {
		selected_ = res;
		const visible_item& row = visible_items_[res];
		if(row.sec != nullptr) {
			const std::string icon = expanded(*row.sec) ? "help/open_section.png" : "help/closed_section.png";
			// The width of the same indentation and icon string that starts the row's text, so the
			// two must stay built alike. A single click left of this edge opens or closes the
			// section, and one at or beyond it asks for the section's page.
			const int text_start =
				static_cast<int>(gui::menu::default_style->item_size(indented_icon(icon, row.sec->level)).w)
				- gui::menu::default_style->get_thickness();
			const int x = mousex - location().x;
			if(!double_click && x >= text_start) {
				// A section with id "magic" has its page under "..magic". If there is none, the
				// result is null and nothing is chosen.
				chosen_topic_ = find_topic(toplevel_, ".." + row.sec->id);
			} else {
				if(expanded(*row.sec)) {
					contract(*row.sec);
				} else {
					expand(*row.sec);
				}
				// row refers into the list that the next call rebuilds, so the section pointer is
				// saved first. Sections live in the tree and keep their address.
				const section* keep = row.sec;
				update_visible_items(toplevel_);
				for(std::size_t i = 0; i < visible_items_.size(); ++i) {
					if(visible_items_[i].sec == keep) {
						selected_ = static_cast<int>(i);
						break;
					}
				}
				display_visible_items();
			}
		} else if(row.t != nullptr) {
			chosen_topic_ = row.t;
		}
	}
	return res;
}

const topic* help_menu::chosen_topic()
{
	// Hands the choice over once: reading it clears it, so one click is not acted on again at the
	// next event.
	const topic* t = chosen_topic_;
	chosen_topic_ = nullptr;
	return t;
}

help_browser::help_browser(map_screen& disp, const section& top)
	: gui::widget(disp.video())
	, disp_(disp)
	, menu_(disp.video(), top)
	, text_area_(disp.video(), top)
	, toplevel_(top)
	, back_button_(disp.video(), _(" < Back"), gui::button::PRESS)
	, forward_button_(disp.video(), _("Forward >"), gui::button::PRESS)
{
	back_button_.hide(true);
	forward_button_.hide(true);
	set_size(400, 500);
}

std::vector<events::handler*> help_browser::handler_members()
{
	return {&menu_, &text_area_, &back_button_, &forward_button_};
}

void help_browser::update_location(const SDL_Rect& rect)
{
	const int back_h = static_cast<int>(back_button_.height());
	menu_.set_location(rect.x, rect.y);
	menu_.set_max_height(rect.h - back_h - 10);
	menu_.set_max_width(250);
	menu_.set_width(250);
	// The text starts 260 pixels in, leaving 10 beside the 250 wide menu. A width of 400 gives it
	// 140; at 260 or less it gets 0, as a negative value would wrap in the unsigned field.
	text_area_.set_location(SDL_Rect{static_cast<Sint16>(rect.x + 260), rect.y,
		static_cast<Uint16>(rect.w > 260 ? rect.w - 260 : 0), rect.h});
	back_button_.set_location(rect.x, rect.y + rect.h - back_h);
	forward_button_.set_location(rect.x + static_cast<int>(back_button_.width()) + 10, rect.y + rect.h - back_h);
	set_dirty(true);
}

void help_browser::process_event()
{
	int mousex = 0, mousey = 0;
	input::mouse_state(&mousex, &mousey);
	if(point_in_rect(mousex, mousey, menu_.location())) {
		menu_.process();
		const topic* chosen = menu_.chosen_topic();
		// Choosing the topic already shown is ignored, so it does not enter the history or clear
		// the forward list.
		if(chosen != nullptr && chosen != shown_topic_) {
			show_topic(*chosen);
		}
	}
	if(back_button_.pressed()) {
		move_in_history(back_topics_, forward_topics_);
	}
	if(forward_button_.pressed()) {
		move_in_history(forward_topics_, back_topics_);
	}
	// Hidden again after each event according to the lists, so a button shows only while it has
	// somewhere to go.
	back_button_.hide(back_topics_.empty());
	forward_button_.hide(forward_topics_.empty());
}

// Serves both directions. After topics A, B and C, back holds A and B; going back twice shows A
// and leaves C and B in forward, whose last entry B is the next one forward.
void help_browser::move_in_history(std::deque<const topic*>& from, std::deque<const topic*>& to)
{
	if(from.empty()) {
		return;
	}
	const topic* t = from.back();
	from.pop_back();
	if(shown_topic_ != nullptr) {
		push_limited(to, shown_topic_);
	}
	LOG_SCOPE(lg::log_domain_general, "show_topic");
	// Calls show, not show_topic, which would clear the forward list and record the step as a new
	// visit.
	show(*t);
}

void help_browser::handle_event(const SDL_Event& event)
{
	if(event.type == SDL_MOUSEBUTTONDOWN && event.button.button == SDL_BUTTON_LEFT) {
		const std::string ref = text_area_.ref_at(event.button.x, event.button.y);
		if(ref.empty()) {
			return;
		}
		// Looks up the link's target by id in the whole tree, so links may lead to topics that the
		// menu hides.
		if(const topic* t = find_topic(toplevel_, ref)) {
			show_topic(*t);
			update_cursor();
		} else {
			gui::message_dialog dlg(disp_, "", std::string(_("Reference to unknown topic: ")) + "'" + ref + "'.");
			(void)dlg.show();
			update_cursor();
		}
	} else if(event.type == SDL_MOUSEMOTION) {
		update_cursor();
	}
}

void help_browser::update_cursor()
{
	int mousex = 0, mousey = 0;
	input::mouse_state(&mousex, &mousey);
	const bool over_link = !text_area_.ref_at(mousex, mousey).empty();
	// ref_cursor_ remembers which cursor was set last, so cursor::set is called only when the
	// mouse enters or leaves a link.
	if(over_link && !ref_cursor_) {
		cursor::set(cursor::SELECT);
		ref_cursor_ = true;
	} else if(!over_link && ref_cursor_) {
		cursor::set(cursor::NORMAL);
		ref_cursor_ = false;
	}
}

void help_browser::show_topic(const topic& t, bool save_in_history)
{
	LOG_SCOPE(lg::log_domain_general, "show_topic");
	if(save_in_history) {
		// A new choice starts a new branch of the history, so the topics ahead are dropped. The
		// first topic shown has no predecessor to save.
		forward_topics_.clear();
		if(shown_topic_ != nullptr) {
			push_limited(back_topics_, shown_topic_);
		}
	}
	show(t);
}

void help_browser::show(const topic& t)
{
	// Keeps the address, so t must be a topic of the tree and not a temporary.
	shown_topic_ = &t;
	text_area_.show_topic(t);
	text_area_.set_dirty(true);
	menu_.select_topic(t);
	// The text under a resting mouse has changed, so a link may have appeared or gone without any
	// motion event.
	update_cursor();
}

void help_browser::show_topic_by_id(const std::string& id)
{
	if(const topic* t = find_topic(toplevel_, id)) {
		show_topic(*t);
	} else if(id.compare(0, unit_prefix.size(), unit_prefix) == 0
			  || id.compare(0, unit_prefix.size() + 1, "." + unit_prefix) == 0) {
		// Reached for missing ids starting with "unit_" or ".unit_". The substitute
		// ".unknown_unit" matches neither prefix, so if it is missing too, the second call prints
		// the error and does not recurse further.
		show_topic_by_id(unknown_unit_topic);
	} else {
		std::cerr << "Help browser tried to show topic with id '" << id << "' but that topic could not be found.\n";
	}
}

} // namespace help
