/*
 * Checks which parts of a unit its checksum depends on. One test builds a unit of each game type
 * with scripted random numbers, adds a probe read from a record, and compares all the sums with a
 * stored text. The other varies a record one piece at a time and checks whether the sum stays or
 * changes. The text records pass through node and from_node, which turn them into a config and
 * then a unit.
 */
#include "units/unit.hpp"

#include "base/config.hpp"
#include "serialization/parser.hpp"
#include "support/test_support.hpp"
#include "support/unit_data.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

using korvane::test::core_unit_data;
using korvane::test::scripted_random;

namespace {

config node(const std::string& kvl)
{
	config cfg;
	read_kvl_string(cfg, kvl);
	return cfg;
}

// The line in front turns random traits off, so that two units from the same text can be compared.
unit from_node(const std::string& kvl)
{
	return unit(&core_unit_data().data, node("random_traits=no\n" + kvl));
}

const char* const probe = "id=Probe\ntype=Probe\nhitpoints=20\nmax_hitpoints=20\nexperience=3\n";

} // namespace

TEST(unit_checksum, golden_values_of_the_game_units)
{
	const auto& d = core_unit_data();
	std::string text;
	for(const auto& t : d.data.unit_types) {
		// A new source for each type, so the numbers one type uses up do not shift those of the
		// next.
		scripted_random rng({7, 11, 13, 17, 19, 23, 29, 31, 37, 41, 43, 47, 53, 59, 61, 67, 71, 73, 79, 83});
		const unit u(&d.data, nullptr, nullptr, nullptr, nullptr, &t.second, 1, true);
		const std::string sum = get_checksum(u);
		ASSERT_EQ(sum.size(), 128u);
		EXPECT_EQ(sum.find_first_not_of("+-,.<>0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"),
			std::string::npos);
		text += t.first + ": " + sum + "\n";
	}
	scripted_random rng;
	text += std::string("Probe: ") + get_checksum(from_node(probe)) + "\n";
	const std::string path = std::string(KORVANE_FIXTURES_DIR) + "/units/checksums.txt";
	// With this variable set, the stored text is rewritten before the comparison below reads it,
	// so such a run compares the new sums with themselves. The temporary stream closes at the end
	// of the statement, which completes the file before it is read.
	if(std::getenv("KORVANE_UPDATE_GOLDEN") != nullptr) {
		std::ofstream(path) << text;
	}
	EXPECT_EQ(text, korvane::test::slurp(path));
}

TEST(unit_checksum, blind_to_place_owner_moves_name_order_and_language)
{
	scripted_random rng;
	const std::string base = get_checksum(from_node(probe));
	const char* const same[] = {
		"side=2",
		"moves=0\nattacks_left=0",
		"user_description=Hilda\ndescription=Probe-99",
		"x=5\ny=6\ngoto_x=3\ngoto_y=3",
		"[status]\nslowed=yes\n[/status]",
		"[variables]\nv=1\n[/variables]",
	};
	for(const char* extra : same) {
		EXPECT_EQ(get_checksum(from_node(std::string(probe) + extra + "\n")), base) << extra;
	}
	const char* const different[] = {"hitpoints=19", "experience=4", "max_hitpoints=21", "level=2"};
	for(const char* extra : different) {
		config cfg = node(std::string("random_traits=no\n") + probe);
		const config changed = node(extra);
		// Merging replaces the value already in the record, for example hitpoints 20 with 19,
		// instead of adding a second line for the same key.
		cfg.merge_with(changed);
		EXPECT_NE(get_checksum(unit(&core_unit_data().data, cfg)), base) << extra;
	}

	const std::string a = "[attack]\nname=claw\ntype=blade\ndamage=4\nnumber=2\n[/attack]\n";
	const std::string b = "[attack]\nname=bite\ntype=pierce\ndamage= 6\nnumber=1\n[specials]\n[poison]\n"
						  "description=Poisons.\n[/poison]\n[/specials]\n[/attack]\n";
	// The same attack as b, but without the blank before the 6 and with a translatable
	// description. Below it also comes first, so one comparison covers spacing, language and the
	// order of attacks.
	const std::string b2 = "[attack]\nname=bite\ntype=pierce\ndamage=6\nnumber=1\n[specials]\n[poison]\n"
						   "description= _ \"Vergiftet.\"\n[/poison]\n[/specials]\n[/attack]\n";
	EXPECT_EQ(get_checksum(from_node(probe + a + b)), get_checksum(from_node(probe + b2 + a)));
	EXPECT_NE(get_checksum(from_node(probe + a + b)), base);
	EXPECT_EQ(get_checksum(from_node(probe + a + a)), base) << "identical children cancel out";

	const std::string abil = "[abilities]\n[heals]\nid=mend\nvalue=4\nname=mend\ndescription=Mends.\n[/heals]\n"
							 "[/abilities]\n";
	// The same ability with another name and no description; neither may count, while the ability
	// as a whole does.
	const std::string abil2 = "[abilities]\n[heals]\nid=mend\nvalue=4\nname= _ \"flicken\"\n[/heals]\n"
							  "[/abilities]\n";
	EXPECT_EQ(get_checksum(from_node(probe + abil)), get_checksum(from_node(probe + abil2)));
	EXPECT_NE(get_checksum(from_node(probe + abil)), base);
}
