// The editor's files: opening maps and scenario maps, saving (also when the
// write fails), the file commands and the question before quitting. The
// questions, messages and the file chooser answer through the dialog answers scope.

#include "editor_fixture.hpp"

#include "base/filesystem.hpp"
#include "editor/editor_dialogs.hpp"
#include "editor/editor_undo.hpp"
#include "media/floating_label.hpp"
#include "media/font.hpp"
#include "support/file_failures.hpp"
#include "support/preferences_sandbox.hpp"
#include "support/test_support.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <deque>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using korvane::test::slurp;

// Runs the editor's file commands with scripted dialogs. A test fills replies and choices before a
// command; the handlers take them from the front and record each question, message and chooser
// call for checking. The lists last for one test, so tests with several rounds clear or refill
// what they reuse.
class editor_files : public korvane::test::editor_screen
{
protected:
	void SetUp() override
	{
		editor_screen::SetUp();
		answers.question = [this](const std::string& message) {
			questions.push_back(message);
			// A question the test did not plan for is a failure. It is answered 1, No or Cancel,
			// so the command takes the cautious way and front() is not called on an empty queue.
			if(replies.empty()) {
				ADD_FAILURE() << "unexpected question: " << message;
				return 1;
			}
			const int r = replies.front();
			replies.pop_front();
			return r;
		};
		answers.message = [this](const std::string& message) { messages.push_back(message); };
		// The path comes in as the place where the chooser starts and goes out as the choice. 0
		// means chosen and 1 cancelled. Running out of choices is a plain Cancel here, not a
		// failure, and several tests rely on that.
		answers.file = [this](std::string& path, const std::string& title) {
			chooser_titles.push_back(title);
			chooser_starts.push_back(path);
			if(choices.empty()) {
				return 1;
			}
			path = choices.front();
			choices.pop_front();
			return 0;
		};
	}

	std::string dir() const { return sandbox.dir().path(); }
	std::string write(const std::string& rel, const std::string& content) const
	{
		return sandbox.dir().write(rel, content);
	}
	/** An instance over @a text as the program entry opens @a file. */
	void open_file(const std::string& file, std::string content)
	{
		// The reader may replace the name with that of a referenced map file, so it works on a
		// copy, and the editor gets the name and the scenario flag as the reader left them.
		std::string name = file;
		bool scenario = false;
		ASSERT_TRUE(
			map_editor::read_map_or_scenario_file(content, name, scenario, korvane::test::editor_game_config()));
		open(content);
		editor->set_target_files(name, scenario);
	}
	/** Paints hex (2,2) with @a terrain as an undoable change. */
	void change_map(const t_translation::terrain_code& terrain = t_translation::SHALLOW_WATER_CODE)
	{
		map_editor::editor_undo_record record;
		// The old terrain has to be read before set_terrain overwrites it; afterwards the record
		// could no longer undo the change.
		record.add_terrain(map->get_terrain(map_location(2, 2)), terrain, map_location(2, 2));
		map->set_terrain(map_location(2, 2), terrain);
		editor->save_undo_action(record);
	}
	/** The handle the next floating label gets. */
	static int next_label()
	{
		// Labels get consecutive handles, so the one after the probe's is next. Call this directly
		// before the command that shows the notice: a label added in between would take the
		// handle.
		const int probe =
			font::add_floating_label("probe", 12, font::colour_text, 0, 0, 0, 0, 1, SDL_Rect{0, 0, 10, 10});
		font::remove_floating_label(probe);
		return probe + 1;
	}
	/** The text of label @a handle while it is still to be seen; empty when gone. */
	static std::string notice(int handle)
	{
		const font::floating_label* label = font::find_floating_label(handle);
		return label != nullptr && label->frames_left > 0 ? label->text : "";
	}
	/** What the command throws: the next map. */
	template<typename F>
	map_editor::map_editor::new_map_exception next_map(F command)
	{
		// The file commands hand over a new map by throwing, so a normal return means that the
		// editor kept its map. That is reported as a failure, and an empty exception is returned
		// to let the test go on.
		try {
			command();
		} catch(const map_editor::map_editor::new_map_exception& e) {
			return e;
		}
		ADD_FAILURE() << "the command kept the map";
		return map_editor::map_editor::new_map_exception("");
	}

