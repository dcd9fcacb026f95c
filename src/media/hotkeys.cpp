/*
 * Turns key presses into commands through one process-wide list of bindings. The manager fills
 * that list from the built-in table, in row order, and empties it at its end, so loading, saving
 * and lookups only have items to work on while a manager exists. Config children then overwrite
 * single items, either with a key code or with a character. A key press goes through the same
 * character mapping when it is stored and when it is looked up, which is what makes the two
 * comparable. Lookups hand out references into the list, or to one shared null item when nothing
 * matches.
 */
#include "media/hotkeys.hpp"

// Text domain in which load_descriptions looks up the descriptions that N_ marks in the table.
#define GETTEXT_DOMAIN "korvane-lib"

#include "base/config.hpp"
#include "base/gettext.hpp"
#include "base/lexical_cast.hpp"
#include "base/log.hpp"
#include "media/sdl_utils.hpp"
#include "serialization/unicode.hpp"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <sstream>

#define ERR_CONFIG ERR_LOG(lg::log_domain_config)
#define ERR_GENERAL ERR_LOG(lg::log_domain_general)
#define INF_GENERAL INF_LOG(lg::log_domain_general)
#define DBG_GENERAL DBG_LOG(lg::log_domain_general)

namespace hotkey {

namespace {

// One built-in command. The strings are literals, so the pointers stay valid for the whole run.
struct command_row
{
	HOTKEY_COMMAND id;
	const char* command;
	// Untranslated text; load_descriptions puts its translation into the item.
	const char* description;
	// Hidden commands are left out of save_hotkeys and get_visible_hotkey, but a config can still
	// bind them and a key press still finds them.
	bool hidden;
};

// In list order; the ids are not in row order.
const command_row command_table[] = {
	{HOTKEY_CYCLE, "cycle", N_("Next Unit"), false},
	{HOTKEY_CYCLEBACK, "cycleback", N_("Previous Unit"), false},
	{HOTKEY_HOLDPOSITION, "holdposition", N_("Hold Position"), false},
	{HOTKEY_ENDUNITTURN, "endunitturn", N_("End Unit Turn"), false},
	{HOTKEY_LEADER, "leader", N_("Leader"), false},
	{HOTKEY_UNDO, "undo", N_("Undo"), false},
	{HOTKEY_REDO, "redo", N_("Redo"), false},
	{HOTKEY_ZOOMIN, "zoomin", N_("Zoom In"), false},
	{HOTKEY_ZOOMOUT, "zoomout", N_("Zoom Out"), false},
	{HOTKEY_ZOOMDEFAULT, "zoomdefault", N_("Default Zoom"), false},
	{HOTKEY_FULLSCREEN, "fullscreen", N_("Toggle Full Screen"), false},
	{HOTKEY_SCREENSHOT, "screenshot", N_("Screenshot"), false},
	{HOTKEY_ACCELERATED, "accelerated", N_("Accelerated"), false},
	{HOTKEY_DESCRIBEUNIT, "describeunit", N_("Unit Description"), false},
	{HOTKEY_RENAMEUNIT, "renameunit", N_("Rename Unit"), false},
	{HOTKEY_SAVE, "save", N_("Save Game"), false},
	{HOTKEY_SAVEREPLAY, "savereplay", N_("Save Replay"), false},
	{HOTKEY_SAVEMAP, "savemap", N_("Save The Map"), false},
	{HOTKEY_LOAD, "load", N_("Load Game"), false},
	{HOTKEY_RECRUIT, "recruit", N_("Recruit"), false},
	{HOTKEY_REPEATRECRUIT, "repeatrecruit", N_("Repeat Recruit"), false},
	{HOTKEY_RECALL, "recall", N_("Recall"), false},
	{HOTKEY_ENDTURN, "endturn", N_("End Turn"), false},
	{HOTKEY_TOGGLEGRID, "togglegrid", N_("Toggle Grid"), false},
	{HOTKEY_MOUSESCROLL, "mousescroll", N_("Mouse Scrolling"), false},
	{HOTKEY_STATUSTABLE, "statustable", N_("Status Table"), false},
	{HOTKEY_MUTE, "mute", N_("Mute"), false},
	{HOTKEY_SPEAK, "speak", N_("Speak"), false},
	{HOTKEY_CREATEUNIT, "createunit", N_("Create Unit (Debug!)"), false},
	{HOTKEY_CHANGESIDE, "changeside", N_("Change Unit Side (Debug!)"), false},
	{HOTKEY_PREFERENCES, "preferences", N_("Preferences"), false},
	{HOTKEY_OBJECTIVES, "objectives", N_("Scenario Objectives"), false},
	{HOTKEY_UNITLIST, "unitlist", N_("Unit List"), false},
	{HOTKEY_STATISTICS, "statistics", N_("Statistics"), false},
	{HOTKEY_QUIT, "quit", N_("Quit Game"), false},
	{HOTKEY_LABELTEAMTERRAIN, "labelteamterrain", N_("Set Team Label"), false},
	{HOTKEY_LABELTERRAIN, "labelterrain", N_("Set Label"), false},
	{HOTKEY_CLEARLABELS, "clearlabels", N_("Clear Labels"), false},
	{HOTKEY_SHOWENEMYMOVES, "showenemymoves", N_("Show Enemy Moves"), false},
	{HOTKEY_BESTENEMYMOVES, "bestenemymoves", N_("Best Possible Enemy Moves"), false},
	{HOTKEY_PLAYREPLAY, "playreplay", N_("Play"), false},
	{HOTKEY_RESETREPLAY, "resetreplay", N_("Reset"), false},
	{HOTKEY_STOPREPLAY, "stopreplay", N_("Stop"), false},
	{HOTKEY_REPLAYNEXTTURN, "replaynextturn", N_("Next Turn"), false},
	{HOTKEY_REPLAYNEXTSIDE, "replaynextside", N_("Next Side"), false},
	{HOTKEY_REPLAYSHOWEVERYTHING, "replayshoweverything", N_("Full map"), false},
	{HOTKEY_REPLAYSHOWEACH, "replayshoweach", N_("Each team"), false},
	{HOTKEY_REPLAYSHOWTEAM1, "replayshowteam1", N_("Team 1"), false},
	{HOTKEY_REPLAYSKIPANIMATION, "replayskipanimation", N_("Skip animation"), false},
	{HOTKEY_EDITSETTERRAIN, "editsetterrain", N_("Set Terrain"), true},
	{HOTKEY_EDITQUIT, "editquit", N_("Quit Editor"), true},
	{HOTKEY_EDITNEWMAP, "editnewmap", N_("New Map"), true},
	{HOTKEY_EDITLOADMAP, "editloadmap", N_("Load Map"), true},
	{HOTKEY_EDITSAVEMAP, "editsavemap", N_("Save Map"), true},
	{HOTKEY_EDITSAVEAS, "editsaveas", N_("Save As"), true},
	{HOTKEY_EDITSETSTARTPOS, "editsetstartpos", N_("Set Player's keep"), true},
	{HOTKEY_EDITFLOODFILL, "editfloodfill", N_("Flood Fill"), true},
	{HOTKEY_EDITFILLSELECTION, "editfillselection", N_("Fill Selection"), true},
	{HOTKEY_EDITROTATESELECTION, "editrotateselection", N_("Rotate Selection"), true},
	{HOTKEY_EDITCUT, "editcut", N_("Cut"), true},
	{HOTKEY_EDITCOPY, "editcopy", N_("Copy"), true},
	{HOTKEY_EDITPASTE, "editpaste", N_("Paste"), true},
	{HOTKEY_EDITREVERT, "editrevert", N_("Revert from Disk"), true},
	{HOTKEY_EDITRESIZE, "editresize", N_("Resize Map"), true},
	{HOTKEY_EDITFLIP, "editflip", N_("Flip Map"), true},
	{HOTKEY_EDITSELECTALL, "editselectall", N_("Select All"), true},
	{HOTKEY_EDITDRAW, "editdraw", N_("Draw Terrain"), true},
	{HOTKEY_EDITREFRESH, "editrefresh", N_("Refresh Image Cache"), true},
	{HOTKEY_EDITAUTOUPDATE, "editautoupdate", N_("Delay transition updates"), true},
	{HOTKEY_EDITUPDATE, "editupdate", N_("Update transitions"), true},
	{HOTKEY_DELAYSHROUD, "delayshroud", N_("Delay Shroud Updates"), false},
	{HOTKEY_UPDATESHROUD, "updateshroud", N_("Update Shroud Now"), false},
	{HOTKEY_CONTINUE, "continue", N_("Continue Move"), false},
	{HOTKEY_SEARCH, "search", N_("Find Label or Unit"), false},
	{HOTKEY_SPEAKTOALLY, "speaktoally", N_("Speak to Ally"), false},
	{HOTKEY_SPEAKTOALL, "speaktoall", N_("Speak to All"), false},
	{HOTKEY_HELP, "help", N_("Help"), false},
	{HOTKEY_CHATLOG, "chatlog", N_("View Chat Log"), false},
	{HOTKEY_CHANGELANGUAGE, "changelanguage", N_("Change the language"), true},
	{HOTKEY_USER_COMMAND, "command", N_("Enter user command"), false},
	{HOTKEY_CLEARMESSAGES, "clearmessages", N_("Clear messages"), false},
	{HOTKEY_NULL, nullptr, nullptr, true},
};

// The subtraction drops the HOTKEY_NULL terminator, which must stay the last row: its command is a
// null pointer, from which no std::string may be built.
constexpr int table_rows = sizeof(command_table) / sizeof(command_table[0]) - 1;

// Item i belongs to row i of command_table. load_descriptions relies on this, so the list must not
// be sorted or have items inserted.
std::vector<hotkey_item> hotkeys;
// Default-built, so its id is HOTKEY_NULL and null() is true. All failed lookups share this
// object, so test null() before writing to a result.
hotkey_item null_hotkey;

// Function keys that SDL names: F1 to F15.
constexpr int first_function_key = SDLK_F1;
constexpr int function_key_count = 15;

std::string key_name(int keycode)
{
	// Both bounds are exclusive, so SDLK_FIRST, which is SDL's unknown key, has an empty name as
	// well.
	if(keycode <= SDLK_FIRST || keycode >= SDLK_LAST) {
		return "";
	}
	const char* n = SDL_GetKeyName(static_cast<SDLKey>(keycode));
	return n == nullptr ? "" : n;
}

/**
 * A key value that is one character: its code (UTF-8, or a lone byte of an
 * older file taken as Latin-1); -1 when the value is longer.
 */
int single_character(const std::string& key)
{
	if(key.size() == 1) {
		// Where char is signed, byte 0xE9 would become negative without the cast and look like the
		// "longer" result; with it the byte gives 233.
		return static_cast<unsigned char>(key[0]);
	}
	try {
		utils::utf8_iterator it(key);
		// The first test guards against an empty string, the second accepts only one character.
		// The bytes C3 A9 give 233, while "tab" falls through to -1, as does malformed UTF-8
		// through the empty handler.
		if(it != utils::utf8_iterator::end(key) && it.next_is_end()) {
			return *it;
		}
	} catch(const utils::invalid_utf8_exception&) {
	}
	return -1;
}

/** The character as stored and shown: UTF-8. */
std::string character_text(int character)
{
	if(character <= 0 || character > 0xFFFF) {
		return std::string(1, static_cast<char>(character & 0xFF));
	}
	// Inverse of single_character for codes in this range: 233 becomes the bytes C3 A9, which load
	// back as 233.
	return utils::wchar_to_string(static_cast<utils::wide_char>(character));
}

/** Printable and not white space; characters past ASCII are printable unless they are C1 controls. */
bool printable(int c)
{
	// std::isprint is undefined for negative values other than EOF, so they are turned away first.
	if(c < 0) {
		return false;
	}
	if(c < 128) {
		return std::isprint(c) && !std::isspace(c);
	}
	// 128 to 159 are the C1 controls and 0xA0 is the no-break space, so the first accepted code
	// past ASCII is 161.
	return c >= 160 && c != 0xA0;
}

std::string flags_text(bool shift, bool ctrl, bool alt, bool cmd)
{
	std::string s;
	if(shift) {
		s += "shift,";
	}
	if(ctrl) {
		s += "ctrl,";
	}
	if(alt) {
		s += "alt,";
	}
	if(cmd) {
		s += "cmd,";
	}
	return s;
}

/** Ctrl+letter arrives as a control code: map it back to the letter (upper case with Shift). */
int map_character(int character, bool shift, bool ctrl, bool cmd, bool looked_up)
{
	if(character < 64 && ctrl) {
		// Ctrl+A arrives as 1 and becomes 97 ('a'), or 65 ('A') with Shift. A digit that arrives
		// as itself, such as '1' (49), becomes 145 without Shift; printable refuses that, so
		// set_key binds it by key code.
		character += shift ? 64 : 96;
		// A key looked up may have been typed into a text box: only the hotkey table's own keys are logged.
		if(!looked_up) {
			INF_GENERAL << "Mapped to character " << character << "\n";
		}
	}
	// With cmd and Shift held, a lower case letter is raised to upper case, 'a' (97) to 65.
	// Letters already raised by the Ctrl step lie outside the range and are not shifted twice.
	if(cmd && shift && character >= 'a' && character <= 'z') {
		character -= 32;
	}
	return character;
}

// Writes the flags in the form load_from_config expects: it compares with exactly "yes", and
// anything else, a missing value included, counts as false.
const char* yes_no(bool b)
{
	return b ? "yes" : "no";
}

} // namespace

const std::string CLEARED_KEY = "__none__";

hotkey_item::hotkey_item(int id, const std::string& command, bool hidden) : id_(id), command_(command), hidden_(hidden)
{
}

// Tries the forms of a key value in order: empty, cleared, one character, SDL key name, function
// key. The order matters, because a lone "f" must be taken as a letter before the function key
// test sees it.
void hotkey_item::load_from_config(const config& cfg)
{
	alt_ = cfg["alt"] == "yes";
	cmd_ = cfg["cmd"] == "yes";
	ctrl_ = cfg["ctrl"] == "yes";
	shift_ = cfg["shift"] == "yes";

	const std::string& key = cfg["key"].str();
	// A child without a key changes only the modifier flags; the type and the key stay as they
	// were.
	if(key.empty()) {
		return;
	}
	if(key == CLEARED_KEY) {
		type_ = CLEARED;
		return;
	}
	if(const int c = single_character(key); c >= 0) {
		// Character bindings are matched without Shift, so a key that needs it must go by key
		// code. SDL's symbols for ASCII keys equal their characters: "a" with shift=yes is stored
		// as 97, the symbol of the A key. Space goes the same way because set_key never binds
		// white space by character.
		if(c == ' ' || shift_) {
			type_ = BY_KEYCODE;
			keycode_ = c;
		} else {
			type_ = BY_CHARACTER;
			character_ = c;
		}
		return;
	}
	type_ = BY_KEYCODE;
	keycode_ = sdl_keysym_from_name(key);
	if(keycode_ != 0) {
		return;
	}
	// The key is not empty here, so key[0] exists. The cast is needed because std::tolower is
	// undefined for negative char values.
	if(std::tolower(static_cast<unsigned char>(key[0])) == 'f') {
		// F1 to F15 in either case; the numbers SDL has no key for are refused.
		const std::string number = key.substr(1);
		// "F12" gives 12 and so SDLK_F1 + 11. Text that is no number gives the default 0, which
		// the range test refuses along with 16 and above.
		const int n = lexical_cast_default<int, const std::string&>(number, 0);
		if(n >= 1 && n <= function_key_count) {
			keycode_ = first_function_key + n - 1;
			return;
		}
	}
	ERR_CONFIG << "hotkey key '" << key << "' invalid\n";
}

void hotkey_item::set_key(int character, int keycode, bool shift, bool ctrl, bool alt, bool cmd)
{
	INF_GENERAL << "setting hotkey: char=" << character << " keycode=" << keycode << " "
				<< flags_text(shift, ctrl, alt, cmd) << "\n";
	// The mapping must come before the printable test: a raw Ctrl+letter is a control code and
	// would otherwise be bound by key code.
	character = map_character(character, shift, ctrl, cmd, false);
	if(printable(character)) {
		// shift_ is left alone, since the character already reflects Shift and no reader uses the
		// flag for this type. Ctrl+A ends up as 'a' with ctrl_ set.
		type_ = BY_CHARACTER;
		character_ = character;
		ctrl_ = ctrl;
		alt_ = alt;
		cmd_ = cmd;
		INF_GENERAL << "type = BY_CHARACTER\n";
	} else {
		// Taken for keys without a printable character, such as F5, and for space. Here Shift must
		// be kept, because the key code is the same with and without it.
		type_ = BY_KEYCODE;
		keycode_ = keycode;
		shift_ = shift;
		ctrl_ = ctrl;
		alt_ = alt;
		cmd_ = cmd;
		INF_GENERAL << "type = BY_KEYCODE\n";
	}
}

std::string hotkey_item::get_name() const
{
	// Items that are unbound or cleared match neither branch and give an empty name. A character
	// binding shows no "shift+", as the character itself tells.
	std::string s;
	if(type_ == BY_CHARACTER) {
		if(alt_) {
			s += "alt+";
		}
		if(cmd_) {
			s += "cmd+";
		}
		if(ctrl_) {
			s += "ctrl+";
		}
		s += character_text(character_);
	} else if(type_ == BY_KEYCODE) {
		if(alt_) {
			s += "alt+";
		}
		if(ctrl_) {
			s += "ctrl+";
		}
		if(shift_) {
			s += "shift+";
		}
		if(cmd_) {
			s += "cmd+";
		}
		s += key_name(keycode_);
	}
	return s;
}

manager::manager()
{
	hotkeys.reserve(table_rows);
	for(int i = 0; i < table_rows; ++i) {
		const command_row& row = command_table[i];
		hotkeys.emplace_back(row.id, row.command, row.hidden);
	}
}

// References obtained from the lookups are invalid after this.
manager::~manager()
{
	hotkeys.clear();
}

int command_count()
{
	return table_rows;
}

void load_descriptions()
{
	for(int i = 0; i < table_rows; ++i) {
		// True for each row when no manager is alive; the rows are then logged and skipped instead
		// of indexing past the end.
		if(static_cast<std::size_t>(i) >= hotkeys.size()) {
			ERR_GENERAL << "Hotkey list too short: " << hotkeys.size() << "\n";
			continue;
		}
		hotkeys[i].set_description(dsgettext(GETTEXT_DOMAIN, command_table[i].description));
	}
}

void load_hotkeys(const config& cfg)
{
	for(const config* child : cfg.get_children("hotkey")) {
		hotkey_item& item = get_hotkey_by_command((*child)["command"].str());
		// An unknown command yields the shared null item. Loading into that would give every later
		// failed lookup a binding. For a command listed twice, the later child's key wins.
		if(!item.null()) {
			item.load_from_config(*child);
		}
	}
}

void save_hotkeys(config& cfg)
{
	// Old children go first, so that saving again into the same config does not pile up
	// duplicates.
	cfg.clear_children("hotkey");
	for(const hotkey_item& item : hotkeys) {
		// Unbound items are skipped, but cleared ones are written below, since only a saved entry
		// can override a default binding on the next load.
		if(item.hidden() || item.get_type() == hotkey_item::UNBOUND) {
			continue;
		}
		config& child = cfg.add_child("hotkey");
		child["command"] = item.get_command();
		if(item.get_type() == hotkey_item::CLEARED) {
			child["key"] = CLEARED_KEY;
			continue;
		}
		if(item.get_type() == hotkey_item::BY_KEYCODE) {
			child["key"] = key_name(item.get_keycode());
			// Written for key codes only. A character entry has no shift value, which reads back
			// as false and so keeps it a character binding.
			child["shift"] = yes_no(item.get_shift());
		} else {
			child["key"] = character_text(item.get_character());
		}
		child["alt"] = yes_no(item.get_alt());
		child["ctrl"] = yes_no(item.get_ctrl());
		child["cmd"] = yes_no(item.get_cmd());
	}
}

hotkey_item& get_hotkey(int id)
{
	// A search rather than an index, because ids differ from positions: HOTKEY_MOUSESCROLL has id
	// 26 but sits at index 24. HOTKEY_NULL is not in the list and gives the null item.
	for(hotkey_item& item : hotkeys) {
		if(item.get_id() == id) {
			return item;
		}
	}
	return null_hotkey;
}

hotkey_item& get_hotkey_by_command(const std::string& command)
{
	for(hotkey_item& item : hotkeys) {
		if(item.get_command() == command) {
			return item;
		}
	}
	return null_hotkey;
}

hotkey_item& get_hotkey_for_event(const SDL_KeyboardEvent& event)
{
	// The shift, ctrl and alt masks cover the left and right keys, whereas cmd is the left Meta
	// key alone. SDL fills in the unicode field only while its Unicode translation is enabled.
	const SDLMod mod = event.keysym.mod;
	return find_hotkey_for_key(event.keysym.unicode, event.keysym.sym, (mod & KMOD_SHIFT) != 0, (mod & KMOD_CTRL) != 0,
		(mod & KMOD_ALT) != 0, (mod & KMOD_LMETA) != 0);
}

hotkey_item& find_hotkey_for_key(int character, int keycode, bool shift, bool ctrl, bool alt, bool cmd)
{
	// What is typed into a text box passes here too, a password as well: nothing here is logged, not even at debug,
	// since the order of the lines would tell the keys.
	character = map_character(character, shift, ctrl, cmd, true);
	// The first match in table order wins when two commands share a key. Modifiers must be equal,
	// not merely included: Ctrl+Alt+A does not trigger a binding for Ctrl+A.
	for(hotkey_item& item : hotkeys) {
		if(item.get_type() == hotkey_item::BY_CHARACTER && item.get_character() == character) {
			// Shift is not compared, as it already shows in the character: 'A' and 'a' are
			// different bindings.
			if(item.get_ctrl() == ctrl && item.get_alt() == alt && item.get_cmd() == cmd) {
				return item;
			}
		} else if(item.get_type() == hotkey_item::BY_KEYCODE && item.get_keycode() == keycode) {
			if(item.get_shift() == shift && item.get_ctrl() == ctrl && item.get_alt() == alt && item.get_cmd() == cmd) {
				return item;
			}
		}
	}
	return null_hotkey;
}

hotkey_item& get_visible_hotkey(int n)
{
	for(hotkey_item& item : hotkeys) {
		// n is counted down only on visible items, because && skips the decrement for hidden ones.
		// With n = 2, "cycle" and "cycleback" take it to 0 and "holdposition" is returned. An n
		// past the last visible item gives the null item.
		if(!item.hidden() && n-- == 0) {
			return item;
		}
	}
	return null_hotkey;
}

// The live list, not a copy: changes to its items take effect at the next lookup.
std::vector<hotkey_item>& get_hotkeys()
{
	return hotkeys;
}

} // namespace hotkey
