/*
 * Runs the dialog in which a player sets up a multiplayer game, gathering the choices into one
 * game_setup. The constructor fills the widgets from stored preferences and builds the map menu.
 * After that process_event does the work of each pass: it reads the buttons, keeps the time
 * sliders consistent, refreshes the labels and hands over to process_map_choice, which loads the
 * chosen scenario into params_. The scenario then drives the minimap, the player count and, if
 * wanted, the game settings. get_game_setup copies the widgets into params_ on demand, and the
 * destructor uses it to save the choices as new preferences when the dialog ended with CREATE.
 */
#include "multiplayer/multiplayer_create.hpp"

#include "base/filesystem.hpp"
#include "base/gettext.hpp"
#include "base/kvl_exception.hpp"
#include "base/log.hpp"
#include "display/display.hpp"
#include "display/minimap.hpp"
#include "map/map.hpp"
#include "mapgen/map_generator.hpp"
#include "media/cursor.hpp"
#include "media/key.hpp"
#include "media/video.hpp"
#include "preferences/general.hpp"
#include "serialization/interpolate.hpp"
#include "serialization/string_utils.hpp"
#include "widgets/dialog.hpp"

#include <algorithm>

#define ERR_CF ERR_LOG(lg::log_domain_config)

namespace mp {

namespace {

const SDL_Color label_colour{187, 187, 187, 0};
constexpr int label_size = 12;

/** The screen's message box: no title, closing input ignored for 300 ms. */
void show_message(display& disp, const std::string& message)
{
	gui::message_dialog(disp, "", message, gui::dialog::MESSAGE).show(300);
}

// Keeps the order of the "era" children, duplicates included, so a position in the combo box is
// also a position in the config's list. get_game_setup relies on this to find the id of the chosen
// era.
std::vector<std::string> era_names(const config& game_config)
{
	std::vector<std::string> names;
	for(const config* era : game_config.get_children("era")) {
		names.push_back((*era)["name"].str());
	}
	return names;
}

} // namespace

// The menu and both combo boxes start empty and get their items in the body. Only the menu rows
// are built here; the scenario behind the selected row is loaded later, by process_map_choice.
create::create(display& disp, const config& game_config, lobby_chat& chat, config& gamelist)
	: ui(disp, _("Create Game"), game_config, chat, gamelist)
	, tooltip_scope_(disp.video())
	, map_menu_(disp.video(), std::vector<std::string>(), false, -1, -1, nullptr, nullptr)
	, turns_slider_(disp.video())
	, turns_label_(disp.video(), "", label_size, label_colour)
	, time_limit_box_(disp.video(), _("Time limit"), gui::button::CHECK)
	, init_time_slider_(disp.video())
	, init_time_label_(disp.video(), "", label_size, label_colour)
	, reservoir_slider_(disp.video())
	, reservoir_label_(disp.video(), "", label_size, label_colour)
	, turn_bonus_label_(disp.video(), "", label_size, label_colour)
	, turn_bonus_slider_(disp.video())
	, action_bonus_label_(disp.video(), "", label_size, label_colour)
	, action_bonus_slider_(disp.video())
	, village_gold_slider_(disp.video())
	, village_gold_label_(disp.video(), "", label_size, label_colour)
	, xp_slider_(disp.video())
	, xp_label_(disp.video(), "", label_size, label_colour)
	, name_label_(disp.video(), _("Name of game:"), 16, label_colour)
	, players_label_(disp.video(), "", label_size, label_colour)
	, size_label_(disp.video(), "", label_size, label_colour)
	, era_label_(disp.video(), _("Era:"), label_size, label_colour)
	, map_label_(disp.video(), _("Map to play:"), label_size, label_colour)
	, map_settings_box_(disp.video(), _("Use map settings"), gui::button::CHECK)
	, random_start_box_(disp.video(), _("Random start time"), gui::button::CHECK)
	, fog_box_(disp.video(), _("Fog Of War"), gui::button::CHECK)
	, shroud_box_(disp.video(), _("Shroud"), gui::button::CHECK)
	, observers_box_(disp.video(), _("Observers"), gui::button::CHECK)
	, cancel_button_(disp.video(), _("Cancel"))
	, ok_button_(disp.video(), _("OK"))
	, regenerate_button_(disp.video(), _("Regenerate"))
	, generator_settings_button_(disp.video(), _("Settings..."))
	, password_button_(disp.video(), _("Set Password..."))
	, era_choice_(disp, std::vector<std::string>())
	, vision_choice_(disp, std::vector<std::string>())
	, name_box_(disp.video(), 32, "", true, 256, 0.4, 0.2)
{
	params_.reset();
	// Needs the base class to be constructed already, since the levels come from game_config().
	build_map_list();

	// Range, then step, then value: the value is snapped with the step in force.
	auto set_up = [](gui::slider& s, int min, int max, int step, int value, const char* help) {
		s.set_min(min);
		s.set_max(max);
		s.set_increment(step);
		s.set_value(value);
		s.set_help_string(help);
	};
	// The top value, 100, stands for a game without a turn limit; process_event and get_game_setup
	// both treat it that way.
	set_up(turns_slider_, 1, 100, 1, preferences::mp_turns(), _("The maximum number of turns the game can last"));
	time_limit_box_.set_check(preferences::mp_countdown());
	time_limit_box_.set_help_string(_("Enables user time limit"));
	set_up(init_time_slider_, 30, 1500, 30, preferences::mp_countdown_init_time(),
		_("Longest time allowed for first turn (seconds)"));
	set_up(reservoir_slider_, 30, 1500, 30, preferences::mp_countdown_reservoir_time(),
		_("Longest time possible for any turn (seconds)"));
	set_up(turn_bonus_slider_, 10, 300, 5, preferences::mp_countdown_turn_bonus(),
		_("Time for general tasks each turn (seconds)"));
	set_up(action_bonus_slider_, 0, 30, 1, preferences::mp_countdown_action_bonus(),
		_("Time for each attack, recruit, and capture"));
	set_up(village_gold_slider_, 1, 5, 1, preferences::mp_village_gold(),
		_("The amount of income each village yields per turn"));
	// The stored value is snapped with step 1; only the player's moves go by 10.
	set_up(xp_slider_, 30, 200, 1, preferences::mp_xp_modifier(),
		_("The amount of experience a unit needs to advance"));
	xp_slider_.set_increment(10);

	map_settings_box_.set_check(preferences::mp_use_map_settings());
	map_settings_box_.set_help_string(_("Use scenario specific settings"));
	random_start_box_.set_check(preferences::mp_random_start_time());
	random_start_box_.set_help_string(_("Randomize time of day in begin"));
	fog_box_.set_check(preferences::mp_fog());
	fog_box_.set_help_string(_("Enemy units cannot be seen unless they are in range of your units"));
	shroud_box_.set_check(preferences::mp_shroud());
	shroud_box_.set_help_string(_("The map is unknown until your units explore it"));
	observers_box_.set_check(preferences::allow_observers());
	observers_box_.set_help_string(_("Allow users who are not playing to watch the game"));

	vision_choice_.set_items({_("Share View"), _("Share Maps"), _("Share None")});
	// The order of these items matters: get_game_setup reads entry 0 as shared view, entry 1 as
	// shared maps and entry 2 as neither.
	vision_choice_.set_selected(0);

	const std::vector<std::string> eras = era_names(game_config);
	// A game can't be set up without an era. The player is told first, then the exception ends the
	// construction; as the object never came to exist, its destructor doesn't run and no
	// preferences are written.
	if(eras.empty()) {
		show_message(disp, _("No eras found."));
		throw config::error(_("No eras found"));
	}
	era_choice_.set_items(eras);
	// A stored index outside the list (a negative one too) would leave no era chosen.
	const int era = preferences::mp_era();
	era_choice_.set_selected(era >= 0 && static_cast<std::size_t>(era) < eras.size() ? era : 0);

	name_box_.set_text(gettext_interpolate(N_("$login's game"), {{"login", preferences::login()}}));

	gamelist_updated(true);
	// The base placed its own widgets before these existed.
	set_location(location());
	// The player names the game first; a click on the chat line moves the typing there.
	name_box_.set_focus(true);
}

// Saves the choices as defaults for the next game. It runs while the member widgets still exist,
// so their values can still be read here.
create::~create()
{
	// A dialog that was cancelled, or left in any other way than by CREATE, changes no
	// preferences.
	if(get_result() != CREATE) {
		return;
	}
	// get_game_setup throws when the era index is out of range. An exception leaving a destructor
	// would end the program, so it is caught here and logged, and the settings stay unsaved.
	try {
		const game_setup& setup = get_game_setup();
		preferences::set_allow_observers(setup.allow_observers);
		preferences::set_mp_use_map_settings(setup.use_map_settings);
		preferences::set_mp_countdown(setup.countdown);
		preferences::set_mp_countdown_init_time(setup.countdown_init_time);
		preferences::set_mp_countdown_turn_bonus(setup.countdown_turn_bonus);
		preferences::set_mp_countdown_reservoir_time(setup.countdown_reservoir_time);
		preferences::set_mp_countdown_action_bonus(setup.countdown_action_bonus);
		// Era and map are stored as positions in their lists, not as ids, which is why the
		// constructor and build_map_list check the range before using them again.
		preferences::set_mp_era(era_choice_.selected());
		preferences::set_mp_map(last_map_selection_);
		// The scenario's own settings are not the player's defaults.
		if(!setup.use_map_settings) {
			preferences::set_mp_fog(setup.fog);
			preferences::set_mp_shroud(setup.shroud);
			preferences::set_mp_turns(setup.turns);
			preferences::set_mp_random_start_time(setup.random_start_time);
			preferences::set_mp_village_gold(setup.village_gold);
			preferences::set_mp_xp_modifier(setup.experience_modifier);
		}
	} catch(const config::error& e) {
		ERR_CF << "the game settings are not stored: " << e.message << "\n";
	}
}

// Copies the widgets' present state into params_ and returns a reference to that member, so a
// later call overwrites what an earlier caller sees. The scenario, the password and
// load_saved_game are not touched: process_map_choice and show_password_dialog keep those up to
// date as the player acts.
const game_setup& create::get_game_setup()
{
	params_.game_name = name_box_.text();

	const config::child_list& eras = game_config().get_children("era");
	// The cast turns a negative selection into a huge number, so the one comparison below refuses
	// both a missing choice and one past the end.
	const auto era = static_cast<std::size_t>(era_choice_.selected());
	if(era >= eras.size()) {
		throw config::error(_("Invalid era selected"));
	}
	params_.era_id = (*eras[era])["id"].str();

	// At the slider's maximum the limit is dropped: 99 gives 99 turns, 100 gives -1.
	params_.turns = turns_slider_.value() < turns_slider_.max_value() ? turns_slider_.value() : -1;
	params_.countdown_init_time = init_time_slider_.value();
	params_.countdown_reservoir_time = reservoir_slider_.value();
	params_.countdown_turn_bonus = turn_bonus_slider_.value();
	params_.countdown_action_bonus = action_bonus_slider_.value();
	// The first turn may not get more time than the reservoir holds: 300 seconds with a reservoir
	// of 120 becomes 120. process_event matches the two sliders as well, but it returns on OK
	// before reaching that step, so the values are checked again here.
	if(params_.countdown_reservoir_time > 0 && params_.countdown_reservoir_time < params_.countdown_init_time) {
		params_.countdown_init_time = params_.countdown_reservoir_time;
	}
	params_.countdown = time_limit_box_.checked();
	params_.village_gold = village_gold_slider_.value();
	params_.experience_modifier = xp_slider_.value();
	params_.use_map_settings = map_settings_box_.checked();
	params_.random_start_time = random_start_box_.checked();
	params_.fog = fog_box_.checked();
	params_.shroud = shroud_box_.checked();
	params_.allow_observers = observers_box_.checked();
	// At most one of the two flags is true; with the third entry both are false.
	params_.share_view = vision_choice_.selected() == 0;
	params_.share_maps = vision_choice_.selected() == 1;
	return params_;
}

// One pass of the dialog's work. The order counts: Cancel is looked at before OK, and either of
// them ends the pass early, so the labels and the map are not refreshed once a result is set.
void create::process_event()
{
	int mousex = 0, mousey = 0;
	input::mouse_state(&mousex, &mousey);
	process_tooltips(mousex, mousey);

	if(cancel_button_.pressed()) {
		set_result(QUIT);
		return;
	}

	// A double click is read every pass, so one made while OK was off starts nothing later.
	const bool double_click = map_menu_.double_clicked();
	// The button's own state guards the double click too: update_map turns OK off when the map
	// can't be loaded, and a double click on such a map must not start a game either.
	if(ok_button_.pressed() || (double_click && ok_button_.enabled())) {
		// An empty name keeps the dialog open; after the message the rest of the pass goes on as
		// usual.
		if(!name_box_.text().empty()) {
			set_result(CREATE);
			return;
		}
		show_message(disp(), _("You must enter a name."));
	}

	if(password_button_.pressed()) {
		show_password_dialog();
	}

	const int turns = turns_slider_.value();
	// The literal 100 has to match the maximum given to the slider in the constructor, or the
	// label and the value from get_game_setup would disagree.
	turns_label_.set_text(turns < 100 ? _("Turns: ") + std::to_string(turns) : std::string(_("Unlimited Turns")));

	const bool timer = time_limit_box_.checked();
	// The time settings can be changed only while the time limit is ticked. Their values are kept
	// and still go into the setup, next to the countdown flag.
	for(gui::widget* w : std::initializer_list<gui::widget*>{&init_time_label_, &init_time_slider_, &turn_bonus_label_,
			&turn_bonus_slider_, &reservoir_label_, &reservoir_slider_, &action_bonus_label_, &action_bonus_slider_}) {
		w->enable(timer);
	}

	// The slider the player moved wins: the reservoir never ends below the first turn's time.
	if(init_time_slider_.value() != last_init_time_ && init_time_slider_.value() > reservoir_slider_.value()) {
		// With both at 300, moving the first turn's time to 330 lifts the reservoir to 330. The
		// test below then sees a changed reservoir, but not a smaller one, so it doesn't undo
		// this.
		reservoir_slider_.set_value(init_time_slider_.value());
	}
	if(reservoir_slider_.value() != last_reservoir_time_ && reservoir_slider_.value() < init_time_slider_.value()) {
		// The other direction: with both at 330, pulling the reservoir down to 120 takes the first
		// turn's time down to 120.
		init_time_slider_.set_value(reservoir_slider_.value());
	}
	// Taken after the matching above, so that a value set by the code isn't mistaken for a move by
	// the player in the next pass.
	last_init_time_ = init_time_slider_.value();
	last_reservoir_time_ = reservoir_slider_.value();

	init_time_label_.set_text(_("Init. Limit: ") + std::to_string(last_init_time_));
	turn_bonus_label_.set_text(_("Turn Bonus: ") + std::to_string(turn_bonus_slider_.value()));
	reservoir_label_.set_text(_("Reservoir: ") + std::to_string(last_reservoir_time_));
	action_bonus_label_.set_text(_("Action Bonus: ") + std::to_string(action_bonus_slider_.value()));
	village_gold_label_.set_text(_("Village Gold: ") + std::to_string(village_gold_slider_.value()));
	xp_label_.set_text(_("Experience Modifier: ") + std::to_string(xp_slider_.value()) + "%");

	// May move sliders through apply_map_settings, after the labels were written; the labels
	// follow in the next pass.
	process_map_choice();
}

// Works straight on params_.password, as no widget of the main dialog holds it. The box opens with
// the present password, so emptying it removes the password.
void create::show_password_dialog()
{
	gui::dialog ask(disp(), _("Set Password"),
		_("Set the password that people wanting to join your game as players must enter."), gui::dialog::OK_ONLY);
	ask.set_textbox(_("Password: "), params_.password, 256);
	ask.get_textbox()->set_masked(true);
	ask.show();
	// Whatever the box holds when it closes, Escape included, is the password.
	params_.password = ask.textbox_text();
}

// Hides or shows the dialog's widgets together with the minimap, which is no widget but pixels
// drawn on the screen: it needs its background saved before and put back after. The two generator
// buttons are handled apart from the list because showing the dialog must not reveal them for a
// map without a generator.
void create::hide_children(bool hide)
{
	ui::hide_children(hide);

	map_menu_.hide(hide);
	for(gui::widget* w : std::initializer_list<gui::widget*>{&turns_slider_, &turns_label_, &time_limit_box_,
			&init_time_slider_, &init_time_label_, &reservoir_slider_, &reservoir_label_, &turn_bonus_label_,
			&turn_bonus_slider_, &action_bonus_label_, &action_bonus_slider_, &village_gold_slider_,
			&village_gold_label_, &xp_slider_, &xp_label_, &name_label_, &players_label_, &size_label_, &era_label_,
			&map_label_, &map_settings_box_, &random_start_box_, &fog_box_, &shroud_box_, &observers_box_,
			&cancel_button_, &ok_button_, &password_button_}) {
		w->hide(hide);
	}

	if(hide) {
		regenerate_button_.hide();
		generator_settings_button_.hide();
		era_choice_.hide();
		vision_choice_.hide();
		name_box_.hide();
		// Puts the saved background back over the minimap.
		minimap_background_.reset();
		return;
	}

	regenerate_button_.hide(map_generator_ == nullptr);
	generator_settings_button_.hide(map_generator_ == nullptr);
	era_choice_.hide(false);
	vision_choice_.hide(false);
	name_box_.hide(false);
	// Must come before the drawing below: it keeps what lies under the minimap, and made later it
	// would keep the minimap itself.
	minimap_background_ = std::make_unique<surface_restorer>(&video(), minimap_area_);
	try {
		// Here the map is read just to draw it again. A failure is logged and leaves the area
		// without a minimap; the error text and the state of OK are the business of update_map.
		const gamemap map(game_config(), params_.scenario["map_data"].str());
		draw_minimap(map);
	} catch(const gamemap::incorrect_format_exception& e) {
		ERR_CF << "map could not be loaded: " << e.message << "\n";
	} catch(const tkvl_exception& e) {
		ERR_CF << "map could not be loaded: " << e.dev_message << "\n";
	} catch(const config::error& e) {
		ERR_CF << "map could not be loaded: " << e.message << "\n";
	}
}

// Places three columns: minimap with era and password, the map menu, and the settings. Most
// positions are worked out from widgets placed earlier, so the statements can't be reordered
// freely. It also sets minimap_area_, which the drawing and the tooltips use.
void create::layout_children(const SDL_Rect& rect)
{
	ui::layout_children(rect);
	const SDL_Rect ca = client_area();
	const int xpos = ca.x;
	const int ypos = ca.y;
	const int width = ca.w;
	const int height = ca.h;
	// Reads the widget's present location, so the widget passed in must have been placed already.
	auto below = [](const gui::widget& w, int gap) { return w.location().y + w.location().h + gap; };

	const int y0 = ypos + title().location().h + 6;
	name_label_.set_location(xpos, y0);
	name_box_.set_location(xpos + name_label_.width() + 6, y0);
	name_box_.set_width(width - name_label_.width() - 6);

	const int y1 = y0 + std::max(name_label_.height(), name_box_.height()) + 6;
	// One number sets both the minimap's size and the width of the first column: 130 on screens up
	// to 880 wide, otherwise 200.
	const int side = preferences::resolution().first <= 880 ? 130 : 200;
	minimap_area_ = SDL_Rect{static_cast<Sint16>(xpos), static_cast<Sint16>(y1), static_cast<Uint16>(side),
		static_cast<Uint16>(side)};

	players_label_.set_location(xpos, y1 + 6 + side);
	size_label_.set_location(xpos, below(players_label_, 6));
	// Both generator buttons take their room even while hidden, so the era choice below doesn't
	// jump when another map is selected.
	regenerate_button_.set_location(xpos, below(size_label_, 12));
	generator_settings_button_.set_location(xpos, below(regenerate_button_, 6));
	era_label_.set_location(xpos, below(generator_settings_button_, 12));
	era_choice_.set_location(xpos, below(era_label_, 6));
	// The box was made before it had items: give it the column's width, and its caption the room.
	era_choice_.set_width(side);
	const auto era = static_cast<std::size_t>(era_choice_.selected());
	if(era < era_choice_.items().size()) {
		era_choice_.set_caption(era_choice_.items()[era]);
	}
	password_button_.set_location(xpos, below(era_choice_, 6));

	const int x1 = xpos + side + 10;
	map_label_.set_location(x1, y1);
	const int menu_y = y1 + 6 + map_label_.height();
	// As wide as the second column leaves room for: the maps' long names (in German, say) read whole.
	const int map_width = side == 200 ? 250 : 200;
	map_menu_.set_max_width(map_width);
	// The menu may reach down to the bottom edge of the client area, whatever the height of the
	// title and name rows above it.
	map_menu_.set_max_height(ypos + height - menu_y);
	map_menu_.set_location(x1, menu_y);
	// Giving the items again selects entry 0: keep the player's choice.
	const int selected = map_menu_.selection();
	map_menu_.set_items(map_entries_, true, false);
	// With nothing selected the index is negative and would become a huge number in the unsigned
	// parameter.
	if(selected >= 0) {
		map_menu_.move_selection(static_cast<unsigned>(selected));
	}

	const int x2 = x1 + map_width + 10;
	const int w = width - x2;
	int x3 = x2 + w / 2 + 5;
	turns_label_.set_location(x2, y1);
	turns_slider_.set_width(w);
	turns_slider_.set_location(x2, y1 + 6 + turns_label_.height());
	village_gold_label_.set_location(x2, below(turns_slider_, 6));
	village_gold_slider_.set_width(w);
	village_gold_slider_.set_location(x2, below(village_gold_label_, 6));
	xp_label_.set_location(x2, below(village_gold_slider_, 6));
	xp_slider_.set_width(w);
	xp_slider_.set_location(x2, below(xp_label_, 6));

	// The pairs stand side by side, and a slider's row follows its label's row. The two loops
	// below use the same table, first to measure and then to place.
	const std::pair<gui::widget*, gui::widget*> rows[] = {
		{&map_settings_box_, &fog_box_},
		{&observers_box_, &shroud_box_},
		{&time_limit_box_, &random_start_box_},
		{&init_time_label_, &turn_bonus_label_},
		{&init_time_slider_, &turn_bonus_slider_},
		{&reservoir_label_, &action_bonus_label_},
		{&reservoir_slider_, &action_bonus_slider_},
	};
	// A longer text (a translation) moves the second column right as far as its own widest text allows.
	int widest_first = 0, widest_second = 0;
	for(const auto& row : rows) {
		// Sliders are left out of the measuring because their width is a result of the column
		// position, not a cause of it.
		if(dynamic_cast<const gui::slider*>(row.first) == nullptr) {
			widest_first = std::max(widest_first, static_cast<int>(row.first->width()));
			widest_second = std::max(widest_second, static_cast<int>(row.second->width()));
		}
	}
	// Say x2 is 500, x3 is 655 and the second column's widest text may start at 710 at the latest.
	// A first column 180 wide asks for 690 and gets it; one 230 wide asks for 740 and is held at
	// 710. The outer max keeps x3 from moving left of its starting place.
	x3 = std::max(x3, std::min(x2 + widest_first + 10, xpos + width - widest_second));
	for(gui::slider* s : {&init_time_slider_, &reservoir_slider_}) {
		s->set_width(x3 - x2 - 10);
	}
	for(gui::slider* s : {&turn_bonus_slider_, &action_bonus_slider_}) {
		// When the second column has moved right, less than half the width is left, so the sliders
		// shrink to end at the right edge.
		s->set_width(std::min(w / 2 - 5, xpos + width - x3));
	}
	// Each row hangs 6 pixels below the first-column widget of the row before, starting under the
	// experience slider; heights in the second column don't count.
	const gui::widget* above = &xp_slider_;
	for(const auto& row : rows) {
		const int y = below(*above, 6);
		row.first->set_location(x2, y);
		row.second->set_location(x3, y);
		above = row.first;
	}

	// Cancel goes into the bottom right corner first, since OK is placed to the left of it.
	cancel_button_.set_location(xpos + width - cancel_button_.width(), ypos + height - cancel_button_.height());
	ok_button_.set_location(cancel_button_.location().x - ok_button_.width() - 10, ypos + height - ok_button_.height());
}

// Builds the menu in three blocks: row 0 loads a saved game, then come the user's map files, then
// the levels from the config. process_map_choice works backwards from a row to its source, so the
// order here and the arithmetic there must change together. Rows are appended, which relies on the
// lists being empty at the start.
void create::build_map_list()
{
	map_entries_.push_back("`~" + std::string(_("Load Game...")) + "|" + _("Load Game"));

	user_map_files_.clear();
	get_files_in_dir(get_user_data_dir() + "/editor/maps", &user_map_files_);
	for(const std::string& file : user_map_files_) {
		// The help text would be cut into columns at an "=" as well, adding a
		// column: such a name, shown in two columns, goes without its help.
		map_entries_.push_back(file.find('=') == std::string::npos ? file + "|" + file : file);
	}

	const config::child_list& levels = game_config().get_children("multiplayer");
	for(std::size_t i = 0; i != levels.size(); ++i) {
		const config& level = *levels[i];
		// A level kept out of new games still counts in the indices.
		if(level.values().count("allow_new_game") != 0 && !utils::parse_bool(level["allow_new_game"].str(), true)) {
			continue;
		}
		map_entries_.push_back(level["name"].str() + "|" + level["name"].str());
		// Remembers where the level stands in the config, as skipped levels make rows and
		// positions drift apart. With two user maps and levels A, B (skipped) and C, the rows are
		// 0 load, 1 and 2 files, 3 A, 4 C, and map_index_ holds 0 and 2. Row 4 gives entry 4 - 2 -
		// 1 = 1, so position 2, which is C.
		map_index_.push_back(i);
	}

	map_menu_.set_items(map_entries_, true, false);
	const int stored = preferences::mp_map();
	// The list may be shorter than when the choice was stored; a row outside it is ignored. The
	// sign is tested first because the cast would hide it.
	if(stored >= 0 && static_cast<std::size_t>(stored) < map_entries_.size()) {
		map_menu_.move_selection(static_cast<unsigned>(stored));
	}
	map_menu_.set_numeric_keypress_selection(false);
}

// Runs in each pass but loads a scenario only when the menu's selection differs from the one seen
// last. After that it handles the generator's buttons, which can replace the scenario without a
// new selection, and finally brings the display and the settings in line with the result.
void create::process_map_choice()
{
	const int selection = map_menu_.selection();
	bool changed = selection != last_map_selection_;
	last_map_selection_ = selection;
	config& scenario = params_.scenario;

	if(changed) {
		// The old generator goes before anything else, because generator_settings_, which it may
		// still read, can be overwritten further down.
		map_generator_.reset();
		clear_tooltips_in_rect(minimap_area_);
		const std::size_t users = user_map_files_.size();
		const std::size_t s = static_cast<std::size_t>(selection);
		// Row 0 means a saved game, and so does having no valid selection. The scenario is emptied
		// so that nothing of the map chosen before remains in it.
		if(selection <= 0 || s >= map_entries_.size()) {
			scenario.clear();
			params_.load_saved_game = true;
			// There is no saved background until hide_children has shown the dialog for the first
			// time.
			if(minimap_background_ != nullptr) {
				minimap_background_->restore();
			}
		} else if(s <= users) {
			params_.load_saved_game = false;
			if(const config* generic = game_config().child("generic_multiplayer")) {
				// User maps bring no scenario of their own, so the generic one is copied as a
				// frame. The map data goes in afterwards, as the copy replaces the whole config.
				scenario = *generic;
				scenario["map_data"] = find_map_file(user_map_files_[s - 1]);
			}
		} else {
			params_.load_saved_game = false;
			const std::size_t index = map_index_[s - users - 1];
			const config::child_list& levels = game_config().get_children("multiplayer");
			if(index < levels.size()) {
				scenario = *levels[index];
				// A level can carry its map as text or name a map file. The file is looked up only
				// when the text is missing.
				if(scenario["map_data"].empty() && !scenario["map"].empty()) {
					scenario["map_data"] = find_map_file(scenario["map"].str());
				}
				if(!scenario["map_generation"].empty()) {
					// The generator keeps reading its settings: they must outlive the scenario it replaces.
					const config* settings = scenario.child("generator");
					generator_settings_ = settings != nullptr ? *settings : config();
					map_generator_ = create_map_generator(scenario["map_generation"].str(),
						settings != nullptr ? &generator_settings_ : nullptr);
				}
				if(!scenario["description"].empty()) {
					tooltips_add(minimap_area_, scenario["description"].str());
				}
			}
		}
	}

	if(map_generator_ != nullptr && map_generator_->allow_user_config() && generator_settings_button_.pressed()) {
		map_generator_->user_config(disp());
		// New generator settings count as a new choice, so a map is generated with them right
		// away, without a press on Regenerate.
		changed = true;
	}

	bool generated = false;
	if(map_generator_ != nullptr) {
		// Read into a variable of its own: written inside the condition, the button would not be
		// asked whenever changed is already true.
		const bool regenerate = regenerate_button_.pressed();
		if(changed || regenerate) {
			const cursor::setter wait(cursor::WAIT);
			// The generated scenario replaces the whole config, so the extra key below can be set
			// only after this.
			scenario = map_generator_->create_scenario(std::vector<std::string>());
			scenario["modify_placing"] = std::string("true");
			generated = true;
		}
	}

	const bool settings_clicked = map_settings_box_.pressed();
	// update_map has to run first: it can add missing sides, and apply_map_settings takes gold,
	// fog and shroud from the first side.
	if(changed || generated) {
		update_map();
	}
	if(changed || generated || settings_clicked) {
		apply_map_settings();
	}
}

// Brings the scenario's sides, the minimap, the labels and the OK button in line with the map
// data. A null map marks a failed load throughout: OK goes off, no sides are added, nothing is
// drawn and the label shows an error.
void create::update_map()
{
	config& scenario = params_.scenario;
	generator_settings_button_.hide(map_generator_ == nullptr);
	regenerate_button_.hide(map_generator_ == nullptr);

	std::unique_ptr<gamemap> map;
	try {
		map = std::make_unique<gamemap>(game_config(), scenario["map_data"].str());
	} catch(const gamemap::incorrect_format_exception& e) {
		ERR_CF << "map could not be loaded: " << e.message << "\n";
		// The area may still carry the scenario's description; it is cleared so that the reason
		// for the failure takes its place.
		clear_tooltips_in_rect(minimap_area_);
		tooltips_add(minimap_area_, e.message);
	} catch(const tkvl_exception& e) {
		ERR_CF << "map could not be loaded: " << e.dev_message << "\n";
	} catch(const config::error& e) {
		// A header that is no KVL: a user map is outside input, refused like a bad format.
		ERR_CF << "map could not be loaded: " << e.message << "\n";
		clear_tooltips_in_rect(minimap_area_);
		tooltips_add(minimap_area_, e.message);
	}

	ok_button_.enable(map != nullptr);

	const int positions = map != nullptr ? map->num_valid_starting_positions() : 0;
	// Gives each starting position a side: a map with 4 positions and a scenario with 2 sides gets
	// sides "3" and "4", each in a team of its own. Sides beyond the number of positions are left
	// alone. The number is taken before add_child, which raises the count.
	while(static_cast<int>(scenario.get_children("side").size()) < positions) {
		const std::string number = std::to_string(scenario.get_children("side").size() + 1);
		config& side = scenario.add_child("side");
		side["enemy"] = std::string("1");
		side["side"] = number;
		side["team_name"] = number;
		side["canrecruit"] = std::string("1");
		side["controller"] = std::string("human");
	}

	if(map != nullptr) {
		draw_minimap(*map);
	}

	// Counted after the filling above, so the added sides are included. Sides are left out only
	// for the exact value "no": four sides, one of them with it, make 3 players.
	int players = 0;
	for(const config* side : scenario.get_children("side")) {
		if((*side)["allow_player"] != "no") {
			++players;
		}
	}

	if(map != nullptr) {
		players_label_.set_text(_("Players: ") + std::to_string(players));
		size_label_.set_text(
			_("Size: ") + std::to_string(map->width()) + std::string("x") + std::to_string(map->height()));
	} else {
		players_label_.set_text(_("Error"));
		size_label_.set_text("");
	}
}

// Sets the widgets either from the scenario or from the stored preferences, depending on the box.
// As it also runs when the map changes, with the box unticked the widgets return to the stored
// preferences then too.
void create::apply_map_settings()
{
	const config& scenario = params_.scenario;
	const bool from_map = map_settings_box_.checked();

	turns_slider_.set_value(from_map ? preferences::parse_mp_turns(scenario["turns"].str()) : preferences::mp_turns());
	xp_slider_.set_value(from_map ? preferences::parse_mp_xp_modifier(scenario["experience_modifier"].str())
								  : preferences::mp_xp_modifier());
	random_start_box_.set_check(from_map ? preferences::parse_mp_random_start_time(scenario["random_start_time"].str())
										 : preferences::mp_random_start_time());

	// Gold, fog and shroud are the first side's; without sides they stay as they were.
	const config::child_list& sides = scenario.get_children("side");
	if(!sides.empty()) {
		const config& first = *sides.front();
		village_gold_slider_.set_value(from_map ? preferences::parse_mp_village_gold(first["village_gold"].str())
												: preferences::mp_village_gold());
		fog_box_.set_check(from_map ? preferences::parse_mp_fog(first["fog"].str()) : preferences::mp_fog());
		shroud_box_.set_check(
			from_map ? preferences::parse_mp_shroud(first["shroud"].str()) : preferences::mp_shroud());
	}

	// While the map's values apply, the player can't change them; unticking the box gives the
	// widgets back.
	for(gui::widget* w : std::initializer_list<gui::widget*>{&turns_slider_, &village_gold_slider_, &xp_slider_,
			&random_start_box_, &fog_box_, &shroud_box_}) {
		w->enable(!from_map);
	}
}

// Draws straight onto the video surface, on black, within minimap_area_, so layout_children must
// have set that area before. When no image comes back, the screen is left as it is.
void create::draw_minimap(const gamemap& map)
{
	const surface mini = image::getMinimap(minimap_area_.w, minimap_area_.h, map, nullptr);
	if(!mini.null()) {
		draw_centered_on_background(mini, minimap_area_, SDL_Color{0, 0, 0, 255}, video().get_surface());
	}
}

} // namespace mp
