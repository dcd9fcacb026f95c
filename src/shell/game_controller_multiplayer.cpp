// The multiplayer menu: a server, or a local game on this machine.

#include "shell/game_controller.hpp"

#include "base/log.hpp"

bool game_controller::play_multiplayer()
{
	// Least form: the multiplayer menu (server list, login, lobby, local
	// games) is not built yet, so no game is set up.
	INF_LOG(lg::log_domain_general) << "the multiplayer menu is not built yet\n";
	return false;
}
