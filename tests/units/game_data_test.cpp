/*
 * Fills unit registries from small KVL texts and checks what was registered, linked and warned
 * about. Most cases go through one fixture that parses the text, loads it with the log and the
 * progress hook captured, and keeps the results for the checks. Together they cover duplicate
 * keys, units derived from a base, advancement links, and emptying and filling a registry again.
 * The progress counter is shared by the file, so it is set to zero ahead of each fixture load.
 */
#include "units/game_data.hpp"

#include "base/config.hpp"
#include "serialization/loading_hooks.hpp"
#include "serialization/parser.hpp"
#include "support/scopes.hpp"

#include <gtest/gtest.h>

#include <string>

using korvane::test::captured_log;
using korvane::test::severity_scope;

namespace {

config kvl(const std::string& text)
{
	config c;
	read_kvl_string(c, text);
	return c;
}

// Lives outside the fixture because the hook takes no argument through which it could reach one.
int progress_steps = 0;
void count_step()
{
	++progress_steps;
}

/** Fills a registry from @a text, keeping the node alive beside it; the warnings and steps are kept. */
struct loaded
{
	explicit loaded(const std::string& text) : cfg(kvl(text))
	{
		// The capture, the log level and the progress hook must be in place before set_config
		// runs. They end with this constructor, so the step count and the warnings are copied into
		// members while they still exist.
		captured_log log;
		severity_scope warnings("config", 1);
		loading_progress_hooks hooks;
		hooks.set_config = count_step;
		loading_progress_scope progress(hooks);
		progress_steps = 0;
		data.set_config(cfg);
		steps = progress_steps;
		warnings_text = log.str();
	}
	bool has(const std::string& id) const { return data.unit_types.count(id) != 0; }
	const unit_type& type(const std::string& id) const { return data.unit_types.at(id); }

