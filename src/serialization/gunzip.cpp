#include "serialization/gunzip.hpp"

#include <zlib.h>

#include <algorithm>
#include <climits>

gunzip_result gunzip_members(const std::function<std::pair<const char*, std::size_t>()>& next_input,
	std::size_t max_text, std::string& text)
{
	z_stream zs{};
	// 16 + MAX_WBITS: a gzip wrapper, not raw deflate or zlib.
	if(inflateInit2(&zs, 16 + MAX_WBITS) != Z_OK) {
		return gunzip_result::damaged;
	}
	const std::size_t start = text.size();
	gunzip_result result = gunzip_result::damaged;
	const char* piece = nullptr;
	std::size_t piece_left = 0;
	try {
		char out[65536];
		bool in_member = false; // input was given to inflate since the last member ended
		unsigned members = 0;
		for(;;) {
			if(zs.avail_in == 0) {
				if(piece_left == 0) {
					const std::pair<const char*, std::size_t> next = next_input();
					piece = next.first;
					piece_left = next.first != nullptr ? next.second : 0;
				}
				if(piece_left == 0) {
					if(!in_member && members > 0) {
						result = gunzip_result::ok;
					}
					break;
				}
				const std::size_t n = std::min<std::size_t>(piece_left, UINT_MAX);
				zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece));
				zs.avail_in = static_cast<uInt>(n);
				piece += n;
				piece_left -= n;
			}
			in_member = true;
			zs.next_out = reinterpret_cast<Bytef*>(out);
			zs.avail_out = sizeof out;
			const int res = inflate(&zs, Z_NO_FLUSH);
			const std::size_t n = sizeof out - zs.avail_out;
			if(text.size() - start + n > max_text) {
				// One byte beyond the limit tells "over it" from "exactly at it".
				text.append(out, max_text + 1 - (text.size() - start));
				result = gunzip_result::too_large;
				break;
			}
			text.append(out, n);
			if(res == Z_STREAM_END) {
				in_member = false;
				++members;
				if(inflateReset(&zs) != Z_OK) {
					break;
				}
			} else if(res != Z_OK && !(res == Z_BUF_ERROR && zs.avail_in == 0)) {
				break; // not gzip, a bad checksum or length, or corrupt data
			}
		}
	} catch(...) {
		inflateEnd(&zs);
		throw;
	}
	inflateEnd(&zs);
	return result;
}
