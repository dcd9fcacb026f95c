/*
 * Runs one game: its members, the owner of each side, the turn counter, and what is relayed
 * between users. Members stand in players_ or observers_, and the side arrays, indexed by side
 * number minus one, say who owns what; update_side_data() rebuilds both from the [side] elements
 * of level_. start_game() must run before process_turn() relays anything and before record() fills
 * history_, which add_player() replays to users who join later. An object whose host_ is 0 has no
 * sides to hand out and takes everybody as an observer.
 */
#include "server/game.hpp"

#include "base/log.hpp"
#include "serialization/unicode.hpp"
#include "server/lobby.hpp"
#include "server/log_escape.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <sstream>

#define ERR_GAME ERR_LOG(lg::log_domain_server)
#define WRN_GAME WRN_LOG(lg::log_domain_server)
#define LOG_GAME INF_LOG(lg::log_domain_server)
#define DBG_GAME DBG_LOG(lg::log_domain_server)

int game::next_game_id = 1;

namespace {

/** Chat longer than this many bytes is cut to as many characters. */
constexpr std::size_t max_message_length = 256;

/** Turn counters read from a host's snapshot are kept within these, so no product overflows. */
constexpr int max_turn_at = 1000000;

// Seconds a player's game has to hand over a side before the host may take it at once.
constexpr std::time_t hand_over_patience = 10;

void remove_all(std::vector<server_net::connection>& v, server_net::connection conn)
{
	v.erase(std::remove(v.begin(), v.end(), conn), v.end());
}

bool contains(const std::vector<server_net::connection>& v, server_net::connection conn)
{
	return std::find(v.begin(), v.end(), conn) != v.end();
}

/** A leading (optionally signed) decimal number, or @a def when the text starts with none. */
int leading_int(const simple_kvl::string_span& s, int def)
{
	// The walk only proves that a digit follows the blanks and the sign; the value comes from
	// to_int. "-3" passes, while "", "+" and "x7" give the default.
	const char* p = s.begin();
	const char* end = s.end();
	while(p != end && (*p == ' ' || *p == '\t')) {
		++p;
	}
	if(p != end && (*p == '-' || *p == '+')) {
		++p;
	}
	if(p == end || *p < '0' || *p > '9') {
		return def;
	}
	return s.to_int();
}

} // namespace

// The limit here counts characters, while the callers first compare bytes: a text of 300 bytes in
// 100 characters passes their test for being too long, yet is short enough to stay whole.
void truncate_message(std::string& str)
{
	utils::truncate_to_chars(str, max_message_length);
}

game::game(player_map& players, server_net::transport& net, server_net::connection host, const std::string& name)
	: player_info_(&players)
	, net_(&net)
	, id_(next_game_id++)
	, name_(name)
	, host_(host)
	, side_count_(0)
	, started_(false)
	, history_bytes_(0)
	, max_history_size_(0)
	, history_full_(false)
	, description_(nullptr)
	, side_turn_(0)
	, all_observers_muted_(false)
{
	side_owner_.fill(0);
	handing_to_.fill(0);
	handing_since_.fill(0);
	side_taken_.fill(false);
	// Without a host there is nobody to list as a player or to mark as being in this game.
	if(host_ == 0) {
		return;
	}
	players_.push_back(host_);
	player* p = find_player(host_);
	if(p == nullptr) {
		ERR_GAME << "ERROR: Could not find host in player_info_. (socket: " << host_ << ")\n";
		return;
	}
	p->mark_available(id_, name_);
}

game::~game() = default;

// Gives null for a connection the player map does not have. The member lists may still hold such a
// connection, so callers test the result.
player* game::find_player(server_net::connection conn) const
{
	const auto it = player_info_->find(conn);
	return it == player_info_->end() ? nullptr : &it->second;
}

// Searches everybody on the server, not just this game, and gives 0 when nobody has the name.
// Callers that need a member test that afterwards; ban_user uses the wider search to ban users who
// are not in the game.
server_net::connection game::find_user(const simple_kvl::string_span& name) const
{
	for(const auto& p : *player_info_) {
		if(name == p.second.name().c_str()) {
			return p.first;
		}
	}
	return 0;
}

std::string game::user_name(server_net::connection conn) const
{
	const player* p = find_player(conn);
	return p == nullptr ? std::string() : p->name();
}

std::string game::ip_of(server_net::connection conn) const
{
	try {
		return net_->ip_address(conn);
	} catch(const server_net::error&) {
		// The transport has already forgotten the connection.
		return std::string();
	}
}

bool game::is_player(server_net::connection conn) const
{
	return contains(players_, conn);
}

bool game::is_observer(server_net::connection conn) const
{
	return contains(observers_, conn);
}

// An entry in muted_observers_ has effect only while its connection is an observer: someone who
// takes a side can speak to all, and is muted again on becoming an observer.
bool game::is_muted_observer(server_net::connection conn) const
{
	return is_observer(conn) && (all_observers_muted_ || contains(muted_observers_, conn));
}

// Returns a new list with the players before the observers. The order matters to update_side_data,
// where the earlier user wins a contested side, and the copy lets callers change the member lists
// while they walk it.
std::vector<server_net::connection> game::all_game_users() const
{
	std::vector<server_net::connection> users = players_;
	users.insert(users.end(), observers_.begin(), observers_.end());
	return users;
}

bool game::allow_observers()
{
	// A level that does not say anything about observers admits them.
	return level_.root().attr("observer").to_bool(true);
}

bool game::player_is_banned(server_net::connection conn) const
{
	// An unknown address counts as not banned; ban_user likewise stores no empty address, so two
	// users without a known address are not taken for one another.
	const std::string ip = ip_of(conn);
	return !ip.empty() && std::find(banned_addresses_.begin(), banned_addresses_.end(), ip) != banned_addresses_.end();
}

bool game::level_init()
{
	return !level_.root().children("side").empty();
}

// Takes a slot, which is the side number minus one. Any slot outside the arrays gives 0, the mark
// for no owner, and that includes the -1 of current_slot().
server_net::connection game::side_owner(int slot) const
{
	return slot >= 0 && slot < max_sides ? side_owner_[static_cast<std::size_t>(slot)] : 0;
}

std::string game::slot_controller(int slot) const
{
	return slot >= 0 && slot < max_sides ? side_controller_[static_cast<std::size_t>(slot)] : std::string();
}

// side_turn_ counts the sides' moves from 0 through the whole game. With 3 sides, a counter of 7
// is slot 7 % 3 = 1, which is side 2. Gives -1 while there are no sides or the counter has not yet
// reached the first one.
int game::current_slot() const
{
	if(side_count_ <= 0 || side_turn_ < 0) {
		return -1;
	}
	return side_turn_ % side_count_;
}

server_net::connection game::current_player() const
{
	// A level may list more sides than there are slots; such a side has no
	// owner here, so nobody counts as its current player.
	return side_owner(current_slot());
}

