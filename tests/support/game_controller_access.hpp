#pragma once

// What the shell's tests, benchmark and fuzz target see of the game
// controller: its members, and a command line that outlives it.

#include "media/sound.hpp"
#include "shell/game_controller.hpp"
#include "support/game_config_scope.hpp"

#include <memory>
#include <string>
#include <vector>

struct game_controller_access
{
	static config& game_config(game_controller& g) { return g.game_config_; }
	static game_data& units(game_controller& g) { return g.units_data_; }
	static preproc_map& defines(game_controller& g) { return g.defines_map_; }
	static preproc_map& old_defines(game_controller& g) { return g.old_defines_map_; }
	static std::unique_ptr<map_screen>& disp(game_controller& g) { return g.disp_; }
	static CVideo& video(game_controller& g) { return g.video_; }
	static int arg(const game_controller& g) { return g.arg_; }
	static int force_bpp(const game_controller& g) { return g.force_bpp_; }
	static const std::string& loaded_game(const game_controller& g) { return g.loaded_game_; }
	static bool multiplayer_mode(const game_controller& g) { return g.multiplayer_mode_; }
	static bool test_mode(const game_controller& g) { return g.test_mode_; }
	static game_state& state(game_controller& g) { return g.state_; }
	static std::string& loaded_game_name(game_controller& g) { return g.loaded_game_; }
	static bool& loaded_game_show_replay(game_controller& g) { return g.loaded_game_show_replay_; }
	static void remove_addons(game_controller& g) { g.remove_addons(); }
};

namespace korvane::test {

/** A game controller over the arguments after the program name; the argument vector lives as long. */
class controller_with_args
{
public:
	explicit controller_with_args(std::vector<std::string> args) : args_(std::move(args))
	{
		args_.insert(args_.begin(), "korvane");
		for(std::string& a : args_) {
			argv_.push_back(a.data());
		}
		argv_.push_back(nullptr);
		controller_ = std::make_unique<game_controller>(static_cast<int>(args_.size()), argv_.data());
	}
	/** The title music it played goes with it. */
	~controller_with_args()
	{
		controller_.reset();
		sound::empty_playlist();
	}
	controller_with_args(const controller_with_args&) = delete;
	controller_with_args& operator=(const controller_with_args&) = delete;
	game_controller& operator*() { return *controller_; }
	game_controller* operator->() { return controller_.get(); }

private:
	/** What the game data the controller reads sets process-wide, put back after it. */
	game_config_scope game_config_;
	std::vector<std::string> args_;
	std::vector<char*> argv_;
	std::unique_ptr<game_controller> controller_;
};

} // namespace korvane::test
