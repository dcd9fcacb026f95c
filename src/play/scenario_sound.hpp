#pragma once

// The sounds a scenario's actions ask for, played by the sound layer: effects
// and music through sound, positional sources through the scenario's
// sound-source manager. Installed for the rules while it lives.

#include "rules/sound_hooks.hpp"

namespace soundsource {
class manager;
}

class scenario_sound : public sound_hooks::sound_player
{
public:
	explicit scenario_sound(soundsource::manager& sources) : sources_(sources), scope_(*this) {}

	void play_sound(const std::string& files, int repeats) override;
	void play_music_config(const config& music) override;
	void add_source(const std::string& id, const std::string& sounds, int min_delay, int chance,
		bool check_fogged) override;
	void add_location(const std::string& id, const map_location& loc) override;
	void remove_source(const std::string& id) override;

private:
	soundsource::manager& sources_;
	sound_hooks::sound_player_scope scope_;
};
