#pragma once

// The terrain graphics builder: the [terrain_graphics] rules of the game and
// of the level, read into a rule set, matched against a map, and the images
// each hex draws under units (background) and over them (foreground) for a
// time of day. Tiles refer to the rules' images; only the animations are
// copied, lazily, when a hex is asked for another time of day. Main thread only.

#include "map/location.hpp"
#include "map/terrain_translation.hpp"
#include "media/animated.hpp"
#include "media/image.hpp"

#include <algorithm>
#include <cassert>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

class config;
class gamemap;

class terrain_builder
{
public:
	/** The animations one hex draws in one of its two terrain layers. */
	typedef std::vector<animated<image::locator>> imagelist;

	/** The selector of terrain_images_at. */
	enum ADJACENT_TERRAIN_TYPE
	{
		ADJACENT_BACKGROUND = 0,
		ADJACENT_FOREGROUND = 1
	};

	/** The image of one time of day (the default one under the empty identifier). */
	struct image_variant
	{
		image_variant(const std::string& image_string, const std::string& tod);

		std::string image_string;
		animated<image::locator> image;
		std::string tod;
	};

	/** One image of a rule hex; base_y orders images within a layer. */
	struct hex_image
	{
		hex_image(int layer, int base_x, int base_y, bool rule_wide);

		int layer;
		int base_x;
		int base_y;
		std::map<std::string, image_variant> variants;
		/** Declared at rule level: one picture over all the rule's hexes, cut per hex. */
		bool rule_wide;
	};
	typedef std::vector<hex_image> rule_imagelist;

	/** One hex of a rule. */
	struct hex_constraint
	{
		hex_constraint() = default;
		hex_constraint(const map_location& l, const t_translation::terrain_match& t) : loc(l), terrain(t) {}

		map_location loc;
		t_translation::terrain_match terrain;
		std::vector<std::string> set_flag;
		std::vector<std::string> no_flag;
		std::vector<std::string> has_flag;
		rule_imagelist images;
		/** The three flag lists as the builder's interned names, filled when the rule is stored. */
		std::vector<const std::string*> set_ids;
		std::vector<const std::string*> no_ids;
		std::vector<const std::string*> has_ids;
	};
	/** By x, then y. */
	typedef std::map<map_location, hex_constraint> constraint_set;

	struct building_rule
	{
		constraint_set constraints;
		/** The fixed origin; (-1000, -1000) for none. */
		map_location location{-1000, -1000};
		int probability = -1;
		int precedence = 0;

		bool has_location() const { return location.x >= 0 && location.y >= 0; }
	};

	/** Ascending precedence, equal precedences in insertion order; node-based, so images keep their addresses. */
	typedef std::multimap<int, building_rule> rule_set;
	/** Anchor number -> relative location, equal numbers in reading order. */
	typedef std::multimap<int, map_location> anchor_list;

	/** The ordering key of an image in a tile: layer, then base_y. 64 bits, so no layer overflows it. */
	static long long image_key(const hex_image& img) { return img.layer * 100000LL + img.base_y + 50000; }

	/**
	 * The flags of a hex: names interned by the builder, kept sorted by address,
	 * so the fit test compares pointers and a rebuild reuses the storage.
	 */
	class flag_set
	{
	public:
		bool has(const std::string* f) const { return std::binary_search(v_.begin(), v_.end(), f); }
		void insert(const std::string* f)
		{
			const auto at = std::lower_bound(v_.begin(), v_.end(), f);
			if(at == v_.end() || *at != f) {
				v_.insert(at, f);
			}
		}
		/** By name, for callers outside the builder. */
		std::size_t count(const std::string& f) const
		{
			return std::any_of(v_.begin(), v_.end(), [&](const std::string* n) { return *n == f; }) ? 1 : 0;
		}
		std::set<std::string> names() const
		{
			std::set<std::string> out;
			for(const std::string* n : v_) {
				out.insert(*n);
			}
			return out;
		}
		void clear() { v_.clear(); }
		std::size_t size() const { return v_.size(); }

	private:
		std::vector<const std::string*> v_;
	};

	struct tile
	{
		/** Back to a new tile: no flags, no images, "invalid_tod". */
		void clear();
		/** Rebuilds both lists for @a tod from ordered_images. */
		void refresh_image_cache(const std::string& tod);
		void cache_image(const std::string& tod, const hex_image& img);

		flag_set flags;
		/** By key, equal keys in insertion order; the images belong to the rule set. */
		std::vector<std::pair<long long, const hex_image*>> ordered_images;
		imagelist foreground;
		imagelist background;
		std::string cached_tod = "invalid_tod";
	};

