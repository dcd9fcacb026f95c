/*
 * Tests two ways of checking that a replay stays in step: checksums stored inside recorded
 * commands, and a comparison of a whole unit map with a config. Both work on the same two-unit
 * fixture. The checksum tests set a global switch, publish the map through a scope object, record
 * commands and read the resulting configs back, or feed configs in and read the chat lines. The
 * comparison test runs a table of cases twice, once with errors thrown and once with errors only
 * logged. Switches, the published map, the clock and the log capture are held by local objects, so
 * the order of their declarations matters.
 */
#include "replay/checksum.hpp"

#include "base/config.hpp"
#include "base/game_config.hpp"
#include "base/log.hpp"
#include "replay/replay.hpp"
#include "support/recording_display.hpp"
#include "support/scopes.hpp"
#include "support/unit_data.hpp"
#include "units/unit_map.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using korvane::test::core_unit_data;
using korvane::test::recording_display;
using korvane::test::scripted_random;
using korvane::test::switch_scope;

namespace {

/** Two units: side 1 at 2,3 and side 2 at 3,3 (as the player sees them). */
struct two_units
{
	// Declared ahead of the map, so it is constructed before the units and destroyed after them.
	scripted_random rng;
	unit_map units;

	two_units()
	{
		const auto& d = core_unit_data();
		// Map locations count from 0 and the written form counts from 1, so (1, 2) appears as 2,3
		// in configs and messages.
		units.insert(std::make_unique<unit_pair>(map_location(1, 2),
			unit(&d.data, nullptr, nullptr, nullptr, nullptr, &d.type("Vell Spearhand"), 1)));
		units.insert(std::make_unique<unit_pair>(map_location(2, 2),
			unit(&d.data, nullptr, nullptr, nullptr, nullptr, &d.type("Vell Spearhand"), 2)));
	}
	// The result of find is dereferenced without a check, so x,y must be one of the two occupied
	// hexes, (1, 2) or (2, 2).
	const unit& at(int x, int y) const { return units.find(map_location(x, y))->second; }
};

TEST(unit_checksums, off_records_and_shows_nothing)
{
	switch_scope off(game_config::checksum_debug, false);
	two_units u;
	replay r;
	// No map has been published in this test, so recording must work here without one.
	r.add_attack(map_location(1, 2), map_location(2, 2), 0, 0);
	EXPECT_EQ(r.command_list()[0]->child("checksum"), nullptr);
	r.add_checksum_check(map_location(1, 2));
	EXPECT_EQ(r.command_count(), 1u);
	// Not even a missing map is noticed.
	config cmd;
	// With the switch on, this call would hit an assertion, since no map is published.
	add_unit_checksum(map_location(7, 7), cmd);
	EXPECT_TRUE(cmd.empty());

	recording_display disp;
	config bad;
	bad.add_child("checksum")["value"] = "x";
	verify_command_checksums(&disp, u.units, bad);
	EXPECT_TRUE(disp.chat.empty());
}

TEST(unit_checksums, on_records_attacker_defender_and_checks)
{
	switch_scope on(game_config::checksum_debug, true);
	two_units u;
	unit_checksum_scope published(u.units);
	replay r;
	// Makes the replay the source behind get_random(), so the later draw is recorded in one of its
	// commands.
	random_source_scope installed(&r);
	r.add_attack(map_location(1, 2), map_location(2, 2), 0, 1);
	const config::child_list& sums = r.command_list()[0]->get_children("checksum");
	ASSERT_EQ(sums.size(), 2u);
	// The attacker's checksum comes first and the defender's second, in the order of the arguments
	// to add_attack.
	EXPECT_EQ((*sums[0])["x"].str() + "," + (*sums[0])["y"].str(), "2,3");
	EXPECT_EQ((*sums[0])["value"].str(), get_checksum(u.at(1, 2)));
	EXPECT_EQ((*sums[1])["x"].str() + "," + (*sums[1])["y"].str(), "3,3");

	r.add_recruit(0, map_location(2, 2));
	r.add_checksum_check(map_location(2, 2));
	ASSERT_EQ(r.command_count(), 3u);
	const config& check = *r.command_list()[2];
	// Has to be counted before get_random() below, which adds a "random" child to this same
	// command.
	EXPECT_EQ(check.child_count(), 1u);
	EXPECT_EQ(check["undo"].str(), "");
	EXPECT_EQ((*check.child("checksum"))["value"].str(), get_checksum(u.at(2, 2)));
	get_random();
	EXPECT_EQ(check.get_children("random").size(), 1u); // bound as random context

	// With checksums on, undoing the recruit takes its checksum check along.
	r.undo();
	// One undo goes from three commands to one: the check and the recruit are gone and the attack
	// stays.
	EXPECT_EQ(r.command_count(), 1u);
}

TEST(unit_checksums, mismatches_become_chat_lines)
{
	switch_scope on(game_config::checksum_debug, true);
	lg::clock_scope clock(lg::clock{nullptr, nullptr, [] { return std::time_t(1234); }});
	two_units u;
	config cmd;
	config& missing = cmd.add_child("checksum");
	// Written form of (2, 3), where no unit stands. The stored value therefore plays no part and
	// the message is about the missing unit.
	missing["x"] = "3";
	missing["y"] = "4";
	missing["value"] = "whatever";
	config& wrong = cmd.add_child("checksum");
	map_location(1, 2).write(wrong);
	// Appending a character makes the value differ from the real checksum, whatever that is.
	wrong["value"] = get_checksum(u.at(1, 2)) + "x";
	config& right = cmd.add_child("checksum");
	map_location(2, 2).write(right);
	right["value"] = get_checksum(u.at(2, 2));

	recording_display disp;
	verify_command_checksums(&disp, u.units, cmd);
	// Three entries give two lines, because the matching one is silent. The size must be asserted
	// before the lines are indexed.
	ASSERT_EQ(disp.chat.size(), 2u);
	EXPECT_EQ(disp.chat[0].message, "non existant unit to checksum at 3,4!");
	EXPECT_EQ(disp.chat[1].message, "checksum mismatch at 2,3!");
	for(const auto& line : disp.chat) {
		EXPECT_EQ(line.time, 1234);
		EXPECT_EQ(line.speaker, "verification");
		EXPECT_EQ(line.side, 1);
		EXPECT_EQ(line.type, display_interface::MESSAGE_PRIVATE);
		EXPECT_FALSE(line.bell);
	}
	verify_command_checksums(nullptr, u.units, cmd); // no display: nothing shown, nothing stops
}

TEST(unit_checksums, scope_restores_the_previous_map)
{
	unit_map a, b;
	{
		unit_checksum_scope outer(a);
		{
			unit_checksum_scope inner(b);
			EXPECT_EQ(unit_map_ref, &b);
		}
		EXPECT_EQ(unit_map_ref, &a);
	}
	EXPECT_EQ(unit_map_ref, nullptr);
}

TEST(unit_checksums_death, recording_needs_a_published_map_with_the_unit)
{
	switch_scope on(game_config::checksum_debug, true);
	two_units u;
	config cmd;
	// Must come before the scope below, because publishing a map would satisfy this assertion.
	// EXPECT_DEATH runs the call in a child process, so the test itself carries on.
	EXPECT_DEATH(add_unit_checksum(map_location(1, 2), cmd), "Assertion failed: unit_map_ref");
	unit_checksum_scope published(u.units);
	EXPECT_DEATH(add_unit_checksum(map_location(5, 5), cmd), "Assertion failed: u != unit_map_ref->end\\(\\)");
}

/** The [unit] of the unit at x,y as it writes itself, with @a changes applied. */
config listed(const two_units& u, int x, int y, const config& changes = config())
{
	config c;
	u.at(x, y).write(c);
	map_location(x, y).write(c);
	// Applied last, so a change wins over the unit's own value. Only attributes are copied, not
	// children.
	for(const auto& kv : changes.values()) {
		c[kv.first] = kv.second;
	}
	return c;
}

config with(const char* key, const char* value, const char* key2 = nullptr, const char* value2 = nullptr)
{
	config c;
	c[key] = value;
	if(key2 != nullptr) {
		c[key2] = value2;
	}
	return c;
}

struct verify_case
{
	const char* name;
	bool no_units; ///< compared with an empty unit map instead of the two units
	// A plain function pointer, so the lambdas in the table cannot capture. They build their data
	// from the fixture when the test runs, not when the table is initialized.
	config (*node)(const two_units&);
	std::vector<std::string> (*messages)(const two_units&); ///< every message raised, in order
};

std::string hitpoints_of(const two_units& u)
{
	return listed(u, 1, 2)["hitpoints"].str();
}

const verify_case verify_cases[] = {
	{"nothing on either side, no count", true, [](const two_units&) { return config(); },
		[](const two_units&) { return std::vector<std::string>(); }},
	{"an unreadable count reads as 0", true, [](const two_units&) { return with("num_units", "many"); },
		[](const two_units&) { return std::vector<std::string>(); }},
	{"all alike", false,
		[](const two_units& u) {
			config c = with("num_units", "2");
			c.add_child("unit", listed(u, 1, 2));
			c.add_child("unit", listed(u, 2, 2));
			return c;
		},
		[](const two_units&) { return std::vector<std::string>(); }},
	{"counts differ", false,
		[](const two_units& u) {
			// The count compared is this attribute, not the number of unit children: two are added
			// below, yet the message reports 1 against 2.
			config c = with("num_units", "1");
			config& ghost = c.add_child("unit", with("type", "Ghost", "side", "2"));
			map_location(3, 3).write(ghost);
			c.add_child("unit", listed(u, 1, 2));
			return c;
		},
		[](const two_units&) {
			// The first message gathers the count and the unmatched hexes from both sides. The
			// second comes from the check of the ghost itself, and the unit at 2,3 matches and is
			// not mentioned.
			return std::vector<std::string>{
				"SYNC VERIFICATION FAILED: number of units from data source differ: 1 according to data source. 2 "
				"locally\n"
				"data source says there is a unit at 4,4 but none found locally\n"
				"local unit at 3,3 but none in data source\n",
				"SYNC VERIFICATION FAILED: data source says there is a 'Ghost' (side 2) at 4,4 but there is no local "
				"record of it\n"};
		}},
	{"hitpoints differ", false,
		[](const two_units& u) {
			config c = with("num_units", "2");
			c.add_child("unit", listed(u, 1, 2, with("hitpoints", "5")));
			c.add_child("unit", listed(u, 2, 2));
			return c;
		},
		[](const two_units& u) {
			return std::vector<std::string>{"ERROR IN FIELD 'hitpoints' for unit at 2,3 data source: '5' local: '"
											+ hitpoints_of(u) + "'\n(SYNC VERIFICATION FAILED)\n"};
		}},
	{"fields in their order, translatability counts", false,
		[](const two_units& u) {
			config c = with("num_units", "2");
			c.add_child("unit", listed(u, 1, 2));
			config& second = c.add_child("unit", listed(u, 2, 2, with("side", "1", "type", "Ghost")));
			// Same text, but now translatable. That alone counts as a difference, so the message
			// shows two identical values.
			second["experience"] = translatable_string(second["experience"].str(), "korvane");
			return c;
		},
		[](const two_units& u) {
			// All differing fields of one unit share one message, in the checker's order: type,
			// experience, side.
			return std::vector<std::string>{
				"ERROR IN FIELD 'type' for unit at 3,3 data source: 'Ghost' local: '" + listed(u, 2, 2)["type"].str()
				+ "'\nERROR IN FIELD 'experience' for unit at 3,3 data source: '" + listed(u, 2, 2)["experience"].str()
				+ "' local: '" + listed(u, 2, 2)["experience"].str()
				+ "'\nERROR IN FIELD 'side' for unit at 3,3 data source: '1' local: '2'\n"
				  "(SYNC VERIFICATION FAILED)\n"};
		}},
};

TEST(verify_units, texts)
{
	for(const verify_case& c : verify_cases) {
		SCOPED_TRACE(c.name);
		two_units u;
		const unit_map none;
		const unit_map& units = c.no_units ? none : u.units;
		const config node = c.node(u);
		const std::vector<std::string> expected = c.messages(u);

		// Errors on: the first message is thrown.
		{
			switch_scope on(game_config::ignore_replay_errors, false);
			korvane::test::captured_log log;
			try {
				verify_units(units, node);
				EXPECT_TRUE(expected.empty());
			} catch(const replay::error& e) {
				// Guards the front() below, which needs a non-empty list. Only the first message
				// can be seen here, since the throw ends the check.
				ASSERT_FALSE(expected.empty());
				EXPECT_EQ(e.message, expected.front());
			}
		}
		// Errors ignored: every message is logged and the check goes on to its end.
		switch_scope ignored(game_config::ignore_replay_errors, true);
		// The expected text includes info lines, so the log domain must let them through.
		korvane::test::severity_scope info("replay", 2);
		korvane::test::captured_log log;
		verify_units(units, node);
		std::string want = "info replay: verifying unit structure...\n";
		for(const std::string& m : expected) {
			want += "error replay: " + m;
		}
		// This line is expected even after errors, as ignoring them lets the check run to its end.
		want += "info replay: verification passed\n";
		EXPECT_EQ(log.str(), want);
	}
}

} // namespace