int game::current_turn() const
{
	// With 3 sides the counters 0 to 2 are turn 1, and 7 is 7 / 3 + 1 = turn 3. The test for 0
	// avoids a division by zero before the start.
	return side_count_ == 0 ? 0 : side_turn_ / side_count_ + 1;
}

// Counts from 1 by the position of the [side] elements in the level, not by their "side"
// attribute. Null when there are fewer.
simple_kvl::node* game::nth_side(int n)
{
	const simple_kvl::child_nodes& sides = level_.root().children("side");
	if(n < 1 || static_cast<std::size_t>(n) > sides.size()) {
		return nullptr;
	}
	return sides[static_cast<std::size_t>(n - 1)];
}

// Finds the first slot that the user owns and compares the team of the [side] carrying that
// number, so someone with sides 2 and 4 is judged by side 2. A user without a side is on no team.
bool game::is_on_team(const simple_kvl::string_span& team, server_net::connection conn)
{
	int slot = -1;
	for(int i = 0; i < max_sides; ++i) {
		if(side_owner_[static_cast<std::size_t>(i)] == conn) {
			slot = i;
			break;
		}
	}
	if(slot < 0) {
		return false;
	}
	const std::string number = std::to_string(slot + 1);
	for(const simple_kvl::node* side : level_.root().children("side")) {
		if(side->attr("side") == number.c_str()) {
			return side->attr("team_name") == team;
		}
	}
	return false;
}

// May be given null, which detaches the game from its entry; the methods that write to the
// description test for that. Only the fact that there is a password is shown, not the password.
void game::set_description(simple_kvl::node* desc)
{
	description_ = desc;
	if(description_ != nullptr && !password_.empty()) {
		description_->set_attr("password", "yes");
	}
}

// Returns true only when the text changed, so a caller can tell whether there is anything new to
// show. After the start the slots are no longer updated.
bool game::describe_slots()
{
	if(started_ || description_ == nullptr) {
		return false;
	}
	const simple_kvl::child_nodes& sides = level_.root().children("side");
	int usable = static_cast<int>(sides.size());
	int free = 0;
	for(std::size_t k = 0; k < sides.size(); ++k) {
		const simple_kvl::node& side = *sides[k];
		// Sides closed to players leave the total, taken ones only the free count: 4 sides with
		// one "null" and two taken give "1/3". A side past the slot arrays cannot be marked as
		// taken and counts as free.
		if(!side.attr("allow_player").to_bool(true) || side.attr("controller") == "null") {
			--usable;
		} else if(k >= static_cast<std::size_t>(max_sides) || !side_taken_[k]) {
			++free;
		}
	}
	char buf[50];
	std::snprintf(buf, sizeof(buf), "%d/%d", free, usable);
	if(description_->attr("slots") == buf) {
		return false;
	}
	description_->set_attr_dup("slots", buf);
	return true;
}

// The first reason given is kept, with one exception: "out of sync" replaces an earlier reason and
// has the era's id added for the log. A later reason does not replace it in turn.
void game::set_termination_reason(const std::string& reason)
{
	if(reason == "out of sync") {
		const simple_kvl::node* era = level_.root().child("era");
		end_reason_ = "out of sync - " + (era == nullptr ? std::string() : era->attr("id").to_string());
	}
	if(end_reason_.empty()) {
		end_reason_ = reason;
	}
}

std::string game::termination_reason() const
{
	// A game that was not started reports that, even if a reason has been set.
	if(!started_) {
		return "not started";
	}
	return end_reason_.empty() ? "aborted" : end_reason_;
}

std::string game::debug_dump() const
{
	std::ostringstream out;
	out << "game id: " << id_ << "\n";
	for(const server_net::connection conn : players_) {
		const player* p = find_player(conn);
		if(p != nullptr) {
			out << "player: " << p->name() << "\n";
		} else {
			out << "player: '" << conn << "' not found\n";
		}
	}
	for(const server_net::connection conn : observers_) {
		const player* p = find_player(conn);
		if(p != nullptr) {
			out << "observer: " << p->name() << "\n";
		} else {
			out << "observer: '" << conn << "' not found\n";
		}
	}
	return out.str();
}

// Sending

void game::send_data(simple_kvl::document& data, server_net::connection exclude)
{
	// One block for every receiver, however many there are.
	const server_net::shared_payload image = data.shared_compressed();
	for(const server_net::connection conn : all_game_users()) {
		if(conn != exclude) {
			net_->send_payload(image, conn);
		}
	}
}

void game::send_to_one(simple_kvl::document& data, server_net::connection conn)
{
	net_->send_payload(data.shared_compressed(), conn);
}

// Serves two uses. With a connection the message is sent to that user; with 0 nothing is sent, and
// the message is only added to the caller's document, as the two functions that address everybody
// do. A given document keeps what it already held.
void game::send_server_message(const std::string& message, server_net::connection conn, simple_kvl::document* doc)
{
	simple_kvl::document local;
	simple_kvl::document& out = doc != nullptr ? *doc : local;
	out.root().add_child("message").set_attr("sender", "server").set_attr_dup("message", message.c_str());
	if(conn != 0) {
		send_to_one(out, conn);
	}
}

void game::send_server_message_to_all(const std::string& message, server_net::connection exclude)
{
	simple_kvl::document doc;
	send_server_message(message, 0, &doc);
	send_data(doc, exclude);
}

namespace {

// What a history document costs besides its image: the document, its buffer
// list and the heap blocks' own overhead.
constexpr std::size_t history_entry_cost = 128;

} // namespace

// Keeps a copy, since the caller still needs its document for sending; record() may therefore run
// before or after send_data().
void game::record(simple_kvl::document& data)
{
	// Before the start nobody is sent the history, and the start empties it.
	if(!started_ || history_full_) {
		return;
	}
	// The image that is relayed is the one kept: an unchanged document is never recompressed.
	append_history(data.clone_compressed());
}

// The document lives on the heap because append_history takes it over. It has to be sent first:
// after the move the pointer is empty.
void game::send_and_record_server_message(const std::string& message, server_net::connection exclude)
{
	std::unique_ptr<simple_kvl::document> doc(new simple_kvl::document);
	send_server_message(message, 0, doc.get());
	send_data(*doc, exclude);
	if(!started_ || history_full_) {
		return;
	}
	// The history is charged by compressed size, and a compressed image is what users who join
	// later are sent.
	doc->compress();
	append_history(std::move(doc));
}

void game::append_history(std::unique_ptr<simple_kvl::document> doc)
{
	// A document of 300 compressed bytes counts as 428, so that many tiny documents cannot slip
	// under the limit. A limit of 0 means none.
	const std::size_t cost = static_cast<std::size_t>(doc->output_compressed().size()) + history_entry_cost;
	if(max_history_size_ == 0 || history_bytes_ + cost <= max_history_size_) {
		history_bytes_ += cost;
		history_.push_back(std::move(doc));
		return;
	}
	// Users who join later must be sent all of it, so an incomplete history
	// would leave them in a wrong game: the game ends instead.
	history_full_ = true;
	LOG_GAME << "Game: " << id_ << " \"" << log_escape(name_) << "\" is ended at turn " << current_turn()
			 << ": its history of " << history_.size() << " documents (" << history_bytes_
			 << " bytes) would pass the limit of " << max_history_size_ << " bytes.\n";
	set_termination_reason("history too large");
}

