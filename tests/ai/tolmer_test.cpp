// The tolmer AI over two turns of its fixture, with a save between them: the
// orders take in units and hand them on, and the memory of sighted units is
// written once and read back.

#include "ai/tolmer.hpp"

#include "ai/tolmer_evaluator.hpp"
#include "serialization/parser.hpp"
#include "support/ai_game.hpp"
#include "support/ai_units_kvl.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace korvane::test;

/** The level as it would be saved after the turn: its units and the sides' memories now. */
config saved_level(const ai_board& board)
{
	// Works on a copy, so board.level stays as the game began and can still be used for a replay.
	config level = board.level;
	level.clear_children("unit");
	for(auto it = board.units.begin(); it != board.units.end(); ++it) {
		// Units that can recruit get no unit tag here. The side tags are copied from board.level
		// with only ai_memory replaced, so what a leader did during the turn is not carried over.
		if(it->second.can_recruit()) {
			continue;
		}
		config& u = level.add_child("unit");
		it->second.write(u);
		// Unit and hex are written into the same tag, the one giving the unit's data and the other
		// its position.
		it->first.write(u);
	}
	const config::child_list& sides = level.get_children("side");
	// Pairs the n-th side tag with the n-th team, so the board needs at least as many teams as the
	// level has sides. The old memory is cleared first, otherwise a side would end up with two
	// ai_memory tags.
	for(std::size_t i = 0; i < sides.size(); ++i) {
		sides[i]->clear_children("ai_memory");
		sides[i]->add_child("ai_memory", board.teams[i].ai_memory());
	}
	return level;
}

// Returns a reference into the board's unit map, valid only while that unit stays there. Throws
// when no unit matches; with equal descriptions the first in map order wins.
const unit& find(const ai_board& board, const std::string& description)
{
	for(auto it = board.units.begin(); it != board.units.end(); ++it) {
		if(it->second.description() == description) {
			return it->second;
		}
	}
	throw std::runtime_error("no unit " + description);
}

// Unlike find, this answers a missing unit with null_location, so the caller's comparison fails
// and nothing is thrown.
map_location hex_of(const ai_board& board, const std::string& description)
{
	for(auto it = board.units.begin(); it != board.units.end(); ++it) {
		if(it->second.description() == description) {
			return it->first;
		}
	}
	return map_location::null_location;
}

// Keeps the stored order, which the tests compare too. Each entry must have a unit child, as it is
// dereferenced unchecked.
std::vector<std::string> memory_ids(const config& ai_memory)
{
	std::vector<std::string> ids;
	for(const config* e : ai_memory.get_children("unit_memory")) {
		ids.push_back((*e->child("unit"))["description"].str());
	}
	return ids;
}

