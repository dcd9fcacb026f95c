// The editor's flood fill of a 200x200 map of one terrain (every hex and the
// border ring change), beside a plain breadth-first fill of the same map that
// keeps no log and no order, in alternating rounds.
// Target: at most 2x the plain fill (the median of the rounds; 1.06 to 1.20
// measured), so that twice the work misses. It replaces the fill under 50 ms,
// a wall-clock figure that fills of 3.7 to 6.5 ms met seven times slower and
// that the machine's load decides.

#include "editor/map_manip.hpp"

#include "bench_support.hpp"

#include <cstdio>
#include <deque>
#include <fstream>
#include <string>
#include <vector>

namespace {

const int size = 200;

std::string filled_map(const char* code)
{
	std::string text = "border_size=1\nusage=map\n\n";
	for(int y = 0; y < size + 2; ++y) {
		for(int x = 0; x < size + 2; ++x) {
			text += x > 0 ? ", " : "";
			text += code;
		}
		text += '\n';
	}
	return text;
}

/** The textbook fill: a queue and a grid of visited hexes. */
void plain_fill(gamemap& map, const map_location& start, const t_translation::terrain_code& fill)
{
	const t_translation::terrain_code old = map.get_terrain(start);
	if(old == fill) {
		return;
	}
	const int rows = map.full_height();
	const auto index = [rows](const map_location& l) { return static_cast<std::size_t>((l.x + 1) * rows + l.y + 1); };
	std::vector<bool> seen(static_cast<std::size_t>(map.full_width() * rows), false);
	std::deque<map_location> queue{start};
	seen[index(start)] = true;
	while(!queue.empty()) {
		const map_location at = queue.front();
		queue.pop_front();
		map.set_terrain(at, fill);
		map_location adj[6];
		hex_neighbours(at, adj);
		for(const map_location& a : adj) {
			if(map.on_board(a, true) && !seen[index(a)] && map.get_terrain(a) == old) {
				seen[index(a)] = true;
				queue.push_back(a);
			}
		}
	}
}

} // namespace

int main()
{
	config terrain;
	{
		std::ifstream in(KORVANE_SOURCE_DIR "/data/core/terrain.cfg");
		read_kvl(terrain, in);
	}
	const t_translation::terrain_code grass = t_translation::read_terrain_code("Gg");
	const t_translation::terrain_code sand = t_translation::read_terrain_code("Ds");
	gamemap editor_map(terrain, filled_map("Gg"));
	gamemap plain_map(terrain, filled_map("Gg"));
	const map_location centre(size / 2, size / 2);
	std::size_t logged = 0;
	bool editor_sand = false, plain_sand = false;

	// Each pass fills the whole map with the other terrain, so every pass changes every hex.
	const bench::comparison c = bench::alternate(
		30,
		[&] {
			std::vector<map_editor::fill_log_entry> log;
			editor_sand = !editor_sand;
			map_editor::flood_fill(editor_map, centre, editor_sand ? sand : grass, &log);
			logged = log.size();
		},
		[&] {
			plain_sand = !plain_sand;
			plain_fill(plain_map, centre, plain_sand ? sand : grass);
		});
	std::printf("flood fill of %dx%d hexes of one terrain (%zu logged); best of 30 alternating rounds, ms\n", size,
		size, logged);
	std::printf("%12s %12s %7s\n", "flood_fill", "plain BFS", "ratio");
	std::printf("%12.3f %12.3f %7.2f\n", c.best_a() * 1e3, c.best_b() * 1e3, c.ratio());
	bench::targets gate;
	gate.check(c.ratio() <= 2.0, "at most 2x the plain fill");
	return gate.status();
}
