#pragma once

// The list widget: a scrollable table of rows under an optional heading, with
// columns as wide as their widest cell, one selected row, keyboard and mouse
// selection, sorting by heading column and a help text per cell shown in the
// screen's help line. Selection and hover changes repaint single rows.
// Menus built without a style use default_style, the image-bordered one.

#include "media/image.hpp"
#include "widgets/scrollarea.hpp"

#include <SDL.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace gui {

class menu : public scrollarea
{
public:
	enum row_type
	{
		normal_row = 0,
		selected_row = 1,
		heading_row = 2
	};

	struct item
	{
		std::vector<std::string> fields;
		std::vector<std::string> help;
		unsigned id;
	};

	class style
	{
	public:
		style();
		virtual ~style();
		virtual void init() {}
		/** A style of its own like this one, for a menu that changes it (scale_images). */
		virtual std::unique_ptr<style> copy() const { return std::make_unique<style>(*this); }
		virtual SDL_Rect item_size(const std::string& cell) const;
		virtual void draw_row_bg(menu& m, unsigned position, const SDL_Rect& rect, row_type type);
		virtual void draw_row(menu& m, unsigned position, const SDL_Rect& rect, row_type type);

		int get_font_size() const { return font_size_; }
		int get_cell_padding() const { return cell_padding_; }
		int get_thickness() const { return thickness_; }
		/** Item images larger than this are shrunk, keeping their shape; below 1 means no limit. */
		void scale_images(int max_width, int max_height);
		surface get_item_image(const image::locator& loc) const;
		/** The tint of a row kind: 0xRRGGBB and opacity. */
		std::pair<int, double> tint(row_type type) const;

	protected:
		int font_size_ = 14;
		int cell_padding_ = 8;
		int thickness_ = 0;
		int normal_rgb_ = 0x000000, selected_rgb_ = 0x000099, heading_rgb_ = 0x333333;
		double normal_alpha_ = 0.2, selected_alpha_ = 0.6, heading_alpha_ = 0.3;
		int max_img_w_ = -1, max_img_h_ = -1;
	};

	/**
	 * Paints the selected row with a stretched background picture framed by
	 * eight border pictures named stem + "-border-..." (and "-background").
	 * Loads them once, on the first init; when one is missing it draws as
	 * the plain style with the plain tints.
	 */
	class imgsel_style : public style
	{
	public:
		imgsel_style(const std::string& img_base, bool has_bg, int normal_rgb, int selected_rgb, int heading_rgb,
			double normal_alpha, double selected_alpha, double heading_alpha);
		void init() override { load_images(); }
		std::unique_ptr<style> copy() const override { return std::make_unique<imgsel_style>(*this); }
		SDL_Rect item_size(const std::string& cell) const override;
		void draw_row_bg(menu& m, unsigned position, const SDL_Rect& rect, row_type type) override;
		void draw_row(menu& m, unsigned position, const SDL_Rect& rect, row_type type) override;

		/** True when every picture the style needs is there; loads only on the first call. */
		bool load_images();
		bool initialised() const { return initialised_; }
		bool load_failed() const { return load_failed_; }

	protected:
		bool load_image(const std::string& name);

		std::string img_base_;
		std::map<std::string, surface> img_map_;

	private:
		bool has_background_;
		bool initialised_ = false;
		bool load_failed_ = false;
		int normal_rgb2_, selected_rgb2_, heading_rgb2_;
		double normal_alpha2_, selected_alpha2_, heading_alpha2_;
		surface bg_cache_;
		int bg_cache_w_ = -1, bg_cache_h_ = -1;
	};

	class sorter
	{
	public:
		virtual ~sorter() = default;
		virtual bool column_sortable(int column) const = 0;
		virtual bool less(int column, const item& a, const item& b) const = 0;
	};

	class basic_sorter : public sorter
	{
	public:
		basic_sorter();
		basic_sorter& add_alphabetic_column(int column);
		basic_sorter& add_numeric_column(int column);
		basic_sorter& add_id_column(int column);
		basic_sorter& set_redirect_sort(int column, int to);
		basic_sorter& add_position_column(int column, const std::vector<int>& key);

		bool column_sortable(int column) const override;
		bool less(int column, const item& a, const item& b) const override;

	private:
		std::set<int> alpha_sort_, numeric_sort_, id_sort_;
		std::map<int, int> redirect_sort_;
		std::map<int, std::vector<int>> pos_sort_;
	};

	static style simple_style;
	/** The style of menus built without one: an imgsel_style on "misc/selection2". */
	static style* default_style;

	menu(CVideo& video, const std::vector<std::string>& items, bool click_selects = false, int max_height = -1,
		int max_width = -1, const sorter* sorter_obj = nullptr, style* menu_style = nullptr, bool join_now = true);
	~menu() override;

