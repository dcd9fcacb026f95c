#pragma once

// The settings that reach SDL: turbo (which asks the video layer), the sound
// switches and volumes (which act on the audio device), and the bindings kept
// in the preferences store. The plain typed settings are in
// preferences/general.hpp.

namespace preferences {

/** Always true while there is no video surface; else the stored switch. */
bool turbo();

/** Switch a kind of sound on or off, opening or closing the audio device as needed; false only when opening failed. */
bool set_music(bool on);
bool set_sound(bool on);
bool set_ui_sound(bool on);
bool set_turn_bell(bool on);

/** Store the volume and apply it (0 to 128 reach the mixer). */
void set_ui_volume(int volume);
void set_bell_volume(int volume);
void set_sound_volume(int volume);
void set_music_volume(int volume);

/** Store the setting and reopen the audio device when it changed. */
void set_sample_rate(unsigned int rate);
void set_sound_buffer_size(unsigned int size);

/** Replaces the store's [hotkey] children with the current bindings. */
void save_hotkeys();
/** Applies the store's [hotkey] children to the bindings. */
void load_hotkeys();

} // namespace preferences
