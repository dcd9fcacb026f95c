/*
 * Runs a joining player's stay in someone else's game, from the first level received to the
 * finished game state. join_game must come first: it fills level_ from the network, may ask for a
 * faction, and builds the side list. After that process_network_data replaces or patches level_
 * and calls generate_menu, which turns its sides into menu rows. The screen reports its outcome
 * through set_result, PLAY or QUIT. start_game then reads whatever level_ last held and builds
 * state_ from it. The preview pane serves only the faction dialog inside join_game.
 */
#include "multiplayer/multiplayer_wait.hpp"

// Set ahead of the includes below, so that a header among them that uses the macro sees this
// value.
#define GETTEXT_DOMAIN "korvane"

#include "base/color_range.hpp"
#include "base/gettext.hpp"
#include "base/lexical_cast.hpp"
#include "base/log.hpp"
#include "commands/network_dialogs.hpp"
#include "display/display.hpp"
#include "media/events.hpp"
#include "media/font.hpp"
#include "media/image.hpp"
#include "media/marked-up_text.hpp"
#include "media/sdl_utils.hpp"
#include "media/video.hpp"
#include "preferences/general.hpp"
#include "scenario/game_events.hpp"
#include "serialization/string_utils.hpp"
#include "sides/network_hooks.hpp"
#include "sides/statistics.hpp"
#include "units/game_data.hpp"

#include <algorithm>
#include <climits>

