#pragma once

// What the rules ask of the video layer, which the engine does not link. The
// program shell installs the video layer's answer at start-up; without one the
// engine answers as it runs headless: there is no video surface.

namespace video_hooks {

using no_video_surface_hook = bool (*)();

/** The installed answer; null: none installed. */
inline no_video_surface_hook no_video_surface_answer = nullptr;

/** True when the game runs without a video surface (no window). */
inline bool no_video_surface()
{
	return no_video_surface_answer == nullptr || no_video_surface_answer();
}

/** Installs an answer for its lifetime; the destructor restores the previous one. */
class no_video_surface_scope
{
public:
	explicit no_video_surface_scope(no_video_surface_hook hook) : previous_(no_video_surface_answer)
	{
		no_video_surface_answer = hook;
	}
	~no_video_surface_scope() { no_video_surface_answer = previous_; }
	no_video_surface_scope(const no_video_surface_scope&) = delete;
	no_video_surface_scope& operator=(const no_video_surface_scope&) = delete;

private:
	no_video_surface_hook previous_;
};

} // namespace video_hooks
