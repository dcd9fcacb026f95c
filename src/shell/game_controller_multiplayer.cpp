// The multiplayer menu: the official server, another server, or a local game
// on this machine. Every failure of the visit ends here as a message, so the
// title loop always gets control back.

#include "shell/game_controller.hpp"

#include "base/gettext.hpp"
#include "base/log.hpp"
#include "display/display.hpp"
#include "map/map.hpp"
#include "media/events.hpp"
#include "multiplayer/multiplayer.hpp"
#include "preferences/general.hpp"
#include "sides/game_error.hpp"
#include "widgets/dialog.hpp"

#include <SDL.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// Key, mouse-button and joystick-button presses and releases: what the
// player did to leave the menu must not reach the first screen.
constexpr Uint32 input_event_mask = SDL_EVENTMASK(SDL_KEYDOWN) | SDL_EVENTMASK(SDL_KEYUP)
									| SDL_EVENTMASK(SDL_MOUSEBUTTONDOWN) | SDL_EVENTMASK(SDL_MOUSEBUTTONUP)
									| SDL_EVENTMASK(SDL_JOYBUTTONDOWN) | SDL_EVENTMASK(SDL_JOYBUTTONUP);
static_assert(input_event_mask == 3180, "the menu drops exactly these events");

// Sides of a local game start as players at this machine.
constexpr int local_controller = mp::CNTR_LOCAL;

display& as_display(map_screen& screen)
{
	if(auto* d = dynamic_cast<display*>(&screen)) {
		return *d;
	}
	throw CVideo::error();
}

multiplayer_entries real_entries()
{
	multiplayer_entries entries;
	entries.start_client = [](map_screen& screen, const config& game_config, game_data& data, const std::string& host) {
		mp::start_client(as_display(screen), game_config, data, host);
	};
	entries.start_server = [](map_screen& screen, const config& game_config, game_data& data, int default_controller) {
		mp::start_server(as_display(screen), game_config, data, static_cast<mp::controller_kind>(default_controller));
	};
	return entries;
}

/** The message box of a network or configuration error; an empty message shows nothing. */
void show_failure(map_screen& screen, const lg::log_domain& domain, const char* what, const std::string& message)
{
	if(message.empty()) {
		ERR_LOG(domain) << "caught " << what << "\n";
		return;
	}
	ERR_LOG(domain) << "caught " << what << ": " << message << "\n";
	gui::dialog(screen, "", message, gui::dialog::OK_ONLY).show();
}

} // namespace

multiplayer_entries& current_multiplayer_entries()
{
	static multiplayer_entries entries = real_entries();
	return entries;
}

multiplayer_entries_scope::multiplayer_entries_scope(multiplayer_entries entries)
	: previous_(current_multiplayer_entries())
{
	current_multiplayer_entries() = std::move(entries);
}

multiplayer_entries_scope::~multiplayer_entries_scope()
{
	current_multiplayer_entries() = std::move(previous_);
}

bool game_controller::play_multiplayer()
{
	state_ = game_state();
	state_.campaign_type = "multiplayer";
	state_.campaign_define = "MULTIPLAYER";

	const std::string image_prefix = "icons/icon-";
	const std::vector<std::string> rows{
		"&" + image_prefix + "server.png=" + _("Join Official Server") + "|"
			+ _("Log on to the official Korvane multiplayer server"),
		"&" + image_prefix + "serverother.png=" + _("Connect to Server") + "|" + _("Join a different server"),
		"&" + image_prefix + "hotseat.png=" + _("Local Game") + "|"
			+ _("Play a multiplayer game with the AI or humans sharing the same machine"),
	};

	int res = -1;
	std::string login = preferences::login();
	{
		gui::dialog menu(disp(), _("Multiplayer"), "", gui::dialog::OK_CANCEL);
		menu.set_menu(rows);
		menu.set_textbox(_("Login: "), login, 18, 250);
		res = menu.show();
		login = menu.textbox_text();
	}
	if(res < 0) {
		return false;
	}
	preferences::set_login(login);

	try {
		clear_defines();
		defines_map_[state_.campaign_define] = preproc_define("", {}, "", 0, "");
		load_game_cfg();
		events::discard_events(input_event_mask);

		const multiplayer_entries& entries = current_multiplayer_entries();
		if(res == 2) {
			entries.start_server(disp(), game_config_, units_data_, local_controller);
		} else if(res == 0) {
			entries.start_client(disp(), game_config_, units_data_, preferences::server_list().front().address);
		} else if(res == 1) {
			entries.start_client(disp(), game_config_, units_data_, "");
		}
	} catch(const game::load_game_failed& e) {
		// As the title screen shows a refused save: the reason, not the error type's name.
		show_refused_save(e.reason);
	} catch(const game::game_error& e) {
		show_error(_("Error while playing the game: ") + e.message);
	} catch(network::error& e) {
		show_failure(disp(), lg::log_domain_network, "network::error", e.message);
	} catch(const config::error& e) {
		show_failure(disp(), lg::log_domain_config, "config::error", e.message);
	} catch(const gamemap::incorrect_format_exception& e) {
		show_error(_("The game map could not be loaded: ") + e.message);
	} catch(const game::load_game_exception& e) {
		// The title loop loads it on its next pass.
		loaded_game_ = e.game;
		loaded_game_show_replay_ = e.show_replay;
	} catch(const tkvl_exception& e) {
		e.show(disp());
	}
	return false;
}
