#pragma once

// The body of the help window: on the left the tree of sections and topics,
// on the right the text area showing one topic, under the tree the Back and
// Forward buttons walking the topics seen. The histories hold references into
// the help tree, which stays unchanged while a window is open. Main thread only.

#include "help/help_text_area.hpp"
#include "widgets/button.hpp"
#include "widgets/menu.hpp"

#include <deque>
#include <set>
#include <string>
#include <vector>

class map_screen;

namespace help {

struct section;
struct topic;

/** The tree of sections and topics; sections open and close, hidden (".") entries never show. */
class help_menu : public gui::menu
{
public:
	/** One row: exactly one of the topic and the section is set. */
	struct visible_item
	{
		visible_item(const section* s, const std::string& vis);
		visible_item(const topic* t, const std::string& vis);
		bool operator==(const visible_item& o) const { return t == o.t && sec == o.sec; }
		bool operator==(const topic& other) const;
		bool operator==(const section& other) const;

		const topic* t;
		const section* sec;
		std::string visible_string;
	};

	help_menu(CVideo& video, const section& top, int max_height = -1);

	/** Handles a click since the last call; the clicked row's index, or -1. */
	int process();
	/** The topic the last click chose, once (null when none). */
	const topic* chosen_topic();
	/** Highlights @a t, opening the sections on its path. */
	void select_topic(const topic& t);

	bool expanded(const section& sec) const;
	const std::vector<visible_item>& visible_items() const { return visible_items_; }
	/** The selected row, or null. */
	const visible_item* selected_item() const { return selected_ < 0 ? nullptr : &visible_items_[selected_]; }

	/** The row text of an icon at @a level: indentation pictures, then the icon. */
	static std::string indented_icon(const std::string& icon, int level);

private:
	void update_visible_items(const section& top_level, unsigned starting_level = 0);
	void display_visible_items();
	bool select_topic_internal(const topic& t, const section& sec);
	void expand(const section& sec);
	void contract(const section& sec);
	std::string get_string_to_show(const section& sec, int level) const;
	std::string get_string_to_show(const topic& t, int level) const;

	std::vector<visible_item> visible_items_;
	const section& toplevel_;
	std::set<const section*> expanded_;
	const topic* chosen_topic_ = nullptr;
	// An index into visible_items_ (rebuilt rows are found again by identity); -1 for none.
	int selected_ = -1;
};

class help_browser : public gui::widget
{
public:
	/** The most topics the back history keeps. */
	static constexpr std::size_t max_history = 101;

	help_browser(map_screen& disp, const section& top);

	void handle_event(const SDL_Event& event) override;
	void process_event() override;
	std::vector<events::handler*> handler_members() override;

	/** Shows @a t; the history buttons alone pass false. Throws parse_error. */
	void show_topic(const topic& t, bool save_in_history = true);
	/** Shows the topic with @a id; unit ids without a page show the unknown-unit page. */
	void show_topic_by_id(const std::string& id);

	const topic* shown_topic() const { return shown_topic_; }
	const std::deque<const topic*>& back_topics() const { return back_topics_; }
	const std::deque<const topic*>& forward_topics() const { return forward_topics_; }
	help_menu& menu() { return menu_; }
	help_text_area& text_area() { return text_area_; }
	gui::button& back_button() { return back_button_; }
	gui::button& forward_button() { return forward_button_; }
	bool ref_cursor() const { return ref_cursor_; }

protected:
	void update_location(const SDL_Rect& rect) override;

private:
	void move_in_history(std::deque<const topic*>& from, std::deque<const topic*>& to);
	void update_cursor();
	void show(const topic& t);

	map_screen& disp_;
	help_menu menu_;
	help_text_area text_area_;
	const section& toplevel_;
	bool ref_cursor_ = false;
	std::deque<const topic*> back_topics_, forward_topics_;
	gui::button back_button_, forward_button_;
	const topic* shown_topic_ = nullptr;
};

} // namespace help
