#pragma once

// A sound player for engine tests: installs itself for its lifetime and
// remembers the sounds and music asked for and the sound sources as they stand.

#include "base/config.hpp"
#include "rules/sound_hooks.hpp"

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace korvane::test {

class recording_sound : public sound_hooks::sound_player
{
public:
	struct source
	{
		std::string sounds;
		int min_delay;
		int chance;
		bool check_fogged;
		std::vector<map_location> locations;
	};

	void play_sound(const std::string& files, int repeats) override { sounds.emplace_back(files, repeats); }
	void play_music_config(const config& element) override { music.push_back(element); }
	void add_source(const std::string& id, const std::string& files, int min_delay, int chance,
		bool check_fogged) override
	{
		sources[id] = source{files, min_delay, chance, check_fogged, {}};
	}
	void add_location(const std::string& id, const map_location& loc) override
	{
		const auto it = sources.find(id);
		if(it != sources.end()) {
			it->second.locations.push_back(loc);
		}
	}
	void remove_source(const std::string& id) override { sources.erase(id); }

	/** (files, repeats). */
	std::vector<std::pair<std::string, int>> sounds;
	std::vector<config> music;
	std::map<std::string, source> sources;

private:
	sound_hooks::sound_player_scope scope_{*this};
};

} // namespace korvane::test
