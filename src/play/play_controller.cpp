/*
 * Sets one scenario up and brackets its turns and side turns. The constructor binds the members to
 * the level, then init builds the sides, the display and the managers in that order, because each
 * stage uses the one before it. release_managers takes managers and display down again, both for
 * the destructor and for a set-up that failed. The turn methods bundle map, units, sides and
 * status into a game_board for the rules functions, and tell a fresh start from a resumed game by
 * first_player_, start_turn_ and resuming_game_.
 */
#include "play/play_controller.hpp"

#define GETTEXT_DOMAIN "korvane"

#include "base/color_range.hpp"
#include "base/gettext.hpp"
#include "base/lexical_cast.hpp"
#include "base/log.hpp"
#include "base/require.hpp"
#include "commands/dialogs.hpp"
#include "display/game_display.hpp"
#include "display/theme.hpp"
#include "media/events.hpp"
#include "media/halo.hpp"
#include "media/soundsource.hpp"
#include "media/video.hpp"
#include "play/scenario_sound.hpp"
#include "preferences/display/preferences_display.hpp"
#include "preferences/game/game_preferences.hpp"
#include "preferences/general.hpp"
#include "replay/replay.hpp"
#include "rules/actions.hpp"
#include "rules/display_interface.hpp"
#include "rules/game_board.hpp"
#include "rules/side_turn.hpp"
#include "scenario/game_events.hpp"
#include "sides/config_adapter.hpp"
#include "sides/game_state.hpp"
#include "sides/savegame.hpp"
#include "units/unit.hpp"
#include "widgets/loadscreen.hpp"
#include "widgets/tooltips.hpp"

#include <SDL.h>

#include <algorithm>
#include <memory>
#include <set>

#define LOG_NG INF_LOG(lg::log_domain_engine)

namespace {

/** The level's "experience_modifier"; below 1, or no number, is 100. */
int experience_modifier(const config& level)
{
	// The fallback 0 is below 1 on purpose: text that is no number then takes the same path as
	// zero and negatives. "70" gives 70, while "abc" and "-5" both give 100.
	const int modifier = lexical_cast_default<int>(level["experience_modifier"].str(), 0);
	return modifier < 1 ? 100 : modifier;
}

/** The level's "playing_team" as an unsigned number; 0 when absent or no number. */
unsigned playing_team(const config& level)
{
	const std::string& text = level["playing_team"].str();
	// Only digits pass, so a sign or a space gives 0. Nine digits at most keep the value at or
	// below 999999999, which fits a 32-bit unsigned, so std::stoul cannot throw and the caller can
	// add 1 without overflow.
	if(text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 9) {
		return 0;
	}
	return static_cast<unsigned>(std::stoul(text));
}

/** The loading screen's progress, when one is current. */
void loading_progress(int percentage, const std::string& text)
{
	if(loadscreen::global_loadscreen != nullptr) {
		loadscreen::global_loadscreen->set_progress(percentage, text);
	}
}

} // namespace

// Members are built in the order of their declaration, so the two handlers also receive references
// to containers that do not exist yet and may only store them. playing_team counts from 0 and
// first_player_ from 1: "2" gives 3, and an absent value gives 1 with resuming_game_ false.
play_controller::play_controller(config& level, const game_data& gameinfo, game_state& state_of_game, int ticks,
	int num_turns, const config& game_config, CVideo& video, bool skip_replay, bool is_replay)
	: events::handler(true)
	// Both scopes only take the addresses: the containers are built below.
	, checksum_scope_(*std::addressof(units_))
	, side_list_scope_(*std::addressof(teams_))
	, labels_context_()
	, help_manager_(&game_config, &gameinfo, &map_)
	, mouse_handler_(nullptr, teams_, units_, map_, status_, gameinfo, undo_stack_, redo_stack_)
	, menu_handler_(nullptr, units_, teams_, level, gameinfo, map_, game_config, status_, state_of_game, undo_stack_,
		  redo_stack_)
	, random_scope_(&recorder)
	, statistics_scope_(level["name"].str())
	, game_data_(gameinfo)
	, level_(level)
	, game_config_(game_config)
	, teams_()
	, gamestate_(state_of_game)
	, status_(level, num_turns, &state_of_game)
	, map_(game_config, level["map_data"].str())
	, units_()
	, ticks_(ticks)
	, xp_guard_(experience_modifier(level))
	, resuming_game_(!level["playing_team"].empty())
	, first_human_side_(-1)
	, player_number_(1)
	, first_player_(playing_team(level) + 1)
	, start_turn_(status_.turn())
	, is_host_(true)
	, skip_replay_(skip_replay)
	, browse_(false)
	, linger_(false)
	, scrolling_(false)
	, first_turn_(false)
{
	// status_ is built without the sides, so it gets their address here, before init adds any. The
	// pointer is to the vector and not to an element, so it stays good while teams_ grows.
	status_.teams = &teams_;
	game_config::add_color_info(level_);
	try {
		// init is virtual, but during construction the call reaches this class's version; an
		// override in a derived controller is not run from here.
		init(video, is_replay);
	} catch(...) {
		// The destructor does not run for a controller that was never made.
		release_managers();
		throw;
	}
}

