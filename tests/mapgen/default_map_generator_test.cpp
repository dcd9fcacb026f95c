// The default generator: its settings from the [generator] node, the
// parameters a generation hands to the algorithm, the ten attempts, the
// scenario wrapper with its labels, and the settings dialog driven with
// pushed events.

#include "mapgen/mapgen.hpp"

#include "base/log.hpp"
#include "map/map.hpp"
#include "map/terrain_translation.hpp"
#include "mapgen_support.hpp"
#include "media/font.hpp"
#include "media/marked-up_text.hpp"
#include "support/display_screen.hpp"
#include "support/kvl_text.hpp"
#include "support/pushed_input.hpp"
#include "support/scopes.hpp"
#include "support/screenshot.hpp"
#include "support/terrain_cfg.hpp"
#include "support/terrain_display.hpp"
#include "widgets/button.hpp"
#include "widgets/dialog_frame.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using korvane::test::parse;

/** A default generator whose algorithm only records what it is asked and gives a set answer. */
class recording_generator : public default_map_generator
{
public:
	using default_map_generator::default_map_generator;

	std::vector<default_map_parameters> calls;
	std::function<std::string(place_labels*)> answer = [](place_labels*) { return std::string("map"); };

	const default_map_parameters& last() const
	{
		if(calls.empty()) {
			throw std::logic_error("no generation");
		}
		return calls.back();
	}

protected:
	std::string generate_attempt(const default_map_parameters& p, place_labels* labels, const config&) override
	{
		calls.push_back(p);
		return answer(labels);
	}
};

/** The parameters as one line, so that a table row reads as what the algorithm is asked. */
std::string text_of(const default_map_parameters& p)
{
	return std::to_string(p.width) + "x" + std::to_string(p.height) + " island " + std::to_string(p.island_size) + "/"
		   + std::to_string(p.island_off_centre) + " iterations " + std::to_string(p.iterations) + " hills "
		   + std::to_string(p.hill_size) + " lakes " + std::to_string(p.max_lakes) + " villages "
		   + std::to_string(p.nvillages) + " castle " + std::to_string(p.castle_size) + " players "
		   + std::to_string(p.nplayers) + (p.roads_between_castles ? " roads" : " no roads");
}

TEST(default_map_generator, settings_become_the_algorithms_parameters)
{
	struct row
	{
		const char* cfg;
		const char* first;
		const char* second; // the next generation, when it differs
	};
	const row rows[] = {
		{nullptr, "40x40 island 0/0 iterations 1000 hills 10 lakes 20 villages 40 castle 9 players 2 roads", nullptr},
		{"", "40x40 island 0/0 iterations 1000 hills 10 lakes 20 villages 40 castle 9 players 2 roads", nullptr},
		// The odd width is made even, and stays so; the reference size is the odd one.
		{"map_width=41", "42x40 island 0/0 iterations 1024 hills 10 lakes 20 villages 42 castle 9 players 2 roads",
			nullptr},
		{"villages=0", "40x40 island 0/0 iterations 1000 hills 10 lakes 20 villages 40 castle 9 players 2 roads",
			nullptr},
		{"iterations=-5\nhill_size=abc\nplayers=0\nmax_lakes=3x\ncastle_size= 4",
			"40x40 island 0/0 iterations 1000 hills 10 lakes 3 villages 40 castle 4 players 2 roads", nullptr},
		{"map_width=30\nmap_height=20\niterations=600\nvillages=10\nplayers=4",
			"30x20 island 0/0 iterations 600 hills 10 lakes 20 villages 6 castle 9 players 4 roads", nullptr},
		{"island_size=1", "40x40 island 57/40 iterations 1000 hills 10 lakes 20 villages 40 castle 9 players 2 roads",
			nullptr},
		{"island_size=3", "40x40 island 44/40 iterations 1000 hills 10 lakes 20 villages 40 castle 9 players 2 roads",
			nullptr},
		{"island_size=4\nmap_height=30",
			"40x30 island 38/30 iterations 1000 hills 10 lakes 20 villages 30 castle 9 players 2 roads", nullptr},
		{"island_size=5", "40x40 island 20/0 iterations 100 hills 10 lakes 2 villages 40 castle 9 players 2 roads",
			nullptr},
		{"island_size=10", "40x40 island 10/0 iterations 100 hills 10 lakes 2 villages 40 castle 9 players 2 roads",
			nullptr},
		// Past 10 the island formula would wrap: read as 10.
		{"island_size=50", "40x40 island 10/0 iterations 100 hills 10 lakes 2 villages 40 castle 9 players 2 roads",
			nullptr},
		{"island_size=2147483647\nmap_width=21",
			"22x40 island 5/0 iterations 104 hills 10 lakes 2 villages 22 castle 9 players 2 roads", nullptr},
	};
	for(const row& r : rows) {
		SCOPED_TRACE(r.cfg == nullptr ? "no configuration" : r.cfg);
		const config cfg = r.cfg == nullptr ? config() : parse(r.cfg);
		recording_generator g(r.cfg == nullptr ? nullptr : &cfg);
		EXPECT_EQ(g.create_map({"ignored"}), "map");
		ASSERT_EQ(g.calls.size(), 1u);
		EXPECT_EQ(text_of(g.last()), r.first);
		g.create_scenario({});
		EXPECT_EQ(text_of(g.last()), r.second == nullptr ? r.first : r.second);
	}
}

