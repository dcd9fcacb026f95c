// Choosing a campaign and its difficulty.

#include "shell/game_controller.hpp"

#include "base/log.hpp"

bool game_controller::new_campaign()
{
	// Least form: the campaign chooser (the list of [campaign]s with their
	// descriptions and pictures, the difficulty question and the campaign's
	// defines) is not built yet, so no campaign is set up.
	INF_LOG(lg::log_domain_general) << "the campaign chooser is not built yet\n";
	return false;
}
