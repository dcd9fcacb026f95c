/*
 * Compares the text that sha1_hash(...).display() gives with known digests, at lengths on both
 * sides of the 64-byte block, and checks that NUL and high bytes are hashed like others.
 */
#include "base/sha1.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

struct vector_case
{
	std::string input;
	const char* digest;
};

TEST(sha1, fips_vectors)
{
	// The million letters are 15625 * 64 bytes, so the data ends exactly on a block and the
	// padding gets one of its own.
	const vector_case cases[] = {
		{"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
		{"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
		{"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
			"84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
		{"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
			"a49b2446a02c645bf419f995b67091253a04a259"},
		{std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
	};
	for(const auto& c : cases) {
		EXPECT_EQ(sha1_hash(c.input).display(), c.digest) << "input length " << c.input.size();
	}
}

// The lengths around the block boundary, where the padding does or does not
// need a second block.
TEST(sha1, padding_boundaries)
{
	// Padding adds one byte and an 8-byte length: 55 + 1 + 8 = 64 still fits one block, while 56
	// needs a second.
	const std::pair<std::size_t, const char*> cases[] = {
		{55, "c1c8bbdc22796e28c0e15163d20899b65621d65a"},
		{56, "c2db330f6083854c99d4b5bfb6e8f29f201be699"},
		{59, "dbc8b8f59ff85a2b1448ed873484b14bf0507246"},
		{63, "03f09f5b158a7a8cdad920bddc29b81c18a551f5"},
		{64, "0098ba824b5c16427bd7a1122a5a442a25ec644d"},
		{65, "11655326c708d70319be2610e8a57d9a5b959d3b"},
	};
	for(const auto& [len, digest] : cases) {
		EXPECT_EQ(sha1_hash(std::string(len, 'a')).display(), digest) << "length " << len;
	}
}

TEST(sha1, bytes_taken_as_they_are)
{
	// The length 3 is needed: without it the string would end at the NUL and equal "a".
	const std::string with_nul("a\0b", 3);
	const std::string text = sha1_hash(with_nul).display();
	EXPECT_NE(text, sha1_hash("a").display());
	EXPECT_EQ(text.size(), 40u);
	EXPECT_EQ(text.find_first_not_of("0123456789abcdef"), std::string::npos);
	EXPECT_NE(sha1_hash("\xff\xfe").display(), sha1_hash("").display());
}

} // namespace
