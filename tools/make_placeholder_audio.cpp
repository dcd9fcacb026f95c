// Writes the placeholder sounds and music of the core data: short tones under
// <data>/sounds (one per interface and lobby sound the game names) and a few
// plain melodies under <data>/music. WAV names get PCM, OGG names Vorbis.
// Also the sounds of the unit animations: the default healed and poisoned
// sounds and every "sound" and "die_sound" the unit files name.
//
//     make_placeholder_audio <data/core>

#include "base/filesystem.hpp"
#include "base/game_config.hpp"
#include "serialization/string_utils.hpp"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// The tone length arithmetic, the WAV header and the Vorbis encoder settings all read this
// constant. A sample vector carries no rate of its own, so the three must agree or sounds play at
// the wrong pitch and speed.
constexpr int rate = 22050;
constexpr double pi = 3.14159265358979323846;

using samples = std::vector<float>; // mono, -1 to 1

/** A tone with a short attack and an exponential decay. */
void add_tone(samples& out, double start_s, double length_s, double frequency, double level)
{
	const std::size_t first = static_cast<std::size_t>(start_s * rate);
	const std::size_t count = static_cast<std::size_t>(length_s * rate);
	// Grows the buffer only when this tone ends past it. Earlier tones stay in place and new room
	// is silent, because the loop below adds to what is there and so mixes overlapping notes.
	if(out.size() < first + count) {
		out.resize(first + count, 0.0f);
	}
	for(std::size_t i = 0; i < count; ++i) {
		const double t = static_cast<double>(i) / rate;
		// The wave climbs from zero over 5 ms, about 110 samples, which avoids a click at the
		// start. The decay then brings it to exp(-3), about 5% of its level, by the end.
		const double attack = std::min(1.0, t / 0.005);
		const double decay = std::exp(-3.0 * t / length_s);
		const double wave = std::sin(2 * pi * frequency * t) + 0.3 * std::sin(4 * pi * frequency * t);
		// The two sines can sum to at most 1.3 in size, so the division keeps a single tone within
		// its level.
		out[first + i] += static_cast<float>(level * attack * decay * wave / 1.3);
	}
}

/** A placeholder for one named sound: one to three notes picked from the name. */
/** The "sound" and "die_sound" values of the unit files under @a units, read line by line. */
std::set<std::string> unit_sounds(const std::string& units)
{
	std::set<std::string> names{"heal.wav", "poison.ogg"};
	std::error_code ec;
	// With the error code, a units directory that cannot be opened gives an empty loop instead of
	// an exception, and the two default names are still returned.
	for(const auto& f : std::filesystem::directory_iterator(units, ec)) {
		if(f.path().extension() != ".cfg") {
			continue;
		}
		std::ifstream in(f.path());
		std::string line;
		while(std::getline(in, line)) {
			const std::size_t eq = line.find('=');
			if(eq == std::string::npos) {
				continue;
			}
			std::string key = line.substr(0, eq);
			utils::strip(key);
			if(key == "sound" || key == "die_sound") {
				for(const std::string& name : utils::split(line.substr(eq + 1))) {
					names.insert(name);
				}
			}
		}
	}
	return names;
}

samples sound_for(const std::string& name)
{
	unsigned int h = 2166136261u;
	for(char c : name) {
		// The unsigned arithmetic wraps, and the cast gives bytes above 127 the same value whether
		// char is signed or not. A name thus gets the same notes on each run.
		h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
	}
	static const double scale[] = {392.0, 440.0, 523.25, 587.33, 659.25, 783.99, 880.0};
	samples out;
	const int notes = 1 + static_cast<int>(h % 3);
	const double length = name.find("bell") != std::string::npos ? 0.6 : 0.08;
	for(int n = 0; n < notes; ++n) {
		// Notes start at 70% of the previous one's length, so they overlap: three short ones begin
		// at 0, 0.056 and 0.112 s and end by 0.192 s. Each note takes its pitch from the hash
		// shifted four more bits.
		add_tone(out, n * length * 0.7, length, scale[(h >> (4 * n)) % 7], 0.5);
	}
	return out;
}

