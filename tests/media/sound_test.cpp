/*
 * Drives the sound module through its public functions and checks the outcome in SDL_mixer's
 * channel state, in the module's list of cached samples and in the captured log. Each test runs in
 * a preferences sandbox with generated tones, opens the device itself where it needs one, and has
 * it closed in TearDown. The music tests add a hand-set clock and feed the monitor one pump at a
 * time, while the mixer goes on playing in real time, so they wait for a track's end by polling.
 * Further tests add up what SDL's disk driver wrote, or build odd and oversized files that have to
 * be refused before they are decoded.
 */
#include "media/sound.hpp"

#include "base/config.hpp"
#include "base/log.hpp"
#include "media/events.hpp"
#include "media/media_support.hpp"
#include "media/preferences_media.hpp"
#include "preferences/general.hpp"
#include "preferences/preferences.hpp"
#include "support/preferences_sandbox.hpp"
#include "support/scopes.hpp"
#include "support/test_support.hpp"
#include "support/wav.hpp"

#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_mixer.h>
#include <ogg/ogg.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>

namespace {

using korvane::test::captured_log;
using korvane::test::severity_scope;

/** A sandbox with short and long tones under sounds/, the audio device on the given driver. */
class sound_fixture : public testing::Test
{
protected:
	// Only the pointer is kept, so the name has to outlive the fixture, as a string literal does.
	explicit sound_fixture(const char* driver = "dummy") : driver_(driver) {}

	// The driver is put into the environment before a test calls sound::init(), because SDL reads
	// it when audio starts.
	void SetUp() override
	{
		::setenv("SDL_AUDIODRIVER", driver_, 1);
		// long.wav has to be still playing when a test looks at its channel; a.wav and b.wav are
		// two distinct names for the list test.
		box.dir().write("sounds/short.wav", korvane::test::wav_tone(20));
		box.dir().write("sounds/long.wav", korvane::test::wav_tone(4000));
		box.dir().write("sounds/a.wav", korvane::test::wav_tone(20, 500));
		box.dir().write("sounds/b.wav", korvane::test::wav_tone(20, 600));
	}
	void TearDown() override
	{
		// Runs before the sandbox member is destroyed. The environment outlives a test, so the
		// driver is put back to dummy for the next one.
		sound::close();
		::setenv("SDL_AUDIODRIVER", "dummy", 1);
	}

	// True only if every channel from first to last, both included, is playing; a false result for
	// a range means that at least one is idle.
	static bool busy(int first, int last)
	{
		for(int ch = first; ch <= last; ++ch) {
			if(Mix_Playing(ch) == 0) {
				return false;
			}
		}
		return true;
	}

	// The cache is listed from the most recently used sample to the oldest, so the front is the
	// last one played; an empty cache gives an empty name.
	static std::string newest_cached()
	{
		const auto cached = sound::cached_sounds();
		return cached.empty() ? "" : cached.front().first;
	}

