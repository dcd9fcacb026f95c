// The lobby's list of games and users, its differences, and the lobby's own requests.

#include "server/lobby.hpp"

#include "base/log.hpp"
#include "server/server.hpp"
#include "server/log_escape.hpp"
#include "server/simple_kvl.hpp"

#include <algorithm>
#include <cassert>

#define ERR_SERVER ERR_LOG(lg::log_domain_server)
#define WRN_SERVER WRN_LOG(lg::log_domain_server)
#define LOG_SERVER INF_LOG(lg::log_domain_server)
#define DBG_SERVER DBG_LOG(lg::log_domain_server)

namespace {

/** Where one builder call writes: [gamelist_diff], or a new [change_child] -> [gamelist] in it. */
simple_kvl::node& diff_target(simple_kvl::document& out, const char* gamelist)
{
	// Builder calls on the same document share one [gamelist_diff]: the first call makes it and
	// later ones append to it, which lets a game's change and a user's change travel in one
	// message.
	simple_kvl::node* diff = out.root().child("gamelist_diff");
	if(diff == nullptr) {
		diff = &out.root().add_child("gamelist_diff");
	}
	if(gamelist == nullptr) {
		return *diff;
	}
	return diff->add_child("change_child").set_attr("index", "0").add_child("gamelist");
}

/** Position of @a item by identity among @a parent's children named @a type, or -1. */
int position_of(const simple_kvl::node& parent, const char* type, const simple_kvl::node& item)
{
	const simple_kvl::child_nodes& children = parent.children(type);
	// Compares addresses, not contents, so two entries with equal attributes stay distinct. The
	// item has to be the very node the list holds; a copy of it gives -1.
	const auto it = std::find(children.begin(), children.end(), &item);
	return it == children.end() ? -1 : static_cast<int>(it - children.begin());
}

/** Adds to @a target the [delete_child] of @a item; its index, or -1 (nothing added) when it is not there. */
int add_delete_child(simple_kvl::node& target, const simple_kvl::node& parent, const char* type,
	const simple_kvl::node& item)
{
	const int index = position_of(parent, type, item);
	if(index < 0) {
		return -1;
	}
	// The index counts only children of the same type, and the empty child added below tells the
	// receiver which type that is.
	simple_kvl::node& del = target.add_child("delete_child");
	del.set_attr_int("index", index);
	del.add_child(type);
	return index;
}

} // namespace

const simple_kvl::string_span& listed_value(const simple_kvl::string_span& value)
{
	// Static, so the returned reference outlives the call. In the other case the caller gets its
	// own argument back, valid only as long as that is.
	static const simple_kvl::string_span empty;
	return static_cast<std::size_t>(value.size()) <= max_listed_value ? value : empty;
}

std::string listed_game_name(std::string name)
{
	if(name.size() > max_game_name) {
		std::size_t end = max_game_name;
		// The byte at end is the first one to be cut. While it is a continuation byte (10xxxxxx)
		// the cut would split a character, so it moves back to the lead byte. With a three-byte
		// character at 1022 to 1024, end goes from 1024 to 1022 and the whole character is
		// dropped.
		while(end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) {
			--end;
		}
		name.resize(end);
	}
	return name;
}

bool copy_create_game(const simple_kvl::node& create, const std::string& name, simple_kvl::node& entry)
{
	// Both bounds must hold, since a short text can still contain many small elements. The text
	// size is tested first, so the items of an oversized element are not counted.
	const bool whole = create.output_size() <= max_listed_create_text
					   && create.count_descendants() + create.count_attribute_slots() <= max_listed_create_items;
	if(whole) {
		// The copy comes before the name is set, so that the name already cut to its bound has the
		// last word over the one in the request.
		create.copy_into(entry);
	}
	// The name as the game keeps it, which the lobby shows as its members' location too.
	entry.set_attr_dup("name", name.c_str());
	return whole;
}

bool entry_within_bound(simple_kvl::node& entry)
{
	if(entry.output_size() <= max_listed_entry) {
		return true;
	}
	// The size is not measured again once the map is emptied: the rest of the entry has to be kept
	// small by the bounds on its other values.
	entry.set_attr("map_data", "");
	return false;
}

