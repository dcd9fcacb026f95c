// The server's configuration file: reading it and applying its keys.

#include "server/server.hpp"

#include "base/filesystem.hpp"
#include "base/lexical_cast.hpp"
#include "base/log.hpp"
#include "serialization/parser.hpp"
#include "serialization/preprocessor.hpp"
#include "serialization/string_utils.hpp"

#include <algorithm>
#include <cstdint>
#include <istream>
#include <memory>

#define ERR_CONFIG ERR_LOG(lg::log_domain_config)
#define LOG_SERVER INF_LOG(lg::log_domain_server)

namespace {

const char* const default_disallowed_names[] = {
	"*admin*", "*admln*", "*server*", "player", "network", "human", "computer", "ai", "ai?"};
// The transport watches at most 512 sockets; refused connections stay open
// for a moment to read their [error], so a full server keeps some room.
constexpr int default_max_connections = 480;

// A long saved game of nine sides (150 turns of 40 moves each, 360 units, a
// 100x100 map) is about 5.3 MiB of text; a typical one well under 2 MiB.
// Inflating the limit takes about 60 ms on the main thread.
constexpr int default_max_message_size = 16 * 1024 * 1024;
// Below this no saved game or game list fits; a smaller setting is raised to it.
constexpr int min_max_message_size = 64 * 1024;
// The history a late observer is sent: every turn and public chat since the
// start, each kept compressed. A long game is a few hundred KiB; a nine-side
// game of 150 turns whose clients send each command alone about 11 MiB.
constexpr int default_max_history_size = 32 * 1024 * 1024;

// What the network layer may hold for one client at most; the default output
// budget uses it when histories are not limited.
constexpr std::uint64_t client_output_limit = std::uint64_t(96) << 20;
// The network layer watches this many sockets; max_connections 0 means as many.
constexpr std::uint64_t transport_sockets = 512;

const char* const default_versions_accepted[] = {"1.4*", "1.3.18*", "1.3.19*", "1.3.20*", "test"};

/** A setting read as a whole integer; @a def when it is absent or no integer. */
int int_setting(const config& cfg, const char* key, int def)
{
	return lexical_cast_default<int>(cfg[key].str(), def);
}

void fill_version_map(const config& cfg, const char* tag, std::map<std::string, config>& out)
{
	out.clear();
	for(const config* child : cfg.get_children(tag)) {
		for(const std::string& pattern : utils::split((*child)["version"].str())) {
			// A pattern listed by several children belongs to the last of them.
			out[pattern] = *child;
		}
	}
}

} // namespace

config server::read_config(const std::string& file)
{
	config cfg;
	if(file.empty()) {
		return cfg;
	}
	// The preprocessor reads a missing file as an empty one: a mistyped path
	// would then quietly run the server on its defaults. Opened as data files
	// are: a pipe or a device in its place is refused instead of waited on.
	std::string refusal;
	if(scoped_istream probe = istream_file(file, &refusal); probe->fail()) {
		ERR_CONFIG << "ERROR: Could not preprocess configuration file: '" << file << "': '"
				   << (refusal.empty() ? "cannot open it" : refusal) << "'.\n";
		throw preproc_config::error(refusal.empty() ? "cannot open " + file : refusal);
	}
	try {
		std::unique_ptr<std::istream> stream(preprocess_file(file));
		std::string errors;
		read_kvl(cfg, *stream, &errors);
		if(errors.empty()) {
			LOG_SERVER << "Server configuration from file: '" << file << "' read.\n";
		} else {
			ERR_CONFIG << "ERROR: Errors reading configuration file: '" << errors << "'.\n";
		}
	} catch(const config::error& e) {
		ERR_CONFIG << "ERROR: Could not read configuration file: '" << file << "': '" << e.message << "'.\n";
	} catch(const preproc_config::error& e) {
		ERR_CONFIG << "ERROR: Could not preprocess configuration file: '" << file << "': '" << e.message << "'.\n";
		throw;
	}
	return cfg;
}

void server::load_config()
{
	apply_admin_password();
	motd_ = config_["motd"].str();

	disallow_names_.clear();
	const std::string& names = config_["disallow_names"].str();
	if(names.empty()) {
		disallow_names_.assign(std::begin(default_disallowed_names), std::end(default_disallowed_names));
	} else {
		disallow_names_ = utils::split(names);
	}

	max_messages_ = int_setting(config_, "max_messages", 4);
	messages_time_period_ = int_setting(config_, "messages_time_period", 10);
	connections_allowed_ = int_setting(config_, "connections_allowed", 5);
	pending_connections_allowed_ = int_setting(config_, "pending_connections_allowed", 10);
	login_timeout_ = int_setting(config_, "login_timeout", 60);
	max_connections_ = int_setting(config_, "max_connections", default_max_connections);
	admin_password_checks_ = std::max(int_setting(config_, "admin_password_checks", 1), 0);

	const int message_size = int_setting(config_, "max_message_size", default_max_message_size);
	max_message_size_ = static_cast<std::size_t>(
		message_size <= 0 ? default_max_message_size : std::max(message_size, min_max_message_size));

	const int history_size = int_setting(config_, "max_history_size", default_max_history_size);
	max_history_size_ = static_cast<std::size_t>(std::max(history_size, 0));
	for(const auto& g : games_) {
		g->set_max_history_size(max_history_size_);
	}

	// By default every connection the server holds may be an observer who
	// joined a game of the largest history at once: honest observers are
	// never dropped for the budget, and a shared history counts once.
	const std::uint64_t connections =
		max_connections_ > 0 ? static_cast<std::uint64_t>(max_connections_) : transport_sockets;
	const std::uint64_t per_observer = max_history_size_ > 0 ? max_history_size_ : client_output_limit;
	const long long budget = lexical_cast_default<long long>(config_["max_queued_output"].str(), -1);
	max_queued_output_ = budget >= 0 ? static_cast<std::uint64_t>(budget) : connections * per_observer;
	net_.set_output_budget(max_queued_output_);

	versions_accepted_.clear();
	const std::string& versions = config_["versions_accepted"].str();
	if(versions.empty()) {
		versions_accepted_.insert(std::begin(default_versions_accepted), std::end(default_versions_accepted));
	} else {
		for(const std::string& v : utils::split(versions)) {
			versions_accepted_.insert(v);
		}
	}

	fill_version_map(config_, "redirect", redirects_);
	fill_version_map(config_, "proxy", proxies_);
}
