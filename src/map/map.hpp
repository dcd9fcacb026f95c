#pragma once

// The hex map of a scenario: terrain codes of the board and its border ring,
// starting positions, villages and the terrain types that give codes meaning.
//
// Map text: a KVL header ("usage", "border_size"), a blank line, then the
// body of t_translation::read_game_map.

#include "base/message_error.hpp"
#include "map/location.hpp"
#include "map/terrain.hpp"
#include "map/terrain_translation.hpp"

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

class config;

class gamemap
{
public:
	typedef map_location location;

	/** Stored in map text as "map" or "mask". */
	enum map_usage { usage_map = 0, usage_mask = 1 };

	/** Map text that cannot be loaded. */
	struct incorrect_format_exception : message_error
	{
		explicit incorrect_format_exception(const std::string& msg) : message_error(msg) {}
	};

	/** The header the random map generators put before their bodies. */
	static const std::string default_map_header;

	/** The most columns or rows of a board that the map generators make and the game plays. */
	static constexpr int max_board_size = static_cast<int>(t_translation::max_map_cells_per_side) - 2;

	/** Slot n belongs to side n; map text fills 1 to 9. */
	static const int STARTING_POSITIONS = 10;

	/**
	 * Takes the terrain types from the [terrain] children of @a cfg, then reads
	 * @a data. Throws incorrect_format_exception, tkvl_exception (no header, a
	 * border that does not fit the usage) or config::error (a header that is no KVL).
	 */
	gamemap(const config& cfg, const std::string& data);

	/** Replaces the map with @a data; on an error the map is left as it was. */
	void read(const std::string& data);
	/** The map text; a starting position off the board proper is not written. */
	std::string write() const;

	/**
	 * Lays @a m over this map with its top left hex at (@a x, @a y), following
	 * the [rule] children of @a rules; fog and void cells of the mask are transparent.
	 */
	void overlay(const gamemap& m, const config& rules, int x, int y);

	/** Size of the board proper, without the border. */
	int width() const { return width_; }
	int height() const { return height_; }
	int border_size() const { return border_size_; }
	int full_width() const { return full_width_; }
	int full_height() const { return full_height_; }
	map_usage usage() const { return map_usage_; }

	bool on_board(const location& loc, bool include_border = false) const;

	/** The code of any location: stored on the board and its border, extended outwards beyond it. */
	t_translation::terrain_code get_terrain(const location& loc) const;
	/** Drops the cached terrain of @a loc beyond the border ring; the next get_terrain works it out again. */
	void forget_border_terrain(const location& loc) const { border_cache_.erase(loc); }
	/** Changes a hex of the board or its border; others are left alone. */
	void set_terrain(const location& loc, const t_translation::terrain_code& terrain);
	/** Sets "terrain" of @a cfg to the code of @a loc. */
	void write_terrain(const location& loc, config& cfg) const;

	/** The declared type of @a terrain, or the shared void record for codes nobody declared. */
	const terrain_type& get_terrain_info(const t_translation::terrain_code& terrain) const;
	const terrain_type& get_terrain_info(const location& loc) const { return get_terrain_info(get_terrain(loc)); }
	/** The alias lists of @a terrain's type; an undeclared code stands for itself alone. */
	const t_translation::terrain_list& underlying_mvt_terrain(const t_translation::terrain_code& terrain) const;
	const t_translation::terrain_list& underlying_def_terrain(const t_translation::terrain_code& terrain) const;
	const t_translation::terrain_list& underlying_union_terrain(const t_translation::terrain_code& terrain) const;

	bool is_village(const location& loc) const { return get_terrain_info(loc).is_village(); }
	bool is_castle(const location& loc) const { return get_terrain_info(loc).is_castle(); }
	bool is_keep(const location& loc) const { return get_terrain_info(loc).is_keep(); }

	/** Slot @a n (0 to 9), the null location for any other number. */
	const location& starting_position(int n) const;
	/** Sets slot @a side (0 to 9); other numbers are ignored. */
	void set_starting_position(int side, const location& loc);
	/** The 0-based side whose slot (1 to 9) holds @a loc, or -1. */
	int is_starting_position(const location& loc) const;
	/** The number of set slots from slot 1 up to the first unset one. */
	int num_valid_starting_positions() const;

	/** Terrain code -> weight, hexes near the centre counting more; computed once. */
	const std::map<t_translation::terrain_code, std::uint32_t>& get_weighted_terrain_frequencies() const;

	/** Every village hex of the board proper. */
	const std::vector<location>& villages() const { return villages_; }
	/** The codes of all declared terrain types, in declaration order. */
	const t_translation::terrain_list& terrain_codes() const { return terrain_codes_; }

private:
	const t_translation::terrain_list& self_list(const t_translation::terrain_code& terrain) const;

	std::vector<std::vector<t_translation::terrain_code>> columns_;
	std::array<location, STARTING_POSITIONS> start_slots_;
	t_translation::terrain_list terrain_codes_;
	std::map<t_translation::terrain_code, terrain_type> terrain_table_;
	std::vector<location> villages_;
	mutable std::map<location, t_translation::terrain_code> border_cache_;
	mutable std::map<t_translation::terrain_code, std::uint32_t> frequency_cache_;
	/** One-entry alias lists of undeclared codes; entries are never replaced, so references stay valid. */
	mutable std::map<t_translation::terrain_code, t_translation::terrain_list> undeclared_aliases_;
	int width_;
	int height_;
	int full_width_;
	int full_height_;
	int border_size_;
	map_usage map_usage_;
};
