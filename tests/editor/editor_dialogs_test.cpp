// The editor's dialogs on the dummy screen, answered by pushed clicks and
// keys while their loop waits: the confirmation, the flip dialog and the
// new-map dialog with the random map generator kept for the run.

#include "editor_fixture.hpp"

#include "editor/editor_dialogs.hpp"
#include "mapgen/map_generator.hpp"
#include "media/marked-up_text.hpp"
#include "support/pushed_input.hpp"
#include "support/screenshot.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

class editor_dialogs : public korvane::test::editor_screen
{
protected:
	/** Runs @a dialog with @a steps played one per wait of the dialog's own loops. */
	template<typename F>
	auto answered(const std::vector<std::function<void()>>& steps, F dialog)
	{
		const std::size_t depth = events::context_depth();
		std::size_t step = 0;
		clock.on_delay = [&] {
			if(events::context_depth() > depth && step < steps.size()) {
				steps[step++]();
			}
		};
		auto result = dialog();
		clock.on_delay = nullptr;
		input.release_keys();
		EXPECT_EQ(step, steps.size()) << "the dialog ended before all its input was used";
		return result;
	}
	std::function<void()> key(SDLKey k, bool down = true)
	{
		return [this, k, down] { input.set_key(k, down); };
	}
	static std::function<void()> click(int x, int y)
	{
		return [x, y] { korvane::test::push_click(x, y); };
	}
	static std::function<void()> push(SDLKey k)
	{
		return [k] { korvane::test::push_key(k, KMOD_NONE, 0, true); };
	}
	static std::function<void()> wait()
	{
		return [] {};
	}
};

TEST_F(editor_dialogs, the_confirmation_and_the_flip_dialog)
{
	open();
	EXPECT_TRUE(answered({key(SDLK_RETURN)}, [&] { return map_editor::confirm_modification_disposal(*gui); }));
	EXPECT_FALSE(answered({key(SDLK_ESCAPE)}, [&] { return map_editor::confirm_modification_disposal(*gui); }));

	EXPECT_EQ(answered({key(SDLK_RETURN)}, [&] { return map_editor::flip_dialog(*gui); }), map_editor::FLIP_X);
	EXPECT_EQ(answered({push(SDLK_DOWN), key(SDLK_RETURN)}, [&] { return map_editor::flip_dialog(*gui); }),
		map_editor::FLIP_Y);
	EXPECT_EQ(answered({push(SDLK_DOWN), key(SDLK_ESCAPE)}, [&] { return map_editor::flip_dialog(*gui); }),
		map_editor::NO_FLIP)
		<< "Cancel whatever the selected axis";
}

/** Makes what the test asks for and counts how often it was made and asked. */
struct fake_generator : map_generator
{
	static inline int made = 0;
	static inline int asked = 0;
	static inline std::string next;
	std::string create_map(const std::vector<std::string>& args) override
	{
		EXPECT_TRUE(args.empty());
		++asked;
		return next;
	}
};

TEST_F(editor_dialogs, new_maps_filled_or_generated)
{
	map_generator_factory saved = map_generator_factory_hook();
	map_generator_factory_hook() = [](const std::string& name, const config&) -> std::unique_ptr<map_generator> {
		EXPECT_EQ(name, "") << "the default generator";
		++fake_generator::made;
		return std::make_unique<fake_generator>();
	};
	open();
	// Where the dialog puts its widgets on the 1024x768 screen.
	const int x = 1024 / 2 - 300, y = 768 / 2 - 200;
	const SDL_Rect title = font::text_area("Create New Map", 24);
	const SDL_Rect w = font::text_area("Width:", 14), h = font::text_area("Height:", 14);
	const int r1 = y + title.h + 40, r2 = r1 + w.h + 20;
	const int slider_x = x + 5 + std::max(w.w, h.w) + 10;
	const auto new_map = click(x + 15, r2 + h.h + 25), random_map = click(x + 15, y + 352 - 8),
			   cancel = click(x + 590, y + 386 - 8);
	const auto dialog = [&](bool confirm) {
		return [&, confirm] {
			return map_editor::new_map_dialog(*gui, t_translation::SHALLOW_WATER_CODE, confirm,
				korvane::test::editor_game_config());
		};
	};
	const auto size_of = [](const std::string& made) {
		const gamemap m(korvane::test::editor_game_config(), made);
		return std::make_pair(m.width(), m.height());
	};

	const auto picture = [this] { korvane::test::save_screenshot(video.get_surface(), "editor_new_map_dialog"); };
	EXPECT_EQ(answered({wait(), picture, cancel}, dialog(false)), "");

	const std::string smallest =
		answered({wait(), click(slider_x, r1 + w.h / 2), click(slider_x, r2 + h.h / 2), new_map}, dialog(false));
	ASSERT_FALSE(smallest.empty());
	EXPECT_EQ(smallest, map_editor::make_filled_map_text(3, 3, t_translation::SHALLOW_WATER_CODE))
		<< "1 x 1 hexes with their border ring";

	// A refused confirmation keeps the dialog open.
	const std::string default_size = answered(
		{
			wait(),
			new_map,
			key(SDLK_ESCAPE),
			key(SDLK_ESCAPE, false),
			wait(),
			new_map,
			key(SDLK_RETURN),
		},
		dialog(true));
	EXPECT_EQ(size_of(default_size), std::make_pair(40, 40));

	// Random maps come from one generator for the run; an empty map is told.
	fake_generator::next = map_editor::make_filled_map_text(9, 8, t_translation::GRASS_CODE);
	EXPECT_EQ(answered({wait(), random_map}, dialog(false)), fake_generator::next);
	fake_generator::next.clear();
	std::vector<std::string> messages;
	map_editor::dialog_answers_scope seen(nullptr, nullptr);
	seen.message = [&](const std::string& m) { messages.push_back(m); };
	EXPECT_EQ(answered({wait(), random_map}, dialog(false)), "");
	EXPECT_EQ(messages, std::vector<std::string>{"Map creation failed."});
	EXPECT_EQ(fake_generator::made, 1);
	EXPECT_EQ(fake_generator::asked, 2);
	map_generator_factory_hook() = saved;
}

} // namespace