// A sliding window kept twice, by login and by address. A refused attempt is not counted, so
// trying again does not lengthen the wait. After ten creations at seconds 100 to 109, an eleventh
// is refused at 159 (159 - 100 = 59, still within the period) and allowed at 160.
bool game_creations::allow(const std::string& login, const std::string& address, std::time_t now)
{
	// Old entries go before the references below are taken, because the sweep erases map elements
	// and would leave a reference to an erased one dangling.
	forget_old(by_login_, now);
	forget_old(by_address_, now);
	std::vector<std::time_t>& of_login = by_login_[login];
	std::vector<std::time_t>& of_address = by_address_[address];
	if(of_login.size() >= games_per_login || of_address.size() >= games_per_address) {
		return false;
	}
	of_login.push_back(now);
	of_address.push_back(now);
	return true;
}

void game_creations::forget_old(times& list, std::time_t now)
{
	for(auto it = list.begin(); it != list.end();) {
		std::vector<std::time_t>& t = it->second;
		// Times are appended as they come, so the oldest stand in front: everything before the
		// first one still inside the period can go at once.
		t.erase(t.begin(),
			std::find_if(t.begin(), t.end(), [now](std::time_t at) { return now - at < creation_period; }));
		// Logins and addresses without a recent creation are erased, so the map does not grow with
		// everyone ever seen. Using the iterator that erase returns keeps the loop valid.
		it = t.empty() ? list.erase(it) : std::next(it);
	}
}

void make_add_diff(const simple_kvl::node& parent, const char* gamelist, const char* type, simple_kvl::document& out,
	int index)
{
	simple_kvl::node& target = diff_target(out, gamelist);
	const simple_kvl::child_nodes& children = parent.children(type);
	// The child must already be in the list, because the diff is read from it. A negative index
	// picks the last one: with three children, index 2.
	assert(!children.empty());
	if(index < 0) {
		index = static_cast<int>(children.size()) - 1;
	}
	assert(static_cast<std::size_t>(index) < children.size());
	simple_kvl::node& insert = target.add_child("insert_child");
	insert.set_attr_int("index", index);
	children[static_cast<std::size_t>(index)]->copy_into(insert.add_child(type));
}

bool make_delete_diff(const simple_kvl::node& parent, const char* gamelist, const char* type,
	const simple_kvl::node& item, simple_kvl::document& out)
{
	// The wrapper elements are added before the item is looked up, so the document is not empty
	// even on failure. Callers must go by the result.
	return add_delete_child(diff_target(out, gamelist), parent, type, item) >= 0;
}

bool make_change_diff(const simple_kvl::node& parent, const char* gamelist, const char* type,
	const simple_kvl::node& item, simple_kvl::document& out)
{
	simple_kvl::node& target = diff_target(out, gamelist);
	const int index = add_delete_child(target, parent, type, item);
	if(index < 0) {
		return false;
	}
	// Receivers insert before they delete, so the copy lands after the old
	// element and ends at its place once that is removed.
	simple_kvl::node& insert = target.add_child("insert_child");
	// For an item at index 2 the copy goes in at 3, the old element is deleted at 2, and the copy
	// moves down to 2.
	insert.set_attr_int("index", index + 1);
	item.copy_into(insert.add_child(type));
	return true;
}

void server::update_game_in_lobby(const game& g, server_net::connection exclude)
{
	if(g.description() == nullptr) {
		return;
	}
	simple_kvl::document diff;
	// The diff copies the description as it stands now, so a caller has to finish its changes to
	// the entry first.
	if(make_change_diff(*games_and_users_list_.root().child("gamelist"), "gamelist", "game", *g.description(), diff)) {
		lobby_.send_data(diff, exclude);
	}
}

void server::report_cut_entry(game& g)
{
	WRN_SERVER << net_.ip_address(g.host()) << "\t" << log_escape(g.name()) << " (" << g.id()
			   << ")\tis listed without some of its details: they pass what the lobby lists of a game.\n";
	g.send_server_message("The lobby lists your game without some of its details: they are longer than the lobby "
						  "shows of a game.",
		g.host());
}