play_controller::~play_controller()
{
	release_managers();
}

// What refers to the display goes first and the display last; the sound player goes before the
// sound sources it was built over. Left to member destruction, display_ would go before all of
// these, as it is declared after them. Resetting an empty pointer does nothing, so a set-up that
// stopped half-way can use the same code.
void play_controller::release_managers()
{
	halo_manager_.reset();
	display_manager_.reset();
	tooltips_manager_.reset();
	events_manager_.reset();
	sound_player_.reset();
	soundsources_manager_.reset();
	display_.reset();
}

void play_controller::init(CVideo& video, bool is_replay)
{
	loadscreen_manager loadscreen_scope(video);

	// Only an empty recording gets a start entry; one with content is carried on.
	if(recorder.is_empty()) {
		recorder.add_start();
	} else {
		recorder.ensure_random_context();
	}
	recorder.set_skip(false);

	const config::child_list unit_cfg = level_.get_children("side");
	const bool snapshot = level_["snapshot"].str() == "yes";
	// Done before the loop below, because get_player_info is handed the map and needs the final
	// starting positions.
	if(level_["modify_placing"].str() == "true") {
		LOG_NG << "modifying placing...\n";
		place_sides(map_, unit_cfg);
	}

	loading_progress(70, _("Initializing teams"));
	LOG_NG << "initializing teams..." << unit_cfg.size() << " " << lg::since(ticks_) << "\n";

	std::set<std::string> seen_save_ids;
	for(std::size_t i = 0; i < unit_cfg.size(); ++i) {
		const std::string save_id = unique_save_id(*unit_cfg[i], seen_save_ids);
		seen_save_ids.insert(save_id);
		// -1 means that no human side was found yet, so the first other result is kept and later
		// sides cannot replace it.
		if(first_human_side_ == -1) {
			first_human_side_ = human_side_index(static_cast<int>(i), unit_cfg);
		}
		get_player_info(*unit_cfg[i], gamestate_, save_id, teams_, level_, game_data_, map_, units_, status_, snapshot,
			is_replay);
	}

	// A damaged save or a host's level may name a side that is not there: the
	// game still resumes, from the first side.
	if(first_player_ > teams_.size()) {
		WRN_LOG(lg::log_domain_engine) << "playing_team " << level_["playing_team"].str() << " is not a side of "
									   << teams_.size() << ", playing from side 1\n";
		// For example, playing_team "2" in a level of two sides gives first_player_ 3, one past
		// the last side.
		first_player_ = 1;
	}

	loading_progress(80, _("Initializing display"));
	preferences::encounter_recruitable_units(teams_);
	preferences::encounter_start_units(units_);
	preferences::encounter_recallable_units(gamestate_);
	preferences::encounter_map(map_);

	LOG_NG << "initialized teams... " << lg::since(ticks_) << "\n";
	LOG_NG << "initializing display... " << lg::since(ticks_) << "\n";

	const config* theme_cfg = get_theme(game_config_, level_["theme"].str());
	// Static, so that the fallback outlives init together with anything the display keeps of it.
	static const config empty_theme;
	display_ = std::make_unique<game_display>(units_, video, map_, status_, teams_,
		theme_cfg != nullptr ? *theme_cfg : empty_theme, game_config_, level_);

	loading_progress(90, _("Initializing display"));
	// Both handlers were built with a null display, because none existed then. They must get the
	// real one before any input or command reaches them.
	mouse_handler_.set_gui(display_.get());
	display_->set_advancement_chooser(dialogs::advancement_dialog);
	menu_handler_.set_gui(display_.get());
	theme::set_known_themes(&game_config_);
	LOG_NG << "done initializing display... " << lg::since(ticks_) << "\n";

	// first_human_side_ is an index from 0, so -1 and not 0 means none. In the loop below each
	// match overrides the one before: with sides 1 and 2 open to observers and side 3 closed, side
	// 2 is viewed.
	if(first_human_side_ != -1) {
		display_->set_team(static_cast<std::size_t>(first_human_side_));
	} else if(no_human_or_persistent_team()) {
		// Watching only: the last side that allows observers is viewed.
		for(std::size_t i = 0; i < teams_.size(); ++i) {
			if(!teams_[i].disallow_observers()) {
				display_->set_team(i);
			}
		}
	}

	init_managers();

	loading_progress(100, _("Starting game"));
	// The last loading frame stays until the display draws: the loading screen
	// is released here, without the clearing the scope would do, and none is
	// current afterwards.
	delete loadscreen::global_loadscreen;
	loadscreen::global_loadscreen = nullptr;
}

