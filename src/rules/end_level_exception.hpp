#pragma once

// The exception that ends a scenario. Scenario actions and the rules throw it;
// the play controller catches it and turns it into the scenario's result.

/** How a scenario ended. Values are stored in saves and replays: never renumber them. */
enum class level_result
{
	victory = 0,
	defeat = 1,
	quit = 2,
	/** Ends like a victory, without the report and without carrying a part of the gold over. */
	continue_level = 3,
	/** As continue_level, but the game is not marked as completed. */
	continue_level_no_save = 4,
	/** A victory or defeat in a game no human or persistent side plays; only returned by the scenario loop. */
	game_over_observed = 5,
	/** A game saved while lingering was loaded; only thrown inside the scenario loop. */
	resume_lingering = 6
};

/** Copyable, so that a caught one can be kept and thrown again later. */
struct end_level_exception
{
	explicit end_level_exception(level_result res, bool bonus = true, int percentage = -1, bool add = false)
		: result(res), gold_bonus(bonus), carryover_percentage(percentage), carryover_add(add)
	{
	}

	level_result result;
	bool gold_bonus;
	/** The share of the gold carried over; -1: the default. */
	int carryover_percentage;
	/** Whether the carried gold is added to the next scenario's start gold. */
	bool carryover_add;
};
