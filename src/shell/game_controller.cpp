#include "shell/game_controller.hpp"

#include "base/kvl_exception.hpp"

#include <cstring>

game_controller::game_controller(int argc, char** argv) : argc_(argc), argv_(argv)
{
	// Least form of the second pass: only the options the data loading and
	// the language choice read; the game's entry adds the others.
	for(arg_ = 1; arg_ < argc_; ++arg_) {
		const char* val = argv_[arg_];
		if(val == nullptr || *val == '\0') {
			continue;
		}
		if(std::strcmp(val, "--nocache") == 0) {
			use_caching_ = false;
		} else if(std::strcmp(val, "--validcache") == 0) {
			force_valid_cache_ = true;
		} else if(std::strcmp(val, "--nogui") == 0) {
			no_gui_ = true;
		} else if(std::strcmp(val, "--test") == 0 || std::strcmp(val, "-t") == 0) {
			test_mode_ = true;
		} else if(std::strcmp(val, "--multiplayer") == 0) {
			multiplayer_mode_ = true;
			break;
		}
	}
}

game_controller::~game_controller() = default;

map_screen& game_controller::disp()
{
	// Least form: the title display is built by the game's entry.
	if(disp_ == nullptr) {
		throw CVideo::error();
	}
	return *disp_;
}

void game_controller::show_error(const std::string& message)
{
	show_error_box(disp(), message);
}
