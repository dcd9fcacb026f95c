// The game's own data, read as the game reads it for each kind of game:
// every picture it names is there, every named unit carries its name where
// the units read it, every language offered has a catalogue, and every
// difficulty a campaign offers has its text.

#include "base/config.hpp"
#include "base/game_config.hpp"
#include "serialization/parser.hpp"
#include "serialization/preprocessor.hpp"
#include "serialization/string_utils.hpp"
#include "support/scopes.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

const std::filesystem::path source_dir = KORVANE_SOURCE_DIR;

/** The data tree with @a defines, as the game reads it; or another file or folder of it. */
config read_data(const std::vector<std::string>& defines, const std::string& from = "data/")
{
	korvane::test::data_dir_scope dd(KORVANE_SOURCE_DIR);
	preproc_map map;
	for(const std::string& d : defines) {
		map.emplace(d, preproc_define());
	}
	std::unique_ptr<std::istream> in(preprocess_file(from, &map));
	config cfg;
	read_kvl(cfg, *in);
	return cfg;
}

/** The game data of every kind of game: multiplayer, the tutorial, the test scenario, the campaign at each level. */
const std::vector<config>& every_reading()
{
	static const std::vector<config> readings = [] {
		std::vector<config> out;
		for(const std::vector<std::string>& defines : std::vector<std::vector<std::string>>{{"MULTIPLAYER"},
				{"TUTORIAL", "NORMAL"}, {"TEST", "NORMAL"}, {"CAMPAIGN_SALTMARSH_OATH", "SALTMARSH_TIDES", "EASY"},
				{"CAMPAIGN_SALTMARSH_OATH", "NORMAL"}, {"CAMPAIGN_SALTMARSH_OATH", "HARD"}, {"EDITOR"}}) {
			out.push_back(read_data(defines));
		}
		return out;
	}();
	return readings;
}

/** Calls @a visit for every node under @a cfg with the path of tags to it. */
void walk(const config& cfg, const std::string& path,
	const std::function<void(const config&, const std::string&)>& visit)
{
	visit(cfg, path);
	for(const auto& child : cfg.all_children()) {
		walk(child.cfg, path + "/" + child.key, visit);
	}
}

/** Whether the picture @a name is found where the picture lookup looks: the image folders, then their "units/". */
bool picture_exists(const std::string& name)
{
	const std::filesystem::path images = source_dir / "data/core/images";
	return std::filesystem::is_regular_file(images / name) || std::filesystem::is_regular_file(images / "units" / name);
}

TEST(game_data, every_picture_the_data_names_exists)
{
	// Keys whose values are pictures; a theme's border tile is a terrain picture.
	const std::set<std::string> picture_keys = {"image", "icon", "background", "halo", "profile", "images", "logo"};
	std::set<std::string> missing;
	for(const config& data : every_reading()) {
		walk(data, "", [&](const config& node, const std::string& path) {
			for(const auto& kv : node.values()) {
				const std::string& key = kv.first;
				const std::string value = kv.second.str();
				if(path.size() >= 5 && path.compare(path.size() - 5, 5, "/item") == 0 && key == "image"
					&& value.empty()) {
					missing.insert(path + " image=(empty)");
					continue;
				}
				const bool named = picture_keys.count(key) != 0 || value.find(".png") != std::string::npos;
				if(!named || value.find_first_of("${") != std::string::npos) {
					continue;
				}
				for(std::string name : utils::split(value)) {
					// Without its modifications and its frame time.
					name = name.substr(0, name.find('~'));
					name = name.substr(0, name.find(':'));
					if(name.size() < 4 || name.compare(name.size() - 4, 4, ".png") != 0) {
						continue;
					}
					if(key == "tile_image") {
						name = "terrain/" + name;
					}
					if(!picture_exists(name)) {
						missing.insert(path + " " + key + "=" + name);
					}
				}
			}
		});
	}
	std::string list;
	for(const std::string& m : missing) {
		list += m + "\n";
	}
	EXPECT_TRUE(missing.empty()) << list;
}

TEST(game_data, every_picture_the_code_names_exists)
{
	// The pictures the game takes when the data names none (a scenario's menu item without an image, say).
	std::vector<std::string> named = {game_config::energy_image, game_config::moved_ball_image,
		game_config::unmoved_ball_image, game_config::partmoved_ball_image, game_config::enemy_ball_image,
		game_config::ally_ball_image, game_config::flag_icon_image, game_config::cross_image,
		game_config::foot_teleport_enter, game_config::foot_teleport_exit, game_config::terrain_mask_image,
		game_config::grid_image, game_config::unreachable_image, game_config::observer_image,
		game_config::tod_bright_image, game_config::linger_image, game_config::checkbox_image,
		game_config::checkbox_pressed_image, game_config::kvl_menu_item_image, "misc/leader-crown.png"};
	for(const std::string& frame : utils::split(game_config::flag_image)) {
		named.push_back(frame.substr(0, frame.find(':')));
	}
	for(const std::string& name : named) {
		EXPECT_TRUE(picture_exists(name)) << name;
	}
}

