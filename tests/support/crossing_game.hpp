#pragma once

// A six-turn game of "2p_shallow_crossing" for the turn driver: recruits,
// walks to the ford and the villages, then fights; chat on the way. Also the
// state two runs of it must agree on.

#include "base/config.hpp"
#include "replay/replay.hpp"
#include "scenario/game_events.hpp"
#include "support/crossing_board.hpp"
#include "support/kvl_text.hpp"
#include "support/recording_display.hpp"
#include "support/turn_driver.hpp"
#include "support/unit_snapshot.hpp"
#include "units/unit.hpp"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace korvane::test {

/** The crossing with six turns, as the single-player tests play, save and watch it; its side 2 is a computer player. */
inline config six_turn_crossing()
{
	config lvl = crossing_scenario();
	lvl["turns"] = "6";
	return lvl;
}

/** The player at the screen: takes the second choice of every message and names what it is asked to name. */
class crossing_display : public recording_display
{
public:
	int show_message_dialog(const message_dialog& dialog, std::string& text) override
	{
		message_dialogs.push_back(dialog);
		if(dialog.has_text_input) {
			text = "Tall Stones";
		}
		return dialog.options.size() >= 2 ? 1 : dialog_closed;
	}
};

/** A public (no team) or team chat line of @a side (its player named as its leader), recorded as the chat box does. */
inline void say(int side, const std::string& text, const std::string& team = std::string())
{
	config chat;
	chat["description"] = side == 1 ? "Aldric" : "Morwe";
	chat["message"] = text;
	chat["side"] = std::to_string(side);
	if(!team.empty()) {
		chat["team_name"] = team;
	}
	recorder.speak(chat);
}

/**
 * Every unit of the side but its leader that can still attack (the first
 * @a limit of them) goes for the nearest enemy it can reach and attacks it.
 */
inline void engage_all(turn_driver& d, int side, std::size_t limit = static_cast<std::size_t>(-1))
{
	std::vector<map_location> mine;
	for(auto it = d.units().begin(); it != d.units().end(); ++it) {
		if(it->second.side() == side && !it->second.can_recruit() && it->second.attacks_left() > 0
			&& mine.size() < limit) {
			mine.push_back(it->first);
		}
	}
	for(const map_location& from : mine) {
		if(d.units().count(from) == 0) {
			continue;
		}
		std::vector<std::pair<unsigned, map_location>> enemies;
		for(auto it = d.units().begin(); it != d.units().end(); ++it) {
			if(it->second.side() != side) {
				enemies.emplace_back(hex_distance(from, it->first), it->first);
			}
		}
		std::stable_sort(enemies.begin(), enemies.end(),
			[](const auto& a, const auto& b) { return a.first < b.first; });
		for(const auto& e : enemies) {
			if(d.units().count(e.second) != 0
				&& d.engage(from.x + 1, from.y + 1, e.second.x + 1, e.second.y + 1, 0, -1)) {
				break;
			}
		}
	}
}

/** The six-turn script; hexes 1-based. */
inline void crossing_script(turn_driver& d, int turn, int side)
{
	if(side == 1) {
		switch(turn) {
		case 1:
			d.recruit("Vell Spearhand", 2, 4);
			d.recruit("Vell Slinger", 2, 6);
			d.move(4, 5, 7, 5); // Pell wades into the ford
			say(1, "the ford is ours");
			break;
		case 2:
			d.move(2, 4, 4, 2);
			d.move(2, 6, 5, 9);
			d.recruit("Vell Drover", 2, 4);
			say(1, "hold the bank", "west");
			break;
		default:
			engage_all(d, 1);
			break;
		}
	} else {
		switch(turn) {
		case 1:
			d.recruit("Ysk Husk", 11, 4);
			d.recruit("Ysk Flicker", 11, 6);
			break;
		case 2:
			d.move(11, 4, 9, 2);
			d.move(11, 6, 10, 9);
			d.recruit("Ysk Husk", 11, 4);
			break;
		default:
			engage_all(d, 2);
			break;
		}
	}
}

/** Units (written, with checksums), each side's gold, villages and recruits, the variables and the events. */
inline std::string crossing_state(const unit_map& units, const std::vector<team>& teams, const game_state& state)
{
	config out;
	add_unit_snapshots(out, units);
	for(const team& t : teams) {
		config& side = out.add_child("side");
		side["gold"] = std::to_string(t.gold());
		std::string recruits;
		for(const std::string& r : t.recruits()) {
			recruits += r + ",";
		}
		side["recruits"] = recruits;
		for(const map_location& v : t.villages()) {
			v.write(side.add_child("village"));
		}
	}
	out.add_child("variables", state.get_variables());
	game_events::write_events(out.add_child("events"));
	return kvl_string(out);
}

/** The same of a board. */
inline std::string crossing_state(const crossing_board& b)
{
	return crossing_state(b.units, b.teams, b.state);
}

} // namespace korvane::test
