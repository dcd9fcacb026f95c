// Map labels come from saves, scenarios and a peer's label command. The input
// is KVL text whose [label] children are read as a save's labels (with and
// without "$" variables), then each placed again through set_label as the
// replay does, with its colour text. The set is written, read back and
// written again: both writings must be equal, every hex must lie on the map
// or its border and every text must hold at most 32 characters (128 bytes).
// Nothing may crash or hang.

#include "base/binary_paths.hpp"
#include "base/config.hpp"
#include "base/log.hpp"
#include "display/map_label.hpp"
#include "fuzz_screen.hpp"
#include "fuzz_support.hpp"
#include "map/map.hpp"
#include "media/events.hpp"
#include "media/floating_label.hpp"
#include "media/font.hpp"
#include "media/video.hpp"
#include "serialization/interpolate.hpp"
#include "serialization/unicode.hpp"
#include "support/terrain_cfg.hpp"
#include "support/terrain_display.hpp"

#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

struct screen : fuzz::dummy_screen
{
	screen() : dummy_screen(800, 600) {}
	font::floating_label_context labels;
	gamemap map{korvane::test::terrain_graphics_cfg(), korvane::test::uniform_map(8, 6)};
	korvane::test::terrain_display disp{video, map};
};

void check_set(const map_labels& set, const gamemap& map)
{
	for(const auto& team_labels : set.labels()) {
		for(const auto& entry : team_labels.second) {
			fuzz::check(map.on_board(entry.first, true));
			fuzz::check(entry.second->location() == entry.first);
			fuzz::check(entry.second->team_name() == team_labels.first);
			const std::string& text = entry.second->text();
			fuzz::check(text.size() <= 4 * map_labels::get_max_chars());
			fuzz::check(utils::string_to_wstring(text).size() <= map_labels::get_max_chars());
		}
	}
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
	static screen s;
	if(size > 1 << 16) {
		return 0;
	}
	config cfg;
	if(!fuzz::read_kvl_input(cfg, data, size)) {
		return 0;
	}
	map_labels& labels = s.disp.labels();
	labels.read(cfg);
	check_set(labels, s.map);

	utils::string_map symbols;
	symbols["name"] = translatable_string("Ford of the $name");
	symbols["colour"] = translatable_string("10,20,30");
	const utils::string_map_variable_set vars(symbols);
	try {
		labels.read(cfg, &vars);
	} catch(const utils::text_too_long&) {
	}
	check_set(labels, s.map);

	for(const config* child : cfg.get_children("label")) {
		SDL_Color colour = terrain_label::default_colour;
		terrain_label::colour_from_text((*child)["colour"].str(), colour);
		const terrain_label* l = labels.set_label(map_location::from_config(*child), (*child)["text"].str(),
			(*child)["team_name"].str(), colour);
		if(l != nullptr) {
			config record;
			l->write(record);
		}
	}
	check_set(labels, s.map);

	config written;
	labels.write(written);
	map_labels copy(s.disp, written, s.map, nullptr, nullptr);
	config again;
	copy.write(again);
	fuzz::check(again == written);
	labels.clear("");
	return 0;
}
