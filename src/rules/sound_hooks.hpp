#pragma once

// What the rules and the scenario actions ask of the sound layer, which the
// engine does not link. The program shell installs the sound layer's answers
// at start-up; without them (the server, headless runs) nothing is played.

#include "map/location.hpp"

#include <string>

class config;

namespace sound_hooks {

using commit_music_hook = void (*)();

/** The installed answer; null: none installed. */
inline commit_music_hook commit_music_changes_answer = nullptr;

/**
 * After the play list changed: forgets the tracks played so far and, unless
 * the current track still belongs to the list, starts a new one.
 */
inline void commit_music_changes()
{
	if(commit_music_changes_answer != nullptr) {
		commit_music_changes_answer();
	}
}

/** Installs an answer for its lifetime; the destructor restores the previous one. */
class commit_music_scope
{
public:
	explicit commit_music_scope(commit_music_hook hook) : previous_(commit_music_changes_answer)
	{
		commit_music_changes_answer = hook;
	}
	~commit_music_scope() { commit_music_changes_answer = previous_; }
	commit_music_scope(const commit_music_scope&) = delete;
	commit_music_scope& operator=(const commit_music_scope&) = delete;

private:
	commit_music_hook previous_;
};

/**
 * The sound effects, music and positional sound sources that scenario actions
 * ask for. Every operation does nothing by default.
 */
class sound_player
{
public:
	sound_player() = default;
	sound_player(const sound_player&) = delete;
	sound_player& operator=(const sound_player&) = delete;
	virtual ~sound_player() = default;

	/** Plays one file of the comma-separated @a files among the game effects, repeated @a repeats times more. */
	virtual void play_sound(const std::string& /*files*/, int /*repeats*/) {}
	/** Applies one [music] element to the play list ("name", "ms_before", "ms_after", "append", "immediate",
	 * "play_once"). */
	virtual void play_music_config(const config& /*music*/) {}
	/**
	 * Adds the positional source @a id, replacing one of that id; it plays one
	 * of @a sounds at least @a min_delay ms apart with @a chance percent, and
	 * has no hexes yet.
	 */
	virtual void add_source(const std::string& /*id*/, const std::string& /*sounds*/, int /*min_delay*/, int /*chance*/,
		bool /*check_fogged*/)
	{
	}
	/** Adds @a loc (0-based) to the source @a id. */
	virtual void add_location(const std::string& /*id*/, const map_location& /*loc*/) {}
	/** Removes the source @a id; an unknown id does nothing. */
	virtual void remove_source(const std::string& /*id*/) {}
};

/** The installed player, or one that plays nothing. */
inline sound_player*& installed_player()
{
	static sound_player* p = nullptr;
	return p;
}

inline sound_player& current_player()
{
	static sound_player silent;
	sound_player* p = installed_player();
	return p != nullptr ? *p : silent;
}

/** Installs @a player (not owned) for its lifetime; the destructor restores the previous one. */
class sound_player_scope
{
public:
	explicit sound_player_scope(sound_player& player) : previous_(installed_player()) { installed_player() = &player; }
	~sound_player_scope() { installed_player() = previous_; }
	sound_player_scope(const sound_player_scope&) = delete;
	sound_player_scope& operator=(const sound_player_scope&) = delete;

private:
	sound_player* previous_;
};

} // namespace sound_hooks
