// Messages from the members of a hosted game: the host's scenario, set-up
// changes, the start, leaving, moderation, chat and turn data.

#include "server/server.hpp"

#include "base/log.hpp"
#include "network/network.hpp"
#include "server/lobby.hpp"
#include "server/log_escape.hpp"

#include <algorithm>
#include <sstream>

#define ERR_SERVER ERR_LOG(lg::log_domain_server)
#define WRN_SERVER WRN_LOG(lg::log_domain_server)
#define LOG_SERVER INF_LOG(lg::log_domain_server)
#define DBG_SERVER DBG_LOG(lg::log_domain_server)

namespace {

/** The scenario's keys that the lobby shows of a game, besides "mp_era" and "map_data". */
const char* const description_keys[] = {"mp_scenario", "observer", "mp_village_gold", "experience_modifier",
	"mp_fog", "mp_shroud", "mp_use_map_settings", "mp_countdown", "mp_countdown_init_time",
	"mp_countdown_turn_bonus", "mp_countdown_reservoir_time", "mp_countdown_action_bonus", "hash"};

static_assert(most_listed_games * (max_listed_map_text + listed_game_rest) < network::max_server_message_text,
	"the whole list must fit a client's message bound");

/** Copies what the lobby shows of a scenario onto its lobby entry; false when a value was too long to list. */
bool copy_description(simple_kvl::node& desc, simple_kvl::node& level, bool first_scenario)
{
	bool whole = true;
	const auto copy = [&desc, &whole](const char* key, const simple_kvl::string_span& value) {
		const simple_kvl::string_span& listed = listed_value(value);
		whole = whole && listed.size() == value.size();
		desc.set_attr_dup(key, listed);
	};
	// A shrouded map is not shown to the lobby.
	if(!level.attr("mp_shroud").to_bool(false)) {
		const simple_kvl::string_span& map = level.attr("map_data");
		const bool listed = static_cast<std::size_t>(map.size()) <= max_listed_map_text;
		desc.set_attr_dup("map_data", listed ? map : simple_kvl::string_span());
	}
	const simple_kvl::node* era = level.child("era");
	copy("mp_era", era == nullptr ? simple_kvl::string_span() : era->attr("id"));
	for(const char* key : description_keys) {
		// "mp_scenario" is the scenario's own "id".
		copy(key, level.attr(key == description_keys[0] ? "id" : key));
	}
	if(first_scenario) {
		copy("savegame", level.attr("savegame"));
	}
	// The turn limit is listed with each new turn.
	return whole && listed_value(level.attr("turns")).size() == level.attr("turns").size();
}

/** Whether @a child is all the document holds: what is relayed whole must be only what was checked. */
bool alone(const simple_kvl::node& root, const simple_kvl::node& child)
{
	return !root.has_attrs() && root.count_descendants() == child.count_descendants() + 1;
}

} // namespace

