/*
 * Keeps the screen drawn and the events pumped while the network works, until there is a result or
 * the player cancels. Connecting hands network::connect a waiter whose poll does this; waiting for
 * a message is a loop that tries to receive, updates the bar, pumps events and sleeps out the rest
 * of 100 ms. Receiving and sending share that loop and differ in the statistics behind the bar.
 * Both waits sample Escape once after each pump.
 */
#include "commands/network_dialogs.hpp"

#define GETTEXT_DOMAIN "korvane"

#include "base/config.hpp"
#include "base/gettext.hpp"
#include "base/log.hpp"
#include "display/display.hpp"
#include "media/events.hpp"
#include "media/key.hpp"
#include "media/map_screen.hpp"
#include "media/video.hpp"
#include "network/thread.hpp"
#include "widgets/button.hpp"
#include "widgets/dialog_frame.hpp"
#include "widgets/progressbar.hpp"

#include <memory>
#include <vector>

namespace dialogs {

namespace {

/**
 * Escape pressed while a wait is shown: a key held when the wait began counts
 * only once it was let go, so the Escape that closed the screen before does
 * not cancel this wait as well.
 */
class escape_press
{
public:
	escape_press() : held_(input::key_held(SDLK_ESCAPE)) {}
	/** Whether Escape went down since the last call; call after each pump. */
	bool pressed()
	{
		const bool down = input::key_held(SDLK_ESCAPE);
		// Only a change from up to down counts: with the key held from the start, the samples
		// down, up, down give false, false, true.
		const bool now = down && !held_;
		held_ = down;
		return now;
	}

private:
	bool held_;
};

/** Keeps the screen alive while a connection is made; aborts once "Cancel" or Escape was pressed. */
class connect_waiter : public threading::waiter
{
public:
	connect_waiter(map_screen& disp, gui::button& button) : disp_(disp), button_(button) {}
	ACTION poll() override
	{
		events::raise_draw_event();
		disp_.flip();
		events::pump();
		// Read after the pump, so the key state is current, and outside the || so the sample is
		// taken whatever the button says.
		const bool escape = escape_.pressed();
		return button_.pressed() || escape ? abort_waiting : keep_waiting;
	}

private:
	map_screen& disp_;
	gui::button& button_;
	escape_press escape_;
};

} // namespace

int progress_percent(const network::statistics& stats)
{
	if(stats.message_length == 0) {
		return 0;
	}
	// The product needs 64 bits: 50000000 bytes done times 100 is already 5000000000. The division
	// rounds down, so 1536 of 4096 bytes gives 37.
	return static_cast<int>(static_cast<std::uint64_t>(stats.message_progress) * 100 / stats.message_length);
}

std::string progress_text(const network::statistics& stats)
{
	return std::to_string(stats.message_progress / 1024) + "/" + std::to_string(stats.message_length / 1024) + _("KB");
}

network::connection network_connect_dialog(map_screen& disp, const std::string& msg, const std::string& hostname,
	int port)
{
	// Locals are destroyed in reverse order: the waiter and the frame go before the button and the
	// list they were given, and the event context goes last.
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

network::connection network_data_dialog(map_screen& disp, const std::string& msg, config& cfg,
	network::connection connection_num, statistics_function get_stats)
{
	cfg.clear();
	const events::event_context dialog_events_context;
	CVideo& video = disp.video();
	// These stay null on a faked screen, so the loop below tests progress and cancel before using
	// them.
	std::unique_ptr<gui::button> cancel;
	std::unique_ptr<gui::dialog_frame> frame;
	std::unique_ptr<gui::progress_bar> progress;
	std::vector<gui::button*> buttons;
	if(!video.faked()) {
		cancel = std::make_unique<gui::button>(video, _("Cancel"));
		buttons.push_back(cancel.get());
		frame = std::make_unique<gui::dialog_frame>(video, msg, gui::dialog_frame::default_style, true, &buttons);
		frame->layout(video.width() / 2 - 150, video.height() / 2 - 40, 300, 80);
		frame->draw();
		progress = std::make_unique<gui::progress_bar>(video);
		progress->set_location(SDL_Rect{static_cast<Sint16>(video.width() / 2 - 130),
			static_cast<Sint16>(video.height() / 2 - 20), 260, 40});
		events::raise_draw_event();
		disp.flip();
	}

	network::statistics old_stats = get_stats(connection_num);
	escape_press escape;
	for(;;) {
		const Uint32 pass_start = events::get_ticks();
		try {
			// Tried before any drawing or delay in the pass, so a message that is already there
			// returns at once.
			if(const network::connection from = network::receive_data(cfg, connection_num)) {
				return from;
			}
		} catch(const config::error& e) {
			// The message waited for may be the one refused: waiting on would be for ever.
			ERR_LOG(lg::log_domain_network) << "refused an unreadable message: " << e.message << "\n";
			cfg.clear();
			throw config::error(_("A message from the network could not be read: ") + e.message);
		}
		const network::statistics stats = get_stats(connection_num);
		if(progress && stats.message_length != 0
			&& (stats.total_bytes != old_stats.total_bytes || stats.message_progress != old_stats.message_progress
				|| stats.message_length != old_stats.message_length)) {
			progress->set_percent(progress_percent(stats));
			progress->set_note(progress_text(stats));
			old_stats = stats;
		}
		events::raise_draw_event();
		disp.flip();
		events::pump();
		const bool escaped = escape.pressed();
		if((cancel && cancel->pressed()) || escaped) {
			return 0;
		}
		const Uint32 spent = lg::since(pass_start);
		// The subtraction is unsigned and would wrap without this test: a pass of 30 ms waits 70
		// more, one of 140 ms none.
		if(spent < 100) {
			disp.delay(100 - spent);
		}
	}
}

network_receive_function& network_receive_hook()
{
	static network_receive_function hook;
	return hook;
}

network::connection network_receive_dialog(map_screen& disp, const std::string& msg, config& cfg,
	network::connection connection_num)
{
	// With a hook installed neither the frame nor the loop runs, and cfg is handed over as it
	// came, not emptied first.
	if(network_receive_hook()) {
		return network_receive_hook()(msg, cfg, connection_num);
	}
	return network_data_dialog(disp, msg, cfg, connection_num, network::get_receive_stats);
}

network::connection network_send_dialog(map_screen& disp, const std::string& msg, config& cfg,
	network::connection connection_num)
{
	// Sends nothing itself: cfg is emptied and then filled with the message that comes in, while
	// the bar follows the send statistics.
	return network_data_dialog(disp, msg, cfg, connection_num, network::get_send_stats);
}

} // namespace dialogs