// Needs display_, from which each manager but the sound player is built; the sound player needs
// the sound sources and so follows them. The events manager gets the addresses of map, units and
// sides, which must stay in place while it lives. A manager added here also needs its place in
// release_managers.
void play_controller::init_managers()
{
	LOG_NG << "initializing managers... " << lg::since(ticks_) << "\n";
	display_manager_ = std::make_unique<preferences::display_manager>(display_.get());
	tooltips_manager_ = std::make_unique<tooltip_manager>(display_->video());
	soundsources_manager_ = std::make_unique<soundsource::manager>(*display_);
	sound_player_ = std::make_unique<scenario_sound>(*soundsources_manager_);
	events_manager_ = std::make_unique<game_events::manager>(level_, &display_->engine_interface(), &map_, &units_,
		&teams_, &gamestate_, &status_, &game_data_);
	halo_manager_ = std::make_unique<halo::manager>(*display_);
	LOG_NG << "done initializing managers... " << lg::since(ticks_) << "\n";
}

// Scores each pair of side and position from 0 to 100, then assigns from the best pair down. If
// side 1 scores 60 and 50 for positions 1 and 2, and side 2 scores 80 and 10, side 2 takes
// position 1 first and side 1 gets position 2. With fewer positions than sides, the sides left
// over are not moved.
void play_controller::place_sides(gamemap& map, const config::child_list& sides)
{
	struct placing
	{
		int side;
		int score;
		int position;
	};
	std::vector<placing> placings;
	const int positions = map.num_valid_starting_positions();
	for(std::size_t s = 0; s < sides.size(); ++s) {
		// A side with no liked terrain scores 0 everywhere, so its pairs sort behind those with a
		// score and it takes the lowest position still free.
		const t_translation::terrain_list liked = t_translation::read_list((*sides[s])["terrain_liked"].str());
		for(int p = 1; p <= positions; ++p) {
			const gamemap::location& pos = map.starting_position(p);
			int hexes = 0;
			int liked_hexes = 0;
			// The window reaches 8 hexes back and 7 forward, 256 at most. Only hexes on the board
			// count, so a position near the edge is judged by its share: 40 liked of 128 gives
			// 4000 / 128 = 31.
			for(int x = pos.x - 8; x < pos.x + 8; ++x) {
				for(int y = pos.y - 8; y < pos.y + 8; ++y) {
					const gamemap::location loc(x, y);
					if(!map.on_board(loc)) {
						continue;
					}
					++hexes;
					if(!liked.empty() && std::find(liked.begin(), liked.end(), map.get_terrain(loc)) != liked.end()) {
						++liked_hexes;
					}
				}
			}
			placings.push_back({static_cast<int>(s) + 1, hexes > 0 ? liked_hexes * 100 / hexes : 0, p});
		}
	}
	// Equal scores keep side order, then position order.
	std::stable_sort(placings.begin(), placings.end(),
		[](const placing& a, const placing& b) { return a.score > b.score; });

	// The old positions are read before any is changed.
	std::vector<gamemap::location> old(static_cast<std::size_t>(positions) + 1);
	for(int p = 1; p <= positions; ++p) {
		// Entry 0 stays unused, so positions index directly. Sending side 1 to position 2
		// overwrites the map's entry 1; side 2, sent to position 1 afterwards, would then get the
		// same hex if it were read from the map.
		old[static_cast<std::size_t>(p)] = map.starting_position(p);
	}
	std::set<int> placed_sides;
	std::set<int> taken_positions;
	for(const placing& pl : placings) {
		if(placed_sides.size() == sides.size()) {
			break;
		}
		if(placed_sides.count(pl.side) != 0 || taken_positions.count(pl.position) != 0) {
			continue;
		}
		placed_sides.insert(pl.side);
		taken_positions.insert(pl.position);
		const gamemap::location& loc = old[static_cast<std::size_t>(pl.position)];
		map.set_starting_position(pl.side, loc);
		LOG_NG << "placing side " << pl.side << " at " << loc << "\n";
	}
}

