// Loading a saved game through the game controller: the version rules (no
// question, a question answered Yes, No or Escape, a refusal), the defines a
// save is read with, its seed, the recorder for play or replay with and
// without a snapshot, a multiplayer save's network sides, each error's
// message, the load dialog cancelled and a failed "--load" not tried again.

#include "shell/game_controller.hpp"

#include "base/filesystem.hpp"
#include "dialog_controller.hpp"
#include "replay/replay.hpp"
#include "sides/savegame.hpp"
#include "support/pixel_support.hpp"
#include "support/pushed_input.hpp"
#include "support/test_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using access = game_controller_access;
using strings = std::vector<std::string>;

class load_game_test : public korvane::test::dialog_controller
{
protected:
	explicit load_game_test(strings args = {}) : dialog_controller(std::move(args)) {}

	void SetUp() override
	{
		dialog_controller::SetUp();
		std::filesystem::create_directories(get_saves_dir());
		for(const auto& e : std::filesystem::directory_iterator(KORVANE_FIXTURES_DIR "/saves/load")) {
			std::filesystem::copy_file(e.path(), get_saves_dir() + "/" + e.path().filename().string());
		}
	}
	void TearDown() override { recorder.reset(); }

	/** Loads the save @a name, its dialogs answered by @a keys. */
	bool load(const std::string& name, const std::vector<SDLKey>& keys = {}, bool show_replay = false)
	{
		access::loaded_game_name(*gc) = name;
		access::loaded_game_show_replay(*gc) = show_replay;
		return answered(keys, [&] { return gc->load_game(); });
	}

	/** Loads @a name and presses the rightmost button of the question it asks ("No"). */
	bool load_answering_no(const std::string& name)
	{
		const std::function<void()> before = screen->on_delay;
		int passes = 0;
		screen->on_delay = [&] {
			if(++passes > 200) {
				throw std::runtime_error("the question stayed open");
			}
			if(passes != 2) {
				return;
			}
			const korvane::test::button_row row = korvane::test::find_button_row(access::video(*gc).get_surface());
			if(row.right >= 0) {
				korvane::test::push_click(row.right - 8, row.y);
			}
		};
		access::loaded_game_name(*gc) = name;
		const bool res = gc->load_game();
		screen->on_delay = before;
		return res;
	}

	save_index_scope index_;
};

TEST_F(load_game_test, versions_load_are_asked_about_or_are_refused)
{
	const struct
	{
		const char* save;
		std::vector<SDLKey> keys;
		bool loads;
	} rows[] = {
		{"version-1.4", {}, true},
		{"version-1.4.9", {}, true},
		// The question, answered Yes (Return) or closed with Escape: loaded either way.
		{"version-1.3.10", {SDLK_RETURN}, true},
		{"version-1.5.0", {SDLK_ESCAPE}, true},
		{"version-test", {SDLK_RETURN}, true},
		// The refusal: a message without buttons, closed by a key once its first 300 ms have passed.
		{"version-1.3.9", {SDLK_ESCAPE, SDLK_ESCAPE}, false},
		{"version-empty", {SDLK_ESCAPE, SDLK_ESCAPE}, false},
	};
	for(const auto& r : rows) {
		SCOPED_TRACE(r.save);
		EXPECT_EQ(load(r.save, r.keys), r.loads);
		EXPECT_EQ(answers->steps_taken() != 0, !r.keys.empty()) << "a dialog came up";
		if(r.loads) {
			EXPECT_EQ(state().label, r.save);
		}
	}
	EXPECT_TRUE(box.boxes().empty());

	// "No" refuses.
	EXPECT_FALSE(load_answering_no("version-1.5.0"));
	EXPECT_TRUE(load_answering_no("version-1.4.9"));
}