TEST(default_map_generator, ten_attempts_then_empty_text)
{
	recording_generator g(nullptr);
	int calls = 0;
	g.answer = [&calls](place_labels*) { return ++calls == 4 ? std::string("fourth") : std::string(); };
	EXPECT_EQ(g.create_map({}), "fourth");
	EXPECT_EQ(g.calls.size(), 4u);

	g.calls.clear();
	g.answer = [](place_labels*) { return std::string(); };
	EXPECT_EQ(g.create_map({}), "");
	EXPECT_EQ(g.calls.size(), 10u);
	g.calls.clear();
	const config scenario = g.create_scenario({});
	EXPECT_EQ(g.calls.size(), 10u);
	EXPECT_EQ(scenario.values().count("map_data"), 1u);
	EXPECT_EQ(scenario["map_data"].str(), "");
}

TEST(default_map_generator, the_real_algorithm_failing_ten_times)
{
	// No tile a castle may take: every attempt fails, each from a seed of its own.
	korvane::test::mapgen_scope scope(11);
	const config cfg = parse("map_width=20\nmap_height=20\niterations=50\nhill_size=3\nplayers=2\n"
							 "[height]\nheight=0\nterrain=Gg\n[/height]\n[castle]\nvalid_terrain=Ww\n[/castle]\n");
	default_map_generator g(&cfg);
	korvane::test::severity_scope info("engine", lg::logger_info.severity());
	korvane::test::captured_log log;
	EXPECT_EQ(g.create_map({}), "");
	const std::string text = log.str();
	std::size_t seeds = 0;
	for(std::size_t at = text.find("map generator seed "); at != std::string::npos;
		at = text.find("map generator seed ", at + 1)) {
		++seeds;
	}
	EXPECT_EQ(seeds, 10u) << text;
}

TEST(default_map_generator, the_scenario_keeps_its_data_and_names_the_map)
{
	const config cfg =
		parse("map_width=20\nmap_height=10\n"
			  "[scenario]\nid=generated\nturns=12\n[side]\nside=1\ngold=50\n[/side]\n[side]\nside=2\n[/side]\n"
			  "[event]\nname=start\n[/event]\n[/scenario]\n"
			  "[scenario]\nid=second\n[/scenario]\n");
	recording_generator g(&cfg);
	g.answer = [](place_labels* labels) {
		if(labels == nullptr) {
			throw std::logic_error("a scenario's map is named");
		}
		*labels = {{map_location(0, 0), "Corner"}, {map_location(19, 9), "Far"}, {map_location(20, 0), "East"},
			{map_location(-1, 3), "West"}, {map_location(4, 10), "South"}, {map_location(5, 7), "Middle"},
			{map_location(3, -1), "North"}};
		return std::string("the map");
	};
	const config scenario = g.create_scenario({});
	const config expected =
		parse("id=generated\nturns=12\nmap_data=\"the map\"\n"
			  "[side]\nside=1\ngold=50\n[/side]\n[side]\nside=2\n[/side]\n[event]\nname=start\n[/event]\n"
			  "[label]\ntext=Corner\nx=1\ny=1\n[/label]\n"
			  "[label]\ntext=Middle\nx=6\ny=8\n[/label]\n"
			  "[label]\ntext=Far\nx=20\ny=10\n[/label]\n");
	EXPECT_EQ(korvane::test::kvl_string(scenario), korvane::test::kvl_string(expected));

	// Without a [scenario]: the map and its labels alone. create_map asks for no names.
	const config bare_cfg = parse("map_width=20\nmap_height=10\n");
	recording_generator bare(&bare_cfg);
	bare.answer = g.answer;
	EXPECT_EQ(korvane::test::kvl_string(bare.create_scenario({})),
		korvane::test::kvl_string(parse("map_data=\"the map\"\n[label]\ntext=Corner\nx=1\ny=1\n[/label]\n"
										"[label]\ntext=Middle\nx=6\ny=8\n[/label]\n[label]\ntext=Far\nx=20\ny=10\n["
										"/label]\n")));
	EXPECT_THROW(bare.create_map({}), std::logic_error);
}

