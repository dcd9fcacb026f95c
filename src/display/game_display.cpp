/*
 * Keeps the game-specific state shown on top of the generic map display, such as side flags, the
 * unit in the sidebar, reach, route, item overlays and chat lines. Setters change this state and
 * mark hexes through invalidate, which spreads the mark to hexes that unit pictures reach into, or
 * raise a flag for a report. The sides, units and time of day are read from the objects handed to
 * the constructor. The nested engine view turns the engine's requests into calls on this same
 * display, converting colours and rectangles and checking dialog texts for valid UTF-8. Living
 * displays form a chain, so that instance returns the newest one.
 */
#include "display/game_display.hpp"

#include "base/config.hpp"
#include "base/game_config.hpp"
#include "base/log.hpp"
#include "map/map.hpp"
#include "media/animation_clock.hpp"
#include "media/events.hpp"
#include "media/floating_label.hpp"
#include "media/font.hpp"
#include "media/hotkeys.hpp"
#include "media/marked-up_text.hpp"
#include "media/sound.hpp"
#include "media/video.hpp"
#include "preferences/general.hpp"
#include "rules/actions.hpp"
#include "serialization/string_utils.hpp"
#include "serialization/unicode.hpp"
#include "sides/gamestatus.hpp"
#include "sides/team.hpp"
#include "units/unit.hpp"
#include "units/unit_map.hpp"
#include "units/unit_queries.hpp"
#include "widgets/dialog.hpp"
#include "widgets/kvl_event_dialog.hpp"

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <stdexcept>

namespace {

// Head of the chain linked through previous_instance_: the constructor pushes onto it and the
// destructor unlinks from it. Null while no display lives.
game_display* newest_display = nullptr;

// Nothing adds to it: the debug mode's per-turn reset empties it.
std::set<map_location> debug_highlights;

/** "image:ms,..." with 100 ms for a frame without its duration; a malformed duration reads as 0. */
std::vector<std::pair<std::string, int>> parse_flag_frames(const std::string& flag)
{
	// For example "a.png:50,b.png" gives (a.png, 50) and (b.png, 100). With more than one colon in
	// a part, the first piece is the image and the last one the duration.
	std::vector<std::pair<std::string, int>> frames;
	for(const std::string& part : utils::split(flag)) {
		const std::vector<std::string> pieces = utils::split(part, ':');
		// The splitter leaves a part of blanks alone: it names no image either.
		if(pieces.empty() || pieces.front().find_first_not_of(" \t\r\n") == std::string::npos) {
			continue;
		}
		int ms = 100;
		if(pieces.size() >= 2) {
			ms = std::atoi(pieces.back().c_str());
			// atoi stops at the first non-digit: "x" is 0, as is anything negative.
			ms = std::max(ms, 0);
		}
		frames.emplace_back(pieces.front(), ms);
	}
	return frames;
}

/** Whether @a text is whole UTF-8. */
bool valid_utf8(const std::string& text)
{
	// Stepping the iterator does the whole check, since it throws at a malformed sequence, so the
	// loop body stays empty.
	try {
		for(utils::utf8_iterator i(text), end = utils::utf8_iterator::end(text); i != end; ++i) {
		}
	} catch(const utils::invalid_utf8_exception&) {
		return false;
	}
	return true;
}

// Unpacks a colour held as 0xRRGGBB: 0x336699 becomes red 51, green 102, blue 153. Bits above the
// lowest 24 are ignored, and alpha comes only from the second argument.
SDL_Color to_sdl(rgb_color c, Uint8 a = 255)
{
	return SDL_Color{static_cast<Uint8>((c >> 16) & 0xFF), static_cast<Uint8>((c >> 8) & 0xFF),
		static_cast<Uint8>(c & 0xFF), a};
}

} // namespace

// The hooks units draw and animate through.

game_display_hooks::game_display_hooks(game_display& disp)
	: unit_animation_hooks(animation_board{&disp.get_map(), &disp.units_}), disp_(disp)
{
}

bool game_display_hooks::idle_anim() const
{
	return disp_.idle_anim();
}

int game_display_hooks::idle_anim_rate() const
{
	return preferences::idle_anim_rate();
}

void game_display_hooks::invalidate(const map_location& loc)
{
	disp_.invalidate(loc);
}

bool game_display_hooks::show_standing_animations() const
{
	return preferences::show_standing_animations();
}

// Construction.

