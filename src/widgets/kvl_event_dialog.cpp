#include "widgets/kvl_event_dialog.hpp"

#include <SDL.h>

kvl_event_dialog::kvl_event_dialog(map_screen& disp, const std::string& title, const std::string& message, int type)
	: gui::message_dialog(disp, title, message, type)
{
}

void kvl_event_dialog::action(gui::dialog_process_info& info)
{
	// Only a fresh Escape: one held since the last pass says nothing new.
	if(result() == -1 && !info.key_down && info.key[SDLK_ESCAPE]) {
		set_result(-3);
	}
	gui::message_dialog::action(info);
}