void game::send_leave_game(server_net::connection conn)
{
	simple_kvl::document doc("[leave_game]\n[/leave_game]\n", simple_kvl::keep_compressed);
	send_to_one(doc, conn);
}

// Needs the user's name, so it has to be called while the player map still has the connection. The
// user concerned is not sent the notice.
void game::send_observerquit(server_net::connection conn)
{
	const player* p = find_player(conn);
	if(p == nullptr) {
		return;
	}
	simple_kvl::document doc;
	doc.root().add_child("observer_quit").set_attr_dup("name", p->name().c_str());
	send_data(doc, conn);
}

// With conn 0 each observer is announced to everybody but itself; with a connection, only that
// user is told, about all the other observers. The second form serves someone who has just joined.
void game::send_observerjoins(server_net::connection conn)
{
	for(const server_net::connection ob : observers_) {
		if(ob == conn) {
			continue;
		}
		const player* p = find_player(ob);
		if(p == nullptr) {
			ERR_GAME << "Game: " << id_ << " ERROR: Can not find observer in player_info_. (socket: " << ob << ")\n";
			continue;
		}
		simple_kvl::document doc;
		doc.root().add_child("observer").set_attr_dup("name", p->name().c_str());
		if(conn == 0) {
			send_data(doc, ob);
		} else {
			send_to_one(doc, conn);
		}
	}
}

void game::send_user_list(server_net::connection exclude)
{
	// The list matters to those waiting for the start; a started game announces its observers one
	// by one instead.
	if(started_ || description_ == nullptr) {
		return;
	}
	simple_kvl::document doc;
	doc.root().add_child("gamelist");
	for(const server_net::connection conn : all_game_users()) {
		const player* p = find_player(conn);
		if(p != nullptr) {
			doc.root().add_child("user").set_attr_dup("name", p->name().c_str());
		}
	}
	send_data(doc, exclude);
}

// Membership and sides

void game::update_side_data()
{
	DBG_GAME << "update_side_data...\n" << debug_dump();
	// This copy must be taken before the lists are cleared below: it is the only record of who is
	// in the game while they are rebuilt.
	const std::vector<server_net::connection> users = all_game_users();
	side_controller_.fill(std::string());
	side_taken_.fill(false);
	side_owner_.fill(0);
	// All owners are assigned anew, so a hand-over still being waited for has lost its meaning.
	handing_to_.fill(0);
	handing_since_.fill(0);
	players_.clear();
	observers_.clear();

	const simple_kvl::child_nodes& sides = level_.root().children("side");
	for(const server_net::connection user : users) {
		const player* p = find_player(user);
		if(p == nullptr) {
			ERR_GAME << "Game: " << id_ << " ERROR: unable to find user info for connection: " << user << "\n";
			// Both lists were emptied above, so skipping a user unknown to the player map drops
			// that connection from the game.
			continue;
		}
		bool got_side = false;
		for(const simple_kvl::node* side : sides) {
			const int n = side->attr("side").to_int();
			if(n < 1 || n > max_sides) {
				continue;
			}
			const std::size_t i = static_cast<std::size_t>(n - 1);
			// A side goes to the first user who qualifies for it and is not given out again in
			// this run.
			if(side_taken_[i]) {
				continue;
			}
			const simple_kvl::string_span& controller = side->attr("controller");
			if(controller == "network") {
				// The controller is noted even when the side is meant for somebody else; the owner
				// is set only for the user named in current_player. An unclaimed network side thus
				// stays free for take_side().
				side_controller_[i] = "network";
				if(side->attr("current_player") == p->name().c_str()) {
					side_owner_[i] = user;
					side_taken_[i] = true;
					got_side = true;
				}
			} else if(controller == "ai" || controller == "human") {
				side_controller_[i] = controller.to_string();
				side_owner_[i] = host_;
				side_taken_[i] = true;
				got_side = true;
			} else if(controller == "null") {
				side_controller_[i] = "null";
			}
		}
		(got_side ? players_ : observers_).push_back(user);
	}
	DBG_GAME << debug_dump();
}

// Assigns a network side to the user before the start and tells the host. It changes the side
// arrays but not the member lists; add_player() puts the user into players_ when this returns
// true. On false nothing has been changed.
bool game::take_side(server_net::connection conn)
{
	DBG_GAME << "take_side...\n" << debug_dump();
	if(started_) {
		return false;
	}
	const player* p = find_player(conn);
	if(p == nullptr) {
		return false;
	}
	const std::string& name = p->name();

	// A side that someone else already holds is never handed out a second
	// time, even when the level reserves it for this user by name.
	const auto free_for_user = [this, conn](const simple_kvl::node& side, std::size_t& slot) {
		const int n = side.attr("side").to_int();
		if(side.attr("controller") != "network" || n < 1 || n > max_sides) {
			return false;
		}
		// The slot is written before the test, also for a side that is then refused. Both searches
		// stop at the first success, so whenever a side is found the slot belongs to it.
		slot = static_cast<std::size_t>(n - 1);
		return !side_taken_[slot] || side_owner_[slot] == conn;
	};

	const simple_kvl::child_nodes& sides = level_.root().children("side");
	const simple_kvl::node* found = nullptr;
	std::size_t slot = 0;
	// Sides that name this user come first, as in a reloaded game, so that players get their own
	// sides back whatever order they join in.
	for(const simple_kvl::node* side : sides) {
		if((side->attr("save_id") == name.c_str() || side->attr("current_player") == name.c_str())
			&& free_for_user(*side, slot)) {
			found = side;
			break;
		}
	}
	// No reserved side could be had, so the first free network side will do.
	if(found == nullptr) {
		for(const simple_kvl::node* side : sides) {
			if(free_for_user(*side, slot)) {
				found = side;
				break;
			}
		}
	}
	if(found == nullptr) {
		return false;
	}

	side_controller_[slot] = "network";
	side_owner_[slot] = conn;
	side_taken_[slot] = true;

	simple_kvl::document doc;
	doc.root()
		.set_attr_dup("name", name.c_str())
		.set_attr("faction", "random")
		.set_attr("leader", "random")
		.set_attr("gender", "random")
		.set_attr_dup("side", found->attr("side"));
	send_to_one(doc, host_);
	DBG_GAME << debug_dump();
	return true;
}

