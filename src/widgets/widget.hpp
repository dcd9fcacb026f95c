#pragma once

// The base of every on-screen control: a rectangle, a drawing state that
// decides when it repaints, the screen saved under it, optional clipping, the
// help text shown while the mouse is over it, focus and an enabled flag.
// Main thread only.

#include "media/events.hpp"
#include "media/sdl_utils.hpp"

#include <SDL.h>

#include <optional>
#include <string>
#include <vector>

class CVideo;

namespace gui {

class widget : public events::handler
{
public:
	enum state
	{
		UNINITIALISED = 0,
		HIDDEN = 1,
		DIRTY = 2,
		DRAWN = 3
	};

	/** The x and y of a widget that was never placed. */
	static constexpr int unplaced = -1234;

	widget(const widget&) = delete;
	widget& operator=(const widget&) = delete;
	/** Drops the saved backgrounds without putting them back; takes its help line down. */
	~widget() override;

	void handle_event(const SDL_Event& event) override { (void)event; }
	void draw() override;
	void volatile_draw() override;
	void volatile_undraw() override;
	void process_help_string(int mousex, int mousey) override;

	virtual void set_location(const SDL_Rect& rect);
	virtual void hide(bool value = true);
	virtual void enable(bool value = true);

	void set_location(int x, int y);
	void set_width(unsigned w);
	void set_height(unsigned h);
	void set_size(unsigned w, unsigned h);
	const SDL_Rect& location() const { return area_; }
	unsigned width() const { return area_.w; }
	unsigned height() const { return area_.h; }

	void set_dirty(bool dirty = true);
	bool dirty() const { return draw_state_ == DIRTY; }
	state draw_state() const { return draw_state_; }
	bool hidden() const;
	bool enabled() const { return is_enabled_; }
	void set_volatile(bool value = true);
	bool is_volatile() const { return redraw_each_frame_; }
	void hide_by_container(bool value);

	void set_id(const std::string& id);
	const std::string& id() const { return ident_; }

	void set_clip_area(const SDL_Rect& rect);
	std::optional<SDL_Rect> clip_area() const;

	bool focus(const SDL_Event* event) const;
	void set_focus(bool value);

	void set_help_string(const std::string& text) { tip_text_ = text; }
	const std::string& help_string() const { return tip_text_; }
	int help_handle() const { return help_handle_; }

	CVideo& screen() const { return *screen_; }

protected:
	widget(CVideo& screen, bool join_now = true);

	virtual void draw_contents() {}
	virtual void update_location(const SDL_Rect& rect);

	void bg_register(const SDL_Rect& rect);
	void restore_background();
	void restore_background(const SDL_Rect& rect);
	void update_background();
	void cancel_background();

	bool wants_focus_ = true;

private:
	CVideo* screen_;
	std::vector<surface_restorer> saved_backgrounds_;
	SDL_Rect area_;
	bool restore_pending_ = false;
	state draw_state_ = UNINITIALISED;
	bool override_hidden_ = false;
	bool is_enabled_ = true;
	bool clipped_ = false;
	SDL_Rect clip_area_;
	bool redraw_each_frame_ = false;
	std::string tip_text_;
	int help_handle_ = 0;
	std::string ident_;
};

} // namespace gui
