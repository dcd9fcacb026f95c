/*
 * Ties the preferences store to the video, sound and hotkey layers. Each setter changes the stored
 * value and then the running sound system, and does nothing when the value is already the wanted
 * one. Music, sounds, UI sounds and the turn bell share one audio device: the first kind switched
 * on opens it, the last one switched off closes it.
 */
#include "media/preferences_media.hpp"

#include "base/config.hpp"
#include "media/hotkeys.hpp"
#include "media/sound.hpp"
#include "media/video.hpp"
#include "preferences/general.hpp"
#include "preferences/preferences.hpp"

#include <string>

namespace preferences {

bool turbo()
{
	// No video surface: nothing is drawn, so nothing is animated at normal speed.
	if(CVideo::no_video_surface()) {
		return true;
	}
	return stored_turbo();
}

void save_hotkeys()
{
	config bindings;
	hotkey::save_hotkeys(bindings);
	set_children("hotkey", "command", bindings);
}

void load_hotkeys()
{
	hotkey::load_hotkeys(get_prefs());
}

} // namespace preferences

namespace preferences {

namespace {

/** Switches one kind of sound; @a others tells whether another kind keeps the device open. */
bool switch_sound_kind(const char* key, bool on, bool was_on, bool others, void (*stop)())
{
	// The flag is stored before the device opens and taken back if sound::init() fails, so a
	// failed switch leaves the kind off.
	if(!was_on && on) {
		set_bool(key, true);
		if(!others && !sound::init()) {
			set_bool(key, false);
			return false;
		}
	} else if(was_on && !on) {
		set_bool(key, false);
		stop();
		if(!others) {
			sound::close();
		}
	}
	return true;
}

} // namespace

bool set_music(bool on)
{
	const bool others = sound_on() || turn_bell() || ui_sound_on();
	if(!music_on() && on) {
		set_bool("music", true);
		// Another kind already holds the device open, so the music needs a restart request but no
		// sound::init().
		if(others) {
			sound::request_music_restart();
			return true;
		}
		if(sound::init()) {
			return true;
		}
		set_bool("music", false);
		return false;
	}
	if(music_on() && !on) {
		set_bool("music", false);
		if(others) {
			sound::stop_music();
		} else {
			sound::close();
		}
	}
	return true;
}

bool set_sound(bool on)
{
	return switch_sound_kind("sound", on, sound_on(), music_on() || turn_bell() || ui_sound_on(), sound::stop_sound);
}

bool set_ui_sound(bool on)
{
	return switch_sound_kind("UI_sound", on, ui_sound_on(), music_on() || sound_on() || turn_bell(),
		sound::stop_UI_sound);
}

bool set_turn_bell(bool on)
{
	return switch_sound_kind("turn_bell", on, turn_bell(), music_on() || sound_on() || ui_sound_on(), sound::stop_bell);
}

namespace {

void set_volume(const char* key, int volume, int (*get)(), void (*apply)(int))
{
	if(volume == get()) {
		return;
	}
	set_int(key, volume);
	// Applies what the getter reads back from the store, not the argument itself.
	apply(get());
}

} // namespace

void set_ui_volume(int volume)
{
	set_volume("UI_volume", volume, ui_volume, sound::set_UI_volume);
}

void set_bell_volume(int volume)
{
	set_volume("bell_volume", volume, bell_volume, sound::set_bell_volume);
}

void set_sound_volume(int volume)
{
	set_volume("sound_volume", volume, sound_volume, sound::set_sound_volume);
}

void set_music_volume(int volume)
{
	set_volume("music_volume", volume, music_volume, sound::set_music_volume);
}

void set_sample_rate(unsigned int rate)
{
	if(rate == sample_rate()) {
		return;
	}
	set("sample_rate", std::to_string(rate));
	sound::reset_sound();
}

void set_sound_buffer_size(unsigned int size)
{
	const std::string text = std::to_string(size);
	// Compared as text, so an unset, empty value differs from every number and the first call
	// stores its size.
	if(text == get("sound_buffer_size")) {
		return;
	}
	set("sound_buffer_size", text);
	sound::reset_sound();
}

} // namespace preferences