TEST_F(load_game_test, the_save_decides_the_defines_and_a_missing_seed_is_42)
{
	ASSERT_TRUE(load("no-seed"));
	EXPECT_EQ(state().get_random_seed(), 42);
	EXPECT_EQ(define_names(), (strings{"CAMPAIGN_MARSH", "MARSH_FOG", "MARSH_TIDES", "MEDIUM", "NORMAL", "PYTHON"}));
	// The data was read again for them.
	EXPECT_EQ(access::old_defines(*gc).count("CAMPAIGN_MARSH"), 1u);

	ASSERT_TRUE(load("version-1.4"));
	EXPECT_EQ(state().get_random_seed(), 7);
	EXPECT_EQ(define_names(), (strings{"HARD", "PYTHON"}));
}

TEST_F(load_game_test, the_recorder_resumes_from_a_snapshot_or_shows_the_replay)
{
	const struct
	{
		const char* save;
		bool show_replay;
		bool at_end;
		unsigned random_calls;
	} rows[] = {
		{"with-snapshot", false, true, 3},
		{"with-snapshot", true, false, 0},
		// The start of a scenario: its commands are shown whatever was asked.
		{"without-snapshot", false, false, 0},
		{"without-snapshot", true, false, 0},
	};
	for(const auto& r : rows) {
		SCOPED_TRACE(std::string(r.save) + (r.show_replay ? " with the replay" : ""));
		ASSERT_TRUE(load(r.save, {}, r.show_replay));
		EXPECT_EQ(recorder.at_end(), r.at_end);
		EXPECT_EQ(recorder.get_position(), r.at_end ? 2u : 0u);
		EXPECT_FALSE(recorder.is_skipping());
		EXPECT_EQ(state().get_random_seed(), 1234);
		EXPECT_EQ(state().get_random_calls(), r.random_calls);
		EXPECT_EQ(define_names(), (strings{"EASY", "PYTHON"}));
	}
}

TEST_F(load_game_test, a_multiplayer_save_goes_on_here_with_its_network_sides_human)
{
	ASSERT_TRUE(load("multiplayer"));
	strings controllers;
	for(const config* side : state().snapshot.get_children("side")) {
		controllers.push_back((*side)["controller"].str());
	}
	EXPECT_EQ(controllers, (strings{"human", "human", "ai", "human"}));
	EXPECT_EQ(define_names(), (strings{"MEDIUM", "MULTIPLAYER", "NORMAL", "PYTHON"}));
}

TEST_F(load_game_test, each_failure_is_shown_and_a_damaged_save_loads_after_a_warning)
{
	const struct
	{
		const char* save;
		bool loads;
		const char* message;
	} rows[] = {
		{"corrupt", true, "Warning: The file you have tried to load is corrupt. Loading anyway.\n"},
		{"empty", false, "The file you have tried to load is corrupt: '"},
		{"not-there", false, "The file you have tried to load is corrupt: '"},
		{"../outside", false, "The file you have tried to load is corrupt: '"},
	};
	for(const auto& r : rows) {
		SCOPED_TRACE(r.save);
		box.boxes().clear();
		EXPECT_EQ(load(r.save), r.loads);
		ASSERT_EQ(box.boxes().size(), 1u);
		EXPECT_EQ(box.boxes()[0].rfind(r.message, 0), 0u) << box.boxes()[0];
		EXPECT_TRUE(access::loaded_game(*gc).empty());
	}
	EXPECT_EQ(box.boxes()[0].rfind("The file you have tried to load is corrupt: '", 0), 0u);
}

/**
 * Saves that cannot be read, made in the saves folder: one larger than the
 * bound of a file, one that inflates past it, a broken and a cut .gz. Each
 * with the reason its message gives after the file's name.
 */