game_display::game_display(unit_map& units, CVideo& video, const gamemap& map, const gamestatus& status,
	const std::vector<team>& teams, const config& theme_cfg, const config& cfg, const config& level)
	: display(video, map, theme_cfg, cfg, level)
	, units_(units)
	, temp_unit_loc_(map_location::null_location)
	, attack_indicator_src_(map_location::null_location)
	, attack_indicator_dst_(map_location::null_location)
	, status_(status)
	, teams_(teams)
	, level_(level)
	, displayedUnitHex_(map_location::null_location)
	, previous_instance_(newest_display)
{
	// Set before the rest of the body runs, so instance already returns this object while the
	// flags are being built.
	newest_display = this;

	std::vector<std::string> side_colors;
	side_colors.reserve(teams_.size());
	// Name of the colour range in the flag picture that is recoloured for each side. With the
	// fallback and a side colour of "2", the locator's modification string becomes
	// "~RC(flag_green>2)".
	const std::string flag_key = game_config::flag_rgb.empty() ? "flag_green" : game_config::flag_rgb;
	for(std::size_t i = 0; i < teams_.size(); ++i) {
		// Sides are numbered from 1 while teams_ is indexed from 0, so teams_[0] asks for the
		// colour of side 1.
		const std::string colour = team::side_colour_id(static_cast<int>(i) + 1);
		side_colors.push_back(colour);
		std::string flag = teams_[i].flag();
		if(flag.empty()) {
			flag = game_config::flag_image;
		}
		INF_LOG(lg::log_domain_display) << "Adding flag for team " << i << " from animation " << flag << "\n";

		animated<image::locator> anim;
		for(const auto& frame : parse_flag_frames(flag)) {
			anim.add_frame(frame.second, image::locator(frame.first, "~RC(" + flag_key + ">" + colour + ")"));
		}
		// Out of step between sides; a flag without duration (no frames, or all
		// of 0 ms) has no period to draw a start from and starts at 0.
		const int end = anim.get_end_time();
		// The remainder keeps the start within 0 to end - 1, for example 0 to 399 for an end of
		// 400. The test on end also prevents a division by zero.
		anim.start_animation(end > 0 ? std::rand() % end : 0, true);
		// A flag is pushed for each side, even one without frames, so an index into flags_ is also
		// an index into teams_.
		flags_.push_back(std::move(anim));
	}
	image::set_team_colors(&side_colors);

	surface screen = video.get_surface();
	if(!screen.null()) {
		SDL_FillRect(screen.get(), nullptr, SDL_MapRGB(screen->format, 0, 0, 0));
	}
}

game_display::~game_display()
{
	// Chat labels and haloes are held outside this object and known here only by handle, so they
	// have to be released now or they would outlive the display.
	prune_chat_messages(true);
	for(auto& o : overlays_) {
		halo::remove(o.second.halo_handle);
	}
	// The temporary unit belongs to whoever placed it: its haloes are cleared, but it is not
	// deleted.
	if(temp_unit_ != nullptr) {
		temp_unit_->clear_haloes();
	}
	for(unit_map::iterator u = units_.begin(); u != units_.end(); ++u) {
		u->second.clear_haloes();
	}
	// The newest living display stays published; one destroyed out of order
	// is taken out of the chain so that no display hands back a dead one.
	if(newest_display == this) {
		newest_display = previous_instance_;
	} else {
		// With a chain of C, B, A and C the newest, destroying B makes C point to A. Destroying C
		// later then publishes A.
		for(game_display* d = newest_display; d != nullptr; d = d->previous_instance_) {
			if(d->previous_instance_ == this) {
				d->previous_instance_ = previous_instance_;
				break;
			}
		}
	}
}

game_display* game_display::instance()
{
	return newest_display;
}

// State of play.

void game_display::begin_game()
{
	in_game_ = true;
	create_buttons();
	invalidate_all();
}

void game_display::set_game_mode(int mode)
{
	if(mode != game_mode_) {
		game_mode_ = mode;
		invalidate_all();
	}
}

void game_display::set_team(std::size_t teamindex, bool observe)
{
	// Checked before anything is assigned, so a bad index leaves the current team and the
	// viewpoint as they were.
	if(teamindex >= teams_.size()) {
		throw std::logic_error("teamindex < teams_.size()");
	}
	// Set for observers too: visible_unit and current_team_name go on using this team even when
	// the viewpoint is null.
	currentTeam_ = teamindex;
	if(observe) {
		set_viewpoint(nullptr);
		labels().set_team(nullptr);
	} else {
		set_viewpoint(&teams_[teamindex]);
		labels().set_team(&teams_[teamindex]);
	}
	// Comes last, so that the labels are worked out for the team set just above.
	labels().recalculate_labels();
}

