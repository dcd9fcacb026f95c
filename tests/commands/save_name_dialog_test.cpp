// The save-name dialog's loop (bad names, ".gz", overwriting, the quit
// question the player can silence) and saving the map for the editor,
// answered by keys and clicks.

#include "commands/save_name_dialog.hpp"

#include "base/filesystem.hpp"
#include "base/log.hpp"
#include "commands/menu_handler.hpp"
#include "media/floating_label.hpp"
#include "media/font.hpp"
#include "replay/replay.hpp"
#include "sides/savegame.hpp"
#include "support/command_play.hpp"
#include "support/file_failures.hpp"
#include "support/scopes.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using korvane::test::command_level;
using korvane::test::slurp;

using steps = std::vector<std::function<void()>>;

class save_name_dialog_test : public korvane::test::command_play
{
protected:
	void SetUp() override
	{
		command_play::SetUp();
		start_commands(command_level(6, 6, {}));
		dialogs::reset_save_name_refusals();
		lg::set_log_domain_severity("display", 2);
		log_scope_ = std::make_unique<lg::output_scope>(log_);
	}
	void TearDown() override
	{
		log_scope_.reset();
		lg::set_log_domain_severity("display", severity_);
		dialogs::reset_save_name_refusals();
		command_play::TearDown();
	}

	/** The titles of the dialogs shown since the last call, "Error" ones with their message's first word after. */
	std::vector<std::string> shown()
	{
		std::vector<std::string> titles;
		std::istringstream lines(log_.str());
		std::string line;
		const std::string mark = "showing dialog '";
		while(std::getline(lines, line)) {
			const std::size_t at = line.find(mark);
			if(at == std::string::npos) {
				continue;
			}
			const std::size_t begin = at + mark.size();
			const std::size_t end = line.find('\'', begin);
			std::string title = line.substr(begin, end - begin);
			if(title == "Error") {
				title += line.find("colons") != std::string::npos ? " colon" : " gz";
			}
			titles.push_back(title);
		}
		last_log = log_.str();
		log_.str("");
		return titles;
	}
	/** Steps that type @a text into the focused text box, after wiping what it held. */
	static steps retype(const std::string& text) { return {type_text(std::string(40, '\b') + text)}; }
	/** A click on button @a n (the pool's order: Yes, No, Quit Game, then "Ignore All") of the quit question. */
	std::function<void()> click_quit_question(const std::string& name, std::size_t n, bool ignore_all)
	{
		gui::dialog mirror(gui(), "Save Game", "Out of sync", gui::dialog::YES_NO);
		mirror.set_textbox("Name: ", name);
		mirror.add_button(new gui::standard_dialog_button(gui().video(), "Quit Game", 2, true),
			gui::dialog::BUTTON_STANDARD);
		if(ignore_all) {
			mirror.add_option("Ignore All", false);
		}
		const gui::dialog::dimension_measurements dim = mirror.layout();
		// The frame places the standard buttons as it draws, the layout the check box.
		mirror.get_frame().draw();
		gui::dialog_button* b = mirror.button_pool().at(n).first;
		SDL_Rect r = b->location();
		if(n == 3) {
			r.x = static_cast<Sint16>(dim.buttons.at(b).first);
			r.y = static_cast<Sint16>(dim.buttons.at(b).second);
		}
		const int x = r.x + static_cast<int>(b->width()) / 2;
		const int y = r.y + static_cast<int>(b->height()) / 2;
		return [x, y] {
			SDL_Event e[3]{};
			e[0].type = SDL_MOUSEMOTION;
			e[0].motion.x = static_cast<Uint16>(x);
			e[0].motion.y = static_cast<Uint16>(y);
			for(int i = 1; i < 3; ++i) {
				e[i].type = i == 1 ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
				e[i].button.button = SDL_BUTTON_LEFT;
				e[i].button.state = i == 1 ? SDL_PRESSED : SDL_RELEASED;
				e[i].button.x = static_cast<Uint16>(x);
				e[i].button.y = static_cast<Uint16>(y);
			}
			for(SDL_Event& one : e) {
				SDL_PushEvent(&one);
			}
		};
	}
	/** What the log held at the last call of shown(). */
	std::string last_log;

