#pragma once

// Differences of the lobby's list of games and users, in the form of the
// receivers' difference application: a [gamelist_diff] holding
// [insert_child] / [delete_child] elements, or a [change_child] index="0"
// holding a [gamelist] with them for changes inside the [gamelist] element.

#include <cstddef>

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

namespace simple_kvl {
class document;
class node;
}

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