void game_display::set_playing_team(std::size_t teamindex)
{
	if(teamindex >= teams_.size()) {
		throw std::logic_error("teamindex < teams_.size()");
	}
	// Independent of currentTeam_: a change of the playing side moves neither the viewpoint nor
	// the team whose labels are shown.
	activeTeam_ = teamindex;
	invalidate_game_status_ = true;
}

std::string game_display::current_team_name() const
{
	return currentTeam_ < teams_.size() ? teams_[currentTeam_].team_name() : std::string();
}

void game_display::scroll_to_leader(unit_map& units, int side, scroll_type mode)
{
	const unit_map::iterator leader = find_leader(units, side);
	// A side without a leader leaves the view where it is. The search uses the map passed in, so
	// the result must be compared with the end of that map and not of units_.
	if(leader != units.end()) {
		scroll_to_tile(leader->first, mode, true);
	}
}

// Units on the map.

const unit* game_display::visible_unit(const map_location& loc) const
{
	// The lookup takes a side number counted from 1, hence the added one. The result points to the
	// unit itself, so it must not be kept once that unit may have left the map; null means the
	// current team sees no unit there.
	const unit_map::const_iterator u = find_visible_unit(units_, loc, map_, teams_, static_cast<int>(currentTeam_) + 1);
	return u == units_.end() ? nullptr : &u->second;
}

void game_display::place_temporary_unit(unit& u, const map_location& loc)
{
	// Only the address is kept, so the unit must stay alive until remove_temporary_unit is called
	// or another one is placed.
	temp_unit_ = &u;
	temp_unit_loc_ = loc;
	invalidate(loc);
}

void game_display::remove_temporary_unit()
{
	if(temp_unit_ == nullptr) {
		return;
	}
	// Must run while temp_unit_ is still set: invalidate asks the unit which hexes it overlaps,
	// and without that the parts drawn outside its own hex would not be marked.
	invalidate(temp_unit_loc_);
	temp_unit_->clear_haloes();
	temp_unit_ = nullptr;
}

void game_display::display_unit_hex(const map_location& hex)
{
	// A hex with no visible unit changes nothing, so the sidebar keeps the unit it had.
	if(visible_unit(hex) != nullptr) {
		displayedUnitHex_ = hex;
		invalidateUnit_ = true;
	}
}

void game_display::clear_displayed_unit()
{
	displayedUnitHex_ = map_location::null_location;
	// Drops a pending refresh as well, since the reports are emptied directly below.
	invalidateUnit_ = false;
	// Relies on the unit reports lying next to each other in the enumeration, from the description
	// to the profile. A report type inserted between them is cleared too.
	for(int r = reports::UNIT_DESCRIPTION; r <= reports::UNIT_PROFILE; ++r) {
		refresh_report(static_cast<reports::TYPE>(r), reports::report());
	}
}

void game_display::invalidate_unit_after_move(const map_location& src, const map_location& dst)
{
	// Keeps the sidebar on the same unit when it moves. Moves of other units have no effect here.
	if(src == displayedUnitHex_) {
		displayedUnitHex_ = dst;
		invalidateUnit_ = true;
	}
}

// Attack indicator, reach and route.

void game_display::set_attack_indicator(const map_location& src, const map_location& dst)
{
	if(attack_indicator_src_ == src && attack_indicator_dst_ == dst) {
		return;
	}
	// The old pair is marked before the fields are overwritten and the new pair after, so the
	// indicator is both erased from where it was and drawn where it now is.
	invalidate(attack_indicator_src_);
	invalidate(attack_indicator_dst_);
	attack_indicator_src_ = src;
	attack_indicator_dst_ = dst;
	invalidate(attack_indicator_src_);
	invalidate(attack_indicator_dst_);
}

void game_display::clear_attack_indicator()
{
	set_attack_indicator(map_location::null_location, map_location::null_location);
}

void game_display::highlight_reach(const paths& paths_list)
{
	unhighlight_reach();
	highlight_another_reach(paths_list);
}

