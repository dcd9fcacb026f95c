#include "commands/dialogs.hpp"

#include "base/config.hpp"
#include "base/gettext.hpp"
#include "base/log.hpp"
#include "commands/unit_preview_pane.hpp"
#include "display/display.hpp"
#include "media/events.hpp"
#include "media/map_screen.hpp"
#include "media/video.hpp"
#include "units/unit.hpp"
#include "widgets/button.hpp"
#include "widgets/dialog.hpp"
#include "widgets/dialog_frame.hpp"
#include "widgets/progressbar.hpp"

#include <memory>

namespace dialogs {

void show_objectives(display& disp, const config& level, const std::string& objectives)
{
	(void)disp;
	INF_LOG(lg::log_domain_display) << "objectives of '" << level["name"].str() << "': " << objectives << "\n";
}

int advancement_dialog(display& disp, const std::vector<std::string>& rows, const std::vector<unit>& samples)
{
	units_list_preview_pane pane(disp, &disp.get_map(), samples, unit_preview_pane::SHOW_ALL, true);
	gui::dialog advancement(disp, _("Advance Unit"), _("What should our victorious unit become?"),
		gui::dialog::OK_ONLY);
	advancement.set_menu(rows);
	advancement.add_pane(&pane);
	return advancement.show();
}

network_receive_function& network_receive_hook()
{
	static network_receive_function hook;
	return hook;
}

network::connection network_receive_dialog(map_screen& disp, const std::string& message, config& cfg,
	network::connection connection_num)
{
	if(network_receive_hook()) {
		return network_receive_hook()(message, cfg, connection_num);
	}
	cfg.clear();

	const events::event_context dialog_events;
	CVideo& video = disp.video();
	std::unique_ptr<gui::button> cancel;
	std::unique_ptr<gui::dialog_frame> frame;
	std::unique_ptr<gui::progress_bar> bar;
	std::vector<gui::button*> buttons;
	if(!video.faked()) {
		cancel = std::make_unique<gui::button>(video, _("Cancel"));
		buttons.push_back(cancel.get());
		frame = std::make_unique<gui::dialog_frame>(video, message, gui::dialog_frame::default_style, true, &buttons);
		frame->layout(video.width() / 2 - 150, video.height() / 2 - 40, 300, 80);
		frame->draw();
		bar = std::make_unique<gui::progress_bar>(video);
		bar->set_location(SDL_Rect{static_cast<Sint16>(video.width() / 2 - 130),
			static_cast<Sint16>(video.height() / 2 - 20), 260, 40});
		events::raise_draw_event();
		disp.flip();
	}

	network::statistics last = network::get_receive_stats(connection_num);
	for(;;) {
		const Uint32 pass_start = events::get_ticks();
		try {
			if(const network::connection from = network::receive_data(cfg, connection_num)) {
				return from;
			}
		} catch(const config::error& e) {
			// A message that does not decode is lost; the connection goes on.
			ERR_LOG(lg::log_domain_network) << "dropped an unreadable message: " << e.message << "\n";
			cfg.clear();
		}
		const network::statistics now = network::get_receive_stats(connection_num);
		if(bar && now.message_length != 0
			&& (now.total_bytes != last.total_bytes || now.message_progress != last.message_progress
				|| now.message_length != last.message_length)) {
			last = now;
			bar->set_percent(
				static_cast<int>(static_cast<std::uint64_t>(now.message_progress) * 100 / now.message_length));
			bar->set_note(std::to_string(now.message_progress / 1024) + "/" + std::to_string(now.message_length / 1024)
						  + _("KB"));
		}
		events::raise_draw_event();
		disp.flip();
		events::pump();
		if(cancel && cancel->pressed()) {
			return 0;
		}
		const Uint32 spent = events::get_ticks() - pass_start;
		if(spent < 100) {
			disp.delay(100 - spent);
		}
	}
}

} // namespace dialogs
