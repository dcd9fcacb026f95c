// The add-on manager: getting, updating, publishing and removing add-ons.

#include "shell/game_controller.hpp"

#include "base/log.hpp"

void game_controller::manage_addons()
{
	// Least form: the add-on manager and its client of the add-on server are
	// not built yet; nothing is shown.
	INF_LOG(lg::log_domain_general) << "the add-on manager is not built yet\n";
}