	korvane::test::prefs_sandbox sandbox;
	// Starts without handlers; SetUp fills them in once the fixture's own set-up is done.
	map_editor::dialog_answers_scope answers{nullptr, nullptr};
	std::deque<int> replies; // button indexes: 0 Yes/OK, 1 No/Cancel
	std::vector<std::string> questions, messages, chooser_titles, chooser_starts;
	std::deque<std::string> choices;
	// Six rows and columns of text leave a 4 x 4 map inside the border, so hex (2,2), which
	// change_map paints, is on it.
	const std::string small_map = map_text(6, 6, "Gg");
};

// A table of file texts, all read as "campaign/s.cfg". An inline map keeps that name and sets the
// scenario flag. A reference replaces the name with the map file's and clears the flag, so a later
// save goes to the map and not to the scenario.
TEST_F(editor_files, map_text_from_files_and_scenarios)
{
	// The two maps differ in size and terrain, so the text that comes back shows which file was
	// read.
	const std::string map_a = map_text(5, 5, "Gg"), map_b = map_text(7, 4, "Ww");
	write("userdata/data/maps/user.map", map_a);
	write("data/maps/game.map", map_b);
	write("campaign/maps/near.map", map_b);
	write("userdata/data/bad.map", "not a map at all");
	const std::string user_data = get_user_data_dir();
	struct
	{
		const char* what;
		std::string text;
		bool ok;
		std::string text_after; // when ok
		std::string name_after;
		bool scenario_after;
	} cases[] = {
		{"a map file", map_a, true, map_a, "campaign/s.cfg", false},
		{"an inline map", "id=x\nmap_data=\"" + map_b + "\"\nturns=3\n", true, map_b, "campaign/s.cfg", true},
		{"'~' is below the user data", "map_data=\"{~maps/user.map}\"", true, map_a, user_data + "/data/maps/user.map",
			false},
		{"'@' falls back to the game data", "map_data=\"{@maps/game.map}\"", true, map_b, "data/maps/game.map", false},
		{"'@' prefers the user data", "map_data=\"{@maps/user.map}\"", true, map_a, user_data + "/data/maps/user.map",
			false},
		{"'./' is beside the scenario", "map_data=\"{./maps/near.map}\"", true, map_b, "campaign/maps/near.map", false},
		{"a plain reference is in the game data", "map_data=\"{maps/game.map}\"", true, map_b, "data/maps/game.map",
			false},
		{"'..' may not climb out", "map_data=\"{~../../.bashrc}\"", false, "", "", false},
		{"'..' inside a reference", "map_data=\"{./maps/../../x.map}\"", false, "", "", false},
		{"a referenced file without a map", "map_data=\"{~bad.map}\"", false, "", "", false},
		{"a missing referenced file", "map_data=\"{~none.map}\"", false, "", "", false},
		{"no map_data", "id=x\n", false, "", "", false},
		{"no closing quote", "map_data=\"Gg", false, "", "", false},
	};
	for(const auto& c : cases) {
		SCOPED_TRACE(c.what);
		std::string content = c.text, name = "campaign/s.cfg";
		// Starts as the opposite of what is expected, so a reader that forgets to set the flag is
		// caught.
		bool scenario = !c.scenario_after;
		const bool ok =
			map_editor::read_map_or_scenario_file(content, name, scenario, korvane::test::editor_game_config());
		ASSERT_EQ(ok, c.ok);
		if(ok) {
			EXPECT_EQ(content, c.text_after);
			EXPECT_EQ(name, c.name_after);
			EXPECT_EQ(scenario, c.scenario_after);
		} else {
			EXPECT_EQ(content, c.text) << "a refused file leaves the text";
			EXPECT_EQ(name, "campaign/s.cfg");
		}
	}
}

