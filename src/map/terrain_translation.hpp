#pragma once

// Terrain codes: two layers (base and overlay) of up to four bytes each,
// packed into integers so that codes compare, sort and index as numbers.
// Text form: the base, optionally "^" and the overlay ("Gg", "Gg^Ff").

#include "base/message_error.hpp"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace t_translation {

/** Up to four bytes of text, the first byte highest. */
typedef std::uint32_t t_layer;

/** No layer: the overlay of a code without one, and the layer of an empty text. */
inline constexpr t_layer EMPTY_LAYER = 0xFFFFFFFF;
/** The layer "*". */
inline constexpr t_layer WILDCARD_LAYER = 0x2A000000;

/** The layer of a short literal; used for the named codes below. */
constexpr t_layer literal_layer(const char* s)
{
	t_layer r = 0;
	int i = 0;
	for(; i < 4 && s[i] != '\0'; ++i) {
		r |= static_cast<t_layer>(static_cast<unsigned char>(s[i])) << (24 - 8 * i);
	}
	return i == 0 ? EMPTY_LAYER : r;
}

struct terrain_code
{
	/** The null code (0, EMPTY_LAYER). */
	constexpr terrain_code() : base(0), overlay(EMPTY_LAYER) {}
	constexpr terrain_code(t_layer b, t_layer o) : base(b), overlay(o) {}
	/** From layer texts; a text of more than four bytes is a data error (tkvl_exception). */
	terrain_code(const std::string& b, const std::string& o);
	explicit terrain_code(const std::string& b, t_layer o = EMPTY_LAYER);

	t_layer base;
	t_layer overlay;
};

constexpr bool operator==(const terrain_code& a, const terrain_code& b)
{
	return a.base == b.base && a.overlay == b.overlay;
}
constexpr bool operator!=(const terrain_code& a, const terrain_code& b) { return !(a == b); }
/** By base, then overlay: the key order of every table keyed by code. */
constexpr bool operator<(const terrain_code& a, const terrain_code& b)
{
	return a.base < b.base || (a.base == b.base && a.overlay < b.overlay);
}
/** ANDs layer by layer (wildcard masks). */
constexpr terrain_code operator&(const terrain_code& a, const terrain_code& b)
{
	return terrain_code(a.base & b.base, a.overlay & b.overlay);
}

typedef std::vector<terrain_code> terrain_list;
/** A game map body is [column][row]; a builder map [row][column]. */
typedef std::vector<std::vector<terrain_code>> terrain_map;

/** A cell of a map body, border cells counted as ordinary ones. */
struct coordinate
{
	int x;
	int y;
};

/** Starting position number -> cell. */
typedef std::map<int, coordinate> starting_positions;

/** A pattern list with its wildcard masks worked out once. */
struct terrain_match
{
	terrain_match();
	terrain_match(const std::string& str, const t_layer filler = EMPTY_LAYER);
	terrain_match(const terrain_code& tcode);

	terrain_list terrain;
	terrain_list mask;
	terrain_list masked_terrain;
	bool has_wildcard;
	bool is_empty;
};

/** The error of a map body that cannot be read. */
struct error : message_error
{
	explicit error(const std::string& msg) : message_error(msg) {}
};

