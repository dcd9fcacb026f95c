// The load dialog over hostile save summaries: the index of an earlier run
// and the save files are the user's to damage. The input is a KVL document of
// [save] entries (an index entry each: "save" its name, "time" its
// modification time, "filter" a text for the filter box, "file" or a [file]
// child the save file itself), or, when it is no KVL, the map text of one
// entry. Each save is shown in the rows and the preview pane (its leader, its
// minimap, its summary, drawn off-screen), filtered and then deleted. Nothing
// may crash or hang, and the filter's row map, the saves list and the
// summaries stay in step.

#include "fuzz_screen.hpp"
#include "fuzz_support.hpp"

#include "base/config.hpp"
#include "base/filesystem.hpp"
#include "base/log.hpp"
#include "commands/load_game_dialog.hpp"
#include "map/map.hpp"
#include "preferences/general.hpp"
#include "serialization/writer.hpp"
#include "sides/savegame.hpp"
#include "support/recording_map_screen.hpp"
#include "units/game_data.hpp"
#include "widgets/dialog.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using fuzz::check;

constexpr std::size_t max_saves = 8;
constexpr std::time_t now = 1798212900; // a Friday afternoon

struct environment : fuzz::dummy_screen
{
	environment() : dummy_screen(1024, 768)
	{
		fuzz::quiet_logs();
		fuzz::read_game_data(game_cfg);
		if(const config* units = game_cfg.child("units")) {
			data.set_config(*units);
		}
		fuzz::enter_scratch_dir("fuzz_save_preview");
		get_user_data_dir();
		preferences::set_ask_delete_saves(false);
		std::cerr.rdbuf(sink.rdbuf());
	}

	config game_cfg;
	game_data data;
	korvane::test::recording_map_screen disp{video};
	std::ostringstream sink;
};

environment& env()
{
	static environment e;
	return e;
}

/** The filter's lists agree with each other and with the saves list. */
void check_rows(const dialogs::load_game_filter_textbox& filter, std::size_t saves)
{
	check(filter.filtered_items().size() == filter.row_map().size());
	check(!filter.row_map().empty() && filter.row_map()[0] == 0);
	for(const int row : filter.row_map()) {
		check(row >= 0 && static_cast<std::size_t>(row) <= saves);
	}
	for(int s = -1; s <= static_cast<int>(saves) + 1; ++s) {
		const int index = filter.get_save_index(s);
		check(index >= -1 && index < static_cast<int>(saves));
	}
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
	if(size > 16384) {
		return 0;
	}
	environment& e = env();
	const save_index_scope index;

	config doc;
	if(!fuzz::read_kvl_input(doc, data, size)) {
		config& only = doc.add_child("save");
		only["save"] = "fuzz";
		only["label"] = "fuzz";
		only["map_data"] = std::string(reinterpret_cast<const char*>(data), size);
	}

	std::vector<save_info> games;
	std::vector<std::string> filters;
	for(const config* entry : doc.get_children("save")) {
		if(games.size() == max_saves) {
			break;
		}
		const std::string name = (*entry)["save"].str();
		const std::time_t when = now - std::atoi((*entry)["time"].c_str());
		games.emplace_back(name, static_cast<int>(when));
		filters.push_back((*entry)["filter"].str());
		config summary(*entry, {"file"});
		if(is_valid_save_name(name)) {
			save_index_summary(name) = summary;
			std::string text = (*entry)["file"].str();
			if(const config* file = entry->child("file")) {
				std::ostringstream out;
				write_kvl(out, *file);
				text = out.str();
			}
			if(!text.empty()) {
				std::string file_name = name;
				save_name_to_file(file_name);
				try {
					write_file(get_saves_dir() + "/" + file_name, text);
				} catch(const io_exception&) {
				}
			}
		}
	}
	if(games.empty()) {
		return 0;
	}
	std::vector<config*> summaries;
	for(const save_info& g : games) {
		summaries.push_back(&save_index_summary(g.name));
	}

	gui::dialog dialog(e.disp, "Load Game", "Choose the game to load", gui::dialog::OK_CANCEL);
	auto* filter = new dialogs::load_game_filter_textbox(e.video, dialogs::load_game_rows(games, now), dialog);
	dialog.set_textbox(filter);
	filter->set_text("");
	check_rows(*filter, games.size());

	gamemap map(e.game_cfg, "");
	dialogs::save_preview_pane pane(e.video, e.game_cfg, &map, e.data, games, summaries, *filter);
	pane.set_location(10, 10);
	for(int s = 0; s < static_cast<int>(games.size()); ++s) {
		pane.set_selection(s);
		check(pane.index() == s);
		(void)pane.summary_text();
		pane.set_dirty();
		pane.draw();
	}

	// Each save's own filter text, then deleting the first row it keeps.
	dialogs::delete_save remove(e.disp, *filter, games, summaries);
	for(const std::string& text : filters) {
		filter->set_text(text);
		check_rows(*filter, games.size());
		pane.set_selection(0);
		pane.set_dirty();
		pane.draw();
		const std::size_t before = games.size();
		const int res = remove.button_pressed(0);
		check(res == -2 || res == -4);
		check(games.size() == (res == -4 ? before - 1 : before));
		check(summaries.size() == games.size());
		check_rows(*filter, games.size());
		if(games.empty()) {
			break;
		}
	}
	return 0;
}
