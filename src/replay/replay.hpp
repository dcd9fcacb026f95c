#pragma once

// The command stream of a game: one [command] node per player action, in the
// order the actions happened, each holding the random numbers drawn while it
// ran. The one global `recorder` records the running game; a replay built from
// a save's [replay] node or a peer's [turn] node is played back; the recorder's
// unsent commands are what network play sends.
//
// A command carries `undo` "no" (never undone, sent at once), `sent` "yes"
// (sent or received; never sent again) and `async` "yes" (may be recorded while
// undoable commands are pending); the values are compared as exact plain text.
// The chat log is built from the recorded [speak]s; a replay save carries the
// whole stream so that the game can be watched again.
// Main thread only.

#include "base/config.hpp"
#include "base/message_error.hpp"
#include "map/location.hpp"
#include "replay/random.hpp"
#include "sides/game_state.hpp"

#include <cstddef>
#include <iosfwd>
#include <string>
#include <vector>

/** A map label as the stream records it: it writes "x", "y", "text", "team_name" and "colour". */
class label_writer
{
public:
	virtual ~label_writer() = default;
	virtual void write(config& cfg) const = 0;

protected:
	label_writer() = default;
	label_writer(const label_writer&) = default;
	label_writer& operator=(const label_writer&) = default;
};

class replay : public random_source
{
public:
	/** Every failure found while replaying; its message is the text the player sees. */
	struct error : message_error
	{
		explicit error(const std::string& msg) : message_error(msg) {}
	};

	enum append_mode
	{
		append_plain = 0,
		append_sent = 1
	};
	enum unsent_mode
	{
		unsent_all = 0,
		unsent_non_undoable = 1
	};

	/** The message of the most recent replay error (play control shows it too). */
	static std::string last_error_text;

	/** Empty, unbound, at position 0. */
	replay();
	/** A copy of @a cfg (a save's [replay] or a peer's [turn]); its [command] children are the commands. */
	explicit replay(const config& cfg);
	/** Copies every field; a current command and random context move to the copy's own nodes. */
	replay(const replay& other);
	replay& operator=(const replay& other);
	~replay() = default;

	// Position and inspection.

	/** The [command] children in order. */
	const config::child_list& command_list() const { return commands.get_children("command"); }
	std::size_t command_count() const { return command_list().size(); }
	bool is_empty() const { return command_count() == 0; }
	/** The node holding the commands (written into saves and [turn] documents). */
	const config& get_commands() const { return commands; }
	/** The commands, moved out: the stream is left empty, at position 0 and unbound. */
	config take_commands();

	unsigned get_position() const { return position; }
	/** The command most recently recorded or handed out, or null. */
	const config* get_current() const { return current; }
	bool at_end() const { return position >= command_count(); }
	/** Back to the first command; the current command and random context stay. */
	void rewind() { position = 0; }
	/** One command back, unless at the first; the new position. */
	unsigned step_back();
	/** Past the last command; no current command, random context unbound. */
	void seek_end();
	/** The next command for replay, made current and bound as random context; null at the end. */
	config* next_command();

	void set_skip(bool skip_animations) { skip = skip_animations; }
	/** Replaying without animations. */
	bool is_skipping() const { return skip; }

	void set_save_info(const game_state& save);
	void set_save_info_completion(const std::string& completion);
	const game_state& get_save_state() const { return save_state; }

	/** Indexes of the commands holding a [speak] not yet in the chat log, ascending. */
	const std::vector<int>& get_message_locations() const { return message_locations; }

	// Recording.

	/**
	 * Appends an empty [command] and makes it current. Bound as random context
	 * when asked; otherwise numbers drawn afterwards still go to the command
	 * bound before.
	 */
	config& add_command(bool update_random_context = true);
	/** When unbound and not empty: binds the command at the position, or a new empty one past the end. */
	void ensure_random_context();
	/** The command just recorded or replayed holds a [speak]. */
	void add_message_location();

	// The kinds of command (their keys are the stream's format: never change them).