void server::process_data_game(server_net::connection conn, simple_kvl::document& data)
{
	DBG_SERVER << "in process_data_game...\n";
	const auto pl = players_.find(conn);
	if(pl == players_.end()) {
		ERR_SERVER << "ERROR: Could not find player in players_. (socket: " << conn << ")\n";
		return;
	}
	const std::string user = log_escape(pl->second.name());
	const auto it = std::find_if(games_.begin(), games_.end(),
		[conn](const auto& g) { return g->host() == conn || g->is_member(conn); });
	if(it == games_.end()) {
		ERR_SERVER << "ERROR: Could not find game for player: " << user << ". (socket:" << conn << ")\n";
		return;
	}
	game& g = **it;
	const bool is_host = conn == g.host();
	simple_kvl::node& root = data.root();
	const std::string game_text = "\"" + log_escape(g.name()) + "\" (" + std::to_string(g.id()) + ")";

	if(root.child("side") != nullptr) {
		if(!is_host) {
			return;
		}
		const std::string ip = net_.ip_address(conn);
		if(g.level_init() || g.description() != nullptr) {
			WRN_SERVER << ip << "\t" << user << "\tsent scenario data in game:\t" << game_text
					   << " although it's already initialized.\n";
			return;
		}
		LOG_SERVER << ip << "\t" << user << "\tcreated game:\t" << game_text << ".\n";
		simple_kvl::node& gamelist = *games_and_users_list_.root().child("gamelist");
		simple_kvl::node& desc = gamelist.add_child("game");
		bool whole = copy_create_game(g.level().root(), g.name(), desc);
		g.set_description(&desc);
		desc.set_attr_int("id", g.id());
		whole = copy_description(desc, root, true) && whole;
		whole = entry_within_bound(desc) && whole;
		if(!whole) {
			report_cut_entry(g);
		}
		data.swap(g.level());
		g.update_side_data();
		g.describe_slots();
		simple_kvl::document diff;
		make_add_diff(gamelist, "gamelist", "game", diff);
		lobby_.send_data(diff);
		return;
	}

	// A host who gives up before sending a scenario must still get back to
	// the lobby: the game would otherwise hold it for good.
	if(!g.level_init() && root.child("leave_game") != nullptr) {
		leave_game(conn, it - games_.begin());
		return;
	}

	if(!g.level_init()) {
		WRN_SERVER << "Received unknown data from: " << user << " (socket:" << conn
				   << ") while the scenario wasn't yet initialized.\n"
				   << log_escape(std::string(data.output())) << "\n";
		return;
	}

	if(const simple_kvl::node* next = root.child("store_next_scenario")) {
		if(!is_host) {
			return;
		}
		g.level().clear();
		next->copy_into(g.level().root());
		g.start_game(conn);
		if(simple_kvl::node* desc = g.description()) {
			if(!copy_description(*desc, g.level().root(), false) || !entry_within_bound(*desc)) {
				report_cut_entry(g);
			}
			update_game_in_lobby(g);
		} else {
			ERR_SERVER << "ERROR: " << game_text << " is initialized but has no description_.\n";
		}
		return;
	}

	if(root.child("notify_next_scenario") != nullptr) {
		return;
	}

	if(root.child("load_next_scenario") != nullptr) {
		g.load_next_scenario(conn);
		return;
	}

	// The documents relayed whole carry nothing but what their branch checks:
	// a [turn] beside one would reach the others past the turn checks.
	const auto refuse_beside = [&](const char* tag) {
		const std::string text =
			std::string("Refused [") + tag + "] with more beside it from: " + pl->second.name() + ".";
		WRN_SERVER << log_escape(text) << " (socket: " << conn << ")\n";
		g.send_server_message(text, conn);
	};

	if(const simple_kvl::node* start = root.child("start_game")) {
		if(!is_host) {
			return;
		}
		if(!alone(root, *start)) {
			refuse_beside("start_game");
			return;
		}
		g.send_data(data, conn);
		g.start_game(conn);
		update_game_in_lobby(g);
		return;
	}

	if(root.child("leave_game") != nullptr) {
		leave_game(conn, it - games_.begin());
		return;
	}

	if(const simple_kvl::node* diff = root.child("scenario_diff")) {
		if(!is_host) {
			return;
		}
		if(!alone(root, *diff)) {
			refuse_beside("scenario_diff");
			return;
		}
		g.level().root().apply_diff(*diff);
		const simple_kvl::node* change = diff->child("change_child");
		if(change != nullptr && change->child("side") != nullptr) {
			g.update_side_data();
		}
		if(g.describe_slots()) {
			update_game_in_lobby(g);
		}
		g.send_data(data, conn);
		return;
	}

	if(simple_kvl::node* faction = root.child("change_faction")) {
		// A choice of faction belongs to the set-up: once the game is on, it is nobody's.
		if(g.started()) {
			WRN_SERVER << "Refused [change_faction] in a started game from: " << user << " (socket: " << conn << ")\n";
			g.send_server_message("Refused [change_faction]: the game has started.", conn);
			return;
		}
		if(!alone(root, *faction)) {
			refuse_beside("change_faction");
			return;
		}
		// The host acts on the name: it is the sender's, whatever was written there.
		faction->set_attr_dup("name", pl->second.name().c_str());
		g.send_data(data, conn);
		return;
	}

	if(const simple_kvl::node* change = root.child("change_controller")) {
		g.transfer_side_control(conn, *change);
		if(g.describe_slots()) {
			update_game_in_lobby(g);
		}
		return;
	}

	if(root.child("muteall") != nullptr) {
		if(is_host) {
			g.mute_all_observers();
		} else {
			g.send_server_message("You cannot mute: not the game host.", conn);
		}
		return;
	}

	if(const simple_kvl::node* mute = root.child("mute")) {
		g.mute_observer(*mute, conn);
		return;
	}

	const simple_kvl::node* ban = root.child("ban");
	const simple_kvl::node* kick = root.child("kick");
	if(ban != nullptr || kick != nullptr) {
		bool ended = false;
		const server_net::connection removed =
			ban != nullptr ? g.ban_user(*ban, conn, ended) : g.kick_member(*kick, conn, ended);
		if(removed != 0) {
			return_to_lobby(removed);
			if(ended) {
				// Nobody is left to play: the others go back to the lobby too.
				send_user_change(removed);
				delete_game(static_cast<std::size_t>(it - games_.begin()));
			} else {
				simple_kvl::document diff;
				bool changed = g.describe_slots()
					&& make_change_diff(*games_and_users_list_.root().child("gamelist"), "gamelist", "game",
						*g.description(), diff);
				changed = add_user_change(removed, diff) || changed;
				if(changed) {
					lobby_.send_data(diff, removed);
				}
			}
			send_document(games_and_users_list_, removed);
		}
		return;
	}

	if(const simple_kvl::node* info = root.child("info")) {
		if(g.is_player(conn) && info->attr("type") == "termination") {
			g.set_termination_reason(info->attr("condition").to_string());
		}
		return;
	}

	if(root.child("turn") != nullptr) {
		if(g.process_turn(data, conn, lg::wall_time())) {
			update_game_in_lobby(g);
		}
		return;
	}

	if(root.child("message") != nullptr) {
		g.process_message(data, conn, lg::wall_time());
		return;
	}

	if(const simple_kvl::node* stop = root.child("stop_updates")) {
		// The host's word that the set-up is over: from anybody else it would
		// freeze the others' side lists.
		if(!is_host) {
			return;
		}
		if(!alone(root, *stop)) {
			refuse_beside("stop_updates");
			return;
		}
		g.send_data(data, conn);
		return;
	}

	if(root.child("error") != nullptr || root.child("side_secured") != nullptr || root.has_attr("failed")
		|| root.has_attr("side_drop") || root.has_attr("side")) {
		return;
	}

	WRN_SERVER << "Received unknown data from: " << user << ". (socket:" << conn << ")\n"
			   << log_escape(std::string(data.output())) << "\n";
}