	// Declared before the registry, so it is built first and destroyed last; the registry may
	// point into it during its whole life.
	config cfg;
	game_data data;
	int steps = 0;
	std::string warnings_text;
};

std::string unit(const std::string& body)
{
	return "[unit]\nalignment=lawful\n" + body + "\n[/unit]\n";
}

TEST(game_data, empty_and_duplicates)
{
	// A registry without units is valid and quiet, and the one movetype accounts for the one step.
	const loaded none("[movetype]\nname=walk\n[/movetype]");
	EXPECT_TRUE(none.data.unit_types.empty());
	EXPECT_EQ(none.warnings_text, "");
	EXPECT_EQ(none.steps, 1);

	// For movement types, races and units alike the first entry of a key wins and the later one is
	// dropped without a warning.
	const loaded dup("[movetype]\nname=walk\nflies=no\n[/movetype]\n[movetype]\nname=walk\nflies=yes\n[/movetype]\n"
					 "[race]\nid=fen\nnum_traits=1\n[/race]\n[race]\nid=fen\nnum_traits=2\n[/race]\n"
					 + unit("id=a\nhitpoints=1") + unit("id=a\nhitpoints=2") + unit("name=b\nhitpoints=3"));
	EXPECT_EQ(dup.data.movement_types.size(), 1u);
	EXPECT_FALSE(dup.data.movement_types.at("walk").is_flying());
	EXPECT_EQ(dup.data.races.at("fen").num_traits(), 1);
	EXPECT_EQ(dup.type("a").hitpoints(), 1);
	EXPECT_EQ(dup.type("b").hitpoints(), 3); // keyed by name without an id
	EXPECT_EQ(dup.warnings_text, "");
	// The plain units add no step; the four match the two movetype and two race nodes, dropped
	// duplicates included.
	EXPECT_EQ(dup.steps, 4);
}

TEST(game_data, types_use_the_registry)
{
	const loaded l("[trait]\nid=strong\n[/trait]\n[movetype]\nname=walk\n[movement_costs]\nflat=2\n[/movement_costs]\n"
				   "[/movetype]\n[race]\nid=fen\n[trait]\nid=keen\n[/trait]\n[/race]\n"
				   + unit("id=a\nrace=fen\nmovement_type=walk"));
	const unit_type& a = l.type("a");
	// Addresses are compared, not values: the type refers to the registry's own movement type and
	// race, so those entries must stay where they are while the type is in use.
	EXPECT_EQ(a.movement_type().parent(), &l.data.movement_types.at("walk"));
	EXPECT_EQ(a.race_ptr(), &l.data.races.at("fen"));
	// One trait is the global one and the other belongs to the race, which comes second.
	ASSERT_EQ(a.possible_traits().size(), 2u);
	EXPECT_EQ((*a.possible_traits()[1])["id"].str(), "keen");
}

TEST(game_data, base_units)
{
	// A plain [unit] wins over a derived one with its key, whatever their order.
	for(bool plain_first : {true, false}) {
		const std::string plain = unit("id=x\nhitpoints=10");
		const std::string derived = unit("id=x\nhitpoints=20\n[base_unit]\nid=p\n[/base_unit]");
		// The base p is present in both orders, so the derived x loses because its key is taken,
		// not because its base is unknown.
		const loaded l(unit("id=p\nhitpoints=5") + (plain_first ? plain + derived : derived + plain));
		EXPECT_EQ(l.type("x").hitpoints(), 10) << plain_first;
	}

	// A chain declared backwards takes three passes and no warning; the last one
	// inherits its base's id, finds the key taken and is left out.
	const loaded chain(unit("id=c\ncost=3\n[base_unit]\nid=b\n[/base_unit]")
					   + unit("id=b\ncost=2\n[base_unit]\nid=a\n[/base_unit]")
					   + unit("id=a\nlevel=1\n[base_unit]\nid=p\n[/base_unit]") + unit("id=p\nhitpoints=5\ncost=1")
					   + unit("hitpoints=6\n[base_unit]\nid=p\n[/base_unit]"));
	EXPECT_EQ(chain.warnings_text, "");
	ASSERT_TRUE(chain.has("c"));
	// Values travel down the chain and the nearest one wins: hitpoints 5 come from p and level 1
	// from a, while c's own cost 3 beats b's 2.
	EXPECT_EQ(chain.type("c").hitpoints(), 5);
	EXPECT_EQ(chain.type("c").cost(), 3);
	EXPECT_EQ(chain.type("c").level(), 1);
	// The unit left out had 6 hitpoints, so 5 shows that it did not overwrite p.
	EXPECT_EQ(chain.type("p").hitpoints(), 5);
	// The merged node no longer carries the [base_unit] it was derived through.
	EXPECT_TRUE(chain.type("c").get_cfg().get_children("base_unit").empty());
	EXPECT_EQ(chain.data.unit_types.size(), 4u);
	EXPECT_EQ(chain.steps, 4);

	// The warning lists the missing base of each unresolved unit in declaration order, repeats
	// included. Two units based on each other never resolve, so both bases are listed. A unit
	// based on an unresolved one fails with it, while c, whose base p exists, is still registered:
	// two types in the last row.
	struct row
	{
		std::string units;
		const char* warning;
		std::size_t types;
	} rows[] = {
		{unit("id=a\n[base_unit]\nid=gone\n[/base_unit]") + unit("id=p"),
			"warning config: unknown unit(s) gone specified in [base_unit] id(s)\n", 1},
		{unit("id=a\n[base_unit]\nid=gone\n[/base_unit]") + unit("id=b\n[base_unit]\nid=gone\n[/base_unit]"),
			"warning config: unknown unit(s) gone,gone specified in [base_unit] id(s)\n", 0},
		{unit("id=a\n[base_unit]\nid=b\n[/base_unit]") + unit("id=b\n[base_unit]\nid=a\n[/base_unit]"),
			"warning config: unknown unit(s) b,a specified in [base_unit] id(s)\n", 0},
		{unit("id=a\n[base_unit]\nid=gone\n[/base_unit]") + unit("id=b\n[base_unit]\nid=a\n[/base_unit]")
				+ unit("id=c\n[base_unit]\nid=p\n[/base_unit]") + unit("id=p"),
			"warning config: unknown unit(s) gone,a specified in [base_unit] id(s)\n", 2},
	};
	for(const row& r : rows) {
		SCOPED_TRACE(r.units);
		const loaded l(r.units);
		EXPECT_EQ(l.warnings_text, r.warning);
		EXPECT_EQ(l.data.unit_types.size(), r.types);
	}
}

TEST(game_data, advancement_links)
{
	// The link can lower the source's need but not raise it: from 40, a value of 30 gives 30 and
	// 50 leaves 40. Zero and an empty value are ignored.
	struct row
	{
		const char* experience;
		int needed;
	} rows[] = {{"30", 30}, {"0", 40}, {"50", 40}, {"", 40}};
	for(const row& r : rows) {
		SCOPED_TRACE(r.experience);
		const loaded l(
			unit("id=src\nexperience=40")
			+ unit(std::string("id=dst\n[advancefrom]\nunit=src\nexperience=") + r.experience + "\n[/advancefrom]"));
		EXPECT_EQ(l.type("src").experience_needed(false), r.needed);
		// One [advancefrom] is recorded at both ends, in the source's list and in the target's.
		EXPECT_EQ(l.type("src").advances_to(), std::vector<std::string>{"dst"});
		EXPECT_EQ(l.type("dst").advances_from(), std::vector<std::string>{"src"});
		EXPECT_EQ(l.warnings_text, "");
		EXPECT_EQ(l.steps, 1);
	}

	const loaded l(unit("id=a\nadvanceto=\"b, ghost\"") + unit("id=b\n[advancefrom]\nunit=nobody\n[/advancefrom]")
				   + unit("name=Nameless\n[advancefrom]\nunit=a\n[/advancefrom]"));
	// The [advancefrom] warnings come first, in the order of the units, and the check of
	// advancement targets follows.
	EXPECT_EQ(l.warnings_text,
		"warning config: unknown unit nobody in advancefrom\n"
		"warning config: unit Nameless with [advancefrom] a is not registered under its id, no advancement added\n"
		"warning config: unknown unit ghost advanced to by unit a\n");
	EXPECT_TRUE(l.has("b"));
	// The unknown ghost is warned about but stays in the list, so a reader of it can meet an id
	// with no type. Nameless was refused and does not appear.
	EXPECT_EQ(l.type("a").advances_to(), (std::vector<std::string>{"b", "ghost"}));
	EXPECT_EQ(l.type("b").advances_from(), std::vector<std::string>{"a"});
	EXPECT_EQ(l.steps, 0);
}

TEST(game_data, clear_and_refill)
{
	// Without its own advanceto, b would inherit the one from a and name itself.
	const std::string text = "[movetype]\nname=walk\n[/movetype]\n[race]\nid=fen\n[/race]\n" + unit("id=a\nadvanceto=b")
							 + unit("id=b\n[base_unit]\nid=a\n[/base_unit]\nadvanceto=null");
	const config cfg = kvl(text);
	game_data data(cfg);
	// Holds each type's key, content hash and number of sources, then the sizes of the other two
	// maps. Links left over from the first fill would change the source count of b.
	const auto snapshot = [&] {
		std::string s;
		for(const auto& t : data.unit_types) {
			s +=
				t.first + ":" + t.second.get_cfg().hash() + ":" + std::to_string(t.second.advances_from().size()) + " ";
		}
		return s + std::to_string(data.movement_types.size()) + std::to_string(data.races.size());
	};
	const std::string first = snapshot();
	data.clear();
	EXPECT_TRUE(data.movement_types.empty());
	EXPECT_TRUE(data.unit_types.empty());
	EXPECT_TRUE(data.races.empty());
	data.set_config(cfg);
	EXPECT_EQ(snapshot(), first);
}

} // namespace