TEST(game_data, every_named_unit_carries_its_name_where_the_units_read_it)
{
	// A unit's "description" is its id; its name is "user_description". A
	// translatable description is a name put in the id's place, and an id
	// without a name leaves the recall list, the sidebar and the objectives
	// without the character's name.
	std::set<std::string> faults;
	std::size_t named = 0;
	for(const config& data : every_reading()) {
		walk(data, "", [&](const config& node, const std::string& path) {
			const bool unit_node = path.size() >= 5 && path.compare(path.size() - 5, 5, "/unit") == 0;
			const bool side_node = path.size() >= 5 && path.compare(path.size() - 5, 5, "/side") == 0;
			// Unit types live under [units]; their "description" is the type's text.
			if(!(unit_node || side_node) || path.find("/units/") != std::string::npos || node["type"].empty()) {
				return;
			}
			const translatable_string& description = node["description"];
			if(description.empty()) {
				return;
			}
			++named;
			if(description.translatable()) {
				faults.insert(path + " description=" + description.str() + " is a name, not an id");
			}
			if(node["user_description"].empty()) {
				faults.insert(path + " description=" + description.str() + " has no user_description");
			}
		});
	}
	std::string list;
	for(const std::string& f : faults) {
		list += f + "\n";
	}
	EXPECT_TRUE(faults.empty()) << list;
	// Aldric, Morwe, Pell, the campaign's heroes and the river leaders.
	EXPECT_GE(named, 10u);
}

TEST(game_data, every_language_offered_has_a_catalogue)
{
	const config data = read_data({}, "data/hardwired/language.cfg");
	const config::child_list locales = data.get_children("locale");
	ASSERT_FALSE(locales.empty());
	for(const config* loc : locales) {
		const std::string locale = (*loc)["locale"].str();
		SCOPED_TRACE(locale);
		const std::string lang = locale.substr(0, locale.find('_'));
		if(lang == "en") {
			// The language the texts are written in.
			continue;
		}
		bool found = false;
		for(const std::string& name : {locale, lang}) {
			found = found || std::filesystem::is_regular_file(source_dir / "po/korvane" / (name + ".po"));
		}
		EXPECT_TRUE(found) << "po/korvane/" << lang << ".po";
	}
}

/** One message of a catalogue or template: its text as written there, the files it comes from, its translation. */
struct catalogue_entry
{
	std::string msgid;
	std::vector<std::string> files;
	std::string msgstr;
};

/** The messages of the catalogue (or template) @a path, in file order; the header is left out. */
std::vector<catalogue_entry> read_catalogue(const std::filesystem::path& path)
{
	std::vector<catalogue_entry> out;
	std::ifstream in(path);
	catalogue_entry cur;
	std::string* field = nullptr;
	const auto flush = [&] {
		if(!cur.msgid.empty()) {
			out.push_back(cur);
		}
		cur = catalogue_entry();
		field = nullptr;
	};
	const auto quoted = [](const std::string& line, std::size_t from) {
		const std::size_t open = line.find('"', from);
		return open == std::string::npos ? std::string() : line.substr(open + 1, line.rfind('"') - open - 1);
	};
	for(std::string line; std::getline(in, line);) {
		if(line.empty()) {
			flush();
		} else if(line.compare(0, 3, "#: ") == 0) {
			for(const std::string& file : utils::split(line.substr(3), ' ')) {
				cur.files.push_back(file);
			}
		} else if(line.compare(0, 6, "msgid ") == 0) {
			cur.msgid = quoted(line, 5);
			field = &cur.msgid;
		} else if(line.compare(0, 7, "msgstr ") == 0 || line.compare(0, 10, "msgstr[0] ") == 0) {
			cur.msgstr = quoted(line, 6);
			field = &cur.msgstr;
		} else if(line.compare(0, 6, "msgstr") == 0 || line.compare(0, 12, "msgid_plural") == 0) {
			field = nullptr;
		} else if(line[0] == '"' && field != nullptr) {
			*field += quoted(line, 0);
		}
	}
	flush();
	return out;
}

