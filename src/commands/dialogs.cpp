#include "commands/dialogs.hpp"

#include "base/config.hpp"
#include "base/log.hpp"

namespace dialogs {

void show_objectives(display& disp, const config& level, const std::string& objectives)
{
	(void)disp;
	INF_LOG(lg::log_domain_display) << "objectives of '" << level["name"].str() << "': " << objectives << "\n";
}

} // namespace dialogs
