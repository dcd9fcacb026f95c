/*
 * Draws the picture, the "Profile" button, the name and the statistics lines of one selected row,
 * read from a list of unit types or of units. set_selection stores the row and marks the pane
 * dirty; draw_contents then takes a snapshot from the subclass's get_details, and text_lines turns
 * it into marked-up lines. process_event opens the help page of that row once profile_pressed
 * reports a press. The index starts at 0 even for an empty list, so its readers check it against
 * size() first. A null map switches the button off.
 */
#include "commands/unit_preview_pane.hpp"

#include "base/gettext.hpp"
#include "display/display.hpp"
#include "display/game_display.hpp"
#include "help/help_window.hpp"
#include "media/font.hpp"
#include "media/image.hpp"
#include "media/marked-up_text.hpp"
#include "media/video.hpp"
#include "serialization/string_utils.hpp"
#include "sides/team.hpp"
#include "units/race.hpp"
#include "units/unit.hpp"
#include "units/unit_type.hpp"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace dialogs {

namespace {

std::string colour_markup(const unit_color& c)
{
	return font::color2markup(SDL_Color{c.r, c.g, c.b, 0});
}

/** The colour prefix @a markup ("<r,g,b>") raised to stand out on the pane, as the sidebar raises its own. */
std::string readable(const std::string& markup)
{
	// Text that does not start with three numbers, such as an empty colour, or that has one above
	// 255 is returned unchanged, so the shifts below cannot run into each other. "<33,225,0>"
	// packs to 0x21E100.
	unsigned r = 0, g = 0, b = 0;
	if(std::sscanf(markup.c_str(), "<%u,%u,%u>", &r, &g, &b) != 3 || r > 255 || g > 255 || b > 255) {
		return markup;
	}
	return font::readable_markup(static_cast<rgb_color>(r << 16 | g << 8 | b));
}

// The comma goes in only once there is text before it, so an empty first item leaves no stray
// separator.
std::string join_names(const std::vector<std::string>& items)
{
	std::string text;
	for(const std::string& item : items) {
		text += (text.empty() ? "" : ", ") + item;
	}
	return text;
}

} // namespace

unit_preview_pane::unit_preview_pane(display& disp, const gamemap* map, int form, bool left_side)
	: gui::preview_pane(disp.video())
	, disp_(disp)
	, map_(map)
	, details_button_(disp.video(), _("Profile"), gui::button::PRESS, "lite_small")
	, left_(left_side)
	, weapons_(form == SHOW_ALL)
{
	// A form other than SHOW_ALL counts as the basic one.
	if(weapons_) {
		set_size(200, 370);
	} else {
		set_size(190, 140);
	}
}

std::vector<events::handler*> unit_preview_pane::handler_members()
{
	return {&details_button_};
}

void unit_preview_pane::set_selection(int index)
{
	// The cast comes before the subtraction because size() is unsigned and 0 - 1 would wrap. With
	// 3 rows, index 7 becomes 2; with none the result is -1, and the test below leaves the pane
	// alone.
	index = std::min(static_cast<int>(size()) - 1, index);
	if(index != index_ && index >= 0) {
		index_ = index;
		set_dirty();
		if(map_ != nullptr) {
			details_button_.set_dirty();
		}
	}
}

// The order of the tests matters: without a map the button is not even asked, while a press that
// meets no valid row is still used up and then dropped.
bool unit_preview_pane::profile_pressed()
{
	return map_ != nullptr && details_button_.pressed() && index_ >= 0 && static_cast<std::size_t>(index_) < size();
}