/** Two seconds of soft, wavering tones: a positional source's ambient loop. */
samples brook()
{
	samples out;
	for(int n = 0; n < 12; ++n) {
		// The factor runs 0, 5, 3, 1, 6, 4, 2 and repeats, giving pitches from 300 to 522 Hz that
		// jump about instead of climbing. The last tone ends at 2.16 s.
		add_tone(out, n * 0.16, 0.4, 300.0 + 37.0 * ((n * 5) % 7), 0.2);
	}
	return out;
}

/** A slow melody of @a seconds, different for each @a seed. */
samples melody(unsigned int seed, double seconds)
{
	static const double scale[] = {196.0, 220.0, 246.94, 261.63, 293.66, 329.63, 349.23, 392.0};
	samples out;
	const double beat = 0.5;
	unsigned int x = seed * 2654435761u + 1;
	for(double t = 0; t + beat <= seconds; t += beat) {
		x = x * 1103515245u + 12345u;
		// The pitch comes from the upper bits because the low bits of such a generator repeat
		// after a few steps.
		add_tone(out, t, beat * 1.5, scale[(x >> 16) % 8], 0.35);
		// Each fourth beat also gets a bass note, an octave below one of the four lowest notes and
		// three beats long.
		if(static_cast<int>(t / beat) % 4 == 0) {
			add_tone(out, t, beat * 3, scale[(x >> 20) % 4] / 2, 0.25);
		}
	}
	// Cuts the ringing of the last note to the exact length: at 12 seconds it starts at 11.5 s and
	// would last until 12.25 s.
	out.resize(static_cast<std::size_t>(seconds * rate), 0.0f);
	return out;
}

std::string wav(const samples& in)
{
	std::string out;
	// Writes the low byte first, as WAV requires, whatever the byte order of the machine.
	auto u32 = [&](std::uint32_t v) {
		for(int i = 0; i < 4; ++i) {
			out += static_cast<char>((v >> (8 * i)) & 0xFF);
		}
	};
	auto u16 = [&](std::uint16_t v) {
		out += static_cast<char>(v & 0xFF);
		out += static_cast<char>(v >> 8);
	};
	const std::uint32_t data = static_cast<std::uint32_t>(in.size() * 2);
	out += "RIFF";
	// The RIFF size counts what follows this field: 4 bytes of "WAVE", 24 of the format chunk, 8
	// of the data chunk's header, then the samples.
	u32(36 + data);
	out += "WAVEfmt ";
	u32(16);
	u16(1);
	u16(1);
	u32(rate);
	u32(rate * 2);
	u16(2);
	u16(16);
	out += "data";
	u32(data);
	for(float s : in) {
		// Overlapping notes can add up to more than 1, which would not fit 16 bits after scaling.
		const float c = std::max(-1.0f, std::min(1.0f, s));
		u16(static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(c * 32767.0f))));
	}
	return out;
}