	const char* driver_;
	korvane::test::prefs_sandbox box;
};

TEST_F(sound_fixture, device_channels_and_volumes)
{
	ASSERT_TRUE(sound::init());
	EXPECT_TRUE(sound::device_open());
	// An argument of -1 asks for the count without changing it. The tests find the bell on channel
	// 0, the timer on 1, sources on 2 to 9, the UI on 10 and effects on 11 to 15, which makes 16.
	EXPECT_EQ(Mix_AllocateChannels(-1), 16);
	EXPECT_EQ(Mix_GroupCount(sound::GROUP_EFFECTS), 5);
	EXPECT_EQ(Mix_GroupCount(sound::GROUP_SOURCES), 8);
	EXPECT_EQ(Mix_Volume(11, -1), 100); // the default 100 of 128
	// Values above 128 are capped, and the setting covers both effects and sources. The negative
	// value that follows changes nothing: the channels stay at 128, and the UI channel keeps its
	// own 100.
	sound::set_sound_volume(200);
	EXPECT_EQ(Mix_Volume(11, -1), 128);
	EXPECT_EQ(Mix_Volume(2, -1), 128);
	sound::set_sound_volume(-5);
	EXPECT_EQ(Mix_Volume(15, -1), 128);
	EXPECT_EQ(Mix_Volume(10, -1), 100);
	sound::close();
	EXPECT_FALSE(sound::device_open());
	// Stored while the device is closed: the next init() has to apply it to the new channels.
	preferences::set("UI_volume", "30");
	ASSERT_TRUE(sound::init());
	EXPECT_EQ(Mix_Volume(10, -1), 30);
}

TEST_F(sound_fixture, a_sixth_effect_is_skipped)
{
	ASSERT_TRUE(sound::init());
	severity_scope audio("audio", 2);
	// Fills the five effect channels, 11 to 15, with the same sample, which takes one cache entry.
	for(int i = 0; i < 5; ++i) {
		sound::play_sound("long.wav");
	}
	EXPECT_TRUE(busy(11, 15));
	EXPECT_FALSE(busy(10, 10));
	captured_log log;
	sound::play_sound("short.wav");
	EXPECT_NE(log.str().find("All channels dedicated to sound group(4) are busy, skipping."), std::string::npos);
	// The skipped sound did not reach the cache: short.wav would be in front otherwise.
	EXPECT_EQ(newest_cached(), "long.wav");
	sound::stop_sound();
	EXPECT_FALSE(busy(11, 11));
	// Stopping the group also drops the samples that only this group used.
	EXPECT_TRUE(sound::cached_sounds().empty());
}

TEST_F(sound_fixture, preferences_gate_each_group_but_the_timer)
{
	ASSERT_TRUE(sound::init());
	preferences::set("sound", "no");
	preferences::set("UI_sound", "no");
	preferences::set("turn_bell", "no");
	sound::play_sound("long.wav");
	sound::play_ui_sound("long.wav");
	sound::play_bell("long.wav");
	// With -1 the mixer counts the playing channels of all groups, so one sound getting past its
	// switch would show.
	EXPECT_EQ(Mix_Playing(-1), 0);
	// The timer has no switch among the three above and plays on channel 1 although they are off.
	sound::play_timer("long.wav", 3000, 0);
	EXPECT_EQ(Mix_Playing(1), 1);
	sound::play_sound_positioned("long.wav", 7, 255); // out of hearing
	preferences::set("sound", "yes");
	// A positioned sound goes by the caller's id, here 7, and not by a channel number; the query
	// and the stop use the same id.
	sound::play_sound_positioned("long.wav", 7, 40);
	EXPECT_TRUE(sound::source_sound_playing(7));
	sound::stop_source_sound(7);
	EXPECT_FALSE(sound::source_sound_playing(7));
}

TEST_F(sound_fixture, shared_cache_entries_outlive_their_first_group)
{
	ASSERT_TRUE(sound::init());
	sound::play_ui_sound("long.wav");
	EXPECT_EQ(sound::cached_sounds().front().second, sound::GROUP_UI);
	// A second group now uses the sample, so its entry changes from the UI group to -1, meaning
	// that it belongs to no single group.
	sound::play_sound("long.wav");
	// The UI has one channel; it must be free or the next UI sound would be skipped.
	Mix_HaltChannel(10);
	sound::play_ui_sound("short.wav");
	ASSERT_EQ(sound::cached_sounds().size(), 2u);
	EXPECT_EQ(sound::cached_sounds().back(), std::make_pair(std::string("long.wav"), -1));
	// Drops the entries marked with the UI group, here short.wav. long.wav is marked -1 and stays,
	// which matters because channel 11 is still playing from that sample.
	sound::stop_UI_sound();
	EXPECT_EQ(Mix_Playing(10), 0);
	ASSERT_EQ(sound::cached_sounds().size(), 1u);
	EXPECT_EQ(newest_cached(), "long.wav");
	EXPECT_EQ(Mix_Playing(11), 1);
}

TEST_F(sound_fixture, a_list_never_gives_the_same_file_twice_in_a_row)
{
	ASSERT_TRUE(sound::init());
	// A fixed seed makes the run repeatable.
	std::srand(7);
	std::string last;
	for(int i = 0; i < 6; ++i) {
		// The empty entry between the commas is passed over. With two names left and no immediate
		// repeat allowed, the choices have to alternate.
		sound::play_ui_sound("a.wav,,b.wav");
		const std::string now = newest_cached();
		EXPECT_TRUE(now == "a.wav" || now == "b.wav") << now;
		EXPECT_NE(now, last);
		last = now;
		// Frees the UI channel for the next turn without waiting for the tone to end.
		Mix_HaltChannel(10);
	}
	// Both files were played and nothing was cached under the empty name.
	EXPECT_EQ(sound::cached_sounds().size(), 2u);
}

TEST_F(sound_fixture, a_full_cache_evicts_the_oldest_idle_sample)
{
	ASSERT_TRUE(sound::init());
	// Files 0 to 4 are long enough to be still playing at the end of the loops below; the others
	// are short.
	for(int i = 0; i < 256; ++i) {
		box.dir().write("sounds/s" + std::to_string(i) + ".wav", korvane::test::wav_tone(i < 5 ? 4000 : 5));
	}
	for(int i = 0; i < 5; ++i) {
		sound::play_sound("s" + std::to_string(i) + ".wav"); // the oldest five keep playing
	}
	// The single UI channel is halted after each play, so samples 5 to 255 are cached but idle.
	// Together with the first five they fill the 256 entries.
	for(int i = 5; i < 256; ++i) {
		sound::play_ui_sound("s" + std::to_string(i) + ".wav");
		Mix_HaltChannel(10);
	}
	ASSERT_EQ(sound::cached_sounds().size(), 256u);
	EXPECT_EQ(sound::cached_sounds().back().first, "s0.wav");
	// One more sample needs a place. s0 to s4 are older but still playing, and freeing them would
	// pull the data from under the mixer; s5 is the oldest idle one and goes. The size stays 256.
	sound::play_ui_sound("short.wav");
	const auto cached = sound::cached_sounds();
	ASSERT_EQ(cached.size(), 256u);
	EXPECT_EQ(cached.front().first, "short.wav");
	EXPECT_EQ(cached.back().first, "s0.wav");
	for(const auto& c : cached) {
		EXPECT_NE(c.first, "s5.wav");
	}
}

TEST_F(sound_fixture, missing_sound_file)
{
	ASSERT_TRUE(sound::init());
	captured_log log;
	sound::play_ui_sound("nothere.wav");
	// The message has empty quotes for a file that is not found, not the name asked for.
	EXPECT_NE(log.str().find("Could not load sound file '': "), std::string::npos);
	EXPECT_TRUE(sound::cached_sounds().empty());
}

/** A pipe and a sparse 2 GB file at @a folder/pipe@a ext and @a folder/huge@a ext of the sandbox. */
void make_hostile_files(const korvane::test::prefs_sandbox& box, const std::string& folder, const std::string& ext)
{
	const std::string dir = box.dir().path() + "/" + folder;
	std::filesystem::create_directories(dir);
	// Opening a pipe with no writer for reading blocks, so sound code that did not check the file
	// type first would hang the test here. A failed ASSERT leaves this helper only, and the
	// calling test goes on.
	ASSERT_EQ(::mkfifo((dir + "/pipe" + ext).c_str(), 0600), 0);
	std::ofstream(dir + "/huge" + ext).close();
	// Sets the length without writing data. The LL matters: 2 << 30 does not fit a 32-bit int.
	std::filesystem::resize_file(dir + "/huge" + ext, 2LL << 30); // no disk is used
}

/** That @a log is the one line refusing @a file. */
void expect_one_refusal(const std::string& log, const std::string& file)
{
	EXPECT_NE(log.find("error filesystem: The file '" + file + "' "), std::string::npos) << log;
	// Counts the lines of the whole log, so a second message from a later stage, such as a failed
	// load, fails the check too.
	EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
}

TEST_F(sound_fixture, a_pipe_or_a_huge_file_in_a_sound_s_place_is_refused_with_one_line)
{
	make_hostile_files(box, "sounds", ".wav");
	ASSERT_TRUE(sound::init());
	for(const std::string name : {"pipe.wav", "huge.wav"}) {
		// A new capture for each file, since the helper expects exactly one line in it.
		captured_log log;
		sound::play_ui_sound(name);
		expect_one_refusal(log.str(), "sounds/" + name);
		EXPECT_TRUE(sound::cached_sounds().empty()) << name;
	}
	// A refusal must not leave the UI channel taken or the module unable to load.
	sound::play_ui_sound("short.wav");
	EXPECT_EQ(newest_cached(), "short.wav") << "the other sounds play";
}

/**
 * The game's placeholder Ogg sound with its audio page given twice, the
 * second time saying that the stream ends after @a seconds: a few kilobytes
 * that the mixer would decode into hours.
 */
std::string ogg_declaring(double seconds)
{
	std::ifstream in(KORVANE_SOURCE_DIR "/data/core/sounds/chat-1.ogg", std::ios::binary);
	std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
	// Each Ogg page starts with "OggS", so the last match is the start of the final page. The
	// other search finds the Vorbis identification header, which holds the sample rate.
	const std::size_t last = data.rfind("OggS");
	const std::size_t id = data.find("\x01vorbis");
	// A page header has 27 fixed bytes; the edits below stay within them and the segment count is
	// read from the last one.
	if(last == std::string::npos || id == std::string::npos || data.size() < last + 27) {
		ADD_FAILURE() << "no Ogg pages in the placeholder sound";
		return data;
	}
	// Through unsigned char, as a plain char may be negative and would spread its sign bits over
	// the number.
	const auto u8 = [](const std::string& d, std::size_t at) { return static_cast<unsigned char>(d[at]); };
	// The rate is a little-endian 32-bit number at offset 12, after 7 bytes of type and name, 4 of
	// version and 1 of channel count. The top byte is widened first, because shifting it by 24 as
	// an int could overflow.
	const std::uint32_t rate =
		u8(data, id + 12) | u8(data, id + 13) << 8 | u8(data, id + 14) << 16 | std::uint32_t(u8(data, id + 15)) << 24;
	// The length is the last page's position less the first audio page's: one page alone says nothing.
	std::string first = data.substr(last), second = first;
	// Byte 5 holds the page flags. With the end flag left in the first copy, a decoder would stop
	// before it got to the second.
	first[5] = 0; // not the end of the stream
	// The position is counted in samples: 36000 seconds at a rate of 44100 would be 1587600000. It
	// is written to bytes 6 to 13, low byte first.
	auto granule = static_cast<std::uint64_t>(seconds * rate);
	for(int i = 0; i < 8; ++i, granule >>= 8) {
		second[6 + static_cast<std::size_t>(i)] = static_cast<char>(granule & 0xFF);
	}
	// libogg takes a number that does not follow on as a gap in the stream.
	++second[18]; // the next page's number
	for(std::string* page : {&first, &second}) {
		// The header's length varies: byte 26 gives the number of segments, and one length byte
		// for each follows the 27 fixed ones.
		const std::size_t header = 27 + u8(*page, 26);
		ogg_page p{reinterpret_cast<unsigned char*>(&(*page)[0]), static_cast<long>(header),
			reinterpret_cast<unsigned char*>(&(*page)[header]), static_cast<long>(page->size() - header)};
		// The checksum covers the header as well, so both pages need a new one after the edits;
		// libogg drops a page whose checksum is wrong.
		ogg_page_checksum_set(&p);
	}
	return data.substr(0, last) + first + second;
}

/** A WAV file of the chunks given, each an id and its bytes; an odd one is padded as RIFF wants. */
std::string wav_of_chunks(const std::vector<std::pair<std::string, std::string>>& chunks)
{
	// Four bytes, low byte first, whatever the byte order of the machine.
	const auto u32 = [](std::uint32_t v) {
		std::string out;
		for(int i = 0; i < 4; ++i) {
			out += static_cast<char>((v >> (8 * i)) & 0xFF);
		}
		return out;
	};
	std::string body = "WAVE";
	for(const auto& [id, bytes] : chunks) {
		body += id + u32(static_cast<std::uint32_t>(bytes.size())) + bytes;
		// The padding byte is not counted in the chunk's own size: "odd" is written with size 3
		// and takes 4 bytes. The data chunk is left unpadded.
		if(bytes.size() % 2 != 0 && id != "data") {
			body += '\0';
		}
	}
	// The RIFF size counts "WAVE" and the chunks, but not the 8 bytes of "RIFF" and the size
	// itself.
	return "RIFF" + u32(static_cast<std::uint32_t>(body.size())) + body;
}

/** The format chunk of PCM at @a rate with @a channels of @a bits. */
std::string wav_format(std::uint32_t rate, std::uint16_t channels, std::uint16_t bits)
{
	// Builds 16 bytes: format tag 1 for PCM, channels, rate, bytes per second, bytes per frame and
	// bits. For 44100 Hz, stereo, 16 bits the two derived values are 176400 and 4.
	std::string out;
	const auto put = [&out](std::uint32_t v, int bytes) {
		for(int i = 0; i < bytes; ++i) {
			out += static_cast<char>((v >> (8 * i)) & 0xFF);
		}
	};
	put(1, 2);
	put(channels, 2);
	put(rate, 4);
	put(rate * channels * bits / 8, 4);
	put(channels * bits / 8u, 2);
	put(bits, 2);
	return out;
}

TEST_F(sound_fixture, a_sound_that_decodes_to_hours_is_refused_with_one_line_and_stays_silent)
{
	// The mixer reads the first format chunk: 2.4 MB at 8 kHz mono 8-bit are 300 s, which it makes 53 MB.
	const std::string samples(2400000, '\x80');
	// Read with the second format, the same 2400000 bytes would last only about 13.6 seconds, well
	// within the bound. A check that took the last format chunk would therefore let the file
	// through.
	box.dir().write("sounds/two_formats.wav",
		wav_of_chunks({{"fmt ", wav_format(8000, 1, 8)}, {"fmt ", wav_format(44100, 2, 16)}, {"data", samples}}));
	// The mixer skips no padding: what follows an odd chunk is read otherwise.
	box.dir().write("sounds/odd.wav",
		wav_of_chunks({{"LIST", "odd"}, {"fmt ", wav_format(44100, 2, 16)}, {"data", samples}}));
	// Cut to 14 of 16 bytes, the format lacks its last field, the bits per sample, and without
	// that no length can be worked out.
	box.dir().write("sounds/short_format.wav",
		wav_of_chunks({{"fmt ", wav_format(44100, 2, 16).substr(0, 14)}, {"data", samples}}));
	// This chunk has an even size, so padding plays no part: what counts is its id in front of the
	// format. A LIST chunk in the same place is accepted in listed.wav.
	box.dir().write("sounds/junk_first.wav",
		wav_of_chunks({{"JUNK", "four"}, {"fmt ", wav_format(44100, 2, 16)}, {"data", samples}}));
	// What the mixer skips before and after the format, and reads as this check does: it plays.
	box.dir().write("sounds/listed.wav", wav_of_chunks({{"LIST", "even"}, {"fmt ", wav_format(22050, 1, 16)},
											 {"JUNK", "more"}, {"data", std::string(4410, '\0')}}));
	box.dir().write("sounds/hours.ogg", ogg_declaring(10 * 3600));
	std::ifstream shipped(KORVANE_SOURCE_DIR "/data/core/sounds/chat-1.ogg", std::ios::binary);
	box.dir().write("sounds/chat.ogg", std::string(std::istreambuf_iterator<char>(shipped), {}));
	std::string wav = korvane::test::wav_tone(20);
	// Bytes 40 to 43 are the data size in a plain 44-byte WAV header. The length 4 is passed
	// because the value starts with zero bytes, where a C string would end.
	wav.replace(40, 4, std::string("\x00\x00\x00\xF0", 4)); // the samples said to be 4 GB, six hours
	box.dir().write("sounds/hours.wav", wav);
	box.dir().write("sounds/noise.wav", "neither WAV nor Ogg, but maybe another format");
	ASSERT_TRUE(sound::init());
	// Each file is paired with the end of the message expected for it. The three reasons are kept
	// apart: too long, unknown format, and a WAV whose length cannot be relied on.
	const struct
	{
		const char* name;
		const char* why;
	} cases[] = {
		{"hours.ogg", "' is longer than 300 seconds"},
		{"hours.wav", "' is longer than 300 seconds"},
		{"noise.wav", "' is neither WAV nor Ogg Vorbis"},
		{"two_formats.wav", "' has no length that can be read"},
		{"odd.wav", "' has no length that can be read"},
		{"short_format.wav", "' has no length that can be read"},
		{"junk_first.wav", "' has no length that can be read"},
	};
	for(const auto& c : cases) {
		// Measured in a child process before the refusal is remembered here.
		const long grown = korvane::test::peak_growth_kib([&] { sound::play_ui_sound(c.name); });
		// The bound is 16 MiB. Decoding two_formats.wav alone would take 53 MB, so a file that was
		// decoded first and refused afterwards would show here.
		EXPECT_LT(grown, 16 * 1024) << c.name << ": KiB";
		captured_log log;
		sound::play_ui_sound(c.name);
		// The second request adds no line, as the exact comparison below shows: a refused file is
		// remembered and stays silent from then on.
		sound::play_ui_sound(c.name);
		EXPECT_EQ(log.str(), std::string("error audio: The sound file 'sounds/") + c.name + c.why + "\n") << c.name;
		EXPECT_TRUE(sound::cached_sounds().empty()) << c.name;
	}
	sound::play_ui_sound("chat.ogg");
	EXPECT_EQ(newest_cached(), "chat.ogg") << "a sound within the bound plays";
	// The UI channel is busy with it: an effect's channel plays the next.
	sound::play_sound("listed.wav");
	EXPECT_EQ(newest_cached(), "listed.wav");
}

TEST_F(sound_fixture, switches_open_and_close_the_device)
{
	EXPECT_TRUE(preferences::set_sound(false));
	EXPECT_TRUE(preferences::set_ui_sound(false));
	EXPECT_TRUE(preferences::set_turn_bell(false));
	// No test step has called init() so far, and switching kinds off does not open the device.
	EXPECT_FALSE(sound::device_open());
	EXPECT_TRUE(preferences::set_music(false)); // the last kind: closes (it was never open)
	EXPECT_EQ(preferences::get("music"), "no");

	EXPECT_TRUE(preferences::set_sound(true)); // first kind on: opens
	EXPECT_TRUE(sound::device_open());
	EXPECT_EQ(preferences::get("sound"), "yes");
	EXPECT_TRUE(preferences::set_music(true)); // another kind keeps it open: a music restart only
	EXPECT_TRUE(sound::device_open());
	sound::play_sound("long.wav");
	EXPECT_TRUE(preferences::set_sound(false)); // effects stop, music keeps the device
	EXPECT_EQ(Mix_Playing(11), 0);
	EXPECT_TRUE(sound::device_open());
	EXPECT_TRUE(preferences::set_music(false));
	EXPECT_FALSE(sound::device_open());

	::setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
	captured_log log;
	// With no device to be had the setter returns false, and the preference stays at "no" instead
	// of claiming music that cannot play.
	EXPECT_FALSE(preferences::set_music(true));
	EXPECT_EQ(preferences::get("music"), "no");
	EXPECT_FALSE(sound::device_open());
}

TEST_F(sound_fixture, volume_and_device_setters_store_only_changes)
{
	ASSERT_TRUE(sound::init());
	// 44100 is the value already in force, so nothing is written to the preferences.
	preferences::set_sample_rate(44100);
	EXPECT_EQ(preferences::get_prefs().values().count("sample_rate"), 0u);
	preferences::set_sound_buffer_size(4096); // compared as text: stored, device reopened
	EXPECT_EQ(preferences::get("sound_buffer_size"), "4096");
	EXPECT_TRUE(sound::device_open());
	// A real change: the device is opened again, and the mixer is asked for the rate it now runs
	// at.
	preferences::set_sample_rate(22050);
	int rate = 0, channels = 0;
	Uint16 format = 0;
	ASSERT_EQ(Mix_QuerySpec(&rate, &format, &channels), 1);
	EXPECT_EQ(rate, 22050);
	preferences::set_ui_volume(100);
	EXPECT_EQ(preferences::get_prefs().values().count("UI_volume"), 0u);
	// The preference keeps the number as given, while the channel gets it capped at 128.
	preferences::set_ui_volume(140);
	EXPECT_EQ(preferences::get("UI_volume"), "140");
	EXPECT_EQ(Mix_Volume(10, -1), 128);
	// A negative volume is ignored, so the bell's channel 0 stays at 100.
	preferences::set_bell_volume(-5);
	EXPECT_EQ(Mix_Volume(0, -1), 100);
}

/** The same, on SDL's disk driver, which writes what was mixed to a file. */
class mixed_output : public sound_fixture
{
protected:
	mixed_output() : sound_fixture("disk") {}

