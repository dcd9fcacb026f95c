// A unit drawing itself on the game display: its picture, ellipse, status
// orb, hit-point and experience bars, leader crown and overlays, and its halo.
// The picture is the current frame of its animation (the unit's own image
// when the frame names none) with the frame's offset, opacity, blend, halo,
// sound and text; the sub-animations (missiles, sounds) are drawn after it.

#include "display/game_display.hpp"

#include "base/game_config.hpp"
#include "map/map.hpp"
#include "media/animation_clock.hpp"
#include "media/sound.hpp"
#include "media/video.hpp"
#include "preferences/general.hpp"
#include "rules/actions.hpp"
#include "serialization/string_utils.hpp"
#include "sides/team.hpp"
#include "units/unit.hpp"
#include "units/unit_map.hpp"

#include <algorithm>
#include <cstdio>

// Supplies the picture when a frame in redraw_unit yields none. Modifications go into the locator
// only if the unit has some.
surface still_image(const unit& u, bool scaled)
{
	const std::string mods = u.image_mods();
	const std::string& name = u.get_cfg()["image"].str();
	const image::locator loc = mods.empty() ? image::locator(name) : image::locator(name, mods);
	return image::get_image(loc, scaled ? image::SCALED_TO_ZOOM : image::UNSCALED);
}