TEST_F(editor_files, a_copy_of_a_shipped_scenario_opens_its_map)
{
	const std::string shipped = slurp(std::string(KORVANE_SOURCE_DIR) + "/data/multiplayer/2p_river_ford.cfg");
	// Guards the premise: the test is about a scenario that refers to its map by a plain name, and
	// would show nothing if the shipped file held its map inline.
	ASSERT_NE(shipped.find("map_data=\"{maps/"), std::string::npos);
	std::string content = shipped, name = write("mine/ford.cfg", shipped);
	bool scenario = true;
	// The name expected below is relative, "data/maps/...", and is found only while the source
	// tree serves as the data directory. The copy itself lies in the sandbox, so its own folder
	// does not matter for a plain reference.
	korvane::test::data_dir_scope data(KORVANE_SOURCE_DIR);
	ASSERT_TRUE(map_editor::read_map_or_scenario_file(content, name, scenario, korvane::test::editor_game_config()));
	EXPECT_EQ(name, "data/maps/2p_river_ford.map");
	EXPECT_FALSE(scenario);
	EXPECT_TRUE(map_editor::is_valid_map_text(content, korvane::test::editor_game_config()));
}

TEST_F(editor_files, inline_scenario_maps_are_saved_into_the_scenario)
{
	// The doubled quotes in the name stand for quotes inside a value. They come before map_data,
	// so a search that took them for ends of strings would go astray, and the text around the map
	// has to survive byte for byte.
	const std::string before = "id=x\nname=\"A \"\"ford\"\"\"\nmap_data=\"", after = "\"\nturns=3\n";
	const std::string scenario = write("s.cfg", before + small_map + after);
	open_file(scenario, slurp(scenario));
	ASSERT_TRUE(editor->from_scenario());
	change_map();

	// The handle is taken after change_map and right before the save, so it is the one the save's
	// notice gets.
	const int label = next_label();
	ASSERT_TRUE(editor->store_map("", true));
	EXPECT_EQ(slurp(scenario), before + map->write() + after) << "only the map value is rewritten";
	// A notice that goes by itself, not a dialog that takes the map maker's next click or key.
	EXPECT_EQ(notice(label), "Map saved.");
	EXPECT_TRUE(messages.empty()) << messages.front();
	EXPECT_EQ(map_editor::num_operations_since_save, 0);

	// Save as writes the whole scenario under the new name, which is the source from then on.
	change_map(t_translation::GRASS_CODE);
	const std::string copy = dir() + "/copy.cfg";
	choices.push_back(copy);
	ASSERT_TRUE(editor->choose_and_save_as());
	// The chooser starts at the current file, so the map maker sees the scenario's own name first.
	EXPECT_EQ(chooser_starts.back(), scenario);
	EXPECT_EQ(slurp(copy), before + map->write() + after);
	EXPECT_EQ(editor->file_name(), copy);
	EXPECT_EQ(editor->source_file_name(), copy);
	EXPECT_NE(slurp(scenario), slurp(copy)) << "the first scenario keeps the first save";

	// A scenario that lost its map_data meanwhile: told, nothing written.
	write("copy.cfg", "id=x\n");
	change_map();
	// The text around the map is read again from the file at each save, so with the map_data gone
	// there is no place for the map. The save returns false, the file stays as it is and the
	// changes still count as unsaved.
	EXPECT_FALSE(editor->store_map("", false));
	EXPECT_EQ(slurp(copy), "id=x\n");
	ASSERT_FALSE(messages.empty());
	// rfind with position 0 only tests the beginning of the message; the reason that follows is
	// left open.
	EXPECT_EQ(messages.back().rfind("Could not save the map: ", 0), 0u) << messages.back();
	EXPECT_NE(map_editor::num_operations_since_save, 0);
}

TEST_F(editor_files, a_new_map_is_saved_through_the_chooser_in_the_maps_folder)
{
	open(small_map);
	change_map();
	// This folder is where the chooser starts for a map without a file, and it has to exist by the
	// time the command returns.
	const std::string maps = get_user_data_dir() + "/editor/maps";
	choices.push_back(maps + "/first.map");
	const int label = next_label();
	editor->edit_save_map();
	EXPECT_EQ(chooser_titles, std::vector<std::string>{"Save the Map As"});
	EXPECT_EQ(chooser_starts, std::vector<std::string>{maps});
	EXPECT_TRUE(is_directory(maps));
	EXPECT_EQ(slurp(maps + "/first.map"), map->write());
	EXPECT_EQ(editor->file_name(), maps + "/first.map");
	EXPECT_EQ(notice(label), "Map saved.");
	EXPECT_TRUE(messages.empty()) << messages.front();
	EXPECT_EQ(map_editor::num_operations_since_save, 0);

	// Revert reads it again, as an undoable change.
	change_map(t_translation::GRASS_CODE);
	const auto reverted = next_map([&] { editor->revert_from_disk(); });
	EXPECT_EQ(reverted.new_map, slurp(maps + "/first.map"));
	EXPECT_EQ(reverted.new_filename, maps + "/first.map");
	// The save set the count to 0, change_map made it 1 and the revert, itself a change that can
	// be undone, makes it 2.
	EXPECT_EQ(map_editor::num_operations_since_save, 2);
}