// The first seven lines are present in both forms, even when a text such as the traits is empty,
// so the later lines keep their places.
std::vector<std::string> unit_preview_pane::text_lines(const details& d) const
{
	std::vector<std::string> lines;
	lines.push_back(d.type_name);
	lines.push_back(std::string("~") + _("level") + " " + std::to_string(d.level));
	lines.push_back(d.alignment);
	lines.push_back(d.traits);
	std::vector<std::string> abilities;
	for(const std::string& a : d.abilities) {
		// Abilities stay untranslated in the details and are translated here, at the last moment,
		// like the attack types and ranges below.
		abilities.push_back(dsgettext("korvane", a.c_str()));
	}
	lines.push_back(join_names(abilities));
	// The darkest experience colours (an enemy near its last advancement) vanish on the pane's grey.
	lines.push_back(
		readable(d.hp_color) + _("HP: ") + std::to_string(d.hitpoints) + "/" + std::to_string(d.max_hitpoints));
	lines.push_back(
		readable(d.xp_color) + _("XP: ") + std::to_string(d.experience) + "/" + std::to_string(d.max_experience));
	if(weapons_) {
		lines.push_back(_("Moves: ") + std::to_string(d.movement_left) + "/" + std::to_string(d.total_movement));
		for(const attack_type& at : d.attacks) {
			lines.push_back("<245,230,193>" + at.name() + " (" + dsgettext("korvane", at.type().c_str()) + ")");
			const std::string specials = at.weapon_specials(true);
			if(!specials.empty()) {
				lines.push_back("<166,146,117>  " + specials);
			}
			// Damage, then number of attacks, then range: 7 damage with 3 attacks reads "7-3 -- "
			// and the translated range.
			lines.push_back("<166,146,117>  " + std::to_string(at.damage()) + "-" + std::to_string(at.num_attacks())
							+ " -- " + dsgettext("korvane", at.range().c_str()));
		}
	}
	return lines;
}

void unit_preview_pane::draw_contents()
{
	if(index_ < 0 || static_cast<std::size_t>(index_) >= size()) {
		return;
	}
	const details det = get_details();
	CVideo& video = screen();
	const SDL_Rect& loc = location();
	// A margin of 10 pixels on every side. The lower bound of 0 matters because the fields are
	// unsigned: a pane 12 wide would otherwise turn -8 into a huge width.
	const SDL_Rect area{static_cast<Sint16>(loc.x + 10), static_cast<Sint16>(loc.y + 10),
		static_cast<Uint16>(std::max(0, loc.w - 20)), static_cast<Uint16>(std::max(0, loc.h - 20))};
	surface screen_surface = video.get_surface();
	const clip_rect_setter clipper(screen_surface, area);

	surface img = det.image;
	if(!left_ && !img.null()) {
		img = image::reverse_image(img);
	}
	// Without a picture the size stays 0 by 0, and the button and name move up to the top of the
	// area.
	SDL_Rect image_rect{area.x, area.y, 0, 0};
	if(!img.null()) {
		image_rect.w = static_cast<Uint16>(img->w);
		image_rect.h = static_cast<Uint16>(img->h);
		if(!left_) {
			image_rect.x = static_cast<Sint16>(area.x + area.w - img->w);
		}
		video.blit_surface(image_rect.x, image_rect.y, img);
	}

	if(map_ != nullptr) {
		// The button hangs directly below the picture, on the same side as it, so its place is
		// worked out again at each drawing because pictures differ in height.
		const int bx = left_ ? area.x : area.x + area.w - static_cast<int>(details_button_.width());
		details_button_.set_location(bx, image_rect.y + image_rect.h);
		// Drawn after the pane, which has just painted over where it stands.
		details_button_.set_dirty();
	}
	std::vector<std::string> lines;
	// Where each line starts and ends when the text begins at the top, beside the picture.
	std::vector<std::pair<int, int>> rows;
	// This pass only measures. The name's size depends on which text lines stand beside it, so
	// their positions must be known before anything is written.
	int next_row = area.y;
	for(const std::string& whole : text_lines(det)) {
		lines.push_back(font::make_text_ellipsis(whole, 12, area.w));
		const int top = next_row;
		// An empty line still takes the full font height. The drawing loop at the end advances by
		// the same rule, which keeps these rows true for the basic form.
		next_row += std::max<int>(font::text_area(lines.back(), 12).h, font::get_max_height(12));
		rows.emplace_back(top, next_row);
	}
	// Counted even when there is no map and hence no button, so the name stands at the same height
	// either way.
	const int button_height = static_cast<int>(details_button_.height());
	int name_height = 0;
	if(!det.name.empty()) {
		// A long name ("Computer player") is written smaller within its column:
		// the picture's, beside the text lines level with it when the pane is
		// short, or the whole pane; shortened only when even the smallest size
		// does not fit.
		const int name_y = image_rect.y + image_rect.h + button_height;
		int beside = 0;
		for(std::size_t i = 0; i < lines.size(); ++i) {
			// Two vertical spans overlap when each starts above the other's end. With the name at
			// 100 and 18 high, a row from 96 to 112 counts and one from 118 to 134 does not.
			if(rows[i].first < name_y + font::get_max_height(14) && rows[i].second > name_y) {
				beside = std::max<int>(beside, font::text_area(lines[i], 12).w);
			}
		}
		// In the full form the text starts below the name, which may use the whole width. In the
		// basic form it gets what the widest neighbouring line leaves, less a gap of 8, but at
		// least the picture's width: 170 - 80 - 8 = 82 beside a picture of 72.
		const int room = weapons_ ? area.w : std::max<int>(image_rect.w, area.w - beside - 8);
		int name_size = 14;
		// Measured with the "{" prefix in place, as it is drawn, so the size found here holds for
		// the final text.
		while(name_size > 10 && font::text_area("{" + det.name, name_size).w > room) {
			--name_size;
		}
		const std::string name = font::make_text_ellipsis("{" + det.name, name_size, room);
		const SDL_Rect size = font::text_area(name, name_size);
		const int x = left_ ? image_rect.x : image_rect.x + image_rect.w - size.w;
		font::draw_text(&video, area, name_size, font::colour_text, name, x, name_y);
		name_height = size.h;
	}

	// The full form stacks the text under picture, button and name; the basic form starts at the
	// top, beside the picture. name_height is 0 for unit types, which have no name of their own.
	int y = weapons_ ? area.y + button_height + image_rect.h + name_height : area.y;
	for(const std::string& line : lines) {
		const SDL_Rect size = font::text_area(line, 12);
		int x = area.x;
		// In the basic form on the left the picture takes the left edge, so the text is set
		// against the right one.
		if(left_ && !weapons_) {
			x = area.x + area.w - size.w;
		}
		font::draw_text(&video, area, 12, font::colour_text, line, x, y);
		y += std::max<int>(size.h, font::get_max_height(12));
	}
}

