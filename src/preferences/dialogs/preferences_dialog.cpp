/*
 * Builds and runs the preferences window, whose single pane owns the controls of all sections and
 * shows those of one section at a time. The constructor fills the controls from the stored
 * preferences; process_event() then polls the section on show and writes its values straight back
 * to the store. controls() ties each control to its section, update_location() places them all,
 * and set_selection() hides those of the other sections. A change of video mode leaves the pane as
 * an exception, so that show_preferences_dialog() can take the window down, switch the mode and
 * open a new one. The preferences file is written when the window is destroyed.
 */
#include "preferences/dialogs/preferences_dialog.hpp"

#define GETTEXT_DOMAIN "korvane-lib"

#include "base/gettext.hpp"
#include "display/display.hpp"
#include "media/preferences_media.hpp"
#include "media/video.hpp"
#include "preferences/display.hpp"
#include "preferences/display/preferences_display.hpp"
#include "preferences/general.hpp"
#include "preferences/preferences.hpp"

#include <algorithm>
#include <climits>
#include <locale>
#include <sstream>
#include <utility>

namespace preferences {

namespace {

// One slot for the whole program, empty until a pane_watch_scope fills it. It is called with the
// pane at the end of its constructor and with null from its destructor.
std::function<void(preferences_dialog*)>& pane_watch()
{
	static std::function<void(preferences_dialog*)> watch;
	return watch;
}

constexpr int label_font_size = 14;
constexpr int small_label_font_size = 12;
const SDL_Color label_colour{0xDD, 0xDD, 0xDD, 0};

// The steps of the speed slider. The value 1 must stay among them, because the constructor selects
// it when the stored speed is not listed.
constexpr double speeds[] = {0.25, 0.5, 0.75, 1, 1.5, 2, 4, 8, 16};
// One step past the largest finite count: the slider's 60 is shown as a number, its 61 as
// "infinite".
constexpr int autosaves_infinite = 61;

/** The factor in the shortest general form (0.25, 1, 16), whatever the locale. */
std::string speed_text(double speed)
{
	std::ostringstream out;
	// A new stream takes the global locale, which could write 0.25 with a comma.
	out.imbue(std::locale::classic());
	out << speed;
	return out.str();
}

/** The position p for which 512 << p is @a size; a size between two positions takes the lower, kept in 0..3. */
int buffer_position(unsigned size)
{
	// For 3000 the loop passes 1024 and 2048 and stops before 4096, giving position 2. Sizes below
	// 1024 give 0, and anything from 4096 up gives 3 because of the limit on p.
	int p = 0;
	while(p < 3 && (512u << (p + 1)) <= size) {
		++p;
	}
	return p;
}

/** @a text as a rate to apply: an unsigned decimal number that fits an int (spaces around it allowed). */
bool parse_rate(const std::string& text, unsigned& rate)
{
	// Spaces are trimmed at both ends only: " 48000 " is accepted, while "48 000", "-1" and a text
	// of nothing but spaces are refused. On a refusal the caller's rate is left untouched.
	const std::size_t first = text.find_first_not_of(' ');
	if(first == std::string::npos) {
		return false;
	}
	const std::size_t last = text.find_last_not_of(' ');
	long long value = 0;
	for(std::size_t i = first; i <= last; ++i) {
		if(text[i] < '0' || text[i] > '9') {
			return false;
		}
		value = value * 10 + (text[i] - '0');
		// Tested after each digit, so value never grows far beyond INT_MAX and the long long
		// cannot overflow, however long the text is. 2147483647 still passes, 2147483648 does not.
		if(value > INT_MAX) {
			return false;
		}
	}
	rate = static_cast<unsigned>(value);
	return true;
}

} // namespace

// The window

preferences_parent_dialog::preferences_parent_dialog(display& disp)
	: gui::dialog(disp, _("Preferences"), "", gui::dialog::CLOSE_ONLY)
{
}

preferences_parent_dialog::~preferences_parent_dialog()
{
	// Standing in the destructor, this runs however the window ends, also when a video mode change
	// unwinds through it.
	write_preferences();
}

void preferences_parent_dialog::action(gui::dialog_process_info& info)
{
	// The request is handed over once and then forgotten. It must be in info before the base class
	// acts on it.
	if(clear_buttons_) {
		info.clear_buttons = true;
		clear_buttons_ = false;
	}
	gui::dialog::action(info);
}

// The pane

preferences_dialog::preferences_dialog(display& disp, const config& game_cfg)
	: gui::preview_pane(disp.video())
	, speed_slider_(disp.video())
	, custom_rate_box_(disp.video(), 70, "", true, 256, 0.4, 0.2)
	, user_name_box_(disp.video(), 170, "", true, 256, 0.4, 0.2)
	, advanced_list_(disp.video(), {}, false, -1, -1, nullptr, nullptr)
	, friends_list_(disp.video(), {}, false, -1, -1, nullptr, nullptr)
	, disp_(disp)
	, game_cfg_(game_cfg)
{
	CVideo& video = disp.video();
	for(auto& s : sliders_) {
		s = std::make_unique<gui::slider>(video);
	}

	struct button_entry
	{
		// The index into buttons_, so the order of the table's rows is free.
		button_id id;
		// Null for the two fixed sample rates, whose captions the loop below supplies, so the
		// pointer may not be read before those two ids are ruled out.
		const char* text;
		// True makes a push button, false a check box.
		bool press;
	};
	// The texts are translated as they are made (the marks only list them for the catalogue).
	const button_entry button_entries[] = {
		{FULLSCREEN_BUTTON, N_("Toggle Full Screen"), false},
		{TURBO_BUTTON, N_("Accelerated Speed"), false},
		{SKIP_AI_MOVES_BUTTON, N_("Skip AI Moves"), false},
		{GRID_BUTTON, N_("Show Grid"), false},
		{SAVE_REPLAYS_BUTTON, N_("Save Replay on SP/MP Victory or MP Defeat"), false},
		{DELETE_SAVES_BUTTON, N_("Delete Auto-Saves on SP/MP Victory or MP Defeat"), false},
		{LOBBY_JOINS_NONE_BUTTON, N_("Do Not Show Lobby Joins"), false},
		{LOBBY_JOINS_FRIENDS_BUTTON, N_("Show Lobby Joins Of Friends Only"), false},
		{LOBBY_JOINS_ALL_BUTTON, N_("Show All Lobby Joins"), false},
		{SORT_LIST_BUTTON, N_("Sort Lobby List"), false},
		{ICONIZE_LIST_BUTTON, N_("Iconize Lobby List"), false},
		{FRIENDS_LIST_BUTTON, N_("Friends List"), true},
		{MULTIPLAYER_OPTIONS_BUTTON, N_("Multiplayer Options"), true},
		{ADD_FRIEND_BUTTON, N_("Add As Friend"), true},
		{ADD_IGNORE_BUTTON, N_("Add As Ignore"), true},
		{REMOVE_BUTTON, N_("Remove"), true},
		{FLOATING_LABELS_BUTTON, N_("Show Floating Labels"), false},
		{TURN_DIALOG_BUTTON, N_("Turn Dialog"), false},
		{TURN_BELL_BUTTON, N_("Turn Bell"), false},
		{SIDE_COLOURS_BUTTON, N_("Show Team Colors"), false},
		{COLOUR_CURSORS_BUTTON, N_("Show Color Cursors"), false},
		{HALOES_BUTTON, N_("Show Haloing Effects"), false},
		{RESOLUTION_BUTTON, N_("Change Resolution"), true},
		{THEME_BUTTON, N_("Theme"), true},
		{HOTKEYS_BUTTON, N_("Hotkeys"), true},
		{GAMMA_BUTTON, N_("Adjust Gamma"), false},
		{FLIP_TIME_BUTTON, N_("Reverse Time Graphics"), false},
		{ADVANCED_TOGGLE_BUTTON, "", false},
		{SOUND_BUTTON, N_("Sound effects"), false},
		{MUSIC_BUTTON, N_("Music"), false},
		{CHAT_TIMESTAMP_BUTTON, N_("Chat Timestamping"), false},
		{ADVANCED_SOUND_BUTTON, N_("sound^Advanced Options"), true},
		{STANDARD_SOUND_BUTTON, N_("sound^Standard Options"), true},
		{UI_SOUND_BUTTON, N_("User Interface Sounds"), false},
		{RATE_22050_BUTTON, nullptr, false},
		{RATE_44100_BUTTON, nullptr, false},
		{RATE_CUSTOM_BUTTON, N_("Custom"), false},
		{APPLY_RATE_BUTTON, N_("Apply"), true},
		{IDLE_ANIM_BUTTON, N_("Show Unit Idle Animations"), false},
	};
	// Compares the counts only. An id listed twice would pass and leave some other button null, to
	// be dereferenced further down.
	static_assert(sizeof(button_entries) / sizeof(button_entries[0]) == BUTTON_COUNT, "one text per button");
	for(const button_entry& b : button_entries) {
		std::string text;
		// These captions stay out of the translation because process_advanced_sound() hands them
		// on as the rate itself. The two tests also come before the last one, which reads through
		// the text pointer.
		if(b.id == RATE_22050_BUTTON) {
			text = "22050";
		} else if(b.id == RATE_44100_BUTTON) {
			text = "44100";
		} else if(*b.text != '\0') {
			text = _(b.text);
		}
		buttons_[b.id] = std::make_unique<gui::button>(video, text, b.press ? gui::button::PRESS : gui::button::CHECK);
	}

	struct label_entry
	{
		label_id id;
		const char* text;
		int size;
	};
	const label_entry label_entries[] = {
		{MUSIC_LABEL, N_("Music Volume:"), label_font_size},
		{SOUND_LABEL, N_("SFX Volume:"), label_font_size},
		{UI_SOUND_LABEL, N_("UI Sound Volume:"), label_font_size},
		{BELL_LABEL, N_("Bell Volume:"), label_font_size},
		{SCROLL_LABEL, N_("Scroll Speed:"), label_font_size},
		{GAMMA_LABEL, N_("Gamma:"), label_font_size},
		{CHAT_LINES_LABEL, "", label_font_size},
		{SPEED_LABEL, "", small_label_font_size},
		{SAMPLE_RATE_LABEL, N_("Sample Rate (Hz):"), label_font_size},
		{BUFFER_SIZE_LABEL, "", label_font_size},
		{IDLE_ANIM_LABEL, N_("Frequency:"), label_font_size},
		{AUTOSAVES_LABEL, "", small_label_font_size},
	};
	// A count again, as for the buttons: each label id must appear exactly once.
	static_assert(sizeof(label_entries) / sizeof(label_entries[0]) == LABEL_COUNT, "one text per label");
	for(const label_entry& l : label_entries) {
		labels_[l.id] = std::make_unique<gui::label>(video, *l.text == '\0' ? "" : _(l.text), l.size, label_colour);
	}

	set_size(440, 405);

	// General
	gui::slider& scroll = *sliders_[SCROLL_SLIDER];
	scroll.set_min(1);
	scroll.set_max(100);
	scroll.set_value(scroll_speed());
	scroll.set_help_string(_("Change the speed of scrolling around the map"));
	labels_[SCROLL_LABEL]->set_help_string(_("Change the speed of scrolling around the map"));
	buttons_[TURBO_BUTTON]->set_check(turbo());
	buttons_[TURBO_BUTTON]->set_help_string(_("Make units move and fight faster"));
	speed_slider_.set_items(std::vector<double>(std::begin(speeds), std::end(speeds)));
	// A stored speed that is not one of the steps, 3 for example, is shown as 1; process_general()
	// then stores that 1.
	if(!speed_slider_.select_item(turbo_speed())) {
		speed_slider_.select_item(1.0);
	}
	speed_slider_.set_help_string(_("Units move and fight speed"));
	labels_[SPEED_LABEL]->set_help_string(_("Units move and fight speed"));
	// The box says "skip" and the store says "show", so the value is inverted here and again in
	// process_general().
	buttons_[SKIP_AI_MOVES_BUTTON]->set_check(!show_ai_moves());
	buttons_[SKIP_AI_MOVES_BUTTON]->set_help_string(_("Do not animate AI units moving"));
	buttons_[TURN_DIALOG_BUTTON]->set_check(turn_dialog());
	buttons_[TURN_DIALOG_BUTTON]->set_help_string(_("Display a dialog at the beginning of your turn"));
	buttons_[SIDE_COLOURS_BUTTON]->set_check(show_side_colours());
	buttons_[SIDE_COLOURS_BUTTON]->set_help_string(
		_("Show a colored circle around the base of each unit to show which side it is on"));
	buttons_[GRID_BUTTON]->set_check(grid());
	buttons_[GRID_BUTTON]->set_help_string(_("Overlay a grid onto the map"));
	buttons_[SAVE_REPLAYS_BUTTON]->set_check(save_replays());
	buttons_[SAVE_REPLAYS_BUTTON]->set_help_string(buttons_[SAVE_REPLAYS_BUTTON]->caption());
	buttons_[DELETE_SAVES_BUTTON]->set_check(delete_saves());
	buttons_[DELETE_SAVES_BUTTON]->set_help_string(buttons_[DELETE_SAVES_BUTTON]->caption());
	gui::slider& autosaves = *sliders_[AUTOSAVES_SLIDER];
	autosaves.set_min(1);
	autosaves.set_max(autosaves_infinite);
	autosaves.set_value(autosavemax());
	autosaves.set_help_string(_("Set maximum number of automatic saves to be retained"));
	labels_[AUTOSAVES_LABEL]->set_help_string(_("Set maximum number of automatic saves to be retained"));
	buttons_[HOTKEYS_BUTTON]->set_help_string(_("View and configure keyboard shortcuts"));

	// Display
	buttons_[GAMMA_BUTTON]->set_check(adjust_gamma());
	buttons_[GAMMA_BUTTON]->set_help_string(_("Change the brightness of the display"));
	gui::slider& gamma_slider = *sliders_[GAMMA_SLIDER];
	gamma_slider.set_min(50);
	gamma_slider.set_max(200);
	gamma_slider.set_value(gamma());
	gamma_slider.set_help_string(_("Change the brightness of the display"));
	labels_[GAMMA_LABEL]->set_help_string(_("Change the brightness of the display"));
	buttons_[FULLSCREEN_BUTTON]->set_check(fullscreen());
	buttons_[FULLSCREEN_BUTTON]->set_help_string(_("Choose whether the game should run full screen or in a window"));
	buttons_[COLOUR_CURSORS_BUTTON]->set_check(use_colour_cursors());
	buttons_[COLOUR_CURSORS_BUTTON]->set_help_string(_("Use colored mouse cursors (may be slower)"));
	buttons_[FLIP_TIME_BUTTON]->set_check(flip_time());
	buttons_[FLIP_TIME_BUTTON]->set_help_string(_("Choose whether the sun moves left-to-right or right-to-left"));
	buttons_[FLOATING_LABELS_BUTTON]->set_check(show_floating_labels());
	buttons_[FLOATING_LABELS_BUTTON]->set_help_string(
		_("Show text above a unit when it is hit to display damage inflicted"));
	buttons_[HALOES_BUTTON]->set_check(show_haloes());
	buttons_[HALOES_BUTTON]->set_help_string(_("Use graphical special effects (may be slower)"));
	buttons_[IDLE_ANIM_BUTTON]->set_check(idle_anim());
	buttons_[IDLE_ANIM_BUTTON]->set_help_string(_("Show unit idle animations"));
	gui::slider& idle_rate = *sliders_[IDLE_ANIM_SLIDER];
	idle_rate.set_min(-40);
	idle_rate.set_max(30);
	idle_rate.set_value(idle_anim_rate());
	idle_rate.set_help_string(_("Set the frequency of unit idle animations"));
	labels_[IDLE_ANIM_LABEL]->set_help_string(_("Set the frequency of unit idle animations"));
	buttons_[RESOLUTION_BUTTON]->set_help_string(_("Change the resolution the game runs at"));
	buttons_[THEME_BUTTON]->set_help_string(_("Change the theme the game runs with"));

	// Sound
	struct volume_entry
	{
		button_id toggle;
		bool on;
		const char* toggle_help;
		slider_id volume;
		label_id volume_label;
		int value;
		const char* volume_help;
	};
	const volume_entry volumes[] = {
		{SOUND_BUTTON, sound_on(), N_("Sound effects on/off"), SOUND_SLIDER, SOUND_LABEL, sound_volume(),
			N_("Change the sound effects volume")},
		{MUSIC_BUTTON, music_on(), N_("Music on/off"), MUSIC_SLIDER, MUSIC_LABEL, music_volume(),
			N_("Change the music volume")},
		{TURN_BELL_BUTTON, turn_bell(), N_("Play a bell sound at the beginning of your turn"), BELL_SLIDER, BELL_LABEL,
			bell_volume(), N_("Change the bell volume")},
		{UI_SOUND_BUTTON, ui_sound_on(), N_("Turn menu and button sounds on/off"), UI_SOUND_SLIDER, UI_SOUND_LABEL,
			ui_volume(), N_("Change the sound volume for button clicks, etc.")},
	};
	// The four sound channels share one pattern: a switch, a slider from 0 to 128, and a label
	// with the same help text as its slider. Whether slider and label are enabled is left to
	// set_selection().
	for(const volume_entry& v : volumes) {
		buttons_[v.toggle]->set_check(v.on);
		buttons_[v.toggle]->set_help_string(_(v.toggle_help));
		gui::slider& s = *sliders_[v.volume];
		s.set_min(0);
		s.set_max(128);
		s.set_value(v.value);
		s.set_help_string(_(v.volume_help));
		labels_[v.volume_label]->set_help_string(_(v.volume_help));
	}

	// Advanced sound options
	labels_[SAMPLE_RATE_LABEL]->set_help_string(_("Change the sample rate"));
	// A stored rate of 48000 matches neither fixed button, so Custom is checked and Apply enabled.
	// The box shows the rate in force in every case, also for 22050 and 44100.
	const std::string rate = std::to_string(sample_rate());
	buttons_[RATE_22050_BUTTON]->set_check(rate == "22050");
	buttons_[RATE_44100_BUTTON]->set_check(rate == "44100");
	const bool custom = rate != "22050" && rate != "44100";
	buttons_[RATE_CUSTOM_BUTTON]->set_check(custom);
	buttons_[APPLY_RATE_BUTTON]->enable(custom);
	custom_rate_box_.set_text(rate);
	custom_rate_box_.set_help_string(_("User defined sample rate"));
	gui::slider& buffer = *sliders_[BUFFER_SIZE_SLIDER];
	buffer.set_min(0);
	buffer.set_max(3);
	buffer.set_value(buffer_position(sound_buffer_size()));
	buffer.value_changed(); // only the player's moves store a size
	buffer.set_help_string(_("Change the buffer size"));
	// Shows the stored size, not the one the slider stands for: a stored 3000 puts the slider at
	// position 2, which means 2048, and the label still says 3000 until the slider is moved.
	labels_[BUFFER_SIZE_LABEL]->set_text(_("Buffer Size: ") + std::to_string(sound_buffer_size()));
	labels_[BUFFER_SIZE_LABEL]->set_help_string(_("Change the buffer size"));

	// Multiplayer
	gui::slider& chat = *sliders_[CHAT_LINES_SLIDER];
	chat.set_min(1);
	chat.set_max(20);
	chat.set_value(chat_lines());
	chat.set_help_string(_("Set the amount of chat lines shown"));
	labels_[CHAT_LINES_LABEL]->set_help_string(_("Set the amount of chat lines shown"));
	buttons_[CHAT_TIMESTAMP_BUTTON]->set_check(chat_timestamp());
	buttons_[CHAT_TIMESTAMP_BUTTON]->set_help_string(_("Add a timestamp to chat messages"));
	buttons_[SORT_LIST_BUTTON]->set_check(sort_list());
	buttons_[SORT_LIST_BUTTON]->set_help_string(_("Sort the player list in the lobby by player groups"));
	buttons_[ICONIZE_LIST_BUTTON]->set_check(iconize_list());
	buttons_[ICONIZE_LIST_BUTTON]->set_help_string(_("Show icons in front of the player names in the lobby."));
	// The three buttons act as one choice: the mode checks at most one of them here, and
	// process_multiplayer() keeps it so.
	const lobby_joins_mode joins = lobby_joins();
	buttons_[LOBBY_JOINS_NONE_BUTTON]->set_check(joins == lobby_joins_mode::none);
	buttons_[LOBBY_JOINS_NONE_BUTTON]->set_help_string(
		_("Do not show messages about players joining the multiplayer lobby"));
	buttons_[LOBBY_JOINS_FRIENDS_BUTTON]->set_check(joins == lobby_joins_mode::friends);
	buttons_[LOBBY_JOINS_FRIENDS_BUTTON]->set_help_string(
		_("Show messages about your friends joining the multiplayer lobby"));
	buttons_[LOBBY_JOINS_ALL_BUTTON]->set_check(joins == lobby_joins_mode::all);
	buttons_[LOBBY_JOINS_ALL_BUTTON]->set_help_string(
		_("Show messages about all players joining the multiplayer lobby"));
	buttons_[FRIENDS_LIST_BUTTON]->set_help_string(_("View and edit your friends and ignores list"));

	// Friends list
	buttons_[MULTIPLAYER_OPTIONS_BUTTON]->set_help_string(_("Back to the multiplayer options"));
	buttons_[ADD_FRIEND_BUTTON]->set_help_string(_("Add this username to your friends list"));
	buttons_[ADD_IGNORE_BUTTON]->set_help_string(_("Add this username to your ignores list"));
	buttons_[REMOVE_BUTTON]->set_help_string(_("Remove this username from your list"));
	user_name_box_.set_help_string(_("Insert a username"));

	set_advanced_menu();
	set_friends_menu();

	// Comes last, so the watcher receives a pane whose controls and lists are already filled. The
	// pane has no window at this point, since set_parent() follows the construction.
	if(pane_watch()) {
		pane_watch()(this);
	}
}

preferences_dialog::~preferences_dialog()
{
	// The window goes first: it writes the preferences file while every control still stands.
	parent_.reset();
	// The window is gone by now but the controls still exist. Null tells the watcher to drop the
	// pointer it was given.
	if(pane_watch()) {
		pane_watch()(nullptr);
	}
}

// The pane owns the window that displays it, while the window gets just a plain pointer back
// through add_pane(). The destructor relies on this to choose which of the two goes first.
void preferences_dialog::set_parent(std::unique_ptr<preferences_parent_dialog> parent)
{
	parent_ = std::move(parent);
}

void preferences_dialog::discard_input()
{
	// Used after a dialog opened from a section has closed. Before set_parent() there is no
	// window, and the call does nothing.
	if(parent_ != nullptr) {
		parent_->discard_input();
	}
}

// Lists the controls of all sections, hidden ones included. A new control that stands outside the
// three arrays has to be added here by hand, and in any case to controls() too.
std::vector<events::handler*> preferences_dialog::handler_members()
{
	std::vector<events::handler*> members;
	for(auto& s : sliders_) {
		members.push_back(s.get());
	}
	members.push_back(&speed_slider_);
	for(auto& b : buttons_) {
		members.push_back(b.get());
	}
	for(auto& l : labels_) {
		members.push_back(l.get());
	}
	members.push_back(&custom_rate_box_);
	members.push_back(&user_name_box_);
	members.push_back(&advanced_list_);
	members.push_back(&friends_list_);
	return members;
}

void preferences_dialog::process_event()
{
	// Only the section on show is polled, so the controls of the others store nothing while they
	// are hidden. A section number without a case is ignored.
	switch(section_) {
	case GENERAL_SECTION:
		process_general();
		break;
	case DISPLAY_SECTION:
		process_display();
		break;
	case SOUND_SECTION:
		process_sound();
		break;
	case ADVANCED_SOUND_SECTION:
		process_advanced_sound();
		break;
	case MULTIPLAYER_SECTION:
		process_multiplayer();
		break;
	case ADVANCED_SECTION:
		process_advanced();
		break;
	case FRIENDS_SECTION:
		process_friends();
		break;
	default:
		break;
	}
}

void preferences_dialog::process_general()
{
	if(buttons_[TURBO_BUTTON]->pressed()) {
		set_turbo(buttons_[TURBO_BUTTON]->checked());
		// Read back from the store instead of from the box, so the slider and its label follow
		// what was really stored.
		const bool on = turbo();
		speed_slider_.enable(on);
		labels_[SPEED_LABEL]->enable(on);
	}
	if(buttons_[SKIP_AI_MOVES_BUTTON]->pressed()) {
		set_show_ai_moves(!buttons_[SKIP_AI_MOVES_BUTTON]->checked());
	}
	if(buttons_[GRID_BUTTON]->pressed()) {
		set_grid(buttons_[GRID_BUTTON]->checked());
	}
	if(buttons_[SAVE_REPLAYS_BUTTON]->pressed()) {
		set_save_replays(buttons_[SAVE_REPLAYS_BUTTON]->checked());
	}
	if(buttons_[DELETE_SAVES_BUTTON]->pressed()) {
		set_delete_saves(buttons_[DELETE_SAVES_BUTTON]->checked());
	}
	if(buttons_[TURN_DIALOG_BUTTON]->pressed()) {
		set_turn_dialog(buttons_[TURN_DIALOG_BUTTON]->checked());
	}
	if(buttons_[SIDE_COLOURS_BUTTON]->pressed()) {
		set_show_side_colours(buttons_[SIDE_COLOURS_BUTTON]->checked());
	}
	if(buttons_[HOTKEYS_BUTTON]->pressed()) {
		show_hotkeys_dialog(disp_);
		// Leaves the input gathered while the other dialog was open out of this window's next
		// round.
		discard_input();
	}

	// Unlike the buttons, the sliders are not asked whether they changed: their values are stored
	// at every pass, and the labels that show a value are written anew with them.
	set_scroll_speed(sliders_[SCROLL_SLIDER]->value());
	const int autosaves = sliders_[AUTOSAVES_SLIDER]->value();
	set_autosavemax(autosaves);
	set_turbo_speed(speed_slider_.item_selected());
	labels_[SPEED_LABEL]->set_text(_("Speed: ") + speed_text(speed_slider_.item_selected()));
	// The special value is stored like any other, as 61; only its text differs.
	labels_[AUTOSAVES_LABEL]->set_text(
		_("Maximum Auto-Saves: ")
		+ (autosaves == autosaves_infinite ? std::string(_("infinite")) : std::to_string(autosaves)));
}

void preferences_dialog::process_display()
{
	if(buttons_[FLOATING_LABELS_BUTTON]->pressed()) {
		set_show_floating_labels(buttons_[FLOATING_LABELS_BUTTON]->checked());
	}
	if(buttons_[RESOLUTION_BUTTON]->pressed()) {
		// Leaves through the window and the pane, destroying both, and ends in
		// show_preferences_dialog(). Nothing below this line runs in that pass.
		throw video_mode_change_exception(video_mode_change_exception::CHANGE_RESOLUTION);
	}
	if(buttons_[THEME_BUTTON]->pressed()) {
		show_theme_dialog(disp_);
		discard_input();
	}
	if(buttons_[FULLSCREEN_BUTTON]->pressed()) {
		// The box already shows the state the player wants, so checked means "go to full screen".
		// The setting is not stored here: that waits until the window is gone.
		throw video_mode_change_exception(buttons_[FULLSCREEN_BUTTON]->checked()
											  ? video_mode_change_exception::MAKE_FULLSCREEN
											  : video_mode_change_exception::MAKE_WINDOWED);
	}
	if(buttons_[COLOUR_CURSORS_BUTTON]->pressed()) {
		set_colour_cursors(buttons_[COLOUR_CURSORS_BUTTON]->checked());
	}
	if(buttons_[HALOES_BUTTON]->pressed()) {
		set_show_haloes(buttons_[HALOES_BUTTON]->checked());
	}
	if(buttons_[GAMMA_BUTTON]->pressed()) {
		set_adjust_gamma(buttons_[GAMMA_BUTTON]->checked());
		// As with the turbo switch, the store decides whether the slider and its label are
		// enabled.
		const bool on = adjust_gamma();
		sliders_[GAMMA_SLIDER]->enable(on);
		labels_[GAMMA_LABEL]->enable(on);
	}
	if(buttons_[FLIP_TIME_BUTTON]->pressed()) {
		set_flip_time(buttons_[FLIP_TIME_BUTTON]->checked());
	}
	if(buttons_[IDLE_ANIM_BUTTON]->pressed()) {
		const bool on = buttons_[IDLE_ANIM_BUTTON]->checked();
		labels_[IDLE_ANIM_LABEL]->enable(on);
		sliders_[IDLE_ANIM_SLIDER]->enable(on);
		set_idle_anim(on);
		// The 0 put on the slider is stored as the rate at the end of this method, so switching
		// the animations on again starts from 0 and not from the earlier rate.
		if(!on) {
			sliders_[IDLE_ANIM_SLIDER]->set_value(0);
		}
	}

	set_gamma(sliders_[GAMMA_SLIDER]->value());
	set_idle_anim_rate(sliders_[IDLE_ANIM_SLIDER]->value());
}

void preferences_dialog::process_sound()
{
	// A switch whose audio cannot start stores off: the slider and label follow the store, the box the player.
	if(buttons_[TURN_BELL_BUTTON]->pressed()) {
		set_turn_bell(buttons_[TURN_BELL_BUTTON]->checked());
		sliders_[BELL_SLIDER]->enable(turn_bell());
		labels_[BELL_LABEL]->enable(turn_bell());
	}
	if(buttons_[SOUND_BUTTON]->pressed()) {
		set_sound(buttons_[SOUND_BUTTON]->checked());
		sliders_[SOUND_SLIDER]->enable(sound_on());
		labels_[SOUND_LABEL]->enable(sound_on());
	}
	if(buttons_[UI_SOUND_BUTTON]->pressed()) {
		set_ui_sound(buttons_[UI_SOUND_BUTTON]->checked());
		sliders_[UI_SOUND_SLIDER]->enable(ui_sound_on());
		labels_[UI_SOUND_LABEL]->enable(ui_sound_on());
	}
	// Volumes are stored at every pass, whether or not their channel is switched on.
	set_sound_volume(sliders_[SOUND_SLIDER]->value());
	set_ui_volume(sliders_[UI_SOUND_SLIDER]->value());
	set_bell_volume(sliders_[BELL_SLIDER]->value());

	if(buttons_[MUSIC_BUTTON]->pressed()) {
		set_music(buttons_[MUSIC_BUTTON]->checked());
		sliders_[MUSIC_SLIDER]->enable(music_on());
		labels_[MUSIC_LABEL]->enable(music_on());
	}
	set_music_volume(sliders_[MUSIC_SLIDER]->value());

	// Tested last, because set_selection() hides this section's controls; by then the switches and
	// volumes of this pass are stored.
	if(buttons_[ADVANCED_SOUND_BUTTON]->pressed()) {
		set_selection(ADVANCED_SOUND_SECTION);
	}
}

void preferences_dialog::process_advanced_sound()
{
	// Stays empty unless a fixed rate was chosen or Apply was pressed in this pass, and empty
	// means that there is nothing to apply.
	std::string rate;
	gui::button* const rates[] = {buttons_[RATE_22050_BUTTON].get(), buttons_[RATE_44100_BUTTON].get(),
		buttons_[RATE_CUSTOM_BUTTON].get()};
	for(gui::button* pressed : rates) {
		if(!pressed->pressed()) {
			continue;
		}
		if(!pressed->checked()) {
			// A rate button that was checked stays so: clicking it again changes nothing.
			pressed->set_check(true);
			continue;
		}
		// Makes the three check boxes act as one choice. With 44100 checked, a click on 22050
		// clears the other two, disables Apply and applies "22050" in this same pass; a click on
		// Custom only enables Apply and leaves the rate alone.
		for(gui::button* other : rates) {
			if(other != pressed) {
				other->set_check(false);
			}
		}
		const bool custom = pressed == buttons_[RATE_CUSTOM_BUTTON].get();
		buttons_[APPLY_RATE_BUTTON]->enable(custom);
		if(!custom) {
			rate = pressed->caption();
		}
	}
	if(buttons_[APPLY_RATE_BUTTON]->pressed()) {
		// Replaces a caption picked above in the same pass: the explicit Apply wins.
		rate = custom_rate_box_.text();
	}
	if(!rate.empty()) {
		apply_sample_rate(rate);
	}

	gui::slider& buffer = *sliders_[BUFFER_SIZE_SLIDER];
	// Without this test, opening the section would overwrite a stored size that lies between two
	// positions, such as 3000, with the lower one.
	if(buffer.value_changed()) {
		// Positions 0 to 3 give 512, 1024, 2048 and 4096. The clamp keeps the shift within these
		// whatever the slider returns.
		const unsigned size = 512u << std::max(0, std::min(buffer.value(), 3));
		set_sound_buffer_size(size);
		labels_[BUFFER_SIZE_LABEL]->set_text(_("Buffer Size: ") + std::to_string(size));
	}

	if(buttons_[STANDARD_SOUND_BUTTON]->pressed()) {
		set_selection(SOUND_SECTION);
	}
}

void preferences_dialog::apply_sample_rate(const std::string& text)
{
	// Text that is not a rate (an empty box, letters, a number too large) is not applied: the box keeps it.
	unsigned rate = 0;
	if(parse_rate(text, rate)) {
		set_sample_rate(rate);
	}
}

void preferences_dialog::process_multiplayer()
{
	struct join_button
	{
		button_id id;
		lobby_joins_mode mode;
	};
	const join_button joins[] = {{LOBBY_JOINS_NONE_BUTTON, lobby_joins_mode::none},
		{LOBBY_JOINS_FRIENDS_BUTTON, lobby_joins_mode::friends}, {LOBBY_JOINS_ALL_BUTTON, lobby_joins_mode::all}};
	for(const join_button& pressed : joins) {
		if(buttons_[pressed.id]->pressed()) {
			// The mode belongs to the button and not to its check state. A click on the active
			// choice unchecks it, but the loop below checks it again, so no separate case is
			// needed as for the sample rates.
			set_lobby_joins(pressed.mode);
			for(const join_button& b : joins) {
				buttons_[b.id]->set_check(b.id == pressed.id);
			}
			// One choice per pass: the first pressed button in table order wins.
			break;
		}
	}
	if(buttons_[SORT_LIST_BUTTON]->pressed()) {
		set_sort_list(buttons_[SORT_LIST_BUTTON]->checked());
	}
	if(buttons_[ICONIZE_LIST_BUTTON]->pressed()) {
		set_iconize_list(buttons_[ICONIZE_LIST_BUTTON]->checked());
	}
	if(buttons_[CHAT_TIMESTAMP_BUTTON]->pressed()) {
		set_chat_timestamp(buttons_[CHAT_TIMESTAMP_BUTTON]->checked());
	}
	if(buttons_[FRIENDS_LIST_BUTTON]->pressed()) {
		set_selection(FRIENDS_SECTION);
	}
	// Stored and shown at every pass; this is also where the label gets its first text, as the
	// constructor gives it none.
	const int lines = sliders_[CHAT_LINES_SLIDER]->value();
	set_chat_lines(lines);
	labels_[CHAT_LINES_LABEL]->set_text(_("Chat Lines: ") + std::to_string(lines));
}

// Layout and sections

std::vector<std::pair<gui::widget*, int>> preferences_dialog::controls()
{
	// The one place that says which section a control belongs to. A control left out is not
	// touched by set_selection() and so would not be hidden with its section. The pointers refer
	// to members of the pane and hold only as long as it lives.
	std::vector<std::pair<gui::widget*, int>> all;
	const auto add = [&all](gui::widget& w, int s) { all.emplace_back(&w, s); };
	for(button_id b : {TURBO_BUTTON, SKIP_AI_MOVES_BUTTON, TURN_DIALOG_BUTTON, SIDE_COLOURS_BUTTON, GRID_BUTTON,
			SAVE_REPLAYS_BUTTON, DELETE_SAVES_BUTTON, HOTKEYS_BUTTON}) {
		add(*buttons_[b], GENERAL_SECTION);
	}
	for(label_id l : {SCROLL_LABEL, SPEED_LABEL, AUTOSAVES_LABEL}) {
		add(*labels_[l], GENERAL_SECTION);
	}
	add(*sliders_[SCROLL_SLIDER], GENERAL_SECTION);
	add(speed_slider_, GENERAL_SECTION);
	add(*sliders_[AUTOSAVES_SLIDER], GENERAL_SECTION);

	for(button_id b : {GAMMA_BUTTON, FULLSCREEN_BUTTON, COLOUR_CURSORS_BUTTON, FLIP_TIME_BUTTON, FLOATING_LABELS_BUTTON,
			HALOES_BUTTON, IDLE_ANIM_BUTTON, RESOLUTION_BUTTON, THEME_BUTTON}) {
		add(*buttons_[b], DISPLAY_SECTION);
	}
	add(*labels_[GAMMA_LABEL], DISPLAY_SECTION);
	add(*sliders_[GAMMA_SLIDER], DISPLAY_SECTION);
	add(*labels_[IDLE_ANIM_LABEL], DISPLAY_SECTION);
	add(*sliders_[IDLE_ANIM_SLIDER], DISPLAY_SECTION);

	for(button_id b : {SOUND_BUTTON, MUSIC_BUTTON, TURN_BELL_BUTTON, UI_SOUND_BUTTON, ADVANCED_SOUND_BUTTON}) {
		add(*buttons_[b], SOUND_SECTION);
	}
	for(label_id l : {SOUND_LABEL, MUSIC_LABEL, BELL_LABEL, UI_SOUND_LABEL}) {
		add(*labels_[l], SOUND_SECTION);
	}
	for(slider_id s : {SOUND_SLIDER, MUSIC_SLIDER, BELL_SLIDER, UI_SOUND_SLIDER}) {
		add(*sliders_[s], SOUND_SECTION);
	}

	// This section and the friends list have no line in the window's menu. Each is opened by a
	// button in another section, Sound or Multiplayer, and needs its own button to lead back
	// there.
	for(button_id b :
		{RATE_22050_BUTTON, RATE_44100_BUTTON, RATE_CUSTOM_BUTTON, APPLY_RATE_BUTTON, STANDARD_SOUND_BUTTON}) {
		add(*buttons_[b], ADVANCED_SOUND_SECTION);
	}
	add(*labels_[SAMPLE_RATE_LABEL], ADVANCED_SOUND_SECTION);
	add(custom_rate_box_, ADVANCED_SOUND_SECTION);
	add(*labels_[BUFFER_SIZE_LABEL], ADVANCED_SOUND_SECTION);
	add(*sliders_[BUFFER_SIZE_SLIDER], ADVANCED_SOUND_SECTION);

	add(*labels_[CHAT_LINES_LABEL], MULTIPLAYER_SECTION);
	add(*sliders_[CHAT_LINES_SLIDER], MULTIPLAYER_SECTION);
	for(button_id b : {CHAT_TIMESTAMP_BUTTON, SORT_LIST_BUTTON, ICONIZE_LIST_BUTTON, LOBBY_JOINS_NONE_BUTTON,
			LOBBY_JOINS_FRIENDS_BUTTON, LOBBY_JOINS_ALL_BUTTON, FRIENDS_LIST_BUTTON}) {
		add(*buttons_[b], MULTIPLAYER_SECTION);
	}

	add(user_name_box_, FRIENDS_SECTION);
	add(friends_list_, FRIENDS_SECTION);
	for(button_id b : {ADD_FRIEND_BUTTON, ADD_IGNORE_BUTTON, REMOVE_BUTTON, MULTIPLAYER_OPTIONS_BUTTON}) {
		add(*buttons_[b], FRIENDS_SECTION);
	}

	add(advanced_list_, ADVANCED_SECTION);
	add(*buttons_[ADVANCED_TOGGLE_BUTTON], ADVANCED_SECTION);
	return all;
}

void preferences_dialog::update_location(const SDL_Rect& rect)
{
	if(rect.x == unplaced || rect.y == unplaced) {
		return; // sized before the window places it
	}
	// The background has to be registered for the new place before set_selection(), at the end of
	// this method, restores it.
	bg_register(rect);
	const int x = rect.x, y = rect.y, w = rect.w, h = rect.h;
	const int bottom = y + h - 10;
	const auto at = [](gui::widget& c, int cx, int cy) { c.set_location(cx, cy); };
	// Sets the lower edge, whatever the control's height: with y = 100 and h = 405 the edge is at
	// 495, so a button 20 high starts at 475.
	const auto at_bottom = [bottom](gui::widget& c, int cx) {
		c.set_location(cx, bottom - static_cast<int>(c.height()));
	};
	// The rectangle's fields have 16 bits and its width is unsigned, so a negative width would
	// wrap: -10 would become 65526. In a narrow pane or beside a long label the width is therefore
	// held at 0.
	const auto slider_at = [](gui::slider& s, int sx, int sy, int sw) {
		s.set_location(
			SDL_Rect{static_cast<Sint16>(sx), static_cast<Sint16>(sy), static_cast<Uint16>(std::max(sw, 0)), 0});
	};
	// Gives the width as an int, so that subtracting it from the pane's width can go below zero,
	// which slider_at() handles, instead of wrapping.
	const auto width_of = [this](label_id l) { return static_cast<int>(labels_[l]->width()); };

	// General
	at(*labels_[SCROLL_LABEL], x, y + 28);
	// The slider starts where the label ends, since the label's width depends on the translation.
	// In a pane 440 wide, a label of 100 leaves 440 - 100 - 10 = 330 for the slider.
	slider_at(*sliders_[SCROLL_SLIDER], x + width_of(SCROLL_LABEL), y + 28, w - width_of(SCROLL_LABEL) - 10);
	at(*buttons_[TURBO_BUTTON], x, y + 68);
	at(*labels_[SPEED_LABEL], x + 25, y + 89);
	slider_at(speed_slider_, x + 25, y + 110, w - 35);
	at(*buttons_[SKIP_AI_MOVES_BUTTON], x, y + 150);
	at(*buttons_[TURN_DIALOG_BUTTON], x, y + 171);
	at(*buttons_[SIDE_COLOURS_BUTTON], x, y + 211);
	at(*buttons_[GRID_BUTTON], x, y + 232);
	at(*buttons_[SAVE_REPLAYS_BUTTON], x, y + 272);
	at(*buttons_[DELETE_SAVES_BUTTON], x, y + 293);
	at(*labels_[AUTOSAVES_LABEL], x, y + 314);
	slider_at(*sliders_[AUTOSAVES_SLIDER], x, y + 335, w - 10);
	at_bottom(*buttons_[HOTKEYS_BUTTON], x);

	// Display
	at(*buttons_[GAMMA_BUTTON], x, y + 28);
	at(*labels_[GAMMA_LABEL], x, y + 49);
	slider_at(*sliders_[GAMMA_SLIDER], x + width_of(GAMMA_LABEL), y + 49, w - width_of(GAMMA_LABEL) - 10);
	at(*buttons_[FULLSCREEN_BUTTON], x, y + 89);
	at(*buttons_[COLOUR_CURSORS_BUTTON], x, y + 129);
	at(*buttons_[FLIP_TIME_BUTTON], x, y + 169);
	at(*buttons_[FLOATING_LABELS_BUTTON], x, y + 209);
	at(*buttons_[HALOES_BUTTON], x, y + 249);
	at(*buttons_[IDLE_ANIM_BUTTON], x, y + 289);
	at(*labels_[IDLE_ANIM_LABEL], x, y + 310);
	slider_at(*sliders_[IDLE_ANIM_SLIDER], x + width_of(IDLE_ANIM_LABEL), y + 310, w - width_of(IDLE_ANIM_LABEL) - 10);
	at_bottom(*buttons_[RESOLUTION_BUTTON], x);
	// Stands 10 pixels to the right of the resolution button, whose width varies with its
	// translated caption.
	at_bottom(*buttons_[THEME_BUTTON], x + static_cast<int>(buttons_[RESOLUTION_BUTTON]->width()) + 10);

	// Sound: the four volume sliders line up behind the widest of their labels.
	widest_volume_label_ =
		std::max({width_of(SOUND_LABEL), width_of(MUSIC_LABEL), width_of(BELL_LABEL), width_of(UI_SOUND_LABEL)});
	// A common start for the four sliders; the same width is taken off each of them so that they
	// also end together, 10 pixels before the pane's right edge.
	const int m = widest_volume_label_;
	struct volume_row
	{
		button_id toggle;
		label_id volume_label;
		slider_id volume;
		// The row's distance from the top of the pane. The switch stands there, with label and
		// slider 21 below it: the music row at 89 has its slider at 110.
		int top;
	};
	const volume_row rows[] = {{SOUND_BUTTON, SOUND_LABEL, SOUND_SLIDER, 28},
		{MUSIC_BUTTON, MUSIC_LABEL, MUSIC_SLIDER, 89}, {TURN_BELL_BUTTON, BELL_LABEL, BELL_SLIDER, 150},
		{UI_SOUND_BUTTON, UI_SOUND_LABEL, UI_SOUND_SLIDER, 211}};
	for(const volume_row& r : rows) {
		at(*buttons_[r.toggle], x, y + r.top);
		at(*labels_[r.volume_label], x, y + r.top + 21);
		slider_at(*sliders_[r.volume], x + m, y + r.top + 21, w - m - 10);
	}
	at_bottom(*buttons_[ADVANCED_SOUND_BUTTON], x);

	// Advanced sound options
	at(*labels_[SAMPLE_RATE_LABEL], x, y + 28);
	at(*buttons_[RATE_22050_BUTTON], x + 25, y + 49);
	at(*buttons_[RATE_44100_BUTTON], x + 25, y + 70);
	at(*buttons_[RATE_CUSTOM_BUTTON], x + 25, y + 91);
	// The box follows the Custom button and Apply follows the box, each placed by the real width
	// of the one before. A Custom button 60 wide puts the box at x + 115.
	const int box_x = x + 25 + static_cast<int>(buttons_[RATE_CUSTOM_BUTTON]->width()) + 30;
	custom_rate_box_.set_location(box_x, y + 91);
	at(*buttons_[APPLY_RATE_BUTTON], box_x + static_cast<int>(custom_rate_box_.width()) + 5, y + 91);
	at(*labels_[BUFFER_SIZE_LABEL], x, y + 131);
	slider_at(*sliders_[BUFFER_SIZE_SLIDER], x + 25, y + 152, w - 35);
	at_bottom(*buttons_[STANDARD_SOUND_BUTTON], x);

	// Multiplayer
	at(*labels_[CHAT_LINES_LABEL], x, y + 28);
	slider_at(*sliders_[CHAT_LINES_SLIDER], x + 25, y + 49, w - 35);
	at(*buttons_[CHAT_TIMESTAMP_BUTTON], x, y + 89);
	at(*buttons_[SORT_LIST_BUTTON], x, y + 129);
	at(*buttons_[ICONIZE_LIST_BUTTON], x, y + 169);
	at(*buttons_[LOBBY_JOINS_NONE_BUTTON], x, y + 209);
	at(*buttons_[LOBBY_JOINS_FRIENDS_BUTTON], x, y + 230);
	at(*buttons_[LOBBY_JOINS_ALL_BUTTON], x, y + 251);
	at_bottom(*buttons_[FRIENDS_LIST_BUTTON], x);

	// Friends list
	const int b = x + std::max(static_cast<int>(friends_list_.width()), static_cast<int>(user_name_box_.width())) + 20;
	user_name_box_.set_location(x, y + 28);
	friends_list_.set_max_height(h - static_cast<int>(buttons_[MULTIPLAYER_OPTIONS_BUTTON]->height()) - 100);
	// Ends the list short of the button column at b. If the wider of list and name box is 170, b
	// is x + 190 and the list may grow to 189.
	friends_list_.set_max_width(b - x - 1);
	friends_list_.set_location(x, y + 68);
	at(*buttons_[ADD_FRIEND_BUTTON], b, y + 28);
	at(*buttons_[ADD_IGNORE_BUTTON], b, y + 52);
	at(*buttons_[REMOVE_BUTTON], b, y + 76);
	at_bottom(*buttons_[MULTIPLAYER_OPTIONS_BUTTON], x);

	// Advanced
	advanced_list_.set_max_height(h - 100);
	advanced_list_.set_location(x, y + 28);
	// The toggle hangs below the list, so the list's height limit must be set before its height is
	// read here.
	at(*buttons_[ADVANCED_TOGGLE_BUTTON], x, y + 28 + static_cast<int>(advanced_list_.height()) + 14);

	// Selects the current section again, which hides the controls of the others that were just
	// placed and marks the visible ones for drawing.
	set_selection(section_);
}

void preferences_dialog::set_selection(int index)
{
	section_ = index;
	set_dirty();
	// Wipes out what the previous section drew; it must come before the loop, which marks the
	// controls of the new section to be drawn on top.
	restore_background();
	for(const auto& [control, owner] : controls()) {
		const bool shown = owner == index;
		control->hide(!shown);
		if(shown) {
			// The pane's background was just put back over them.
			control->set_dirty();
		}
	}
	// Sets the controls that depend on a switch from the store each time their section is opened.
	// The sections without a case have no such dependence handled here.
	switch(index) {
	case GENERAL_SECTION: {
		const bool on = turbo();
		speed_slider_.enable(on);
		labels_[SPEED_LABEL]->enable(on);
		sliders_[AUTOSAVES_SLIDER]->enable(true);
		labels_[AUTOSAVES_LABEL]->enable(true);
		break;
	}
	case DISPLAY_SECTION:
		sliders_[GAMMA_SLIDER]->enable(adjust_gamma());
		labels_[GAMMA_LABEL]->enable(adjust_gamma());
		sliders_[IDLE_ANIM_SLIDER]->enable(idle_anim());
		labels_[IDLE_ANIM_LABEL]->enable(idle_anim());
		break;
	case SOUND_SECTION:
		sliders_[MUSIC_SLIDER]->enable(music_on());
		labels_[MUSIC_LABEL]->enable(music_on());
		sliders_[BELL_SLIDER]->enable(turn_bell());
		labels_[BELL_LABEL]->enable(turn_bell());
		sliders_[SOUND_SLIDER]->enable(sound_on());
		labels_[SOUND_LABEL]->enable(sound_on());
		sliders_[UI_SOUND_SLIDER]->enable(ui_sound_on());
		labels_[UI_SOUND_LABEL]->enable(ui_sound_on());
		break;
	default:
		break;
	}
}

// Opening and reopening

void show_preferences_dialog(display& disp, const config& game_cfg)
{
	// Stands outside the loop, so a mark put on a line lasts through later reopenings. The order
	// matters: DISPLAY_SECTION is used as an index into this list.
	std::vector<std::string> sections = {
		std::string("&icons/icon-general.png=") + _("Prefs section^General"),
		std::string("&icons/icon-display.png=") + _("Prefs section^Display"),
		std::string("&icons/icon-music.png=") + _("Prefs section^Sound"),
		std::string("&icons/icon-multiplayer.png=") + _("Prefs section^Multiplayer"),
		std::string("&icons/icon-advanced.png=") + _("Advanced section^Advanced"),
	};
	// Each turn of the loop opens one window. Closing it normally returns; a change of video mode
	// comes round again with a new pane, which reads the stored preferences afresh.
	for(;;) {
		try {
			preferences_dialog pane(disp, game_cfg);
			pane.set_parent(std::make_unique<preferences_parent_dialog>(disp));
			pane.parent()->set_menu(sections);
			// The window keeps this pointer to the local pane. That holds because the pane owns
			// the window and destroys it first.
			pane.parent()->add_pane(&pane);
			pane.parent()->show();
			return; // the pane goes with its window, which writes the file
		} catch(const preferences_dialog::video_mode_change_exception& change) {
			// The window is gone and the file written: the mode changes while no window exists.
			switch(change.type) {
			case preferences_dialog::video_mode_change_exception::MAKE_FULLSCREEN:
				set_fullscreen(true);
				break;
			case preferences_dialog::video_mode_change_exception::MAKE_WINDOWED:
				set_fullscreen(false);
				break;
			case preferences_dialog::video_mode_change_exception::CHANGE_RESOLUTION:
				// A dialog of its own, shown between the two windows; whatever the player answers
				// there, the preferences open again afterwards.
				show_video_mode_dialog(disp);
				break;
			default:
				break;
			}
			std::string& display_line = sections[preferences_dialog::DISPLAY_SECTION];
			// Marks the Display line for the next window. The test keeps a second change of mode
			// from adding another star: "&icons" becomes "*&icons" once and then stays so.
			if(display_line.empty() || display_line[0] != '*') {
				display_line.insert(0, "*");
			}
		}
	}
}

// Puts the new watcher in place and keeps the one it replaces, in one step.
pane_watch_scope::pane_watch_scope(std::function<void(preferences_dialog*)> watch)
	: previous_(std::exchange(pane_watch(), std::move(watch)))
{
}

// Brings the earlier watcher back, so scopes can be nested as long as they end in the reverse of
// the order they began in.
pane_watch_scope::~pane_watch_scope()
{
	pane_watch() = std::move(previous_);
}

} // namespace preferences
