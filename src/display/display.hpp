#pragma once

// The base of every map view (the game's and the editor's): hex geometry,
// scrolling, zoom, the hexes to repaint, the per-hex drawing primitives, the
// theme's panels and buttons, and the frame cycle. The derived class's draw
// paints the invalidated hexes of a frame between draw_init and draw_wrap.

#include "display/builder.hpp"
#include "display/map_label.hpp"
#include "display/reports.hpp"
#include "display/theme.hpp"
#include "map/location.hpp"
#include "media/image.hpp"
#include "media/key.hpp"
#include "media/map_screen.hpp"
#include "media/sdl_utils.hpp"
#include "widgets/button.hpp"
#include "widgets/generic_event.hpp"

#include <SDL.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

class CVideo;
class config;
class gamemap;
class viewpoint;

class display : public map_screen
{
public:
	/** How the scroll operations move: smoothly, at once, or only when the hexes are not well in view. */
	enum scroll_type
	{
		SCROLL_SMOOTH = 0,
		SCROLL_WARP = 1,
		SCROLL_IF_OFFSCREEN = 2
	};

	/** The hex size bounds. */
	static constexpr int min_zoom = 4;
	static constexpr int max_zoom = 200;
	static constexpr int default_zoom = 72;

	display(CVideo& video, const gamemap& map, const config& theme_cfg, const config& cfg, const config& level);
	~display() override;
	display(const display&) = delete;
	display& operator=(const display&) = delete;

	bool in_game() const override { return false; }
	/** Invalidates the old selected hex, stores @a loc and invalidates it. */
	virtual void select_hex(map_location loc);
	/** The same for the hex under the mouse. */
	virtual void highlight_hex(map_location loc);
	/** Adds @a loc to the hexes of the next frame. */
	virtual void invalidate(const map_location& loc);
	/** The game display draws unit dots on the minimap. */
	virtual void draw_minimap_units() {}
	/** Draws a frame: draw_init, the invalidated hexes, draw_wrap. */
	virtual void draw(bool update = true, bool force = false) = 0;
	/** Draws the off-map border picture of @a loc at its screen corner (x, y). */
	virtual void draw_border(const map_location& loc, int x, int y);
	/** Called after every zoom change. */
	virtual void zoom_redraw_hook() {}

	// Geometry and hit testing.

	CVideo& video() override { return screen_; }
	const gamemap& get_map() const { return map_; }
	const theme& get_theme() const { return theme_; }
	theme& get_theme() { return theme_; }
	terrain_builder& get_builder() { return builder_; }
	map_labels& labels() { return labels_; }
	const viewpoint* get_viewpoint() const { return viewpoint_; }
	/** The viewing side's fog and shroud; null for none (everything shows). */
	void set_viewpoint(const viewpoint* vw) { viewpoint_ = vw; }

	/** The screen rectangle (0, 0, width, height). */
	SDL_Rect screen_area() const;
	/** The theme's main map rectangle, shrunk and centred to a map smaller than it. */
	SDL_Rect map_area() const override;
	/** The theme's main map rectangle, whatever the map's size. */
	SDL_Rect map_outside_area() const override;
	int hex_size() const override { return zoom_; }
	/** The column pitch: three quarters of the hex size. */
	int hex_width() const { return (zoom_ * 3) / 4; }
	double border_size() const { return theme_.border().size; }
	int get_location_x(const map_location& loc) const override;
	int get_location_y(const map_location& loc) const override;
	/** The hexes touching the screen rectangle @a rect, with a margin of one. */
	void get_rect_hex_bounds(SDL_Rect rect, map_location& topleft, map_location& bottomright) const;
	std::pair<map_location, map_location> get_rect_hex_bounds(const SDL_Rect& rect) const override;
	void get_visible_hexes(map_location& topleft, map_location& bottomright) const;
	/** The hex under the map-relative pixel (x, y); optionally the directions of the nearest and second nearest
	 * neighbour. */
	map_location pixel_position_to_hex(int x, int y, map_location::direction* nearest = nullptr,
		map_location::direction* second_nearest = nullptr) const;
	/** The hex under the screen pixel (x, y); the null location outside the map area. */
	map_location hex_clicked_on(int x, int y, map_location::direction* nearest = nullptr,
		map_location::direction* second_nearest = nullptr) const;
	/**
	 * The hex under a screen pixel of the minimap, clamped into the map; the
	 * null location outside the minimap rectangle or before the minimap was drawn.
	 */
	map_location minimap_location_on(int x, int y) const;
	bool tile_fully_on_screen(const map_location& loc) const;
	/** Whether a hex picture placed at (x, y) is not wholly inside @a rect. */
	bool outside_area(const SDL_Rect& rect, int x, int y) const override;
	int get_scroll_x() const { return xpos_; }
	int get_scroll_y() const { return ypos_; }

