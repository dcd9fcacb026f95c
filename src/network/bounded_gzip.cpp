/*
 * Inflates into a string that grows in steps: zlib writes straight into its tail, which is then
 * trimmed to what was produced. After the loop the last status decides the outcome, and anything
 * but Z_STREAM_END empties the string. The decoder state is released in one place, however the
 * loop ended.
 */
#include "network/bounded_gzip.hpp"

#include <zlib.h>

#include <algorithm>
#include <climits>

namespace network {

bool inflate_gzip_member(const char* data, std::size_t size, std::size_t max_output, std::string& out,
	std::string& error)
{
	out.clear();
	z_stream zs{};
	// 16 + MAX_WBITS: a gzip wrapper, not raw deflate or zlib.
	if(inflateInit2(&zs, 16 + MAX_WBITS) != Z_OK) {
		error = "gzip decoder could not start";
		return false;
	}
	zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
	zs.avail_in = static_cast<uInt>(std::min<std::size_t>(size, UINT_MAX));

	// Start small and grow with what arrives; a ratio of 8 covers typical KVL text.
	std::size_t capacity = std::min<std::size_t>(max_output, std::max<std::size_t>(size * 8, 4096));
	int res = Z_OK;
	try {
		for(;;) {
			if(out.size() == capacity) {
				if(capacity >= max_output) {
					// Full at the ceiling: only a stream that ends right here fits.
					char probe;
					// With a limit of 4096, a 4096-byte text leaves the probe unwritten and
					// passes; a 4097th byte takes avail_out to 0 and is refused.
					do {
						zs.next_out = reinterpret_cast<Bytef*>(&probe);
						zs.avail_out = 1;
						res = inflate(&zs, Z_NO_FLUSH);
					} while(res == Z_OK && zs.avail_out == 1 && zs.avail_in > 0);
					if(res == Z_STREAM_END && zs.avail_out == 1) {
						break;
					}
					error = "gzip payload inflates to more than " + std::to_string(max_output) + " bytes";
					res = Z_DATA_ERROR;
					break;
				}
				capacity = std::min(max_output, capacity * 2);
			}
			const std::size_t used = out.size();
			// Resizing may move the buffer, so next_out is set afresh each pass.
			out.resize(capacity);
			const std::size_t room = std::min<std::size_t>(capacity - used, UINT_MAX);
			zs.next_out = reinterpret_cast<Bytef*>(&out[used]);
			zs.avail_out = static_cast<uInt>(room);
			res = inflate(&zs, Z_NO_FLUSH);
			// avail_out now holds the unused room: 8000 offered with 3000 left keeps 5000 bytes.
			out.resize(used + (room - zs.avail_out));
			if(res == Z_STREAM_END) {
				break;
			}
			if(res == Z_BUF_ERROR && zs.avail_in == 0) {
				error = "gzip payload is truncated";
				break;
			}
			if(res != Z_OK && res != Z_BUF_ERROR) {
				error = std::string("gzip payload is damaged: ") + (zs.msg != nullptr ? zs.msg : "inflate failed");
				break;
			}
		}
	} catch(const std::bad_alloc&) {
		// Caught here so that inflateEnd still runs.
		error = "out of memory inflating gzip payload";
		res = Z_MEM_ERROR;
	}
	inflateEnd(&zs);
	if(res != Z_STREAM_END) {
		out.clear();
		out.shrink_to_fit();
		return false;
	}
	return true;
}

} // namespace network
