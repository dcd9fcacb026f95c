/*
 * Runs multiplayer from the first connection to the end of a game. start_client connects, works
 * through the handshake and enters the lobby or a waiting game; start_server goes straight to
 * creating one. The modes reach their screens through the table in current_mode_screens(), and
 * each screen's result picks the next step. A game_state made by the mode is filled by the connect
 * or wait screen and then handed to play. Scope objects tie the network, the leave message and the
 * memory clean-up to the mode's lifetime, so their order of declaration matters.
 */
#include "multiplayer/multiplayer.hpp"

#include "base/config.hpp"
#include "base/game_config.hpp"
#include "base/gettext.hpp"
#include "base/kvl_exception.hpp"
#include "base/log.hpp"
#include "base/node_pool.hpp"
#include "commands/network_dialogs.hpp"
#include "display/display.hpp"
#include "media/events.hpp"
#include "media/font.hpp"
#include "media/video.hpp"
#include "multiplayer/multiplayer_connect.hpp"
#include "multiplayer/multiplayer_create.hpp"
#include "multiplayer/multiplayer_lobby.hpp"
#include "multiplayer/multiplayer_ui.hpp"
#include "multiplayer/multiplayer_wait.hpp"
#include "network/network.hpp"
#include "network_adapter/network_adapter.hpp"
#include "play/playmp_controller.hpp"
#include "preferences/dialogs/preferences_dialog.hpp"
#include "preferences/display/preferences_display.hpp"
#include "preferences/general.hpp"
#include "replay/random.hpp"
#include "replay/replay.hpp"
#include "serialization/interpolate.hpp"
#include "sides/game_state.hpp"
#include "sides/network_hooks.hpp"
#include "sides/statistics.hpp"
#include "sides/upload_log.hpp"

#include <SDL_timer.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <tuple>
#include <utility>
#include <vector>

#define ERR_NET ERR_LOG(lg::log_domain_network)
#define INF_NET INF_LOG(lg::log_domain_network)

