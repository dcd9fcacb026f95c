#pragma once

// The data-validation exception: code that finds game data it cannot work with
// stops through VALIDATE, which throws tkvl_exception with a message for the
// player and one for developers.

#include <string>

#include "base/tstring.hpp"

class map_screen;

/** Thrown by failed validation checks; caught by value. */
struct tkvl_exception
{
	tkvl_exception(const translatable_string& user_msg, const std::string& dev_msg);

	/** The text of the error box: the user message, then the developer message. */
	std::string message() const;
	/** Shows message() in the error box on @a disp. */
	void show(map_screen& disp) const;

	/** For the player. */
	translatable_string user_message;
	/** The failed condition and its source position. */
	std::string dev_message;
};

/** Throws tkvl_exception with "Condition '<cond>' failed at <file>:<line> in function '<function>'." */
[[noreturn]] void kvl_exception(const char* cond, const char* file, int line, const char* function,
	const translatable_string& message);

/** The translated message for a mandatory key missing in a section (optionally named by a primary key). */
translatable_string kvl_validate_missing_key(const std::string& section, const std::string& key,
	const std::string& primary_key = "", const std::string& primary_value = "");

#define VALIDATE(cond, message)                                                                                        \
	do {                                                                                                               \
		if(!(cond)) {                                                                                                  \
			kvl_exception(#cond, __FILE__, __LINE__, __func__, message);                                               \
		}                                                                                                              \
	} while(0)

// The error box belongs to the widget layer, which installs it at start-up.
// Without one (the server, tests) the message is only written to the error log.

/** Shows @a message in a modal error box on @a disp. */
using error_box_function = void (*)(map_screen& disp, const std::string& message);

/** The box installed now; nullptr when none is. */
error_box_function current_error_box();

/** Installs @a box for its lifetime; restores the previous one. */
class error_box_scope
{
public:
	explicit error_box_scope(error_box_function box);
	~error_box_scope();
	error_box_scope(const error_box_scope&) = delete;
	error_box_scope& operator=(const error_box_scope&) = delete;

private:
	error_box_function previous_;
};

/** Calls the installed error box, or logs @a message at error level in "general" when there is none. */
void show_error_box(map_screen& disp, const std::string& message);