	static steps idle(int n = 1)
	{
		return steps(static_cast<std::size_t>(n), [] {});
	}
	void release()
	{
		input.set_key(SDLK_RETURN, false);
		input.set_key(SDLK_ESCAPE, false);
	}

private:
	std::ostringstream log_;
	std::unique_ptr<lg::output_scope> log_scope_;
	int severity_ = lg::get_log_domain_severity("display");
};

TEST_F(save_name_dialog_test, names_are_checked_asked_again_and_overwriting_confirmed)
{
	config empty;
	recorder.save_game("kept", empty, empty, false);
	struct name_case
	{
		const char* what;
		std::string name;
		steps answers;
		int result;
		std::string final_name;
		std::vector<std::string> dialogs;
		bool ask = true;
	};
	const steps ok = press(SDLK_RETURN);
	const steps cancel = press(SDLK_ESCAPE);
	const steps message_closed = after_guard(press(SDLK_ESCAPE));
	const std::vector<name_case> cases = {
		{"a colon, then a good name", "Turn:4",
			then(then(then(idle(), ok), message_closed), then(retype("Turn 4"), ok)), 0, "Turn 4",
			{"Save Game", "Error colon", "Save Game"}},
		{"a slash and a backslash", "a/b\\c", then(then(then(idle(), ok), message_closed), then(retype("ab"), ok)), 0,
			"ab", {"Save Game", "Error colon", "Save Game"}},
		{"\".gz\" at the end, cancelled", "game.gz", then(then(idle(), cancel), message_closed), -1, "game.gz",
			{"Save Game", "Error gz"}},
		{"exactly \".gz\"", ".gz", then(idle(), ok), 0, ".gz", {"Save Game"}},
		{"an existing save, Yes", "kept", then(then(idle(), ok), then(idle(), ok)), 0, "kept",
			{"Save Game", "Overwrite?"}},
		{"an existing save, No, then cancelled", "kept", then(then(then(idle(), ok), then(idle(), cancel)), cancel), -1,
			"kept", {"Save Game", "Overwrite?", "Save Game"}},
		{"cancelled with an existing name", "kept", then(idle(), cancel), -1, "kept", {"Save Game"}},
		{"not asked for a free good name", "fresh", {}, 0, "fresh", {}, false},
		{"not asked, but the name is taken", "kept", then(idle(), ok), 0, "kept", {"Overwrite?"}, false},
	};
	for(const name_case& c : cases) {
		SCOPED_TRACE(c.what);
		std::string name = c.name;
		set_script(c.answers);
		EXPECT_EQ(dialogs::get_save_name(gui(), "", "Name: ", &name, gui::dialog::OK_CANCEL, "", false, c.ask),
			c.result);
		release();
		EXPECT_EQ(name, c.final_name);
		EXPECT_EQ(shown(), c.dialogs);
	}
}