TEST(tolmer, orders_and_memory_over_two_turns_through_a_save)
{
	// Declared before the scope that writes to it, so the stream is destroyed after the scope has
	// ended.
	std::ostringstream printed;
	tolmer::diagnostics_scope quiet(printed);
	const config level = ai_fixture("tolmer.cfg");
	// The only thing handed from the first block to the second; the first board is gone before the
	// second is built.
	config after_first;
	{
		ai_board board(level);
		play_ai_turns(board, 1, 1, {"tolmer_ai", "ai2"});

		// The first walker joined the scouts, walked toward 7,2 and was sent home.
		EXPECT_EQ(find(board, "Scout A").ai_special(), "home");
		EXPECT_EQ(hex_distance(hex_of(board, "Scout A"), hex(7, 2)), 0u);
		EXPECT_EQ(find(board, "Scout B").ai_special(), "") << "the scouts wanted one unit";
		EXPECT_EQ(hex_of(board, "Scout B"), hex(2, 6)) << "no order is its";
		EXPECT_EQ(find(board, "Guard").ai_special(), "guards");
		EXPECT_EQ(hex_of(board, "Guard"), hex(3, 5)) << "the break comes before the move";
		// The distance from 1,1 to 1,3 is 2, doubled to 4, so this line shows that the target was
		// evaluated as an expression.
		EXPECT_NE(printed.str().find("eval: moveto:@distance(1,1,1,3)*2 = 4\n"), std::string::npos);

		// Everything seen, the remembered unit, each once; the hidden wader and
		// the entry off the map are not there.
		const config& memory = board.teams[0].ai_memory();
		EXPECT_EQ(memory_ids(memory),
			(std::vector<std::string>{"Ghost", "Hadra", "Scout A", "Scout B", "Guard", "Osk"}));
		const std::string live = board.state_text();
		EXPECT_EQ(replay_ai_game(level, recorder.get_commands(), 1), live);
		after_first = saved_level(board);
	}
	{
		ai_board board(after_first);
		// A copy, because playing the turn replaces the team's memory and the checks at the end
		// need the old one.
		const config memory_before = board.teams[0].ai_memory();
		// The saved game goes on: its second turn is the tolmer AI's.
		turn_driver driver(board, &board.screen);
		// An ASSERT inside the script leaves only the lambda, and the lambda might never be called
		// for turn 2 of side 1. The flag catches both.
		bool played = false;
		driver.script = [&](turn_driver&, int turn, int side) {
			if(turn != 2 || side != 1) {
				return;
			}
			board.teams[0].set_time_of_day(turn, board.status->get_time_of_day().id);
			// The AI is created inside the script, so the memory checked below is what it read
			// back on construction, before it has played. The cast after it throws if create_ai
			// returned another type.
			const std::unique_ptr<ai_interface> ai = create_ai("tolmer_ai", board.info(1));
			const tolmer::tolmer_ai& t = dynamic_cast<const tolmer::tolmer_ai&>(*ai);
			// The memory read back holds the hexes that were written (the hexes
			// where the units were seen at the start of the turn).
			const config::child_list& written = memory_before.get_children("unit_memory");
			ASSERT_EQ(t.memory().size(), written.size());
			for(std::size_t i = 0; i < written.size(); ++i) {
				EXPECT_EQ(t.memory().locations()[i], map_location::from_config(*written[i]));
			}
			EXPECT_EQ(t.memory().locations()[0], hex(6, 7));
			// Index 2 is Scout A in the order checked above. The hex is 2,2, where it stood when
			// the first turn began, and not 7,2, where it ended.
			EXPECT_EQ(t.memory().locations()[2], hex(2, 2));
			ai->play_turn();
			played = true;
		};
		driver.play(2);
		ASSERT_TRUE(played);

		EXPECT_EQ(find(board, "Scout A").ai_special(), "home");
		// Compares distances and not an exact hex: the scout set out from 7,2 and need only be
		// nearer to 2,8 after this turn.
		EXPECT_LT(hex_distance(hex_of(board, "Scout A"), hex(2, 8)), hex_distance(hex(7, 2), hex(2, 8)));
		EXPECT_EQ(find(board, "Scout B").ai_special(), "home") << "taken in by the scouts, then sent home";
		EXPECT_LT(hex_distance(hex_of(board, "Scout B"), hex(7, 2)), hex_distance(hex(2, 6), hex(7, 2)));
		const config& memory = board.teams[0].ai_memory();
		EXPECT_EQ(memory.get_children("unit_memory").size(), memory_before.get_children("unit_memory").size())
			<< "the memory does not grow with every turn";
		for(const config* e : memory.get_children("unit_memory")) {
			if((*e->child("unit"))["description"] == "Scout B") {
				EXPECT_EQ((*e)["turn"], "2");
			}
		}
	}
}

TEST(tolmer, a_move_planned_over_remembered_units_goes_only_where_the_unit_reaches)
{
	std::ostringstream printed;
	tolmer::diagnostics_scope quiet(printed);
	config level = ai_fixture("tolmer.cfg");
	// A reference into level, so clearing and adding orders through it changes the level the board
	// is built from. The fixture's own orders must go, or one of them could take the Runner.
	config& ai = *level.get_children("side")[0]->child("ai");
	ai.clear_children("order");
	config orders;
	read_kvl_string(orders, "[order]\nid=down\nnumber=-1\n[filter]\ndescription=Runner\n[/"
							"filter]\n[command]\ntype=moveto\ntarget_x=4\ntarget_y=7\n"
							"[/command]\n[/order]\n");
	ai.add_child("order", *orders.child("order"));
	level.clear_children("unit");
	config units;
	read_kvl_string(units, "[unit]\ndescription=Runner\ntype=Vell Drover\nside=1\nx=4\ny=1\n[/unit]\n"
						   "[unit]\ndescription=Lurker\ntype=Ysk Drowned\nside=2\nx=5\ny=4\n"
						   "[status]\nhides=yes\n[/status]\n[/unit]\n");
	for(const config* u : units.get_children("unit")) {
		level.add_child("unit", *u);
	}
	ai_board board(level);
	play_ai_turns(board, 1, 1, {"tolmer_ai", "ai2"});
	// The Runner goes from 4,1 toward 4,7. It stops after two hexes because 4,3 borders 5,4, where
	// the Lurker hides.
	EXPECT_EQ(hex_of(board, "Runner"), hex(4, 3)) << "the hidden wader it did not know of stopped it";
	EXPECT_EQ(board.units.find(hex(4, 3))->second.movement_left(), 0);
	// The replay has to be stopped on the same hex, although the order aimed further.
	EXPECT_EQ(replay_ai_game(level, recorder.get_commands(), 1), board.state_text());
}