void game_display::highlight_another_reach(const paths& paths_list)
{
	// Counts how many of the highlighted reaches contain a hex: one found in two path lists added
	// one after the other ends at 2. highlight_reach clears the map first, so its counts start
	// again from nothing.
	for(const auto& r : paths_list.routes) {
		++reach_map_[r.first];
	}
	reach_map_changed_ = true;
}

void game_display::unhighlight_reach()
{
	reach_map_.clear();
	reach_map_changed_ = true;
}

void game_display::set_route(const paths::route* route)
{
	// The steps of the old route are marked before it is replaced, as they are unknown afterwards.
	// The new one is copied, so the caller's route need not live on; null clears the route.
	for(const map_location& loc : route_.steps) {
		invalidate(loc);
	}
	if(route != nullptr) {
		route_ = *route;
	} else {
		route_.steps.clear();
		route_.turn_waypoints.clear();
	}
	for(const map_location& loc : route_.steps) {
		invalidate(loc);
	}
}

// Item overlays.

void game_display::add_overlay(const map_location& loc, const std::string& img, const std::string& halo)
{
	// The halo is centred on the hex, half a hex right of and below its top left corner: 36 pixels
	// each way for a hex size of 72. A handle of 0 stands for an item without a halo.
	const int x = get_location_x(loc) + hex_size() / 2;
	const int y = get_location_y(loc) + hex_size() / 2;
	// An item without a halo makes none: a halo of no pictures would ask for a picture of no name each frame.
	const int handle = halo.empty() ? 0 : halo::add(x, y, halo, loc, halo::UPRIGHT, true);
	// A multimap keeps equal keys in insertion order: later items lie on top.
	overlays_.emplace(loc, item_overlay(img, halo, handle));
}

void game_display::remove_overlay(const map_location& loc)
{
	// Takes away all items on the hex at once. The haloes go first, because erasing the entries
	// loses their handles.
	const auto range = overlays_.equal_range(loc);
	for(auto i = range.first; i != range.second; ++i) {
		halo::remove(i->second.halo_handle);
	}
	overlays_.erase(range.first, range.second);
}

void game_display::write_overlays(config& cfg) const
{
	// The halo handle is left out, as it means something only to the running display. Items
	// sharing a hex are written in the order they were added, which preserves their stacking.
	for(const auto& o : overlays_) {
		config& item = cfg.add_child("item");
		o.first.write(item);
		item["image"] = o.second.image;
		item["halo"] = o.second.halo;
	}
}

// Floating text.

void game_display::note_observer(const std::string& name)
{
	// A name already listed still passes when the list is full, so hearing of the same observer
	// again logs no warning. The length limit counts bytes, not characters.
	if(name.empty() || name.size() > max_observer_name_bytes
		|| (observers_.size() >= max_observers && observers_.count(name) == 0)) {
		WRN_LOG(lg::log_domain_display) << "observer not listed: a full list or a name no player has\n";
		return;
	}
	observers_.insert(name);
}

void game_display::reset_debug_highlights()
{
	debug_highlights.clear();
}

// Overridden operations of the display.

void game_display::select_hex(map_location hex)
{
	// A fogged hex on the map cannot be selected. Negative coordinates skip the fog test, so a
	// location off the map still reaches the base class.
	if(hex.x >= 0 && hex.y >= 0 && fogged(hex)) {
		return;
	}
	display::select_hex(hex);
	display_unit_hex(hex);
}

void game_display::highlight_hex(map_location hex)
{
	// Only the pointer coming onto a hex changes the unit shown: one that stays
	// where it was keeps what a fight or a move put in the sidebar.
	if(hex == mouseover_hex_) {
	} else if(visible_unit(hex) != nullptr) {
		displayedUnitHex_ = hex;
		invalidateUnit_ = true;
	} else if(visible_unit(mouseover_hex_) != nullptr && units_.find(selected_hex_) != units_.end()) {
		// Back to the selected unit once the mouse leaves another one.
		displayedUnitHex_ = selected_hex_;
		invalidateUnit_ = true;
	}
	// Follows the tests above because they need the hex the pointer was on before this call.
	display::highlight_hex(hex);
	invalidate_game_status_ = true;
}

