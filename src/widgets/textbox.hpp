#pragma once

// The one text field of the toolkit: single-line entry, or, wrapped and
// read-only, the scrolled multi-line chat. The text is laid out in pieces,
// one for the text set and one for each text appended since, so an append
// lays out only what it adds; only the pieces in view keep their rendered
// images, so a long history costs its text, not its pictures. pos_x_/pos_y_
// hold one entry per cursor position.

#include "serialization/unicode.hpp"
#include "widgets/scrollarea.hpp"

#include <cstddef>
#include <deque>
#include <string>
#include <vector>

namespace gui {

class textbox : public scrollarea
{
public:
	static constexpr int font_size = 16;

	textbox(CVideo& screen, int width, const std::string& text = "", bool can_edit = true, unsigned max_chars = 256,
		double bg_alpha = 0.4, double bg_alpha_focused = 0.2, bool join_now = true);

	std::string text() const;
	void set_text(const std::string& text);
	void clear();
	void append(const std::string& text, bool auto_scroll = false);
	/**
	 * Keeps only the last @a count texts: the one set and each one appended
	 * count one each, and an append past @a count drops the oldest. 0 keeps all.
	 */
	void keep_last(std::size_t count);
	void set_wrapping(bool value);
	void scroll_to_end();
	void allow_editing(bool value = true) { is_editable_ = value; }
	/** A masked box (a password) draws a star for each character and copies nothing out. */
	void set_masked(bool masked);
	bool masked() const { return masked_; }
	bool can_edit() const { return is_editable_; }

	int cursor() const { return cursor_index_; }
	/** The selection's ends, -1 when there is none. */
	int selection_anchor() const { return sel_anchor_; }
	int selection_end() const { return sel_end_; }
	/** Pixel x and y of every cursor position. */
	const std::vector<int>& position_xs() const { return pos_x_; }
	const std::vector<int>& position_ys() const { return pos_y_; }
	int line_height() const { return line_h_; }
	int x_offset() const { return x_offset_; }
	int y_offset() const { return y_offset_; }

	void set_location(const SDL_Rect& rect) override;
	using widget::set_location;
	void handle_event(const SDL_Event& event) override;
	/** Also redraws the box when the focus came or went since it was drawn: the caret follows the focus. */
	void process_event() override;
	bool requires_event_focus(const SDL_Event* event = nullptr) const override;

protected:
	void draw_contents() override;
	void on_scroll(unsigned position) override;
	void lay_out_content(const SDL_Rect& rect) override;
	/** Called with the new text by clear, set_text and append (not by typing), for derived boxes to react. */
	virtual void handle_text_changed(const utils::wide_string& text);

private:
	/** One text set or appended: its characters, its wrapped lines and their size; its image while in view. */
	struct piece
	{
		std::size_t chars = 0;
		std::string lines;
		int w = 0, h = 0;
		surface image;
	};

	/** Lays @a chars out after the positions so far; the wrapped lines to render. */
	std::string layout_lines(const utils::wide_string& chars);
	/** Lays out and measures @a p from @a chars; its image is kept. */
	void lay_out_piece(piece& p, const utils::wide_string& chars);
	/** Renders the pieces in view that have no image (with @a render) and lets go of the others'. */
	void keep_images_in_view(bool render);
	void refresh_layout(bool changed);
	/** The text becomes one piece again (it was set or edited as a whole). */
	void join_pieces();
	void drop_first_piece();
	/** Whether there is any image to draw. */
	bool rendered() const;
	bool has_selection() const;
	void erase_selection();
	void handle_key(const SDL_Event& event);

	unsigned max_chars_;
	utils::wide_string chars_;
	bool masked_ = false;
	int cursor_index_;
	int sel_anchor_ = -1, sel_end_ = -1;
	bool dragging_ = false;
	int x_offset_ = 0;
	int cursor_x_ = 0;
	std::vector<int> pos_x_, pos_y_;
	bool is_editable_;
	std::deque<piece> pieces_;
	std::size_t keep_last_ = 0;
	/** Of all images together, stacked. */
	int rendered_w_ = 0, rendered_h_ = 0;
	bool wrap_lines_ = false;
	int line_h_ = 0;
	int y_offset_ = 0;
	double bg_alpha_, bg_alpha_focused_;
	/** Whether the box held the focus when it was last drawn (its caret and background show it). */
	bool drawn_focused_ = false;
	/** Whether a typed letter would reach this box now: it has the focus, or the one with it gives letters up. */
	bool takes_typing() const;
};

} // namespace gui