bool server::add_user_change(server_net::connection conn, simple_kvl::document& diff)
{
	const auto pl = players_.find(conn);
	// User elements sit directly under the list's root, hence no gamelist name. An unknown
	// connection leaves the document untouched.
	return pl != players_.end()
		&& make_change_diff(games_and_users_list_.root(), nullptr, "user", pl->second.user_node(), diff);
}

void server::send_user_change(server_net::connection conn)
{
	simple_kvl::document diff;
	if(add_user_change(conn, diff)) {
		lobby_.send_data(diff, conn);
	}
}

void server::return_to_lobby(server_net::connection conn)
{
	const auto pl = players_.find(conn);
	if(pl != players_.end()) {
		pl->second.mark_available();
	}
	// Safe to call for a user who never left: the check avoids adding the same connection twice.
	if(!lobby_.is_member(conn)) {
		lobby_.add_player(conn, true);
	}
}

// The order matters throughout: the lobby hears of the changes while the entry still has a
// position, the members then get the complete list, and the game itself goes last.
void server::delete_game(std::size_t index)
{
	assert(index < games_.size());
	game& g = *games_[index];
	metrics_.game_terminated(g.termination_reason());

	// Without a word about its members the lobby would go on showing them
	// in a game that no longer exists.
	const std::vector<server_net::connection> users = g.all_game_users();
	// The loops below work on this one copy of the member list, so each step covers the same
	// users. A missing player is logged and does not stop the deletion.
	for(const server_net::connection conn : users) {
		const auto pl = players_.find(conn);
		if(pl != players_.end()) {
			pl->second.mark_available();
		} else {
			ERR_SERVER << "ERROR: Could not find user in players_. (socket: " << conn << ")\n";
		}
	}

	simple_kvl::node& gamelist = *games_and_users_list_.root().child("gamelist");
	if(g.description() != nullptr) {
		simple_kvl::document diff;
		// Built before the entry is removed further down, because the diff needs its index in the
		// list.
		if(make_delete_diff(gamelist, "gamelist", "game", *g.description(), diff)) {
			lobby_.send_data(diff);
		}
	}
	// One diff per user: the changes of several elements of one list would
	// shift each other's positions when applied together.
	for(const server_net::connection conn : users) {
		send_user_change(conn);
	}

	const simple_kvl::child_nodes& entries = gamelist.children("game");
	const auto entry = std::find(entries.begin(), entries.end(), g.description());
	if(g.description() != nullptr && entry != entries.end()) {
		// Found again by address, since the entry's position depends on the other games listed at
		// the moment.
		gamelist.remove_child("game", static_cast<std::size_t>(entry - entries.begin()));
	} else {
		DBG_SERVER << "Could not find game (" << g.id() << ") to delete in games_and_users_list_.\n";
	}
	// The game must not keep a pointer to the entry just taken out of the list.
	g.set_description(nullptr);

	simple_kvl::document leave("[leave_game]\n[/leave_game]\n", simple_kvl::keep_compressed);
	g.send_data(leave);
	for(const server_net::connection conn : users) {
		if(!lobby_.is_member(conn)) {
			lobby_.add_player(conn, true);
		}
	}
	// Members join the lobby only after the diffs went out, so they receive this already updated
	// list and not changes to a list they may not hold. The send goes through the game, which
	// therefore has to exist until here.
	g.send_data(games_and_users_list_);
	// Nothing may use g after this, and later games move down by one index.
	games_.erase(games_.begin() + static_cast<std::ptrdiff_t>(index));
}

void server::end_full_games()
{
	// Runs backwards because delete_game erases from the vector: only games already looked at
	// change their index. With three games it visits 2, 1 and 0, and the test before the decrement
	// ends the loop without wrapping below zero.
	for(std::size_t i = games_.size(); i-- > 0;) {
		if(games_[i]->history_full()) {
			games_[i]->send_server_message_to_all("This game has grown larger than this server keeps for its "
												   "observers, so the server has ended it. Please start a new game.");
			delete_game(i);
		}
	}
}