	/** Square root of the summed squares of what playing short.wav at @a volume mixed. */
	double mixed_energy(int volume)
	{
		// One output file for each volume, so that a second run does not overwrite the first. The
		// driver takes the file name and the delay from the environment when it opens, which is
		// why they are set before init().
		const std::string out = box.dir().path() + "/mixed" + std::to_string(volume) + ".raw";
		::setenv("SDL_DISKAUDIOFILE", out.c_str(), 1);
		::setenv("SDL_DISKAUDIODELAY", "5", 1);
		preferences::set("sound_buffer_size", "1024");
		if(!sound::init()) {
			ADD_FAILURE() << "no disk audio";
			return 0;
		}
		sound::set_sound_volume(volume);
		sound::play_sound("short.wav");
		// Waits for the first effect channel, for at most 5000 turns of a millisecond, so that a
		// stuck device cannot hang the test.
		for(int i = 0; i < 5000 && Mix_Playing(11) != 0; ++i) {
			SDL_Delay(1);
		}
		// Closed before reading, so that the driver has finished with the file.
		sound::close();
		std::ifstream in(out, std::ios::binary);
		double sum = 0;
		std::int16_t s;
		while(in.read(reinterpret_cast<char*>(&s), sizeof s)) {
			// Widened to double first, so the square cannot overflow. The sum is not divided by
			// the number of samples: silence adds nothing, so runs with differing amounts of
			// silence around the tone can be compared.
			sum += static_cast<double>(s) * s;
		}
		return std::sqrt(sum);
	}
};

TEST_F(mixed_output, half_volume_gives_half_the_rms)
{
	const double full = mixed_energy(128);
	const double half = mixed_energy(64);
	// Rules out a division by zero, and a silent run passing as a result.
	ASSERT_GT(full, 0);
	// 64 of 128 halves each sample; the squares fall to a quarter and the root of their sum to a
	// half. The tolerance takes up the rounding to whole samples.
	EXPECT_NEAR(half / full, 0.5, 0.02);
}

} // namespace

