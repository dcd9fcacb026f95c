#pragma once

#include <cstdint>
#include <string>

/** The SHA-1 digest of a byte string; names the data cache after the active defines. */
class sha1_hash
{
public:
	/** Digests the bytes of @a str exactly as they are. */
	explicit sha1_hash(const std::string& str);

	/** The digest as 40 lower-case hexadecimal digits, H0 first. */
	std::string display() const;

private:
	std::uint32_t h0_, h1_, h2_, h3_, h4_;
};