// Tries to seat the user as a player, falls back to observer, and then sends everything needed to
// catch up. Returns false, with the user not added, for a member, an unknown connection, or an
// observer where none are allowed.
bool game::add_player(server_net::connection conn, bool observer)
{
	if(is_member(conn)) {
		ERR_GAME << "ERROR: Player is already in this game. (socket: " << conn << ")\n";
		return false;
	}
	// Nothing is sent or marked here, and the user need not be in the player map.
	if(host_ == 0) {
		observers_.push_back(conn);
		return true;
	}
	player* p = find_player(conn);
	if(p == nullptr) {
		ERR_GAME << "ERROR: Could not find user in player_info_. (socket: " << conn << ")\n";
		return false;
	}
	DBG_GAME << debug_dump();

	// take_side stands last because it changes the side arrays and must not run for somebody who
	// only wants to watch. Once the game has started nobody gets a side by joining, so the user
	// can come in only as an observer.
	if(!started_ && !observer && take_side(conn)) {
		DBG_GAME << "adding player...\n";
		players_.push_back(conn);
		send_and_record_server_message(p->name() + " has joined the game.", conn);
	} else {
		if(!allow_observers()) {
			return false;
		}
		DBG_GAME << "adding observer...\n";
		observers_.push_back(conn);
		simple_kvl::document doc;
		doc.root().add_child("observer").set_attr_dup("name", p->name().c_str());
		send_data(doc, conn);
	}
	// Marked only now: a user who could not join stays marked as in the lobby.
	p->mark_available(id_, name_);
	DBG_GAME << debug_dump();

	// The order is what makes the replay work: the level first, then the start, then the recorded
	// documents in the order they were made, since each builds on the state left by those before
	// it.
	send_to_one(level_, conn);
	if(started_) {
		simple_kvl::document start("[start_game]\n[/start_game]\n", simple_kvl::keep_compressed);
		send_to_one(start, conn);
		send_observerjoins(conn);
		for(const auto& doc : history_) {
			send_to_one(*doc, conn);
		}
	} else {
		send_user_list();
	}
	return true;
}

// Returns true when the game is over, either because no player is left or because the host left
// before the start. In that case the remaining users are told, but they stay in the lists and no
// side is passed on.
bool game::remove_player(server_net::connection conn, bool disconnect)
{
	if(!is_member(conn)) {
		ERR_GAME << "ERROR: User is not in this game. (socket: " << conn << ")\n";
		return false;
	}
	if(host_ == 0) {
		const auto it = std::find(observers_.begin(), observers_.end(), conn);
		if(it == observers_.end()) {
			ERR_GAME << "ERROR: Observer is not in this game. (socket: " << conn << ")\n";
		} else {
			observers_.erase(it);
		}
		return false;
	}
	DBG_GAME << debug_dump() << "removing player...\n";

	// Both answers have to be taken before the lists change; afterwards the user is in neither.
	const bool was_host = conn == host_;
	const bool was_observer = is_observer(conn);
	remove_all(players_, conn);
	remove_all(observers_, conn);
	const bool ended = players_.empty() || (was_host && !started_);

	player* p = find_player(conn);
	if(p == nullptr) {
		ERR_GAME << "ERROR: Could not find user in player_info_. (socket: " << conn << ")\n";
		return ended;
	}

	{
		std::ostringstream line;
		line << ip_of(conn) << "\t" << log_escape(p->name());
		if(ended) {
			line << (started_ ? "\tended" : "\taborted");
		} else {
			line << "\thas left";
		}
		line << " game:\t\"" << log_escape(name_) << "\" (" << id_ << ")";
		if(ended && started_) {
			line << " at turn: " << current_turn() << " with reason: '" << log_escape(termination_reason()) << "'";
		}
		if(was_observer) {
			line << " as an observer";
		}
		if(disconnect) {
			line << " and disconnected";
		}
		line << ". (socket: " << conn << ")\n";
		LOG_GAME << line.str();
	}

	if(ended) {
		send_server_message_to_all(p->name() + " ended the game.", conn);
		return true;
	}

	// A user who has gone from the server is not marked as available again.
	if(!disconnect) {
		p->mark_available();
	}
	if(was_observer) {
		send_observerquit(conn);
	} else {
		send_and_record_server_message(
			p->name() + (disconnect ? " has disconnected." : " has left the game."), conn);
	}

	if(was_host) {
		// The game has not ended, so players_ is not empty here, and its first entry becomes host.
		// This must come before the loop below, which gives the sides to host_.
		host_ = players_.front();
		notify_new_host();
	}

	// Every side of the user who left goes to the host, so that no side in play is without an
	// owner. With sides 2 and 5 the host gets both, each with its own notices.
	for(int i = 0; i < max_sides; ++i) {
		const std::size_t slot = static_cast<std::size_t>(i);
		if(side_owner_[slot] != conn) {
			continue;
		}
		side_controller_[slot] = "human";
		side_taken_[slot] = true;
		side_owner_[slot] = host_;
		// A host who gave all its sides away has become an observer; owning a side again makes it
		// a player.
		if(!is_player(host_)) {
			DBG_GAME << "making the owner a player...\n";
			remove_all(observers_, host_);
			players_.push_back(host_);
			send_observerquit(host_);
		}
		change_controller(i + 1, host_, true);

		// Goes to the host alone and names the side that lost its player; change_controller was
		// told that a player left, and therefore did not send the host its own notice.
		simple_kvl::document drop;
		drop.root().set_attr_int("side_drop", i + 1).set_attr("controller", "human");
		send_to_one(drop, host_);
	}

	if(was_host) {
		transfer_ai_sides();
	}
	DBG_GAME << debug_dump();
	send_user_list(conn);
	return false;
}

// Only fills one list: nothing is sent, no side is given and no user is marked. Duplicates are not
// looked for, so a connection already here would be listed twice.
void game::add_players(const game& other, bool observers)
{
	for(const server_net::connection conn : other.all_game_users()) {
		(observers ? observers_ : players_).push_back(conn);
	}
}

// Expects host_ to hold the new host already. That user gets the transfer itself, and everybody
// gets the message.
void game::notify_new_host()
{
	const std::string name = user_name(host_);
	simple_kvl::document doc;
	doc.root().add_child("host_transfer").set_attr_dup("name", name.c_str()).set_attr("value", "1");
	send_to_one(doc, host_);
	send_and_record_server_message(name + " has been chosen as the new host.");
}

void game::transfer_ai_sides()
{
	bool transferred = false;
	for(int i = 0; i < max_sides; ++i) {
		const std::size_t slot = static_cast<std::size_t>(i);
		if(side_controller_[slot] != "ai") {
			continue;
		}
		simple_kvl::document drop;
		drop.root().set_attr_int("side_drop", i + 1).set_attr("controller", "ai");
		send_to_one(drop, host_);
		side_owner_[slot] = host_;
		transferred = true;
	}
	// One message serves for all the sides that were moved.
	if(transferred) {
		send_and_record_server_message("AI sides transferred to new host.");
	}
}

// Progress