namespace {

/** Music state emptied, tracks t1 to t3 under music/. */
class music_fixture : public sound_fixture
{
protected:
	void SetUp() override
	{
		// The base part comes first, as it sets the driver. The playlist and the history belong to
		// the module and outlive a test, so both are emptied here.
		sound_fixture::SetUp();
		for(int i = 1; i <= 3; ++i) {
			box.dir().write("music/t" + std::to_string(i) + ".wav", korvane::test::wav_tone(400, 300.0 + 100 * i));
		}
		sound::empty_playlist();
		sound::play_history().clear();
	}

	static config music(const std::string& attributes)
	{
		config cfg;
		for(const std::string& pair : utils_split(attributes)) {
			// Cut at the first '=', so a value may hold further ones, but no spaces, since those
			// separate the pairs.
			const auto eq = pair.find('=');
			cfg[pair.substr(0, eq)] = pair.substr(eq + 1);
		}
		return cfg;
	}

	static std::vector<std::string> split_names(const std::vector<sound::music_track>& list)
	{
		std::vector<std::string> names;
		for(const auto& t : list) {
			names.push_back(t.file_path);
		}
		return names;
	}

	/** "a=1 b=2" -> {"a=1", "b=2"}. */
	static std::vector<std::string> utils_split(const std::string& s)
	{
		std::vector<std::string> out;
		std::string cur;
		for(char c : s) {
			if(c == ' ') {
				out.push_back(cur);
				cur.clear();
			} else {
				cur += c;
			}
		}
		// The last part has no space after it and is added here. An empty input thus gives one
		// empty string, and two spaces in a row give an empty part.
		out.push_back(cur);
		return out;
	}