void server::leave_game(server_net::connection conn, std::ptrdiff_t index)
{
	game& g = *games_[static_cast<std::size_t>(index)];
	const auto pl = players_.find(conn);
	const std::string name = pl == players_.end() ? std::string() : pl->second.name();
	const bool only_player = g.is_player(conn) && g.nplayers() == 1;
	const bool host_before_start = conn == g.host() && !g.started();

	if(only_player || host_before_start) {
		std::ostringstream line;
		line << net_.ip_address(conn) << "\t" << log_escape(name) << (g.started() ? "\tended game:\t" : "\taborted game:\t")
			 << "\"" << log_escape(g.name()) << "\" (" << g.id() << ")";
		if(g.started()) {
			line << " at turn: " << g.current_turn() << " with reason: '" << log_escape(g.termination_reason()) << "'";
		}
		LOG_SERVER << line.str() << ".\n";
		g.send_server_message_to_all(name + " ended the game.", conn);
		delete_game(static_cast<std::size_t>(index));
		return;
	}

	const bool ended = g.remove_player(conn);
	return_to_lobby(conn);
	if(ended) {
		// The last player was gone already (a side rebuild can leave only
		// observers): the game ends with this leave.
		send_user_change(conn);
		delete_game(static_cast<std::size_t>(index));
		send_document(games_and_users_list_, conn);
		return;
	}
	g.describe_slots();
	simple_kvl::document diff;
	bool changed = g.description() != nullptr
		&& make_change_diff(*games_and_users_list_.root().child("gamelist"), "gamelist", "game", *g.description(),
			diff);
	changed = add_user_change(conn, diff) || changed;
	if(changed) {
		lobby_.send_data(diff, conn);
	}
	send_document(games_and_users_list_, conn);
}