void game::set_turn_text()
{
	// Turn 3 of a level with "turns" at -1 reads "3/-", which stands for no limit; with 20 it
	// reads "3/20". The description must exist, which end_turn() checks before calling.
	const simple_kvl::string_span& turns = level_.root().attr("turns");
	std::string text = std::to_string(current_turn()) + "/";
	text += turns == "-1" ? std::string("-") : listed_value(turns).to_string();
	description_->set_attr_dup("turn", text.c_str());
}

// Moves on to the next side that is not "null". Returns true when this began a new turn and the
// description was updated, so false does not mean that the side stayed the same.
bool game::end_turn()
{
	++side_turn_;
	if(side_count_ <= 0) {
		return false;
	}
	bool new_turn = side_turn_ % side_count_ == 0;
	// At most one round is made, so a level with nothing but "null" sides cannot loop for ever.
	// With 3 sides, the third "null" and the counter at 1: it becomes 2, which is skipped, then 3,
	// which is slot 0 of turn 2.
	for(int k = 0; k < side_count_; ++k) {
		if(slot_controller(current_slot()) != "null") {
			break;
		}
		++side_turn_;
		if(side_turn_ % side_count_ == 0) {
			new_turn = true;
		}
	}
	if(!new_turn || description_ == nullptr) {
		return false;
	}
	set_turn_text();
	return true;
}

void game::start_game(server_net::connection starter)
{
	// A call for a game that is already running means that it advances to the next scenario.
	const bool advance = started_;
	started_ = true;
	simple_kvl::node& root = level_.root();
	const bool reload = root.attr("savegame").to_bool(false);

	{
		const simple_kvl::node* era = root.child("era");
		std::ostringstream line;
		line << ip_of(starter) << "\t" << log_escape(user_name(starter)) << "\t"
			 << (advance ? "advanced" : "started") << (reload ? " reloaded" : "") << " game:\t\""
			 << log_escape(name_) << "\" (" << id_ << "). Settings: map: " << log_escape(root.attr("id"))
			 << "\tera: " << (era == nullptr ? std::string() : log_escape(era->attr("id")))
			 << "\tXP: " << log_escape(root.attr("experience_modifier"))
			 << "\tGPV: " << log_escape(root.attr("mp_village_gold")) << "\tfog: " << log_escape(root.attr("mp_fog"))
			 << "\tshroud: " << log_escape(root.attr("mp_shroud"))
			 << "\tobservers: " << log_escape(root.attr("observer"))
			 << "\ttimer: " << log_escape(root.attr("mp_countdown"));
		if(root.attr("mp_countdown").to_bool()) {
			line << "\treservoir time: " << log_escape(root.attr("mp_countdown_reservoir_time"))
				 << "\tinit time: " << log_escape(root.attr("mp_countdown_init_time"))
				 << "\taction bonus: " << log_escape(root.attr("mp_countdown_action_bonus"))
				 << "\tturn bonus: " << log_escape(root.attr("mp_countdown_turn_bonus"));
		}
		LOG_GAME << line.str() << "\n";
	}

	side_count_ = 0;
	for(simple_kvl::node* side : root.children("side")) {
		++side_count_;
		// At the first start every side in play becomes "human" in the stored level. When
		// advancing, the controllers are left alone, since update_side_data() below reads them to
		// find the owners.
		if(!advance && side->attr("controller") != "null") {
			side->set_attr("controller", "human");
		}
	}
	DBG_GAME << "Number of sides: " << side_count_ << "\n";

	const simple_kvl::node* snapshot = root.child("snapshot");
	if(snapshot == nullptr) {
		// One before the first side: the end_turn() below brings the counter to 0, which is side 1
		// in turn 1.
		side_turn_ = -1;
	} else {
		// The host writes these; a turn below 1, a negative team or a team past
		// the last side would put the turn counter where no side is.
		const int turn_at = std::min(std::max(leading_int(snapshot->attr("turn_at"), 1), 1), max_turn_at);
		// Kept between 0 and the last slot. Without any sides the inner maximum keeps the upper
		// bound from becoming -1.
		const int playing_team =
			std::min(std::max(leading_int(snapshot->attr("playing_team"), 0), 0), std::max(side_count_ - 1, 0));
		LOG_GAME << "Reload from turn: " << turn_at << ". Current side is: " << playing_team + 1 << ".\n";
		// One short of the wanted position, for end_turn() to complete. Turn 3 and team 1 of 4
		// sides give 2 * 4 + 1 - 1 = 8; the counter then becomes 9, which is slot 1 of turn 3.
		const std::int64_t turn = static_cast<std::int64_t>(turn_at - 1) * side_count_ + playing_team - 1;
		// The product is made in 64 bits because a level with very many sides could exceed an int;
		// half the range leaves room for the turns still to be counted.
		side_turn_ = static_cast<int>(std::min<std::int64_t>(turn, INT32_MAX / 2));
	}
	end_turn();
	// The recorded documents belong to what was played before this start and would not fit the
	// level that users joining from now on are sent. The count of notices per user begins again
	// too.
	history_.clear();
	history_bytes_ = 0;
	notices_.clear();

	if(advance) {
		update_side_data();
		simple_kvl::document notify("[notify_next_scenario]\n[/notify_next_scenario]\n", simple_kvl::keep_compressed);
		send_data(notify, starter);
	}
	send_observerjoins();
}

// Brings one user into the scenario that the others already play: the level, wrapped as the next
// scenario, then all that has been recorded in it, then the observers.
void game::load_next_scenario(server_net::connection conn)
{
	send_server_message_to_all(user_name(conn) + " advances to the next scenario", conn);
	simple_kvl::document doc;
	level_.root().copy_into(doc.root().add_child("next_scenario"));
	send_to_one(doc, conn);
	for(const auto& h : history_) {
		send_to_one(*h, conn);
	}
	send_observerjoins(conn);
}

bool game::is_legal_command(const simple_kvl::node& command, bool is_player) const
{
	const simple_kvl::string_span& name = command.first_child();
	const std::string key = name.to_string();
	const simple_kvl::child_nodes& children = command.children(key.c_str());
	// Just one element may stand in the command. A lone [speak] without children has 1 descendant,
	// equal to 1 + 0; a [speak] beside an [end_turn] has 2 and is refused. Without this a command
	// allowed for its first child could carry another one along. An empty command fails on the
	// size, before front() is reached.
	if(children.size() != 1 || command.count_descendants() != 1 + children.front()->count_descendants()) {
		return false;
	}
	if(name == "speak") {
		return true;
	}
	// Observers may speak and do nothing else; players may also send the commands listed below
	// while another side is in turn.
	if(!is_player) {
		return false;
	}
	static const char* const out_of_turn[] = {"label", "clear_labels", "rename", "countdown_update", "advance_unit",
		"choose"};
	for(const char* allowed : out_of_turn) {
		if(name == allowed) {
			return true;
		}
	}
	return false;
}

