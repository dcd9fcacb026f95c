/*
 * Builds a complete WAV file in memory as a string, header first and then the samples, with the
 * integers written low byte first.
 */
#pragma once

#include <cmath>
#include <cstdint>
#include <string>

namespace korvane::test {

/** A 16-bit stereo WAV file holding a sine tone. */
inline std::string wav_tone(int milliseconds, double frequency = 440.0, int rate = 44100, double amplitude = 0.5)
{
	// The product is taken in 64 bits: 60000 ms at 44100 would overflow an int.
	const std::uint32_t frames = static_cast<std::uint32_t>(static_cast<long long>(rate) * milliseconds / 1000);
	const std::uint32_t data_size = frames * 4;
	std::string out;
	auto u32 = [&](std::uint32_t v) {
		for(int i = 0; i < 4; ++i) {
			out += static_cast<char>((v >> (8 * i)) & 0xFF);
		}
	};
	auto u16 = [&](std::uint16_t v) {
		out += static_cast<char>(v & 0xFF);
		out += static_cast<char>(v >> 8);
	};
	out += "RIFF";
	// Counts what follows this field: 4 for WAVE, 24 for the format chunk, 8 for the data header,
	// then the samples.
	u32(36 + data_size);
	out += "WAVEfmt ";
	u32(16);
	u16(1); // PCM
	u16(2);
	u32(static_cast<std::uint32_t>(rate));
	u32(static_cast<std::uint32_t>(rate) * 4);
	u16(4);
	u16(16);
	out += "data";
	u32(data_size);
	for(std::uint32_t i = 0; i < frames; ++i) {
		const double t = static_cast<double>(i) / rate;
		const auto s = static_cast<std::int16_t>(std::lround(amplitude * 32767.0 * std::sin(2 * M_PI * frequency * t)));
		u16(static_cast<std::uint16_t>(s));
		u16(static_cast<std::uint16_t>(s));
	}
	return out;
}

} // namespace korvane::test