	// Scrolling.

	/** Moves the view by (dx, dy) pixels: one blit of the picture, the uncovered strips invalidated. */
	void scroll(int dx, int dy);
	/** Brings the screen pixel (x, y) to the centre of the map area. */
	void scroll_to_xy(int x, int y, scroll_type type);
	void scroll_to_tiles(const std::vector<map_location>& locs, scroll_type type = SCROLL_SMOOTH,
		bool check_fogged = true, bool only_if_possible = false, double add_spacing = 0.0);
	void scroll_to_tiles(const map_location& a, const map_location& b, scroll_type type = SCROLL_SMOOTH,
		bool check_fogged = true, double add_spacing = 0.0);
	void scroll_to_tile(const map_location& loc, scroll_type type = SCROLL_SMOOTH, bool check_fogged = true);
	void clamp_scroll_position(int& x, int& y) const;
	/** "scrolled": raised after every scroll that moved the view. */
	events::generic_event& scroll_event() override { return scroll_event_; }

	bool has_viewpoint() const override { return viewpoint_ != nullptr; }
	bool shrouded(const map_location& loc) const override;
	bool fogged(const map_location& loc) const override;
	surface screen() override;

	// Zoom.

	/** Changes the hex size by @a amount within 4..200, keeping the view's centre about in place. */
	void set_zoom(int amount) override;
	/** Between 72 and the size before it. */
	void toggle_default_zoom() override;

	// Invalidation.

	void invalidate_all() override;
	const std::set<map_location>& invalidated() const { return invalidated_; }
	/** Whether each hex gets the grid outline. */
	void set_grid(bool grid) { grid_ = grid; }
	bool grid() const { return grid_; }
	void add_highlighted_loc(const map_location& loc);
	void remove_highlighted_loc(const map_location& loc);
	void clear_highlighted_locs();
	const map_location& selected_hex() const { return selected_hex_; }
	const map_location& mouseover_hex() const { return mouseover_hex_; }

	// Per-hex drawing.

	void tile_stack_append(const surface& surf);
	void tile_stack_append(const std::vector<surface>& surfaces);
	/** Blits the stack at (x, y), empties it and queues the hex's rectangle. */
	void tile_stack_render(int x, int y);

	/** One deferred blit: surfaces drawn whole at (x, y). */
	struct tblit
	{
		int x;
		int y;
		std::vector<surface> surf;
	};
	/** Queues a blit under @a key of @a layer (added when missing). */
	void drawing_buffer_add(int key, const tblit& blit, std::size_t layer = 0);
	/** Draws the queued blits, layer by layer and key by key, clipped to the map area; then empties them. */
	void render_drawing_buffer();
	void clear_drawing_buffer();

	enum terrain_layer
	{
		BACKGROUND = 0,
		FOREGROUND = 1,
		TRANSITIONS = 2
	};
	std::vector<surface> get_terrain_images(const map_location& loc, const std::string& timeofday, image::TYPE type,
		terrain_layer layer);
	/** The fog and shroud transition names of @a loc ("terrain/fog-ne-se.png", ...), fog first. */
	std::vector<std::string> get_fog_shroud_images(const map_location& loc) const;

	/**
	 * A rising text from the top centre of @a loc (damage, healing, an
	 * animation frame's text) in the colour (@a red, @a green, @a blue),
	 * unless floating labels are off or the hex is fogged. Its label's
	 * handle; 0 when none is shown.
	 */
	int float_label(const map_location& loc, const std::string& text, int red, int green, int blue);
	void render_image(int x, int y, const surface& image, bool reverse = false, bool greyscale = false, int alpha = 256,
		Uint32 blend_colour = 0, double blend_ratio = 0.0, double submerged = 0.0, bool vreverse = false);
	/** @a text centred at the fractions (x_in_hex, y_in_hex) of the hex, outlined in black. */
	void draw_text_in_hex(const map_location& loc, const std::string& text, int font_size, SDL_Color colour,
		double x_in_hex = 0.5, double y_in_hex = 0.5);
	void draw_minimap();
	/** Drops the minimap picture and draws it again at the next frame. */
	void rebuild_minimap();
	const SDL_Rect& minimap_rect() const { return minimap_location_; }

	// Theme buttons, panels and labels.

	void create_buttons();
	void draw_all_panels();
	static void draw_panel(CVideo& video, const theme::panel& panel,
		std::vector<std::unique_ptr<gui::button>>& buttons);
	/** The theme menu whose button was pressed since the last call, or null. */
	const theme::menu* menu_pressed();
	gui::button* find_button(const std::string& id);
	/** Enables or disables the buttons of the menus offering @a command. */
	void enable_menu(const std::string& command, bool enable);
	const std::vector<std::unique_ptr<gui::button>>& buttons() const { return buttons_; }

