// The play screen's chat: the message box, chat recorded as "speak" commands
// for the other players and the replay, and the chat log.

#include "commands/menu_handler.hpp"

#define GETTEXT_DOMAIN "korvane"

#include "base/config.hpp"
#include "base/gettext.hpp"
#include "base/log.hpp"
#include "display/game_display.hpp"
#include "preferences/general.hpp"
#include "replay/replay.hpp"
#include "sides/team.hpp"
#include "widgets/dialog.hpp"

namespace events {

// The 0-based index in teams_ of the side the screen shows. Without a display, or with an index
// past the end, it is 0 even when teams_ is empty, so a caller must rule out an empty teams_
// before indexing with it.
std::size_t menu_handler::viewing_index() const
{
	const std::size_t viewing = gui_ != nullptr ? gui_->viewing_team() : 0;
	return viewing < teams_.size() ? viewing : 0;
}

void menu_handler::add_chat_message(const std::time_t& time, const std::string& speaker, int side,
	const std::string& message, message_type type)
{
	if(gui_ != nullptr) {
		gui_->add_chat_message(time, speaker, side, message, type, false);
	}
}

bool menu_handler::has_team_chat_partners() const
{
	// An observer's partners are the observers the display lists. A playing side needs a second
	// side with its team_name that is networked, so allies played on this machine do not count.
	if(is_observer()) {
		return gui_ != nullptr && !gui_->observers().empty();
	}
	if(teams_.empty()) {
		return false;
	}
	const std::size_t viewing = viewing_index();
	for(std::size_t i = 0; i < teams_.size(); ++i) {
		if(i != viewing && teams_[i].team_name() == teams_[viewing].team_name() && teams_[i].is_network()) {
			return true;
		}
	}
	return false;
}

void menu_handler::speak()
{
	if(gui_ == nullptr) {
		return;
	}
	std::string check_label;
	if(has_team_chat_partners()) {
		check_label = is_observer() ? _("Send to observers only") : _("Send to allies only");
	}
	textbox_.show(gui::TEXTBOX_MESSAGE, _("Message:"), check_label, preferences::message_private(), *gui_);
}

void menu_handler::whisper()
{
	preferences::set_message_private(true);
	speak();
}

void menu_handler::shout()
{
	preferences::set_message_private(false);
	speak();
}

void menu_handler::speak_from_textbox()
{
	// A box without a check button counts as not ticked, so its message goes out as public.
	const gui::button* check = textbox_.check();
	do_speak(textbox_.text(), check != nullptr && check->checked());
}

void menu_handler::send_chat_message(const std::string& message, bool allies_only)
{
	config cfg;
	cfg["description"] = preferences::login();
	cfg["message"] = message;
	// Having no sides at all is handled as observing, which keeps the teams_[viewing_index()]
	// below off an empty vector.
	const bool observer = is_observer() || teams_.empty();
	int side = 0;
	if(!observer) {
		// Viewing index 1 is sent as side 2.
		side = static_cast<int>(viewing_index()) + 1;
		cfg["side"] = std::to_string(side);
	}
	// The tick is only a wish: if there is no partner by now, the message goes out as public and
	// carries no team_name.
	const bool private_message = allies_only && has_team_chat_partners();
	if(private_message) {
		cfg["team_name"] = observer ? std::string("observer") : teams_[viewing_index()].team_name();
	}
	recorder.speak(cfg);
	add_chat_message(lg::wall_time(), cfg["description"].str(), side, message,
		private_message ? display_interface::MESSAGE_PRIVATE : display_interface::MESSAGE_PUBLIC);
}

void menu_handler::show_chat_log()
{
	const std::string team_name =
		is_observer() || teams_.empty() ? std::string("observer") : teams_[viewing_index()].team_name();
	std::string text = recorder.build_chat_log(team_name);
	if(gui_ == nullptr) {
		return;
	}
	gui::show_dialog(*gui_, surface(), _("Chat Log"), "", gui::dialog::CLOSE_ONLY, nullptr, nullptr, "", &text);
}

} // namespace events