void game_display::invalidate(const map_location& loc)
{
	// With the whole map already due for redrawing, single hexes need no tracking.
	if(invalidate_all_pending_) {
		return;
	}
	if(!invalidated_.insert(loc).second) {
		return;
	}
	// The set's duplicate test ends the recursion: each hex is expanded once.
	const unit_map::iterator u = units_.find(loc);
	if(u != units_.end()) {
		// A unit's picture can reach beyond its own hex, so each hex it overlaps has to be redrawn
		// along with it.
		for(const map_location& o : u->second.overlaps(loc)) {
			invalidate(o);
		}
	}
	// The temporary unit is held apart from units_, so the lookup above does not find it and it
	// needs the same treatment here.
	if(temp_unit_ != nullptr && temp_unit_loc_ == loc) {
		for(const map_location& o : temp_unit_->overlaps(loc)) {
			invalidate(o);
		}
	}
	// Now the opposite direction: a unit next door may reach into this hex. If a unit on A
	// overlaps B, marking B marks A, which in turn marks the other hexes that unit overlaps.
	map_location adjacent[6];
	hex_neighbours(loc, adjacent);
	for(const map_location& a : adjacent) {
		const unit_map::iterator n = units_.find(a);
		if(n != units_.end()) {
			const std::set<map_location> over = n->second.overlaps(a);
			if(over.count(loc) != 0) {
				invalidate(a);
			}
		}
		if(temp_unit_ != nullptr && temp_unit_loc_ == a) {
			const std::set<map_location> over = temp_unit_->overlaps(a);
			if(over.count(loc) != 0) {
				invalidate(temp_unit_loc_);
			}
		}
	}
}

// Chat lines.

void game_display::add_chat_message(std::time_t time, const std::string& speaker, int side, const std::string& message,
	display_interface::chat_message_type type, bool bell)
{
	static const std::string whisper_prefix = "whisper: ";
	// "whisper: Bob" gives the sender "Bob", so the ignore and friend checks see the bare name.
	// The line itself still shows the speaker with the prefix.
	const bool whisper = speaker.compare(0, whisper_prefix.size(), whisper_prefix) == 0;
	const std::string sender = whisper ? speaker.substr(whisper_prefix.size()) : speaker;
	if(!preferences::show_lobby_join(sender, message) || preferences::is_ignored(sender)) {
		return;
	}

	// The first matching case decides the sound: a message naming the player's login gets the
	// highlight sound even when a friend sent it.
	if(bell) {
		// An observer hears a private message as public unless it is marked a whisper.
		if(type == display_interface::MESSAGE_PRIVATE && (!is_observer() || whisper)) {
			sound::play_ui_sound(game_config::sounds::chat_highlight);
		} else if(utils::word_match(message, preferences::login())) {
			sound::play_ui_sound(game_config::sounds::chat_highlight);
		} else if(preferences::is_friend(sender)) {
			sound::play_ui_sound(game_config::sounds::chat_friend);
		} else if(sender == "server") {
			sound::play_ui_sound(game_config::sounds::server_message);
		} else {
			sound::play_ui_sound(game_config::sounds::chat_message);
		}
	}

	static const std::string me = "/me ";
	// "/me waves" from Bob is shown as "<Bob waves>", all in the speaker's colour; an ordinary
	// message "hi" is shown as "<Bob>" followed by "hi".
	const bool action = message.compare(0, me.size(), me) == 0;
	const std::string text = action ? message.substr(me.size()) : message;

	// Checked first: the wrapping would keep only the valid start.
	if(!valid_utf8(text)) {
		ERR_LOG(lg::log_domain_engine) << "Invalid utf-8 found, chat message is ignored.\n";
		return;
	}
	const SDL_Rect rect = map_outside_area();
	// The height is capped at the map's: a peer's megabyte message would
	// otherwise become one giant label.
	const std::string wrapped =
		word_wrap_text(text, 12, std::max(1, rect.w * 3 / 4), std::max(1, static_cast<int>(rect.h)));

	// The new line goes below those already there: with two lines of 15 pixels each it starts at
	// 10 + 15 + 15 = 40.
	int ypos = 10;
	for(const chat_line& line : chat_messages_) {
		ypos += font::get_floating_label_rect(line.handle).h;
	}
	SDL_Color speaker_colour{255, 255, 255, 255};
	// A side below 1 means the speaker belongs to none, and the name stays white.
	if(side >= 1) {
		// The side's colour, raised to be read on the line's dark box over the map.
		speaker_colour = to_sdl(readable_on(team::side_colour_range(side).mid(), font::backdrop_chat));
	}
	SDL_Color message_colour{255, 255, 255, 255};

	std::string speaker_text = preferences::get_chat_timestamp(time);
	std::string message_text;
	const char open = type == display_interface::MESSAGE_PRIVATE ? '*' : '<';
	const char close = type == display_interface::MESSAGE_PRIVATE ? '*' : '>';
	if(action) {
		speaker_text += open + speaker + " " + wrapped + close;
		// The text is already in the speaker's label, but a second label is still made, so each
		// chat line owns a pair of handles.
		message_text = " ";
		message_colour = speaker_colour;
	} else {
		speaker_text += open + speaker + close;
		message_text = wrapped;
	}

	const SDL_Color box{0, 0, 0, 140};
	// The lifetime passed is -1; chat lines are taken down by prune_chat_messages, which has to
	// move up the remaining ones as well.
	const int speaker_handle = font::add_floating_label(speaker_text, 12, speaker_colour, rect.x + 10, rect.y + ypos, 0,
		0, -1, rect, font::left_aligned, &box, 5);
	// Placed where the speaker's label ends, so that label must exist first for its width to be
	// measured.
	const int message_handle = font::add_floating_label(message_text, 12, message_colour,
		rect.x + 10 + font::get_floating_label_rect(speaker_handle).w, rect.y + ypos, 0, 0, -1, rect,
		font::left_aligned, &box, 5);
	chat_messages_.push_back(chat_line{speaker_handle, message_handle, static_cast<Uint32>(events::get_ticks())});
	prune_chat_messages(false);
}

