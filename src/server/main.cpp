// korvaned: the multiplayer server.

#include "base/game_config.hpp"
#include "base/log.hpp"
#include "network/network.hpp"
#include "server/command_line.hpp"
#include "server/input_stream.hpp"
#include "server/network_transport.hpp"
#include "server/server.hpp"

#include <cerrno>
#include <iostream>
#include <new>
#include <utility>

#define ERR_SERVER ERR_LOG(lg::log_domain_server)

namespace {

/** Where administration commands would come from; never opened here. */
const std::string run_directory = "/var/run/korvaned";

int network_failure(const std::string& message)
{
	ERR_SERVER << "Caught network error while server was running. Aborting.: " << message << "\n";
	// errno may well be 0 by now; a failure must not end with success.
	return errno != 0 ? errno : 1;
}

} // namespace

int main(int argc, char** argv)
{
	const std::string pipe_path = run_directory + "/socket";
	lg::set_log_domain_severity("server", 2);
	lg::set_log_timestamps(true);

	server_options options;
	const std::vector<std::string> args(argv, argv + argc);
	if(const std::optional<int> exit_code =
			parse_command_line(args, options, std::cout, std::cerr, game_config::version)) {
		return *exit_code;
	}
	request_sample_frequency = options.request_sample_frequency;

	input_stream input(pipe_path);
	network::set_raw_data_only();

	try {
		// A bad configuration file ends the program before it says it listens.
		config cfg = server::read_config(options.config_file);
		network_transport net(options.port, static_cast<std::size_t>(options.min_threads),
			static_cast<std::size_t>(options.max_threads));
		server srv(net, input, options.config_file, std::move(cfg));
		install_signal_handlers();
		srv.run();
	} catch(const network::error& e) {
		return network_failure(e.message);
	} catch(const server_net::error& e) {
		return network_failure(e.message);
	} catch(const std::bad_alloc&) {
		ERR_SERVER << "Ran out of memory. Aborting.\n";
		return 12;
	} catch(const std::exception& e) {
		ERR_SERVER << "Caught error while server was running. Aborting.: " << e.what() << "\n";
		return -1;
	} catch(...) {
		ERR_SERVER << "Caught unknown error while server was running. Aborting.\n";
		return -1;
	}
	return 0;
}