unit_types_preview_pane::unit_types_preview_pane(display& disp, const gamemap* map,
	std::vector<const unit_type*>& types, int side, int form, bool left_side)
	: unit_preview_pane(disp, map, form, left_side), types_(&types), side_(side)
{
}

// A row out of range or a null entry gives default details: no picture, empty texts and zeros.
unit_preview_pane::details unit_types_preview_pane::get_details() const
{
	details d;
	if(index_ < 0 || static_cast<std::size_t>(index_) >= types_->size() || (*types_)[index_] == nullptr) {
		return d;
	}
	const unit_type& t = *(*types_)[static_cast<std::size_t>(index_)];
	const config& cfg = t.get_cfg();
	d.image = image::get_image(
		image::locator(cfg["image"].str() + "~RC(" + t.flag_rgb() + ">" + team::side_colour_id(side_) + ")"));
	d.type_name = cfg["name"].str();
	d.level = std::atoi(cfg["level"].c_str());
	d.alignment = unit_type::alignment_description(t.alignment());
	const bool female = !t.genders().empty() && t.genders().front() == unit_race::FEMALE;
	std::vector<std::string> traits;
	// Traits that are not "musthave" are skipped. The name follows the type's first gender, then
	// falls back to the plain "name"; a trait with neither is left out so that join_names adds no
	// empty item.
	for(const config* trait : t.possible_traits()) {
		if((*trait)["availability"].str() != "musthave") {
			continue;
		}
		std::string name = (*trait)[female ? "female_name" : "male_name"].str();
		if(name.empty()) {
			name = (*trait)["name"].str();
		}
		if(!name.empty()) {
			traits.push_back(name);
		}
	}
	d.traits = join_names(traits);
	d.abilities = t.abilities();
	// A type has no wounds, so both numbers are the same and the colour below can be fixed.
	d.hitpoints = d.max_hitpoints = std::atoi(cfg["hitpoints"].c_str());
	d.hp_color = "<33,225,0>";
	d.max_experience = t.experience_needed(true);
	bool amla = false;
	for(const config* adv : cfg.get_children("advancement")) {
		// A strict advancement counts only for a type that advances to nothing; one that is not
		// strict counts in any case. A single match decides the experience colour.
		const bool strict = utils::parse_bool((*adv)["strict_amla"].str(), false);
		if(!strict || t.advances_to().empty()) {
			amla = true;
		}
	}
	d.xp_color = amla ? "<100,0,150>" : "<0,160,225>";
	d.total_movement = std::atoi(cfg["movement"].c_str());
	d.attacks = t.attacks();
	return d;
}