/** No terrain: the null code; no cell of a map may hold it. */
inline constexpr terrain_code NONE_TERRAIN{};
inline constexpr terrain_code OFF_MAP_CODE{literal_layer("_off"), literal_layer("_usr")};
inline constexpr terrain_code VOID_CODE{literal_layer("_s"), EMPTY_LAYER};
inline constexpr terrain_code FOG_CODE{literal_layer("_f"), EMPTY_LAYER};
inline constexpr terrain_code CASTLE_CODE{literal_layer("Ch"), EMPTY_LAYER};
inline constexpr terrain_code KEEP_CODE{literal_layer("Kh"), EMPTY_LAYER};
inline constexpr terrain_code SHALLOW_WATER_CODE{literal_layer("Ww"), EMPTY_LAYER};
inline constexpr terrain_code DEEP_WATER_CODE{literal_layer("Wo"), EMPTY_LAYER};
inline constexpr terrain_code GRASS_CODE{literal_layer("Gg"), EMPTY_LAYER};
inline constexpr terrain_code FOREST_CODE{literal_layer("Gg"), literal_layer("Ff")};
inline constexpr terrain_code MOUNTAIN_CODE{literal_layer("Mm"), EMPTY_LAYER};
inline constexpr terrain_code HILL_CODE{literal_layer("Hh"), EMPTY_LAYER};
inline constexpr terrain_code CAVE_WALL_CODE{literal_layer("Xu"), EMPTY_LAYER};
inline constexpr terrain_code CAVE_CODE{literal_layer("Uu"), EMPTY_LAYER};
inline constexpr terrain_code CAVE_VILLAGE_CODE{literal_layer("Uu"), literal_layer("Vu")};
inline constexpr terrain_code CAVE_CASTLE_CODE{literal_layer("Cud"), EMPTY_LAYER};
inline constexpr terrain_code CAVE_KEEP_CODE{literal_layer("Kud"), EMPTY_LAYER};
/** Markers in alias lists: from here on the best ("+") or the worst ("-") value counts. */
inline constexpr terrain_code PLUS_CODE{literal_layer("+"), EMPTY_LAYER};
inline constexpr terrain_code MINUS_CODE{literal_layer("-"), EMPTY_LAYER};
/** Negation and end markers in match patterns. */
inline constexpr terrain_code NOT_CODE{literal_layer("!"), EMPTY_LAYER};
inline constexpr terrain_code STAR_CODE{literal_layer("*"), EMPTY_LAYER};

/** Packs a layer text; more than four bytes is a data error (tkvl_exception). */
t_layer string_to_layer_(const std::string& str);

/**
 * Reads one map cell: an optional start number and a space, then the code.
 * Unreadable text is reported in the data problem stream and reads as VOID_CODE.
 * @a start_position is only written when a number is read.
 */
terrain_code string_to_code_(const std::string& str, int& start_position, const t_layer filler);

/** One code; unreadable text reads as VOID_CODE (and is reported). */
terrain_code read_terrain_code(const std::string& str, const t_layer filler = EMPTY_LAYER);

/** The text of a code, preceded by "<n> " when @a start_position is 1 or more. */
std::string code_to_string_(const terrain_code& tcode, const int start_position);
std::string write_terrain_code(const terrain_code& tcode);

/** A comma list; empty pieces read as the null code. */
terrain_list read_list(const std::string& str, const t_layer filler = EMPTY_LAYER);
/** Joined by ", ". */
std::string write_list(const terrain_list& list);

/** The most cells of a map body's row or column: the largest board and its border ring. */
constexpr std::size_t max_map_cells_per_side = 1002;

/**
 * A game map body, [column][row], with the start numbers of its cells in
 * @a starting_positions. Throws error("Map not a rectangle.") when rows differ
 * and error("Map is larger than 1000x1000") past max_map_cells_per_side,
 * both before a cell too many is stored.
 */
terrain_map read_game_map(std::string_view str, starting_positions& starting_positions);

/** The text of a body; each cell padded to 12 bytes, a listed start number written once. */
std::string write_game_map(const terrain_map& map, starting_positions starting_positions);

/** The small map of a terrain graphics rule, [row][column]: anchor numbers and one-byte cells. */
terrain_map read_builder_map(const std::string& str);

bool terrain_matches(const terrain_code& src, const terrain_code& dest);
bool terrain_matches_list(const terrain_code& src, const terrain_list& dest);
bool terrain_matches(const terrain_code& src, const terrain_match& dest);

bool contains_wildcard(const terrain_code& tcode);
bool contains_wildcard(const terrain_list& list);
/** Per layer: 0, 0xFF000000, 0xFFFF0000 or 0xFFFFFF00 from the first "*" on, else all ones. */
terrain_code wildcard_mask(const terrain_code& tcode);

} // namespace t_translation
