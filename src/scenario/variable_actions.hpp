#pragma once

// The actions of scenario scripts that change variables: [set_variable]
// assigns one scalar through a fixed sequence of optional operations (copy,
// arithmetic, time stamp, random choice) and [clear_variable] removes a
// variable. Both read their element through a view, so attributes come
// expanded, and work on the installed variable repository.

#include <functional>
#include <string>

class config;
class variable_config;

/**
 * The command stream as [set_variable]'s "random" meets it: the replay being
 * read, which in live play is the recorder standing at its end. The event
 * engine hands the actions one over the replay source.
 */
class random_number_stream
{
public:
	virtual ~random_number_stream();
	/** Whether every recorded command has been read (live play). */
	virtual bool at_end() const = 0;
	/** The next recorded command, which becomes the current one; null past the end. */
	virtual const config* next_command() = 0;
	/** Records @a value as a [random_number] command. */
	virtual void add_random_number(const std::string& value) = 0;
	/** Reports a replay error; throws unless replay errors are ignored, and then returns. */
	virtual void throw_error(const std::string& message) = 0;
};

/**
 * One value of a list such as "1..6", "a,b,c" or "1..3,x", every value equally
 * likely: a range stands for each integer between its bounds, any other item
 * for its own text. @a random gives a non-negative number; it is called once.
 */
std::string choose_from_value_list(const std::string& list, const std::function<int()>& random);

/**
 * Carries out a [set_variable] element. "random" draws from the synchronised
 * source and records its choice in live play, and takes the recorded choice
 * from @a numbers while replaying. Returns false when a division by zero
 * stopped it (logged; the operations after it did not run).
 */
bool handle_set_variable(const variable_config& cfg, random_number_stream& numbers);

/** Carries out a [clear_variable] element: the variable its "name" resolves to is removed. */
void handle_clear_variable(const variable_config& cfg);
