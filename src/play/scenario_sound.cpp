/*
 * Forwards each sound request of the scenario's rules with its arguments unchanged and no checks
 * of its own: effects join the effects group, music goes to the sound layer, and positional
 * sources go to the borrowed manager.
 */
#include "play/scenario_sound.hpp"

#include "media/sound.hpp"
#include "media/soundsource.hpp"

void scenario_sound::play_sound(const std::string& files, int repeats)
{
	sound::play_sound(files, sound::GROUP_EFFECTS, repeats);
}

void scenario_sound::play_music_config(const config& music)
{
	sound::play_music_config(music);
}

void scenario_sound::add_source(const std::string& id, const std::string& sounds, int min_delay, int chance,
	bool check_fogged)
{
	sources_.add_source(id, sounds, min_delay, chance, check_fogged);
}

void scenario_sound::add_location(const std::string& id, const map_location& loc)
{
	sources_.add_location(id, loc);
}

void scenario_sound::remove_source(const std::string& id)
{
	sources_.remove_source(id);
}
