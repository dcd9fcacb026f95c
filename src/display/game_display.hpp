#pragma once

// The map display of a scenario in play: the display's terrain plus units,
// village flags, item overlays, reach, the planned route, the attack
// indicator, chat lines, the time-of-day fade, the sidebar and the dimming of
// a finished scenario that lingers. Operations that change what is shown only
// invalidate hexes or set refresh flags; the next draw paints the result.
//
// The newest living game display is published through instance(); units
// draw through it by the animation hooks it installs for its lifetime. The
// engine reaches it through engine_interface() and plays its unit scenes
// through the unit display hooks it installs for its lifetime. Main thread only.

#include "animation/unit_animation.hpp"
#include "animation/unit_display.hpp"
#include "display/display.hpp"
#include "map/pathfind.hpp"
#include "media/animated.hpp"
#include "media/halo.hpp"
#include "media/image.hpp"
#include "rules/display_interface.hpp"
#include "units/animation_hooks.hpp"

#include <SDL.h>

#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class gamestatus;
struct time_of_day;
class team;
class unit;
class unit_map;
class game_display;

/**
 * What units ask of the display layer while a game display exists: their
 * animation lists (unit_animation_hooks, matching on the display's map and
 * units) and the display's state.
 */
class game_display_hooks : public unit_animation_hooks
{
public:
	explicit game_display_hooks(game_display& disp);

	bool idle_anim() const override;
	int idle_anim_rate() const override;
	void invalidate(const map_location& loc) override;
	bool show_standing_animations() const override;
	void redraw_unit(unit& u, const map_location& loc, bool fake) override;

private:
	game_display& disp_;
};

class game_display : public display
{
public:
	/** A picture placed on a hex by a scenario, with its halo effect. */
	struct item_overlay
	{
		item_overlay(const std::string& img, const std::string& halo_text, int handle)
			: image(img), halo(halo_text), halo_handle(handle)
		{
		}
		std::string image;
		std::string halo;
		int halo_handle;
	};

	/** One shown chat line: its two floating labels and when it came. */
	struct chat_line
	{
		int speaker_handle;
		int handle;
		Uint32 created_at;
	};

	/** Lines older than this many milliseconds go at the next frame. */
	static constexpr Uint32 chat_message_lifetime = 1200000;

	game_display(unit_map& units, CVideo& video, const gamemap& map, const gamestatus& status,
		const std::vector<team>& teams, const config& theme_cfg, const config& cfg, const config& level);
	~game_display() override;

	/** The newest game display still alive, or null. */
	static game_display* instance();

	/** What the engine's rules, events and replay call: this display behind the engine's interface. */
	display_interface& engine_interface() { return engine_; }

	/**
	 * Who asks the player which advancement a unit takes: the menu rows and
	 * the unit as each row would make it in, the chosen row out (-1 when no
	 * dialog could be shown). Without one the choice is random, as a computer
	 * player's; the play controller installs the "Advance Unit" dialog.
	 */
	typedef std::function<int(game_display&, const std::vector<std::string>&, const std::vector<unit>&)>
		advancement_chooser;
	void set_advancement_chooser(advancement_chooser chooser) { advancement_chooser_ = std::move(chooser); }
	/** The row the player picks of @a rows, through the installed chooser (random without one). */
	int choose_advancement(const std::vector<std::string>& rows, const std::vector<unit>& samples);

	// State of play.

	void begin_game();
	bool in_game() const override { return in_game_; }
	/** 0 running; 1 or 2 a finished scenario lingers (single player, network): the map is dimmed. */
	void set_game_mode(int mode);
	int game_mode() const { return game_mode_; }
	/** The viewing side; @a observe shows everything (no fog, no shroud). */
	void set_team(std::size_t team, bool observe = false);
	void set_playing_team(std::size_t team);
	std::size_t viewing_team() const { return currentTeam_; }
	unit_map& get_units() { return units_; }
	const unit_map& get_units() const { return units_; }
	const std::vector<team>& get_teams() const { return teams_; }
	std::size_t playing_team() const { return activeTeam_; }
	/** The viewing side's team name; empty without sides. */
	std::string current_team_name() const;
	void scroll_to_leader(unit_map& units, int side, scroll_type mode = SCROLL_SMOOTH);

	// Units on the map.

	/** Shows @a u (not owned, not in the unit map) at @a loc until removed. */
	void place_temporary_unit(unit& u, const map_location& loc);
	void remove_temporary_unit();
	const unit* temporary_unit() const { return temp_unit_; }
	const map_location& temporary_unit_hex() const { return temp_unit_loc_; }
	void display_unit_hex(const map_location& hex);
	void invalidate_unit_after_move(const map_location& src, const map_location& dst);
	const map_location& displayed_unit_hex() const { return displayedUnitHex_; }
	/** Shows no unit in the sidebar, as before any was pointed at (the units shown may be gone). */
	void clear_displayed_unit();
	/** Makes the next draw refresh the sidebar's unit reports. */
	void invalidate_unit() { invalidateUnit_ = true; }
	/** Makes the next draw refresh the status reports. */
	void invalidate_game_status() { invalidate_game_status_ = true; }
	bool unit_reports_pending() const { return invalidateUnit_; }
	bool status_reports_pending() const { return invalidate_game_status_; }

