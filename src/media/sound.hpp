#pragma once

// The audio layer over SDL_mixer: the device, five channel groups, a bounded
// cache of loaded samples, and background music from a playlist kept going by
// music_thinker. All of it runs on the main thread, except the mixer's
// channel-finished hook, which may run on the audio thread.

#include "media/events.hpp"

#include <functional>
#include <string>
#include <utility>
#include <vector>

class config;

namespace sound {

enum channel_group
{
	NULL_CHANNEL = -1,
	GROUP_SOURCES = 0, ///< channels 2 to 9: positional sources of the map
	GROUP_BELL = 1,    ///< channel 0: the turn bell
	GROUP_TIMER = 2,   ///< channel 1: the turn timer's warning
	GROUP_UI = 3,      ///< channel 10: interface sounds
	GROUP_EFFECTS = 4  ///< channels 11 to 15: game effects
};

/** One playlist entry. */
struct music_track
{
	music_track() = default;
	explicit music_track(const std::string& file, int before = 0, int after = 0, bool play_once = false)
		: file_path(file), ms_before(before), ms_after(after), once(play_once)
	{
	}

	std::string file_path;
	int ms_before = 0; ///< fade-in of this track
	int ms_after = 0;  ///< fade-out of the music this track replaces
	bool once = false; ///< played once, outside the playlist
};

/** Opens the audio device with the stored rate and buffer size; false when it cannot. */
bool init();
/** Stops everything and closes the device. */
void close();
/** Closes and reopens the device while any kind of sound is on. */
void reset_sound();

// Volumes, 0 to 128; negative ones and any while the device is closed are ignored.
void set_music_volume(int volume);
void set_sound_volume(int volume);
void set_bell_volume(int volume);
void set_UI_volume(int volume);

// Sounds: @a files is one file name or a comma-separated list to pick from.
void play_sound(const std::string& files, channel_group group = GROUP_EFFECTS, int repeats = 0);
void play_sound_positioned(const std::string& files, int id, unsigned int distance);
void play_bell(const std::string& files);
/** Plays whatever the preferences say, looping for @a loop_ticks milliseconds. */
void play_timer(const std::string& files, int loop_ticks, int fadein_ticks);
void play_ui_sound(const std::string& files);
/** One request to the sound layer, as the recording scope hands it on. */
struct sound_call
{
	/** The function's name: "play_sound", "play_ui_sound", "move_source_sound" and so on. */
	std::string operation;
	std::string files;
	channel_group group = NULL_CHANNEL;
	int id = -1;               ///< the source's id, -1 for the others
	unsigned int distance = 0; ///< of a positioned play or a move
	int loop_ticks = 0;        ///< how long the timer sound loops
	int fadein_ticks = 0;      ///< the timer sound's fade-in
};

/**
 * While it lives, every play_* call and the source calls go to @a listener
 * instead of the mixer (tests record them); @a source_playing, when given,
 * answers source_sound_playing.
 */
class ui_sound_scope
{
public:
	explicit ui_sound_scope(std::function<void(const sound_call&)> listener,
		std::function<bool(int)> source_playing = nullptr);
	~ui_sound_scope();
	ui_sound_scope(const ui_sound_scope&) = delete;
	ui_sound_scope& operator=(const ui_sound_scope&) = delete;

private:
	std::function<void(const sound_call&)> previous_;
	std::function<bool(int)> previous_playing_;
};
/** Halts the source and effect groups and drops their cache entries. */
void stop_sound();
/** Halts the bell and timer groups and drops their cache entries. */
void stop_bell();
void stop_UI_sound();

bool source_sound_playing(int id);
void move_source_sound(int id, unsigned int distance);
void stop_source_sound(int id);

// Music.
/** Applies one [music] element: name, ms_before, ms_after, append, immediate, play_once. */
void play_music_config(const config& music);
/** Settles the current track after a series of [music] elements. */
void commit_music_changes();
/** Appends the playlist as [music] children that play_music_config reads back into the same list. */
void write_music_play_list(config& snapshot);
/** The playlist becomes this one track, played over and over. */
void play_music_repeatedly(const std::string& name);
/** Plays this track once and nothing after it. */
void play_music(const std::string& name);
void empty_playlist();
void stop_music();
void request_music_restart();

/** Chooses the next track of the playlist (which must not be empty) and records it in the play history. */
const music_track& choose_track();

/** Starts the next track whenever the last one has ended; called once per event pump. */
class music_thinker : public events::pump_monitor
{
public:
	void process(events::pump_info& info) override;

private:
	unsigned int refresh_counter_ = 0;
};

// State, for the preferences window and tests.
bool device_open();
const std::vector<music_track>& playlist();
const music_track& current_track();
/** The file names chosen since the playlist was last committed, oldest first. */
std::vector<std::string>& play_history();
/** The cached samples, most recently used first: file name and group (-1 when shared). */
std::vector<std::pair<std::string, int>> cached_sounds();

} // namespace sound