namespace mp {

config login_request(const std::string& login)
{
	config request;
	config& child = request.add_child("login");
	child["username"] = login;
	// A side the host gives away goes once this game has sent its moves.
	child["hand_over"] = "yes";
	return request;
}

namespace {

// How long the server may take to answer a login.
constexpr unsigned login_timeout_ms = 3000;

/** The first known server's address: the official one, never stored as "host". */
std::string official_address()
{
	// Without servers in the game configuration there is no official one.
	if(game_config::server_list.empty()) {
		return "";
	}
	return preferences::server_list().front().address;
}

/** A one-tag document to the server; nothing in a local game, which has no connection. */
void send_tag(const std::string& tag)
{
	// Thanks to this test the modes can send their tags without asking first whether the game is
	// local.
	if(sides::connection_count() == 0) {
		return;
	}
	config doc;
	doc.add_child(tag);
	sides::send_data(doc, 0, true);
}

/** The host dialog; the typed text, empty when the player cancelled or typed nothing. */
std::string ask_for_host(map_screen& disp)
{
	gui::dialog host_dialog(disp, _("Connect to Host"), "", gui::dialog::OK_CANCEL);
	host_dialog.set_textbox(_("Choose host to connect to: "), preferences::network_host(), 256, 350);
	host_dialog.add_button(new server_button(disp), gui::dialog::BUTTON_EXTRA);
	if(host_dialog.show() != 0) {
		return "";
	}
	return host_dialog.textbox_text();
}

/**
 * Logs in until the server takes a login: its answer ends up in @a msg.
 * False when the player cancelled or gave an empty login.
 */
bool log_in(map_screen& disp, config& msg)
{
	// The first round tries the stored login without asking; the prompt appears from the second
	// round on, after a refusal.
	for(bool first = true;; first = false) {
		std::string login = preferences::login();
		if(!first) {
			const int res = gui::show_dialog(disp, surface(), "", _("You must log in to this server"),
				gui::dialog::OK_CANCEL, nullptr, nullptr, _("Login: "), &login, 18);
			if(res != 0 || login.empty()) {
				return false;
			}
			// Stored before the server has judged it, so that after another refusal the next
			// round's prompt starts from this text.
			preferences::set_login(login);
		}
		sides::send_data(login_request(login), 0, true);

		// Drops the handshake message or the last refusal, so that an "error" found below belongs
		// to this attempt.
		msg.clear();
		// The window stays alive meanwhile: closing it ends the wait at once.
		for(const std::uint32_t asked = lg::get_ticks(); network::receive_data(msg, 0) == 0;) {
			// The clock starts anew with each login sent; time the player spends in the prompt
			// does not count.
			if(lg::since(asked) >= login_timeout_ms) {
				throw network::error(_("Connection timed out"));
			}
			events::pump();
			lg::delay(5);
		}
		// An answer without "error" counts as acceptance and stays in msg, where
		// connect_to_server() looks for the join tag.
		const config* refused = msg.child("error");
		if(refused == nullptr) {
			return true;
		}
		gui::dialog(disp, "", (*refused)["message"].str(), gui::dialog::OK_ONLY).show();
	}
}

/** Tells the server, when connected, that this player left the game it set up or joined. */
class leave_game_guard
{
public:
	leave_game_guard() = default;
	~leave_game_guard()
	{
		// Asked when the game is left, not when it starts: a connection lost in between sends
		// nothing. send_tag() tests this as well; here it also keeps the log lines out of local
		// games.
		if(sides::connection_count() > 0) {
			INF_NET << "sending leave_game\n";
			send_tag("leave_game");
			INF_NET << "sent leave_game\n";
		}
	}
	leave_game_guard(const leave_game_guard&) = delete;
	leave_game_guard& operator=(const leave_game_guard&) = delete;
};

/** Gives the memory a game took back to the system when the game is left, however it ends. */
class memory_given_back
{
public:
	memory_given_back() = default;
	~memory_given_back() { node_pool_give_back(); }
	memory_given_back(const memory_given_back&) = delete;
	memory_given_back& operator=(const memory_given_back&) = delete;
};

/** The rendered-text cache at its large size while a screen runs, however the loop ends. */
class large_text_cache
{
public:
	// The mode is set outright and not counted, so two of these must not overlap: the first to end
	// would switch the mode for both.
	large_text_cache() { font::set_text_cache_mode(false); }
	~large_text_cache() { font::set_text_cache_mode(true); }
	large_text_cache(const large_text_cache&) = delete;
	large_text_cache& operator=(const large_text_cache&) = delete;
};

ui::result run_lobby_screen(display& disp, const config& game_config, lobby_chat& chat, config& gamelist)
{
	lobby screen(disp, game_config, chat, gamelist);
	run_lobby_loop(disp, screen);
	return screen.get_result();
}

void run_preferences(display& disp, const config& game_config)
{
	const preferences::display_manager manager(&disp);
	preferences::show_preferences_dialog(disp, game_config);
}

std::pair<ui::result, std::shared_ptr<const game_setup>> run_create_screen(display& disp, const config& game_config,
	lobby_chat& chat, config& gamelist)
{
	create screen(disp, game_config, chat, gamelist);
	run_lobby_loop(disp, screen);
	// The setup is built into an object of its own because the screen ends with this function. It
	// is returned whatever the result, so the caller has to check the result before using it.
	return {screen.get_result(), std::make_shared<const game_setup>(screen.get_game_setup())};
}

ui::result run_connect_screen(display& disp, const config& game_config, game_data& data, lobby_chat& chat,
	config& gamelist, const game_setup& setup, controller_kind default_controller, game_state& state)
{
	connect screen(disp, game_config, data, chat, gamelist, setup, default_controller);
	run_lobby_loop(disp, screen);
	// For other results the caller's state stays untouched. start_game() comes first, as the state
	// is moved out of the screen right after it.
	if(screen.get_result() == ui::PLAY) {
		screen.start_game();
		state = std::move(screen.get_state());
	}
	return screen.get_result();
}

ui::result run_wait_screen(display& disp, const config& game_config, game_data& data, lobby_chat& chat,
	config& gamelist, bool observe, game_state& state)
{
	wait screen(disp, game_config, data, chat, gamelist);
	// Runs before the loop, so the screen already knows whether it joins as a player or as an
	// observer when it is first laid out.
	screen.join_game(observe);
	run_lobby_loop(disp, screen);
	if(screen.get_result() == ui::PLAY) {
		screen.start_game();
		state = std::move(screen.get_state());
	}
	return screen.get_result();
}

level_result play_game(display& disp, game_state& state, const config& game_config, const game_data& data,
	upload_log& log, io_type io, bool skip_replay)
{
	return play_scenarios(disp, state, game_config, data, log, io, skip_replay);
}

mode_screens real_screens()
{
	// The functions are matched by position, so this order must follow the members of
	// mode_screens.
	return mode_screens{run_lobby_screen, run_preferences, run_create_screen, run_connect_screen, run_wait_screen,
		play_game};
}

/** Plays @a state, then forgets its commands: the next game starts a fresh record. */
void play_set_up_game(display& disp, game_state& state, const config& game_config, game_data& data, upload_log& log,
	io_type io, bool skip_replay)
{
	current_mode_screens().play(disp, state, game_config, data, log, io, skip_replay);
	recorder.reset();
}

} // namespace

mode_screens& current_mode_screens()
{
	// Built on first use and returned by reference, which lets mode_screens_scope replace the
	// table in place.
	static mode_screens screens = real_screens();
	return screens;
}

mode_screens_scope::mode_screens_scope(mode_screens screens) : previous_(current_mode_screens())
{
	// previous_ already holds a copy of the old table at this point. Nested scopes must end in
	// reverse order, or an outer table comes back too early.
	current_mode_screens() = std::move(screens);
}

mode_screens_scope::~mode_screens_scope()
{
	current_mode_screens() = std::move(previous_);
}

void enter_lobby_mode(display& disp, const config& game_config, game_data& data, lobby_chat& chat, config& gamelist)
{
	for(;;) {
		// Called outside the try block: a config::error from the lobby screen itself leaves this
		// function, while one from a mode started below leads back to the lobby.
		const ui::result res = current_mode_screens().lobby(disp, game_config, chat, gamelist);
		try {
			switch(res) {
			case ui::JOIN:
				enter_wait_mode(disp, game_config, data, chat, gamelist, false);
				break;
			case ui::OBSERVE:
				enter_wait_mode(disp, game_config, data, chat, gamelist, true);
				send_tag("refresh_lobby");
				break;
			case ui::CREATE:
				enter_create_mode(disp, game_config, data, chat, gamelist, CNTR_NETWORK);
				break;
			case ui::PREFERENCES:
				current_mode_screens().preferences(disp, game_config);
				send_tag("refresh_lobby");
				break;
			// A result without a case of its own ends lobby mode.
			default:
				return;
			}
		} catch(const config::error& e) {
			// An error without text opens no box; the lobby is refreshed all the same.
			if(!e.message.empty()) {
				show_error_box(disp, e.message);
			}
			send_tag("refresh_lobby");
		}
	}
}

void enter_create_mode(display& disp, const config& game_config, game_data& data, lobby_chat& chat, config& gamelist,
	controller_kind default_controller)
{
	const std::pair<ui::result, std::shared_ptr<const game_setup>> created =
		current_mode_screens().create(disp, game_config, chat, gamelist);
	// The screen can report CREATE without a setup when the table has been replaced, hence the
	// second test.
	if(created.first != ui::CREATE || created.second == nullptr) {
		send_tag("refresh_lobby");
		return;
	}

	// Declared first, so that it runs once everything of the game is gone.
	const memory_given_back give_back;
	game_state state;
	// Starts the network layer for a local game; nothing inside a server connection.
	const network::manager net(1, 1);
	// Declared after net and so destroyed before it: leave_game goes out while this function's
	// network manager still exists.
	const leave_game_guard leave;
	upload_log log(false);
	// Empties the caller's list, which the lobby shares, before the connect screen starts to use
	// it.
	gamelist.clear();
	statistics_clear();

	const ui::result res = current_mode_screens().connect(disp, game_config, data, chat, gamelist, *created.second,
		default_controller, state);
	if(res == ui::CREATE) {
		// The connect screen can ask for a new setup. The create screen then opens from a nested
		// call, and this call's state, manager and guard live on until that one returns.
		enter_create_mode(disp, game_config, data, chat, gamelist, default_controller);
	} else if(res == ui::PLAY) {
		// The hosting side plays as io_server and passes false for skip_replay.
		play_set_up_game(disp, state, game_config, data, log, io_server, false);
	} else {
		send_tag("refresh_lobby");
	}
}

// Makes no network::manager of its own, unlike enter_create_mode(): it relies on the one
// start_client() holds around the lobby and the wait screen.
void enter_wait_mode(display& disp, const config& game_config, game_data& data, lobby_chat& chat, config& gamelist,
	bool observe)
{
	// Declared first, so that it runs once everything of the game is gone.
	const memory_given_back give_back;
	game_state state;
	const leave_game_guard leave;
	upload_log log(false);
	gamelist.clear();
	statistics_clear();

	const ui::result res = current_mode_screens().wait(disp, game_config, data, chat, gamelist, observe, state);
	if(res == ui::PLAY) {
		// An observer with the preference set skips the replay; for a player who joins, observe is
		// false and the preference is not even read.
		play_set_up_game(disp, state, game_config, data, log, io_client, observe && preferences::skip_mp_replay());
	}
}

void start_server(display& disp, const config& game_config, game_data& data, controller_kind default_controller)
{
	// Lives to the end of the function, so the create and connect screens as well as the game run
	// with the recorder as the random source.
	const random_source_scope numbers(&recorder);
	lobby_chat chat;
	config gamelist;
	// Values kept outside this function, which would otherwise carry over from an earlier game.
	playmp_controller::set_last_replay_turn(0);
	preferences::set_message_private(false);
	enter_create_mode(disp, game_config, data, chat, gamelist, default_controller);
}

unsigned read_port(const std::string& text)
{
	if(text.empty()) {
		return default_port;
	}
	unsigned long value = 0;
	for(const char c : text) {
		// A sign, space or letter anywhere rejects the whole text, so "-1" and "80x" both give the
		// default port. The cast is needed because isdigit() is undefined for negative char
		// values.
		if(std::isdigit(static_cast<unsigned char>(c)) == 0) {
			return default_port;
		}
		// More digits than a port has are out of range whatever follows.
		value = std::min(value * 10 + static_cast<unsigned long>(c - '0'), 100000ul);
	}
	// Capped values end up here as well: "999999" reaches 99999 after five digits, is then held at
	// 100000 and fails the upper bound. "0" fails the lower one.
	if(value < 1 || value > 65535) {
		// Cut down to 16 bits it would reach some other port unseen.
		ERR_NET << "port '" << text << "' is outside 1-65535, using " << default_port << "\n";
		return default_port;
	}
	return static_cast<unsigned>(value);
}

std::pair<std::string, unsigned> split_host(const std::string& host_text)
{
	// "name:80" gives name and 80, while "name:" leaves an empty port text and gets the default.
	// ":80" yields an empty host, which connect_to_server() refuses.
	const std::string::size_type colon = host_text.find(':');
	if(colon == std::string::npos) {
		return {host_text, default_port};
	}
	return {host_text.substr(0, colon), read_port(host_text.substr(colon + 1))};
}

// Checks in order of weight: an error or a version mismatch throws before a redirect is looked at,
// and a redirect hides the other requests in the same message. The state changes only when a
// redirect is accepted.
handshake_step read_handshake_message(const config& msg, handshake_state& state)
{
	if(const config* err = msg.child("error")) {
		throw network::error((*err)["message"].str());
	}
	const std::string required = msg["version"].str();
	// A message without this attribute asks for no particular version; otherwise the two strings
	// must be equal.
	if(!required.empty() && required != game_config::version) {
		utils::string_map symbols;
		symbols["version1"] = required;
		symbols["version2"] = game_config::version;
		throw network::error(utils::expand_variables_from_map(
			_("The server requires version '$version1' while you are using version '$version2'"), symbols));
	}
	handshake_step step;
	if(const config* redirect = msg.child("redirect")) {
		const std::pair<std::string, unsigned> target((*redirect)["host"].str(), read_port((*redirect)["port"].str()));
		if(target.first.empty()) {
			// The transport would take an empty host as a request to listen.
			throw network::error(_("The server redirects to an empty host name"));
		}
		// Host and port are compared as a pair, so the same host on another port is not a loop.
		if(state.shown_hosts.count(target) != 0) {
			throw network::error(_("Server-side redirect loop"));
		}
		// The first host is in the set too.
		if(state.shown_hosts.size() > max_redirects) {
			// After n redirects the set holds n + 1 entries, given that the caller put the first
			// host in. Redirect number max_redirects is therefore still followed, and the next one
			// throws.
			throw network::error(_("The server redirects too often"));
		}
		state.shown_hosts.insert(target);
		state.host = target.first;
		state.port = target.second;
		step.redirect = true;
		return step;
	}
	// This is a child tag asking for our version, distinct from the "version" attribute compared
	// above.
	step.answer_version = msg.child("version") != nullptr;
	step.login = msg.child("mustlogin") != nullptr;
	return step;
}

join_outcome joined(const config& msg)
{
	// The lobby wins when a message carries both tags.
	if(msg.child("join_lobby") != nullptr) {
		return join_outcome::lobby;
	}
	return msg.child("join_game") != nullptr ? join_outcome::game : join_outcome::none;
}

// Returns none when the player cancels a dialog or no connection comes about; refusals by the
// server and bad host names are thrown as network::error. The loop reads one message per round
// until one of them lets the player in.
join_outcome connect_to_server(map_screen& disp, const std::string& host_text)
{
	const std::string typed = host_text.empty() ? ask_for_host(disp) : host_text;
	if(typed.empty()) {
		return join_outcome::none;
	}

	handshake_state state;
	std::tie(state.host, state.port) = split_host(typed);
	if(state.host.empty()) {
		throw network::error(_("No host name to connect to"));
	}
	// Without this first entry a redirect back to the starting host would not be recognised as a
	// loop.
	state.shown_hosts.emplace(state.host, state.port);
	network::connection sock =
		dialogs::network_connect_dialog(disp, _("Connecting to Server..."), state.host, static_cast<int>(state.port));

	config msg;
	while(sock != 0) {
		if(dialogs::network_receive_dialog(disp, _("Reading from Server..."), msg) == 0) {
			return join_outcome::none;
		}
		const handshake_step step = read_handshake_message(msg, state);
		if(step.redirect) {
			// The old connection is dropped before the new one is opened, so the following reads
			// and sends concern the new server.
			if(network::connection_count() > 0) {
				network::disconnect(0);
			}
			sock = dialogs::network_connect_dialog(disp, _("Connecting to Server..."), state.host,
				static_cast<int>(state.port));
			// The redirect message is finished with; the next round waits for the new server's
			// first message.
			continue;
		}
		if(step.answer_version) {
			config answer;
			answer.add_child("version")["version"] = game_config::version;
			sides::send_data(answer, 0, true);
		}
		// On success msg no longer holds the handshake message but the answer to the login, so the
		// join tag is looked for in that answer.
		if(step.login && !log_in(disp, msg)) {
			return join_outcome::none;
		}
		const join_outcome outcome = joined(msg);
		if(outcome != join_outcome::none) {
			// Stores the text as entered, port included, not the host a redirect led to, and does
			// so only once the server has let the player in.
			if(typed != official_address()) {
				preferences::set_network_host(typed);
			}
			return outcome;
		}
	}
	return join_outcome::none;
}

server_button::server_button(map_screen& disp) : gui::dialog_button(disp.video(), _("View List")), disp_(disp) {}

int server_button::action(gui::dialog_process_info& info)
{
	const std::vector<preferences::server_info>& servers = preferences::server_list();
	std::vector<std::string> rows;
	rows.push_back(std::string(1, '\x02') + _("Name") + "=" + _("Address"));
	for(const preferences::server_info& s : servers) {
		rows.push_back(s.name + "=" + s.address);
	}
	gui::menu::basic_sorter sorter;
	sorter.add_alphabetic_column(0).add_id_column(1);

	gui::dialog list(disp_, _("List of Servers"), _("Choose a known server from the list"), gui::dialog::OK_CANCEL);
	list.set_menu(rows, &sorter);
	const int res = list.show();
	// The result indexes the servers directly, without counting the heading row. The range test
	// drops results that stand for no server, and the parent may lack a text box to fill.
	if(res >= 0 && static_cast<std::size_t>(res) < servers.size() && parent() != nullptr
		&& parent()->get_textbox() != nullptr) {
		parent()->get_textbox()->set_text(servers[static_cast<std::size_t>(res)].address);
	}
	// The click that opened the list must not count again in the host dialog.
	info.clear_buttons = true;
	return -2;
}

void start_client(display& disp, const config& game_config, game_data& data, const std::string& host)
{
	const random_source_scope numbers(&recorder);
	// Declared before the other network scopes and so destroyed after them; it spans the lobby and
	// all games played from it.
	const network::manager net(1, 1);
	// A server sends no more in one message; a hostile one must not make the game build more.
	const network::message_size_scope message_size(network::max_server_message_text);
	// In place before connect_to_server(), which already sends its answers through
	// sides::send_data().
	const network_adapter::hooks_scope hooks;
	lobby_chat chat;
	config gamelist;

	// An outcome of none falls through both branches, so a cancelled connection simply returns to
	// the caller.
	const join_outcome outcome = connect_to_server(disp, host);
	if(outcome == join_outcome::lobby) {
		enter_lobby_mode(disp, game_config, data, chat, gamelist);
	} else if(outcome == join_outcome::game) {
		playmp_controller::set_last_replay_turn(0);
		preferences::set_message_private(false);
		enter_wait_mode(disp, game_config, data, chat, gamelist, false);
	}
}

void run_lobby_loop(display& disp, ui& screen)
{
	// The screens render many short texts.
	const large_text_cache cache;
	CVideo& video = disp.video();
	bool first = true;
	// Throws away a change from before the loop, since the first round lays the screen out anyway.
	video.mode_changed();
	while(screen.get_result() == ui::CONTINUE) {
		// Reading clears the flag, so it is read once per round and kept. Inside the condition, a
		// true first would skip the read and cause a second layout in the next round.
		const bool changed = video.mode_changed();
		if(first || changed) {
			const SDL_Rect area = video.screen_area();
			screen.set_location(SDL_Rect{0, 0, area.w, area.h});
			first = false;
		}
		events::raise_process_event();
		// Drawing precedes the flip below, so rectangles queued here are shown in the same round.
		// A resize handled by the pump is picked up at the top of the next one.
		events::raise_draw_event();
		events::pump();
		// May end the screen, but the result is tested at the top of the loop, so the round still
		// flips and waits.
		screen.process_network();
		video.flip();
		// Limits the loop to at most about 50 rounds a second (1000 / 20).
		events::delay(20);
	}
}

} // namespace mp
