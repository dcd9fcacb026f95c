#pragma once

// Summaries of the single-player games played, one numbered KVL file per
// launch in the user data tree's "upload" folder, and the player's consent to
// send them to the statistics server.
//
// The engine never opens a connection itself: the game installs the upload
// thread's controls (upload_thread_hooks) and the consent dialog
// (permission_dialog_function). With neither installed, summaries are still
// written, nothing is sent and the consent never changes.

#include "base/config.hpp"

#include <functional>
#include <memory>
#include <string>

class game_state;
class team;
class unit_map;

/**
 * What the log asks of the upload thread. Every member may be empty; then
 * that question gets "no" and that request does nothing.
 */
struct upload_thread_hooks
{
	/** Whether an upload thread runs now. */
	std::function<bool()> running;
	/** Starts a pass over the upload folder that stops at @a stop_file; nothing when one runs. */
	std::function<void(const std::string& stop_file)> start;
	/** Ends a running thread; returns once it has ended. */
	std::function<void()> stop;
	/** Tells a running thread the consent now in force, so a withdrawal stops it. */
	std::function<void(bool agreed)> consent_changed;
};

/** Installs upload thread hooks for its lifetime and puts the previous ones back. */
class upload_thread_hooks_scope
{
public:
	explicit upload_thread_hooks_scope(upload_thread_hooks hooks);
	~upload_thread_hooks_scope();
	upload_thread_hooks_scope(const upload_thread_hooks_scope&) = delete;
	upload_thread_hooks_scope& operator=(const upload_thread_hooks_scope&) = delete;

private:
	upload_thread_hooks previous_;
};

/** The texts of the consent dialog: one check box under a message, with an OK button. */
struct permission_dialog_request
{
	std::string title;
	/** In the text markup of the dialogs. */
	std::string message;
	std::string option_label;
	bool initially_checked = false;
};

/** Shows the dialog and returns whether the box was checked when it closed. */
using permission_dialog_function = std::function<bool(const permission_dialog_request&)>;

/** Installs the consent dialog for its lifetime; without one, the box stays as it started. */
class permission_dialog_scope
{
public:
	explicit permission_dialog_scope(permission_dialog_function dialog);
	~permission_dialog_scope();
	permission_dialog_scope(const permission_dialog_scope&) = delete;
	permission_dialog_scope& operator=(const permission_dialog_scope&) = delete;

private:
	permission_dialog_function previous_;
};

/** The summary of one launch of a game; written to its numbered file when it ends. Main thread only. */
class upload_log
{
public:
	/** Trims the upload folder to 100 files and takes the next number; starts an upload pass when agreed. */
	explicit upload_log(bool enabled);
	/** Writes the finished records (unless disabled, empty or in debug mode), then starts an upload pass when agreed.
	 */
	~upload_log();
	upload_log(const upload_log&) = delete;
	upload_log& operator=(const upload_log&) = delete;

	/**
	 * Opens the record of a scenario for the human side @a side, number
	 * @a side_number. @a start_turn is the turn a saved game resumes at ("" for a
	 * fresh start); @a turn_limit is -1 for none.
	 */
	void start(const game_state& state, const team& side, int side_number, const unit_map& units,
		const std::string& start_turn, int turn_limit);

	/** Appends a result child with time and end_turn to the open record, which must exist. */
	config& add_game_result(const std::string& tag, int turn);
	void victory(int turn, int gold);
	void defeat(int turn);
	/** Nothing at turn 1 or at the turn the scenario was loaded at. */
	void quit(int turn);

	/** Whether the record has a [victory], [defeat] or [quit]; false for none. */
	static bool game_finished(const config* game);

	/** Asks for the player's consent and stores the answer, whatever closed the dialog. */
	static void show_permission_dialog();
	/** The dialog's texts as they are now (the message names the folder and the upload id). */
	static permission_dialog_request permission_dialog_texts();

	/** Held by the game controller: ends a running upload thread at shut-down. */
	class manager
	{
	public:
		manager() = default;
		~manager();
		manager(const manager&) = delete;
		manager& operator=(const manager&) = delete;
	};

	/** The whole path of this log's file; "" when no number was left. */
	const std::string& path() const { return file_path; }

private:
	config record;
	std::unique_ptr<config> current_game;
	std::string file_path;
	bool enabled;
};