// Works in a strict drawing order, later blits covering earlier ones: back half of the ellipse,
// picture, front half, orb, bars, crown, overlays, then the animation's own redraw. A fake unit
// gets the picture, halos and animation but none of the status marks.
void game_display_hooks::redraw_unit(unit& u, const map_location& loc, bool fake)
{
	game_display& disp = disp_;
	const gamemap& map = disp.get_map();
	const std::vector<team>& teams = disp.teams_;
	const std::size_t viewer = disp.viewing_team();
	// The viewer is a zero-based team index while sides count from 1; an index outside the list
	// makes nobody an enemy.
	const bool enemy_viewer = viewer < teams.size() && teams[viewer].is_enemy(u.side());
	const bool hidden_here = u.invisible_at(loc, disp.units_, teams, true);

	// An unseen unit must also give up its halos, because they stay registered between redraws and
	// would go on glowing over the hex. Invisibility leaves the unit out only for enemies; others
	// see it faded, as set further down.
	if(loc.x < 0 || loc.y < 0 || u.get_hidden() || disp.fogged(loc) || (hidden_here && enemy_viewer)) {
		u.clear_haloes();
		return;
	}

	const int zoom = disp.hex_size();
	const int x = disp.get_location_x(loc);
	const int y = disp.get_location_y(loc);
	const map_location::direction facing = u.facing();
	// With no valid facing the target is the hex itself, so an offset leaves the picture in place.
	const map_location next = facing < map_location::ndirections ? loc.get_direction(facing) : loc;
	const int nx = disp.get_location_x(next);
	const int ny = disp.get_location_y(next);
	const terrain_type& terrain = map.get_terrain_info(loc);
	// Terrain heights are given for a 72-pixel hex: an adjustment of 10 becomes 5 at zoom 36.
	int height_adjust = static_cast<int>(terrain.unit_height_adjust() * (zoom / 72.0));
	double submerge = terrain.submerge();
	// A flyer neither sinks into the terrain nor drops below the hex's level, though raised
	// terrain still lifts it.
	if(u.flying()) {
		submerge = 0;
		height_adjust = std::max(0, height_adjust);
	}

	// Standing again every frame would invalidate the neighbours every frame:
	// a unit without animations stands still instead.
	if(!u.has_current_animation() && !u.animations().empty()) {
		u.set_standing(loc, true);
	}
	// Stays null when nothing is playing or the animation is of another type; the values below
	// then come from the unit itself or a neutral default.
	auto* anim = dynamic_cast<unit_animation*>(u.current_animation());
	const unit_animation::crude_animation* main = anim != nullptr ? &anim->main_animation : nullptr;
	if(anim != nullptr) {
		anim->update_last_draw_time(disp.turbo_speed());
	}
	const double offset = main != nullptr ? main->offset(u.draw_offset()) : u.draw_offset();
	const unit_frame* frame = main != nullptr ? &main->get_current_frame() : nullptr;
	if(main != nullptr && main->get_current_frame_begin_time() != u.frame_start_time()) {
		// A new frame: its sound and text, once.
		u.set_frame_start_time(main->get_current_frame_begin_time());
		if(!frame->sound().empty()) {
			sound::play_sound(frame->sound(), sound::GROUP_EFFECTS);
		}
		if(!frame->text().empty()) {
			const std::uint32_t c = frame->text_color();
			disp.float_label(loc, frame->text(), (c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF);
		}
	}

	int halo = u.halo_handle();
	const std::string& halo_text = u.get_cfg()["halo"].str();
	// The unit's own halo is created once, at a dummy position that set_location corrects below.
	// Its handle, where 0 means none, is kept on the unit for later redraws.
	if(halo == 0 && !halo_text.empty()) {
		halo = halo::add(0, 0, halo_text, map_location(-1, -1));
		u.set_halo_handles(halo, u.animation_halo_handle());
	}
	// Slides between the two hexes by the offset: with x 100, nx 154, offset 0.5 and zoom 72 the
	// centre is 127 + 36 = 163. The height is subtracted from cy because screen y grows downward.
	const int cx = static_cast<int>(x * (1 - offset) + nx * offset) + zoom / 2;
	const int cy = static_cast<int>(ny * offset + y * (1 - offset)) + zoom / 2 - height_adjust;
	if(halo != 0) {
		halo::set_location(halo, cx, cy);
	}
	const bool facing_left = facing == map_location::south_west || facing == map_location::north_west;
	// The frame's halo follows the picture every redraw and mirrors with it.
	if(u.animation_halo_handle() != 0) {
		// Storing 0 right after the removal means that a frame without a halo leaves no stale
		// handle to remove again.
		halo::remove(u.animation_halo_handle());
		u.set_halo_handles(halo, 0);
	}
	const std::string frame_halo = main != nullptr ? main->halo("") : std::string();
	if(!frame_halo.empty()) {
		const int hx = main->halo_x(0);
		// A left-facing unit mirrors the shift too: a centre of 163 and a halo_x of 10 give 153.
		const int handle = halo::add(facing_left ? cx - hx : cx + hx, cy + main->halo_y(0), frame_halo,
			map_location(-1, -1), facing_left ? halo::MIRRORED : halo::UPRIGHT);
		u.set_halo_handles(halo, handle);
	}

	// The frame's picture, toward a diagonal its diagonal one, with the unit's colours.
	surface picture;
	if(frame != nullptr) {
		const bool vertical = facing == map_location::north || facing == map_location::south;
		const image::locator& framed =
			!vertical && !frame->image_diagonal().get_filename().empty() ? frame->image_diagonal() : frame->image();
		if(!framed.get_filename().empty()) {
			const std::string mods = u.image_mods();
			picture = image::get_image(mods.empty() ? framed : image::locator(framed, mods), image::SCALED_TO_ZOOM);
		}
	}
	if(picture.null()) {
		picture = still_image(u, true);
	}

	const bool stoned = utils::parse_bool(u.get_state("stoned"), false);
	// A solid picture has 256. The order of the steps matters: invisibility caps the value at 128
	// first, so a hidden unit that is selected misses the brightening to 384.
	int highlight = std::min(256, main != nullptr ? main->alpha(static_cast<float>(u.alpha()) / 256.0f) : u.alpha());
	if(hidden_here) {
		highlight = std::min(highlight, 128);
	}
	if(loc == disp.selected_hex() && highlight == 256) {
		highlight = 384;
	}
	Uint32 blend_colour = main != nullptr ? main->blend_with(0) : 0;
	double blend_ratio = main != nullptr ? main->blend_ratio(0.0) : 0.0;
	// Poison tints the picture a quarter green only if the frame has no blend of its own, so an
	// animation's flash is not overridden.
	if(blend_ratio == 0.0 && utils::parse_bool(u.get_state("poisoned"), false)) {
		blend_colour = 0xFF00FF00;
		blend_ratio = 0.25;
	}

	// Unlike cx and cy, this ignores the offset: ellipse, orb and bars stay on the unit's hex
	// while the picture slides.
	const int top = y - height_adjust;
	const SDL_Rect hex{static_cast<Sint16>(x), static_cast<Sint16>(top), static_cast<Uint16>(zoom),
		static_cast<Uint16>(zoom)};
	const bool on_screen = u.draw_bars() && !fake && rects_overlap(hex, disp.map_outside_area());

	surface ellipse_front, ellipse_back;
	// Raises the ellipse by half the sunken depth: zoom 72 and submerge 0.5 give 18 pixels.
	const int ellipse_lift = static_cast<int>(zoom * submerge * 0.5);
	if(on_screen && preferences::show_side_colours()) {
		std::string base = u.get_cfg()["ellipse"].str();
		if(base.empty()) {
			base = "misc/ellipse";
		}
		const char* const selected = loc == disp.selected_hex() ? "selected-" : "";
		const std::string colour = team::side_colour_id(u.side());
		char buf[100];
		std::snprintf(buf, sizeof(buf), "%s-%stop.png~RC(ellipse_red>%s)", base.c_str(), selected, colour.c_str());
		ellipse_back = image::get_image(image::locator(buf), image::SCALED_TO_ZOOM);
		std::snprintf(buf, sizeof(buf), "%s-%sbottom.png~RC(ellipse_red>%s)", base.c_str(), selected, colour.c_str());
		ellipse_front = image::get_image(image::locator(buf), image::SCALED_TO_ZOOM);
	}
	CVideo& video = disp.video();
	// One half goes under the picture and the other over it, which makes the unit stand inside the
	// ring.
	if(!ellipse_back.null()) {
		video.blit_surface(x, top - ellipse_lift, ellipse_back);
	}
	if(!picture.null()) {
		disp.render_image(cx - picture->w / 2, cy - picture->h / 2, picture, facing_left, stoned, highlight,
			blend_colour, blend_ratio, submerge);
	}
	if(!ellipse_front.null()) {
		video.blit_surface(x, top - ellipse_lift, ellipse_front);
	}

	if(on_screen) {
		// The moved orb is the default for the viewer's own side: it remains during another side's
		// turn, after the user has ended the unit's turn, and when unit_can_move says no.
		const std::string* orb = &game_config::moved_ball_image;
		if(static_cast<std::size_t>(u.side()) == viewer + 1) {
			if(disp.playing_team() == viewer && !u.user_end_turn()) {
				const int left = u.movement_left() == 0 || stoned ? 0 : u.movement_left();
				if(left == u.total_movement()) {
					orb = &game_config::unmoved_ball_image;
				} else if(unit_can_move(loc, disp.units_, map, teams)) {
					orb = &game_config::partmoved_ball_image;
				}
			}
		} else {
			orb = enemy_viewer ? &game_config::enemy_ball_image : &game_config::ally_ball_image;
		}
		const surface orb_image = image::get_image(image::locator(*orb), image::SCALED_TO_ZOOM);
		if(!orb_image.null()) {
			video.blit_surface(x, top, orb_image);
		}

		const int bar_alpha = loc == disp.mouseover_hex() || loc == disp.selected_hex() ? 256 : 204;
		const int max_hp = u.max_hitpoints();
		const double hp_fill = max_hp > 0 ? static_cast<double>(u.hitpoints()) / max_hp : 0.0;
		const unit_color hp = u.hp_color();
		// The size follows the maximum, not the current value: 36 hit points give a size of 23,
		// and hp_fill says how much of it is filled.
		disp.draw_bar(game_config::energy_image, x + static_cast<int>(zoom / 72.0 * -5.0), top,
			static_cast<std::size_t>(std::max(0.0, 0.666 * max_hp)), hp_fill, SDL_Color{hp.r, hp.g, hp.b, 0},
			bar_alpha);

		if(u.experience() > 0 && (!u.advances_to().empty() || !u.available_advancements().empty())) {
			const int need = std::max(1, u.max_experience());
			const unit_color xp = u.xp_color();
			// Higher levels get smaller bars for the same need: 40 points at level 2 give 40 * 0.5
			// / 2 = 10. Level 0 counts as 1.
			disp.draw_bar(game_config::energy_image, x, top,
				static_cast<std::size_t>(std::max(0.0, need * 0.5 / std::max(1, u.level()))),
				static_cast<double>(u.experience()) / need, SDL_Color{xp.r, xp.g, xp.b, 0}, bar_alpha);
		}

		if(utils::parse_bool(u.get_cfg()["canrecruit"].str(), false)) {
			const surface crown = image::get_image(image::locator("misc/leader-crown.png"), image::SCALED_TO_ZOOM);
			if(!crown.null()) {
				video.blit_surface(x, top, crown);
			}
		}
		for(const std::string& overlay : u.overlays()) {
			const surface s = image::get_image(image::locator(overlay), image::SCALED_TO_ZOOM);
			if(!s.null()) {
				video.blit_surface(x, top, s);
			}
		}
	}
	// Missiles and sounds over the picture.
	if(anim != nullptr) {
		anim->redraw(disp);
	}
}