std::string game::sides_of(server_net::connection conn) const
{
	std::string out;
	for(int i = 0; i < max_sides; ++i) {
		// Free slots hold 0 as their owner, so without the second test a connection of 0 would be
		// given all of them. The result is like "2,5", or "0" for a user without sides.
		if(side_owner_[static_cast<std::size_t>(i)] == conn && conn != 0) {
			out += (out.empty() ? "" : ",") + std::to_string(i + 1);
		}
	}
	return out.empty() ? "0" : out;
}

bool game::count_notice(server_net::connection sender)
{
	// The first access creates the entry with a count of 0. True is returned until
	// max_recorded_notices is reached, false from then on, which bounds what one user can add to
	// the log and the history.
	int& count = notices_[sender];
	if(count >= max_recorded_notices) {
		return false;
	}
	if(++count == max_recorded_notices) {
		LOG_GAME << "Game: " << id_ << " further illegal data from " << log_escape(user_name(sender))
				 << " is only told to the sender.\n";
	}
	return true;
}

bool game::chat_is_flooding(server_net::connection sender, std::time_t now)
{
	player* p = find_player(sender);
	if(p == nullptr) {
		return false;
	}
	const flood_verdict verdict = p->check_flood(now);
	if(verdict == flood_verdict::refused) {
		send_server_message(
			"Warning: you are sending too many messages too fast. Your message has not been relayed.", sender);
	}
	// Any verdict other than allowed stops the message, but only a refusal is answered; otherwise
	// the warnings would flood in their turn.
	return verdict != flood_verdict::allowed;
}

// Works in two passes. The first checks each command, rewrites what a client may not decide for
// itself and marks the illegal ones; the second relays what is left, as one document or command by
// command. Returns whether a new turn began and changed the description.
bool game::process_turn(simple_kvl::document& data, server_net::connection sender, std::time_t now)
{
	if(!started_) {
		return false;
	}
	simple_kvl::node* turn = data.root().child("turn");
	if(turn == nullptr) {
		return false;
	}
	const std::string sender_name = user_name(sender);
	const bool sender_is_player = is_player(sender);
	const simple_kvl::child_nodes& commands = turn->children("command");
	std::vector<std::size_t> marked;
	bool per_command = false;
	bool new_turn = false;

	bool reported = false;
	for(std::size_t k = 0; k < commands.size(); ++k) {
		simple_kvl::node& command = *commands[k];
		// Read again for each command, because an [end_turn] earlier in the same document may have
		// passed the turn to somebody else.
		const server_net::connection current = current_player();
		if(sender != current && !is_legal_command(command, sender_is_player)) {
			// One notice per document, however many commands it holds.
			if(!reported) {
				reported = true;
				const player* cur = find_player(current);
				const std::string text = "Removing illegal command from: " + sender_name
					+ ". Current player is: " + (cur == nullptr ? std::string("(unfound) ") : cur->name()) + ".";
				if(count_notice(sender)) {
					ERR_GAME << "ILLEGAL COMMAND: (((" << log_escape(std::string(data.output())) << ")))\n";
					LOG_GAME << log_escape(text) << "\n";
					send_and_record_server_message(text + "\n");
				} else {
					send_server_message(text + "\n", sender);
				}
			}
			// Only noted here: removing the command at once would shift the indices of those still
			// to be checked.
			marked.push_back(k);
			continue;
		}
		// The receivers judge a command sent out of turn by the sides of its
		// sender, which only the server knows (chat needs none); the player in
		// turn sends for the side in turn, and names no sides.
		if(sender != current && command.child("speak") == nullptr) {
			command.set_attr_dup("sender_sides", sides_of(sender).c_str());
		} else if(command.has_attr("sender_sides")) {
			command.set_attr("sender_sides", "");
		}
		simple_kvl::node* speak = command.child("speak");
		// Only chat counts towards the flood limit, so a player who makes many moves quickly is
		// not slowed down.
		if(speak != nullptr && chat_is_flooding(sender, now)) {
			marked.push_back(k);
			continue;
		}
		if(speak == nullptr) {
			// Out of turn an [end_turn] is already refused as illegal, so the counter moves only
			// for the player whose side it is.
			if(sender == current && command.child("end_turn") != nullptr) {
				new_turn = end_turn();
			}
			continue;
		}
		// A message for one team or from a muted observer must not reach everybody, so one such
		// command makes the whole document be split up.
		if(!speak->attr("team_name").empty() || is_muted_observer(sender)) {
			per_command = true;
		}
		if(speak->attr("message").size() > static_cast<int32_t>(max_message_length)) {
			// The cut is made on the decoded text, which is then escaped again; cutting the stored
			// form could split an escape.
			std::string text = simple_kvl::value_text(speak->attr("message"));
			truncate_message(text);
			speak->set_attr_dup("message", simple_kvl::escaped_value(text).c_str());
		}
		// The name is set by the server, so that nobody can speak under another's name.
		speak->set_attr_dup("description", sender_name.c_str());
		if(sender_is_player) {
			const int s = speak->attr("side").to_int();
			// A player may speak for any side it owns, and such a number is left alone. Otherwise
			// it is replaced by the side in turn, by the sender's first side, or by max_sides + 1
			// for a player who owns none.
			if(!(s >= 1 && s <= max_sides && side_owner_[static_cast<std::size_t>(s - 1)] == sender)) {
				int number = max_sides + 1;
				if(sender == current) {
					number = side_count_ == 0 ? 1 : current_slot() + 1;
				} else {
					for(int i = 0; i < max_sides; ++i) {
						if(side_owner_[static_cast<std::size_t>(i)] == sender) {
							number = i + 1;
							break;
						}
					}
				}
				speak->set_attr_int("side", number);
			}
		}
	}

	// From the back, so that the remaining indices stay right: of commands 1 and 3, number 3 goes
	// first and 1 is still where it was.
	for(auto it = marked.rbegin(); it != marked.rend(); ++it) {
		turn->remove_child("command", *it);
	}
	// Everything was refused. An accepted [end_turn] would still be in the turn, so no new turn is
	// lost by returning false.
	if(turn->count_descendants() == 0) {
		return false;
	}

	// Everybody may read all of it, so it can go on whole. A [turn] with 4 descendants stands
	// alone when the root has exactly 5, the [turn] itself being the fifth.
	if(!per_command) {
		// Only the [turn] goes on: what stands beside it would reach the others
		// as if the server had said it.
		if(!data.root().has_attrs() && data.root().count_descendants() == turn->count_descendants() + 1) {
			record(data);
			send_data(data, sender);
		} else {
			simple_kvl::document alone;
			turn->copy_into(alone.root().add_child("turn"));
			record(alone);
			send_data(alone, sender);
		}
		return new_turn;
	}

	for(const simple_kvl::node* command : turn->children("command")) {
		const simple_kvl::node* speak = command->child("speak");
		if(speak == nullptr) {
			simple_kvl::document doc;
			command->copy_into(doc.root().add_child("turn").add_child("command"));
			send_data(doc, sender);
			record(doc);
			continue;
		}
		const simple_kvl::string_span& team = speak->attr("team_name");
		// Tested before the mute, so a muted observer can still talk to the other observers. The
		// message is recorded because whoever joins after the start is an observer too.
		if(team == "observer") {
			simple_kvl::document doc;
			speak->copy_into(doc.root().add_child("turn").add_child("command").add_child("speak"));
			for(const server_net::connection ob : observers_) {
				if(ob != sender) {
					send_to_one(doc, ob);
				}
			}
			record(doc);
		} else if(is_muted_observer(sender)) {
			send_server_message("You have been muted, others can't see your message!", sender);
		} else if(!team.empty() && !is_on_team(team, sender)) {
			const std::string text = "Removing illegal message from " + sender_name + " to " + team.to_string() + ".";
			if(count_notice(sender)) {
				LOG_GAME << log_escape(text) << "\n";
				send_and_record_server_message(text);
			} else {
				send_server_message(text, sender);
			}
		} else {
			simple_kvl::document doc;
			speak->copy_into(doc.root().add_child("turn").add_child("command").add_child("speak"));
			if(team.empty()) {
				send_data(doc, sender);
				record(doc);
			} else {
				// Goes to the players of that team only and is not recorded: the history is
				// replayed to observers who join later, and they are not meant to read it.
				for(const server_net::connection pl : players_) {
					if(pl != sender && is_on_team(team, pl)) {
						send_to_one(doc, pl);
					}
				}
			}
		}
	}
	return new_turn;
}