void play_controller::init_gui()
{
	display_->begin_game();
	display_->adjust_colours(0, 0, 0);
	// clear_shroud takes an index from 0, whereas start_side_turn and end_side_units take a side
	// number from 1.
	for(std::size_t i = 0; i < teams_.size(); ++i) {
		clear_shroud(&display_->engine_interface(), map_, units_, teams_, static_cast<int>(i));
	}
}

team& play_controller::current_team()
{
	// Side numbers start at 1, so 0 has to be refused too: subtracting 1 from it would wrap to a
	// huge index.
	KORVANE_REQUIRE(player_number_ > 0 && player_number_ <= teams_.size());
	return teams_[player_number_ - 1];
}

const team& play_controller::current_team() const
{
	KORVANE_REQUIRE(player_number_ > 0 && player_number_ <= teams_.size());
	return teams_[player_number_ - 1];
}

void play_controller::handle_generic_event(const std::string& name)
{
	(void)name;
}

// Turns and side turns.

void play_controller::fire_prestart_event(bool execute)
{
	if(!execute) {
		return;
	}
	// Held in a scope: an end of the level raised by "prestart" must not leave the screen frozen.
	update_lock lock(display_->video());
	game_events::fire("prestart");
}

void play_controller::fire_start_event(bool execute)
{
	if(!execute) {
		first_turn_ = false;
		return;
	}
	// The "start" handlers run before turn_number is set here. The mark set last is used up by the
	// next init_side.
	game_events::fire("start");
	gamestate_.set_variable("turn_number", "1");
	first_turn_ = true;
}

void play_controller::init_turn()
{
	LOG_NG << "turn event..." << (recorder.is_skipping() ? "skipping" : "no skip") << "\n";
	// A pointer lets the lock be taken on a condition and still be held until start_turn has
	// returned.
	std::unique_ptr<update_lock> lock;
	if(recorder.is_skipping()) {
		lock = std::make_unique<update_lock>(display_->video());
	}
	::start_turn(game_board{map_, units_, teams_, status_, game_data_, gamestate_});
}