TEST(default_map_generator, landform_names)
{
	const std::pair<int, const char*> rows[] = {{0, "Inland"}, {1, "Coastal"}, {4, "Coastal"}, {5, "Island"},
		{10, "Island"}};
	for(const auto& [size, name] : rows) {
		EXPECT_EQ(default_map_generator::landform_name(size), name) << size;
	}
}

/**
 * The settings dialog on the dummy-driver screen, over a small map display.
 * Each of the dialog's waits runs the next step of a script; a dialog still
 * open 200 waits after its script has hung.
 */
class generator_dialog : public korvane::test::display_screen
{
protected:
	using step = std::function<void()>;

	void SetUp() override
	{
		display_screen::SetUp();
		disp = std::make_unique<korvane::test::terrain_display>(video, map);
		clock.on_delay = [this] {
			if(next < script.size()) {
				script[next++]();
			} else if(++idle_after_script > 200) {
				throw std::runtime_error("the dialog is still open");
			}
		};
		measure();
	}
	void TearDown() override
	{
		clock.on_delay = nullptr;
		disp.reset();
		display_screen::TearDown();
	}

	void run(std::vector<step> steps)
	{
		script = std::move(steps);
		next = 0;
		idle_after_script = 0;
	}

	/** Where the dialog puts its rows, sliders, check box and close button on a 1024x768 screen. */
	void measure()
	{
		const char* const labels[] = {"Players:", "Width:", "Height:", "Number of Hills:", "Max Hill Size:",
			"Villages:", "Castle Size:", "Landform:"};
		int widest = 0;
		for(int i = 0; i != 8; ++i) {
			const SDL_Rect r = font::draw_text(nullptr, video.screen_area(), 14, font::colour_text, labels[i], 0, 0);
			heights[i] = r.h;
			if(i != 7) {
				widest = std::max<int>(widest, r.w);
			}
		}
		rows[0] = top + 40;
		for(int i = 1; i != 8; ++i) {
			rows[i] = rows[i - 1] + heights[i - 1] + 20;
		}
		slider_left = left + widest + 15 + 10;
		gui::button probe(video, "Close Window", gui::button::PRESS, "", gui::button::FIT_IMAGE, false);
		std::vector<gui::button*> buttons{&probe};
		gui::dialog_frame frame(video, "Map Generator", gui::dialog_frame::default_style, false, &buttons);
		const gui::dialog_frame::dimension_measurements dim = frame.layout(left, top, 600, 400);
		close_x = dim.button_row.x + static_cast<int>(probe.width()) / 2;
		close_y = dim.button_row.y + static_cast<int>(probe.height()) / 2;
		gui::button check(video, "Roads Between Castles", gui::button::CHECK, "", gui::button::FIT_IMAGE, false);
		roads_x = slider_left + 6;
		roads_y = rows[7] + heights[7] + 20 + static_cast<int>(check.height()) / 2;
	}

	step click(int x, int y) const
	{
		return [x, y] { korvane::test::push_click(x, y); };
	}
	/** A click at the slider's right end (its highest value), then @a lefts steps down with the Left key. */
	std::vector<step> slide(int row, int lefts) const
	{
		std::vector<step> steps{click(left + 434, rows[row] + heights[row] / 2), [] {}};
		for(int i = 0; i != lefts; ++i) {
			steps.push_back([] {
				korvane::test::push_key(SDLK_LEFT, KMOD_NONE, 0, true);
				korvane::test::push_key(SDLK_LEFT, KMOD_NONE, 0, false);
			});
		}
		return steps;
	}
	step close() const { return click(close_x, close_y); }
	step roads() const { return click(roads_x, roads_y); }
	static std::vector<step> join(std::vector<std::vector<step>> parts)
	{
		std::vector<step> out;
		for(auto& p : parts) {
			out.insert(out.end(), p.begin(), p.end());
		}
		return out;
	}

