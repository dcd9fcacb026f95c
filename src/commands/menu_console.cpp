// The play screen's console: the utility commands, handing sides to the
// computer or to other players, server moderation while connected, and the
// debug commands that change the game directly.

#include "commands/menu_handler.hpp"

#define GETTEXT_DOMAIN "korvane"

#include "base/config.hpp"
#include "base/game_config.hpp"
#include "base/gettext.hpp"
#include "base/lexical_cast.hpp"
#include "base/log.hpp"
#include "commands/mouse_handler.hpp"
#include "display/game_display.hpp"
#include "map/map.hpp"
#include "media/image.hpp"
#include "play/playsingle_controller.hpp"
#include "preferences/dialogs/preferences_dialog.hpp"
#include "preferences/general.hpp"
#include "replay/replay_sender.hpp"
#include "rules/actions.hpp"
#include "rules/end_level_exception.hpp"
#include "scenario/game_events.hpp"
#include "serialization/interpolate.hpp"
#include "sides/game_state.hpp"
#include "sides/network_hooks.hpp"
#include "sides/team.hpp"
#include "units/game_data.hpp"
#include "units/unit.hpp"
#include "widgets/dialog.hpp"

#include <climits>
#include <cstdlib>
#include <memory>

namespace events {

namespace {

/** @a text as a whole decimal number into @a value; false (value untouched) when it is not one. */
bool read_number(const std::string& text, long long& value)
{
	if(text.empty()) {
		return false;
	}
	// One leading sign is skipped here; a sign with nothing after it is turned down by the next
	// check.
	std::size_t i = text[0] == '-' || text[0] == '+' ? 1 : 0;
	if(i == text.size()) {
		return false;
	}
	// v is cut back to LLONG_MAX / 100 before it could grow too large to multiply, so no run of
	// digits, however long, overflows it, and negating it at the end is fine too.
	long long v = 0;
	for(; i < text.size(); ++i) {
		if(text[i] < '0' || text[i] > '9') {
			return false;
		}
		// Beyond any side or gold amount: held at the limit.
		v = v > LLONG_MAX / 100 ? LLONG_MAX / 100 : v * 10 + (text[i] - '0');
	}
	value = text[0] == '-' ? -v : v;
	return true;
}

/** An unsigned side number; 0 when @a text is not one. */
unsigned read_side(const std::string& text)
{
	long long v = 0;
	// A sign gives 0 even for "+3". The upper bound keeps the cast from wrapping: with a 32-bit
	// unsigned, 4294967297 would otherwise come out as side 1. As 0 is no side, a caller's range
	// check catches bad text as well.
	if(!read_number(text, v) || text[0] == '-' || text[0] == '+' || v > UINT_MAX) {
		return 0;
	}
	return static_cast<unsigned>(v);
}

/** @a a + @a b held within the range of int. */
int saturating_add(int a, long long b)
{
	// Summed in long long and only then clamped: with a 32-bit int, 2000000000 + 1000000000 gives
	// INT_MAX. b must be well inside the range of long long, as the values from read_number are.
	const long long sum = static_cast<long long>(a) + b;
	return static_cast<int>(sum > INT_MAX ? INT_MAX : (sum < INT_MIN ? INT_MIN : sum));
}

[[noreturn]] void end_scenario(level_result result)
{
	// Control leaves do_command by this exception, so whatever a command still has to do, such as
	// the saving of "wq", must come before the call.
	throw end_level_exception(result, true, -1, false);
}

} // namespace

void menu_handler::console_answer(const std::string& speaker, const std::string& text)
{
	// Shown on this screen only: unlike send_chat_message, nothing is given to the recorder. Side
	// 0 is what a sender without a side uses there as well.
	add_chat_message(lg::wall_time(), speaker, 0, text, display_interface::MESSAGE_PRIVATE);
}

void menu_handler::user_command()
{
	if(gui_ != nullptr) {
		textbox_.show(gui::TEXTBOX_COMMAND, sgettext("prompt^Command:"), "", false, *gui_);
	}
}

void menu_handler::change_controller(const std::string& side, const std::string& player, bool own_side)
{
	config cfg;
	config& change = cfg.add_child("change_controller");
	change["side"] = side;
	change["player"] = player;
	if(own_side) {
		change["own_side"] = "yes";
	}
	sides::send_data(cfg, 0, true);
}

void menu_handler::do_command(const std::string& str, int side_num, mouse_handler& mousehandler)
{
	// Only the first space splits. "control 2 Ann" gives the command "control" and the data "2
	// Ann"; without a space, npos makes the whole text the command and the data stays empty.
	const std::string::size_type space = str.find(' ');
	const std::string cmd = str.substr(0, space);
	const std::string data = space == std::string::npos ? std::string() : str.substr(space + 1);
	// A branch below whose condition fails, such as "kick" while not connected, does not stop the
	// chain. The command falls through to do_debug_command if debug mode is on, which does not
	// know it either, and nothing happens.
	const bool connected = sides::connection_count() > 0;
	utils::string_map symbols;

	if(cmd == "refresh") {
		image::flush_cache();
		if(gui_ != nullptr) {
			gui_->redraw_everything();
		}
	} else if(cmd == "droid") {
		const std::string::size_type j = data.find(' ');
		const std::string side_text = data.substr(0, j);
		// The space stays at the front of the action, hence the comparisons with " off" and " on"
		// below: "droid 2 on" gives the side "2" and the action " on".
		const std::string action = j == std::string::npos ? std::string() : data.substr(j);
		// Leaving the side out means side_num; text that is no side number gives 0 and is refused
		// by the range check.
		const unsigned side = side_text.empty() ? static_cast<unsigned>(side_num) : read_side(side_text);
		symbols["side"] = side_text;
		if(side < 1 || side > teams_.size()) {
			console_answer(_("error"), gettext_interpolate(N_("Can't droid invalid side: '$side'."), symbols));
			return;
		}
		team& t = teams_[side - 1];
		if(t.is_network()) {
			// The text as typed is empty when the side was left out, so the message gets the
			// number instead.
			symbols["side"] = std::to_string(side);
			console_answer(_("error"), gettext_interpolate(N_("Can't droid networked side: '$side'."), symbols));
		} else if(t.is_human()) {
			// Without an action the command toggles. " off" leaves a human side alone and " on"
			// leaves a computer side alone, so giving either of them twice does no harm.
			if(action != " off") {
				t.set_controller(team::team_info::AI);
				if(gui_ != nullptr) {
					textbox_.close(*gui_);
				}
				// The side that was just handed over is the one whose turn is running, so its turn
				// is left by exception. The text box is closed before that, as nothing after the
				// throw runs.
				if(static_cast<int>(side) == side_num) {
					throw end_turn_exception(side_num);
				}
			}
		} else if(t.is_ai()) {
			if(action != " on") {
				t.set_controller(team::team_info::HUMAN);
			}
		}
	} else if(cmd == "log") {
		do_log(data);
	} else if(cmd == "theme") {
		if(gui_ != nullptr) {
			preferences::show_theme_dialog(*gui_);
		}
	} else if((cmd == "muteall" || cmd == "ping") && connected) {
		send_command(cmd, "");
	} else if((cmd == "ban" || cmd == "kick" || cmd == "mute" || cmd == "query") && connected) {
		send_command(cmd, data);
	} else if(cmd == "control" && connected) {
		const std::string::size_type j = data.find(' ');
		if(j == std::string::npos) {
			console_answer(_("error"), _("Usage: control <side> <nick>"));
			return;
		}
		const std::string side_text = data.substr(0, j);
		const std::string player = data.substr(j + 1);
		symbols["side"] = side_text;
		long long number = 0;
		// read_number accepts a sign but a side may not have one, so "+2" is refused here, along
		// with text that is no number.
		if(!read_number(side_text, number) || side_text[0] == '-' || side_text[0] == '+') {
			console_answer(_("error"),
				gettext_interpolate(N_("Can't change control of invalid side: '$side'."), symbols));
			return;
		}
		// Compared as long long, before the cast to an index below: side 0 would turn into a huge
		// index there.
		if(number < 1 || number > static_cast<long long>(teams_.size())) {
			console_answer(_("error"),
				gettext_interpolate(N_("Can't change control of out-of-bounds side: '$side'."), symbols));
			return;
		}
		if(teams_[static_cast<std::size_t>(number - 1)].is_human()) {
			// Handing a side played here to oneself changes nothing, so no request is sent.
			if(player == preferences::login()) {
				return;
			}
			if(number == side_num) {
				// What the side did this turn goes before it changes hands: once the
				// server has moved it, the server refuses what is sent for it from here.
				clear_undo_stack(side_num);
				// This has to follow clear_undo_stack, which gives the recorder to
				// apply_shroud_changes: what that records must go out with the rest of the turn.
				if(command_sender_ != nullptr) {
					command_sender_->send_all();
				}
			}
			change_controller(side_text, player, true);
			if(gui_ != nullptr) {
				textbox_.close(*gui_);
			}
		} else {
			change_controller(side_text, player, false);
		}
	} else if(cmd == "clear") {
		clear_messages();
	} else if(cmd == "sunset" && game_config::debug) {
		display::sunset(read_side(data));
	} else if(cmd == "fps") {
		preferences::set_show_fps(!preferences::show_fps());
	} else if(cmd == "benchmark") {
		display::toggle_benchmark();
	} else if(cmd == "w") {
		// With NULL_DIALOG save_game asks for no name: the data is the name, or the proposed name
		// is used when it is empty.
		save_game(data, gui::dialog::NULL_DIALOG, false, false);
	} else if(cmd == "wq") {
		save_game(data, gui::dialog::NULL_DIALOG, false, false);
		end_scenario(level_result::quit);
	} else if(cmd == "q!" || cmd == "q") {
		end_scenario(level_result::quit);
	} else if(cmd == "ignore_replay_errors") {
		// Anything but "off" turns this on, an empty text included; "nosaves" below works the same
		// way.
		game_config::ignore_replay_errors = data != "off";
	} else if(cmd == "nosaves") {
		game_config::disable_autosave = data != "off";
	} else if(cmd == "n" && game_config::debug) {
		end_scenario(level_result::continue_level_no_save);
	} else if(cmd == "debug" && !connected) {
		console_answer("debug", _("Debug mode activated!"));
		game_config::debug = true;
	} else if(cmd == "nodebug") {
		console_answer("nodebug", _("Debug mode deactivated!"));
		game_config::debug = false;
	} else if(game_config::debug) {
		// The result is dropped, so an unknown command passes without an answer.
		do_debug_command(cmd, data, side_num, mousehandler);
	}
}

bool menu_handler::do_debug_command(const std::string& cmd, const std::string& data, int side_num,
	mouse_handler& mousehandler)
{
	if(cmd == "set_var") {
		// Only the first '=' splits: "a=b=c" sets a to "b=c". Without one, nothing is set.
		const std::string::size_type j = data.find('=');
		if(j != std::string::npos) {
			gamestate_.set_variable(data.substr(0, j), translatable_string(data.substr(j + 1)));
		}
	} else if(cmd == "show_var") {
		const std::string value = gamestate_.get_variable(data).str();
		if(gui_ != nullptr) {
			gui::message_dialog(*gui_, "", value, gui::dialog::MESSAGE).show(300);
		}
	} else if(cmd == "unit" || cmd == "buff" || cmd == "unbuff") {
		const unit_map::iterator i = current_unit(mousehandler);
		if(i == units_.end()) {
			return true;
		}
		if(cmd == "unit") {
			const std::string::size_type j = data.find('=');
			if(j == std::string::npos) {
				return true;
			}
			const std::string name = data.substr(0, j);
			const std::string value = data.substr(j + 1);
			if(name == "alignment" && value != "lawful" && value != "neutral" && value != "chaotic") {
				ERR_LOG(lg::log_domain_engine)
					<< "Invalid alignment: '" << value << "', needs to be one of lawful, neutral or chaotic.\n";
				return true;
			}
			// The unit is written out, one attribute is replaced, and a new unit is built from the
			// result. The unit on the map is assigned only once that constructor has succeeded, so
			// a throw cannot leave it half changed.
			config cfg;
			i->second.write(cfg);
			cfg[name] = value;
			try {
				unit changed(&data_, &units_, &map_, &status_, &teams_, cfg);
				i->second = changed;
			} catch(const std::exception& e) {
				// An unknown type or side keeps the unit as it was.
				console_answer(_("error"), e.what());
				return true;
			} catch(const bad_lexical_cast&) {
				console_answer(_("error"), _("Invalid value: ") + value);
				return true;
			}
		} else if(cmd == "buff") {
			i->second.apply_modifications();
		}
		if(gui_ != nullptr) {
			gui_->invalidate(i->first);
			gui_->invalidate_unit();
		}
	} else if(cmd == "create") {
		const map_location loc = mousehandler.get_last_hex();
		const auto type = data_.unit_types.find(data);
		if(!map_.on_board(loc) || type == data_.unit_types.end()) {
			return true;
		}
		// A unit already standing on the hex is removed to make way for the new one.
		units_.erase(loc);
		units_.insert(std::make_unique<unit_pair>(loc,
			unit(&data_, &units_, &map_, &status_, &teams_, &type->second, 1, false, false)));
		if(gui_ != nullptr) {
			gui_->invalidate(loc);
			gui_->invalidate_unit();
		}
	} else if(cmd == "fog" || cmd == "shroud" || cmd == "gold") {
		team* t = side(side_num);
		if(t == nullptr) {
			return true;
		}
		if(cmd == "fog") {
			t->set_fog(!t->uses_fog());
			recalculate_fog(map_, units_, teams_, side_num - 1);
		} else if(cmd == "shroud") {
			t->set_shroud(!t->uses_shroud());
		} else {
			// read_number leaves the amount alone when the data is no number: a bare "gold" adds
			// 1000, while "gold -200" takes 200 away.
			long long amount = 1000;
			read_number(data, amount);
			t->set_gold(saturating_add(t->gold(), amount));
		}
		if(gui_ != nullptr) {
			gui_->redraw_everything();
		}
	} else if(cmd == "throw" || cmd == "fire") {
		game_events::fire(data, game_events::entity_location(map_location::null_location),
			game_events::entity_location(map_location::null_location), config());
		if(gui_ != nullptr) {
			gui_->redraw_everything();
		}
	} else {
		// False means that the command is not known here. A known command that found nothing to
		// work on, such as a missing unit, still gives true.
		return false;
	}
	return true;
}

} // namespace events
