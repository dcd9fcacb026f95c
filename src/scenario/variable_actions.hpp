#pragma once

// The actions of scenario scripts that change variables: [set_variable]
// assigns one scalar through a fixed sequence of optional operations (copy,
// arithmetic, time stamp, random choice) and [clear_variable] removes a
// variable. Both read their element through a view, so attributes come
// expanded, and work on the installed variable repository.

#include <functional>
#include <string>

class variable_config;

/**
 * One value of a list such as "1..6", "a,b,c" or "1..3,x", every value equally
 * likely: a range stands for each integer between its bounds, any other item
 * for its own text. @a random gives a non-negative number; it is called once.
 */
std::string choose_from_value_list(const std::string& list, const std::function<int()>& random);

/**
 * Carries out a [set_variable] element. In live play (the replay source at
 * its end) "random" draws from the synchronised source and records its choice
 * on the recorder as a [random_number] command; while replaying it takes the
 * choice from the next command, and raises the replay error when that holds
 * none. Returns false when a division by zero stopped it (logged; the
 * operations after it did not run), or a text longer than
 * utils::max_text_length (logged; the variable keeps the value it had).
 */
bool handle_set_variable(const variable_config& cfg);

/** Carries out a [clear_variable] element: the variable its "name" resolves to is removed. */
void handle_clear_variable(const variable_config& cfg);
