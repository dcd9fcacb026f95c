// Every line of the input resolved as a variable name, reading and creating,
// as every kind and through the game state's variable operations; and the
// input read as KVL, its [set_variable] and [clear_variable] children carried
// out live and then replayed from what live play recorded. Nothing may crash,
// and no one operation may grow the variables by more than the bound of one
// resolution (twice, for [set_variable] with "to_variable").

#include "base/config.hpp"
#include "base/log.hpp"
#include "replay/random.hpp"
#include "replay/replay.hpp"
#include "scenario/variable.hpp"
#include "scenario/variable_actions.hpp"
#include "serialization/parser.hpp"
#include "sides/game_state.hpp"

#include "fuzz_support.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>

namespace {

std::size_t nodes(const config& cfg)
{
	std::size_t n = 1;
	for(const auto& list : cfg.child_lists()) {
		for(const config* c : list.second) {
			n += nodes(*c);
		}
	}
	return n;
}

std::size_t nodes(const game_state& state)
{
	return nodes(state.variables) + nodes(state.temporaries);
}

// Past this the input has made its point; bigger trees only slow the run.
constexpr std::size_t enough_nodes = max_variable_appends;

class fixed_scope : public scoped_kvl_variable
{
public:
	fixed_scope() : scoped_kvl_variable("unit") {}
	void fill() override
	{
		config u;
		u["id"] = "u1";
		u["x"] = "3";
		u.add_child("status")["poisoned"] = "yes";
		commit(u);
	}
};

void check_growth(std::size_t before, const game_state& state, std::size_t resolutions)
{
	// Beside the appended elements a resolution may add one temporary.
	if(nodes(state) > before + resolutions * (max_variable_appends + 1)) {
		std::abort();
	}
}

void resolve_names(const std::string& text)
{
	game_state state;
	variable_manager manager(state);
	read_kvl_string(state.variables, "k=1\n[a]\n[b]\nc=2\n[/b]\n[/a]\n[a]\n[/a]\n");
	fixed_scope unit_scope;
	std::size_t begin = 0;
	for(int line = 0; line < 6 && begin <= text.size(); ++line) {
		const std::size_t end = std::min(text.find('\n', begin), text.size());
		const std::string name = text.substr(begin, end - begin);
		begin = end + 1;
		const int kinds[] = {0, 1, 2, 3, 7};
		for(const bool create : {false, true}) {
			// Creating is the costly mode: one kind for each line.
			for(const int kind : kinds) {
				if(create && kind != kinds[line % 5]) {
					continue;
				}
				const std::size_t before = nodes(state);
				variable_info info(name, create, static_cast<variable_kind>(kind));
				if(info.is_valid) {
					switch(kind) {
					case 0:
						info.as_scalar() = "v";
						break;
					case 1:
						info.as_array();
						break;
					default:
						info.as_container();
						break;
					}
				}
				check_growth(before, state, 1);
				if(nodes(state) > enough_nodes) {
					return;
				}
			}
		}
		const std::size_t before = nodes(state);
		state.get_variable_const(name);
		state.set_variable(name, "w");
		state.get_variable_cfg(name)["k"] = "v";
		state.add_variable_cfg(name, config());
		state.clear_variable_cfg(name);
		state.clear_variable(name);
		check_growth(before, state, 4);
		if(nodes(state) > enough_nodes) {
			return;
		}
	}
}

void run(const config& actions, game_state& state, std::size_t check_limit)
{
	variable_manager manager(state);
	fixed_scope unit_scope;
	for(auto it = actions.ordered_begin(); it != actions.ordered_end(); ++it) {
		const std::size_t before = nodes(state);
		const variable_config view(&it.get_child());
		if(it.get_key() == "set_variable") {
			handle_set_variable(view);
		} else if(it.get_key() == "clear_variable") {
			handle_clear_variable(view);
		}
		check_growth(before, state, 2);
		if(nodes(state) > check_limit) {
			return;
		}
	}
}

void run_actions(const config& actions)
{
	recorder = replay();
	int fresh = 0;
	fresh_random_scope numbers([&fresh] { return fresh++ * 7919; });
	random_source_scope installed(&recorder);
	lg::clock_scope clock(lg::clock{[] { return std::uint32_t(4321); }, nullptr, [] { return std::time_t(0); }});

	game_state live;
	live.seed_random(7);
	run(actions, live, enough_nodes);
	if(nodes(live) > enough_nodes) {
		return;
	}

	// What live play chose comes back on replay.
	game_state replayed;
	replayed.seed_random(7);
	replay played(recorder.get_commands());
	{
		replay_source_scope playing(played);
		try {
			run(actions, replayed, static_cast<std::size_t>(-1));
		} catch(const replay::error&) {
			std::abort();
		}
	}
	if(!played.at_end() || replayed.variables != live.variables) {
		std::abort();
	}
	recorder = replay();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
	if(size > 8192) {
		return 0;
	}
	fuzz::quiet_logs();
	const std::string text(reinterpret_cast<const char*>(data), size);
	resolve_names(text);
	config actions;
	try {
		read_kvl_string(actions, text);
	} catch(const std::exception&) {
		return 0;
	}
	run_actions(actions);
	return 0;
}
