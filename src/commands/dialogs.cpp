/*
 * Builds the objectives text and puts up the objectives box and the advancement question.
 * show_objectives composes the text first, then gives it to the installed hook or, when there is
 * none, to a message box. The hook is one program-wide object, so installing it affects later
 * calls everywhere.
 */
#include "commands/dialogs.hpp"

#include "base/config.hpp"
#include "base/gettext.hpp"
#include "base/log.hpp"
#include "commands/unit_preview_pane.hpp"
#include "display/display.hpp"
#include "sides/savegame.hpp"
#include "units/unit.hpp"
#include "widgets/dialog.hpp"

namespace dialogs {

std::string objectives_message(const config& level, const std::string& objectives)
{
	static const std::string no_objectives = _("No objectives available");
	std::string campaign = level["campaign"].str();
	// Works on a copy of the config value, because this call rewrites the string in place.
	save_name_to_display(campaign);
	std::string message = "*~" + level["name"].str();
	if(!campaign.empty()) {
		message += " - " + campaign;
	}
	return message + "\n" + (objectives.empty() ? no_objectives : objectives);
}

objectives_function& objectives_hook()
{
	static objectives_function hook;
	return hook;
}

void show_objectives(display& disp, const config& level, const std::string& objectives)
{
	const std::string message = objectives_message(level, objectives);
	if(objectives_hook()) {
		objectives_hook()(message);
		return;
	}
	gui::message_dialog(disp, "", message).show();
}

int advancement_dialog(display& disp, const std::vector<std::string>& rows, const std::vector<unit>& samples)
{
	// Declared before the dialog, which is given its address, so the pane outlives the dialog.
	units_list_preview_pane pane(disp, &disp.get_map(), samples, unit_preview_pane::SHOW_ALL, true);
	gui::dialog advancement(disp, _("Advance Unit"), _("What should our victorious unit become?"),
		gui::dialog::OK_ONLY);
	advancement.set_menu(rows);
	advancement.add_pane(&pane);
	return advancement.show();
}

} // namespace dialogs