	/** One pump of the music monitor at time @a now. */
	void pump(int now)
	{
		// The clock moves only here, so a test decides exactly how much time the monitor sees
		// between two pumps.
		time.now = static_cast<Uint32>(now);
		events::pump_info info;
		thinker.process(info);
	}

	// The order of these members matters: clock refers to time, so it is made after it and
	// destroyed before it, and the thinker is made while the manual clock is already in place.
	korvane::test::manual_clock time;
	lg::clock_scope clock{time.get()};

	sound::music_thinker thinker;
};

using names = std::vector<std::string>;

TEST_F(music_fixture, music_elements_build_the_playlist)
{
	// Without append the element starts a new list; with it the track is added at the end.
	sound::play_music_config(music("name=A ms_before=100 ms_after=200"));
	sound::play_music_config(music("name=B append=yes"));
	EXPECT_EQ(split_names(sound::playlist()), (names{"A", "B"}));
	EXPECT_EQ(sound::playlist()[0].ms_before, 100);
	EXPECT_EQ(sound::playlist()[0].ms_after, 200);
	{
		captured_log log;
		// A name already in the list is refused with a message, and the list stays as it is.
		sound::play_music_config(music("name=A append=yes"));
		EXPECT_NE(log.str().find("Tried to add duplicate track 'A'"), std::string::npos);
	}
	EXPECT_EQ(split_names(sound::playlist()), (names{"A", "B"}));
	// Filling the playlist does not choose a track; that takes an immediate or play-once element,
	// a commit or the monitor.
	EXPECT_EQ(sound::current_track().file_path, "");

	// A play-once track becomes current without entering the list.
	sound::play_music_config(music("name=X play_once=yes"));
	EXPECT_EQ(split_names(sound::playlist()), (names{"A", "B"}));
	EXPECT_EQ(sound::current_track().file_path, "X");
	EXPECT_TRUE(sound::current_track().once);
	sound::commit_music_changes(); // a play-once track goes on
	EXPECT_EQ(sound::current_track().file_path, "X");

	captured_log log;
	sound::play_music_config(music("name=B append=yes immediate=yes")); // refused, still made current
	EXPECT_EQ(sound::current_track().file_path, "B");
	EXPECT_FALSE(sound::current_track().once);

	// Replaces the list but leaves B current until the changes are committed.
	sound::play_music_config(music("name=C"));
	EXPECT_EQ(split_names(sound::playlist()), (names{"C"}));
	sound::commit_music_changes(); // B is no longer listed: C takes over
	EXPECT_EQ(sound::current_track().file_path, "C");
	// Only C was picked by the module itself; X and B were made current directly and left no trace
	// in the history.
	EXPECT_EQ(sound::play_history(), (names{"C"}));
}

TEST_F(music_fixture, playlist_written_and_read_back)
{
	sound::play_music_config(music("name=A ms_before=100 ms_after=200"));
	sound::play_music_config(music("name=B append=yes ms_after=50"));
	sound::play_music_config(music("name=C append=yes"));
	config saved;
	sound::write_music_play_list(saved);
	ASSERT_EQ(saved.get_children("music").size(), 3u);
	// The first element is written without append so that reading it back starts a new list; the
	// later ones carry it, or each would replace the one before.
	EXPECT_EQ(saved.get_children("music")[0]->get_attribute("append"), "");
	EXPECT_EQ(saved.get_children("music")[1]->get_attribute("append"), "yes");
	sound::empty_playlist();
	for(const config* m : saved.get_children("music")) {
		sound::play_music_config(*m);
	}
	EXPECT_EQ(split_names(sound::playlist()), (names{"A", "B", "C"}));
	EXPECT_EQ(sound::playlist()[0].ms_before, 100);
	EXPECT_EQ(sound::playlist()[1].ms_after, 50);
}

TEST_F(music_fixture, choose_track_follows_the_histories)
{
	for(const char* n : {"A", "B", "C", "D"}) {
		sound::play_music_config(music(std::string("name=") + n + " append=yes"));
	}
	captured_log log;
	// D is already listed, so this is refused as a duplicate, but it makes D the current track for
	// all the cases.
	sound::play_music_config(music("name=D append=yes immediate=yes"));
	struct
	{
		names history;
		names allowed;
	} cases[] = {
		{{"A", "B", "A", "D"}, {"B", "C"}}, // A twice with two between, D current
		{{"A", "B", "C", "D"}, {"A", "B"}}, // C just before the previous one
		{{}, {"A", "B", "C"}},
	};
	severity_scope audio("audio", 2);
	for(const auto& c : cases) {
		std::set<std::string> seen;
		// Forty seeds, so that every allowed track turns up at least once and a forbidden one
		// would show. The set is sorted, hence the alphabetical order in the table.
		for(unsigned int seed = 1; seed <= 40; ++seed) {
			std::srand(seed);
			// choose_track() adds its choice to the history, so the history is set anew for each
			// seed; the size check below relies on this.
			sound::play_history() = c.history;
			seen.insert(sound::choose_track().file_path);
			EXPECT_EQ(sound::play_history().size(), c.history.size() + 1);
		}
		EXPECT_EQ(names(seen.begin(), seen.end()), c.allowed);
	}
	EXPECT_NE(log.str().find("Played twice with only 2 tracks between"), std::string::npos);
	EXPECT_NE(log.str().find("Played just before previous"), std::string::npos);
}

TEST_F(music_fixture, two_tracks_alternate_and_one_repeats)
{
	sound::play_music_config(music("name=A"));
	sound::play_music_config(music("name=B append=yes"));
	captured_log log; // the current track is set through refused duplicates
	std::srand(3);
	names played;
	for(int i = 0; i < 6; ++i) {
		// Makes B current in even turns and A in odd ones. With two tracks only the other one is
		// left to choose, whatever the seed.
		sound::play_music_config(music("name=" + std::string(i % 2 ? "A" : "B") + " append=yes immediate=yes"));
		played.push_back(sound::choose_track().file_path);
	}
	EXPECT_EQ(played, (names{"A", "B", "A", "B", "A", "B"}));
	sound::play_music_repeatedly("A");
	EXPECT_EQ(split_names(sound::playlist()), (names{"A"}));
	EXPECT_EQ(sound::current_track().file_path, "A");
	// With a single track the rule against repeats cannot hold, so the same one is chosen again.
	EXPECT_EQ(sound::choose_track().file_path, "A");
	EXPECT_EQ(sound::choose_track().file_path, "A");
	// An empty name is ignored and the list stays.
	sound::play_music_repeatedly("");
	EXPECT_EQ(split_names(sound::playlist()), (names{"A"}));
}

TEST_F(music_fixture, the_monitor_starts_restarts_and_stops_music)
{
	ASSERT_TRUE(sound::init());
	severity_scope audio("audio", 2);
	captured_log log;
	sound::play_music_repeatedly("t1.wav");
	pump(1000); // the restart request of the new track
	EXPECT_NE(log.str().find("Playing track 't1.wav'"), std::string::npos);
	EXPECT_EQ(Mix_PlayingMusic(), 1);

	// A restart request: the old track fades out over the new one's ms_after.
	sound::play_music_config(music("name=t2.wav ms_after=50 immediate=yes"));
	pump(1020);
	EXPECT_NE(log.str().find("Playing track 't2.wav'"), std::string::npos);
	EXPECT_EQ(Mix_PlayingMusic(), 1);

	// The music fades out instead of stopping at once, so the loop below waits for real time to
	// pass before the idle check.
	sound::empty_playlist();
	EXPECT_EQ(Mix_FadingMusic(), MIX_FADING_OUT);
	for(int i = 0; i < 2000 && Mix_PlayingMusic(); ++i) {
		SDL_Delay(1);
	}
	const std::string before = log.str();
	// Forty pumps with an empty list: the unchanged log shows that the monitor tries nothing.
	for(int t = 0; t < 40; ++t) {
		pump(2000 + t);
	}
	EXPECT_EQ(Mix_PlayingMusic(), 0);
	EXPECT_EQ(log.str(), before); // idle: no track chosen
}

TEST_F(music_fixture, a_track_that_ended_is_followed_by_the_next)
{
	ASSERT_TRUE(sound::init());
	sound::play_music_config(music("name=t1.wav"));
	sound::play_music_config(music("name=t2.wav append=yes"));
	severity_scope audio("audio", 2);
	captured_log log;
	std::srand(1);
	pump(10); // the start-up request finds no current track
	EXPECT_EQ(Mix_PlayingMusic(), 0);
	pump(11); // nothing plays: a track is chosen and starts without fading in
	EXPECT_EQ(Mix_PlayingMusic(), 1);
	const std::string first = sound::current_track().file_path;
	// The mixer plays in real time, whatever the manual clock says, so the end of the track has to
	// be waited for.
	for(int i = 0; i < 3000 && Mix_PlayingMusic(); ++i) {
		SDL_Delay(1);
	}
	pump(500); // chosen and started at once: the pump has read its clock
	// With two tracks the one just played is excluded, so the other must follow.
	EXPECT_NE(sound::current_track().file_path, first);
	EXPECT_EQ(Mix_PlayingMusic(), 1);
}

} // namespace

