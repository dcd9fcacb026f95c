#define GETTEXT_DOMAIN "korvane-editor"

#include "editor/map_manip.hpp"

#include "base/config.hpp"
#include "base/gettext.hpp"
#include "base/kvl_exception.hpp"
#include "map/map.hpp"

#include <algorithm>
#include <cstdlib>
#include <iostream>

namespace map_editor {

namespace {

/** A new cell of NONE_TERRAIN would corrupt the map: stop, in every build. */
void check_cell(bool holds, const char* text)
{
	if(!holds) {
		std::cerr << "Assertion failed: " << text << '\n';
		std::abort();
	}
}

[[noreturn]] void too_big(std::size_t requested, std::size_t maximum)
{
	throw gamemap::incorrect_format_exception(
		std::string(_("Can't resize the map, the requested size is bigger than the maximum, size="))
		+ std::to_string(requested) + _(" maximum=") + std::to_string(maximum));
}

/** The cell to put where smart expansion copies @a cell; the background when there is nothing to copy. */
const t_translation::terrain_code& copied(const map_tiles& tiles, const t_translation::terrain_code* cell)
{
	return cell != nullptr ? *cell : tiles.background;
}

/** The map text of @a tiles with @a map's header and its starting positions that lie on the new board. */
std::string tiles_text(const gamemap& map, const map_tiles& tiles)
{
	const int border = map.border_size();
	const int width = static_cast<int>(tiles.columns.size()) - 2 * border;
	const int height = static_cast<int>(tiles.rows) - 2 * border;
	t_translation::starting_positions positions;
	// Slot 0 is no player's: map text cannot carry it.
	for(int n = 1; n < gamemap::STARTING_POSITIONS; ++n) {
		const map_location& at = map.starting_position(n);
		if(at.x >= 0 && at.y >= 0 && at.x < width && at.y < height) {
			positions[n] = t_translation::coordinate{at.x + border, at.y + border};
		}
	}
	return "border_size=" + std::to_string(border) + "\nusage=" + (map.usage() == gamemap::usage_map ? "map" : "mask")
		   + "\n\n" + t_translation::write_game_map(tiles.columns, positions);
}

/** @a map takes the text of @a tiles, which is returned. */
std::string take_tiles(gamemap& map, const map_tiles& tiles)
{
	std::string text = tiles_text(map, tiles);
	map.read(text);
	return text;
}

} // namespace

std::vector<map_location> hexes_within_radius(const gamemap& map, const map_location& centre, unsigned radius)
{
	std::vector<map_location> hexes{centre};
	// The order of the walk is what a brush paints in and what undo records.
	static const map_location::direction walk[] = {map_location::south_east, map_location::south,
		map_location::south_west, map_location::north_west, map_location::north, map_location::north_east};
	for(unsigned d = 1; d < radius; ++d) {
		map_location at = centre.get_direction(map_location::north, static_cast<int>(d));
		for(const map_location::direction dir : walk) {
			for(unsigned step = 0; step < d; ++step) {
				at = at.get_direction(dir);
				if(map.on_board(at, true)) {
					hexes.push_back(at);
				}
			}
		}
	}
	return hexes;
}

namespace {

/** The area of same_terrain_area in location order; a grid of visited cells keeps big fills fast. */
std::vector<map_location> terrain_area(const gamemap& map, const map_location& start)
{
	if(!map.on_board(start, true)) {
		return {start};
	}
	const int border = map.border_size();
	const int columns = map.full_width(), rows = map.full_height();
	const auto index = [&](const map_location& l) {
		return static_cast<std::size_t>(l.x + border) * static_cast<std::size_t>(rows)
			   + static_cast<std::size_t>(l.y + border);
	};
	const t_translation::terrain_code matched = map.get_terrain(start);
	std::vector<bool> in_area(static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows), false);
	std::vector<map_location> pending{start};
	in_area[index(start)] = true;
	std::size_t count = 1;
	while(!pending.empty()) {
		const map_location at = pending.back();
		pending.pop_back();
		map_location adj[6];
		hex_neighbours(at, adj);
		for(const map_location& a : adj) {
			if(map.on_board(a, true) && !in_area[index(a)] && map.get_terrain(a) == matched) {
				in_area[index(a)] = true;
				pending.push_back(a);
				++count;
			}
		}
	}
	std::vector<map_location> area;
	area.reserve(count);
	for(int x = 0; x < columns; ++x) {
		for(int y = 0; y < rows; ++y) {
			const map_location l(x - border, y - border);
			if(in_area[index(l)]) {
				area.push_back(l);
			}
		}
	}
	return area;
}

} // namespace

