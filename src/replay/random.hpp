#pragma once

// The synchronised random source: numbers that every machine of a game, and
// every replay of it, must draw alike (hits, unit names, traits).
//
// A source is bound to one recorded command at a time. Bound, it hands back the
// numbers stored under the command as [random] children, in order, and records
// a fresh one for each draw beyond them; unbound, it draws from the C library.
// The results records that callers attach to a draw are not built yet.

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

private:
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
