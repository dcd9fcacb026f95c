#pragma once

// Key bindings of the named commands: a built-in command table, and one
// process-wide list of bindings in table order, read from [hotkey] children
// of the game data and of the preferences.

#include <SDL.h>

#include <string>
#include <vector>

class config;

namespace hotkey {

enum HOTKEY_COMMAND
{
	HOTKEY_CYCLE = 0,
	HOTKEY_CYCLEBACK = 1,
	HOTKEY_HOLDPOSITION = 2,
	HOTKEY_ENDUNITTURN = 3,
	HOTKEY_LEADER = 4,
	HOTKEY_UNDO = 5,
	HOTKEY_REDO = 6,
	HOTKEY_ZOOMIN = 7,
	HOTKEY_ZOOMOUT = 8,
	HOTKEY_ZOOMDEFAULT = 9,
	HOTKEY_FULLSCREEN = 10,
	HOTKEY_SCREENSHOT = 11,
	HOTKEY_ACCELERATED = 12,
	HOTKEY_DESCRIBEUNIT = 13,
	HOTKEY_RENAMEUNIT = 14,
	HOTKEY_SAVE = 15,
	HOTKEY_SAVEREPLAY = 16,
	HOTKEY_SAVEMAP = 17,
	HOTKEY_LOAD = 18,
	HOTKEY_RECRUIT = 19,
	HOTKEY_REPEATRECRUIT = 20,
	HOTKEY_RECALL = 21,
	HOTKEY_ENDTURN = 22,
	HOTKEY_TOGGLEGRID = 23,
	HOTKEY_STATUSTABLE = 24,
	HOTKEY_MUTE = 25,
	HOTKEY_MOUSESCROLL = 26,
	HOTKEY_SPEAK = 27,
	HOTKEY_CREATEUNIT = 28,
	HOTKEY_CHANGESIDE = 29,
	HOTKEY_PREFERENCES = 30,
	HOTKEY_OBJECTIVES = 31,
	HOTKEY_UNITLIST = 32,
	HOTKEY_STATISTICS = 33,
	HOTKEY_QUIT = 34,
	HOTKEY_LABELTEAMTERRAIN = 35,
	HOTKEY_LABELTERRAIN = 36,
	HOTKEY_CLEARLABELS = 37,
	HOTKEY_SHOWENEMYMOVES = 38,
	HOTKEY_BESTENEMYMOVES = 39,
	HOTKEY_DELAYSHROUD = 40,
	HOTKEY_UPDATESHROUD = 41,
	HOTKEY_CONTINUE = 42,
	HOTKEY_SEARCH = 43,
	HOTKEY_SPEAKTOALLY = 44,
	HOTKEY_SPEAKTOALL = 45,
	HOTKEY_HELP = 46,
	HOTKEY_CHATLOG = 47,
	HOTKEY_CHANGELANGUAGE = 48,
	HOTKEY_PLAYREPLAY = 49,
	HOTKEY_RESETREPLAY = 50,
	HOTKEY_STOPREPLAY = 51,
	HOTKEY_REPLAYNEXTTURN = 52,
	HOTKEY_REPLAYNEXTSIDE = 53,
	HOTKEY_REPLAYSHOWEVERYTHING = 54,
	HOTKEY_REPLAYSHOWEACH = 55,
	HOTKEY_REPLAYSHOWTEAM1 = 56,
	HOTKEY_REPLAYSKIPANIMATION = 57,
	HOTKEY_EDITSETTERRAIN = 58,
	HOTKEY_EDITQUIT = 59,
	HOTKEY_EDITSAVEMAP = 60,
	HOTKEY_EDITSAVEAS = 61,
	HOTKEY_EDITSETSTARTPOS = 62,
	HOTKEY_EDITNEWMAP = 63,
	HOTKEY_EDITLOADMAP = 64,
	HOTKEY_EDITFLOODFILL = 65,
	HOTKEY_EDITFILLSELECTION = 66,
	HOTKEY_EDITROTATESELECTION = 67,
	HOTKEY_EDITCUT = 68,
	HOTKEY_EDITCOPY = 69,
	HOTKEY_EDITPASTE = 70,
	HOTKEY_EDITREVERT = 71,
	HOTKEY_EDITRESIZE = 72,
	HOTKEY_EDITFLIP = 73,
	HOTKEY_EDITSELECTALL = 74,
	HOTKEY_EDITDRAW = 75,
	HOTKEY_EDITREFRESH = 76,
	HOTKEY_EDITUPDATE = 77,
	HOTKEY_EDITAUTOUPDATE = 78,
	HOTKEY_USER_COMMAND = 79,
	HOTKEY_CLEARMESSAGES = 80,
	HOTKEY_NULL = 81
};

/** One binding. */
class hotkey_item
{
public:
	enum type
	{
		UNBOUND = 0,
		BY_KEYCODE = 1,   ///< an SDL key symbol with four modifier flags
		BY_CHARACTER = 2, ///< a typed character with three modifier flags
		CLEARED = 3       ///< the user removed the binding; saved, so it overrides a default
	};