TEST_F(save_name_dialog_test, six_refusals_of_the_quit_question_offer_ignore_all_which_silences_it)
{
	const std::string name = "Crossing Turn 3";
	const auto ask = [&] {
		std::string n = name;
		return dialogs::get_save_name(gui(), "Out of sync", "Name: ", &n, gui::dialog::YES_NO, "", true);
	};
	const auto no = [&](bool ignore_offered) {
		set_script(then(idle(2), {click_quit_question(name, 1, ignore_offered)}));
		EXPECT_EQ(ask(), 1);
	};
	// Yes before the sixth No starts the count again.
	for(int i = 0; i < 5; ++i) {
		no(false);
	}
	set_script(then(idle(), press(SDLK_RETURN)));
	EXPECT_EQ(ask(), 0);
	release();
	for(int i = 0; i < 6; ++i) {
		no(false);
	}
	// From the seventh on "Ignore All" is offered (the No button sits lower), whatever the answer.
	no(true);
	set_script(then(idle(), press(SDLK_RETURN)));
	EXPECT_EQ(ask(), 0);
	release();
	shown();
	// Ticked, then No.
	set_script(then(idle(2), {click_quit_question(name, 3, true), [] {}, click_quit_question(name, 1, true)}));
	EXPECT_EQ(ask(), 1);
	EXPECT_EQ(shown(), std::vector<std::string>{"Save Game"});
	// Silenced for the rest of the run: No without a dialog.
	set_script({});
	EXPECT_EQ(ask(), 1);
	EXPECT_TRUE(shown().empty());
	// Once the run's silence is forgotten, "Quit Game" answers 2.
	dialogs::reset_save_name_refusals();
	set_script(then(idle(2), {click_quit_question(name, 2, false)}));
	EXPECT_EQ(ask(), 2);
}

TEST_F(save_name_dialog_test, the_saved_notice_goes_by_itself_so_the_next_input_reaches_the_game)
{
	const std::size_t saves = get_saves_list().size();
	// The handle the next label gets.
	const int probe = font::add_floating_label("probe", 12, font::colour_text, 0, 0, 0, 0, 1, SDL_Rect{0, 0, 10, 10});
	font::remove_floating_label(probe);
	// Enter in the name dialog, and nothing more to answer.
	set_script(then(idle(), press(SDLK_RETURN)));
	controller->menu().save_game("", gui::dialog::OK_CANCEL);
	release();
	EXPECT_EQ(get_saves_list().size(), saves + 1);
	EXPECT_EQ(shown(), std::vector<std::string>{"Save Game"});
	const font::floating_label* notice = font::find_floating_label(probe + 1);
	ASSERT_NE(notice, nullptr);
	EXPECT_EQ(notice->text, "The game has been saved");
	EXPECT_GT(notice->frames_left, 0);
}

TEST_F(save_name_dialog_test, saving_the_map_asks_before_overwriting_and_a_failed_write_keeps_the_old_map)
{
	events::menu_handler& menu = controller->menu();
	const std::string maps = get_user_data_dir() + "/editor/maps";
	const std::string file = maps + "/crossing.map";
	const steps choose = then(then(idle(), retype("crossing.map")), press(SDLK_RETURN));
	const steps saved = after_guard(press(SDLK_ESCAPE));

	// A new file: written, and the notice.
	set_script(then(choose, saved));
	menu.save_map();
	release();
	EXPECT_EQ(slurp(file), controller->map().write());
	EXPECT_EQ(shown(), (std::vector<std::string>{"Save the Map As", ""}));

	// An existing one: No shows the chooser again, whose Cancel ends without writing.
	write_file(file, "old map");
	set_script(then(then(choose, then(idle(), press(SDLK_ESCAPE))), then(idle(), press(SDLK_ESCAPE))));
	menu.save_map();
	release();
	EXPECT_EQ(slurp(file), "old map");
	EXPECT_EQ(shown(), (std::vector<std::string>{"Save the Map As", "", "Save the Map As"}));

	// Yes overwrites.
	set_script(then(then(choose, then(idle(), press(SDLK_RETURN))), saved));
	menu.save_map();
	release();
	EXPECT_EQ(slurp(file), controller->map().write());

	// A write that fails leaves the earlier map whole and says why.
	write_file(file, "old map");
	{
		korvane::test::file_size_limit_scope full_disk(16);
		ASSERT_TRUE(full_disk.ok());
		set_script(then(then(choose, then(idle(), press(SDLK_RETURN))), saved));
		menu.save_map();
		release();
	}
	EXPECT_EQ(slurp(file), "old map");
	shown();
	EXPECT_NE(last_log.find("Could not save the map: "), std::string::npos) << last_log;
}

} // namespace
