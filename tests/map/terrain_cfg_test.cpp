// The game's own terrain set and maps: they parse, every terrain is well formed
// and every shipped map loads and is playable.

#include "map/astar.hpp"
#include "map/map.hpp"

#include "base/config.hpp"
#include "serialization/parser.hpp"
#include "support/terrain_cfg.hpp"
#include "support/test_support.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

namespace t = t_translation;

namespace {

const config& game_config()
{
	return korvane::test::filter_terrain_cfg();
}

TEST(terrain_cfg, every_terrain_is_well_formed)
{
	const auto& nodes = game_config().get_children("terrain");
	ASSERT_GE(nodes.size(), 20u);
	t::terrain_list codes;
	std::map<t::terrain_code, terrain_type> table;
	create_terrain_maps(nodes, codes, table);
	// codes keeps repeats while table holds a code once, so the sizes differ just when a code is
	// declared twice.
	EXPECT_EQ(table.size(), codes.size()) << "a code is declared twice";

	std::set<std::string> ids;
	for(const config* node : nodes) {
		const terrain_type tt(*node);
		const std::string& id = tt.id();
		SCOPED_TRACE(id);
		EXPECT_TRUE(ids.insert(id).second) << "id declared twice";
		EXPECT_FALSE(id.empty());
		EXPECT_TRUE(tt.name().translatable());
		EXPECT_FALSE(tt.symbol_image().empty());
		EXPECT_FALSE(tt.editor_group().empty());
		// The written code must equal the attribute itself, so a string in any other form than the
		// written one fails here.
		EXPECT_EQ(t::write_terrain_code(tt.code()), (*node)["string"].str()) << "code does not read back";
		EXPECT_FALSE(t::contains_wildcard(tt.code()));
		// The union is empty if the alias lists name nothing but the plus and minus markers.
		EXPECT_FALSE(tt.union_aliases().empty());
		for(const t::terrain_list* list : {&tt.mvt_aliases(), &tt.def_aliases()}) {
			for(const t::terrain_code& alias : *list) {
				// Markers are not terrains, so they have no record to look up.
				if(alias == t::MINUS_CODE || alias == t::PLUS_CODE) {
					continue;
				}
				// ASSERT leaves the test here, because table.at below would throw for an
				// undeclared alias.
				ASSERT_EQ(table.count(alias), 1u) << "alias " << t::write_terrain_code(alias) << " is not declared";
				// Aliases lead to terrains that stand for themselves, so lists do not chain.
				EXPECT_EQ(table.at(alias).mvt_aliases(), t::terrain_list{alias});
			}
		}
		if(tt.is_village()) {
			EXPECT_GT(tt.heals(), 0);
		}
		// The two flags are independent in terrain_type, so a keep has to set both in its own
		// data.
		if(tt.is_keep()) {
			EXPECT_TRUE(tt.is_castle()) << "a leader on a keep recruits onto it too";
		}
	}

	for(const t::terrain_code& named :
		{t::OFF_MAP_CODE, t::VOID_CODE, t::FOG_CODE, t::CASTLE_CODE, t::KEEP_CODE, t::SHALLOW_WATER_CODE,
			t::DEEP_WATER_CODE, t::GRASS_CODE, t::FOREST_CODE, t::MOUNTAIN_CODE, t::HILL_CODE, t::CAVE_WALL_CODE,
			t::CAVE_CODE, t::CAVE_VILLAGE_CODE, t::CAVE_CASTLE_CODE, t::CAVE_KEEP_CODE}) {
		EXPECT_EQ(table.count(named), 1u) << t::write_terrain_code(named) << " is not declared";
	}
}

/** Walks anything but impassable terrain and deep water, one point a hex. */
class walk_cost : public cost_calculator
{
public:
	// Keeps a reference, so the map must outlive the calculator.
	explicit walk_cost(const gamemap& m) : map_(m) {}
	double cost(const map_location&, const map_location& loc, const double, const bool) const override
	{
		// One closed code in the movement list is enough to close the hex, even if another alias
		// would let a unit pass. Only the hex being entered counts; the other arguments are
		// ignored.
		for(const t::terrain_code& c : map_.underlying_mvt_terrain(map_.get_terrain(loc))) {
			if(c == t::read_terrain_code("Xx") || c == t::DEEP_WATER_CODE) {
				return getNoPathValue();
			}
		}
		return 1;
	}

private:
	const gamemap& map_;
};

TEST(terrain_cfg, shipped_maps_load_and_are_playable)
{
	int maps = 0;
	// Subdirectories are not entered, so a map placed in one is not tested.
	for(const auto& entry : std::filesystem::directory_iterator(KORVANE_SOURCE_DIR "/data/maps")) {
		if(entry.path().extension() != ".map") {
			continue;
		}
		++maps;
		SCOPED_TRACE(entry.path().filename().string());
		const std::string text = korvane::test::slurp(entry.path().string());
		const gamemap m(game_config(), text);
		EXPECT_EQ(m.usage(), gamemap::usage_map);
		EXPECT_GE(m.width(), 10);
		EXPECT_GE(m.height(), 10);
		EXPECT_GE(m.num_valid_starting_positions(), 2);
		EXPECT_GE(m.villages().size(), 4u);
		// Compares two written forms rather than the file's own text, as a shipped map need not
		// use the padding of write.
		EXPECT_EQ(gamemap(game_config(), m.write()).write(), m.write());

		// The count of valid slots runs unbroken from slot 1, so a count of two or more means that
		// both of these are set.
		const map_location a = m.starting_position(1), b = m.starting_position(2);
		EXPECT_TRUE(m.is_keep(a));
		EXPECT_TRUE(m.is_keep(b));
		walk_cost walk(m);
		const paths::route r = a_star_search(a, b, 10000, &walk, m.width(), m.height());
		EXPECT_FALSE(r.steps.empty()) << "no way between the two leaders";
		for(const map_location& v : m.villages()) {
			// Empty steps mean that no route was found. Villages are tried from the first leader
			// only.
			EXPECT_FALSE(a_star_search(a, v, 10000, &walk, m.width(), m.height()).steps.empty())
				<< "village " << v << " cannot be reached";
		}
	}
	// Without this a directory with no maps would pass, as the loop would check nothing.
	EXPECT_GE(maps, 2);
}

} // namespace