	hotkey_item() = default;
	hotkey_item(int id, const std::string& command, bool hidden);

	/** Reads one [hotkey] child. */
	void load_from_config(const config& cfg);
	/** Binds to a key press: printable characters by character, other keys by key code. */
	void set_key(int character, int keycode, bool shift, bool ctrl, bool alt, bool cmd);
	void clear() { type_ = CLEARED; }
	/** The binding as shown in menus, e.g. "alt+shift+F5"; empty when not bound. */
	std::string get_name() const;

	int get_id() const { return id_; }
	const std::string& get_command() const { return command_; }
	const std::string& get_description() const { return description_; }
	void set_description(const std::string& description) { description_ = description; }
	int get_type() const { return type_; }
	int get_character() const { return character_; }
	int get_keycode() const { return keycode_; }
	bool get_shift() const { return shift_; }
	bool get_ctrl() const { return ctrl_; }
	bool get_alt() const { return alt_; }
	bool get_cmd() const { return cmd_; }
	bool hidden() const { return hidden_; }
	bool null() const { return id_ == HOTKEY_NULL; }

private:
	int id_ = HOTKEY_NULL;
	std::string command_;
	std::string description_;
	int type_ = UNBOUND;
	int character_ = 0;
	bool ctrl_ = false;
	bool alt_ = false;
	bool cmd_ = false;
	int keycode_ = 0;
	bool shift_ = false;
	bool hidden_ = false;
};

/** The key value of a cleared binding. */
extern const std::string CLEARED_KEY;

/** Fills the list with one unbound item per command for its lifetime. */
class manager
{
public:
	manager();
	~manager();
	manager(const manager&) = delete;
	manager& operator=(const manager&) = delete;
};

/** Translates every item's description ("korvane-lib"). */
void load_descriptions();
/** Applies every [hotkey] child of @a cfg in order; unknown commands are skipped. */
void load_hotkeys(const config& cfg);
/** Replaces the [hotkey] children of @a cfg with the bindings of the visible, bound items. */
void save_hotkeys(config& cfg);

/** The first item with that id, command name or key press; the null hotkey (id HOTKEY_NULL) when none. */
hotkey_item& get_hotkey(int id);
hotkey_item& get_hotkey_by_command(const std::string& command);
hotkey_item& get_hotkey_for_event(const SDL_KeyboardEvent& event);
hotkey_item& find_hotkey_for_key(int character, int keycode, bool shift, bool ctrl, bool alt, bool cmd);
/** The n-th item that is not hidden. */
hotkey_item& get_visible_hotkey(int n);
std::vector<hotkey_item>& get_hotkeys();

/** Number of rows of the command table, without its terminator. */
int command_count();

} // namespace hotkey
