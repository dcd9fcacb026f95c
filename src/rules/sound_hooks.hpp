#pragma once

// What the rules and the scenario actions ask of the sound layer, which the
// engine does not link. The program shell installs the sound layer's answers
// at start-up; without them (the server, headless runs) nothing is played.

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

} // namespace sound_hooks
