// What the game's own documents cost a receiver per byte: the cost a
// received message is charged while it is read (kvl_read_cost) over the
// bytes of its text and of its binary KVL, for a replay of moves, the
// replays of the default computer players' games, the units and statistics
// of their last positions (what a save's snapshot holds) and the save
// fixtures. The bound a received message is read under must stay above every
// row: it is printed last.
//
//   bench_received_cost

#include "bench_support.hpp"

#include "network/frame_coding.hpp"
#include "replay/replay.hpp"
#include "serialization/binary_kvl.hpp"
#include "serialization/parser.hpp"
#include "serialization/writer.hpp"
#include "support/ai_game.hpp"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>

namespace {

double worst_text = 0;
double worst_binary = 0;

void row(const char* name, const config& doc)
{
	std::ostringstream text;
	write_kvl(text, doc);
	std::ostringstream binary;
	compression_schema schema;
	write_compressed_with_schema(binary, doc, schema);
	const double cost = static_cast<double>(kvl_read_cost(doc));
	const double per_text = cost / static_cast<double>(text.str().size());
	const double per_binary = cost / static_cast<double>(binary.str().size());
	worst_text = std::max(worst_text, per_text);
	worst_binary = std::max(worst_binary, per_binary);
	std::printf("%-44s %12zu %12zu %10.2f %10.2f\n", name, text.str().size(), binary.str().size(), per_text,
		per_binary);
}

/** A replay of moves alone, a side's turn ending after every eight, as a long game of marches records it. */
config moves_replay(int count)
{
	std::mt19937 rng(7);
	std::uniform_int_distribution<int> hex(0, 39);
	replay r;
	for(int i = 0; i < count; ++i) {
		r.add_movement(map_location(hex(rng), hex(rng)), map_location(hex(rng), hex(rng)));
		if(i % 8 == 7) {
			r.end_turn();
		}
	}
	return r.get_commands();
}

config file_document(const std::string& path)
{
	std::ifstream in(path);
	const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
	config doc;
	read_kvl_string(doc, text);
	return doc;
}

} // namespace

int main()
{
	std::printf("%-44s %12s %12s %10s %10s\n", "document", "text bytes", "binary bytes", "cost/text", "cost/binary");
	row("replay of 100,000 moves", moves_replay(100000));

	const config river = korvane::test::data_multiplayer_scenario("2p_river_ford.cfg");
	for(unsigned seed = 1; seed <= 3; ++seed) {
		const korvane::test::ai_game_result g = korvane::test::play_ai_game(river, seed, 20);
		const std::string n = std::to_string(seed);
		row(("default AI game " + n + ", replay").c_str(), g.commands);
		// The units' and statistics' KVL come first, the board's own summary after.
		config units;
		read_kvl_string(units, g.full_state.substr(0, g.full_state.size() - g.state.size()));
		row(("default AI game " + n + ", units and statistics").c_str(), units);
	}
	for(const char* save : {"rich_game.cfg", "units.cfg"}) {
		row((std::string("save fixture ") + save).c_str(),
			file_document(std::string(KORVANE_SOURCE_DIR) + "/tests/fixtures/saves/" + save));
	}

	std::printf("\nworst cost per byte: %.2f of text (bound %zu), %.2f of binary KVL (bound %zu)\n", worst_text,
		worker_pool::received_text_cost_per_byte, worst_binary, worker_pool::received_binary_cost_per_byte);
	bench::targets gate;
	gate.check(worst_text < static_cast<double>(worker_pool::received_text_cost_per_byte),
		"the text bound above every row");
	gate.check(worst_binary < static_cast<double>(worker_pool::received_binary_cost_per_byte),
		"the binary bound above every row");
	return gate.status();
}
