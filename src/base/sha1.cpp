/*
 * Computes the SHA-1 digest of a string and formats it as hexadecimal. The constructor passes the
 * whole 64-byte blocks straight from the string to process_block, then one or two padded blocks
 * built in a local buffer. Each call folds its block into the same five-word state, so the blocks
 * must go in order. The final state is kept in the object, and display only reads it.
 */
#include "base/sha1.hpp"

#include <cstddef>

namespace {

inline std::uint32_t rotl(std::uint32_t v, unsigned n)
{
	// n must lie in 1 to 31: with 0 the right shift would be by 32, which is undefined for a
	// 32-bit value.
	return (v << n) | (v >> (32 - n));
}

inline std::uint32_t read_be32(const unsigned char* p)
{
	return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | std::uint32_t(p[3]);
}

void process_block(const unsigned char* block, std::uint32_t h[5])
{
	std::uint32_t w[80];
	for(int i = 0; i < 16; ++i) {
		w[i] = read_be32(block + 4 * i);
	}
	for(int i = 16; i < 80; ++i) {
		w[i] = rotl(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
	}
	std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
	for(int i = 0; i < 80; ++i) {
		std::uint32_t f, k;
		if(i < 20) {
			f = (b & c) | (~b & d);
			k = 0x5A827999;
		} else if(i < 40) {
			f = b ^ c ^ d;
			k = 0x6ED9EBA1;
		} else if(i < 60) {
			f = (b & c) | (b & d) | (c & d);
			k = 0x8F1BBCDC;
		} else {
			f = b ^ c ^ d;
			k = 0xCA62C1D6;
		}
		const std::uint32_t t = rotl(a, 5) + f + e + k + w[i];
		e = d;
		d = c;
		c = rotl(b, 30);
		b = a;
		a = t;
	}
	h[0] += a;
	h[1] += b;
	h[2] += c;
	h[3] += d;
	h[4] += e;
}

} // namespace

sha1_hash::sha1_hash(const std::string& str)
{
	std::uint32_t h[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
	const auto* data = reinterpret_cast<const unsigned char*>(str.data());
	const std::size_t size = str.size();

	std::size_t pos = 0;
	for(; size - pos >= 64; pos += 64) {
		process_block(data + pos, h);
	}

	// Padding: 0x80, zeros, then the 64-bit big-endian bit count; a second
	// block is needed when fewer than nine bytes are left in this one.
	unsigned char tail[128] = {};
	const std::size_t rest = size - pos;
	for(std::size_t i = 0; i < rest; ++i) {
		tail[i] = data[pos + i];
	}
	tail[rest] = 0x80;
	// The 0x80 byte and the length take nine bytes: a rest of 55 still fits in 64, while 56 needs
	// 128.
	const std::size_t tail_size = rest + 9 <= 64 ? 64 : 128;
	const std::uint64_t bits = std::uint64_t(size) * 8;
	for(int i = 0; i < 8; ++i) {
		// The lowest byte goes last: for "abc", 24 bits, tail[63] becomes 24 and the seven bytes
		// before it are 0.
		tail[tail_size - 1 - i] = static_cast<unsigned char>(bits >> (8 * i));
	}
	for(std::size_t off = 0; off < tail_size; off += 64) {
		process_block(tail + off, h);
	}

	h0_ = h[0];
	h1_ = h[1];
	h2_ = h[2];
	h3_ = h[3];
	h4_ = h[4];
}

std::string sha1_hash::display() const
{
	static const char digits[] = "0123456789abcdef";
	std::string out;
	out.reserve(40);
	for(const std::uint32_t word : {h0_, h1_, h2_, h3_, h4_}) {
		// Starts at the top four bits, so leading zeros are kept and each word gives eight digits.
		for(int shift = 28; shift >= 0; shift -= 4) {
			out += digits[(word >> shift) & 0xF];
		}
	}
	return out;
}