TEST_F(editor_files, a_new_map_without_a_file)
{
	open(small_map);
	// With no file name there is nothing to read: the command shows a message and returns without
	// throwing, so the map stays.
	editor->revert_from_disk();
	EXPECT_EQ(messages, std::vector<std::string>{"The file does not contain a valid map."});

	// A cancelled chooser writes nothing and says so: quitting then keeps the map.
	change_map();
	EXPECT_FALSE(editor->store_map("", true));
	// Yes to quitting and Yes to saving. The chooser then finds no choice and is cancelled, so the
	// save fails and quitting is refused.
	replies = {0, 0};
	EXPECT_FALSE(editor->ask_before_quit());
	EXPECT_EQ(questions, (std::vector<std::string>{"Quit Editor", "Do you want to save the map before quitting?"}));
	// One chooser came from store_map and one from the question before quitting.
	EXPECT_EQ(chooser_titles.size(), 2u);
}

TEST_F(editor_files, overwriting_and_illegal_names)
{
	const std::string existing = write("maps/old.map", "old");
	open(small_map);
	change_map();
	// No to the overwrite question: the chooser again, then Cancel.
	choices = {existing};
	// No to overwriting leads back to the chooser, which has no choice left and cancels. That
	// makes two chooser calls for one choice, with the file and the editor's name untouched.
	replies = {1};
	EXPECT_FALSE(editor->choose_and_save_as());
	EXPECT_EQ(questions, std::vector<std::string>{"The map already exists. Do you want to overwrite it?"});
	EXPECT_EQ(chooser_titles.size(), 2u);
	EXPECT_EQ(slurp(existing), "old");
	EXPECT_EQ(editor->file_name(), "");

	// A refused name: told, the chooser again; then Yes to the overwrite.
	choices = {dir() + "/maps/bad name.map", existing};
	// One reply is enough for two choices: the illegal name is refused before any question about
	// overwriting.
	replies = {0};
	EXPECT_TRUE(editor->choose_and_save_as());
	EXPECT_EQ(messages.front(), "Error: Illegal character in filename.");
	EXPECT_EQ(slurp(existing), map->write());
	EXPECT_FALSE(file_exists(dir() + "/maps/bad name.map"));

	// Only the last part of a name is checked.
	EXPECT_TRUE(editor->check_filename_chars("my maps (old)/new.map", true));
	EXPECT_TRUE(editor->check_filename_chars("no separator at all!", true));
	// The colon is in the part after the last separator, so it is refused, while the blanks and
	// brackets of a folder passed above. A name without a separator passed too.
	EXPECT_FALSE(editor->check_filename_chars("maps/a:b.map", false));
}