	int selection() const;
	/** The position a click chose in a click-selects menu, once; -1 otherwise. */
	int click_selection();
	bool double_clicked();
	void set_click_selects(bool value) { click_selects_ = value; }
	void set_selection_pos(unsigned pos, bool silent = false, bool keep_viewport = false);
	void move_selection(unsigned id);
	void move_selection_to(unsigned id, bool silent, bool keep_viewport);
	void reset_selection();
	void move_selection_up(unsigned n);
	void move_selection_down(unsigned n);
	/** Scrolls the selected row into view, unless a click selects. */
	void show_selection();
	void set_numeric_keypress_selection(bool value) { numeric_keys_ = value; }
	/** A silent menu plays no sound when its selection moves or a row is chosen. */
	void set_silent(bool value = true) { silent_ = value; }

	void set_items(const std::vector<std::string>& items, bool keep_empty_columns = true, bool keep_viewport = false);
	void change_item(int id, int column, const std::string& text);
	void erase_item(unsigned id);
	void set_heading(const std::vector<std::string>& heading);
	/** Wraps the cells that do not fit max_width onto several lines. */
	void wrap_long_cells();
	void set_max_height(int h);
	void set_max_width(int w);

	unsigned number_of_items() const { return static_cast<unsigned>(items_.size()); }
	const item& item_at_position(unsigned pos) const { return items_[pos]; }

	void sort_by(int column);
	int get_sort_by() const { return sort_column_; }
	bool get_sort_reversed() const { return sort_reversed_; }
	void set_sorter(const sorter* s);

	unsigned rows_on_screen() const;
	SDL_Rect row_rect(unsigned pos) const;
	SDL_Rect item_rect(unsigned id) const;
	const std::vector<int>& column_widths() const;
	unsigned heading_height() const;
	unsigned row_height() const;
	/** The id of the row under the point, or -1. */
	int item_at(int x, int y) const;
	/** The column under x, or -1. */
	int column_at(int x) const;
	/** The column under x when y lies in the heading band, else -1. */
	int heading_column_at(int x, int y) const;
	/** The heading column under the mouse (painted highlighted), or -1. */
	int hot_heading_column() const { return hot_heading_column_; }
	/** Whether the menu was cut to its maximum width, so long one-line texts end in "...". */
	bool shortens_cells() const { return ellipsis_; }
	/** The help-line label the menu put up for the cell under the mouse, or -1. */
	int help_label() const { return help_label_; }
	void update_scrollbar();

	void invalidate_row(unsigned id);
	void invalidate_row_at(unsigned pos);
	void invalidate_heading() { dirty_rows_.insert(-1); }
	void clear_row(unsigned id);

	void handle_key(SDLKey key);
	void handle_event(const SDL_Event& event) override;
	bool requires_event_focus(const SDL_Event* event = nullptr) const override;
	void process_help_string(int mousex, int mousey) override;
	void draw() override;

	virtual void draw_row(unsigned pos, const SDL_Rect& rect, row_type type);

protected:
	void draw_contents() override;
	void on_scroll(unsigned position) override;
	void lay_out_content(const SDL_Rect& rect) override;

private:
	void parse_items(const std::vector<std::string>& items, bool keep_empty_columns);
	void split_help_texts();
	void apply_sort();
	void rebuild_positions();
	void check_positions() const;
	void recompute_size();
	void widen_columns(const std::vector<std::string>& row) const;
	void widen_column(std::size_t column, const std::string& cell, int width) const;
	/** The column widths and the row height in one pass, each cell measured once. */
	void measure_rows() const;
	void drop_row_rects() { row_rects_.clear(); }
	row_type type_at(unsigned pos) const;
	/** Paints one row (or the heading, -1) alone over its saved background. */
	void repaint(int id);

	style* style_;
	bool silent_ = false;
	int max_height_, max_width_;
	mutable int rows_on_screen_cache_ = -1;
	mutable int row_height_cache_ = -1;
	std::vector<item> items_;
	std::vector<unsigned> item_pos_;
	std::vector<std::string> heading_;
	mutable int heading_height_cache_ = -1;
	std::pair<int, int> help_cell_{-1, -1};
	int help_label_ = -1;
	mutable std::vector<int> column_widths_cache_;
	unsigned selected_pos_ = 0;
	bool click_selects_;
	bool mouse_outside_ = false;
	// Row rectangles of the scroll position they were computed for.
	mutable std::map<unsigned, SDL_Rect> row_rects_;
	mutable unsigned row_rects_first_ = 0;
	bool numeric_keys_ = true;
	const sorter* sorter_;
	int sort_column_ = -1;
	bool sort_reversed_ = false;
	std::set<int> dirty_rows_;
	bool click_made_ = false;
	bool double_clicked_ = false;
	bool skip_next_double_click_ = false;
	bool last_click_was_double_ = false;
	bool ellipsis_ = false;
	int hot_heading_column_ = -1;
};

} // namespace gui
