/*
 * Turns key presses and menu choices into command numbers and carries them out. A key goes from
 * basic_handler through key_event, or directly while a dialog is open, to the free
 * execute_command, and show_menu ends in that same function. It asks the executor first and falls
 * back to the built-in actions when the executor's own execute_command returns false. Quitting
 * asks the player and then calls a hook that quit_hook_scope objects install and put back, so a
 * scope must be alive at that moment. The hook and the saved mute state are shared by all callers.
 */
#include "media/command_executor.hpp"

#define GETTEXT_DOMAIN "korvane-lib"

#include "base/game_config.hpp"
#include "base/gettext.hpp"
#include "base/log.hpp"
#include "media/map_screen.hpp"
#include "media/preferences_media.hpp"
#include "preferences/display.hpp"
#include "preferences/general.hpp"
#include "widgets/dialog.hpp"
#include "widgets/dialog_frame.hpp"

#include <utility>

#define ERR_GENERAL ERR_LOG(lg::log_domain_general)
#define DBG_GENERAL DBG_LOG(lg::log_domain_general)

namespace hotkey {

namespace {

// Empty until a quit_hook_scope fills it, and empty again once the outermost scope has ended;
// quit_confirm tests for that before the call, since calling an empty std::function throws.
quit_hook installed_quit_hook;

// What "mute" switched off, to switch back on; both off until the first mute.
bool saved_sound = false;
bool saved_music = false;

constexpr int escape_key = 27;

/** The quit question; Yes ends the scenario through the installed hook. */
void quit_confirm(map_screen& disp)
{
	// Only answer 0 counts as Yes. Every other value, whatever way the dialog ended, leaves the
	// game running.
	const int answer =
		gui::show_dialog(disp, surface(), _("Quit"), _("Do you really want to quit?"), gui::dialog::YES_NO);
	if(answer != 0) {
		return;
	}
	if(!installed_quit_hook) {
		ERR_GENERAL << "quit confirmed, but nothing can end the level here\n";
		return;
	}
	installed_quit_hook();
}

// One key both mutes and restores. With sound on and music off, the first press saves (true,
// false) and switches both off; the second finds both off and switches only the sound back on. If
// either is turned on by other means while muted, the next press mutes again and overwrites the
// saved pair.
void toggle_mute()
{
	if(preferences::sound_on() || preferences::music_on()) {
		saved_sound = preferences::sound_on();
		saved_music = preferences::music_on();
		preferences::set_sound(false);
		preferences::set_music(false);
	} else {
		preferences::set_sound(saved_sound);
		preferences::set_music(saved_music);
	}
}

} // namespace

// Moves the hook in force into previous_ before the new one takes its place. With scope A around
// scope B, B holds A's hook and hands it back at its end, so scopes must end in the reverse order
// of their creation; local objects do so by themselves.
quit_hook_scope::quit_hook_scope(quit_hook hook) : previous_(std::move(installed_quit_hook))
{
	installed_quit_hook = std::move(hook);
}

quit_hook_scope::~quit_hook_scope()
{
	installed_quit_hook = std::move(previous_);
}

// Maps the command number to one virtual operation. A case that is reached returns true even if
// the screen did not override the operation and the empty default ran, so such a command counts as
// handled and never falls through to the built-in ones. A new command needs a case here, or its
// operation is not called.
bool command_executor::execute_command(HOTKEY_COMMAND command, int index)
{
	(void)index;
	switch(command) {
	case HOTKEY_CYCLE:
		cycle();
		break;
	case HOTKEY_CYCLEBACK:
		cycle_back();
		break;
	case HOTKEY_ENDTURN:
		end_turn();
		break;
	case HOTKEY_LEADER:
		leader();
		break;
	case HOTKEY_HOLDPOSITION:
		hold_position();
		break;
	case HOTKEY_ENDUNITTURN:
		end_unit_turn();
		break;
	case HOTKEY_UNDO:
		undo();
		break;
	case HOTKEY_REDO:
		redo();
		break;
	case HOTKEY_DESCRIBEUNIT:
		describe_unit();
		break;
	case HOTKEY_RENAMEUNIT:
		rename_unit();
		break;
	case HOTKEY_SAVE:
		save();
		break;
	case HOTKEY_SAVEREPLAY:
		save_replay();
		break;
	case HOTKEY_SAVEMAP:
		save_map();
		break;
	case HOTKEY_LOAD:
		load();
		break;
	case HOTKEY_TOGGLEGRID:
		toggle_grid();
		break;
	case HOTKEY_STATUSTABLE:
		status_table();
		break;
	case HOTKEY_RECALL:
		recall();
		break;
	case HOTKEY_RECRUIT:
		recruit();
		break;
	case HOTKEY_REPEATRECRUIT:
		repeat_recruit();
		break;
	case HOTKEY_SPEAK:
		speak();
		break;
	case HOTKEY_SPEAKTOALLY:
		speak_to_ally();
		break;
	case HOTKEY_SPEAKTOALL:
		speak_to_all();
		break;
	case HOTKEY_CREATEUNIT:
		create_unit();
		break;
	case HOTKEY_CHANGESIDE:
		change_side();
		break;
	case HOTKEY_PREFERENCES:
		preferences();
		break;
	case HOTKEY_OBJECTIVES:
		objectives();
		break;
	case HOTKEY_UNITLIST:
		unit_list();
		break;
	case HOTKEY_STATISTICS:
		statistics();
		break;
	// The two label commands share one operation and differ only in the flag; the two enemy move
	// commands below work the same way.
	case HOTKEY_LABELTEAMTERRAIN:
		label_terrain(true);
		break;
	case HOTKEY_LABELTERRAIN:
		label_terrain(false);
		break;
	case HOTKEY_CLEARLABELS:
		clear_labels();
		break;
	case HOTKEY_SHOWENEMYMOVES:
		show_enemy_moves(false);
		break;
	case HOTKEY_BESTENEMYMOVES:
		show_enemy_moves(true);
		break;
	case HOTKEY_DELAYSHROUD:
		delay_shroud();
		break;
	case HOTKEY_UPDATESHROUD:
		update_shroud();
		break;
	case HOTKEY_CONTINUE:
		continue_move();
		break;
	case HOTKEY_SEARCH:
		search();
		break;
	case HOTKEY_HELP:
		help();
		break;
	case HOTKEY_CHATLOG:
		chat_log();
		break;
	case HOTKEY_USER_COMMAND:
		user_command();
		break;
	case HOTKEY_CLEARMESSAGES:
		clear_messages();
		break;
	case HOTKEY_CHANGELANGUAGE:
		change_language();
		break;
	case HOTKEY_PLAYREPLAY:
		play_replay();
		break;
	case HOTKEY_RESETREPLAY:
		reset_replay();
		break;
	case HOTKEY_STOPREPLAY:
		stop_replay();
		break;
	case HOTKEY_REPLAYNEXTTURN:
		replay_next_turn();
		break;
	case HOTKEY_REPLAYNEXTSIDE:
		replay_next_side();
		break;
	case HOTKEY_REPLAYSHOWEVERYTHING:
		replay_show_everything();
		break;
	case HOTKEY_REPLAYSHOWEACH:
		replay_show_each();
		break;
	case HOTKEY_REPLAYSHOWTEAM1:
		replay_show_team1();
		break;
	case HOTKEY_REPLAYSKIPANIMATION:
		replay_skip_animation();
		break;
	case HOTKEY_EDITSETTERRAIN:
		edit_set_terrain();
		break;
	case HOTKEY_EDITQUIT:
		edit_quit();
		break;
	case HOTKEY_EDITNEWMAP:
		edit_new_map();
		break;
	case HOTKEY_EDITLOADMAP:
		edit_load_map();
		break;
	case HOTKEY_EDITSAVEMAP:
		edit_save_map();
		break;
	case HOTKEY_EDITSAVEAS:
		edit_save_as();
		break;
	case HOTKEY_EDITSETSTARTPOS:
		edit_set_start_pos();
		break;
	case HOTKEY_EDITFLOODFILL:
		edit_flood_fill();
		break;
	case HOTKEY_EDITFILLSELECTION:
		edit_fill_selection();
		break;
	case HOTKEY_EDITROTATESELECTION:
		edit_rotate_selection();
		break;
	case HOTKEY_EDITCUT:
		edit_cut();
		break;
	case HOTKEY_EDITCOPY:
		edit_copy();
		break;
	case HOTKEY_EDITPASTE:
		edit_paste();
		break;
	case HOTKEY_EDITREVERT:
		edit_revert();
		break;
	case HOTKEY_EDITRESIZE:
		edit_resize();
		break;
	case HOTKEY_EDITFLIP:
		edit_flip();
		break;
	case HOTKEY_EDITSELECTALL:
		edit_select_all();
		break;
	case HOTKEY_EDITDRAW:
		edit_draw();
		break;
	case HOTKEY_EDITREFRESH:
		edit_refresh();
		break;
	case HOTKEY_EDITUPDATE:
		edit_update();
		break;
	case HOTKEY_EDITAUTOUPDATE:
		edit_auto_update();
		break;
	default:
		// The built-in commands are carried out by hotkey::execute_command.
		return false;
	}
	return true;
}

// The index matters only to menu_item_image; a toggle's state is asked by command alone, so rows
// that share a toggle command show the same box.
std::string command_executor::get_menu_image(HOTKEY_COMMAND command, int index) const
{
	switch(get_action_state(command)) {
	case CHECKED:
		return game_config::checkbox_pressed_image;
	case UNCHECKED:
		return game_config::checkbox_image;
	default:
		return menu_item_image(command, index);
	}
}

// Builds the rows in the order of the items, one for one, which show_menu relies on to map a
// chosen row back to its command. For example, image a.png, description Grid and key g give
// "&a.png=Grid=g". If another row is "Undo=u" without an image, it becomes "=Undo=u", so that its
// columns line up with the first.
std::vector<std::string> command_executor::get_menu_items(const std::vector<std::string>& items) const
{
	std::vector<std::string> rows;
	rows.reserve(items.size());
	bool has_image = false;
	for(std::size_t i = 0; i < items.size(); ++i) {
		const hotkey_item& hk = get_hotkey_by_command(items[i]);
		std::string row;
		// A text that is not a command asks with the null command, which executors may answer too.
		const std::string image = get_menu_image(static_cast<HOTKEY_COMMAND>(hk.get_id()), static_cast<int>(i));
		if(!image.empty()) {
			row = "&" + image + "=";
			has_image = true;
		}
		if(hk.null()) {
			std::string text = items[i];
			// Strips trailing spaces. For a text of spaces only, the search returns npos, and npos
			// + 1 wraps to 0, so the whole text is erased.
			text.erase(text.find_last_not_of(' ') + 1);
			row += text + "=";
		} else {
			row += hk.get_description() + "=" + hk.get_name();
		}
		rows.push_back(std::move(row));
	}
	// Every row gets an image column, empty where there is no image.
	if(has_image) {
		for(std::string& row : rows) {
			if(row.empty() || row[0] != '&') {
				row.insert(row.begin(), '=');
			}
		}
	}
	return rows;
}

void command_executor::show_menu(const std::vector<std::string>& items, int x, int y, bool context_menu,
	map_screen& gui)
{
	// Nothing to show, and no first item to ask about.
	if(items.empty()) {
		return;
	}
	const HOTKEY_COMMAND first = static_cast<HOTKEY_COMMAND>(get_hotkey_by_command(items.front()).get_id());
	// The first item speaks for the whole menu: later items are not checked here, but
	// execute_command checks the chosen one before it runs.
	if(!can_execute_command(first, 0)) {
		return;
	}
	if(!context_menu && items.size() == 1) {
		// The qualified name is needed, because the member execute_command hides the free function
		// and would skip both the permission check and the built-in commands. The index is -1, as
		// for a key, since no row was chosen.
		hotkey::execute_command(gui, first, this, -1);
		return;
	}
	const std::vector<std::string> rows = get_menu_items(items);
	static const std::string no_label;
	const int choice = gui::show_dialog(gui, surface(), no_label, no_label, gui::dialog::MESSAGE, &rows, nullptr,
		no_label, nullptr, 256, nullptr, x, y, &gui::dialog::hotkeys_style);
	// A negative choice means that no row was picked. The upper bound keeps the result a valid
	// index into items, whatever else the dialog may return.
	if(choice >= 0 && static_cast<std::size_t>(choice) < items.size()) {
		const hotkey_item& chosen = get_hotkey_by_command(items[static_cast<std::size_t>(choice)]);
		hotkey::execute_command(gui, static_cast<HOTKEY_COMMAND>(chosen.get_id()), this, choice);
	}
}

void execute_command(map_screen& disp, HOTKEY_COMMAND command, command_executor* executor, int index)
{
	// The executor's refusal also covers the built-in commands: one that turns down zooming stops
	// it here. Because || stops at the first true operand, execute_command is not called for a
	// refused command.
	if(executor != nullptr) {
		if(!executor->can_execute_command(command, index) || executor->execute_command(command, index)) {
			return;
		}
	}
	switch(command) {
	case HOTKEY_ZOOMIN:
		disp.set_zoom(4);
		break;
	case HOTKEY_ZOOMOUT:
		disp.set_zoom(-4);
		break;
	case HOTKEY_ZOOMDEFAULT:
		disp.toggle_default_zoom();
		break;
	case HOTKEY_FULLSCREEN:
		preferences::set_fullscreen(!preferences::fullscreen());
		break;
	case HOTKEY_SCREENSHOT:
		disp.screenshot();
		break;
	case HOTKEY_ACCELERATED:
		preferences::set_turbo(!preferences::turbo());
		break;
	case HOTKEY_MUTE:
		toggle_mute();
		break;
	case HOTKEY_MOUSESCROLL:
		preferences::set_mouse_scrolling(!preferences::mouse_scrolling());
		break;
	case HOTKEY_QUIT:
		if(disp.in_game()) {
			DBG_GENERAL << "is in game -- showing quit message\n";
			quit_confirm(disp);
		}
		break;
	default:
		// Ignored without a line in the log: the command may come from a key typed into a text box.
		break;
	}
}

void key_event(map_screen& disp, const SDL_KeyboardEvent& event, command_executor* executor)
{
	// Tested before the bindings, so in a game a binding on Escape has no effect outside dialogs,
	// and the executor is not asked whether quitting is allowed.
	if(event.keysym.sym == escape_key && disp.in_game()) {
		ERR_GENERAL << "escape pressed..showing quit\n";
		quit_confirm(disp);
		return;
	}
	const hotkey_item& hk = get_hotkey_for_event(event);
	if(hk.null()) {
		return;
	}
	execute_command(disp, static_cast<HOTKEY_COMMAND>(hk.get_id()), executor, -1);
}

basic_handler::basic_handler(map_screen* disp, command_executor* executor)
	: events::handler(true), disp_(disp), exec_(executor)
{
}

void basic_handler::handle_event(const SDL_Event& event)
{
	if(event.type != SDL_KEYDOWN || disp_ == nullptr) {
		return;
	}
	// key_event is kept for the time without a dialog, as its Escape branch would otherwise open
	// the quit question on top of the open dialog.
	if(!gui::in_dialog()) {
		key_event(*disp_, event.key, exec_);
		return;
	}
	// Inside a dialog only an executor's commands run, and Escape is just a key.
	if(exec_ == nullptr) {
		return;
	}
	const hotkey_item& hk = get_hotkey_for_event(event.key);
	if(!hk.null()) {
		execute_command(*disp_, static_cast<HOTKEY_COMMAND>(hk.get_id()), exec_, -1);
	}
}

} // namespace hotkey