// Relays chat that is not part of a turn, under the name the server knows for the sender. It is
// not recorded, so users who join later do not see it.
void game::process_message(simple_kvl::document& data, server_net::connection sender, std::time_t now)
{
	player* p = find_player(sender);
	simple_kvl::node* message = data.root().child("message");
	if(p == nullptr || message == nullptr) {
		return;
	}
	// In the lobby and in hosted games alike: every chat grows a history or a log.
	if(chat_is_flooding(sender, now)) {
		return;
	}
	message->set_attr_dup("sender", p->name().c_str());
	if(message->attr("message").size() > static_cast<int32_t>(max_message_length)) {
		std::string text = simple_kvl::value_text(message->attr("message"));
		truncate_message(text);
		message->set_attr_dup("message", simple_kvl::escaped_value(text).c_str());
	}
	if(host_ == 0) {
		const simple_kvl::string_span& text = message->attr("message");
		const std::string ip = ip_of(sender);
		// The size is tested first because three bytes are read. "/me waves" from Ann is logged as
		// "<Ann waves>", any other text as "<Ann> text".
		if(text.size() >= 3 && std::string(text.begin(), 3) == "/me") {
			LOG_GAME << ip << "\t<" << log_escape(p->name())
					 << log_escape(simple_kvl::string_span(text.begin() + 3, text.size() - 3)) << ">\n";
		} else {
			LOG_GAME << ip << "\t<" << log_escape(p->name()) << "> " << log_escape(text) << "\n";
		}
	}
	send_data(data, sender);
}

// Moderation and control changes

void game::mute_all_observers()
{
	// Each call flips the switch. The list of singly muted observers is not touched, so they stay
	// muted when the general mute is lifted.
	all_observers_muted_ = !all_observers_muted_;
	send_and_record_server_message(
		all_observers_muted_ ? "All observers have been muted." : "Muting of all observers has been removed.");
}

void game::mute_observer(const simple_kvl::node& mute, server_net::connection sender)
{
	if(sender != host_) {
		send_server_message("You cannot mute: not the game host.", sender);
		return;
	}
	const simple_kvl::string_span& username = mute.attr("username");
	// Without a name the command is a question: the host is told who is muted, and nothing
	// changes.
	if(username.empty()) {
		if(all_observers_muted_) {
			send_server_message("All observers are muted.", sender);
			return;
		}
		std::string list = "Muted observers: ";
		bool first = true;
		for(const server_net::connection conn : muted_observers_) {
			const player* p = find_player(conn);
			if(p == nullptr) {
				// Gone from the server: there is no name left to show.
				continue;
			}
			list += (first ? "" : ", ") + p->name();
			first = false;
		}
		send_server_message(list, sender);
		return;
	}
	const server_net::connection user = find_user(username);
	if(user == 0 || !is_observer(user)) {
		send_server_message("Observer not found.", sender);
		return;
	}
	if(user == sender) {
		send_server_message("Don't mute yourself, silly.", sender);
		return;
	}
	const std::string name = user_name(user);
	if(is_muted_observer(user)) {
		send_server_message(name + " is already muted.", sender);
		return;
	}
	muted_observers_.push_back(user);
	LOG_GAME << ip_of(sender) << "\t" << log_escape(user_name(sender)) << "\tmuted: " << log_escape(name)
			 << "\tfrom game:\t\"" << log_escape(name_) << "\" (" << id_ << ")\n";
	send_and_record_server_message(name + " has been muted.");
}

// Returns the connection that was removed, or 0 when the request was refused, and sets ended to
// what remove_player() says about the game. The caller has to look at both.
server_net::connection game::kick_member(const simple_kvl::node& kick, server_net::connection sender, bool& ended)
{
	ended = false;
	if(sender != host_) {
		send_server_message("You cannot kick: not the game host", sender);
		return 0;
	}
	const simple_kvl::string_span& username = kick.attr("username");
	const server_net::connection user = find_user(username);
	if(user == 0 || !is_member(user)) {
		send_server_message("Not a member of this game.", sender);
		return 0;
	}
	if(user == sender) {
		send_server_message("Don't kick yourself, silly.", sender);
		return 0;
	}
	const std::string name = user_name(user);
	LOG_GAME << ip_of(sender) << "\t" << log_escape(user_name(sender)) << "\tkicked: " << log_escape(name)
			 << "\tfrom game:\t\"" << log_escape(name_) << "\" (" << id_ << ")\n";
	// Sent while the user is still a member, so the one being kicked reads it as well.
	send_and_record_server_message(name + " has been kicked.");
	send_leave_game(user);
	ended = remove_player(user);
	return user;
}

// Bans by address, so the ban outlives the connection and also covers others who share the
// address. The user need not be in the game; in that case the ban is stored, but 0 is returned
// since nobody was removed.
server_net::connection game::ban_user(const simple_kvl::node& ban, server_net::connection sender, bool& ended)
{
	ended = false;
	if(sender != host_) {
		send_server_message("You cannot ban: not the game host", sender);
		return 0;
	}
	const simple_kvl::string_span& username = ban.attr("username");
	const server_net::connection user = find_user(username);
	if(user == 0) {
		send_server_message("User not found", sender);
		return 0;
	}
	if(user == sender) {
		send_server_message("Don't ban yourself, silly.", sender);
		return 0;
	}
	const std::string name = user_name(user);
	if(player_is_banned(user)) {
		send_server_message(name + " is already banned.", sender);
		return 0;
	}
	LOG_GAME << ip_of(sender) << "\t" << log_escape(user_name(sender)) << "\tbanned: " << log_escape(name)
			 << "\tfrom game:\t\"" << log_escape(name_) << "\" (" << id_ << ")\n";
	const std::string ip = ip_of(user);
	if(!ip.empty()) {
		banned_addresses_.push_back(ip);
	}
	send_and_record_server_message(name + " has been banned.");
	if(!is_member(user)) {
		return 0;
	}
	send_leave_game(user);
	ended = remove_player(user);
	return user;
}