std::vector<std::pair<std::string, std::string>> refused_saves()
{
	const std::string dir = get_saves_dir() + "/";
	const std::string bound = std::to_string(max_data_file_bytes);
	// Sparse: no disk is used.
	std::ofstream(dir + "huge").close();
	std::filesystem::resize_file(dir + "huge", max_data_file_bytes + 1);
	// A few hundred kilobytes that inflate to more text than a plain save may hold.
	std::ofstream(dir + "inflating.gz", std::ios::binary)
		<< korvane::test::gzip_of("[snapshot]\n" + std::string(max_data_file_bytes, ' ') + "[/snapshot]\n");
	std::ofstream(dir + "broken.gz", std::ios::binary) << "[snapshot]\n[/snapshot]\n";
	const std::string whole = korvane::test::gzip_of("[snapshot]\nturn=1\n[/snapshot]\n");
	std::ofstream(dir + "cut.gz", std::ios::binary) << whole.substr(0, whole.size() / 2);
	return {
		{"huge", "The file '" + dir + "huge' is larger than " + bound + " bytes"},
		{"inflating.gz",
			"The file '" + dir + "inflating.gz' cannot be read: Decompressed data is larger than " + bound + " bytes"},
		{"broken.gz", "The file '" + dir + "broken.gz' cannot be read: Invalid or truncated gzip data"},
		{"cut.gz", "The file '" + dir + "cut.gz' cannot be read: Invalid or truncated gzip data"},
		{"not-there", "The file '" + dir + "not-there' cannot be opened"},
		{"empty", "The file '" + dir + "empty' holds no saved game"},
	};
}

TEST_F(load_game_test, a_refused_save_names_the_file_and_the_reason)
{
	for(const auto& [save, reason] : refused_saves()) {
		SCOPED_TRACE(save);
		box.boxes().clear();
		EXPECT_FALSE(load(save));
		ASSERT_EQ(box.boxes().size(), 1u);
		EXPECT_EQ(box.boxes()[0], "The file you have tried to load is corrupt: '" + reason + "'");
	}
}

TEST_F(load_game_test, the_load_dialog_cancelled_loads_nothing_and_says_nothing)
{
	EXPECT_FALSE(load("", {SDLK_ESCAPE}));
	EXPECT_EQ(answers->steps_taken(), 2u);
	EXPECT_TRUE(box.boxes().empty());
}

class load_on_the_command_line : public load_game_test
{
protected:
	load_on_the_command_line() : load_game_test({"--load", "not-there"}) {}
};

TEST_F(load_on_the_command_line, a_failed_load_is_not_tried_again)
{
	ASSERT_EQ(access::loaded_game(*gc), "not-there");
	EXPECT_FALSE(answered({}, [&] { return gc->load_game(); }));
	EXPECT_EQ(box.boxes().size(), 1u);
	EXPECT_TRUE(access::loaded_game(*gc).empty()) << "the title loop shows the title screen next";
}

/** "--load" given each refused save in turn. */
class refused_save_on_the_command_line : public load_game_test, public testing::WithParamInterface<const char*>
{
protected:
	refused_save_on_the_command_line() : load_game_test({"--load", GetParam()}) {}
};

TEST_P(refused_save_on_the_command_line, names_the_file_and_the_reason)
{
	const auto saves = refused_saves();
	const auto it = std::find_if(saves.begin(), saves.end(), [](const auto& s) { return s.first == GetParam(); });
	ASSERT_NE(it, saves.end());
	EXPECT_FALSE(answered({}, [&] { return gc->load_game(); }));
	ASSERT_EQ(box.boxes().size(), 1u);
	EXPECT_EQ(box.boxes()[0], "The file you have tried to load is corrupt: '" + it->second + "'");
}

INSTANTIATE_TEST_SUITE_P(saves, refused_save_on_the_command_line,
	testing::Values("huge", "inflating.gz", "broken.gz", "not-there"),
	[](const testing::TestParamInfo<const char*>& param_info) {
		std::string name = param_info.param;
		std::replace_if(
			name.begin(), name.end(), [](char c) { return c == '.' || c == '-'; }, '_');
		return name;
	});

} // namespace
