// The records of a running game from hostile input: [statistics] nodes, scenario
// nodes made into turn and time-of-day status, and variable names resolved
// against a variable tree. Nothing may crash or grow without bound, and what
// is written must read back the same.

#include "fuzz_support.hpp"

#include "base/config.hpp"
#include "base/lexical_cast.hpp"
#include "base/log.hpp"
#include "scenario/variable.hpp"
#include "serialization/parser.hpp"
#include "serialization/writer.hpp"
#include "sides/game_state.hpp"
#include "sides/gamestatus.hpp"
#include "sides/statistics.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

using fuzz::check;

// Sends the records through both writers, a config and KVL text, and expects each to read back
// equal. The records outlive a call, so the checks hold only if a read replaces what the one
// before left, and the clear at the end keeps them from the next input.
void statistics_node(const config& node)
{
	statistics_read(node);
	const std::vector<scenario_statistics> first = statistics_records();
	const bool flag = statistics_mid_scenario();

	const config as_config = statistics_write_config();
	statistics_read(as_config);
	check(statistics_records() == first);
	check(statistics_mid_scenario() == flag);

	std::ostringstream text;
	{
		// The inner block ends the writer's life before the text is taken from the stream.
		config_writer out(text, false, "");
		statistics_write(out);
	}
	config back;
	read_kvl_string(back, text.str());
	statistics_read(back);
	check(statistics_records() == first);

	// The ranges do not depend on what was read, so the sums are also asked for with a negative n
	// and for scenarios or sides the input may not have.
	for(int n = -1; n <= 2; ++n) {
		for(int side = 0; side <= 3; ++side) {
			statistics_sum_counts(statistics_sum_scenarios(n, side).recruits);
		}
	}
	statistics_clear();
}

void scenario_node(config node)
{
	const int turns = clamped_atoi(node["turns"].str().c_str());
	gamestatus status(node, turns);
	config written;
	status.write(written);
	const gamestatus back(written, clamped_atoi(written["turns"].str().c_str()));
	check(back.turn() == status.turn());
	check(back.number_of_turns() == status.number_of_turns());
	check(back.current_time() == status.current_time());
	// The second write is compared with the first, not with the node: reading may normalise the
	// input once, but must be stable after that.
	config again;
	back.write(again);
	check(again == written);

	for(int x = -1; x < 4; ++x) {
		status.get_time_of_day(x * 10, map_location(x, x + 1), x);
	}
	status.get_previous_time_of_day();
	// Changes the status, so it comes after the round trip has been compared.
	status.modify_turns(node["modify"].str());
	status.add_turns(clamped_atoi(node["add"].str().c_str()));
	check(status.number_of_turns() >= -1);
	for(int i = 0; i < 3; ++i) {
		status.next_turn();
	}
}

void variable_names(const config& tree, const std::string& text)
{
	game_state state;
	variable_manager manager(state);
	std::istringstream lines(text);
	std::string name;
	for(int n = 0; n < 8 && std::getline(lines, name); ++n) {
		// Every name starts from the whole tree again, since the operations below alter it.
		state.variables = tree;
		for(int kind = 0; kind < 4; ++kind) {
			variable_info reading(name, false, static_cast<variable_kind>(kind));
		}
		state.get_variable_const(name);
		// One creating operation per name: a large index appends 65,537
		// elements, and the fuzzer should spend its time elsewhere too.
		switch(name.size() % 4) {
		// The name's length picks both operation and kind: 12 characters give 12 % 4 = 0, this
		// case, and 12 / 4 % 4 = 3, the last kind tried above.
		case 0:
			variable_info(name, true, static_cast<variable_kind>(name.size() / 4 % 4));
			break;
		case 1:
			state.set_variable(name, "x");
			break;
		case 2:
			state.add_variable_cfg(name, config());
			break;
		default:
			state.get_variable_cfg(name);
			break;
		}
		state.clear_variable(name);
		state.clear_variable_cfg(name);
		utils::expand_variables("$" + name, state);
	}
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
	static lg::output_scope quiet(lg::null_stream());
	const std::string text(reinterpret_cast<const char*>(data), size);

	config doc;
	bool parsed = true;
	try {
		read_kvl_string(doc, text);
	} catch(const config::error&) {
		parsed = false;
	}
	// Comes before the parse result is looked at: the lines serve as names even where the text is
	// not KVL.
	variable_names(doc, text);
	if(!parsed) {
		return 0;
	}
	// Without a [statistics] child the whole document is the node, so an input needs no wrapping
	// tag.
	statistics_node(doc.child("statistics") ? *doc.child("statistics") : doc);
	scenario_node(doc.child("scenario") ? *doc.child("scenario") : doc);
	return 0;
}