TEST(game_data, the_german_catalogue_covers_what_a_player_sees_first)
{
	// The title screen and its dialogs, the campaign with its story, the multiplayer screens,
	// the play screen's menus, buttons and sidebar, the help, and the dialogs
	// of every game: recruit, attack, save, load, the end of a turn and of a
	// scenario. A name ending in '/' stands for every file of that folder.
	const std::map<std::string, std::vector<std::string>> first_seen = {
		{"korvane",
			{"src/shell/", "src/play/", "src/multiplayer/", "src/units/", "data/multiplayer/", "data/campaigns/",
				"data/core/units/", "data/hardwired/tips.cfg", "data/hardwired/english.cfg", "data/core/about.cfg",
				"data/core/schedules.cfg", "data/core/themes/default.cfg", "data/core/help.cfg",
				"data/core/abilities.cfg", "data/core/specials.cfg", "data/scenarios/tutorial.cfg",
				"src/main/korvane.cpp", "src/widgets/loadscreen.cpp", "src/sides/upload_log.cpp",
				"src/commands/menu_tables.cpp", "src/commands/menu_handler.cpp", "src/display/generate_report.cpp",
				"src/commands/attack_prediction_display.cpp", "src/commands/attack_dialog.cpp",
				"src/commands/save_name_dialog.cpp", "src/commands/load_game_dialog.cpp",
				"src/commands/unit_preview_pane.cpp", "src/commands/dialogs.cpp", "src/commands/network_dialogs.cpp",
				"src/commands/statistics_dialog.cpp", "src/commands/menu_chat.cpp", "src/commands/chat_handler.cpp",
				"src/network/network.cpp", "src/scenario/notice_actions.cpp", "src/rules/commands.cpp",
				"src/help/help_browser.cpp", "src/help/help_generators.cpp", "src/help/unit_topic_generator.cpp"}},
		{"korvane-lib",
			{"src/media/hotkeys.cpp", "src/media/command_executor.cpp", "src/widgets/dialog.cpp",
				"src/widgets/show_dialog.cpp", "src/preferences/dialogs/preferences_dialog.cpp",
				"src/preferences/dialogs/preferences_lists.cpp", "src/preferences/display/hotkeys_dialog.cpp",
				"src/preferences/display/video_mode_dialog.cpp", "src/preferences/display/preferences_display.cpp",
				"src/mapgen/"}},
		// The map editor: its menus, palettes, dialogs and messages.
		{"korvane-editor", {"src/editor/", "data/core/editor_groups.cfg", "data/core/themes/editor.cfg"}},
	};
	const auto listed = [](const std::vector<std::string>& names, const std::string& file) {
		return std::any_of(names.begin(), names.end(), [&file](const std::string& n) {
			return n == file || (n.back() == '/' && file.compare(0, n.size(), n) == 0);
		});
	};
	// The game addresses the player formally everywhere.
	const auto informal = [](const std::string& text) {
		static const std::set<std::string> words = {"du", "dein", "deine", "deinen", "deinem", "deiner", "deines",
			"dich", "dir"};
		// Words are runs of letters; a byte of a multi-byte character counts as a letter.
		std::string word;
		for(std::size_t i = 0; i <= text.size(); ++i) {
			const unsigned char c = i < text.size() ? static_cast<unsigned char>(text[i]) : ' ';
			if(std::isalpha(c) || c >= 0x80) {
				word += static_cast<char>(c);
				continue;
			}
			if(!word.empty()) {
				word[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(word[0])));
				if(words.count(word) != 0) {
					return true;
				}
			}
			word.clear();
		}
		return false;
	};
	for(const auto& [domain, files] : first_seen) {
		const std::filesystem::path dir = source_dir / "po" / domain;
		const std::vector<catalogue_entry> templ = read_catalogue(dir / (domain + ".pot"));
		std::set<std::string> in_template;
		for(const catalogue_entry& e : templ) {
			in_template.insert(e.msgid);
		}
		std::map<std::string, std::string> german;
		std::string obsolete;
		for(const catalogue_entry& e : read_catalogue(dir / "de.po")) {
			german[e.msgid] = e.msgstr;
			if(in_template.count(e.msgid) == 0) {
				obsolete += "\"" + e.msgid + "\"\n";
			}
		}
		EXPECT_TRUE(obsolete.empty()) << domain << ", no longer in the template:\n" << obsolete;
		std::size_t checked = 0;
		std::string untranslated;
		std::string informal_texts;
		for(const catalogue_entry& e : templ) {
			const bool seen_first = std::any_of(e.files.begin(), e.files.end(),
				[&listed, &files = files](const std::string& f) { return listed(files, f); });
			if(!seen_first) {
				continue;
			}
			++checked;
			if(german[e.msgid].empty()) {
				untranslated += "\"" + e.msgid + "\" (" + e.files.front() + ")\n";
			} else if(informal(german[e.msgid])) {
				informal_texts += "\"" + german[e.msgid] + "\"\n";
			}
		}
		// The editor's domain is small: every one of its texts is the editor's own.
		if(domain == "korvane-editor") {
			EXPECT_EQ(checked, templ.size()) << domain;
		} else {
			EXPECT_GT(checked, 100u) << domain;
		}
		EXPECT_TRUE(untranslated.empty()) << domain << ":\n" << untranslated;
		EXPECT_TRUE(informal_texts.empty()) << domain << ":\n" << informal_texts;
	}
}

TEST(game_data, every_difficulty_of_a_campaign_has_its_text)
{
	const config data = read_data({"NORMAL"});
	const config hardwired = read_data({}, "data/hardwired/english.cfg");
	const config* texts = hardwired.child("language");
	ASSERT_NE(texts, nullptr);
	const config::child_list campaigns = data.get_children("campaign");
	ASSERT_FALSE(campaigns.empty());
	for(const config* c : campaigns) {
		for(const std::string& level : utils::split((*c)["difficulties"].str())) {
			SCOPED_TRACE((*c)["id"].str() + " " + level);
			EXPECT_FALSE((*texts)[level].empty());
		}
	}
}

} // namespace