namespace mp {

namespace {

const SDL_Color pane_text_colour{221, 221, 221, 0};

// Null means no registry or an unknown id, and callers test for it. Otherwise the pointer refers
// into the registry's own map, so it lasts no longer than that entry.
const unit_type* find_type(const game_data* data, const std::string& id)
{
	if(data == nullptr) {
		return nullptr;
	}
	const auto it = data->unit_types.find(id);
	return it == data->unit_types.end() ? nullptr : &it->second;
}

/** The type in the gender a side or chooser names: female for "female", male for any other non-empty text. */
const unit_type& in_gender(const unit_type& type, const std::string& gender)
{
	// No gender given keeps the type as registered, without asking for a variant.
	if(gender.empty()) {
		return type;
	}
	return type.gender_variant(gender == "female" ? unit_race::FEMALE : unit_race::MALE);
}

/** Where a name of the form "&image=text" has its text; npos for a plain name. */
std::size_t icon_split(const std::string& name)
{
	// For "&elf.png=Elves" the result is 8, the place of the '=', and the text starts one past it.
	// A name that starts with '&' but has no '=' also gives npos, so callers treat it as plain.
	if(name.empty() || name[0] != '&') {
		return std::string::npos;
	}
	return name.find('=');
}

/** An int attribute minus one, without the overflow a hostile INT_MIN would cause. */
int number_minus_one(const std::string& text)
{
	// "3" gives 2. Empty or unreadable text counts as 0 and gives -1, so callers must expect a
	// negative number.
	const int n = lexical_cast_default<int>(text, 0);
	return n == INT_MIN ? INT_MIN : n - 1;
}

} // namespace

int side_colour_number(const config& side)
{
	// The result is 0-based because get_color_string counts from 0: side "3" without a colour
	// gives 2. The order of the attempts matters: a registered id is looked up before the text is
	// parsed as a colour list, and a plain number comes last.
	const std::string& colour = side["colour"].str();
	if(colour.empty()) {
		return number_minus_one(side["side"].str());
	}
	// The host may send any colour list in every diff: reading one must not
	// register it, or the process-wide table grows for as long as the game is joined.
	const auto known = game_config::color_ranges.find(colour);
	if(known != game_config::color_ranges.end()) {
		return known->second.team_index() - 1;
	}
	try {
		// The range is a temporary, used for its team index and dropped at once. string2rgb
		// signals text it can't read by throwing, which leads to the numeric reading below.
		return color_range(string2rgb(colour)).team_index() - 1;
	} catch(const bad_lexical_cast&) {
		return number_minus_one(colour);
	}
}

// The leader preview pane

wait::leader_preview_pane::leader_preview_pane(display& disp, const game_data* data,
	const config::child_list& side_list)
	: gui::preview_pane(disp.video())
	, side_list_(side_list)
	, leader_combo_(disp, std::vector<std::string>())
	, gender_combo_(disp, std::vector<std::string>())
	, leaders_(side_list_, data, &leader_combo_, &gender_combo_)
	, data_(data)
{
	// Off screen until the dialog places it.
	set_location(SDL_Rect{-260, -370, 260, 370});
}

void wait::leader_preview_pane::set_selection(int index)
{
	// The leader list has to be rebuilt before the gender list, because the genders offered depend
	// on the leader that is then selected.
	selection_ = index;
	leaders_.update_leader_list(index);
	leaders_.update_gender_list(leaders_.get_leader());
	set_dirty();
}

std::vector<events::handler*> wait::leader_preview_pane::handler_members()
{
	return {&leader_combo_, &gender_combo_};
}

void wait::leader_preview_pane::process_event()
{
	// Both boxes must report: a change left unread would be seen on the next pass.
	const bool leader_changed = leader_combo_.changed();
	const bool gender_changed = gender_combo_.changed();
	if(leader_changed || gender_changed) {
		// A new leader can change which genders are on offer, so the gender list is rebuilt from
		// the leader now chosen, even when only the gender box reported a change.
		leaders_.set_leader_combo(&leader_combo_);
		leaders_.update_gender_list(leaders_.get_leader());
		set_dirty();
	}
}

std::string wait::leader_preview_pane::get_selected_leader() const
{
	return leaders_.get_leader();
}

std::string wait::leader_preview_pane::get_selected_gender() const
{
	return leaders_.get_gender();
}

std::string wait::leader_preview_pane::faction_name(const config& faction)
{
	const std::string& name = faction["faction"].str();
	// Both "random" and an id the registry lacks end here, and draw_contents then leaves the
	// picture out.
	const std::size_t split = icon_split(name);
	return split == std::string::npos ? name : name.substr(split + 1);
}

std::string wait::leader_preview_pane::recruit_names(const config& faction, const game_data* data)
{
	std::string text;
	// The separator depends on the text so far, not on the position in the list. If the first id
	// is unknown and the next two are known, the result is still "A, B" with no leading comma. A
	// null registry knows no id and gives an empty string.
	for(const std::string& id :
		utils::split(faction["recruit"].str(), ',', utils::REMOVE_EMPTY | utils::STRIP_SPACES)) {
		if(const unit_type* type = find_type(data, id)) {
			text += (text.empty() ? "" : ", ") + type->get_cfg()["name"].str();
		}
	}
	return text;
}

std::string wait::leader_preview_pane::leader_image() const
{
	const std::string leader = leaders_.get_leader();
	const unit_type* type = leader == "random" ? nullptr : find_type(data_, leader);
	if(type == nullptr) {
		return std::string();
	}
	// "null" is turned into an empty gender here because in_gender would read it as any other
	// non-empty text and pick the male variant.
	const unit_type& shown = in_gender(*type, leaders_.get_gender() == "null" ? "" : leaders_.get_gender());
	// An image "a.png" with flag colour "magenta" becomes "a.png~RC(magenta>1)".
	return shown.get_cfg()["image"].str() + "~RC(" + shown.flag_rgb() + ">1)";
}

void wait::leader_preview_pane::draw_contents()
{
	restore_background();
	const SDL_Rect& loc = location();
	// A margin of 10 pixels on every side: a pane 260 wide leaves 240. The clamp to 0 keeps a pane
	// narrower than 20 from wrapping round to a huge unsigned width.
	const SDL_Rect area{static_cast<Sint16>(loc.x + 10), static_cast<Sint16>(loc.y + 10),
		static_cast<Uint16>(std::max(0, loc.w - 20)), static_cast<Uint16>(std::max(0, loc.h - 20))};
	CVideo& video = screen();
	surface screen_surface = video.get_surface();
	const clip_rect_setter clipper(screen_surface, area);
	// The background is already restored, so an index outside the list leaves an empty pane
	// instead of the previous faction's details.
	if(selection_ < 0 || static_cast<std::size_t>(selection_) >= side_list_.size()) {
		return;
	}
	const config& faction = *side_list_[static_cast<std::size_t>(selection_)];

	const std::string image = leader_image();
	if(!image.empty()) {
		const surface picture = image::get_image(image::locator(image), image::UNSCALED);
		if(!picture.null()) {
			video.blit_surface(area.x, area.y, picture);
		}
	}
	font::draw_text(&video, area, 16, pane_text_colour, faction_name(faction), area.x + 110, area.y + 60);
	const SDL_Rect leader_rect =
		font::draw_text(&video, area, 12, pane_text_colour, _("Leader: "), area.x, area.y + 110);
	// Signed: the box may be taller than the text.
	const int leader_h = leader_rect.h, gender_box_h = static_cast<int>(gender_combo_.height());
	// Centres the box on its label. With a label 14 high and a box 20 high the offset is (14 - 20)
	// / 2 = -3, so the box starts 3 pixels above the text; unsigned arithmetic would wrap here.
	const int combo_offset = (leader_h - static_cast<int>(leader_combo_.height())) / 2;
	const SDL_Rect gender_rect =
		font::draw_text(&video, area, 12, pane_text_colour, _("Gender: "), area.x, leader_rect.y + 30 + combo_offset);
	font::draw_wrapped_text(&video, area, 12, pane_text_colour, _("Recruits: ") + recruit_names(faction, data_), area.x,
		area.y + 162 + combo_offset, area.w);

	// Both boxes start 16 pixels past the leader label, so they line up with each other whatever
	// the width of the gender label.
	const int combo_x = leader_rect.x + leader_rect.w + 16;
	// The boxes were made from empty lists: they take the pane's width beside the labels, so that
	// leaders whose names begin alike ("Ysk Gravewright", "Ysk Glimmer") stay apart.
	const unsigned combo_w = static_cast<unsigned>(std::max(0, area.x + static_cast<int>(area.w) - combo_x));
	for(gui::combo* box : {&leader_combo_, &gender_combo_}) {
		// Resizes only on a real difference, so a redraw at an unchanged width leaves the boxes'
		// size alone.
		if(box->width() != combo_w) {
			box->set_size(combo_w, box->height());
		}
	}
	leader_combo_.set_location(combo_x, leader_rect.y + combo_offset);
	gender_combo_.set_location(combo_x, gender_rect.y + (static_cast<int>(gender_rect.h) - gender_box_h) / 2);
}

// The wait screen

wait::wait(display& disp, const config& game_config, const game_data& data, lobby_chat& chat, config& gamelist)
	: ui(disp, _("Game Lobby"), game_config, chat, gamelist)
	, cancel_button_(disp.video(), _("Cancel"))
	, start_label_(disp.video(), _("Waiting for game to start..."), 12, SDL_Color{187, 187, 187, 0})
	, game_menu_(disp.video(), std::vector<std::string>(), false, -1, -1, nullptr, nullptr)
	, data_(data)
{
	game_menu_.set_numeric_keypress_selection(false);
	// The base placed its own widgets before these existed.
	set_location(location());
	gamelist_updated(true);
}

wait::~wait() = default;

void wait::process_event()
{
	if(cancel_button_.pressed()) {
		set_result(QUIT);
	}
}

void wait::hide_children(bool hide)
{
	ui::hide_children(hide);
	cancel_button_.hide(hide);
	game_menu_.hide(hide);
}

void wait::layout_children(const SDL_Rect& rect)
{
	ui::layout_children(rect);
	const SDL_Rect ca = client_area();
	const int title_h = title().height();
	// What remains between the title and the button, less a gap of 10: a height of 500 with a
	// title of 20 and a button of 25 gives 445. The clamp matters because the value is cast to
	// unsigned below, where a negative height would become enormous.
	const int menu_h = std::max(0, static_cast<int>(ca.h) - static_cast<int>(cancel_button_.height()) - title_h - 10);
	game_menu_.set_location(ca.x, ca.y + title_h);
	game_menu_.set_size(ca.w, static_cast<unsigned>(menu_h));
	game_menu_.set_max_width(ca.w);
	game_menu_.set_max_height(menu_h);
	cancel_button_.set_location(ca.x + ca.w - static_cast<int>(cancel_button_.width()),
		ca.y + ca.h - static_cast<int>(cancel_button_.height()));
	start_label_.set_location(ca.x, ca.y + ca.h - static_cast<int>(cancel_button_.height()) + 4);
}

void wait::process_network_data(const config& data, const network::connection sock)
{
	ui::process_network_data(data, sock);

	const std::string& message = data["message"].str();
	// Shown before "failed" is examined, so a player who is turned away reads the reason before
	// the screen ends.
	if(!message.empty()) {
		gui::show_dialog(disp(), surface(), _("Response"), message, gui::dialog::OK_ONLY);
	}
	if(data["failed"] == "yes") {
		set_result(QUIT);
		return;
	}

	// One document takes at most one of these branches, and the first match wins: with both
	// stop_updates and start_game present, only the stop is acted on.
	if(data.child("stop_updates") != nullptr) {
		stop_updates_ = true;
	} else if(data.child("start_game") != nullptr) {
		INF_LOG(lg::log_domain_network) << "received start_game message\n";
		set_result(PLAY);
	} else if(data.child("leave_game") != nullptr) {
		set_result(QUIT);
	} else if(const config* diff = data.child("scenario_diff")) {
		INF_LOG(lg::log_domain_network) << "received diff for scenario... applying...\n";
		// A difference that does not fit leaves the level as it was: the error ends the screen.
		config patched = level_;
		patched.apply_diff(*diff);
		// Reached only when apply_diff did not throw. The swap hands over the patched tree without
		// a second copy.
		level_.swap(patched);
		generate_menu();
	} else if(data.child("side") != nullptr) {
		// A document with sides is a complete level and replaces the old one, so later diffs apply
		// to this new base.
		level_ = data;
		INF_LOG(lg::log_domain_network) << "got some sides. Current number of sides = "
										<< level_.get_children("side").size() << "," << data.get_children("side").size()
										<< "\n";
		generate_menu();
	}
}

void wait::generate_menu()
{
	// Only the display freezes. level_ still takes diffs and whole levels after the stop, so
	// start_game works from the latest one.
	if(stop_updates_) {
		return;
	}
	std::vector<std::string> details;
	std::vector<std::string> player_names;
	for(const config* side_ptr : level_.get_children("side")) {
		const config& side = *side_ptr;
		// Sides are listed unless they say "no"; a side without the attribute gets a row.
		if(side["allow_player"] == "no") {
			continue;
		}
		const std::string& description = side["user_description"].str();
		std::string name = side["name"].str();
		std::string leader_type = side["type"].str();
		const std::string& gender = side["gender"].str();
		// The first unit that can recruit overrides the side's own "type". Without such a unit
		// that type stands.
		for(const config* u : side.get_children("unit")) {
			if(utils::parse_bool((*u)["canrecruit"].str(), false)) {
				leader_type = (*u)["type"].str();
				break;
			}
		}
		if(!side["description"].str().empty()) {
			player_names.push_back(side["description"].str());
		}

		std::string leader_name;
		std::string leader_image;
		// A random or unknown leader leaves leader_name empty and takes the random-choice picture,
		// so the row shows no name in brackets.
		const unit_type* type = leader_type == "random" ? nullptr : find_type(&data_, leader_type);
		if(type != nullptr) {
			const unit_type& shown = in_gender(*type, gender);
			leader_name = shown.get_cfg()["name"].str();
			leader_image = shown.get_cfg()["image"].str() + "~RC(" + shown.flag_rgb() + ">" + side["side"].str() + ")";
		} else {
			leader_image = random_choice_image;
		}

		// A faction name with its own icon shows the leader instead.
		const std::size_t split = icon_split(name);
		if(split != std::string::npos) {
			// Only the picture is swapped and the text is kept: "&old.png=Elves" becomes "&" +
			// leader_image + "=Elves".
			name = "&" + leader_image + "=" + name.substr(split + 1);
		}

		// Cells are joined by '='. Untranslated, side 2 held by Ann with faction Elves, leader
		// Lord, changes allowed, 100 gold, no income and team North gives "2.
		// =Ann=Elves=(Lord)=100 Gold==North=", followed by the colour markup.
		std::string row = side["side"].str() + ". " + '=';
		row += description + '=';
		row += name + '=';
		if(!leader_name.empty()) {
			row += _("(") + leader_name + _(")");
		}
		row += '=';
		if(side["allow_changes"] == "yes") {
			row += side["gold"].str() + " " + _("Gold") + '=';
		}
		const std::string& income = side["income"].str();
		const int income_amount = lexical_cast_default<int>(income, 0);
		// Zero, empty or unreadable income shows nothing. "3" is shown as "(Income +3)", while
		// "-2" brings its own sign and is shown as "(Income -2)".
		if(income_amount != 0) {
			row += _("(") + std::string(_("Income")) + " " + (income_amount > 0 ? _("+") : "") + income + _(")");
		}
		row += '=';
		row += side["user_team_name"].str() + '=';
		row += get_color_string(side_colour_number(side));
		details.push_back(row);
	}

	game_menu_.set_items(details, true, false);
	if(gamelist().child("user") == nullptr) {
		// Hosted directly by another game: no lobby lists the players.
		set_user_list(player_names, true);
	}
}

// Joining and starting

void wait::join_game(bool observe)
{
	for(;;) {
		// Each pass receives straight into level_, so nothing may rely on its content until the
		// loop has ended with a real level.
		const network::connection sock = dialogs::network_receive_dialog(disp(), _("Getting game data..."), level_, 0);
		if(sock == 0) {
			set_result(QUIT);
			return;
		}
		// Throws for a refusal, so it has to run before the document is examined as a level.
		check_response(sock, level_);
		if(level_.child("leave_game") != nullptr) {
			set_result(QUIT);
			return;
		}
		// Lobby traffic can come first: only the level has a version and sides.
		if(level_.values().count("version") != 0 && level_.child("side") != nullptr) {
			break;
		}
	}

	append_to_title(": " + level_["name"].str());

	if(!observe) {
		const config::child_list& sides_list = level_.get_children("side");
		if(sides_list.empty()) {
			throw config::error(_("No multiplayer sides available in this game"));
		}
		const std::string login = preferences::login();
		std::size_t side_num = 0;
		// A reserved seat is network-controlled, has no player described yet, and names this login
		// as its save_id or current player. If several match, the last one counts; if none does,
		// the index stays 0.
		for(std::size_t i = 0; i < sides_list.size(); ++i) {
			const config& sd = *sides_list[i];
			if(sd["controller"] == "network" && sd["description"].str().empty()
				&& (sd["save_id"].str() == login || sd["current_player"].str() == login)) {
				side_num = i;
			}
		}
		const config& own_side = *sides_list[side_num];

		// Only an explicit "no" skips the dialog; a side without the attribute still asks. An era
		// is therefore required only when there is something to choose.
		if(own_side["allow_changes"] != "no") {
			// The screen's widgets get no events while the dialog is open.
			const events::event_context dialog_context;
			const config* era = level_.child("era");
			if(era == nullptr) {
				throw config::error(_("No era information found."));
			}
			const config::child_list& possible_sides = era->get_children("multiplayer_side");
			if(possible_sides.empty()) {
				throw config::error(_("No multiplayer sides found"));
			}
			std::vector<std::string> choices;
			choices.reserve(possible_sides.size());
			// The rows keep the order of possible_sides. The dialog's result, the pane's selection
			// and the faction number sent to the host all rely on that shared index.
			for(const config* faction : possible_sides) {
				choices.push_back((*faction)["name"].str());
			}
			leader_preview_pane pane(disp(), &data_, possible_sides);
			std::vector<gui::preview_pane*> panes{&pane};
			const int res = gui::show_dialog(disp(), surface(), "", _("Choose your side:"), gui::dialog::OK_CANCEL,
				&choices, &panes);
			// A negative result means the dialog was cancelled. Nothing has been sent yet, so
			// leaving here announces no faction.
			if(res < 0) {
				set_result(QUIT);
				return;
			}
			config faction;
			config& change = faction.add_child("change_faction");
			change["name"] = login;
			// The faction travels as its 0-based position among the era's multiplayer sides:
			// picking the third row sends "2".
			change["faction"] = std::to_string(res);
			change["leader"] = pane.get_selected_leader();
			change["gender"] = pane.get_selected_gender();
			sides::send_data(faction, 0, true);
		}
	}

	// The level arrived through the receive dialog and not through process_network_data, so the
	// list has not been built from it yet. Observers and players without a choice get here too.
	generate_menu();
}

void wait::start_game()
{
	if(const config* stats = level_.child("statistics")) {
		// Cleared first, so that figures from an earlier game do not mix with those read from the
		// level. A level without statistics leaves the current ones untouched.
		statistics_clear();
		statistics_read(*stats);
	}
	const bool saved = level_["savegame"] == "yes";
	// A level with [player] is loaded directly as a game state. If that state names a scenario
	// other than "null", level_to_gamestate runs on it as well; a level without [player] goes
	// through that function alone.
	if(level_.child("player") != nullptr) {
		state_ = game_state(&data_, level_, false);
		if(!state_.scenario.empty() && state_.scenario != "null") {
			DBG_LOG(lg::log_domain_network) << "Falling back to loading the old way.\n";
			level_to_gamestate(level_, state_, saved);
		}
	} else {
		level_to_gamestate(level_, state_, saved);
	}

	if(const config* era = level_.child("era")) {
		// A saved game does not get the era's events added here; a fresh one does.
		if(!saved) {
			game_events::add_events(era->get_children("event"), "era_events");
		}
	}
	INF_LOG(lg::log_domain_network) << "starting game\n";
}

} // namespace mp