// Gives a side to another member at the request of its owner or the host. The host may first have
// to wait for the owner's game to hand the side over; the owner's own request is carried out at
// once and completes such a hand-over.
void game::transfer_side_control(server_net::connection sender, const simple_kvl::node& cfg)
{
	DBG_GAME << "transfer_side_control...\n";
	if(!is_player(sender) && sender != host_) {
		send_server_message("You cannot change controllers: not a player.", sender);
		return;
	}
	if(!is_player(sender)) {
		ERR_GAME << "ERROR: Not a player of this game. (socket: " << sender << ")\n";
		return;
	}
	const simple_kvl::string_span& newplayer_name = cfg.attr("player");
	const server_net::connection newplayer = find_user(newplayer_name);
	const int side = cfg.attr("side").to_int();
	if(newplayer == 0 || !is_member(newplayer)) {
		send_server_message("Player/Observer not in this game", sender);
		// The player asked to hand its side over has given it up already: the
		// one it was for left meanwhile, so it gets the side back.
		const std::size_t asked = static_cast<std::size_t>(side - 1);
		// The range is tested before the index is used, since for side 0 the subtraction above
		// wraps round to a huge number.
		if(side >= 1 && side <= max_sides && side_owner_[asked] == sender && handing_to_[asked] != 0) {
			change_controller(side, sender, false);
		}
		return;
	}
	if(side < 1 || side > max_sides) {
		send_server_message("The side number has to be between 1 and " + std::to_string(max_sides) + ".", sender);
		return;
	}
	if(static_cast<std::size_t>(side) > level_.root().children("side").size()) {
		send_server_message("Invalid side number.", sender);
		return;
	}
	const std::size_t slot = static_cast<std::size_t>(side - 1);
	const server_net::connection old_owner = side_owner_[slot];
	const std::string old_name = user_name(old_owner);
	if(sender != old_owner && sender != host_) {
		const std::string text = "You can't give away side " + std::to_string(side) + ". It's controlled by '"
			+ old_name + "' not you.";
		DBG_GAME << log_escape(text) << "\n";
		send_server_message(text, sender);
		return;
	}
	if(old_owner == newplayer) {
		send_server_message("That's already " + newplayer_name.to_string() + "'s side, silly.", sender);
		return;
	}

	// A player's game that can hand over is asked first: it sends what it did
	// with the side (moves it could still undo, a recruit on its way) and then
	// gives the side away itself, so that nothing of it reaches the server once
	// the side is another's. Only a game that keeps the side past the patience
	// loses it at once when the host asks again: sooner, what it is sending
	// could arrive after the side has gone.
	const player* owner = find_player(old_owner);
	if(started_ && sender != old_owner && is_player(old_owner) && owner != nullptr && owner->hands_over_sides()) {
		const std::time_t now = lg::wall_time();
		const bool asked = handing_to_[slot] == newplayer;
		// Asked at second 100, a repeat at 105 only gets the answer again, and one at 110 goes
		// through because 10 is no longer below the patience. Naming another player counts as a
		// new request and restarts the wait.
		if(!asked || now - handing_since_[slot] < hand_over_patience) {
			const std::string text = "Side " + std::to_string(side) + " goes to " + newplayer_name.to_string()
									 + " once " + old_name + " has sent its moves; if that takes more than "
									 + std::to_string(hand_over_patience)
									 + " seconds, ask again to hand it over at once.";
			// A repeated request does not reset the start time, or a host who keeps asking would
			// wait for ever.
			if(!asked) {
				handing_to_[slot] = newplayer;
				handing_since_[slot] = now;
				simple_kvl::document ask;
				ask.root()
					.add_child("hand_over")
					.set_attr_int("side", side)
					.set_attr_dup("player", newplayer_name.to_string().c_str());
				send_to_one(ask, old_owner);
				LOG_GAME << log_escape(text) << " (game: " << id_ << ")\n";
			}
			send_server_message(text, sender);
			return;
		}
	}

	// Cleared before the search below, which then finds the old owner only if it has another side.
	// Without one it becomes an observer.
	side_owner_[slot] = 0;
	if(old_owner != 0 && is_player(old_owner)
		&& std::find(side_owner_.begin(), side_owner_.end(), old_owner) == side_owner_.end()) {
		observers_.push_back(old_owner);
		remove_all(players_, old_owner);
		send_and_record_server_message(old_name + " becomes an observer.");
		simple_kvl::document doc;
		doc.root().add_child("observer").set_attr_dup("name", old_name.c_str());
		send_data(doc, old_owner);
	}

	side_controller_[slot] = "network";
	side_taken_[slot] = true;
	side_owner_[slot] = newplayer;
	// The arrays already name the new owner when the change is announced.
	change_controller(side, newplayer, false);

	// Somebody who was watching is now a player and has to change lists; a player who gets a
	// further side is in the right list already.
	if(is_observer(newplayer)) {
		players_.push_back(newplayer);
		remove_all(observers_, newplayer);
		send_observerquit(newplayer);
	}
}

// Announces the new controller of a side and notes it in the level; the side arrays are the
// caller's task. With player_left the new owner is not sent the change, because remove_player()
// sends it a side_drop.
void game::change_controller(int side, server_net::connection conn, bool player_left)
{
	const player* p = find_player(conn);
	if(p == nullptr || side < 1 || side > max_sides) {
		return;
	}
	const std::string& name = p->name();
	// Whoever gets the side, a hand-over that was being waited for is settled.
	handing_to_[static_cast<std::size_t>(side - 1)] = 0;
	if(started_) {
		send_and_record_server_message(name + " takes control of side " + std::to_string(side) + ".");
	}
	simple_kvl::document doc;
	simple_kvl::node& change = doc.root().add_child("change_controller");
	change.set_attr_int("side", side).set_attr_dup("player", name.c_str()).set_attr("controller", "network");
	// The others must be served first, because the same document is altered afterwards: they see
	// the side as "network", while its owner sees it as "human".
	send_data(doc, conn);
	if(!player_left) {
		change.set_attr("controller", "human");
		send_to_one(doc, conn);
	}
	// A side numbered past the level's last [side] has no element to name
	// its player on.
	if(simple_kvl::node* element = nth_side(side)) {
		// Keeps the level in step with the owners, so that users who are sent it later see the
		// right name and update_side_data() can find the player again.
		element->set_attr_dup("current_player", name.c_str());
	}
}
