#include "network/frame_coding.hpp"

#include "base/log.hpp"
#include "base/node_pool.hpp"
#include "network/bounded_gzip.hpp"
#include "network/thread.hpp"
#include "network/transfer.hpp"
#include "serialization/binary_kvl.hpp"
#include "serialization/parser.hpp"
#include "serialization/writer.hpp"

#include <algorithm>
#include <istream>
#include <map>
#include <memory>
#include <streambuf>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#define ERR_NW ERR_LOG(lg::log_domain_network)

namespace worker_pool {

namespace {

// An input stream over bytes held elsewhere, so decoding needs no copy.
class memory_streambuf : public std::streambuf
{
public:
	memory_streambuf(const char* data, std::size_t size)
	{
		char* p = const_cast<char*>(data);
		setg(p, p, p + size);
	}
};

struct schema_pair
{
	compression_schema incoming;
	compression_schema outgoing;
	// Binary payloads decoded with `incoming` so far. Touched only by the
	// worker that holds the socket.
	unsigned binary_received = 0;
};

// The word tables of every socket that has carried binary payloads. The
// mutex lives for the whole run, so a query made without a pool finds a valid lock.
struct word_tables
{
	threading::mutex mutex;
	std::map<TCPsocket, std::shared_ptr<schema_pair>> by_socket;
};

word_tables& tables()
{
	static word_tables t;
	return t;
}

std::shared_ptr<schema_pair> schemas_for(TCPsocket sock)
{
	word_tables& g = tables();
	threading::lock l(g.mutex);
	std::shared_ptr<schema_pair>& entry = g.by_socket[sock];
	if(!entry) {
		entry = std::make_shared<schema_pair>();
	}
	return entry;
}

bool binary_received_on(TCPsocket sock)
{
	word_tables& g = tables();
	threading::lock l(g.mutex);
	const auto it = g.by_socket.find(sock);
	return it != g.by_socket.end() && it->second->binary_received > 0;
}

// Documents of servers and peers nest a dozen levels deep at most.
constexpr unsigned received_depth = 100;

/**
 * Hands the memory a large or refused message took back to the system: the
 * worker's heap would keep it for the rest of the run otherwise.
 */
void give_back_memory()
{
	node_pool_give_back();
}

/**
 * Blocks as large as a message's text are taken from the system and handed
 * back when freed, and a heap's free top past 1 MB goes back as it is freed:
 * by default the C library raises both thresholds past the size of the first
 * large block freed, and keeps every later one. A worker's heap gives its top
 * back only so: trimming the heaps frees the pages of their free blocks, not
 * the top of any heap but the main thread's.
 */
void large_blocks_from_the_system()
{
#if defined(__GLIBC__)
	static const bool set = mallopt(M_MMAP_THRESHOLD, 1 << 20) != 0 && mallopt(M_TRIM_THRESHOLD, 1 << 20) != 0;
	(void)set;
#endif
}

// Messages from this size on give their memory back once decoded.
constexpr std::size_t large_message = std::size_t(1) << 20;

kvl_read_limits received_limits(std::size_t bytes, std::size_t cost_per_byte)
{
	kvl_read_limits l;
	l.max_depth = received_depth;
	const std::size_t longest_text = live().max_inflated.load();
	l.max_cost =
		std::min(bytes * cost_per_byte, longest_text * received_text_cost_per_byte) + kvl_read_limits::cost_allowance;
	if(const std::size_t most = live().max_cost.load(); most != 0) {
		l.max_cost = std::min(l.max_cost, most);
	}
	return l;
}

} // namespace

void forget_schemas(TCPsocket sock)
{
	word_tables& g = tables();
	threading::lock l(g.mutex);
	g.by_socket.erase(sock);
}

void write_frame_prefix(std::size_t count, unsigned char* out)
{
	const std::uint32_t len = static_cast<std::uint32_t>(count + 1);
	out[0] = static_cast<unsigned char>(len >> 24);
	out[1] = static_cast<unsigned char>(len >> 16);
	out[2] = static_cast<unsigned char>(len >> 8);
	out[3] = static_cast<unsigned char>(len);
}

void build_frame(const char* data, std::size_t count, std::vector<char>& out)
{
	out.resize(count + 5);
	write_frame_prefix(count, reinterpret_cast<unsigned char*>(out.data()));
	if(count > 0) {
		std::copy(data, data + count, out.begin() + 4);
	}
	out[count + 4] = 0;
}

void encode_payload(TCPsocket sock, const config& doc, std::ostringstream& out, bool compress)
{
	if(compress) {
		// The gzip member is complete once the writer is gone.
		config_writer writer(out, true, "");
		writer.write(doc);
	} else {
		// The queuing thread is the only one that encodes, so the outgoing
		// table needs the lock only for the lookup.
		const std::shared_ptr<schema_pair> tables = schemas_for(sock);
		write_compressed_with_schema(out, doc, tables->outgoing);
	}
}

bool decode_payload(TCPsocket sock, const std::vector<char>& bytes, buffer& buf)
{
	if(bytes.empty()) {
		buf.decode_error = "empty frame";
		return true;
	}
	large_blocks_from_the_system();
	if(static_cast<unsigned char>(bytes[0]) == gzip_first_byte) {
		std::string text;
		std::string error;
		if(!network::inflate_gzip_member(bytes.data(), bytes.size(), live().max_inflated.load(), text, error)) {
			buf.decode_error = error;
			std::string().swap(text);
			give_back_memory();
			// On a socket that carries binary payloads this may have been one
			// whose first byte happened to be 31: its new words are lost.
			if(binary_received_on(sock)) {
				ERR_NW << "undecodable payload on a socket with binary word tables: " << error << "\n";
				return false;
			}
			return true;
		}
		try {
			read_kvl_string(buf.message, text, received_limits(text.size(), received_text_cost_per_byte));
		} catch(const config::error& e) {
			buf.decode_error = e.message;
		} catch(const std::exception& e) {
			buf.decode_error = e.what();
		} catch(...) {
			buf.decode_error = "malformed message";
		}
		if(!buf.decode_error.empty()) {
			buf.message.clear();
		}
		if(!buf.decode_error.empty() || text.size() >= large_message) {
			std::string().swap(text);
			give_back_memory();
		}
		return true;
	}

	const std::shared_ptr<schema_pair> tables = schemas_for(sock);
	std::string error;
	try {
		// Binary KVL takes about half the bytes of the text it stands for.
		if(bytes.size() - 1 > live().max_inflated.load() / 2) {
			throw config::error("Binary document is too large");
		}
		// The frame's terminator is not part of the document.
		memory_streambuf sb(bytes.data(), bytes.size() - 1);
		std::istream in(&sb);
		read_compressed_with_schema(buf.message, in, tables->incoming,
			received_limits(bytes.size() - 1, received_binary_cost_per_byte));
		++tables->binary_received;
		return true;
	} catch(const config::error& e) {
		error = e.message;
	} catch(const std::exception& e) {
		error = e.what();
	} catch(...) {
		error = "malformed binary message";
	}
	ERR_NW << "binary payload failed to decode, dropping the connection: " << error << "\n";
	buf.decode_error = error;
	buf.message.clear();
	give_back_memory();
	return false;
}

bool has_word_tables(TCPsocket sock)
{
	word_tables& g = tables();
	threading::lock l(g.mutex);
	return g.by_socket.count(sock) != 0;
}

} // namespace worker_pool
