// The game's own unit data: it loads without a complaint, and what it defines
// hangs together (every terrain costed, every link resolved, names drawn).

#include "units/game_data.hpp"

#include "base/config.hpp"
#include "map/map.hpp"
#include "replay/random.hpp"
#include "serialization/loading_hooks.hpp"
#include "serialization/parser.hpp"
#include "serialization/preprocessor.hpp"
#include "serialization/unicode.hpp"
#include "support/scopes.hpp"

#include <gtest/gtest.h>

#include <istream>
#include <map>
#include <memory>
#include <set>

using korvane::test::captured_log;
using korvane::test::data_dir_scope;
using korvane::test::severity_scope;

namespace {

// count_step is hooked as a plain function, so its count lives here at namespace scope.
// SetUpTestSuite zeroes it just before the unit data is set up, which leaves it holding the steps
// of that one load.
int steps = 0;
void count_step()
{
	++steps;
}

// The data is loaded once into static members and shared by all the tests, which read it and leave
// it as it was. A test that changed game_cfg_ or data_ would alter what later tests see.
class units_cfg : public ::testing::Test
{
protected:
	// Turns the data directory into one config, then feeds its [units] block to data_. The log
	// capture and the data directory scope are local objects, so they must be created before the
	// load and last until load_log_ is filled.
	static void SetUpTestSuite()
	{
		captured_log log;
		severity_scope warnings("config", 1);
		data_dir_scope dd(KORVANE_SOURCE_DIR);
		std::string errors;
		{
			std::unique_ptr<std::istream> in(preprocess_file("data/", nullptr, &errors));
			read_kvl(game_cfg_, *in);
		}
		loading_progress_hooks hooks;
		hooks.set_config = count_step;
		loading_progress_scope progress(hooks);
		steps = 0;
		if(const config* units = game_cfg_.child("units")) {
			data_.set_config(*units);
		}
		load_log_ = errors + log.str();
	}

	// Dereferences without a check, so [units] must exist. The first test asserts this before it
	// calls units().
	static const config& units() { return *game_cfg_.child("units"); }