std::set<map_location> same_terrain_area(const gamemap& map, const map_location& start)
{
	const std::vector<map_location> area = terrain_area(map, start);
	return std::set<map_location>(area.begin(), area.end());
}

void flood_fill(gamemap& map, const map_location& start, const t_translation::terrain_code& fill,
	std::vector<fill_log_entry>* log)
{
	const t_translation::terrain_code old = map.get_terrain(start);
	if(old == fill || !map.on_board(start, true)) {
		return;
	}
	const std::vector<map_location> area = terrain_area(map, start);
	if(log != nullptr) {
		log->reserve(log->size() + area.size());
	}
	for(const map_location& l : area) {
		if(log != nullptr) {
			log->push_back(fill_log_entry{l, old});
		}
		map.set_terrain(l, fill);
	}
}

map_tiles tiles_of(const gamemap& map, const t_translation::terrain_code& background)
{
	map_tiles tiles;
	tiles.background = background;
	const int border = map.border_size();
	if(map.full_width() == 0) {
		// An empty map (an unreadable file opens as one) is a board of no hexes in its ring.
		tiles.rows = static_cast<std::size_t>(2 * border);
		tiles.columns.assign(tiles.rows, t_translation::terrain_list(tiles.rows, background));
		return tiles;
	}
	tiles.rows = static_cast<std::size_t>(map.full_height());
	tiles.columns.resize(static_cast<std::size_t>(map.full_width()));
	for(int x = 0; x < map.full_width(); ++x) {
		t_translation::terrain_list& column = tiles.columns[static_cast<std::size_t>(x)];
		column.reserve(tiles.rows);
		for(int y = 0; y < map.full_height(); ++y) {
			column.push_back(map.get_terrain(map_location(x - border, y - border)));
		}
	}
	return tiles;
}

namespace {

/** A new column: @a filler, or with smart expansion (NONE_TERRAIN) the cells of @a source, when there is one. */
t_translation::terrain_list new_column(const map_tiles& tiles, const t_translation::terrain_code& filler,
	const t_translation::terrain_list* source)
{
	t_translation::terrain_list column(tiles.rows);
	for(std::size_t y = 0; y < tiles.rows; ++y) {
		column[y] =
			filler != t_translation::NONE_TERRAIN ? filler : copied(tiles, source != nullptr ? &(*source)[y] : nullptr);
		check_cell(column[y] != t_translation::NONE_TERRAIN, "one_row[y] != t_translation::NONE_TERRAIN");
	}
	return column;
}

/** A new cell of a row: @a filler, or with smart expansion a copy of @a source, when there is one. */
t_translation::terrain_code new_cell(const map_tiles& tiles, const t_translation::terrain_code& filler,
	const t_translation::terrain_code* source)
{
	const t_translation::terrain_code terrain = filler != t_translation::NONE_TERRAIN ? filler : copied(tiles, source);
	check_cell(terrain != t_translation::NONE_TERRAIN, "terrain != t_translation::NONE_TERRAIN");
	return terrain;
}

} // namespace

void expand_map_right(map_tiles& tiles, std::size_t count, const t_translation::terrain_code& filler)
{
	// Copies of the columns counted from the left; taken by index, since appending may move them.
	for(std::size_t k = 0; k < count; ++k) {
		t_translation::terrain_list column =
			new_column(tiles, filler, k < tiles.columns.size() ? &tiles.columns[k] : nullptr);
		tiles.columns.push_back(std::move(column));
	}
}