	void add_start();
	/** A chat message: a copy of @a message ("description", "message", "side", "team_name"). */
	void speak(const config& message);
	/** @a label must not be null. */
	void add_label(const label_writer* label);
	void add_clear_labels(const std::string& team_name);
	void add_rename(const std::string& name, const map_location& loc);
	void end_turn();
	/**
	 * @a value: the index of the type among the side's recruits, in ascending
	 * order of id. @a cleared false: the side delays its shroud updates and
	 * the recruit cleared nothing, nor does its replay.
	 */
	void add_recruit(int value, const map_location& loc, bool cleared = true);
	/** @a value: the index in the side's recall list; @a cleared as for a recruit. */
	void add_recall(int value, const map_location& loc, bool cleared = true);
	void add_disband(int value);
	/** @a value: milliseconds left on the side's turn timer; @a team: the side, 1-based. */
	void add_countdown_update(int value, int team);
	/**
	 * With @a route (every hex walked, @a from to @a to), the [move] also
	 * lists the route in "x" and "y" (1-based), so that a replay walks those
	 * hexes and no other route of the same length. A walk that did not clear
	 * shroud and fog (@a cleared false: the side delays its updates) is
	 * marked so, and its replay does not clear either.
	 */
	void add_movement(const map_location& from, const map_location& to,
		const std::vector<map_location>& route = std::vector<map_location>(), bool cleared = true);
	/**
	 * [update_shroud] for @a side (1-based): the moves of its turn that did
	 * not clear since its last update clear now, and sight what they uncover.
	 */
	void add_shroud_update(int side);
	/** Whether the walk of the [move] node @a move (or a [recruit] or [recall]) cleared shroud and fog. */
	static bool move_cleared(const config& move);
	/**
	 * Reads the route of the [move] node @a move into @a route: empty and no
	 * route for a move that lists none (recorded before moves carried their
	 * route), else why the lists do not make a route from its [source] to
	 * its [destination]. A list of more than @a most_hexes hexes (a route
	 * walks no hex twice: the hexes of the map) is refused unread.
	 */
	static std::string route_of(const config& move, std::vector<map_location>& route,
		std::size_t most_hexes = static_cast<std::size_t>(-1));
	/** With checksums on, also the attacker's and then the defender's [checksum]. */
	void add_attack(const map_location& a, const map_location& b, int att_weapon, int def_weapon);
	/** The [source] is written only for a location with both coordinates 0 or more. */
	void add_event(const std::string& name, const map_location& loc = map_location::null_location);
	void add_advancement(const map_location& loc);
	void add_choice(int index);
	void add_text_input(const std::string& text);
	void add_random_number(const std::string& value);
	/** With checksums on, a command of its own holding the [checksum] of the unit at @a loc. */
	void add_checksum_check(const map_location& loc);

	/** A bound command whose action child @a tag holds "value". */
	config& add_value(const std::string& tag, int value);
	/** A bound command whose action child @a tag holds [source] and [destination]. */
	config& add_location_pair(const std::string& tag, const map_location& from, const map_location& to);

	// Editing and exchange.

	/** Appends copies of the [command] children of @a cfg; the position moves just past each [speak]. */
	void append_commands(const config& cfg, append_mode mode);
	/** Appends the [command] children of @a cfg, moved out of it, as the copying form does. */
	void append_commands(config&& cfg, append_mode mode);
	/**
	 * Copies of the commands from @a first up to before @a end (clamped to the
	 * list) not sent yet; with unsent_non_undoable only those that cannot be
	 * undone, which are marked sent here.
	 */
	config get_unsent_commands(int first, int end, unsent_mode mode);
	/** Removes the command at @a index, shifting the message locations above it. */
	void remove_command(int index);
	/**
	 * Removes the commands at @a indexes (out of range ones are ignored) in
	 * one pass, shifting the message locations; the position keeps to the
	 * commands before it, the current command and random context stay bound
	 * to theirs unless those were removed.
	 */
	void remove_commands(std::vector<unsigned> indexes);
	/**
	 * Removes the last command that can still be undone, with the commands
	 * recorded after it that belong to it; asynchronous renames follow the unit.
	 */
	void undo();
	/** Empty, at position 0, unbound, not skipping, and the chat log emptied; the save state stays. */
	void reset();

	// The chat log and replay saves.

	/**
	 * Writes the chat line of @a speak (none: nothing) into @a out as the player
	 * viewing the team @a team_name sees it: "<name> text" for everyone,
	 * "*name* text" for the viewer's team, nothing for another team's message.
	 */
	static void add_chat_log_entry(const config* speak, std::ostream& out, const std::string& team_name);
	/**
	 * Adds the [speak]s not yet logged to the chat log, as the team @a team_name
	 * ("observer" for an observer) sees them; the whole log since the last reset.
	 */
	std::string build_chat_log(const std::string& team_name);
	/**
	 * Saves the game under @a label (plus ".gz" when compressing) in the saves
	 * directory: the snapshot, the starting position, the commands when
	 * @a include_replay, and the statistics. Throws game::save_game_failed, also
	 * for a label that could name a file outside the saves directory.
	 */
	void save_game(const std::string& label, const config& snapshot, const config& starting_pos,
		bool include_replay = true);

	/**
	 * Logs @a text, keeps it as last_error_text and throws error unless
	 * replay errors are ignored: its first 1000 bytes, with the count of the
	 * rest, and its control characters but newlines blanked. While an
	 * errors_logged_by_caller lives, an error thrown is not logged here: its
	 * catcher logs it.
	 */
	static void throw_error(const std::string& text);

	/** While one lives, the catcher of a replay error logs it, in a line of its own. */
	class errors_logged_by_caller
	{
	public:
		errors_logged_by_caller();
		~errors_logged_by_caller();
		errors_logged_by_caller(const errors_logged_by_caller&) = delete;
		errors_logged_by_caller& operator=(const errors_logged_by_caller&) = delete;
	};

private:
	void copy_from(const replay& other);

	config commands;
	unsigned position = 0;
	config* current = nullptr;
	game_state save_state;
	bool skip = false;
	std::vector<int> message_locations;
};

/** The one recorder of the running game. */
extern replay recorder;

/** The replay being played by the replay driver, or null. */
extern replay* replay_source;

/** The replay being played, else the recorder. */
replay& get_replay_source();

/** Publishes a replay as replay_source for its lifetime; the destructor restores the previous one. */
class replay_source_scope
{
public:
	explicit replay_source_scope(replay& source);
	~replay_source_scope();
	replay_source_scope(const replay_source_scope&) = delete;
	replay_source_scope& operator=(const replay_source_scope&) = delete;

private:
	replay* previous_;
};
