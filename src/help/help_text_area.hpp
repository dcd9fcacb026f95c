#pragma once

// The right-hand pane of the help browser: one topic's markup laid out as a
// flat list of placed text runs and images, with its own line breaking
// around floating images, drawn inside a vertically scrolling area. Item
// coordinates are ints: a long page (the credits, a big race) runs past the
// 16-bit range of SDL's rectangles. Main thread only.

#include "help/help_markup.hpp"
#include "media/sdl_utils.hpp"
#include "widgets/scrollarea.hpp"

#include <SDL.h>

#include <list>
#include <string>
#include <vector>

class config;

namespace help {

struct section;
struct topic;

class help_text_area : public gui::scrollarea
{
public:
	/** A rectangle in content coordinates (0 is the top of the content, before scrolling). */
	struct rect
	{
		int x = 0, y = 0, w = 0, h = 0;
		bool contains(int px, int py) const { return px >= x && px < x + w && py >= y && py < y + h; }
	};

	/** One placed text run or image. */
	struct item
	{
		/** An image. */
		item(surface surf, int x, int y, bool floating, bool box, ALIGNMENT align);
		/** A text run; @a ref_to is the topic it links to, empty for plain text. */
		item(surface surf, int x, int y, const std::string& text, const std::string& ref_to, bool floating, bool box,
			ALIGNMENT align);

		rect r;
		surface surf;
		std::string text;
		std::string ref_to;
		bool floating;
		bool box;
		ALIGNMENT align;
	};

	static constexpr int title_size = 18;
	static constexpr int header_size = 15;
	static constexpr int title_spacing = 16;
	static const SDL_Color normal_colour, link_colour;

	help_text_area(CVideo& video, const section& top);

	/** Lays @a t out and shows it. Throws parse_error (the items placed so far stay). */
	void show_topic(const topic& t);
	/** The link target under a screen point, or "". */
	std::string ref_at(int x, int y) const;

	const std::list<item>& items() const { return items_; }
	int contents_height() const { return contents_height_; }
	const topic* shown_topic() const { return shown_topic_; }

protected:
	void draw_contents() override;
	void on_scroll(unsigned position) override;
	void lay_out_content(const SDL_Rect& rect) override;

private:
	void set_items();
	void lay_out_topic();
	void handle_element(const std::string& block);
	void handle_ref(const config& cfg);
	void handle_img(const config& cfg);
	void handle_bold(const config& cfg);
	void handle_italic(const config& cfg);
	void handle_header(const config& cfg);
	void handle_jump(const config& cfg);
	void handle_format(const config& cfg);

	void add_text_item(const std::string& text, const std::string& ref_dst = "", int font_size = -1, bool bold = false,
		bool italic = false, SDL_Color colour = normal_colour);
	void add_img_item(const std::string& path, const std::string& alignment, bool floating, bool box);
	void add_item(const item& itm);
	void down_one_line();
	int get_min_x(int y, int h) const;
	int get_max_x(int y, int h) const;
	int get_remaining_width() const;
	int get_y_for_floating_img(int w, int x, int desired_y) const;
	int content_width() const;

	std::list<item> items_;
	std::vector<item*> last_row_;
	// The floating items, which every line asks about; few on any page.
	std::vector<const item*> floating_items_;
	const section& toplevel_;
	const topic* shown_topic_ = nullptr;
	int curr_x_ = 0, curr_y_ = 0;
	int min_row_height_;
	int curr_row_height_;
	int contents_height_ = 0;
	// A relayout asked for while one runs (the scroll bar came or went) waits for it to end.
	bool laying_out_ = false;
	bool relayout_pending_ = false;
};

} // namespace help