void game_display::prune_chat_messages(bool remove_all)
{
	const Uint32 now = static_cast<Uint32>(events::get_ticks());
	const int max_lines = preferences::chat_lines();
	while(!chat_messages_.empty()) {
		// The oldest line is at the front, so the loop can stop at the first one that may stay.
		// With a limit of 5 and 6 fresh lines, one is removed.
		const chat_line& old = chat_messages_.front();
		// The subtraction is unsigned: created at 100 with the clock at 40, it yields 4294967236
		// and not -60. The second test keeps such a line from counting as expired.
		const bool expired = now - old.created_at > chat_message_lifetime && now > old.created_at;
		if(!remove_all && !expired && static_cast<int>(chat_messages_.size()) <= max_lines) {
			break;
		}
		// Measured before the label is removed, and before the erase below ends the life of the
		// reference.
		const int h = font::get_floating_label_rect(old.handle).h;
		font::remove_floating_label(old.speaker_handle);
		font::remove_floating_label(old.handle);
		chat_messages_.erase(chat_messages_.begin());
		// The lines left over move up by the height removed, which closes the gap and keeps the
		// sum of heights in add_chat_message true to the screen.
		for(const chat_line& line : chat_messages_) {
			font::move_floating_label(line.speaker_handle, 0, -h);
			font::move_floating_label(line.handle, 0, -h);
		}
	}
}

// Time of day.

void game_display::new_turn()
{
	const time_of_day tod = status_.get_time_of_day();
	// The first turn has no earlier time of day to fade from, so it goes straight to the final
	// draw.
	if(!first_turn_) {
		const time_of_day old = status_.get_previous_time_of_day();
		if(old.image_mask != tod.image_mask) {
			const surface old_mask = old.image_mask.empty()
										 ? surface()
										 : image::get_image(image::locator(old.image_mask), image::SCALED_TO_ZOOM);
			const surface new_mask = tod.image_mask.empty()
										 ? surface()
										 : image::get_image(image::locator(tod.image_mask), image::SCALED_TO_ZOOM);
			// 10 steps at speed 1 and 5 at speed 2. Above speed 10 the result is 0 and the fade is
			// skipped.
			const int niterations = static_cast<int>(10 / turbo_speed());
			int starting_ticks = static_cast<int>(events::get_ticks());
			for(int i = 0; i != niterations; ++i) {
				if(!old_mask.null()) {
					// The old mask fades out while the new one fades in: in 10 steps the old has
					// 256, 128 and 26 at steps 0, 5 and 9, and the new has 0, 128 and 230.
					const int proportion = 256 - (i * 256) / niterations;
					tod_hex_mask1_ = adjust_surface_alpha(old_mask, proportion);
				}
				if(!new_mask.null()) {
					const int proportion = (i * 256) / niterations;
					tod_hex_mask2_ = adjust_surface_alpha(new_mask, proportion);
				}
				invalidate_all();
				draw(true, false);
				const int cur_ticks = static_cast<int>(events::get_ticks());
				// Steps are timed against a schedule 30 ms apart and not by a fixed pause, so the
				// time spent drawing is taken off the wait, and a late step does not wait at all.
				if(cur_ticks < starting_ticks) {
					events::delay(static_cast<Uint32>(starting_ticks - cur_ticks));
				}
				starting_ticks += 30;
			}
		}
		// The blended masks serve only the fade and are dropped before the final draw.
		tod_hex_mask1_ = surface();
		tod_hex_mask2_ = surface();
	}
	first_turn_ = false;
	// Applied after the fade, then followed by a redraw of everything, since the colours of the
	// whole map change.
	image::set_colour_adjustment(tod.red, tod.green, tod.blue);
	invalidate_all();
	draw(true, false);
}

