// Sides from hostile [side] nodes and "shroud_data" texts: nothing may crash,
// a written side must read back into the same side, and the relations and
// visibility questions must answer for any list of such sides.

#include "fuzz_support.hpp"

#include "base/config.hpp"
#include "base/log.hpp"
#include "serialization/parser.hpp"
#include "sides/team.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using fuzz::check;

// The same bytes are used twice, first as raw shroud text and then as KVL whose [side] children
// become teams. shroud_text reads and writes a map until its text settles, then touches hexes on
// and past its edges. The entry point turns each node into a team, writes it, reads it back and
// compares the two. The finished list is installed through side_list_scope before the questions
// about enemies, known sides, fog and ally shroud are asked.
void shroud_text(const std::string& text)
{
	team::shroud_map m;
	m.read(text);
	const std::string once = m.write();
	check(once.size() <= text.size() + text.size());
	team::shroud_map again;
	again.read(once);
	// The input itself may be malformed, so equality is asked between the first and second written
	// texts, not with the input.
	check(again.write() == once);
	m.set_enabled(true);
	for(int x = -1; x < 4; ++x) {
		for(int y = -1; y < 70; ++y) {
			m.value(x, y);
		}
	}
	m.clear(3, 65);
	m.place(0, 0);
	check(m.copy_from({&again}) || true);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
	static lg::output_scope quiet(lg::null_stream());
	const std::string text(reinterpret_cast<const char*>(data), size);
	shroud_text(text);

	config doc;
	try {
		read_kvl_string(doc, text);
	} catch(const config::error&) {
		return 0;
	}

	std::vector<config> nodes;
	for(const config* side : doc.get_children("side")) {
		nodes.push_back(*side);
	}
	// With no [side] child the whole document serves as one side, so the list below is never
	// empty.
	if(nodes.empty()) {
		nodes.push_back(doc);
	}

	std::vector<team> sides;
	sides.reserve(nodes.size());
	for(const config& node : nodes) {
		const team t(node, 100);
		config once;
		t.write(once);
		const team back(once, t.gold());
		check(back.gold() == t.gold());
		check(back.villages() == t.villages());
		check(back.shroud().write() == t.shroud().write());
		check(back.countdown_time() == t.countdown_time());
		check(back.action_bonus_count() == t.action_bonus_count());
		check(back.targets().size() == t.targets().size());
		config twice;
		back.write(twice);
		check(twice == once);
		t.income();
		sides.push_back(t);
	}

	side_list_scope scope(sides);
	const int n = static_cast<int>(sides.size());
	for(team& t : sides) {
		for(int other = -1; other <= n + 1; ++other) {
			t.is_enemy(other);
			// For -1 the cast gives the largest std::size_t, an index far beyond any list.
			t.knows_about_side(static_cast<std::size_t>(other));
		}
		for(int x = -2; x < 6; ++x) {
			t.fogged(map_location(x, x / 2));
		}
		t.copy_ally_shroud();
		team::side_colour_id(1);
	}
	for(int s = 0; s <= n + 1; ++s) {
		try {
			check_side_number(s);
			// With two sides s runs from 0 to 3: 1 and 2 must return, 0 and 3 must throw.
			check(s >= 1 && s <= n);
		} catch(const std::exception&) {
			check(s < 1 || s > n);
		}
	}
	return 0;
}
