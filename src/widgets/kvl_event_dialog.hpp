#pragma once

// The dialog of the scenarios' [message] and [object] actions: Escape closes a
// plain message at once (-3), even inside the click guard, so that the rest of
// a list of messages can be skipped.

#include "widgets/dialog.hpp"

class kvl_event_dialog : public gui::message_dialog
{
public:
	kvl_event_dialog(map_screen& disp, const std::string& title = "", const std::string& message = "",
		int type = gui::dialog::MESSAGE);

protected:
	void action(gui::dialog_process_info& info) override;
};