void expand_map_left(map_tiles& tiles, std::size_t count, const t_translation::terrain_code& filler)
{
	for(std::size_t k = 0; k < count; ++k) {
		t_translation::terrain_list column =
			new_column(tiles, filler, tiles.columns.empty() ? nullptr : &tiles.columns.front());
		tiles.columns.insert(tiles.columns.begin(), std::move(column));
	}
}

void expand_map_bottom(map_tiles& tiles, std::size_t count, const t_translation::terrain_code& filler)
{
	for(std::size_t k = 0; k < count; ++k) {
		for(t_translation::terrain_list& column : tiles.columns) {
			column.push_back(new_cell(tiles, filler, k < column.size() ? &column[k] : nullptr));
		}
		++tiles.rows;
	}
}

void expand_map_top(map_tiles& tiles, std::size_t count, const t_translation::terrain_code& filler)
{
	for(std::size_t k = 0; k < count; ++k) {
		for(t_translation::terrain_list& column : tiles.columns) {
			const t_translation::terrain_code terrain =
				new_cell(tiles, filler, column.empty() ? nullptr : &column.front());
			column.insert(column.begin(), terrain);
		}
		++tiles.rows;
	}
}

void shrink_map_right(map_tiles& tiles, std::size_t count)
{
	if(count > tiles.columns.size()) {
		too_big(count, tiles.columns.size());
	}
	tiles.columns.resize(tiles.columns.size() - count);
}

void shrink_map_left(map_tiles& tiles, std::size_t count)
{
	if(count > tiles.columns.size()) {
		too_big(count, tiles.columns.size());
	}
	tiles.columns.erase(tiles.columns.begin(), tiles.columns.begin() + static_cast<std::ptrdiff_t>(count));
}

void shrink_map_bottom(map_tiles& tiles, std::size_t count)
{
	if(count > tiles.rows) {
		too_big(count, tiles.rows);
	}
	for(t_translation::terrain_list& column : tiles.columns) {
		column.resize(column.size() - count);
	}
	tiles.rows -= count;
}

void shrink_map_top(map_tiles& tiles, std::size_t count)
{
	if(count > tiles.rows) {
		too_big(count, tiles.rows);
	}
	for(t_translation::terrain_list& column : tiles.columns) {
		column.erase(column.begin(), column.begin() + static_cast<std::ptrdiff_t>(count));
	}
	tiles.rows -= count;
}

std::string resize_map(gamemap& map, unsigned width, unsigned height, int x_offset, int y_offset, bool smart,
	const t_translation::terrain_code& filler)
{
	if(static_cast<int>(width) == map.width() && static_cast<int>(height) == map.height() && x_offset == 0
		&& y_offset == 0) {
		return "";
	}
	// Where smart expansion has no cell to copy, the filler stands in.
	map_tiles tiles = tiles_of(map, filler);
	const t_translation::terrain_code cell = smart ? t_translation::NONE_TERRAIN : filler;
	check_cell(cell != t_translation::NONE_TERRAIN || smart, "terrain != t_translation::NONE_TERRAIN");

	const long long dw = static_cast<long long>(width) - map.width() + x_offset;
	const long long dh = static_cast<long long>(height) - map.height() + y_offset;
	const auto count = [](long long n) { return static_cast<std::size_t>(n < 0 ? -n : n); };
	if(dw > 0) {
		expand_map_right(tiles, count(dw), cell);
	} else if(dw < 0) {
		shrink_map_right(tiles, count(dw));
	}
	if(dh > 0) {
		expand_map_bottom(tiles, count(dh), cell);
	} else if(dh < 0) {
		shrink_map_bottom(tiles, count(dh));
	}
	if(x_offset < 0) {
		expand_map_left(tiles, count(x_offset), cell);
	} else if(x_offset > 0) {
		shrink_map_left(tiles, count(x_offset));
	}
	if(y_offset < 0) {
		expand_map_top(tiles, count(y_offset), cell);
	} else if(y_offset > 0) {
		shrink_map_top(tiles, count(y_offset));
	}

	if(x_offset != 0 || y_offset != 0) {
		for(int n = 0; n < gamemap::STARTING_POSITIONS; ++n) {
			const map_location& at = map.starting_position(n);
			if(at != map_location::null_location) {
				map.set_starting_position(n, map_location(at.x - x_offset, at.y - y_offset));
			}
		}
	}
	return take_tiles(map, tiles);
}