void play_controller::init_side(unsigned team_index, bool is_replay)
{
	(void)is_replay;
	LOG_SCOPE(lg::log_domain_general, "player turn");
	mouse_handler_.set_team(static_cast<int>(team_index) + 1);
	team& side = teams_[team_index];
	// With nobody playing here the view follows the side in play; a side that bars observers
	// leaves the view where it was.
	if(no_human_or_persistent_team() && !side.disallow_observers()) {
		display_->set_team(team_index);
	}
	display_->set_playing_team(team_index);
	gamestate_.last_selected = map_location::null_location;

	const bool first_side = team_index == first_player_ - 1;
	// True for the first player in the turn the controller began with. Resumed at turn 5 with side
	// 2, side 2 gets neither the side turn event nor a refresh, side 3 gets both, and from turn 6
	// on all sides do. In a fresh game resuming_game_ is false, so no side is refreshed in the
	// starting turn.
	const bool saved_here = first_side && status_.turn() <= start_turn_;
	side_turn_start how;
	how.first_turn = first_turn_;
	how.side_turn_event = !saved_here;
	how.refresh = status_.turn() > start_turn_ || (resuming_game_ && !first_side);
	how.show_healing = !skip_replay_;
	how.time_of_day_sound = first_side;
	how.clear_fog = !recorder.is_skipping();
	// Cleared before the events run: an event that ends the level must not leave it set.
	first_turn_ = false;
	start_side_turn(&display_->engine_interface(), game_board{map_, units_, teams_, status_, game_data_, gamestate_},
		static_cast<int>(team_index) + 1, how);

	if(!recorder.is_skipping()) {
		display_->invalidate_all();
		if(!skip_replay_) {
			display_->scroll_to_leader(units_, static_cast<int>(team_index) + 1, display::SCROLL_IF_OFFSCREEN);
		}
	}
}

void play_controller::finish_side_turn()
{
	KORVANE_REQUIRE(player_number_ > 0 && player_number_ <= teams_.size());
	// The rules for the end of the turn come first and the pump last, so that events they queue
	// are handled before this side's turn is over.
	end_side_units(&display_->engine_interface(), game_board{map_, units_, teams_, status_, game_data_, gamestate_},
		static_cast<int>(player_number_));
	mouse_handler_.deselect_hex();
	game_events::pump();
}

int play_controller::previous_human_side(int side_num) const
{
	const int n = static_cast<int>(teams_.size());
	if(side_num > n) {
		return -2;
	}
	// Counts down to side 1, then wraps from the last side to the one after side_num; side_num
	// itself is not tested. With four sides of which 1 and 3 are human, side 3 gives 1, side 1
	// gives 3 and side 2 gives 1.
	for(int s = side_num - 1; s >= 1; --s) {
		if(teams_[static_cast<std::size_t>(s - 1)].is_human()) {
			return s;
		}
	}
	for(int s = n; s > side_num; --s) {
		if(teams_[static_cast<std::size_t>(s - 1)].is_human()) {
			return s;
		}
	}
	return -1;
}

std::string play_controller::autosave_name(unsigned turn) const
{
	return ::autosave_name(menu_handler_.autosave_label(gamestate_.label), turn);
}

void play_controller::thin_autosave_entries(std::vector<std::string>& items)
{
	const std::size_t n = items.size();
	if(n <= 5) {
		return;
	}
	// Ten entries keep indexes 0, 1, 3, 6 and 9; six keep 0, 1, 2, 4 and 5. From six up the five
	// indexes differ, so nothing appears twice.
	items = {items[0], items[1], items[n / 3], items[2 * n / 3], items[n - 1]};
}

void play_controller::expand_autosaves(std::vector<std::string>& items)
{
	autosave_names_.clear();
	const auto at = std::find(items.begin(), items.end(), "AUTOSAVES");
	// autosave_names_ runs parallel to items: an empty string marks an entry that is no save.
	// Without the placeholder it gets one empty string for each item.
	autosave_names_.resize(static_cast<std::size_t>(at - items.begin()));
	if(at == items.end()) {
		return;
	}
	std::vector<std::string> entries;
	std::vector<std::string> names;
	const bool compress = preferences::compress_saves();
	// Newest turn first. The loop ends when t reaches 0, so the unsigned counter does not wrap.
	for(unsigned t = status_.turn(); t >= 1; --t) {
		const std::string name = autosave_name(t);
		if(!save_game_exists(name)) {
			continue;
		}
		names.push_back(compress ? name + ".gz" : name);
		entries.push_back(t == 1 ? std::string(_("Back to start")) : _("Back to turn ") + std::to_string(t));
	}
	// Both lists have the same length, so thinning keeps the same indexes in each and a text still
	// matches its save.
	thin_autosave_entries(entries);
	thin_autosave_entries(names);
	const auto pos = items.erase(at);
	items.insert(pos, entries.begin(), entries.end());
	autosave_names_.insert(autosave_names_.end(), names.begin(), names.end());
}