void game_display::adjust_colours(int r, int g, int b)
{
	const time_of_day tod = status_.get_time_of_day();
	// The offsets are added to the current time of day, not to earlier offsets: passing 20 for red
	// twice still gives only 20 more, and three zeros restore the plain colours.
	image::set_colour_adjustment(tod.red + r, tod.green + g, tod.blue + b);
}

// The engine's interface.

void game_display::engine_view::add_chat_message(std::time_t time, const std::string& speaker, int side,
	const std::string& message, chat_message_type type, bool bell)
{
	disp_.add_chat_message(time, speaker, side, message, type, bell);
}

void game_display::engine_view::recalculate_labels_shroud()
{
	disp_.labels().recalculate_shroud();
}

void game_display::engine_view::scroll_to_tile(const map_location& loc, bool only_if_off_screen, bool check_fogged)
{
	disp_.scroll_to_tile(loc, only_if_off_screen ? SCROLL_IF_OFFSCREEN : SCROLL_SMOOTH, check_fogged);
}

void game_display::engine_view::show_error(const std::string& message)
{
	gui::show_error_box(disp_, message);
}

void game_display::engine_view::show_event_dialog(const std::string& caption, const std::string& message,
	const std::string& image_name, unsigned click_guard_ms)
{
	const surface surf = image_name.empty() ? surface() : image::get_image(image::locator(image_name));
	// Tested before the update lock, so malformed text is reported by exception even when no
	// dialog would be shown.
	if(!valid_utf8(caption) || !valid_utf8(message)) {
		throw utils::invalid_utf8_exception();
	}
	if(disp_.video().update_locked()) {
		return;
	}
	// With a picture the caption goes to set_image instead, so that it does not appear twice.
	kvl_event_dialog to_show(disp_, surf.null() ? caption : "", message, gui::dialog::MESSAGE);
	if(!surf.null()) {
		to_show.set_image(surf, caption);
	}
	to_show.layout();
	to_show.show(static_cast<int>(click_guard_ms));
}

void game_display::engine_view::announce(const std::string& text, std::uint32_t rgb)
{
	disp_.announce(text, to_sdl(rgb, 0));
}

std::string game_display::engine_view::continue_key_name() const
{
	const hotkey::hotkey_item& key = hotkey::get_hotkey(hotkey::HOTKEY_CONTINUE);
	// An unbound key yields an empty string, which callers have to expect.
	return key.null() ? std::string() : key.get_name();
}

bool game_display::engine_view::update_locked() const
{
	return disp_.video().update_locked();
}

void game_display::engine_view::lock_updates(bool lock)
{
	disp_.video().lock_updates(lock);
}

void game_display::engine_view::set_label(const map_location& loc, const std::string& text,
	const std::string& team_name, const std::string& colour)
{
	SDL_Color c = terrain_label::default_colour;
	if(!colour.empty()) {
		terrain_label::colour_from_text(colour, c);
	}
	disp_.labels().set_label(loc, text, team_name, c);
}

void game_display::engine_view::clear_labels(const std::string& team_name)
{
	disp_.labels().clear(team_name);
}

void game_display::engine_view::rebuild_all()
{
	// The terrain is rebuilt first, then the whole map is marked so that the new result gets
	// drawn.
	disp_.get_builder().rebuild_all();
	disp_.invalidate_all();
}

int game_display::choose_advancement(const std::vector<std::string>& rows, const std::vector<unit>& samples)
{
	if(advancement_chooser_) {
		return advancement_chooser_(*this, rows, samples);
	}
	// The qualified name runs the interface's own version and bypasses any override in the engine
	// view.
	return engine_.display_interface::choose_advancement(rows, samples);
}

