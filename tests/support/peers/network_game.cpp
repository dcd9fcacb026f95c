/*
 * Takes a test client from log-in to a started game by exchanging documents with the server, and
 * starts and reaps peer programs. Every wait for a document goes through one helper that throws
 * when nothing arrives, so the loops above it need no timeout check. Documents a loop isn't
 * looking for are dropped, so calls must follow the order in which the server sends things.
 */
#include "support/peers/network_game.hpp"

#include "network/network.hpp"
#include "serialization/writer.hpp"

#include <chrono>
#include <csignal>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>

namespace korvane::test {

namespace {

/** The next document (pings aside); throws when none comes in time. */
config next_document(test_client& c, unsigned patience_ms, const std::string& waiting_for)
{
	const config doc = c.receive(patience_ms);
	if(doc.empty()) {
		throw std::runtime_error("nothing more from the server while waiting for " + waiting_for);
	}
	return doc;
}

std::string kvl_text(const config& cfg)
{
	std::ostringstream out;
	write_kvl(out, cfg);
	return out.str();
}

/** The id of the first game in a full list or in a change of it; empty when it lists none. */
std::string first_game_id(const config& doc)
{
	const config* entry = doc.child("gamelist");
	if(entry == nullptr) {
		// A change of the list nests the game one level per tag; once a tag is missing the pointer
		// stays null, so an unrelated document gives an empty id.
		entry = &doc;
		for(const char* tag : {"gamelist_diff", "change_child", "gamelist", "insert_child"}) {
			entry = entry == nullptr ? nullptr : entry->child(tag);
		}
	}
	entry = entry == nullptr ? nullptr : entry->child("game");
	return entry == nullptr ? std::string() : (*entry)["id"].str();
}

void host(test_client& c, const game_entry& entry)
{
	config create;
	create.add_child("create_game")["name"] = entry.name;
	c.send(kvl_text(create));
	c.send(kvl_text(entry.level));
	// Each name is struck off by one join message, so a name listed twice needs two; with no names
	// the game starts at once.
	std::vector<std::string> waiting = entry.players;
	while(!waiting.empty()) {
		const config doc = next_with(c, "message", entry.patience_ms);
		const std::string line = (*doc.child("message"))["message"].str();
		for(auto it = waiting.begin(); it != waiting.end(); ++it) {
			if(line == *it + " has joined the game.") {
				waiting.erase(it);
				// The erase invalidated the iterator, so the loop must not advance it.
				break;
			}
		}
	}
	c.send("[start_game]\n[/start_game]\n");
}

entered_game join(test_client& c, const game_entry& entry)
{
	entered_game game;
	game.id = wait_for_game_id(c, entry.patience_ms);
	config join;
	config& j = join.add_child("join");
	j["id"] = game.id;
	if(entry.as == game_entry::role::observer) {
		j["observe"] = "yes";
	}
	c.send(kvl_text(join));
	// The server answers with the scenario, then [start_game] once the host starts.
	for(;;) {
		const config doc = next_document(c, entry.patience_ms, "[start_game]");
		if(doc.child("start_game") != nullptr) {
			return game;
		}
		// Only the first document with a side is kept as the scenario; later ones don't overwrite
		// it.
		if(doc.child("side") != nullptr && game.level.empty()) {
			game.level = doc;
		}
	}
}

} // namespace

std::string wait_for_game_id(test_client& c, unsigned patience_ms)
{
	std::string id;
	while(id.empty()) {
		// The patience starts afresh with each document, so the whole wait can last longer than
		// patience_ms.
		id = first_game_id(next_document(c, patience_ms, "a game in the lobby"));
	}
	return id;
}

config next_with(test_client& c, const std::string& tag, unsigned patience_ms)
{
	for(;;) {
		const config doc = next_document(c, patience_ms, "[" + tag + "]");
		if(doc.child(tag) != nullptr) {
			return doc;
		}
	}
}

entered_game enter_game(test_client& c, const game_entry& entry)
{
	// With a login text given, the player's name serves only the error message here.
	if(!(entry.login.empty() ? c.log_in(entry.player) : c.log_in_as(entry.login))) {
		throw std::runtime_error("could not log in as " + entry.player);
	}
	if(entry.as == game_entry::role::host) {
		host(c, entry);
		return entered_game();
	}
	return join(c, entry);
}

void wait_for_sends(unsigned timeout_ms)
{
	// Running out of time isn't reported: the caller goes on with data perhaps still queued.
	for(unsigned waited = 0; waited < timeout_ms && network::get_pending_stats().buffer_count > 0; ++waited) {
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
}

pid_t start_peer(const std::vector<std::string>& args, const std::string& log_path)
{
	return spawn_program(args, log_path, log_path);
}

int wait_peer(pid_t pid, int timeout_ms)
{
	const int code = wait_for_exit(pid, timeout_ms);
	if(code == -1000) {
		kill(pid, SIGKILL);
		// Reaps the killed child so that no zombie stays; its status is dropped and -1000 is still
		// returned.
		waitpid(pid, nullptr, 0);
	}
	return code;
}

} // namespace korvane::test
