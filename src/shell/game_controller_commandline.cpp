// A multiplayer game from the command line: the scenario, the era, the turns
// and each side's faction, controller and AI settings come from the options
// after "--multiplayer", and the game is played on this machine at once.

#include "shell/game_controller.hpp"

#include "base/game_config.hpp"
#include "base/kvl_exception.hpp"
#include "serialization/string_utils.hpp"
#include "shell/command_line.hpp"
#include "sides/game_error.hpp"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <iostream>
#include <map>
#include <string>
#include <vector>

namespace {

// Without a value that parse_bool can read, the answer is false, so a faction counts as random
// only when it says so.
bool yes(const config& cfg, const char* key)
{
	return utils::parse_bool(cfg[key].str(), false);
}

bool listed(const std::vector<std::string>& list, const std::string& id)
{
	return std::find(list.begin(), list.end(), id) != list.end();
}

} // namespace

// Works in two passes: the options are first gathered into maps keyed by side number, then applied
// to the sides once the scenario and era are found. A bad option sets exit_usage, missing data
// sets exit_failure, and either returns at once, so the level may be absent or half built. The
// caller must look at the code before using the level.
commandline_level build_commandline_level(const std::vector<std::string>& args, const config& game_config,
	std::ostream& err, bool windowless)
{
	commandline_level out;
	std::string era = "era_default";
	std::string scenario = "multiplayer_The_Freelands";
	std::string turns = "50";
	// Side numbers start at 1, as in the loop over the sides below. Options may come in any order,
	// and a repeated one replaces the earlier value.
	std::map<int, std::string> side_types, side_controllers, side_algorithms;
	std::map<int, std::map<std::string, std::string>> side_parameters;
	int sides_counted = 0;

	for(const std::string& arg : args) {
		if(arg.empty()) {
			continue;
		}
		const std::vector<std::string> name_value = utils::split(arg, '=');
		// The argument itself is searched, not the split parts, so a value of nothing but blanks
		// is refused too.
		const std::string::size_type equals = arg.find('=');
		// "--scenario=" names no scenario: taken as no option, the default would be played instead.
		if(equals != std::string::npos && arg.find_first_not_of(" \t\r\n", equals + 1) == std::string::npos) {
			err << "option '" << arg.substr(0, equals) << "' needs a value\n";
			out.code = command_line::exit_usage;
			return out;
		}
		if(name_value.size() > 2) {
			err << "invalid argument '" << arg << "'\n";
			out.code = command_line::exit_usage;
			return out;
		}
		if(name_value.size() == 2) {
			const std::string& name = name_value[0];
			const std::string& value = name_value[1];
			const bool numbered = std::isdigit(static_cast<unsigned char>(name.back())) != 0;
			// Only the last character is the side number: "--side3" gives side 3 and stem
			// "--side", while "--side10" gives side 0 and stem "--side1", which is refused as
			// unrecognized.
			const int side = numbered ? name.back() - '0' : 0;
			const std::string stem = numbered ? name.substr(0, name.size() - 1) : name;
			// Keeps the highest number seen, whatever the order: "--side3" followed by "--side2"
			// leaves 3.
			if(numbered && side > sides_counted) {
				err << "counted sides: " << side << "\n";
				sides_counted = side;
			}
			if(name == "--scenario") {
				scenario = value;
			} else if(name == "--turns") {
				turns = value;
			} else if(name == "--era") {
				era = value;
			} else if(numbered && stem == "--controller") {
				side_controllers[side] = value;
			} else if(numbered && stem == "--algorithm") {
				side_algorithms[side] = value;
			} else if(numbered && stem == "--side") {
				side_types[side] = value;
			} else if(numbered && stem == "--parm") {
				const std::vector<std::string> name_and_value = utils::split(value, ':');
				if(name_and_value.size() != 2) {
					err << "argument to '" << name << "' must be in the format name:value\n";
					out.code = command_line::exit_usage;
					return out;
				}
				// Different names add up for a side and an equal name overwrites:
				// "--parm2=depth:4" stores "4" under side 2 and "depth".
				side_parameters[side][name_and_value[0]] = name_and_value[1];
			} else {
				err << "unrecognized option: '" << name << "'\n";
				out.code = command_line::exit_usage;
				return out;
			}
		} else if(name_value.size() == 1 && name_value[0] == "--exit-at-end") {
			// Taken only without a value; "--exit-at-end=1" splits in two and ends as an
			// unrecognized option.
			out.exit_at_end = true;
		}
		// Anything else (a data directory, "--nogui" too late to count) is no option of this game.
	}

	const config* scenario_cfg = game_config.find_child("multiplayer", "id", scenario);
	if(scenario_cfg == nullptr) {
		err << "Could not find scenario '" << scenario << "'\n";
		out.code = command_line::exit_failure;
		return out;
	}
	config& level = out.level;
	level = *scenario_cfg;

	const config* era_cfg = game_config.find_child("era", "id", era);
	if(era_cfg == nullptr) {
		err << "Could not find era '" << era << "'\n";
		out.code = command_line::exit_failure;
		return out;
	}
	// This replaces the scenario's own limit even when no "--turns" was given; the default of 50
	// then applies.
	level["turns"] = turns;

	const config::child_list& factions = era_cfg->get_children("multiplayer_side");
	if(factions.empty()) {
		err << "Could not find multiplayer side\n";
		out.code = command_line::exit_failure;
		return out;
	}

	// Sides are only added, never removed: a scenario of 2 sides with "--controller4=ai" gets
	// sides 3 and 4, and one of 6 sides keeps all 6.
	while(static_cast<int>(level.get_children("side").size()) < sides_counted) {
		err << "now adding side...\n";
		level.add_child("side");
	}

	int side_num = 1;
	for(config* side : level.get_children("side")) {
		const auto type = side_types.find(side_num);
		const config* faction = nullptr;
		for(const config* f : factions) {
			// A side with a "--side" option needs the faction of that id; any other side takes the
			// era's first random faction.
			if(type != side_types.end() ? (*f)["id"].str() == type->second : yes(*f, "random_faction")) {
				faction = f;
				break;
			}
		}
		if(faction == nullptr) {
			err << "Could not find side '" << (type != side_types.end() ? type->second : std::string("default"))
				<< "' for side " << side_num << "\n";
			out.code = command_line::exit_failure;
			return out;
		}

		if(yes(*faction, "random_faction")) {
			const std::vector<std::string> choices = utils::split((*faction)["choices"].str());
			const std::vector<std::string> excepted = utils::split((*faction)["except"].str());
			int k = 0;
			for(const config* f : factions) {
				const std::string id = (*f)["id"].str();
				// An empty list of choices admits every faction that is not random itself. An id
				// in both lists is left out.
				if(yes(*f, "random_faction") || (!choices.empty() && !listed(choices, id))
					|| (!excepted.empty() && listed(excepted, id))) {
					continue;
				}
				// Each later faction replaces the choice with probability 1/k: all equally likely.
				++k;
				// With three candidates the first is always taken (k is 1), then survives with 1/2
				// and 2/3, which makes 1/3.
				if(std::rand() % k == 0) {
					faction = f;
				}
			}
			// The choice still being the random entry means that no candidate passed the filter.
			if(yes(*faction, "random_faction")) {
				err << "Could not find any non-random faction for side " << side_num << "\n";
				out.code = command_line::exit_failure;
				return out;
			}
		}

		(*side)["side"] = std::to_string(side_num);
		(*side)["canrecruit"] = "1";
		// The faction goes in before the options below, so that a controller or algorithm from the
		// command line wins over the faction's.
		side->append(*faction);

		const auto controller = side_controllers.find(side_num);
		if(controller != side_controllers.end()) {
			(*side)["controller"] = controller->second;
		}
		const auto algorithm = side_algorithms.find(side_num);
		if(algorithm != side_algorithms.end()) {
			(*side)["ai_algorithm"] = algorithm->second;
		}
		// Without a window nobody can take a person's turn: the game would wait for ever.
		if(windowless && (*side)["controller"].str() == "human") {
			// The controller tested may come from the scenario or the faction as well as from an
			// option, so this can stop a game whose command line names no controller.
			err << "side " << side_num << " is played by a person, which needs a window: give --controller" << side_num
				<< "=ai to make it a computer player\n";
			out.code = command_line::exit_usage;
			return out;
		}
		config& ai = side->add_child("ai");
		const auto parameters = side_parameters.find(side_num);
		if(parameters != side_parameters.end()) {
			// Each parameter is written twice, on the side itself and in its "ai" child.
			for(const auto& p : parameters->second) {
				(*side)[p.first] = p.second;
				ai[p.first] = p.second;
			}
		}
		++side_num;
	}
	return out;
}

