#pragma once

// Fights with the real attack on the combat tests' board: a command the
// synchronised random source is bound to (holding recorded numbers and
// results, or none), fresh numbers from a seeded generator, and units placed
// from KVL nodes.

#include "base/config.hpp"
#include "replay/random.hpp"
#include "rules/attack.hpp"
#include "serialization/writer.hpp"
#include "support/combat_fixture.hpp"

#include <cstdint>
#include <random>
#include <sstream>
#include <string>

namespace korvane::test {

/** Binds the random source to @a cmd (a copy) for its lifetime; fresh numbers come from a seeded generator. */
class bound_command
{
public:
	explicit bound_command(const config& cmd = config(), std::uint32_t seed = 1) : cmd_(cmd), gen_(seed)
	{
		source_.set_command(&cmd_);
	}
	bound_command(const bound_command&) = delete;
	bound_command& operator=(const bound_command&) = delete;

	config& command() { return cmd_; }

private:
	config cmd_;
	std::mt19937 gen_;
	fresh_random_scope fresh_{[this] { return static_cast<int>(gen_() & 0x7fffffff); }};
	random_source source_;
	random_source_scope scope_{&source_};
};

/** A command holding [random] children with @a values, without results. */
inline config random_command(const std::vector<int>& values)
{
	config cmd;
	for(int v : values) {
		cmd.add_child("random")["value"] = std::to_string(v);
	}
	return cmd;
}

/** Places the unit of a node with "type", "side", "x", "y" (1-based) and any further unit keys. */
inline unit& place_from(combat_fixture& f, const config& node)
{
	config extra = node;
	for(const char* key : {"type", "side", "x", "y"}) {
		extra.remove_attribute(key);
	}
	std::ostringstream text;
	write_kvl(text, extra);
	return f.place(node["type"].str(), std::stoi(node["side"].str()), std::stoi(node["x"].str()),
		std::stoi(node["y"].str()), text.str());
}

/** What a test compares of a unit after a fight. */
inline config unit_summary(const unit& u)
{
	config c;
	c["type"] = u.type_id();
	c["side"] = std::to_string(u.side());
	c["hitpoints"] = std::to_string(u.hitpoints());
	c["experience"] = std::to_string(u.experience());
	c["moves"] = std::to_string(u.movement_left());
	c["attacks"] = std::to_string(u.attacks_left());
	for(const char* state : {"poisoned", "slowed", "stoned"}) {
		if(!u.get_state(state).empty()) {
			c[state] = u.get_state(state);
		}
	}
	return c;
}

/** The fight of 1-based hexes @a ax, @a ay against @a dx, @a dy on the fixture. */
inline void fight(combat_fixture& f, int ax, int ay, int dx, int dy, int weapon, int defender_weapon = -1,
	display_interface* gui = nullptr, bool update = false)
{
	attack(gui, *f.map, f.teams, map_location(ax - 1, ay - 1), map_location(dx - 1, dy - 1), weapon, defender_weapon,
		f.units, *f.status, f.data, update);
}

} // namespace korvane::test