namespace {

TEST_F(sound_fixture, the_placeholder_audio_loads)
{
	// Mix_LoadWAV converts to the format of the open device, so the device has to be there first.
	ASSERT_TRUE(sound::init());
	const std::string core = KORVANE_SOURCE_DIR "/data/core/";
	for(const char* name : {"button.wav", "checkbox.wav", "slider.wav", "select.wav", "bell.wav", "timer.wav",
			"chat-1.ogg", "chat-highlight.ogg", "receive.wav"}) {
		Mix_Chunk* chunk = Mix_LoadWAV((core + "sounds/" + name).c_str());
		ASSERT_NE(chunk, nullptr) << name << ": " << Mix_GetError();
		// alen is the size in bytes after conversion; the bound catches a file that loads but
		// holds next to no sound.
		EXPECT_GT(chunk->alen, 1000u) << name;
		Mix_FreeChunk(chunk);
	}
	for(const char* name : {"title.ogg", "lobby.ogg", "placeholder-1.ogg", "placeholder-2.ogg", "placeholder-3.ogg"}) {
		Mix_Music* music = Mix_LoadMUS((core + "music/" + name).c_str());
		ASSERT_NE(music, nullptr) << name << ": " << Mix_GetError();
		Mix_FreeMusic(music);
	}
}

} // namespace

