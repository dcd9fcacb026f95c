#pragma once

// A scripted player's turn in a process of its own. A script may come with an
// add-on, and an interpreter inside the game cannot be bounded: code in a
// "finally" runs past the step budget, a deep structure overflows the C stack,
// one expression can take a gigabyte. So the game starts a helper program
// (posix_spawn, never fork of the threaded game, with no environment) that
// gets the game as a snapshot, the side and the script, sets the system's
// limits on itself before it reads the script, and plays the turn on its own
// copy. While the script runs it holds only its request and reply pipes, and
// what the script writes to its streams is kept in memory, bounded. It sends
// [sealed] once its walls stand, then what it recorded, one frame per command;
// all it sends may be the script's, so the game replays each command as a
// peer's turn that acts for the side alone, stores the variables only within
// their bound and logs the texts marked as the script's. Its numbers are
// the game's: a number is handed out only for the command the child names,
// which the game then plays with it, so that the script sees no number before
// it is spent and chooses none. Whatever the child does, the commands it
// completed are kept, the side's turn ends and one log line says why.
// Main thread only.

#include "ai/ai_interface.hpp"
#include "base/config.hpp"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

/** How scripted turns are run and bounded. Tests lower the bounds. */
struct python_child_settings
{
	/** Whether scripts run in a child at all; false runs them in the game's own interpreter. */
	bool in_child = true;
	/** The helper program; empty: "korvane_python_player" beside the running program. */
	std::string program;
	/** The parent's bound on the whole turn: a child still running then is killed. */
	double wall_seconds = 30;
	/** RLIMIT_CPU of the child, in seconds. */
	unsigned cpu_seconds = 20;
	/** Address space the child may add once the game is loaded, in bytes. */
	std::size_t address_space_bytes = std::size_t(512) << 20;
	/** RLIMIT_STACK of the child, in bytes. */
	std::size_t stack_bytes = std::size_t(8) << 20;
	/** The most the child may send in a turn, in bytes. */
	std::size_t reply_limit = std::size_t(32) << 20;
	/** The most of each of the script's texts the child keeps and the game logs, in bytes. */
	std::size_t text_limit = std::size_t(16) << 10;
	/** The most commands a turn may send; a real turn sends a few hundred at most. */
	std::size_t command_limit = 10000;
	/**
	 * The most a turn may record, in bytes of its commands' text and in their
	 * elements and attributes: a real turn records a few dozen KB.
	 */
	std::size_t record_bytes = std::size_t(1) << 20;
	std::size_t record_elements = 50000;
};

/** The settings in force. */
python_child_settings& python_child_config();

/** A command of a scripted turn, as the game plays it. */
struct python_child_command
{
	/** The [command] node, without numbers. */
	config command;
	/** The numbers the game handed out for it, in order: all it may draw before the game's own. */
	std::vector<int> numbers;
};

/** What a child sent back, read from its frames. */
struct python_child_reply
{
	/** The commands that hold something, in the order they came or were handed numbers. */
	std::vector<python_child_command> commands;
	/** The last command was handed numbers and its own frame has not come yet. */
	bool awaiting = false;
	/** What the commands take, in bytes of their text and in elements and attributes. */
	std::size_t recorded_bytes = 0;
	std::size_t recorded_elements = 0;
	/** How many [command] frames came, empty ones too. */
	std::size_t command_frames = 0;
	/** The script's stored variables as they were at the last frame holding them. */
	bool has_memory = false;
	config memory;
	/** The helper came to the script with its limits and filter in force: what follows is the script's. */
	bool sealed = false;
	/** The closing frame came: the script ran to its end (or its error) and nothing went wrong. */
	bool done = false;
	/** What the helper wrote to its error stream (the traceback of a crash), at most text_limit bytes. */
	std::string error_text;
	/** What the script wrote to Python's error stream and output, at most text_limit bytes. */
	std::string output;
	/** Why the script failed (its error's line, on one line), or empty. */
	std::string failure;
	/** The script ended the scenario with a quit (a RuntimeError out of the script). */
	bool quit = false;
	/** Why the frames stopped short; empty when they were whole. */
	std::string malformed;
};

/** Writes one frame of @a cfg: its length in decimal, a newline, its KVL text. */
std::string python_child_frame(const config& cfg);

/**
 * Reads the whole frames of @a bytes from @a at on into @a reply, moving
 * @a at past them; a frame not yet whole waits for more. @a fresh draws a
 * number and hands it to the child, false when it could not. A request for
 * a number ([fresh] holding the [command] it is for, as it stands) commits
 * the game to that command: it is played with the numbers handed for it,
 * whatever the child sends next, and its own frame must follow with them.
 * False (the reason in reply.malformed) at a piece that is no frame (one
 * child of a known tag, no attributes), a second [sealed], an unanswered
 * request, a request for a command no scripted player makes or while
 * another awaits its frame, a command other than the one awaited or with
 * numbers not handed for it, and commands past the settings' record
 * bounds, which are refused before they are read. The closing frame's
 * texts are cut to the settings' text_limit.
 */
bool read_python_child_frames(const std::string& bytes, std::size_t& at, python_child_reply& reply,
	const std::function<bool(int&)>& fresh);

/** Reads all the frames of @a bytes, which must end with the closing frame. */
python_child_reply read_python_child_frames(const std::string& bytes);

/** The request a child reads: the snapshot of the game, the side, the script and the folders. */
config python_child_request(const ai_interface::info& info, const std::string& script);

/**
 * Plays side info.team_num's turn with @a script (a valid bare name) in a
 * child, replays its commands through the checked path and records them.
 * Throws end_level_exception when a replayed command or the script's quit
 * ended the scenario.
 */
void play_python_turn_in_child(const ai_interface::info& info, const std::string& script);

/** The helper program's own work, its standard input holding a request; returns its exit status. */
int python_child_main();

/** The helper program's other work: documentation.py prints the module's documentation on standard output; ends the
 * process. */
[[noreturn]] void python_documentation_main();

/**
 * Has the helper program print the documentation of the module korvane to
 * this process's standard output, within the settings' wall-clock bound.
 * Returns 0, or 1 when it could not be printed.
 */
int print_python_documentation();
