// A fight replayed from a fuzzed command: its [random] children and their
// [results] come from saves and peers. Chooses one of the combat tests'
// pairings and the weapons from the command's "pair", "weapon" and
// "defender_weapon"; every difference must end as replay::error, never as a
// crash or an overflow.

#include "base/lexical_cast.hpp"
#include "replay/replay.hpp"
#include "rules/attack.hpp"
#include "serialization/parser.hpp"
#include "support/combat_fixture.hpp"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

struct pairing
{
	const char* attacker;
	const char* defender;
	const char* defender_extra;
};

const pairing pairings[] = {
	{"Orrin Warden", "Orrin Warden", "hitpoints=12"},
	{"Orrin Nightblade", "Orrin Champion", ""},
	{"Orrin Weaver", "Orrin Warden", ""},
	{"Orrin Rotcaller", "Orrin Warden", "hitpoints=5"},
	{"Orrin Frenzied", "Orrin Frenzied", "hitpoints=9"},
	{"Orrin Swarmling", "Orrin Swarmling", ""},
};
constexpr int pairing_count = sizeof pairings / sizeof pairings[0];

int small(const config& cfg, const char* key, int modulo, int offset)
{
	const int v = clamped_atoi(cfg[key].c_str());
	return static_cast<int>((static_cast<unsigned>(v) % static_cast<unsigned>(modulo))) - offset;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
	if(size > 8192) {
		return 0;
	}
	static korvane::test::combat_fixture* f = [] {
		lg::set_log_timestamps(false);
		lg::set_log_domain_severity("replay", -1);
		return new korvane::test::combat_fixture();
	}();
	config cmd;
	try {
		read_kvl_string(cmd, std::string(reinterpret_cast<const char*>(data), size));
	} catch(const std::exception&) {
		return 0;
	}
	const pairing& p = pairings[small(cmd, "pair", pairing_count, 0)];
	f->place(p.attacker, 1, 3, 3);
	f->place(p.defender, 2, 4, 3, p.defender_extra);

	unsigned fresh = 12345;
	fresh_random_scope numbers([&fresh] {
		fresh = fresh * 1103515245u + 12345u;
		return static_cast<int>(fresh >> 1);
	});
	random_source source;
	source.set_command(&cmd);
	random_source_scope bound(&source);
	const int weapons = static_cast<int>(f->at(3, 3).attacks().size());
	const int answers = static_cast<int>(f->at(4, 3).attacks().size());
	try {
		attack(nullptr, *f->map, f->teams, map_location(2, 2), map_location(3, 2), small(cmd, "weapon", weapons, 0),
			small(cmd, "defender_weapon", answers + 1, 1), f->units, *f->status, f->data, false);
	} catch(const replay::error&) {
	}
	return 0;
}