int game_display::engine_view::show_message_dialog(const message_dialog& dialog, std::string& text)
{
	// Texts are checked before anything is drawn, as the dialog would stop at the first bad byte.
	bool valid = valid_utf8(dialog.caption) && valid_utf8(dialog.message) && valid_utf8(dialog.text_label)
				 && valid_utf8(dialog.initial_text);
	for(const std::string& o : dialog.options) {
		valid = valid && valid_utf8(o);
	}
	if(!valid) {
		throw utils::invalid_utf8_exception();
	}
	// No dialog can be shown while updates are locked: the caller gets dialog_closed and its text
	// stays untouched.
	if(disp_.video().update_locked()) {
		return dialog_closed;
	}
	const surface surf = dialog.image.empty() ? surface() : image::get_image(image::locator(dialog.image));
	// A dialog with something to choose or type gets the OK_ONLY style, a plain notice the MESSAGE
	// style.
	const bool has_input = !dialog.options.empty() || dialog.has_text_input;
	kvl_event_dialog to_show(disp_, surf.null() ? dialog.caption : "", dialog.message,
		has_input ? gui::dialog::OK_ONLY : gui::dialog::MESSAGE);
	if(!surf.null()) {
		to_show.set_image(surf, dialog.caption);
	}
	if(!dialog.options.empty()) {
		to_show.set_menu(dialog.options);
	}
	if(dialog.has_text_input) {
		// Limits from 1 to 1024 are used as given; any other becomes 256, so both 0 and 2000 end
		// up as 256.
		const int max_length = dialog.max_length >= 1 && dialog.max_length <= 1024 ? dialog.max_length : 256;
		to_show.set_textbox(dialog.text_label, dialog.initial_text, max_length, 350);
	}
	const SDL_Rect map = disp_.map_outside_area();
	// Laid out twice: the first pass supplies the menu width, at which long cells are then
	// wrapped. Wrapping can change the menu's height, so the final positions have to come from the
	// second pass.
	gui::dialog::dimension_measurements dim = to_show.layout();
	if(!dialog.options.empty()) {
		to_show.get_menu().set_width(dim.menu_width);
		to_show.get_menu().set_max_width(dim.menu_width);
		to_show.get_menu().wrap_long_cells();
	}
	dim = to_show.layout(-1, map.y + 26);
	to_show.set_layout(dim);
	const int result = to_show.show(static_cast<int>(dialog.click_guard_ms));
	// Copied whichever way the dialog ended, so the caller must look at the result to know whether
	// the text was confirmed. Without a text field the argument is left alone.
	if(dialog.has_text_input) {
		text = to_show.textbox_text();
	}
	INF_LOG(lg::log_domain_display) << "showed dialog...\n";
	return result;
}

display_interface::rect game_display::engine_view::map_area() const
{
	const SDL_Rect r = disp_.map_outside_area();
	return rect{r.x, r.y, r.w, r.h};
}

int game_display::engine_view::add_floating_label(const floating_text& label)
{
	// Here the top byte carries alpha, unlike in to_sdl: 0xFF336699 is red 51, green 102, blue 153
	// and alpha 255.
	const SDL_Color colour{static_cast<Uint8>((label.colour >> 16) & 0xFF),
		static_cast<Uint8>((label.colour >> 8) & 0xFF), static_cast<Uint8>(label.colour & 0xFF),
		static_cast<Uint8>((label.colour >> 24) & 0xFF)};
	// Negative sizes are raised to 0 before the cast, which would otherwise turn -1 into 65535.
	const SDL_Rect clip{static_cast<Sint16>(label.clip.x), static_cast<Sint16>(label.clip.y),
		static_cast<Uint16>(std::max(0, label.clip.w)), static_cast<Uint16>(std::max(0, label.clip.h))};
	// An empty clip rectangle means no clipping of its own: the label then gets the whole screen
	// area.
	return font::add_floating_label(label.text, label.font_size, colour, label.x, label.y, 0, 0, label.lifetime,
		label.clip.w > 0 && label.clip.h > 0 ? clip : disp_.screen_area(), font::centre_aligned);
}

void game_display::engine_view::remove_floating_label(int handle)
{
	font::remove_floating_label(handle);
}

void game_display::engine_view::pump_events()
{
	events::pump();
}
