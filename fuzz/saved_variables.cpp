// Variables built from hostile names and values through the game state's own
// operations, written as a save (plain or gzip, as the first byte says), read
// back and compared: a save holds every variable it was given, unchanged, or
// the name was refused where it was made.
//
// The input is a list of records, each ended by a zero byte: its first byte
// chooses the operation, the bytes up to the first '=' are the name, the rest
// the value.

#include "base/config.hpp"
#include "base/log.hpp"
#include "scenario/variable.hpp"
#include "serialization/binary_kvl.hpp"
#include "serialization/parser.hpp"
#include "serialization/writer.hpp"
#include "sides/game_state.hpp"
#include "sides/game_state_io.hpp"

#include "fuzz_support.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

namespace {

void build(game_state& state, const std::string& text)
{
	variable_manager manager(state);
	std::size_t begin = 0;
	for(int record = 0; record < 64 && begin < text.size(); ++record) {
		const std::size_t end = std::min(text.find('\0', begin), text.size());
		const std::string r = text.substr(begin, end - begin);
		begin = end + 1;
		if(r.empty()) {
			continue;
		}
		const std::size_t eq = r.find('=', 1);
		const std::string name = r.substr(1, eq == std::string::npos ? eq : eq - 1);
		const std::string value = eq == std::string::npos ? std::string() : r.substr(eq + 1);
		switch(static_cast<unsigned char>(r[0]) % 5) {
		case 0:
			state.set_variable(name, translatable_string(value));
			break;
		case 1:
			state.add_variable_cfg(name, config())["value"] = translatable_string(value);
			break;
		case 2:
			// The engine's own keys on a container, as [store_side] writes them.
			state.get_variable_cfg(name)["gold"] = translatable_string(value);
			break;
		case 3:
			state.clear_variable(name);
			break;
		default: {
			// A translatable value, as [set_variable] literal= keeps one; its
			// message id comes from data text, where a carriage return before a
			// line feed ends the line, and holds none of the bytes that mark
			// the parts of a translatable value.
			std::string msgid = value;
			for(std::size_t at; (at = msgid.find("\r\n")) != std::string::npos;) {
				msgid.erase(at, 1);
			}
			std::replace_if(
				msgid.begin(), msgid.end(), [](char c) { return c >= 1 && c <= 4; }, '?');
			state.set_variable(name, translatable_string(msgid, "korvane"));
			break;
		}
		}
	}
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
	if(size > 4096) {
		return 0;
	}
	fuzz::quiet_logs();
	const std::string text(reinterpret_cast<const char*>(data), size);
	const bool compress = size > 0 && (data[0] & 1) != 0;

	game_state state;
	build(state, text);

	std::ostringstream out;
	{
		config_writer writer(out, compress, "korvane");
		// As saves write: a key the reader would refuse throws. No name made
		// through the game state's operations may reach it.
		writer.refuse_unreadable();
		try {
			write_game(writer, state, full);
		} catch(const config::error&) {
			fuzz::check(false);
		}
		writer.close();
	}

	config cfg;
	std::istringstream in(out.str());
	try {
		if(compress) {
			read_kvl_gz(cfg, in);
		} else {
			detect_format_and_read(cfg, in);
		}
	} catch(const config::error&) {
		fuzz::check(false);
	}
	const game_state loaded(nullptr, cfg);

	// The writer leaves empty values out; everything else comes back.
	config expected = state.get_variables();
	expected.remove_empty_attributes();
	fuzz::check(loaded.get_variables() == expected);
	return 0;
}
