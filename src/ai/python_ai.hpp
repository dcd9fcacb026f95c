#pragma once

// The scripted AI: plays a side by running a Python script once per turn,
// against the game module korvane built into the embedded interpreter.
//
// A script runs only after data/ais/parse.py has checked it and through
// data/ais/safe.py, with few built-ins and a budget of steps. The program text
// around it is fixed: the script's path and the folders reach Python as str
// objects, never as program text. In-process Python is no hard sandbox; the
// checks keep scripts to the module, plain values and their own code.

#include "ai/ai_interface.hpp"
#include "rules/end_level_exception.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

class python_ai : public ai_interface
{
public:
	explicit python_ai(const ai_interface::info& i);
	~python_ai() override;
	python_ai(const python_ai&) = delete;
	python_ai& operator=(const python_ai&) = delete;

	/**
	 * Fires "ai turn" and plays the side's "python_script", in a child process
	 * unless python_child_config() says otherwise; throws end_level_exception
	 * when the turn met the end of the scenario.
	 */
	void play_turn() override;

	/** Runs the script @a name (a bare name) here; why it failed (its error's line), or empty. */
	std::string run_script(const std::string& name);

	/** Heard after each module call that acted or stored a variable: a child sends on what was done. */
	static inline std::function<void()> after_action;
	/** Called before the script is read or checked: a child bounds its memory, time and files. */
	static inline std::function<void()> limit;
	/** Called once the script is read and checked, before it runs: a child seals itself. */
	static inline std::function<void()> seal;
	/**
	 * Not 0 in a child: what the script writes to Python's error stream and
	 * output is kept in kept_output, this many bytes at most, instead of
	 * going to "pyerr.txt" and standard output.
	 */
	static inline std::size_t kept_output_bytes = 0;
	/** What run_script kept of the script's streams; a last line counts what did not fit. */
	std::string kept_output;

	/**
	 * Imports the Python module @a name (with or without ".py") from data/ais or
	 * data/tools/korvane; false when that failed, the error written to standard error.
	 */
	static bool invoke(const std::string& name);

	/** The one scripted AI that exists, or null. */
	static python_ai* running();

	/** The end of the scenario met by a module call, rethrown when the script stops. */
	end_level_exception pending_level_end;

	ai_interface::move_map destinations_by_unit;
	ai_interface::move_map units_by_destination;
	ai_interface::possible_moves possible_moves;
	ai_interface::move_map enemy_destinations_by_unit;
	ai_interface::move_map enemy_units_by_destination;
	ai_interface::possible_moves enemy_possible_moves;

	/** Counts the scripted turns of the run: objects of the module belong to the turn that made them. */
	std::uint64_t turn_serial() const { return turn_serial_; }

private:
	/** Starts the interpreter and the module and computes the move maps, once. */
	void prepare();

	std::uint64_t turn_serial_;
	bool prepared_ = false;
};

/** Recomputes the six move maps of the running scripted AI, as its constructor first computed them. */
void recalculate_move_maps();