void unit_types_preview_pane::process_event()
{
	if(profile_pressed()) {
		const unit_type* t = (*types_)[static_cast<std::size_t>(index_)];
		// profile_pressed has checked the range, but an entry in the list may still be null.
		if(t != nullptr) {
			show_type_help_page(disp_, *t);
		}
	}
}

units_list_preview_pane::units_list_preview_pane(display& disp, const gamemap* map, const std::vector<unit>& units,
	int form, bool left_side)
	: unit_preview_pane(disp, map, form, left_side), units_(&units)
{
}

// The unit is copied into owned_ and units_ points at that member, so the caller's unit may go
// away. A copy of the pane would still point into the first pane's owned_.
units_list_preview_pane::units_list_preview_pane(display& disp, const gamemap* map, const unit& u, int form,
	bool left_side)
	: unit_preview_pane(disp, map, form, left_side), owned_(1, u), units_(&owned_)
{
}

unit_preview_pane::details units_list_preview_pane::get_details() const
{
	details d;
	if(index_ < 0 || static_cast<std::size_t>(index_) >= units_->size()) {
		return d;
	}
	const unit& u = (*units_)[static_cast<std::size_t>(index_)];
	d.image = still_image(u, false);
	d.name = u.user_description();
	d.type_name = u.language_name().str();
	d.level = u.level();
	d.alignment = unit_type::alignment_description(u.alignment());
	d.traits = u.traits_description().str();
	const std::vector<std::string> tips = u.ability_tooltips();
	// Every second entry is taken, starting with the first: from four entries, numbers 0 and 2 are
	// shown.
	for(std::size_t i = 0; i < tips.size(); i += 2) {
		d.abilities.push_back(tips[i]);
	}
	d.hitpoints = u.hitpoints();
	d.max_hitpoints = u.max_hitpoints();
	d.hp_color = colour_markup(u.hp_color());
	d.experience = u.experience();
	// Already scaled by the experience percentage.
	d.max_experience = u.max_experience();
	d.xp_color = colour_markup(u.xp_color());
	// A stoned unit shows 0 moves left whatever it has stored, while the total stays as it is.
	d.movement_left = utils::parse_bool(u.get_state("stoned"), false) ? 0 : u.movement_left();
	d.total_movement = u.total_movement();
	d.attacks = u.attacks();
	return d;
}

void units_list_preview_pane::process_event()
{
	if(profile_pressed()) {
		show_unit_help_page(disp_, (*units_)[static_cast<std::size_t>(index_)]);
	}
}

void show_unit_help_page(display& disp, const unit& u)
{
	const unit_type* t = u.type();
	if(t != nullptr) {
		show_type_help_page(disp, *t);
	} else {
		help::show_unit_help(disp, u.type_id(), false, -1, -1);
	}
}

void show_type_help_page(display& disp, const unit_type& t)
{
	help::show_unit_help(disp, t.id(), t.hide_help(), -1, -1);
}

} // namespace dialogs
