#pragma once

// Connecting to a multiplayer server, and the glue that runs the multiplayer
// screens one at a time: the screen loop, the lobby, create and wait modes,
// and a local game on this machine. Main thread only.

#include "multiplayer/multiplayer_connect.hpp"
#include "multiplayer/multiplayer_ui.hpp"
#include "play/playcampaign.hpp"
#include "widgets/dialog.hpp"

#include <cstddef>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>

class config;
class display;
struct game_data;
class game_state;
class map_screen;
class upload_log;

namespace mp {

struct game_setup;

/** The port a server is reached on when none (or no usable one) is given. */
constexpr unsigned default_port = 15000;

/** The [login] this game sends for @a login. */
config login_request(const std::string& login);

/** A port as typed or redirected to: 15000 when empty, not a number or outside 1-65535 (then logged). */
unsigned read_port(const std::string& text);

/** A host text cut at its first ':': the name before it, the port after it (read_port). */
std::pair<std::string, unsigned> split_host(const std::string& host_text);

/** Redirects one visit follows; a server that sends the player on more often is refused. */
constexpr std::size_t max_redirects = 10;

/** Where the handshake of one visit stands: the server to talk to and every server connected to so far. */
struct handshake_state
{
	std::string host;
	unsigned port = default_port;
	std::set<std::pair<std::string, unsigned>> shown_hosts;
};

/** What the game does with one message of the handshake, in this order. */
struct handshake_step
{
	/** Connect to the state's (new) host and port; nothing else of the message counts. */
	bool redirect = false;
	/** Send the program's version. */
	bool answer_version = false;
	/** Log in. */
	bool login = false;
};

/**
 * Reads one message from the server. Throws network::error for an [error],
 * a version the server requires that is not ours, and a redirect to an empty
 * host, to a server connected to before in this visit or past max_redirects;
 * a redirect is added to the state.
 */
handshake_step read_handshake_message(const config& msg, handshake_state& state);

/** Where a login ends: not yet, in the lobby ([join_lobby], also beside [join_game]), or in a game. */
enum class join_outcome
{
	none,
	lobby,
	game
};
join_outcome joined(const config& msg);

/**
 * Asks for a server when @a host_text is empty (a text with no host name
 * before its port raises network::error), connects, answers the version
 * request, follows redirects and logs in; none when the player cancelled any
 * step. Stores the "host" preference after success unless it is the first
 * known server's. The caller keeps a network manager; sends go through the
 * sides' network hooks. Failures raise network::error.
 */
join_outcome connect_to_server(map_screen& disp, const std::string& host_text);

/** The host dialog's "View List": the known servers; the chosen one's address goes into the host box. */
class server_button : public gui::dialog_button
{
public:
	explicit server_button(map_screen& disp);
	int action(gui::dialog_process_info& info) override;

private:
	map_screen& disp_;
};

/**
 * Connects to @a host (asked for when empty) and runs the lobby, or the wait
 * screen when the server puts the player straight into a game, until the
 * player leaves. Owns the visit's network layer, chat and game list.
 */
void start_client(display& disp, const config& game_config, game_data& data, const std::string& host);

/**
 * The screens the modes run, each with the screen loop, and what they hand
 * on. The game installs nothing: the members are the real screens; tests put
 * scripted ones in with mode_screens_scope.
 */
struct mode_screens
{
	/** The lobby's result. */
	std::function<ui::result(display&, const config& game_config, lobby_chat&, config& gamelist)> lobby;
	/** The preferences dialog the lobby opens. */
	std::function<void(display&, const config& game_config)> preferences;
	/** "Create Game": its result and the game it set up (taken whatever the result). */
	std::function<std::pair<ui::result, std::shared_ptr<const game_setup>>(display&, const config& game_config,
		lobby_chat&, config& gamelist)>
		create;
	/** The host set-up screen; on PLAY it starts the game and fills @a state. */
	std::function<ui::result(display&, const config& game_config, game_data&, lobby_chat&, config& gamelist,
		const game_setup&, controller_kind default_controller, game_state& state)>
		connect;
	/** The wait screen, joined as a player or an observer; on PLAY it fills @a state. */
	std::function<ui::result(display&, const config& game_config, game_data&, lobby_chat&, config& gamelist,
		bool observe, game_state& state)>
		wait;
	/** Plays the game that was set up; how it ended. */
	std::function<level_result(display&, game_state&, const config& game_config, const game_data&, upload_log&, io_type,
		bool skip_replay)>
		play;
};

/** The screens in force: the real ones unless a scope replaced them. */
mode_screens& current_mode_screens();

/** Replaces the screens the modes run for its lifetime (tests); restores the previous ones. */
class mode_screens_scope
{
public:
	explicit mode_screens_scope(mode_screens screens);
	~mode_screens_scope();
	mode_screens_scope(const mode_screens_scope&) = delete;
	mode_screens_scope& operator=(const mode_screens_scope&) = delete;

private:
	mode_screens previous_;
};

/** The lobby until the player leaves it: joins, observes, creates and the preferences in between. */
void enter_lobby_mode(display& disp, const config& game_config, game_data& data, lobby_chat& chat, config& gamelist);

/** "Create Game", then the host set-up screen, then play; @a default_controller: the sides' first controller. */
void enter_create_mode(display& disp, const config& game_config, game_data& data, lobby_chat& chat, config& gamelist,
	controller_kind default_controller);

/** The wait screen of a game joined (or observed), then play. */
void enter_wait_mode(display& disp, const config& game_config, game_data& data, lobby_chat& chat, config& gamelist,
	bool observe);

/** A game on this machine only: the create mode with a chat and a game list of its own, no connection. */
void start_server(display& disp, const config& game_config, game_data& data, controller_kind default_controller);

/**
 * Runs @a screen until its result is no longer CONTINUE: each 20 ms pass
 * places it over the whole window (first pass and after a mode change), lets
 * the event context process and draw, pumps events, takes one network step and
 * flips the display. What the screen's network step throws leaves the loop.
 */
void run_lobby_loop(display& disp, ui& screen);

} // namespace mp