TEST(tolmer, memory_entries)
{
	std::ostringstream printed;
	tolmer::diagnostics_scope quiet(printed);
	ai_board board(ai_fixture("tolmer.cfg"));
	tolmer::unit_memory memory(board.data(), config(), board.map.get());
	const unit& a = find(board, "Scout A");
	const unit& b = find(board, "Scout B");
	memory.add_unit_sighting(a, hex(1, 1), 1);
	memory.add_unit_sighting(b, hex(2, 2), 1);
	// Same unit, later turn: the entry at index 0 is overwritten with 3,3 and turn 2, and no third
	// entry appears.
	memory.add_unit_sighting(a, hex(3, 3), 2);
	EXPECT_EQ(memory.ids(), (std::vector<std::string>{"Scout A", "Scout B"})) << "seen again: keeps its place";
	EXPECT_EQ(memory.locations()[0], hex(3, 3));
	EXPECT_EQ(memory.turns()[0], 2);
	// Scout B was remembered on 2,2. A hex holds one unit, so seeing Scout A there proves the
	// older entry wrong.
	memory.add_unit_sighting(a, hex(2, 2), 3);
	EXPECT_EQ(memory.ids(), (std::vector<std::string>{"Scout A"})) << "the other unit on that hex is forgotten";
	memory.remove_unit_sighting("Scout A");
	EXPECT_EQ(memory.size(), 0u);

	config stored;
	memory.add_unit_sighting(b, hex(8, 8), 4);
	memory.write(stored);
	// Written twice into the same config on purpose; reading it back must still give a single
	// entry.
	memory.write(stored);
	const tolmer::unit_memory read(board.data(), stored, board.map.get());
	EXPECT_EQ(read.size(), 1u) << "an entry stored twice is one memory";
	EXPECT_EQ(read.locations()[0], hex(8, 8));
	EXPECT_EQ(read.turns()[0], 4);

	unit_map known;
	// The second argument is the least turn still accepted: the sighting from turn 4 passes with 0
	// and is left out with 5.
	read.known_map(known, 0);
	EXPECT_EQ(known.count(hex(8, 8)), 1u);
	unit_map none;
	read.known_map(none, 5);
	EXPECT_EQ(none.size(), 0u) << "older than the least turn";
}

TEST(tolmer, hostile_memories_are_dropped)
{
	std::ostringstream printed;
	tolmer::diagnostics_scope quiet(printed);
	ai_board board(ai_fixture("tolmer.cfg"));
	// Four bad entries and a good one: no unit, a column off the map, coordinates at the limits of
	// int, where arithmetic could overflow, and a unit without a type. The good one comes last, so
	// a bad entry must be skipped without ending the read.
	config stored;
	read_kvl_string(stored, "[unit_memory]\nx=3\ny=3\n[/unit_memory]\n"
							"[unit_memory]\nx=9\ny=1\n[unit]\ntype=Ysk Husk\n[/unit]\n[/unit_memory]\n"
							"[unit_memory]\nx=-2147483648\ny=2147483647\n[unit]\ntype=Ysk Husk\n[/unit]\n"
							"[/unit_memory]\n"
							"[unit_memory]\nx=2\ny=2\n[unit]\n[/unit]\n[/unit_memory]\n"
							"[unit_memory]\nx=4\ny=4\nturn=3\n[unit]\ntype=Ysk Husk\ndescription=Kept\n[/unit]\n"
							"[/unit_memory]\n");
	const tolmer::unit_memory read(board.data(), stored, board.map.get());
	EXPECT_EQ(read.ids(), (std::vector<std::string>{"Kept"}));
}

} // namespace