	static config game_cfg_;
	static game_data data_;
	static std::string load_log_;
};

config units_cfg::game_cfg_;
game_data units_cfg::data_;
std::string units_cfg::load_log_;

TEST_F(units_cfg, loads_without_complaint_and_counts_its_steps)
{
	ASSERT_NE(game_cfg_.child("units"), nullptr);
	EXPECT_EQ(load_log_.find("config"), std::string::npos) << load_log_;

	std::size_t expected = units().get_children("movetype").size() + units().get_children("race").size();
	// A unit with any [base_unit] adds one step however many it has, while each [advancefrom] adds
	// one of its own.
	for(const config* u : units().get_children("unit")) {
		expected += u->get_children("base_unit").empty() ? 0 : 1;
		expected += u->get_children("advancefrom").size();
	}
	EXPECT_EQ(static_cast<std::size_t>(steps), expected);
	EXPECT_EQ(expected, 11u); // 7 movement types, 2 races, 1 derived type, 1 [advancefrom]

	EXPECT_GE(data_.movement_types.size(), 6u);
	EXPECT_LE(data_.movement_types.size(), 8u);
	EXPECT_EQ(data_.races.size(), 2u);
	EXPECT_GE(units().get_children("trait").size(), 4u);
	EXPECT_LE(units().get_children("trait").size(), 6u);
	EXPECT_EQ(data_.unit_types.size(), units().get_children("unit").size());
}

TEST_F(units_cfg, movement_types_cover_every_base_terrain)
{
	std::set<std::string> damage_types;
	// Base terrains are those whose movement alias list is just their own code. find('_') != 0
	// drops ids that start with an underscore and keeps the rest: "a_b" gives 1 and an id without
	// one gives npos, so both stay.
	const std::set<std::string> base_ids = [] {
		std::set<std::string> ids;
		for(const config* t : game_cfg_.get_children("terrain")) {
			const terrain_type tt(*t);
			if(tt.mvt_aliases() == t_translation::terrain_list{tt.code()} && tt.id().find('_') != 0 && tt.id() != "void"
				&& tt.id() != "fog" && tt.id() != "off_map") {
				ids.insert(tt.id());
			}
		}
		return ids;
	}();
	ASSERT_GE(base_ids.size(), 8u);
	for(const auto& mt : data_.movement_types) {
		SCOPED_TRACE(mt.first);
		for(const char* tag : {"movement_costs", "defense"}) {
			const config* values = mt.second.get_cfg().child(tag);
			ASSERT_NE(values, nullptr);
			std::set<std::string> keys;
			for(const auto& v : values->values()) {
				keys.insert(v.first);
				// atoi gives 0 for text that does not start with a number, so such an entry fails
				// here along with zero and negative ones.
				EXPECT_GT(std::atoi(v.second.c_str()), 0) << v.first;
			}
			// Comparing whole sets catches a terrain left out as well as a key that names no base
			// terrain.
			EXPECT_EQ(keys, base_ids) << tag;
		}
		std::set<std::string> types;
		for(const auto& r : mt.second.damage_table()) {
			types.insert(r.first);
		}
		// The first table becomes the reference that later movement types must match exactly, so a
		// type missing from one of them or added to it fails.
		if(damage_types.empty()) {
			damage_types = types;
		}
		EXPECT_EQ(types, damage_types);
	}
	EXPECT_GE(damage_types.size(), 5u);
	EXPECT_LE(damage_types.size(), 6u);

	// Every attack deals one of those damage types.
	for(const auto& t : data_.unit_types) {
		for(const attack_type& a : t.second.attacks()) {
			EXPECT_EQ(damage_types.count(a.type()), 1u) << t.first << " " << a.id();
		}
	}
}

TEST_F(units_cfg, unit_types_hang_together)
{
	const gamemap m(game_cfg_, "border_size=1\nusage=map\n\nGg, Gg^Vh\nHh^Ff, Ww\n");
	std::set<int> levels;
	int variations = 0, gendered = 0, not_living = 0;
	for(const auto& entry : data_.unit_types) {
		const unit_type& t = entry.second;
		SCOPED_TRACE(entry.first);
		EXPECT_EQ(t.id(), entry.first);
		EXPECT_FALSE(t.race().empty());
		EXPECT_NE(t.movement_type().parent(), nullptr);
		EXPECT_GT(t.hitpoints(), 0);
		EXPECT_GT(t.movement(), 0);
		EXPECT_GT(t.cost(), 0);
		EXPECT_FALSE(t.attacks().empty());
		EXPECT_TRUE(t.type_name().translatable());
		EXPECT_TRUE(t.unit_description().translatable());
		levels.insert(t.level());
		for(const std::string& to : t.advances_to()) {
			// An assertion that stops the test, because at(to) on the next line throws for an
			// unknown id.
			ASSERT_EQ(data_.unit_types.count(to), 1u) << to;
			EXPECT_EQ(data_.unit_types.at(to).level(), t.level() + 1) << to;
		}
		EXPECT_EQ(t.not_living(), t.race() == "ysk");
		not_living += t.not_living() ? 1 : 0;
		variations += static_cast<int>(t.variations().size());
		// Compares addresses: a type counts when either gender yields another object, and the ||
		// makes it add 1 at most even if both do.
		gendered += &t.gender_variant(unit_race::FEMALE) != &t || &t.gender_variant(unit_race::MALE) != &t;
		const int grass = t.movement_type().movement_cost(m, t_translation::GRASS_CODE);
		EXPECT_EQ(t.movement_type().movement_cost(m, t_translation::read_terrain_code("Gg^Vh")), grass);
		EXPECT_LT(grass, movement_type::UNREACHABLE);
	}
	EXPECT_EQ(levels, (std::set<int>{0, 1, 2, 3}));
	EXPECT_GE(variations, 1);
	EXPECT_GE(gendered, 2);
	EXPECT_GE(not_living, 5);

	// The derived type and the linked advancement.
	const unit_type& drowned = data_.unit_types.at("Ysk Drowned");
	EXPECT_EQ(drowned.hitpoints(), data_.unit_types.at("Ysk Hollow").hitpoints());
	// Compared by address, so the parent has to be the very entry stored in data_, not an equal
	// copy.
	EXPECT_EQ(drowned.movement_type().parent(), &data_.movement_types.at("wader"));
	const unit_type& flicker = data_.unit_types.at("Ysk Flicker");
	EXPECT_EQ(flicker.advances_to(), std::vector<std::string>{"Ysk Glimmer"});
	EXPECT_EQ(flicker.experience_needed(false), 36);
	EXPECT_EQ(data_.unit_types.at("Ysk Glimmer").advances_from(), std::vector<std::string>{"Ysk Flicker"});
}

TEST_F(units_cfg, races_name_their_units)
{
	// generate_name draws from the source installed by the scope, and the draws show up as
	// [random] children of command. Scope, source and command are destroyed in that order, so no
	// pointer outlives its target.
	config command;
	random_source source;
	source.set_command(&command);
	random_source_scope scope(&source);
	for(const auto& r : data_.races) {
		SCOPED_TRACE(r.first);
		const config* node = units().find_child("race", "id", translatable_string(r.first));
		ASSERT_NE(node, nullptr);
		for(const char* key : {"male_names", "female_names"}) {
			const std::size_t n = utils::split((*node)[key].str()).size();
			EXPECT_GE(n, 20u) << key;
			EXPECT_LE(n, 30u) << key;
		}
		for(int i = 0; i < 20; ++i) {
			const auto g = static_cast<unit_race::GENDER>(i % 2);
			const std::size_t before = command.get_children("random").size();
			const std::string name = r.second.generate_name(g);
			// Each name takes exactly 12 draws, however short it turns out. The count is taken
			// afresh before each name because command keeps growing: 240 children after the first
			// race's 20 names, 480 after the second's.
			EXPECT_EQ(command.get_children("random").size(), before + 12);
			EXPECT_FALSE(name.empty());
			EXPECT_LE(utils::string_to_wstring(name).size(), 12u);
		}
	}
}

} // namespace

