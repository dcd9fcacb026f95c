#pragma once

// Variable names of scenario scripts and their resolution against the variable
// tree of the game state that is installed as the repository; the views
// through which scenario data is read with its $-references expanded; and
// variables bound for the time of a scope ("unit", "second_unit",
// "this_unit"), written only when a name first reaches them.
//
// A name addresses an attribute, one child or all children of one tag through
// dotted components with optional indexes: "a.b[2].c", "list.length",
// "units[3]". Resolving reads (nothing is made; a miss is logged and the
// result is invalid) or creates (every missing element on the way is
// appended, within the bounds below; a name beyond them is refused and the
// tree left as it was). Main thread only.

#include "base/config.hpp"
#include "map/location.hpp"

#include <cstdint>
#include <string>
#include <vector>

class game_state;

/** What kind of variable a name is expected to designate. Values other than the four act as any. */
enum class variable_kind : std::int32_t
{
	scalar = 0,    ///< an attribute
	array = 1,     ///< all children with one tag
	container = 2, ///< one child
	any = 3        ///< no kind check
};

/** Publishes a game state as the variable repository for its lifetime; puts the previous one (or none) back. */
class variable_manager
{
public:
	explicit variable_manager(game_state& repository);
	~variable_manager();
	variable_manager(const variable_manager&) = delete;
	variable_manager& operator=(const variable_manager&) = delete;

private:
	game_state* previous_;
};

/** The installed repository, or null. */
game_state* variable_repository();

/**
 * A variable bound to a value for the time of a scope, produced when a name
 * first refers to it. Registering puts it on the repository's stack of scoped
 * variables; the end of the scope takes it off and puts back the containers
 * the variable held. Scopes end in the reverse order of their creation; an
 * inner scope of the same name hides the outer one while it lives.
 */
class scoped_kvl_variable
{
public:
	/** Registers with the installed repository (one must be installed); @a var_name is plain, without '.' or index. */
	explicit scoped_kvl_variable(const std::string& var_name);
	/** Restores the variable's earlier containers when filled, then unregisters. */
	virtual ~scoped_kvl_variable();
	scoped_kvl_variable(const scoped_kvl_variable&) = delete;
	scoped_kvl_variable& operator=(const scoped_kvl_variable&) = delete;

	/** Produces the value and commits it; leaves the scope unfilled when there is none (tried again next time). */
	virtual void fill() = 0;
	/** Makes @a var_value the variable's single container, keeping the earlier ones aside. */
	void commit(const config& var_value);

	const std::string& name() const { return variable_name; }
	bool activated() const { return filled; }

private:
	config saved_value;
	std::string variable_name;
	bool filled = false;
};

/** Fills the innermost scoped variable named like the first component of @a name, unless it is filled. */
void fill_scoped_variable(const std::string& name);

/** The largest index a name component may carry. */
constexpr unsigned max_variable_index = 65536;
/**
 * The most children one creating resolution may append in all: two indexed
 * components at the largest index. Beyond it the name does not resolve, so a
 * name from scenario data or a peer cannot fill the memory.
 */
constexpr unsigned max_variable_appends = 2 * (max_variable_index + 1);

/**
 * The deepest level below the variables at which a resolution creates
 * children: half of what saves can nest, which leaves room for the records
 * stored there and for the save around them.
 */
constexpr unsigned max_variable_depth = config::max_nesting_level / 2;

/** One resolution of a variable name; holds nothing beyond that access. */
class variable_info
{
public:
	/** Resolves @a varname; @a force_valid selects creating mode. A repository must be installed. */
	variable_info(const std::string& varname, bool force_valid = true,
		variable_kind validation_type = variable_kind::any);

	/** The attribute leaf_name of target, created empty when absent. Requires is_valid. */
	translatable_string& as_scalar();
	/** The indexed child, or the first child leaf_name (appended when none). Requires is_valid. */
	config& as_container();
	/** All children leaf_name of target. Requires is_valid. */
	config::child_itors as_array();

	variable_kind expected_kind;
	bool is_valid = false;
	std::string leaf_name;
	bool has_index = false;
	std::uint32_t leaf_index = 0;
	/** Holds the leaf; valid only while the tree is not restructured. */
	config* target = nullptr;

private:
	/** The scalar leaf when it was there already. */
	translatable_string* scalar_ = nullptr;
};

class unit_map;

/**
 * A read-only view of a node (an action, a filter, an event body) through
 * which attribute values come with their $variables expanded from the
 * installed repository at the moment of reading (raw when none is installed).
 * Copying copies the pointer; the node must outlive the view. A null view
 * reads as an empty node.
 */
class variable_config
{
public:
	explicit variable_config(const config* cfg = nullptr) : cfg_(cfg) {}

	/** The wrapped node itself, for values read unexpanded. */
	const config& get_config() const;
	/** The expanded value; empty for an absent key. Stays translatable unless a reference changed the text. */
	translatable_string get_attribute(const std::string& key) const;
	translatable_string operator[](const std::string& key) const { return get_attribute(key); }
	/** Whether the raw node has the attribute at all, whatever its value. */
	bool has_attribute(const std::string& key) const;
	bool has_child(const std::string& tag) const;
	/** The first child @a tag; a null view when there is none. */
	variable_config child(const std::string& tag) const;
	std::vector<variable_config> get_children(const std::string& tag) const;
	/** A copy of the node with every attribute expanded, at every depth. */
	config expanded_copy() const;
	bool null() const { return cfg_ == nullptr; }

private:
	const config* cfg_;
};

/** Binds a variable to the KVL form of the unit standing on a hex, with its 1-based "x" and "y". */
class scoped_xy_unit : public scoped_kvl_variable
{
public:
	/** @a searched_units must outlive the scope. */
	scoped_xy_unit(const std::string& var_name, const map_location& hex, const unit_map& searched_units);
	void fill() override;

private:
	map_location hex_;
	const unit_map& searched_units_;
};

/** Binds a variable to the KVL form of a unit of a player's recall list, with "x" and "y" "recall". */
class scoped_recall_unit : public scoped_kvl_variable
{
public:
	scoped_recall_unit(const std::string& var_name, const std::string& player_id, unsigned recall_index);
	void fill() override;

private:
	std::string player_id_;
	unsigned recall_index_;
};
