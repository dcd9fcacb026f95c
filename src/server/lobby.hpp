#pragma once

// Differences of the lobby's list of games and users, in the form of the
// receivers' difference application: a [gamelist_diff] holding
// [insert_child] / [delete_child] elements, or a [change_child] index="0"
// holding a [gamelist] with them for changes inside the [gamelist] element.

#include <cstddef>
#include <ctime>
#include <map>
#include <string>
#include <vector>

// A user who logs in, leaves a game or is refused a join is sent the whole
// list in one message, and a client takes no message whose text passes
// network::max_server_message_text (16 MiB). The transport watches at most
// 512 sockets, so the list holds at most as many games: each carries its map
// into the list only up to max_listed_map_text (a 40x40 map as the editor
// writes it, about 75x75 without padding), and a larger one is listed
// without it (the lobby shows that game without a preview).

/** The most map text a listed game carries into the lobby list. */
constexpr std::size_t max_listed_map_text = 24 * 1024;
/** The most games the list holds: one per socket the transport watches. */
constexpr std::size_t most_listed_games = 512;
/** The most the rest of an honest game's entry and its host's [user] take: names of 256 characters. */
constexpr std::size_t listed_game_rest = 6 * 1024;

// Whatever a host sends, its game's entry stays within what every client
// takes: a [create_game] larger than an honest one (a name and a password)
// is listed by its name alone, a value of the scenario longer than any
// honest one (a 128-character hash) is listed empty, and an entry that would
// still pass max_listed_entry loses its map. So no game costs a client more
// than a small share of a message, in bytes or in read cost.

/** The most bytes of a game's name: 256 characters. */
constexpr std::size_t max_game_name = 1024;
/** The most text of a [create_game] copied whole into its game's entry. */
constexpr std::size_t max_listed_create_text = 1536;
/** The most elements and attributes of a [create_game] copied whole into its game's entry. */
constexpr std::size_t max_listed_create_items = 32;
/** The most bytes of any other value an entry takes from the host's scenario. */
constexpr std::size_t max_listed_value = 256;
/** The most text of one game's entry. */
constexpr std::size_t max_listed_entry = max_listed_map_text + listed_game_rest;

namespace simple_kvl {
class document;
class node;
class string_span;
}

/** @a value when it is at most max_listed_value bytes, else an empty span. */
const simple_kvl::string_span& listed_value(const simple_kvl::string_span& value);

/** @a name cut to at most max_game_name bytes, at the start of a UTF-8 character. */
std::string listed_game_name(std::string name);

/**
 * Fills @a entry with what a game's entry lists of its host's [create_game]
 * (@a create, the game's level root until the scenario comes): all of it
 * when it is within the bounds above, its name (@a name) alone otherwise.
 * False when something was left out.
 */
bool copy_create_game(const simple_kvl::node& create, const std::string& name, simple_kvl::node& entry);

/** Drops @a entry's map when the entry would pass max_listed_entry; false when it did. */
bool entry_within_bound(simple_kvl::node& entry);

/**
 * Appends to @a out the insertion of a copy of @a parent's @a index-th child
 * named @a type (-1: the last). With @a gamelist set, @a parent is the list's
 * [gamelist] element and the insertion is wrapped in its own [change_child].
 */
void make_add_diff(const simple_kvl::node& parent, const char* gamelist, const char* type, simple_kvl::document& out,
	int index = -1);

/** Appends the removal of @a item; false when it is not among @a parent's children named @a type. */
bool make_delete_diff(const simple_kvl::node& parent, const char* gamelist, const char* type,
	const simple_kvl::node& item, simple_kvl::document& out);

/** Appends the replacement of @a item by its current copy; false when it is not among those children. */
bool make_change_diff(const simple_kvl::node& parent, const char* gamelist, const char* type,
	const simple_kvl::node& item, simple_kvl::document& out);

/**
 * How many games each login and each address created lately. Every game
 * costs each user in the lobby its diffs, so one login may create at most
 * games_per_login, and one address games_per_address, within
 * creation_period seconds: a host who plays and starts again makes far fewer.
 */
class game_creations
{
public:
	static constexpr std::size_t games_per_login = 10;
	static constexpr std::size_t games_per_address = 30;
	static constexpr std::time_t creation_period = 60;

	/** Whether @a login at @a address may create a game at @a now; when so, counts it. */
	bool allow(const std::string& login, const std::string& address, std::time_t now);

private:
	typedef std::map<std::string, std::vector<std::time_t>> times;
	/** Forgets the creations of @a list before the period that ends at @a now. */
	static void forget_old(times& list, std::time_t now);

	times by_login_;
	times by_address_;
};