// Sends only and changes no membership, so a caller that has already taken the user out of the
// lobby must put them back first.
void server::refuse_join(server_net::connection conn, const std::string& text)
{
	send_document(leave_game_doc_, conn);
	lobby_.send_server_message(text, conn);
	send_document(games_and_users_list_, conn);
}

void server::process_data_lobby(server_net::connection conn, simple_kvl::document& data)
{
	DBG_SERVER << "in process_data_lobby...\n";
	const auto pl = players_.find(conn);
	if(pl == players_.end()) {
		ERR_SERVER << "ERROR: Could not find player in players_. (socket: " << conn << ")\n";
		return;
	}
	const std::string ip = net_.ip_address(conn);
	// The escaped name is for log lines only; the creation limit below counts by the name as it
	// is.
	const std::string user = log_escape(pl->second.name());
	simple_kvl::node& root = data.root();

	if(const simple_kvl::node* create = root.child("create_game")) {
		// A granted call is also counted, so it belongs after any other reason to refuse and must
		// run once per game.
		if(!creations_.allow(pl->second.name(), ip, lg::wall_time())) {
			WRN_SERVER << ip << "\t" << user << "\tcreates games too fast: refused a new one.\n";
			lobby_.send_server_message("You have created too many games in a short time: this one has not been "
									   "created. Please wait a minute before creating another.",
				conn);
			return;
		}
		const std::string name = listed_game_name(create->attr("name").to_string());
		const std::string password = create->attr("password").to_string();
		DBG_SERVER << ip << "\t" << user << "\tcreates a new game: " << log_escape(name) << ".\n";
		games_.push_back(std::make_unique<game>(players_, net_, conn, name));
		games_.back()->set_max_history_size(max_history_size_);
		game& g = *games_.back();
		if(!password.empty()) {
			g.set_password(password);
		}
		create->copy_into(g.level().root());
		// With the creator out of the lobby, the diff below needs no exclusion to pass them by.
		lobby_.remove_player(conn);
		simple_kvl::document diff;
		if(add_user_change(conn, diff)) {
			lobby_.send_data(diff);
		}
		return;
	}

	if(const simple_kvl::node* join = root.child("join")) {
		const bool observe = join->attr("observe").to_bool();
		const simple_kvl::string_span& password = join->attr("password");
		const int id = join->attr("id").to_int();
		const auto it = std::find_if(games_.begin(), games_.end(), [id](const auto& g) { return g->id() == id; });
		if(it == games_.end()) {
			WRN_SERVER << ip << "\t" << user << "\tattempted to join unknown game:\t" << id << ".\n";
			refuse_join(conn, "Attempt to join unknown game.");
			return;
		}
		game& g = **it;
		const std::string game_text = "\"" + log_escape(g.name()) + "\" (" + std::to_string(g.id()) + ")";
		if(g.player_is_banned(conn)) {
			DBG_SERVER << ip << "\tReject banned player: " << user << "\tfrom game:\t" << game_text << ".\n";
			refuse_join(conn, "You are banned from this game.");
			return;
		}
		// Only those who want to play are asked for the password; observers are not, and an empty
		// password means the game has none.
		if(!observe && !g.password().empty() && password != g.password().c_str()) {
			WRN_SERVER << ip << "\t" << user << "\tattempted to join game:\t" << game_text << " with bad password\n";
			refuse_join(conn, "Incorrect password.");
			return;
		}
		if(observe && !g.allow_observers()) {
			WRN_SERVER << ip << "\t" << user << "\tattempted to observe game:\t" << game_text
					   << " which doesn't allow observers.\n";
			refuse_join(conn, "Attempt to observe a game that doesn't allow observers.");
			return;
		}
		// A game without a lobby entry has not been listed yet, whatever its
		// [create_game] held.
		if(!g.level_init() || g.description() == nullptr) {
			WRN_SERVER << ip << "\t" << user << "\tattempted to join uninitialized game:\t" << game_text << ".\n";
			refuse_join(conn, "This game is not ready yet. Please try again in a moment.");
			return;
		}
		lobby_.remove_player(conn);
		// The user has left the lobby by now, so a failure has to be undone with return_to_lobby
		// before the refusal is sent.
		if(!g.add_player(conn, observe)) {
			// No free side and no observers: the user stays in the lobby.
			WRN_SERVER << ip << "\t" << user << "\tcould not join game:\t" << game_text
					   << ": no free side and no observers allowed.\n";
			return_to_lobby(conn);
			refuse_join(conn, "This game has no free side and doesn't allow observers.");
			return;
		}
		// Someone who asked to play may have been taken in as an observer, so the game is asked as
		// well as the request.
		LOG_SERVER << ip << "\t" << user << "\tjoined game:\t" << game_text
				   << (observe || g.is_observer(conn) ? " as an observer.\n" : ".\n");
		// Comes before the diff, which copies the game's entry as it is at that moment.
		g.describe_slots();
		simple_kvl::document diff;
		const bool game_changed =
			make_change_diff(*games_and_users_list_.root().child("gamelist"), "gamelist", "game", *g.description(), diff);
		// Kept apart from the game's result so that both changes are always tried. They may share
		// a document because games and users are separate lists and do not shift each other's
		// positions.
		const bool user_changed = add_user_change(conn, diff);
		if(game_changed || user_changed) {
			lobby_.send_data(diff);
		}
	}

	if(root.child("message") != nullptr) {
		lobby_.process_message(data, conn, lg::wall_time());
	}

	if(root.child("refresh_lobby") != nullptr) {
		send_document(games_and_users_list_, conn);
	}
}