TEST_F(units_cfg, abilities_and_specials_are_the_kinds_the_rules_ask_for)
{
	const std::set<std::string> ability_tags = {"illuminates", "heals", "regenerate", "leadership", "resistance",
		"hides", "skirmisher", "teleport"};
	const std::set<std::string> special_ids = {"plague", "stones", "berserk", "slow", "backstab", "poison", "drains",
		"charge", "magical", "marksman", "firststrike"};
	std::map<std::string, std::set<std::string>> used_by_race;
	const auto named = [](const config& c) {
		EXPECT_FALSE(c["name"].empty());
		EXPECT_TRUE(c["description"].translatable());
		EXPECT_EQ(c["name"].str().find('{'), std::string::npos) << "a macro argument left unexpanded";
		EXPECT_EQ(c["description"].str().find('{'), std::string::npos);
	};
	for(const auto& entry : data_.unit_types) {
		const unit_type& t = entry.second;
		SCOPED_TRACE(entry.first);
		if(const config* abil = t.get_cfg().child("abilities")) {
			// Iterates over children of all tags, so an ability with an unknown tag is met too;
			// asking for the known tags by name would pass it over.
			for(auto it = abil->ordered_begin(); it != abil->ordered_end(); ++it) {
				EXPECT_EQ(ability_tags.count(it.get_key()), 1u) << it.get_key();
				named(it.get_child());
				used_by_race[t.race()].insert(it.get_key());
			}
		}
		for(const attack_type& a : t.attacks()) {
			if(const config* sp = a.get_cfg().child("specials")) {
				for(auto it = sp->ordered_begin(); it != sp->ordered_end(); ++it) {
					EXPECT_EQ(special_ids.count(it.get_child()["id"].str()), 1u) << it.get_child()["id"].str();
					EXPECT_TRUE(a.has_special(it.get_child()["id"].str()));
					named(it.get_child());
					used_by_race[t.race()].insert(it.get_child()["id"].str());
				}
			}
		}
	}
	for(const auto& [race, kinds] : used_by_race) {
		EXPECT_GE(kinds.size(), 6u) << race;
	}
	// A race whose units had no ability or special would have no entry here, so the size checks
	// that both races have some.
	EXPECT_EQ(used_by_race.size(), 2u);
	// A level 0 unit next to the level 3 Bastion is mustered by 75%, a level 2 one by 25%.
	const config& bastion = *data_.unit_types.at("Vell Bastion").get_cfg().child("abilities");
	// Stops the test unless there are three entries, since index 2 is read next. That entry is for
	// a level 0 neighbour: 3 levels of difference at 25 each give 75.
	ASSERT_EQ(bastion.get_children("leadership").size(), 3u);
	EXPECT_EQ((*bastion.get_children("leadership")[2])["value"].str(), "75");
	EXPECT_EQ((*data_.unit_types.at("Vell Drover").get_cfg().child("abilities")->child("heals"))["value"].str(), "4");
}
