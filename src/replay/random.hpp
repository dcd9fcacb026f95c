#pragma once

// The synchronised random source: numbers that every machine of a game, and
// every replay of it, must draw alike (hits, unit names, traits, the random
// values of scenario events).
//
// A source is bound to one recorded command at a time. Bound, it hands back the
// numbers stored under the command as [random] children, in order, and records
// a fresh one for each draw beyond them; unbound, it draws fresh numbers and
// records nothing. A caller may attach a results record ([results]) to the
// number it drew last, so that a replaying machine can compare its outcome.
// Main thread only.

#include <functional>

class config;

class random_source
{
public:
	/** Unbound, at the first number. */
	random_source() = default;

	/** The bound [command] node, or null. */
	config* command() const { return random_; }
	/** Binds to @a command (null unbinds) and starts again at its first stored number. */
	void set_command(config* command);

	/** The next number, 0 to 2147483647. */
	int get_random();

	/**
	 * The results record of the number handed out last, or null (none drawn
	 * since binding, the last one was new, or it has none). Must be bound.
	 */
	const config* get_random_results();
	/** Makes a copy of @a results the only record of the number handed out last. Must be bound. */
	void set_random_results(const config& results);

protected:
	/** Points the binding at @a command without going back to its first number (a copied stream's own node). */
	void move_binding(config* command) { random_ = command; }

private:
	/** The [random] child handed out last, or null. */
	config* last_random() const;

	config* random_ = nullptr;
	unsigned next_random_index = 0;
};

/** Installs a source as the current one for its lifetime; the destructor restores the previous one. */
class random_source_scope
{
public:
	explicit random_source_scope(random_source* source);
	~random_source_scope();
	random_source_scope(const random_source_scope&) = delete;
	random_source_scope& operator=(const random_source_scope&) = delete;

private:
	random_source* previous;
};

/** The next number of the current source; one must be installed. */
int get_random();
/** The results record of the current source's last number; a source must be installed. */
const config* get_random_results();
/** Stores a results record with the current source's last number; a source must be installed. */
void set_random_results(const config& results);

/**
 * Where fresh numbers come from: the C library generator unless a scope has
 * installed another (tests, for streams that must come out alike each run).
 * Only the low 31 bits of what it returns are used.
 */
using fresh_random_function = std::function<int()>;

/** A fresh number, 0 to 2147483647, from the generator in force (a scripted player's child draws from the game's). */
int fresh_random();
/** The generator in force; empty for the C library's. */
fresh_random_function current_fresh_random();

/** Installs a generator of fresh numbers for its lifetime; the destructor restores the previous one. */
class fresh_random_scope
{
public:
	explicit fresh_random_scope(fresh_random_function generator);
	~fresh_random_scope();
	fresh_random_scope(const fresh_random_scope&) = delete;
	fresh_random_scope& operator=(const fresh_random_scope&) = delete;

private:
	fresh_random_function previous_;
};