void server::process_whisper(server_net::connection conn, simple_kvl::node& whisper)
{
	// A copy: writing "sender" below may move the element's attributes.
	const std::string receiver_name = whisper.attr("receiver").to_string();
	// Answered before the flood check, so a malformed whisper does not count against the limit.
	if(receiver_name.empty() || whisper.attr("message").empty()) {
		simple_kvl::document doc;
		doc.root().add_child("message").set_attr("message", "Invalid number of arguments").set_attr("sender", "server");
		send_document(doc, conn);
		return;
	}
	const auto pl = players_.find(conn);
	if(pl == players_.end()) {
		ERR_SERVER << "ERROR: Could not find whispering player. (socket: " << conn << ")\n";
		return;
	}
	// Whispers count against the same limit as chat: each one is a message to relay.
	const flood_verdict verdict = pl->second.check_flood(lg::wall_time());
	if(verdict == flood_verdict::refused) {
		lobby_.send_server_message(
			"Warning: you are sending too many messages too fast. Your message has not been relayed.", conn);
	}
	// Only a refused whisper is answered with the warning; any other verdict short of allowed
	// drops it silently.
	if(verdict != flood_verdict::allowed) {
		return;
	}
	// Overwrites whatever sender the client wrote, so the receiver sees the name the server knows.
	whisper.set_attr_dup("sender", pl->second.name().c_str());

	const auto receiver = std::find_if(players_.begin(), players_.end(),
		[&receiver_name](const auto& p) { return receiver_name == p.second.name(); });
	// The name must match exactly. The attempt has already counted as a message by now, even when
	// nobody is found.
	if(receiver == players_.end()) {
		lobby_.send_server_message("Can't find '" + receiver_name + "'.", conn);
		return;
	}
	const server_net::connection to = receiver->first;
	const auto g = std::find_if(games_.begin(), games_.end(), [to](const auto& gm) { return gm->is_member(to); });
	// All conditions must hold together: the receiver plays in a started game and the sender is in
	// that same game. Before the start, or when the receiver only observes, the whisper goes
	// through.
	if(g != games_.end() && (*g)->started() && (*g)->is_player(to) && (*g)->is_member(conn)) {
		lobby_.send_server_message("You cannot send private messages to players in a running game you observe.", conn);
		return;
	}
	simple_kvl::document doc;
	// A new document carries the whisper alone, so nothing else from the sender's request reaches
	// the receiver.
	whisper.copy_into(doc.root().add_child("whisper"));
	send_document(doc, to);
}