	// Attack indicator, reach and route.

	void set_attack_indicator(const map_location& src, const map_location& dst);
	void clear_attack_indicator();
	const map_location& attack_indicator_src() const { return attack_indicator_src_; }
	const map_location& attack_indicator_dst() const { return attack_indicator_dst_; }
	void highlight_reach(const paths& paths_list);
	/** Adds the destinations of @a paths_list to the reach: counts of several units add up. */
	void highlight_another_reach(const paths& paths_list);
	void unhighlight_reach();
	const std::map<map_location, unsigned>& reach_map() const { return reach_map_; }
	/** The route (null: none); the old and the new steps are invalidated. */
	void set_route(const paths::route* route);
	const paths::route& route() const { return route_; }

	// Item overlays.

	void add_overlay(const map_location& loc, const std::string& image, const std::string& halo = "");
	void remove_overlay(const map_location& loc);
	/** One [item] per overlay, in map order, with "x", "y" (1-based), "image" and "halo". */
	void write_overlays(config& cfg) const;
	const std::multimap<map_location, item_overlay>& overlays() const { return overlays_; }

	// Floating text and chat.

	void add_chat_message(std::time_t time, const std::string& speaker, int side, const std::string& message,
		display_interface::chat_message_type type, bool bell);
	/** Drops lines that are too old or too many (all with @a remove_all); the rest move up. */
	void prune_chat_messages(bool remove_all = false);
	const std::vector<chat_line>& chat_lines() const { return chat_messages_; }

	// Observers and debug highlights.

	/** The most observers listed and the longest name taken; names come from the network. */
	static constexpr std::size_t max_observers = 1024;
	static constexpr std::size_t max_observer_name_bytes = 64;
	/** Lists @a name unless the list is full or the name empty or longer than max_observer_name_bytes. */
	void note_observer(const std::string& name);
	void drop_observer(const std::string& name) { observers_.erase(name); }
	const std::set<std::string>& observers() const { return observers_; }
	/** Empties the debug-highlighted hexes (nothing adds any yet). */
	static void reset_debug_highlights();

	// Time of day.

	/** The start-of-turn change: the colour shift of the new time of day, fading the mask when it changed. */
	void new_turn();
	void adjust_colours(int r, int g, int b);
	const surface& tod_hex_mask_outgoing() const { return tod_hex_mask1_; }
	const surface& tod_hex_mask_incoming() const { return tod_hex_mask2_; }

	// Overridden operations of the display.

	void select_hex(map_location hex) override;
	void highlight_hex(map_location hex) override;
	/** Marks @a loc and, transitively, the hexes the pictures of units on and around it cover. */
	void invalidate(const map_location& loc) override;
	void draw(bool update = true, bool force = false) override;
	void draw_minimap_units() override;
	void zoom_redraw_hook() override { energy_bar_rects_.clear(); }

	// Drawing services.

	/** One status bar of a unit at screen (x, y); @a height in pixels at the hex size 72; @a alpha 256 = opaque. */
	void draw_bar(const std::string& image, int xpos, int ypos, std::size_t height, double filled, const SDL_Color& col,
		int alpha);
	/** Where the coloured part lies in an unscaled bar image: its dark pixels; (-1, -1, 0, 1) for none. */
	const SDL_Rect& calculate_energy_bar(const surface& surf);
	/** The footprint and teleport images of @a loc on the route. */
	std::vector<surface> route_step_images(const map_location& loc);
	/** The flag of the side owning the village at @a loc, when the viewing side may see it. */
	surface village_flag_image(const map_location& loc);
	/** The flag animation of each side, in side order. */
	const std::vector<animated<image::locator>>& flags() const { return flags_; }

	/** The hexes whose units the last frame drew, in drawing order (for tests and the benchmark). */
	const std::vector<map_location>& last_unit_hexes() const { return unit_hexes_; }
	/** How many hexes the last frame painted. */
	std::size_t last_painted_count() const { return painted_; }

protected:
	void invalidate_animated_hexes();
	void invalidate_reach_changes();
	void draw_route_hex_info(const map_location& loc);
	void draw_hex(const map_location& loc, const time_of_day& tod, const std::string& shroud_image,
		const std::string& fog_image);
	/**
	 * The sidebar: the clock every frame, the unit reports when the sidebar
	 * unit changed, the status reports when flagged.
	 */
	void update_sidebar();
	/** Generates the report of @a kind and draws it into its slot. */
	void update_report(reports::TYPE kind);

private:
	friend class game_display_hooks;

