#include "multiplayer/multiplayer.hpp"

#include "display/display.hpp"
#include "media/events.hpp"
#include "media/video.hpp"
#include "multiplayer/multiplayer_ui.hpp"

namespace mp {

void run_lobby_loop(display& disp, ui& screen)
{
	CVideo& video = disp.video();
	bool first = true;
	video.mode_changed();
	while(screen.get_result() == ui::CONTINUE) {
		const bool changed = video.mode_changed();
		if(first || changed) {
			const SDL_Rect area = video.screen_area();
			screen.set_location(SDL_Rect{0, 0, area.w, area.h});
			first = false;
		}
		events::raise_process_event();
		events::raise_draw_event();
		events::pump();
		screen.process_network();
		video.flip();
		events::delay(20);
	}
}

} // namespace mp
