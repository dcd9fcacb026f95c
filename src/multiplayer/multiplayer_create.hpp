#pragma once

// The "Create Game" screen: the host names a new game and picks its era, its
// map (a saved game, a user map, a multiplayer scenario or a generated map),
// the turn limit, village gold, experience, the turn timer and the switches,
// and may set a password. The finished record goes to the host set-up screen;
// leaving with OK stores the choices as the next game's defaults. Main thread
// only.

#include "base/config.hpp"
#include "media/sdl_utils.hpp"
#include "multiplayer/multiplayer_ui.hpp"
#include "widgets/button.hpp"
#include "widgets/combo.hpp"
#include "widgets/label.hpp"
#include "widgets/menu.hpp"
#include "widgets/slider.hpp"
#include "widgets/textbox.hpp"
#include "widgets/tooltips.hpp"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

class display;
class gamemap;
class map_generator;

namespace mp {

/** A new multiplayer game as the "Create Game" screen fills it; copied by value. */
struct game_setup
{
	std::string game_name;
	std::string era_id;
	/** What joining players must give; at most 256 characters, empty for none. */
	std::string password;
	/** The turn limit, -1 for unlimited. */
	int turns = 0;
	int village_gold = 0;
	/** Experience needed to advance, in percent. */
	int experience_modifier = 0;
	int countdown_init_time = 0;
	int countdown_reservoir_time = 0;
	int countdown_turn_bonus = 0;
	int countdown_action_bonus = 0;
	bool countdown = false;
	/** Turns, experience, start time, village gold, fog and shroud come from the scenario. */
	bool use_map_settings = false;
	bool random_start_time = false;
	bool fog = false;
	bool shroud = false;
	bool allow_observers = false;
	bool share_view = false;
	bool share_maps = false;
	/** "Load Game..." was picked: the host set-up loads a save instead of a scenario. */
	bool load_saved_game = false;
	/** The scenario chosen or generated; empty when load_saved_game. */
	config scenario;

	/** Back to the empty record. */
	void reset() { *this = game_setup(); }
};

class create : public ui
{
public:
	/** Throws config::error ("No eras found") after telling the player when @a game_config has no [era]. */
	create(display& disp, const config& game_config, lobby_chat& chat, config& gamelist);
	/** With the result CREATE, stores the choices in the preferences; never throws. */
	~create() override;

	/** Fills the record from the widgets; throws config::error ("Invalid era selected"). */
	const game_setup& get_game_setup();

	void process_event() override;
	void hide_children(bool hide = true) override;
	void layout_children(const SDL_Rect& rect) override;

	// For the tests and the screen's own helpers.
	gui::menu& map_menu() { return map_menu_; }
	gui::slider& turns_slider() { return turns_slider_; }
	gui::label& turns_label() { return turns_label_; }
	gui::button& time_limit_box() { return time_limit_box_; }
	gui::slider& init_time_slider() { return init_time_slider_; }
	gui::label& init_time_label() { return init_time_label_; }
	gui::slider& reservoir_slider() { return reservoir_slider_; }
	gui::label& reservoir_label() { return reservoir_label_; }
	gui::label& turn_bonus_label() { return turn_bonus_label_; }
	gui::slider& turn_bonus_slider() { return turn_bonus_slider_; }
	gui::label& action_bonus_label() { return action_bonus_label_; }
	gui::slider& action_bonus_slider() { return action_bonus_slider_; }
	gui::slider& village_gold_slider() { return village_gold_slider_; }
	gui::label& village_gold_label() { return village_gold_label_; }
	gui::slider& xp_slider() { return xp_slider_; }
	gui::label& xp_label() { return xp_label_; }
	gui::label& name_label() { return name_label_; }
	gui::label& players_label() { return players_label_; }
	gui::label& size_label() { return size_label_; }
	gui::label& era_label() { return era_label_; }
	gui::label& map_label() { return map_label_; }
	gui::button& map_settings_box() { return map_settings_box_; }
	gui::button& random_start_box() { return random_start_box_; }
	gui::button& fog_box() { return fog_box_; }
	gui::button& shroud_box() { return shroud_box_; }
	gui::button& observers_box() { return observers_box_; }
	gui::button& cancel_button() { return cancel_button_; }
	gui::button& ok_button() { return ok_button_; }
	gui::button& regenerate_button() { return regenerate_button_; }
	gui::button& generator_settings_button() { return generator_settings_button_; }
	gui::button& password_button() { return password_button_; }
	gui::combo& era_choice() { return era_choice_; }
	gui::combo& vision_choice() { return vision_choice_; }
	gui::textbox& name_box() { return name_box_; }
	const SDL_Rect& minimap_area() const { return minimap_area_; }
	const map_generator* generator() const { return map_generator_.get(); }
	const std::vector<std::string>& map_entries() const { return map_entries_; }
	const std::vector<std::string>& user_map_files() const { return user_map_files_; }
	const std::vector<std::size_t>& map_index() const { return map_index_; }
	/** The record as the map choice left it, without filling it from the widgets. */
	const game_setup& parameters() const { return params_; }

private:
	void build_map_list();
	/** The map choice's share of the event pass. */
	void process_map_choice();
	/** The map of the chosen scenario: OK, extra sides, minimap, labels. */
	void update_map();
	/** Turns, experience, start time, gold, fog and shroud from the scenario or the preferences. */
	void apply_map_settings();
	void draw_minimap(const gamemap& map);
	void show_password_dialog();

	tooltip_manager tooltip_scope_;
	int last_map_selection_ = -1;
	int last_init_time_ = 270;
	int last_reservoir_time_ = 330;
	std::vector<std::string> user_map_files_;
	std::vector<std::string> map_entries_;
	std::vector<std::size_t> map_index_;
	gui::menu map_menu_;
	gui::slider turns_slider_;
	gui::label turns_label_;
	gui::button time_limit_box_;
	gui::slider init_time_slider_;
	gui::label init_time_label_;
	gui::slider reservoir_slider_;
	gui::label reservoir_label_;
	gui::label turn_bonus_label_;
	gui::slider turn_bonus_slider_;
	gui::label action_bonus_label_;
	gui::slider action_bonus_slider_;
	gui::slider village_gold_slider_;
	gui::label village_gold_label_;
	gui::slider xp_slider_;
	gui::label xp_label_;
	gui::label name_label_;
	gui::label players_label_;
	gui::label size_label_;
	gui::label era_label_;
	gui::label map_label_;
	gui::button map_settings_box_;
	gui::button random_start_box_;
	gui::button fog_box_;
	gui::button shroud_box_;
	gui::button observers_box_;
	gui::button cancel_button_;
	gui::button ok_button_;
	gui::button regenerate_button_;
	gui::button generator_settings_button_;
	gui::button password_button_;
	gui::combo era_choice_;
	gui::combo vision_choice_;
	gui::textbox name_box_;
	std::unique_ptr<surface_restorer> minimap_background_;
	SDL_Rect minimap_area_ = {0, 0, 0, 0};
	std::unique_ptr<map_generator> map_generator_;
	/** The [generator] the generator reads, kept apart from the scenario that generation replaces. */
	config generator_settings_;
	game_setup params_;
};

} // namespace mp
