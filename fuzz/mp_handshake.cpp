// Server documents (KVL text, several separated by NUL bytes) through the
// handshake's message step, one visit's state carried from one to the next:
// odd versions, redirects with odd hosts and ports, errors, login requests
// and join children. Only the handshake's own errors may come out, and every
// server the state points at has a port in 1-65535 and was recorded.

#include "fuzz_support.hpp"

#include "base/config.hpp"
#include "base/game_config.hpp"
#include "multiplayer/multiplayer.hpp"
#include "network/network.hpp"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
	fuzz::quiet_logs();
	const std::string input(reinterpret_cast<const char*>(data), size);
	mp::handshake_state state;
	state.host = "first";
	state.shown_hosts.emplace(state.host, state.port);

	std::size_t start = 0;
	for(int docs = 0; start <= input.size() && docs < 16; ++docs) {
		std::size_t end = input.find('\0', start);
		if(end == std::string::npos) {
			end = input.size();
		}
		config msg;
		const std::string text = input.substr(start, end - start);
		start = end + 1;
		if(!fuzz::read_kvl_input(msg, reinterpret_cast<const std::uint8_t*>(text.data()), text.size())) {
			continue;
		}
		const config* error = msg.child("error");
		const std::size_t visited = state.shown_hosts.size();
		mp::handshake_step step;
		try {
			step = mp::read_handshake_message(msg, state);
		} catch(const network::error& e) {
			// The server's own text, a version refused, or a redirect refused (a
			// loop, an empty host, too many of them): nothing else.
			const bool refused_version = !msg["version"].empty() && msg["version"].str() != game_config::version;
			const bool refused_redirect = e.message == "Server-side redirect loop"
										  || e.message == "The server redirects to an empty host name"
										  || e.message == "The server redirects too often";
			const bool expected = error != nullptr  ? e.message == (*error)["message"].str()
								  : refused_version ? e.message.find("The server requires version") == 0
													: msg.child("redirect") != nullptr && refused_redirect;
			fuzz::check(expected);
			return 0;
		}
		fuzz::check(error == nullptr);
		fuzz::check(msg["version"].empty() || msg["version"].str() == game_config::version);
		if(step.redirect) {
			fuzz::check(!step.answer_version && !step.login);
			fuzz::check(state.shown_hosts.size() == visited + 1);
			fuzz::check(state.shown_hosts.count({state.host, state.port}) == 1);
		} else {
			fuzz::check(state.shown_hosts.size() == visited);
			fuzz::check(step.answer_version == (msg.child("version") != nullptr));
			fuzz::check(step.login == (msg.child("mustlogin") != nullptr));
		}
		fuzz::check(state.port >= 1 && state.port <= 65535);
		const auto typed = mp::split_host(text);
		fuzz::check(typed.second >= 1 && typed.second <= 65535);
		mp::joined(msg);
	}
	return 0;
}
