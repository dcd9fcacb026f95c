#pragma once

// Differences of the lobby's list of games and users, in the form of the
// receivers' difference application: a [gamelist_diff] holding
// [insert_child] / [delete_child] elements, or a [change_child] index="0"
// holding a [gamelist] with them for changes inside the [gamelist] element.

#include <cstddef>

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
