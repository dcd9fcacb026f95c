/*
 * Packs text with zlib and checks that network::inflate_gzip_member gives it back only within the
 * size limit passed in. One test moves the limit around the exact length, the other passes cut,
 * altered and invented data that has to be refused.
 */
#include "network/bounded_gzip.hpp"

#include <gtest/gtest.h>

#include <zlib.h>

#include <string>

namespace {

std::string gzip(const std::string& text)
{
	z_stream zs{};
	// Adding 16 to the window bits makes zlib write a gzip header and trailer.
	EXPECT_EQ(deflateInit2(&zs, 9, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
	// Sized for the worst case with some spare, so a single deflate call can finish.
	std::string out(deflateBound(&zs, text.size()) + 32, '\0');
	zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
	zs.avail_in = static_cast<uInt>(text.size());
	zs.next_out = reinterpret_cast<Bytef*>(&out[0]);
	zs.avail_out = static_cast<uInt>(out.size());
	EXPECT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
	out.resize(zs.total_out);
	deflateEnd(&zs);
	return out;
}

TEST(bounded_gzip_test, inflates_within_the_ceiling_and_refuses_beyond)
{
	const std::string text(100000, 'a');
	std::string packed = gzip(text);
	// The packed form is over a hundred times smaller, so the limit must be held against the
	// output.
	ASSERT_LT(packed.size(), 1000u);
	packed.push_back('\0'); // the frame terminator after the member is ignored

	std::string out, error;
	ASSERT_TRUE(network::inflate_gzip_member(packed.data(), packed.size(), text.size(), out, error)) << error;
	EXPECT_EQ(out, text);

	EXPECT_FALSE(network::inflate_gzip_member(packed.data(), packed.size(), text.size() - 1, out, error));
	EXPECT_NE(error.find("more than 99999 bytes"), std::string::npos) << error;
	// Held the whole text from the call before; a refusal must empty it.
	EXPECT_TRUE(out.empty());

	const std::string empty = gzip("");
	ASSERT_TRUE(network::inflate_gzip_member(empty.data(), empty.size(), 0, out, error)) << error;
	EXPECT_TRUE(out.empty());
}

TEST(bounded_gzip_test, damaged_and_truncated_members_fail_cleanly)
{
	const std::string packed = gzip("[a]\n\tx=\"1\"\n[/a]\n");
	std::string out, error;

	// The gzip trailer has eight bytes, so this cuts into the checksum.
	const std::string cut = packed.substr(0, packed.size() - 6);
	EXPECT_FALSE(network::inflate_gzip_member(cut.data(), cut.size(), 1000, out, error));
	EXPECT_FALSE(error.empty());

	std::string bad_crc = packed;
	// Hits the third of the four checksum bytes.
	bad_crc[bad_crc.size() - 6] ^= 0x55;
	EXPECT_FALSE(network::inflate_gzip_member(bad_crc.data(), bad_crc.size(), 1000, out, error));

	const std::string junk = "\x1f\x8bnot really gzip";
	EXPECT_FALSE(network::inflate_gzip_member(junk.data(), junk.size(), 1000, out, error));
	EXPECT_FALSE(network::inflate_gzip_member(junk.data(), 1, 1000, out, error));
}

} // namespace