	/** The tiles of the map plus a border of two hexes on every side. */
	class tile_map
	{
	public:
		tile_map(int w, int h);
		bool on_map(const map_location& loc) const
		{
			return loc.x >= -2 && loc.y >= -2 && loc.x <= w_ + 1 && loc.y <= h_ + 1;
		}
		tile& operator[](const map_location& loc) { return tiles_[index(loc)]; }
		const tile& operator[](const map_location& loc) const { return tiles_[index(loc)]; }
		/** The element of a hex on the tile map. */
		std::size_t index(const map_location& loc) const
		{
			assert(on_map(loc));
			return static_cast<std::size_t>(loc.x + 2) + static_cast<std::size_t>(loc.y + 2) * (w_ + 4);
		}
		std::size_t size() const { return tiles_.size(); }
		void clear();

	private:
		std::vector<tile> tiles_;
		int w_;
		int h_;
	};

	/** By code (base, then overlay), each list column by column. */
	typedef std::map<t_translation::terrain_code, std::vector<map_location>> terrain_index;

	/**
	 * Reads the rules of @a cfg, then of @a level, adds the off-map rule for
	 * "terrain/" + @a offmap_image + ".png" and builds @a map, which must
	 * outlive the builder.
	 */
	terrain_builder(const config& cfg, const config& level, const gamemap& map, const std::string& offmap_image);
	terrain_builder(const terrain_builder&) = delete;
	terrain_builder& operator=(const terrain_builder&) = delete;

	/**
	 * The background (selector 0) or foreground (selector 1) list of @a loc
	 * at @a tod; null off the tile map, for another selector or an empty list.
	 * Valid until the tile's lists are rebuilt.
	 */
	const imagelist* terrain_images_at(const map_location& loc, const std::string& tod, int selector);

	/** Advances the hex's animations; whether any of them needed a new frame. */
	bool advance_hex_animations(const map_location& loc);

	/** The map editor's quick rebuild: the hex shows its terrain's symbol image until another time of day is asked. */
	void rebuild_terrain(const map_location& loc);
	/** Clears every tile and the index and builds again; the rules stay. */
	void rebuild_all();

	/** Reads every [terrain_graphics] child of @a cfg into the rule set. */
	void parse_config(const config& cfg);
	/** Reads the rule that puts "terrain/" + @a image + ".png" on hexes off the map. */
	void add_off_map_image_rule(const std::string& image);

	const rule_set& rules() const { return building_rules_; }
	const tile_map& tiles() const { return tile_map_; }

	/** The 0..99 value that a rule's probability is tested against. */
	static unsigned probability_hash(int x, int y, int rule_index);

	/** The rule hex turned by @a angle 60-degree steps clockwise (before normalisation). */
	static hex_constraint rotate_constraint(const hex_constraint& constraint, int angle);
	/** The rule turned by @a angle, normalised, with its @R tokens replaced from @a rotations. */
	static building_rule make_rotated_rule(const building_rule& rule, int angle,
		const std::vector<std::string>& rotations);

private:
	void read_rule_map(const std::string& mapstring, building_rule& br, anchor_list& anchors,
		const config& global_images);
	void add_constraint(constraint_set& constraints, const map_location& loc, const t_translation::terrain_match& type,
		const config& global_images);
	void add_constraint(constraint_set& constraints, const map_location& loc, const config& cfg,
		const config& global_images);
	static void read_rule_images(rule_imagelist& images, const config& cfg, bool global, int dx, int dy);
	void store_rule(rule_set& rules, building_rule& rule);
	void store_rule(rule_set& rules, building_rule& rule, const std::string& rotations);
	static void replace_rule_tokens(building_rule& rule, const std::string& token, const std::string& replacement);
	static bool rule_images_exist(const building_rule& rule);
	static void prepare_rule_animations(building_rule& rule);

	void build_terrains();
	bool rule_fits(const building_rule& rule, const map_location& origin, int rule_index,
		const hex_constraint* chosen) const;
	void place_rule(const building_rule& rule, const map_location& origin);

	const gamemap& map_;
	tile_map tile_map_;
	terrain_index terrain_by_type_;
	/** Every flag name of the stored rules, once; tiles and rules point into it. */
	std::set<std::string> flag_names_;
	/** The map's code of every hex of the tile map, taken when building: the fit test reads it often. */
	std::vector<t_translation::terrain_code> codes_;
	rule_set building_rules_;
};

/** Replaces every @a token in @a s by @a replacement, left to right; an empty token changes nothing (logged). */
void replace_token(std::string& s, const std::string& token, const std::string& replacement);