	// Sidebar reports.

	/**
	 * Draws @a r into the theme's status item of @a type: an unchanged report in
	 * an unchanged place is left alone; else the saved background is put back
	 * and the elements are laid out left to right, with line breaks, an
	 * ellipsis for pictures that do not fit and their tooltips. @a brighten
	 * lays the time-of-day "bright" picture over every picture.
	 */
	void refresh_report(reports::TYPE type, reports::report r, bool brighten = false);
	/** Stores the plain text of a report kind; the report generator reads it (the editor's kinds). */
	void set_report_content(reports::TYPE which_report, const std::string& content);
	const std::map<reports::TYPE, std::string>& get_report_contents() const { return report_contents_; }
	/** Draws @a image into @a rect: its visible part centred, or scaled when it does not fit. */
	void draw_report_image(const surface& image, const SDL_Rect& rect);
	/** The report last drawn for @a type. */
	const reports::report& drawn_report(reports::TYPE type) const { return reports_[type]; }

	// The frame cycle.

	/** The start of a frame; true when the panels were drawn in this call. */
	bool draw_init();
	/** The end of a frame: the minimap when due, then the frame shown at the frame period. */
	void draw_wrap(bool update, bool force, bool changed);
	void update_display();
	/** Shows the frame with the floating labels, volatile widgets and cursor drawn around the flip. */
	void flip() override;
	/** Rebuilds the layout after a resolution or theme change and draws everything. */
	void redraw_everything();
	/** Waits @a ms milliseconds of the process clock, unless the no-delay switch is set. */
	void delay(unsigned int ms) override;
	/** The factor by which animations divide their durations. */
	double turbo_speed() const;
	void set_turbo(bool on) { turbo_ = on; }
	bool turbo() const { return turbo_; }
	/** A speed not positive and finite counts as unset (2.0). */
	void set_turbo_speed(double speed);
	void set_idle_anim_rate(int rate);
	double idle_anim_rate() const { return idle_anim_rate_; }
	bool idle_anim() const { return idle_anim_; }
	void set_idle_anim(bool on) { idle_anim_ = on; }
	static void toggle_benchmark();
	/** A bare call starts the darkening every 5 frames, 0 while it runs stops it. */
	static void sunset(unsigned int delay = 0);
	static unsigned int sunset_delay();
	void announce(const std::string& text, const SDL_Color& colour);
	void set_diagnostic(const std::string& text);
	int fps_label() const { return fps_label_; }
	/**
	 * Writes the screen as "Screenshot_NNNNN.bmp" in the screenshots folder,
	 * the first number without a file. The path written; empty (and logged) when it failed.
	 */
	std::string screenshot() override;
	/** The frame schedule: the tick at which the next frame may be shown. */
	int next_draw() const { return next_draw_; }
	bool redraw_minimap_pending() const { return redraw_minimap_; }
	bool invalidate_all_pending() const { return invalidate_all_pending_; }

	/** Forgets the process-wide frame period, counters and modes (a new run, or a test). */
	static void reset_frame_state();

protected:
	/** Both Shift keys count: they invert turbo. */
	bool shift_held() const;
	bool effective_turbo() const;

	CVideo& screen_;
	const gamemap& map_;
	const viewpoint* viewpoint_ = nullptr;
	int xpos_ = 0, ypos_ = 0;
	theme theme_;
	int zoom_ = default_zoom;
	int last_zoom_ = 36;
	terrain_builder builder_;
	surface minimap_;
	SDL_Rect minimap_location_{0, 0, 0, 0};
	bool redraw_minimap_ = false;
	bool redraw_background_ = true;
	bool invalidate_all_pending_ = true;
	bool grid_ = false;
	int diagnostic_label_ = 0;
	bool panels_drawn_ = false;
	double turbo_speed_ = 2.0;
	bool turbo_ = false;
	bool invalidate_game_status_ = true;
	map_labels labels_;
	events::generic_event scroll_event_{"scrolled"};
	int next_draw_ = 0;
	SDL_Rect report_rects_[reports::NUM_REPORTS];
	surface report_backgrounds_[reports::NUM_REPORTS];
	reports::report reports_[reports::NUM_REPORTS];
	std::map<reports::TYPE, std::string> report_contents_;
	std::vector<std::unique_ptr<gui::button>> buttons_;
	std::set<map_location> invalidated_;
	surface mouseover_hex_image_;
	map_location selected_hex_;
	map_location mouseover_hex_;
	std::set<map_location> highlighted_locations_;
	CKey keys_;
	std::vector<std::map<int, std::vector<tblit>>> drawing_buffer_;
	std::vector<surface> tile_stack_;
	int fps_label_ = 0;
	bool idle_anim_ = true;
	double idle_anim_rate_ = 1.0;

private:
	void invalidate_rect(const SDL_Rect& rect);
};
