/*
 * Plays sound effects and music through SDL_mixer on sixteen channels divided into groups. A play
 * call checks its preference, picks one name from a list, takes a free channel of its group and
 * finds the decoded sound in a cache, or else reads, measures and decodes the file. Music takes
 * another path: a request to start a track sets the current track and a few flags, and
 * music_thinker::process() acts on them at a later pump. While a ui_sound_scope has a listener
 * installed, play calls go to it instead of the mixer. The mixer is used between init() and
 * close(), which also empties the caches.
 */
#include "media/sound.hpp"

#include "base/binary_paths.hpp"
#include "base/config.hpp"
#include "base/lexical_cast.hpp"
#include "base/log.hpp"
#include "media/sdl_utils.hpp"
#include "preferences/general.hpp"
#include "serialization/string_utils.hpp"

#include <SDL.h>
#include <SDL_mixer.h>
#include <vorbis/vorbisfile.h>

#include <functional>

#include <algorithm>
#include <array>
#include <atomic>
#include <cassert>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <list>
#include <map>
#include <optional>
#include <set>

#define ERR_AUDIO ERR_LOG(lg::log_domain_audio)
#define INF_AUDIO INF_LOG(lg::log_domain_audio)

namespace sound {

namespace {

// The groups cover channels 0 to 15 without gaps or overlaps: bell 0, timer 1, sources 2 to 9, UI
// 10, effects 11 to 15. Moving one boundary means moving its neighbour and the reserved count too.
constexpr int n_of_channels = 16;
constexpr int n_reserved_channels = 11; // 0 to 10 are never handed out as "any free channel"
constexpr int bell_channel = 0;
constexpr int timer_channel = 1;
constexpr int source_channel_start = 2;
constexpr int source_channel_last = 9;
constexpr int UI_sound_channel = 10;
constexpr int effects_channel_start = 11;
constexpr int effects_channel_last = 15;
constexpr std::size_t max_cached_chunks = 256;

// True from the successful opening of the device until close(). The stop and volume functions do
// nothing while it is false.
bool mix_ok = false;

// Written by the channel-finished hook on the mixer's thread, read on the main thread.
std::array<std::atomic<Mix_Chunk*>, n_of_channels> channel_chunks;
// The id of the positioned sound on each channel, -1 for none. Since idle channels hold -1, that
// value cannot serve as a sound's own id.
std::array<std::atomic<int>, n_of_channels> channel_ids;

// How many holders each decoded chunk has. A chunk in the sound cache has an entry here, which
// goes when the count reaches zero and the chunk is freed.
std::map<Mix_Chunk*, unsigned int> chunk_usage;

// The mixer decodes a sound whole, into the length its header declares: a
// small file may declare hours. Music is streamed and needs no bound.
constexpr double max_sound_seconds = 300;

// Starts at the highest byte and shifts down to the first, so the result does not depend on the
// machine's byte order: 0x44, 0xAC gives 0xAC44, which is 44100. At most four bytes fit.
std::uint32_t little_endian(const unsigned char* p, int bytes)
{
	std::uint32_t res = 0;
	for(int i = bytes - 1; i >= 0; --i) {
		res = res << 8 | p[i];
	}
	return res;
}

/**
 * The seconds of samples a WAV file holds, read as the mixer reads it: after
 * the RIFF header any "fact" and "LIST" chunks, then the format chunk, then
 * any chunks up to the first "data" one. A file it could read otherwise (a
 * second format chunk, a chunk of odd length whose padding the mixer does not
 * skip, another chunk before the format) gives nullopt.
 */
std::optional<double> wav_seconds(SDL_RWops* context)
{
	// Zero means that no format chunk has been read yet; the checks below rely on this to enforce
	// the order of the chunks.
	double bytes_per_second = 0;
	// A few chunks come before the samples; a file of thousands is no sound.
	for(int chunks = 0; chunks < 64; ++chunks) {
		// Each pass starts at a chunk header. The first one works because sound_refusal() has
		// already read the twelve bytes of the RIFF header.
		unsigned char head[8];
		if(SDL_RWread(context, head, 1, 8) != 8) {
			return std::nullopt;
		}
		const std::uint32_t size = little_endian(head + 4, 4);
		const bool format = std::memcmp(head, "fmt ", 4) == 0;
		const bool data = std::memcmp(head, "data", 4) == 0;
		if(data) {
			if(bytes_per_second <= 0) {
				return std::nullopt;
			}
			// For 44100 Hz, two channels and 16 bits the rate is 44100 * 2 * 16 / 8 = 176400 bytes
			// per second, so a data chunk of 1764000 bytes lasts 10 seconds.
			return size / bytes_per_second;
		}
		const bool before_format = std::memcmp(head, "fact", 4) == 0 || std::memcmp(head, "LIST", 4) == 0;
		// The minimum of 16 keeps size - 16 below from wrapping round, and the limit on the
		// chunk's end keeps the size within int for the seeks.
		if((size & 1) != 0 || (format && (bytes_per_second > 0 || size < 16))
			|| (!format && !before_format && bytes_per_second <= 0)
			|| SDL_RWseek(context, 0, SEEK_CUR) + static_cast<long long>(size) > 0x7fffffff) {
			return std::nullopt;
		}
		if(format) {
			unsigned char fmt[16];
			if(SDL_RWread(context, fmt, 1, 16) != 16) {
				return std::nullopt;
			}
			// The product is formed in double, because rate, channels and bits from the file could
			// together overflow 32 bits.
			bytes_per_second =
				double(little_endian(fmt + 4, 4)) * little_endian(fmt + 2, 2) * little_endian(fmt + 14, 2) / 8;
			if(bytes_per_second <= 0) {
				return std::nullopt;
			}
			// Sixteen bytes of the chunk are already consumed, so just its remainder is skipped to
			// reach the next header.
			SDL_RWseek(context, static_cast<int>(size - 16), SEEK_CUR);
		} else {
			SDL_RWseek(context, static_cast<int>(size), SEEK_CUR);
		}
	}
	return std::nullopt;
}

// vorbisfile passes its arguments in the order of fread, while SDL wants the context first.
std::size_t ogg_read(void* ptr, std::size_t size, std::size_t n, void* context)
{
	return static_cast<std::size_t>(
		SDL_RWread(static_cast<SDL_RWops*>(context), ptr, static_cast<int>(size), static_cast<int>(n)));
}

// vorbisfile expects 0 for success, but SDL_RWseek returns the new position, so position 4096 must
// become 0. Offsets that do not fit SDL's int are refused before the cast.
int ogg_seek(void* context, ogg_int64_t offset, int whence)
{
	return offset > 0x7fffffff || offset < -0x7fffffff                                          ? -1
		   : SDL_RWseek(static_cast<SDL_RWops*>(context), static_cast<int>(offset), whence) < 0 ? -1
																								: 0;
}

long ogg_tell(void* context)
{
	return SDL_RWtell(static_cast<SDL_RWops*>(context));
}

/** The seconds an Ogg Vorbis stream declares: what the mixer makes room for. */
std::optional<double> ogg_seconds(SDL_RWops* context)
{
	// Vorbis parsing needs the stream from its first byte, and sound_refusal() has already read
	// twelve.
	SDL_RWseek(context, 0, SEEK_SET);
	OggVorbis_File vf;
	// No close callback is given, so ov_clear() leaves the context open; the caller still needs it
	// for decoding.
	const ov_callbacks callbacks = {ogg_read, ogg_seek, nullptr, ogg_tell};
	if(ov_open_callbacks(context, &vf, nullptr, 0, callbacks) != 0) {
		return std::nullopt;
	}
	const vorbis_info* info = ov_info(&vf, -1);
	// The stream index -1 asks for the total over the whole file. An error comes back negative and
	// leaves the result empty; 2646000 samples at 44100 Hz give 60 seconds.
	const ogg_int64_t samples = ov_pcm_total(&vf, -1);
	std::optional<double> res;
	if(info != nullptr && info->rate > 0 && samples >= 0) {
		res = double(samples) / double(info->rate);
	}
	ov_clear(&vf);
	return res;
}

/**
 * Why the sound in @a context is not decoded: it is neither WAV nor Ogg Vorbis
 * (its length cannot be known before), or declares more than the bound. ""
 * when it may be decoded. The context is left at its start.
 */
std::string sound_refusal(SDL_RWops* context, const std::string& path)
{
	unsigned char head[12];
	std::optional<double> seconds;
	const bool known = SDL_RWread(context, head, 1, 12) == 12
					   && ((std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WAVE", 4) == 0)
						   || std::memcmp(head, "OggS", 4) == 0);
	if(known) {
		// The first letter is enough to tell the two formats apart here, since known admits just
		// "RIFF" and "OggS" beginnings.
		seconds = head[0] == 'R' ? wav_seconds(context) : ogg_seconds(context);
	}
	// Rewinding comes before the returns, so that an accepted sound is decoded from its header.
	SDL_RWseek(context, 0, SEEK_SET);
	if(!known) {
		return "The sound file '" + path + "' is neither WAV nor Ogg Vorbis";
	}
	if(!seconds) {
		return "The sound file '" + path + "' has no length that can be read";
	}
	// A length of exactly 300 seconds still passes.
	if(*seconds > max_sound_seconds) {
		return "The sound file '" + path + "' is longer than " + std::to_string(int(max_sound_seconds)) + " seconds";
	}
	return "";
}

// The paths of sounds refused once: silent without being read or logged again.
std::set<std::string> refused_sounds;

void increment_chunk_usage(Mix_Chunk* chunk)
{
	++chunk_usage[chunk];
}

// Gives back one use and frees the chunk with the last one. A null chunk is ignored; any other
// must have been counted by increment_chunk_usage() before.
void release_chunk(Mix_Chunk* chunk)
{
	if(chunk == nullptr) {
		return;
	}
	const auto this_usage = chunk_usage.find(chunk);
	assert(this_usage != chunk_usage.end());
	if(--this_usage->second == 0) {
		Mix_FreeChunk(chunk);
		chunk_usage.erase(this_usage);
	}
}

// One decoded sound. The entry holds one counted use of its chunk, which drop_entry() gives back.
struct sound_cache_chunk
{
	// The group the sound was loaded for, or NULL_CHANNEL once a second group has played it.
	int group;
	std::string file;
	Mix_Chunk* data;
};

std::list<sound_cache_chunk> sound_cache; // most recently used first

// Invalidates the iterator, so a caller walking the list must take the next one first.
void drop_entry(std::list<sound_cache_chunk>::iterator it)
{
	release_chunk(it->data);
	sound_cache.erase(it);
}

// Asks whether a channel still uses the chunk, going by what the finished hook has not yet
// cleared; eviction depends on it.
bool chunk_playing(const Mix_Chunk* chunk)
{
	for(const auto& c : channel_chunks) {
		if(c.load() == chunk) {
			return true;
		}
	}
	return false;
}

// Opened tracks by name, kept so that a repeat needs no reopening. They stay until stop_music()
// frees them all.
std::map<std::string, Mix_Music*> music_cache;

// Holds no two tracks with the same file path: play_music_config() refuses duplicates and the
// other writers clear the list first. choose_track() needs this to find a track other than the
// current one.
std::vector<music_track> current_track_list;
// A copy, not a place in the list: a play_once track or one from play_music() need not be in the
// playlist.
music_track current_track_;
// File paths picked by choose_track(), oldest first, which it consults to avoid early repeats.
std::vector<std::string> played_before;
// Zero when no start is pending; otherwise the tick at which the new track is due, less the
// fade-out time.
int music_start_time = 0;
bool want_new_music = false;
// Set when the thinker moves on after a track has ended: the next one then starts without its
// ms_before fade.
bool no_fading = false;
int fadingout_time = 5000;
// Tracks already reported missing, so that a playlist of absent files does not
// repeat its error on every pump.
std::set<std::string> missing_tracks;
// Tracks whose files were refused (a pipe, a device, a huge file): the reason
// is logged once, and the file is not read again on the next pump.
std::set<std::string> refused_tracks;

// The index last picked from each list of names, keyed by the whole unsplit list.
std::map<std::string, unsigned int> prev_choices;

// Touches nothing but atomics, because it runs inside the mixer's callback, where SDL_mixer's own
// functions must not be called.
void channel_finished_hook(int channel)
{
	if(channel >= 0 && channel < n_of_channels) {
		channel_chunks[channel].store(nullptr);
		channel_ids[channel].store(-1);
	}
}

std::vector<music_track>::iterator find_track(const std::string& file)
{
	return std::find_if(current_track_list.begin(), current_track_list.end(),
		[&](const music_track& t) { return t.file_path == file; });
}

// Asks the thinker to start current_track_. Callers that change the track set it first, since the
// fade-out time is read from it here. The start time is 1 rather than 0 because at 0 the thinker
// could choose another track from the playlist and replace the requested one.
void restart_request()
{
	music_start_time = 1;
	want_new_music = true;
	no_fading = false;
	fadingout_time = current_track_.ms_after;
}

// Picks a random name from the list, but not the one picked last time for the same list.
std::string pick_file(const std::string& files)
{
	const std::vector<std::string> names = utils::split(files);
	if(names.empty()) {
		return "";
	}
	// Besides being a shortcut, this keeps the modulo by count - 1 below from dividing by zero.
	if(names.size() == 1) {
		return names.front();
	}
	const unsigned int count = static_cast<unsigned int>(names.size());
	const auto prev = prev_choices.find(files);
	unsigned int choice;
	if(prev == prev_choices.end()) {
		choice = static_cast<unsigned int>(std::rand()) % count;
	} else {
		// Draws from one name fewer and steps over the previous one. With three names and previous
		// choice 1, the draw is 0 or 1; 1 becomes 2, so the result is 0 or 2.
		choice = static_cast<unsigned int>(std::rand()) % (count - 1);
		if(choice >= prev->second) {
			++choice;
		}
	}
	prev_choices[files] = choice;
	return names[choice];
}

// Returns true once the sound has started. A positive loop_ticks makes the sound loop for that
// many milliseconds and overrides repeats. Distances from 255 up count as out of hearing and play
// nothing.
bool play_sound_internal(const std::string& files, channel_group group, bool enabled, int repeats = 0,
	unsigned int distance = 0, int id = -1, int loop_ticks = 0, int fadein_ticks = 0)
{
	if(files.empty() || distance >= 255 || !enabled || !mix_ok) {
		return false;
	}
	const std::string file = pick_file(files);

	// Bell, timer and UI have one channel each, so a second sound of such a group is skipped while
	// the first still plays.
	const int channel = Mix_GroupAvailable(group);
	if(channel == -1) {
		INF_AUDIO << "All channels dedicated to sound group(" << group << ") are busy, skipping.\n";
		return false;
	}
	channel_ids[channel].store(id);
	if(group != GROUP_UI) {
		Mix_SetDistance(channel, static_cast<Uint8>(distance));
	}

	auto it = std::find_if(sound_cache.begin(), sound_cache.end(),
		[&](const sound_cache_chunk& c) { return c.file == file; });
	if(it != sound_cache.end()) {
		// A sound played first for GROUP_UI and then for GROUP_EFFECTS loses its group, so
		// stopping either group keeps it cached. It then stays until it is evicted or close()
		// runs.
		if(it->group != group) {
			it->group = NULL_CHANNEL; // shared between groups
		}
		// Splicing relinks the node without copying it. Both branches leave the wanted entry at
		// the front, where the code after them picks it up.
		sound_cache.splice(sound_cache.begin(), sound_cache, it);
	} else {
		if(sound_cache.size() >= max_cached_chunks) {
			auto victim = sound_cache.end();
			// Searches from the least recently used end for a chunk no channel is using, as
			// freeing one in use would cut off its sound.
			for(auto r = sound_cache.rbegin(); r != sound_cache.rend(); ++r) {
				if(!chunk_playing(r->data)) {
					// A reverse iterator's base points one element further on, so std::prev gets
					// back to the entry that r refers to.
					victim = std::prev(r.base());
					break;
				}
			}
			if(victim == sound_cache.end()) {
				INF_AUDIO << "Maximum sound cache size reached and all are busy, skipping.\n";
				return false;
			}
			drop_entry(victim);
		}
		const std::string path = get_binary_file_location("sounds", file);
		if(refused_sounds.count(path) != 0) {
			return false;
		}
		std::string refusal;
		SDL_RWops* context = path.empty() ? nullptr : rwops_from_data_file(path, &refusal);
		if(context != nullptr) {
			refusal = sound_refusal(context, path);
			if(!refusal.empty()) {
				ERR_AUDIO << refusal << "\n";
				SDL_RWclose(context);
				context = nullptr;
			}
		}
		// The 1 makes the mixer close the context, whether decoding succeeds or not.
		Mix_Chunk* chunk = context == nullptr ? nullptr : Mix_LoadWAV_RW(context, 1);
		// A missing file or a failed decode leaves refusal empty: it is logged and will be tried
		// again at the next call. Just refusals are remembered.
		if(chunk == nullptr) {
			// A refused file is already in the log.
			if(refusal.empty()) {
				ERR_AUDIO << "Could not load sound file '" << path << "': " << SDL_GetError() << "\n";
			} else {
				refused_sounds.insert(path);
			}
			return false;
		}
		increment_chunk_usage(chunk);
		sound_cache.push_front({group, file, chunk});
	}
	Mix_Chunk* chunk = sound_cache.front().data;

	int res;
	// The mixer counts repeats beyond the first play, so 0 plays once. With loop_ticks 10000 and
	// fadein_ticks 2000 the sound loops without end, fades in over two seconds and is stopped
	// after ten.
	if(loop_ticks <= 0) {
		res = fadein_ticks <= 0 ? Mix_PlayChannelTimed(channel, chunk, repeats, -1)
								: Mix_FadeInChannelTimed(channel, chunk, repeats, fadein_ticks, -1);
	} else if(fadein_ticks <= 0) {
		res = Mix_PlayChannelTimed(channel, chunk, -1, -1);
	} else {
		res = Mix_FadeInChannelTimed(channel, chunk, -1, fadein_ticks, loop_ticks);
	}
	if(res >= 0 && loop_ticks > 0) {
		Mix_ExpireChannel(res, loop_ticks);
	}
	if(res < 0) {
		ERR_AUDIO << "error playing sound effect: " << SDL_GetError() << "\n";
		return false;
	}
	// Marks the chunk as in use, which protects it from eviction until the finished hook clears
	// the slot.
	channel_chunks[res].store(chunk);
	return true;
}

/** Halts the groups and drops their (not shared) cache entries. */
void stop_groups(std::initializer_list<channel_group> groups)
{
	if(!mix_ok) {
		return;
	}
	for(channel_group g : groups) {
		Mix_HaltGroup(g);
	}
	for(auto it = sound_cache.begin(); it != sound_cache.end();) {
		const bool drop = std::find(groups.begin(), groups.end(), it->group) != groups.end();
		if(drop) {
			// The next position is taken before the erase, which invalidates it.
			auto next = std::next(it);
			drop_entry(it);
			it = next;
		} else {
			++it;
		}
	}
}

// Both ends are included. Negative volumes are ignored, because Mix_Volume would take -1 as a
// query; volumes above the mixer's maximum are lowered to it.
void set_channels_volume(int first, int last, int volume)
{
	if(!mix_ok || volume < 0) {
		return;
	}
	volume = std::min(volume, MIX_MAX_VOLUME);
	for(int i = first; i <= last; ++i) {
		Mix_Volume(i, volume);
	}
}

// A missing value gives 0 silently, a malformed one gives 0 with an error in the log.
int read_ms(const config& music, const char* key)
{
	const std::string& text = music[key].str();
	if(text.empty()) {
		return 0;
	}
	try {
		return lexical_cast<int>(text);
	} catch(const bad_lexical_cast&) {
		ERR_AUDIO << "[music] " << key << " '" << text << "' is not a number of milliseconds, using 0\n";
		return 0;
	}
}

// Starts current_track_, opening it on first use. The early returns leave want_new_music true, so
// later pumps try again, while the cleared start time lets the thinker pick another track from the
// playlist.
void play_new_music()
{
	music_start_time = 0;
	want_new_music = true;
	if(!preferences::music_on() || !mix_ok || current_track_.file_path.empty()) {
		return;
	}
	const std::string& name = current_track_.file_path;
	auto cached = music_cache.find(name);
	if(cached == music_cache.end()) {
		if(refused_tracks.count(name) != 0) {
			return;
		}
		const std::string path = get_binary_file_location("music", name);
		if(path.empty()) {
			if(missing_tracks.insert(name).second) {
				ERR_AUDIO << "Could not open track '" << name << "'\n";
			}
			return;
		}
		// The mixer streams music from the context while it plays and closes it when the music is freed.
		std::string refusal;
		SDL_RWops* context = rwops_from_data_file(path, &refusal);
		// MUS_NONE lets the mixer detect the format from the data, and the 1 hands it the context
		// to close.
		Mix_Music* music = context == nullptr ? nullptr : Mix_LoadMUSType_RW(context, MUS_NONE, 1);
		if(music == nullptr) {
			if(!refusal.empty()) {
				refused_tracks.insert(name);
			} else if(missing_tracks.insert(name).second) {
				ERR_AUDIO << "Could not load music file '" << path << "': " << SDL_GetError() << "\n";
			}
			return;
		}
		cached = music_cache.emplace(name, music).first;
	}
	INF_AUDIO << "Playing track '" << name << "'\n";
	const int fade_in = no_fading ? 0 : current_track_.ms_before;
	// Plays the track once, so that its end shows up in Mix_PlayingMusic() and the thinker can
	// choose the next.
	if(Mix_FadeInMusic(cached->second, 1, fade_in) < 0) {
		ERR_AUDIO << "Could not play music: " << SDL_GetError() << " " << name << " \n";
	}
	want_new_music = false;
}

} // namespace

bool init()
{
	INF_AUDIO << "Initializing audio...\n";
	if(SDL_WasInit(SDL_INIT_AUDIO) == 0 && SDL_InitSubSystem(SDL_INIT_AUDIO) == -1) {
		return false;
	}
	// The mixer counts its openings, so an open device is not opened a second time.
	if(mix_ok) {
		return true;
	}
	if(Mix_OpenAudio(static_cast<int>(preferences::sample_rate()), AUDIO_S16LSB, 2,
		   static_cast<int>(preferences::sound_buffer_size()))
		== -1) {
		ERR_AUDIO << "Could not initialize audio: " << SDL_GetError() << "\n";
		return false;
	}
	// Must come before the volume calls below, which do nothing while it is false.
	mix_ok = true;
	Mix_AllocateChannels(n_of_channels);
	Mix_ReserveChannels(n_reserved_channels);
	for(int i = 0; i < n_of_channels; ++i) {
		channel_chunks[i].store(nullptr);
		channel_ids[i].store(-1);
	}
	Mix_GroupChannel(bell_channel, GROUP_BELL);
	Mix_GroupChannel(timer_channel, GROUP_TIMER);
	Mix_GroupChannels(source_channel_start, source_channel_last, GROUP_SOURCES);
	Mix_GroupChannel(UI_sound_channel, GROUP_UI);
	Mix_GroupChannels(effects_channel_start, effects_channel_last, GROUP_EFFECTS);

	set_sound_volume(preferences::sound_volume());
	set_UI_volume(preferences::ui_volume());
	set_music_volume(preferences::music_volume());
	set_bell_volume(preferences::bell_volume());

	Mix_ChannelFinished(channel_finished_hook);
	INF_AUDIO << "Audio initialized.\n";
	// Gets the current track playing again after reset_sound() has closed and reopened the device.
	restart_request();
	return true;
}

// Sounds and music are released while the device is still open, and mix_ok is cleared after that,
// since the stop functions return at once when it is false.
void close()
{
	if(mix_ok) {
		stop_bell();
		stop_UI_sound();
		stop_sound();
		// Entries shared between groups survive the three stops above and are released here.
		while(!sound_cache.empty()) {
			drop_entry(sound_cache.begin());
		}
		stop_music();
		mix_ok = false;
		Mix_ChannelFinished(nullptr);

		int frequency, channels;
		Uint16 format;
		const int numtimesopened = Mix_QuerySpec(&frequency, &format, &channels);
		if(numtimesopened == 0) {
			ERR_AUDIO << "Error closing audio device: " << SDL_GetError() << "\n";
		}
		// The device is released just when each opening has been matched by a close.
		for(int i = 0; i < numtimesopened; ++i) {
			Mix_CloseAudio();
		}
	}
	if(SDL_WasInit(SDL_INIT_AUDIO) != 0) {
		SDL_QuitSubSystem(SDL_INIT_AUDIO);
	}
	INF_AUDIO << "Audio device released.\n";
}

// Reopens the device, which applies the preferences read in init(), if at least one kind of sound
// is on; then stops the kinds that are off. With all four off the device is left as it is.
void reset_sound()
{
	const bool music = preferences::music_on();
	const bool sound = preferences::sound_on();
	const bool UI_sound = preferences::ui_sound_on();
	const bool bell = preferences::turn_bell();
	if(music || sound || bell || UI_sound) {
		close();
		if(!init()) {
			ERR_AUDIO << "Error initializing audio device: " << SDL_GetError() << "\n";
		}
	}
	if(!music) {
		stop_music();
	}
	if(!sound) {
		stop_sound();
	}
	if(!UI_sound) {
		stop_UI_sound();
	}
	if(!bell) {
		stop_bell();
	}
}

void set_music_volume(int volume)
{
	if(mix_ok && volume >= 0) {
		Mix_VolumeMusic(std::min(volume, MIX_MAX_VOLUME));
	}
}

void set_sound_volume(int volume)
{
	set_channels_volume(source_channel_start, source_channel_last, volume);
	set_channels_volume(effects_channel_start, effects_channel_last, volume);
}

void set_bell_volume(int volume)
{
	// Covers the timer as well, which works because the two channels are adjacent.
	set_channels_volume(bell_channel, timer_channel, volume);
}

void set_UI_volume(int volume)
{
	set_channels_volume(UI_sound_channel, UI_sound_channel, volume);
}

namespace {
// While set, it receives the play calls and the moves and stops of source sounds. Music and the
// stopping of whole groups do not pass through it.
std::function<void(const sound_call&)> sound_listener;
std::function<bool(int)> source_playing_answer;

/** Hands the call to the recording scope; false when none is installed. */
bool recorded(const char* operation, const std::string& files, channel_group group, int id = -1,
	unsigned int distance = 0, int loop_ticks = 0, int fadein_ticks = 0)
{
	if(!sound_listener) {
		return false;
	}
	sound_listener(sound_call{operation, files, group, id, distance, loop_ticks, fadein_ticks});
	return true;
}
} // namespace

// The earlier callbacks are kept, so scopes can nest; they must end in reverse order for the right
// ones to come back.
ui_sound_scope::ui_sound_scope(std::function<void(const sound_call&)> listener, std::function<bool(int)> source_playing)
	: previous_(std::move(sound_listener)), previous_playing_(std::move(source_playing_answer))
{
	sound_listener = std::move(listener);
	source_playing_answer = std::move(source_playing);
}

ui_sound_scope::~ui_sound_scope()
{
	sound_listener = std::move(previous_);
	source_playing_answer = std::move(previous_playing_);
}

void play_sound(const std::string& files, channel_group group, int repeats)
{
	if(!recorded("play_sound", files, group)) {
		play_sound_internal(files, group, preferences::sound_on(), repeats);
	}
}

void play_sound_positioned(const std::string& files, int id, unsigned int distance)
{
	if(!recorded("play_sound_positioned", files, GROUP_SOURCES, id, distance)) {
		play_sound_internal(files, GROUP_SOURCES, preferences::sound_on(), 0, distance, id);
	}
}

void play_bell(const std::string& files)
{
	if(!recorded("play_bell", files, GROUP_BELL)) {
		play_sound_internal(files, GROUP_BELL, preferences::turn_bell());
	}
}

void play_timer(const std::string& files, int loop_ticks, int fadein_ticks)
{
	if(!recorded("play_timer", files, GROUP_TIMER, -1, 0, loop_ticks, fadein_ticks)) {
		// The timer has no preference of its own here, so it counts as enabled.
		play_sound_internal(files, GROUP_TIMER, true, 0, 0, -1, loop_ticks, fadein_ticks);
	}
}

void play_ui_sound(const std::string& files)
{
	if(!recorded("play_ui_sound", files, GROUP_UI)) {
		play_sound_internal(files, GROUP_UI, preferences::ui_sound_on());
	}
}

void stop_sound()
{
	stop_groups({GROUP_SOURCES, GROUP_EFFECTS});
}

void stop_bell()
{
	stop_groups({GROUP_BELL, GROUP_TIMER});
}

void stop_UI_sound()
{
	stop_groups({GROUP_UI});
}

bool source_sound_playing(int id)
{
	// An installed answer replaces the look at the channels, since recorded sounds never reach
	// one.
	if(source_playing_answer) {
		return source_playing_answer(id);
	}
	for(const auto& c : channel_ids) {
		if(c.load() == id) {
			return true;
		}
	}
	return false;
}

void move_source_sound(int id, unsigned int distance)
{
	if(recorded("move_source_sound", "", GROUP_SOURCES, id, distance)) {
		return;
	}
	for(int ch = 0; ch < n_of_channels; ++ch) {
		if(channel_ids[ch].load() != id) {
			continue;
		}
		if(distance < 255) {
			Mix_SetDistance(ch, static_cast<Uint8>(distance));
		} else {
			Mix_FadeOutChannel(ch, 100);
			// Clearing the id at once makes the sound count as stopped during its 100 millisecond
			// fade, so later moves do not touch it.
			channel_ids[ch].store(-1);
		}
	}
}

void stop_source_sound(int id)
{
	if(recorded("stop_source_sound", "", GROUP_SOURCES, id)) {
		return;
	}
	for(int ch = 0; ch < n_of_channels; ++ch) {
		if(channel_ids[ch].load() == id) {
			Mix_FadeOutChannel(ch, 100);
			channel_ids[ch].store(-1);
		}
	}
}

// Handles one [music] entry. A play_once track becomes current and leaves the playlist alone.
// Other entries replace the playlist unless append is set; immediate also starts the track, even
// when it was refused as a duplicate.
void play_music_config(const config& music)
{
	music_track track(music["name"].str(), read_ms(music, "ms_before"), read_ms(music, "ms_after"));
	if(utils::parse_bool(music["play_once"].str(), false)) {
		track.once = true;
		current_track_ = track;
		restart_request();
		return;
	}
	if(!utils::parse_bool(music["append"].str(), false)) {
		current_track_list.clear();
	}
	if(find_track(track.file_path) != current_track_list.end()) {
		ERR_AUDIO << "Tried to add duplicate track '" << track.file_path << "'\n";
	} else {
		current_track_list.push_back(track);
	}
	if(utils::parse_bool(music["immediate"].str(), false)) {
		current_track_ = track;
		restart_request();
	}
}

// Called after the playlist has been changed. The current track goes on if it is a play_once
// track, is still listed, or nothing is listed; otherwise a new one is chosen.
void commit_music_changes()
{
	played_before.clear();
	if(current_track_.once || current_track_list.empty()
		|| find_track(current_track_.file_path) != current_track_list.end()) {
		return;
	}
	current_track_ = choose_track();
	restart_request();
}

void write_music_play_list(config& snapshot)
{
	bool append = false;
	for(const music_track& t : current_track_list) {
		config& m = snapshot.add_child("music");
		m["name"] = t.file_path;
		m["ms_before"] = std::to_string(t.ms_before);
		m["ms_after"] = std::to_string(t.ms_after);
		// The first entry goes without append, so that reading it back clears the old playlist;
		// the later ones then add to it in order.
		if(append) {
			m["append"] = "yes";
		}
		append = true;
	}
}

void play_music_repeatedly(const std::string& name)
{
	if(name.empty()) {
		return;
	}
	current_track_list.clear();
	current_track_list.emplace_back(name);
	// If the track is already current it is not restarted; the one-entry playlist is what makes it
	// repeat.
	if(current_track_.file_path != name) {
		current_track_ = music_track(name);
		restart_request();
	}
}

void play_music(const std::string& name)
{
	// With an empty playlist the thinker has nothing to choose afterwards, so the track plays once
	// and silence follows.
	current_track_list.clear();
	current_track_ = music_track(name);
	restart_request();
}

void empty_playlist()
{
	current_track_list.clear();
	current_track_ = music_track();
	if(preferences::music_on() && mix_ok && Mix_PlayingMusic()) {
		Mix_FadeOutMusic(500);
	}
}

void stop_music()
{
	if(!mix_ok) {
		return;
	}
	// Halting comes first, because the mixer streams from the objects freed next.
	Mix_HaltMusic();
	for(auto& m : music_cache) {
		Mix_FreeMusic(m.second);
	}
	music_cache.clear();
}

void request_music_restart()
{
	restart_request();
}

// Picks a track at random and adds it to the history. The playlist must not be empty, and the
// reference returned is valid until the playlist changes.
const music_track& choose_track()
{
	assert(!current_track_list.empty());
	std::size_t track = 0;
	const std::size_t size = current_track_list.size();
	if(size > 1) {
		for(;;) {
			track = static_cast<std::size_t>(std::rand()) % size;
			const std::string& name = current_track_list[track].file_path;
			INF_AUDIO << "Considering " << name << "\n";
			if(name == current_track_.file_path) {
				continue;
			}
			// The history rules apply from four tracks up; with fewer, just the current track is
			// ruled out.
			if(size > 3) {
				unsigned int times = 0;
				std::set<std::string> between;
				for(auto it = played_before.rbegin(); it != played_before.rend(); ++it) {
					if(*it == name) {
						if(++times == 2) {
							break;
						}
					} else {
						between.insert(*it);
					}
				}
				// The set holds the different tracks played since the candidate's second last
				// play. With four tracks and the history A, B, A, C, candidate A finds B and C: 2
				// is less than 3, so A is rejected.
				if(times == 2 && between.size() < size - 1) {
					INF_AUDIO << "Played twice with only " << between.size() << " tracks between\n";
					continue;
				}
				// Prevents alternation: after A, B the track A is not taken next.
				if(played_before.size() >= 2 && played_before[played_before.size() - 2] == name) {
					INF_AUDIO << "Played just before previous\n";
					continue;
				}
			}
			break;
		}
	}
	played_before.push_back(current_track_list[track].file_path);
	return current_track_list[track];
}

// Runs at each pump. It first picks a track if none is pending or playing, then checks whether the
// pending one is due, and finally fades out what still plays and starts the new one.
void music_thinker::process(events::pump_info& info)
{
	if(!preferences::music_on()) {
		return;
	}
	if(music_start_time == 0 && !current_track_list.empty() && !Mix_PlayingMusic()) {
		current_track_ = choose_track();
		music_start_time = info.ticks();
		no_fading = true;
		fadingout_time = 0;
	}
	if(music_start_time != 0) {
		const int now = info.ticks(&refresh_counter_, 20);
		if(now >= music_start_time - fadingout_time) {
			want_new_music = true;
		}
	}
	if(!want_new_music) {
		return;
	}
	if(Mix_PlayingMusic()) {
		Mix_FadeOutMusic(fadingout_time);
	}
	play_new_music();
}

bool device_open()
{
	return mix_ok;
}

const std::vector<music_track>& playlist()
{
	return current_track_list;
}

const music_track& current_track()
{
	return current_track_;
}

// The history itself, not a copy: changes by the caller affect what choose_track() picks.
std::vector<std::string>& play_history()
{
	return played_before;
}

// Lists file and group, most recently used first; sounds shared between groups show NULL_CHANNEL.
std::vector<std::pair<std::string, int>> cached_sounds()
{
	std::vector<std::pair<std::string, int>> res;
	for(const sound_cache_chunk& c : sound_cache) {
		res.emplace_back(c.file, c.group);
	}
	return res;
}

} // namespace sound