// Returns true when there is no such game to play or when play_here returns false; otherwise
// false, with exit_code_ set for the failures met here.
bool game_controller::play_multiplayer_commandline()
{
	state_ = game_state();
	if(!multiplayer_mode_) {
		return true;
	}

	std::vector<std::string> args;
	for(int a = arg_ + 1; a < argc_; ++a) {
		args.emplace_back(argv_[a] != nullptr ? argv_[a] : "");
	}
	// The game takes all remaining arguments, even if building the level fails.
	arg_ = argc_;
	commandline_level built = build_commandline_level(args, game_config_, std::cerr, no_gui_);
	if(built.exit_at_end) {
		game_config::exit_at_end = true;
	}
	if(built.code != 0) {
		exit_code_ = built.code;
		return false;
	}

	state_.campaign_type = "multiplayer";
	state_.scenario = "";
	// The snapshot carries the built tree, since the changes to turns, sides and AI are not in
	// game_config_.
	state_.snapshot = built.level;
	try {
		// A failure is reported through this flag, apart from the return value, which tells
		// whether a save is to be loaded.
		bool failed = false;
		if(!play_here(false, &failed)) {
			// The title loop loads the save the player asked for.
			return true;
		}
		if(failed) {
			// The scenario that could not be played was named in the error box.
			exit_code_ = command_line::exit_failure;
		}
	} catch(const game::error& e) {
		std::cerr << "caught error: '" << e.message << "'\n";
		exit_code_ = command_line::exit_failure;
	} catch(const tkvl_exception& e) {
		// The display is asked for only here, and disp() makes it on first use.
		e.show(disp());
		exit_code_ = command_line::exit_failure;
	} catch(const std::exception&) {
		// A closed window (CVideo::quit) and the end of a level pass on to main.
		std::cerr << "caught unknown error playing level...\n";
		exit_code_ = command_line::exit_failure;
	}
	return false;
}
