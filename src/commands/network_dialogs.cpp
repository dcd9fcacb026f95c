#include "commands/network_dialogs.hpp"

#include "base/config.hpp"
#include "base/gettext.hpp"
#include "media/events.hpp"
#include "media/key.hpp"
#include "media/map_screen.hpp"
#include "media/video.hpp"
#include "network/thread.hpp"
#include "widgets/button.hpp"
#include "widgets/dialog.hpp"
#include "widgets/dialog_frame.hpp"
#include "widgets/label.hpp"
#include "widgets/progressbar.hpp"

#include <memory>
#include <vector>

namespace {

/** The frame with its message, an optional progress bar and the Cancel button. */
class network_box
{
public:
	network_box(map_screen& disp, const std::string& msg, bool with_bar)
		: disp_(disp)
		, cancel_(disp.video(), _("Cancel"))
		, buttons_{&cancel_}
		, frame_(disp.video(), msg, gui::dialog_frame::default_style, true, &buttons_)
		, message_(disp.video(), msg, gui::dialog::message_font_size, gui::dialog::message_colour)
	{
		const int w = 250, h = with_bar ? 50 : 20;
		const SDL_Rect area{static_cast<Sint16>((disp.video().width() - w) / 2),
			static_cast<Sint16>((disp.video().height() - h) / 2), static_cast<Uint16>(w), static_cast<Uint16>(h)};
		frame_.layout_rect(area);
		frame_.draw();
		message_.set_location(area.x, area.y);
		if(with_bar) {
			bar_ = std::make_unique<gui::progress_bar>(disp.video());
			bar_->set_location(SDL_Rect{area.x, static_cast<Sint16>(area.y + 25), area.w, 20});
		}
		events::raise_draw_event();
	}

	/** One pass: input, drawing and the wait; true when the player cancelled. */
	bool pass(unsigned int wait_ms)
	{
		events::pump();
		if(cancel_.pressed() || key_[SDLK_ESCAPE]) {
			return true;
		}
		events::raise_draw_event();
		disp_.flip();
		disp_.delay(wait_ms);
		return false;
	}

	void set_progress(std::size_t done, std::size_t total)
	{
		if(bar_ == nullptr) {
			return;
		}
		bar_->set_percent(total == 0 ? 0 : static_cast<int>(done * 100 / total));
		bar_->set_note(std::to_string(done / 1024) + "/" + std::to_string(total / 1024) + " " + _("KB"));
	}

private:
	const events::event_context context_;
	map_screen& disp_;
	CKey key_;
	gui::button cancel_;
	std::vector<gui::button*> buttons_;
	gui::dialog_frame frame_;
	gui::label message_;
	std::unique_ptr<gui::progress_bar> bar_;
};

class connect_waiter : public threading::waiter
{
public:
	explicit connect_waiter(network_box& box) : box_(box) {}
	ACTION poll() override { return box_.pass(0) ? abort_waiting : keep_waiting; }

private:
	network_box& box_;
};

network::connection wait_for_document(map_screen& disp, const std::string& msg, config& cfg,
	network::connection connection_num, bool sending)
{
	cfg.clear();
	network_box box(disp, msg, true);
	for(;;) {
		if(const network::connection got = network::receive_data(cfg, connection_num)) {
			return got;
		}
		const network::statistics stats =
			sending ? network::get_send_stats(connection_num) : network::get_receive_stats(connection_num);
		box.set_progress(stats.message_progress, stats.message_length);
		if(box.pass(100)) {
			return 0;
		}
	}
}

} // namespace

namespace dialogs {

network::connection network_connect_dialog(map_screen& disp, const std::string& msg, const std::string& hostname,
	int port)
{
	network_box box(disp, msg, false);
	connect_waiter waiter(box);
	return network::connect(hostname, port, waiter);
}

network::connection network_receive_dialog(map_screen& disp, const std::string& msg, config& cfg,
	network::connection connection_num)
{
	return wait_for_document(disp, msg, cfg, connection_num, false);
}

network::connection network_send_dialog(map_screen& disp, const std::string& msg, config& cfg,
	network::connection connection_num)
{
	return wait_for_document(disp, msg, cfg, connection_num, true);
}

} // namespace dialogs