	const int left = 1024 / 2 - 300, top = 768 / 2 - 200;
	std::array<int, 8> rows{}, heights{};
	int slider_left = 0, close_x = 0, close_y = 0, roads_x = 0, roads_y = 0;

	const gamemap map{korvane::test::terrain_graphics_cfg(), korvane::test::uniform_map(6, 6)};
	std::unique_ptr<korvane::test::terrain_display> disp;
	std::vector<step> script;
	std::size_t next = 0;
	int idle_after_script = 0;
};

TEST_F(generator_dialog, the_first_pass_brings_settings_into_range)
{
	const config cfg = parse("players=9\nmap_width=20\niterations=5000\nhill_size=80\ncastle_size=20\n");
	recording_generator g(&cfg);
	fill_screen(0x123456);
	run({close()});
	g.user_config(*disp);
	// The screen under the dialog is back; every wait was the dialog's 100 ms.
	EXPECT_EQ(at(left + 300, top + 200), 0x123456u);
	EXPECT_GE(clock.waits, 1);
	EXPECT_EQ(clock.waited, 100u * static_cast<Uint32>(clock.waits));

	g.create_map({});
	// Width at least 2 x 9 players + 16; the reference size stays the configuration's 20 x 40.
	EXPECT_EQ(text_of(g.last()),
		"34x40 island 0/0 iterations 5100 hills 50 lakes 20 villages 34 castle 14 players 9 roads");
}

TEST_F(generator_dialog, chosen_settings_are_kept_for_the_next_maps)
{
	const config cfg = parse("iterations=1000\n");
	recording_generator g(&cfg);
	// Width and height from 100 down to 80, the roads off.
	run(join({slide(1, 20), slide(2, 20), {roads(), [] {}, close()}}));
	g.user_config(*disp);
	g.create_map({});
	EXPECT_EQ(text_of(g.last()),
		"80x80 island 0/0 iterations 4000 hills 10 lakes 20 villages 160 castle 9 players 2 no roads");
	g.create_scenario({});
	EXPECT_EQ(text_of(g.last()),
		"80x80 island 0/0 iterations 4000 hills 10 lakes 20 villages 160 castle 9 players 2 no roads");

	// Opened again: all is as left; the landform to an island, villages to none, roads back on.
	run(join({slide(7, 0), slide(5, 50), {roads(), [] {}, close()}}));
	g.user_config(*disp);
	g.create_map({});
	EXPECT_EQ(text_of(g.last()),
		"80x80 island 20/0 iterations 400 hills 10 lakes 2 villages 0 castle 9 players 2 roads");
}

TEST_F(generator_dialog, more_players_raise_the_smallest_size)
{
	const config cfg = parse("map_width=24\nmap_height=50\n");
	recording_generator g(&cfg);
	// Players to 9: the width slider's minimum becomes 34, and the width rises to it.
	run({click(left + 434, rows[0] + heights[0] / 2), [] {}, [] {}, close()});
	g.user_config(*disp);
	g.create_map({});
	EXPECT_EQ(g.last().nplayers, 9u);
	EXPECT_EQ(g.last().width, 34u);
	EXPECT_EQ(g.last().height, 50u);
}

/** The dialog on a real X server, saved for a person to look at. Runs under screen_tests only. */
class XvfbMapGenerator : public generator_dialog
{
};

TEST_F(XvfbMapGenerator, SettingsDialog)
{
	const char* driver = std::getenv("SDL_VIDEODRIVER");
	if(driver == nullptr || std::string(driver) != "x11" || std::getenv("DISPLAY") == nullptr) {
		GTEST_SKIP() << "needs the x11 driver under Xvfb (label screen_tests)";
	}
	disp->draw(true, true);
	const config cfg = parse("players=4\nisland_size=3\nvillages=30\n");
	recording_generator g(&cfg);
	std::string png;
	run({[] {}, [] {}, [this, &png] { png = korvane::test::save_screenshot(video.get_surface()); }, close()});
	g.user_config(*disp);
	EXPECT_FALSE(png.empty());
}

} // namespace
