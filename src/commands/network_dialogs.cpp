#include "commands/network_dialogs.hpp"

#define GETTEXT_DOMAIN "korvane"

#include "base/config.hpp"
#include "base/gettext.hpp"
#include "display/display.hpp"
#include "media/events.hpp"
#include "media/video.hpp"
#include "network/thread.hpp"
#include "widgets/button.hpp"
#include "widgets/dialog_frame.hpp"
#include "widgets/progressbar.hpp"

#include <vector>

namespace dialogs {

namespace {

/** Keeps the screen alive while a connection is made; aborts once "Cancel" was pressed. */
class connect_waiter : public threading::waiter
{
public:
	connect_waiter(display& disp, gui::button& button) : disp_(disp), button_(button) {}
	ACTION poll() override
	{
		events::raise_draw_event();
		disp_.flip();
		events::pump();
		return button_.pressed() ? abort_waiting : keep_waiting;
	}

private:
	display& disp_;
	gui::button& button_;
};

} // namespace

int progress_percent(const network::statistics& stats)
{
	if(stats.message_length == 0) {
		return 0;
	}
	return static_cast<int>(static_cast<std::uint64_t>(stats.message_progress) * 100 / stats.message_length);
}

std::string progress_text(const network::statistics& stats)
{
	return std::to_string(stats.message_progress / 1024) + "/" + std::to_string(stats.message_length / 1024) + _("KB");
}

network::connection network_connect_dialog(display& disp, const std::string& msg, const std::string& hostname, int port)
{
	const events::event_context dialog_events_context;
	gui::button cancel(disp.video(), _("Cancel"));
	std::vector<gui::button*> buttons{&cancel};
	gui::dialog_frame frame(disp.video(), msg, gui::dialog_frame::default_style, true, &buttons);
	frame.layout(disp.video().width() / 2 - 125, disp.video().height() / 2 - 10, 250, 20);
	frame.draw();
	events::raise_draw_event();
	disp.flip();
	connect_waiter waiter(disp, cancel);
	return network::connect(hostname, port, waiter);
}

network::connection network_data_dialog(display& disp, const std::string& msg, config& cfg,
	network::connection connection_num, statistics_function get_stats)
{
	const events::event_context dialog_events_context;
	CVideo& video = disp.video();
	gui::button cancel(video, _("Cancel"));
	std::vector<gui::button*> buttons{&cancel};
	gui::dialog_frame frame(video, msg, gui::dialog_frame::default_style, true, &buttons);
	frame.layout(video.width() / 2 - 150, video.height() / 2 - 40, 300, 80);
	frame.draw();
	gui::progress_bar progress(video);
	progress.set_location(
		SDL_Rect{static_cast<Sint16>(video.width() / 2 - 130), static_cast<Sint16>(video.height() / 2 - 20), 260, 40});
	events::raise_draw_event();
	disp.flip();

	network::statistics old_stats = get_stats(connection_num);
	cfg.clear();
	for(;;) {
		const network::connection res = network::receive_data_timeout(cfg, connection_num, 100);
		const network::statistics stats = get_stats(connection_num);
		if(stats.message_length != 0
			&& (stats.total_bytes != old_stats.total_bytes || stats.message_progress != old_stats.message_progress
				|| stats.message_length != old_stats.message_length)) {
			progress.set_percent(progress_percent(stats));
			progress.set_note(progress_text(stats));
			old_stats = stats;
		}
		events::raise_draw_event();
		disp.flip();
		events::pump();
		if(res != 0) {
			return res;
		}
		if(cancel.pressed()) {
			return 0;
		}
	}
}

network::connection network_receive_dialog(display& disp, const std::string& msg, config& cfg,
	network::connection connection_num)
{
	return network_data_dialog(disp, msg, cfg, connection_num, network::get_receive_stats);
}

network::connection network_send_dialog(display& disp, const std::string& msg, config& cfg,
	network::connection connection_num)
{
	return network_data_dialog(disp, msg, cfg, connection_num, network::get_send_stats);
}

} // namespace dialogs