namespace {

TEST_F(music_fixture, a_bad_fade_time_is_logged_and_read_as_zero)
{
	captured_log log;
	// "soon" has no leading number and reads as 0, with a message; "250ms" gives its leading 250.
	// The track is added in both respects.
	EXPECT_NO_THROW(sound::play_music_config(music("name=A ms_before=soon ms_after=250ms")));
	ASSERT_EQ(sound::playlist().size(), 1u);
	EXPECT_EQ(sound::playlist()[0].ms_before, 0);
	EXPECT_EQ(sound::playlist()[0].ms_after, 250);
	EXPECT_NE(log.str().find("ms_before 'soon'"), std::string::npos) << log.str();
}

TEST_F(music_fixture, a_missing_track_is_reported_once)
{
	ASSERT_TRUE(sound::init());
	captured_log log;
	sound::play_music_repeatedly("absent.ogg");
	// Many pumps, so that a monitor trying the missing track again and again would repeat the
	// message.
	for(int t = 0; t < 60; ++t) {
		pump(100 + t);
	}
	const std::string text = log.str();
	const std::string line = "Could not open track 'absent.ogg'";
	ASSERT_NE(text.find(line), std::string::npos);
	// The first and the last match are at the same place, so the line occurs once.
	EXPECT_EQ(text.find(line), text.rfind(line)) << text;
	sound::play_music_repeatedly("t1.wav"); // the monitor goes on with a track that exists
	// Up to three pumps, as starting may take one for the restart request and another for the
	// choice.
	for(int t = 0; t < 3 && !Mix_PlayingMusic(); ++t) {
		pump(200 + t);
	}
	EXPECT_EQ(Mix_PlayingMusic(), 1);
}

TEST_F(music_fixture, a_pipe_or_a_huge_track_is_refused_once_and_the_next_track_plays)
{
	make_hostile_files(box, "music", ".ogg");
	ASSERT_TRUE(sound::init());
	for(const std::string name : {"pipe.ogg", "huge.ogg"}) {
		captured_log log;
		sound::play_music_repeatedly(name);
		// Thirty pumps must leave a single line: later attempts on the refused track are silent
		// and start nothing.
		for(int t = 0; t < 30; ++t) {
			pump(100 + t);
		}
		expect_one_refusal(log.str(), "music/" + name);
		EXPECT_EQ(Mix_PlayingMusic(), 0) << name;
	}
	sound::play_music_repeatedly("t1.wav");
	for(int t = 0; t < 3 && !Mix_PlayingMusic(); ++t) {
		pump(200 + t);
	}
	EXPECT_EQ(Mix_PlayingMusic(), 1);
}

} // namespace