std::string ogg(const samples& in, int serial)
{
	vorbis_info vi;
	vorbis_info_init(&vi);
	if(vorbis_encode_init_vbr(&vi, 1, rate, 0.3f) != 0) {
		vorbis_info_clear(&vi);
		throw std::runtime_error("the Vorbis encoder refused its settings");
	}
	vorbis_comment vc;
	vorbis_comment_init(&vc);
	vorbis_comment_add_tag(&vc, "TITLE", "placeholder");
	vorbis_dsp_state vd;
	vorbis_block vb;
	vorbis_analysis_init(&vd, &vi);
	vorbis_block_init(&vd, &vb);
	ogg_stream_state os;
	ogg_stream_init(&os, serial); // a fixed serial: the same input gives the same file

	std::string out;
	ogg_page og;
	auto put_page = [&]() {
		out.append(reinterpret_cast<const char*>(og.header), static_cast<std::size_t>(og.header_len));
		out.append(reinterpret_cast<const char*>(og.body), static_cast<std::size_t>(og.body_len));
	};
	{
		ogg_packet header, comments, codebooks;
		vorbis_analysis_headerout(&vd, &vc, &header, &comments, &codebooks);
		ogg_stream_packetin(&os, &header);
		ogg_stream_packetin(&os, &comments);
		ogg_stream_packetin(&os, &codebooks);
		// Flushing forces the headers out, so that audio starts on a fresh page, as Vorbis in Ogg
		// demands.
		while(ogg_stream_flush(&os, &og) != 0) {
			put_page();
		}
	}
	std::size_t pos = 0;
	bool eos = false;
	while(!eos) {
		const std::size_t block = std::min<std::size_t>(1024, in.size() - pos);
		if(block == 0) {
			// A length of zero tells the encoder that the input has ended. It then marks its final
			// packet, whose page sets eos below, the loop's only way out. Empty input comes
			// straight here.
			vorbis_analysis_wrote(&vd, 0);
		} else {
			float** buffer = vorbis_analysis_buffer(&vd, static_cast<int>(block));
			std::memcpy(buffer[0], in.data() + pos, block * sizeof(float));
			vorbis_analysis_wrote(&vd, static_cast<int>(block));
			pos += block;
		}
		while(vorbis_analysis_blockout(&vd, &vb) == 1) {
			vorbis_analysis(&vb, nullptr);
			vorbis_bitrate_addblock(&vb);
			ogg_packet op;
			while(vorbis_bitrate_flushpacket(&vd, &op) != 0) {
				ogg_stream_packetin(&os, &op);
				while(ogg_stream_pageout(&os, &og) != 0) {
					put_page();
					if(ogg_page_eos(&og) != 0) {
						eos = true;
					}
				}
			}
		}
	}
	ogg_stream_clear(&os);
	vorbis_block_clear(&vb);
	vorbis_dsp_clear(&vd);
	vorbis_comment_clear(&vc);
	vorbis_info_clear(&vi);
	return out;
}

bool ends_with(const std::string& s, const std::string& tail)
{
	// The size test must come first, since the subtraction would wrap for a string shorter than
	// the tail.
	return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

void write(const std::string& dir, const std::string& name, const samples& s, int serial)
{
	write_file(dir + "/" + name, ends_with(name, ".ogg") ? ogg(s, serial) : wav(s));
}

} // namespace

int main(int argc, char** argv)
{
	if(argc != 2) {
		std::cerr << "usage: make_placeholder_audio <data directory>\n";
		return 2;
	}
	const std::string root = argv[1];
	const std::string sounds = root + "/sounds";
	const std::string music = root + "/music";
	::mkdir(sounds.c_str(), 0777);
	::mkdir((sounds + "/ambient").c_str(), 0777);
	::mkdir(music.c_str(), 0777);
	try {
		namespace s = game_config::sounds;
		std::set<std::string> names;
		for(const std::string* list : {&s::turn_start, &s::timer_warning, &s::chat_message, &s::chat_highlight,
				&s::chat_friend, &s::server_message, &s::lobby_user_arrives, &s::lobby_user_leaves,
				&s::game_user_arrives, &s::game_user_leaves, &s::button_click, &s::checkbox_click, &s::slider_move,
				&s::menu_expand, &s::menu_contract, &s::menu_select}) {
			for(const std::string& name : utils::split(*list)) {
				names.insert(name);
			}
		}
		const std::set<std::string> animation_sounds = unit_sounds(root + "/units");
		names.insert(animation_sounds.begin(), animation_sounds.end());
		int serial = 1;
		// The set is sorted and free of duplicates, so serials are the same on each run with the
		// same names. WAV names use up a number too, though only the Ogg writer reads it.
		for(const std::string& name : names) {
			write(sounds, name, sound_for(name), serial++);
		}
		// The ambient sound of the sample scenarios' [sound_source] (a brook).
		write(sounds, "ambient/brook.ogg", brook(), serial++);
		const char* const tracks[] = {"title.ogg", "lobby.ogg", "placeholder-1.ogg", "placeholder-2.ogg",
			"placeholder-3.ogg"};
		unsigned int seed = 1;
		for(const char* track : tracks) {
			// A track's place in the list sets its seed, so reordering the list changes the
			// melodies.
			write(music, track, melody(seed++, 12.0), serial++);
		}
	} catch(const std::exception& e) {
		std::cerr << "make_placeholder_audio: " << e.what() << "\n";
		return 1;
	}
	return 0;
}