// The save fails in two ways: in the first round the folder takes no new file, in the second the
// write breaks off at a size limit. Both times the old file has to be whole, the count unchanged
// and no extra file left in the folder.
TEST_F(editor_files, a_failed_write_keeps_the_old_file_and_the_count)
{
	struct
	{
		const char* what;
		bool read_only_folder;
	} cases[] = {{"a read-only folder", true}, {"a full disk", false}};
	for(const auto& c : cases) {
		SCOPED_TRACE(c.what);
		const std::string folder = dir() + "/locked";
		std::filesystem::create_directories(folder);
		// Old and new text are both far longer than the limit of 1000 bytes set below; the new one
		// alone has 60 * 60 = 3600 hexes. The write therefore breaks off midway, and a damaged old
		// file would show.
		const std::string old_text = map_text(40, 40, "Gg");
		const std::string target = write("locked/big.map", old_text);
		open(map_text(60, 60, "Ww"));
		editor->set_target_files(target, false);
		change_map();
		const int count = map_editor::num_operations_since_save;
		// Everything to be checked is packed into one string, such as "refused|Could not save the
		// map: ...|1", because run_unprivileged hands back only what the function returns.
		const auto attempt = [&] {
			const bool stored = editor->store_map("", true);
			std::string seen = stored ? "stored" : "refused";
			for(const std::string& m : messages) {
				seen += "|" + m;
			}
			return seen + "|" + std::to_string(map_editor::num_operations_since_save);
		};
		std::string result;
		if(c.read_only_folder) {
			// Root writes anywhere: the attempt runs without privileges.
			::chmod(dir().c_str(), 0755);
			::chmod(folder.c_str(), 0555);
			result = korvane::test::run_unprivileged(attempt);
		} else {
			// The limit ends with this block, before the checks and the next round write files of
			// their own.
			korvane::test::file_size_limit_scope limit(1000);
			ASSERT_TRUE(limit.ok());
			result = attempt();
		}
		::chmod(folder.c_str(), 0755);
		EXPECT_EQ(result.rfind("refused|Could not save the map: ", 0), 0u) << result;
		// The count stands after the last bar, so the text of the message in between does not
		// matter.
		EXPECT_EQ(result.substr(result.rfind('|') + 1), std::to_string(count));
		EXPECT_EQ(slurp(target), old_text);
		EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1) << "no temporary left";
		std::filesystem::remove_all(folder);
		// The messages are part of the result string, so those of one round must not reach the
		// next.
		messages.clear();
	}
}

TEST_F(editor_files, loading_asks_before_changes_are_lost)
{
	const std::string other = write("other.map", map_text(8, 5, "Ww"));
	write("junk.map", "junk");
	open(small_map);
	change_map();

	// No reply is prepared, so a question would fail the test: a file without a valid map is
	// refused before the map maker is asked about losing changes.
	choices = {dir() + "/junk.map"};
	editor->choose_and_load_map();
	EXPECT_EQ(messages, std::vector<std::string>{"The file does not contain a valid map."});

	choices = {other};
	// No keeps the map: nothing is thrown, and the changes still count as unsaved.
	replies = {1};
	editor->choose_and_load_map();
	EXPECT_EQ(questions, std::vector<std::string>{"Your modifications to the map will be lost. Continue?"});
	EXPECT_NE(map_editor::num_operations_since_save, 0);

	choices = {other};
	replies = {0};
	const auto loaded = next_map([&] { editor->choose_and_load_map(); });
	EXPECT_EQ(loaded.new_map, slurp(other));
	EXPECT_EQ(loaded.new_filename, other);
	EXPECT_FALSE(loaded.from_scenario);
	// Loading, unlike reverting, starts afresh: the count is 0 and the undo history is gone, so
	// the old map cannot be brought back over the new file.
	EXPECT_EQ(map_editor::num_operations_since_save, 0);
	EXPECT_FALSE(map_editor::can_undo());
}

TEST_F(editor_files, the_question_before_quitting)
{
	struct
	{
		const char* what;
		bool changed;
		// The first reply answers whether to quit and the second whether to save. {0, 1} therefore
		// quits and drops the changes, and {1} ends after the first question.
		std::deque<int> replies;
		bool may_quit;
		bool saved;
	} cases[] = {
		{"no changes: no question", false, {}, true, false},
		{"No to quitting", true, {1}, false, false},
		{"quit without saving", true, {0, 1}, true, false},
		{"save, then quit", true, {0, 0}, true, true},
	};
	for(const auto& c : cases) {
		SCOPED_TRACE(c.what);
		// The file is written anew each round, because a round that saves would otherwise leave
		// its text to the next.
		const std::string file = write("q.map", small_map);
		open(small_map);
		editor->set_target_files(file, false);
		// The count is shared by all editors and not tied to this map, so it is set to 0 before a
		// round decides whether there is a change.
		map_editor::num_operations_since_save = 0;
		if(c.changed) {
			change_map();
		}
		replies = c.replies;
		EXPECT_EQ(editor->ask_before_quit(), c.may_quit);
		// An empty queue means that no expected question was left out; one too many would already
		// have failed in the handler.
		EXPECT_TRUE(replies.empty());
		EXPECT_EQ(slurp(file) != small_map, c.saved);
		EXPECT_TRUE(messages.empty()) << "saving on quit shows no message";
	}
}

} // namespace