void swap_starting_positions(gamemap& map, const map_location& a, const map_location& b)
{
	const int on_a = map.is_starting_position(a);
	const int on_b = map.is_starting_position(b);
	if(on_a >= 0) {
		map.set_starting_position(on_a + 1, b);
	}
	if(on_b >= 0) {
		map.set_starting_position(on_b + 1, a);
	}
}

std::string flip_map(gamemap& map, flip_axis axis)
{
	if(axis != FLIP_X && axis != FLIP_Y) {
		return "";
	}
	if(map.full_width() == 0) {
		// No column to flip: the map stays as it is.
		return map.write();
	}
	map_tiles tiles = tiles_of(map, t_translation::NONE_TERRAIN);
	const int border = map.border_size();
	const auto at = [border](std::size_t column, std::size_t cell) {
		return map_location(static_cast<int>(column) - border, static_cast<int>(cell) - border);
	};
	const auto swap_cells = [&](std::size_t c1, std::size_t y1, std::size_t c2, std::size_t y2) {
		std::swap(tiles.columns[c1][y1], tiles.columns[c2][y2]);
		swap_starting_positions(map, at(c1, y1), at(c2, y2));
	};
	// A mirror keeps every column's parity, since odd map columns sit half a
	// hex lower than even ones: otherwise the picture tears apart column by
	// column. The one cell of a column (or the one column) that has no mirror
	// hex on the map stays where it is, so the size is kept and a second flip
	// gives the map back.
	if(axis == FLIP_X) {
		for(std::size_t c = 0; c < tiles.columns.size(); ++c) {
			const bool lower = (at(c, 0).x & 1) != 0;
			const std::size_t s = tiles.rows - (lower && tiles.rows > 0 ? 1 : 0);
			for(std::size_t i = 0; i < s / 2; ++i) {
				swap_cells(c, i, c, s - 1 - i);
			}
		}
	} else {
		const std::size_t n = tiles.columns.size();
		// Column c and column m - c change places, m even.
		const std::size_t m = n % 2 == 1 ? n - 1 : n;
		for(std::size_t i = m + 1 - n; i < m - i; ++i) {
			for(std::size_t y = 0; y < tiles.rows; ++y) {
				swap_cells(i, y, m - i, y);
			}
		}
	}
	return take_tiles(map, tiles);
}

std::string make_filled_map_text(int width, int height, const t_translation::terrain_code& terrain)
{
	const t_translation::terrain_map cells(static_cast<std::size_t>(std::max(width, 0)),
		t_translation::terrain_list(static_cast<std::size_t>(std::max(height, 0)), terrain));
	return gamemap::default_map_header + t_translation::write_game_map(cells, t_translation::starting_positions());
}

bool is_valid_map_text(const std::string& text, const config& game_config)
{
	try {
		const gamemap map(game_config, text);
		return map.width() != 0 && map.height() != 0;
	} catch(const gamemap::incorrect_format_exception&) {
		return false;
	} catch(const tkvl_exception& e) {
		std::cerr << "KVL exception:\nUser message: " << e.user_message << "\nDev message: " << e.dev_message << '\n';
		return false;
	} catch(const config::error&) {
		// A header that is no KVL at all, as in most scenario texts.
		return false;
	}
}

int editor_rand()
{
	return std::rand();
}

} // namespace map_editor
