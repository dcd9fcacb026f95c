#pragma once

// The preferences store: every user setting as one attribute of one
// process-wide config node, read from the user's preferences file at start and
// written back at exit. Only these functions touch the store and the file.
//
// The game and the editor share the file, and may run at the same time. So a
// write reads the file again and applies to it only what this run changed (the
// keys it set or cleared, the named children it replaced); the rest of the file
// stays as the other program left it.

#include "base/config.hpp"

#include <optional>
#include <string>

namespace preferences {

/** The value's display text; empty when the key is absent. */
std::string get(const std::string& key);
/** Stores @a value as plain text; the empty text removes the key from the file at the next write. */
void set(const std::string& key, const std::string& value);
/** Removes the key; nothing happens when it is absent. */
void clear(const std::string& key);

/** The whole store, for readers of child elements. */
const config& get_prefs();

/**
 * Replaces every @a tag child of the store with copies of the @a tag children
 * of @a source. Children are told apart by their @a id_key attribute (the
 * command of a [hotkey]): a write replaces in the file only those whose
 * children changed.
 */
void set_children(const std::string& tag, const std::string& id_key, const config& source);

/** The file is not written when the current file scope ends ("--nogui"); write_preferences still writes. */
void disable_preferences_save();

} // namespace preferences

/**
 * Writes the preferences file now. A failure is reported on standard error as
 * "error writing to preferences file '<path>'" and the program goes on.
 */
void write_preferences();

/** Reads the preferences file into the store; the destructor writes it unless saving is disabled. */
class preferences_file_scope
{
public:
	/** Throws config::error when the file is not valid KVL text; the file is left as it was. */
	preferences_file_scope();
	~preferences_file_scope();
	preferences_file_scope(const preferences_file_scope&) = delete;
	preferences_file_scope& operator=(const preferences_file_scope&) = delete;
};

/**
 * Sets the preferences file that could not be read (for @a reason) aside as
 * "<file>.bad", so that the user can mend it, and returns what to tell the
 * user: that @a program starts with default settings. Writes to standard
 * error; returns nothing when the file could not be renamed either.
 */
std::optional<std::string> set_aside_preferences_file(const std::string& reason, const std::string& program);

/**
 * A preferences scope (Scope: preferences_file_scope or one built on it) for
 * a program's run: a file that does not read is set aside and the run starts
 * on defaults, whose settings are written to a new file at exit.
 */
template<class Scope>
class preferences_or_defaults
{
public:
	/** Throws config::error only when a broken file cannot be set aside. */
	explicit preferences_or_defaults(const std::string& program)
	{
		try {
			scope_.emplace();
			return;
		} catch(const config::error& e) {
			std::optional<std::string> problem = set_aside_preferences_file(e.message, program);
			if(!problem) {
				throw;
			}
			problem_ = *problem;
		}
		scope_.emplace();
	}
	/** What happened to a broken file; empty when the file read. */
	const std::string& problem() const { return problem_; }

private:
	std::string problem_;
	std::optional<Scope> scope_;
};