	/** The display behind the engine's interface. */
	class engine_view : public display_interface
	{
	public:
		explicit engine_view(game_display& disp) : disp_(disp) {}

		void add_chat_message(std::time_t time, const std::string& speaker, int side, const std::string& message,
			chat_message_type type, bool bell) override;
		void draw(bool update, bool force) override { disp_.draw(update, force); }
		void invalidate(const map_location& loc) override { disp_.invalidate(loc); }
		void invalidate_all() override { disp_.invalidate_all(); }
		void update_display() override { disp_.update_display(); }
		void rebuild_minimap() override { disp_.rebuild_minimap(); }
		int viewing_side() const override { return static_cast<int>(disp_.viewing_team()); }
		void recalculate_labels_shroud() override;
		void select_hex(const map_location& loc) override { disp_.select_hex(loc); }
		void scroll_to_tile(const map_location& loc, bool only_if_off_screen, bool check_fogged) override;
		void display_unit_hex(const map_location& loc) override { disp_.display_unit_hex(loc); }
		void set_diagnostic(const std::string& msg) override { disp_.set_diagnostic(msg); }
		void show_error(const std::string& message) override;
		void show_event_dialog(const std::string& caption, const std::string& message, const std::string& image,
			unsigned click_guard_ms) override;
		void announce(const std::string& text, std::uint32_t rgb) override;
		void float_label(const map_location& loc, const std::string& text, int red, int green, int blue) override
		{
			disp_.float_label(loc, text, red, green, blue);
		}
		void refresh_unit_reports() override { disp_.invalidate_unit(); }
		void refresh_status_reports() override { disp_.invalidate_game_status(); }
		std::string continue_key_name() const override;
		bool update_locked() const override;
		void lock_updates(bool lock) override;
		void set_label(const map_location& loc, const std::string& text, const std::string& team_name,
			const std::string& colour) override;
		void clear_labels(const std::string& team_name) override;
		void rebuild_all() override;
		void write_overlays(config& cfg) const override { disp_.write_overlays(cfg); }
		int show_message_dialog(const message_dialog& dialog, std::string& text) override;
		rect map_area() const override;
		void highlight_hex(const map_location& loc) override { disp_.highlight_hex(loc); }
		int add_floating_label(const floating_text& label) override;
		void remove_floating_label(int handle) override;
		void adjust_colours(int red, int green, int blue) override { disp_.adjust_colours(red, green, blue); }
		void delay(unsigned ms) override { disp_.delay(ms); }
		void scroll(int x, int y) override { disp_.scroll(x, y); }
		void add_overlay(const map_location& loc, const std::string& image, const std::string& halo) override
		{
			disp_.add_overlay(loc, image, halo);
		}
		void remove_overlay(const map_location& loc) override { disp_.remove_overlay(loc); }
		void pump_events() override;
		int choose_advancement(const std::vector<std::string>& rows, const std::vector<unit>& samples) override
		{
			return disp_.choose_advancement(rows, samples);
		}

	private:
		game_display& disp_;
	};

	/** The unit of the unit map the viewing side sees at @a loc, or null. */
	const unit* visible_unit(const map_location& loc) const;
	/** The time-of-day mask, fade images or the hex's own, onto the tile stack. */
	void append_tod_mask(const map_location& loc, const time_of_day& tod);

	unit_map& units_;
	unit* temp_unit_ = nullptr;
	map_location temp_unit_loc_;
	map_location attack_indicator_src_;
	map_location attack_indicator_dst_;
	std::map<SDL_Surface*, SDL_Rect> energy_bar_rects_;
	paths::route route_;
	advancement_chooser advancement_chooser_;
	const gamestatus& status_;
	const std::vector<team>& teams_;
	const config& level_;
	bool invalidateUnit_ = true;
	map_location displayedUnitHex_;
	std::multimap<map_location, item_overlay> overlays_;
	std::size_t currentTeam_ = 0;
	std::size_t activeTeam_ = 0;
	bool first_turn_ = true;
	bool in_game_ = false;
	std::set<std::string> observers_;
	std::vector<chat_line> chat_messages_;
	surface tod_hex_mask1_, tod_hex_mask2_;
	std::map<map_location, unsigned> reach_map_;
	std::map<map_location, unsigned> reach_map_old_;
	bool reach_map_changed_ = true;
	int game_mode_ = 0;
	std::vector<animated<image::locator>> flags_;

	std::vector<map_location> unit_hexes_;
	std::size_t painted_ = 0;
	game_display* previous_instance_;
	engine_view engine_{*this};
	halo::manager halos_{*this};
	game_display_hooks hooks_{*this};
	animation_hooks_scope hooks_scope_{hooks_};
	unit_display::scenes scenes_{*this};
	unit_display_hooks_scope scenes_scope_{scenes_};
};

/** The unit's picture without animation: its "image" with its modifications, scaled to the zoom when @a scaled. */
surface still_image(const unit& u, bool scaled);
