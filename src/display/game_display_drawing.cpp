// The painting half of the game display: one frame, the image stack of each
// repainted hex, the route's footprints and marks, the units' bars and the
// minimap's unit dots.

#include "display/game_display.hpp"

#include "base/game_config.hpp"
#include "base/log.hpp"
#include "display/generate_report.hpp"
#include "map/map.hpp"
#include "media/animation_clock.hpp"
#include "media/video.hpp"
#include "preferences/general.hpp"
#include "rules/actions.hpp"
#include "serialization/string_utils.hpp"
#include "sides/gamestatus.hpp"
#include "sides/team.hpp"
#include "units/unit.hpp"
#include "units/unit_map.hpp"

#include <algorithm>
#include <cmath>

namespace {

// Cells with this code get neither grid lines nor a border in draw_hex().
const std::string hidden_terrain_code = "_off^_usr";

SDL_Rect make_rect(int x, int y, int w, int h)
{
	// Callers may pass differences that go below zero: without the clamp a width of -1 would wrap
	// to 65535 in the unsigned field.
	return SDL_Rect{static_cast<Sint16>(x), static_cast<Sint16>(y), static_cast<Uint16>(std::max(0, w)),
		static_cast<Uint16>(std::max(0, h))};
}

/** The nearest integer, halves away from zero. */
int nearest(double v)
{
	// A plain cast would cut towards zero; here 2.5 gives 3 and -2.5 gives -3.
	return static_cast<int>(v >= 0 ? std::floor(v + 0.5) : std::ceil(v - 0.5));
}

bool is_hidden_terrain(const t_translation::terrain_code& code)
{
	// Parsed once, on the first call, since the test runs for every hex painted.
	static const t_translation::terrain_code hidden = t_translation::read_terrain_code(hidden_terrain_code);
	return code == hidden;
}

} // namespace

// Collects what changed, paints those hexes, then their units, then the drawing buffer, the halos
// and the sidebar. The order is the stacking order on the screen, so a step moved up ends beneath
// what follows it.
void game_display::draw(bool update, bool force)
{
	// Leaves before anything is consumed: invalidated hexes and refresh flags wait for the first
	// draw after the lock is gone.
	if(screen_.update_locked()) {
		return;
	}
	const bool changed = draw_init();
	// Both passes add to invalidated_, so they have to run before the set is read for halos and
	// hexes.
	invalidate_animated_hexes();
	invalidate_reach_changes();
	prune_chat_messages(false);

	// Reset before the empty-map exit, so last_unit_hexes() and last_painted_count() report
	// nothing for such a frame.
	unit_hexes_.clear();
	painted_ = 0;
	if(map_.width() == 0 || map_.height() == 0) {
		draw_wrap(update, force, changed);
		return;
	}

	// The halos leave the screen before any hex under them is repainted; halo::render() puts them
	// back once hexes and units are done.
	halo::unrender(invalidated_);
	if(!invalidated_.empty()) {
		// One time of day serves the terrain pictures of the whole frame; the mask is looked up
		// hex by hex in append_tod_mask().
		const time_of_day tod = status_.get_time_of_day();
		const std::string shroud_image =
			"terrain/" + map_.get_terrain_info(t_translation::VOID_CODE).symbol_image() + ".png";
		const std::string fog_image =
			"terrain/" + map_.get_terrain_info(t_translation::FOG_CODE).symbol_image() + ".png";
		surface screen = screen_.get_surface();
		{
			// Holds for this block only: hexes at the edge cannot spill over the sidebar, and the
			// sidebar drawn later is not cut off.
			const clip_rect_setter clip(screen, map_area());
			for(const map_location& loc : invalidated_) {
				draw_hex(loc, tod, shroud_image, fog_image);
			}
			// Units after every hex: a picture reaching into a neighbour is not painted over.
			for(const map_location& loc : unit_hexes_) {
				// The list holds only hexes, so the units are looked up again. Where a map unit
				// and the temporary unit share a hex, the temporary one is drawn second.
				const unit_map::iterator u = units_.find(loc);
				if(u != units_.end()) {
					u->second.redraw_unit(loc, false);
				}
				if(temp_unit_ != nullptr && temp_unit_loc_ == loc) {
					temp_unit_->redraw_unit(loc, true);
				}
			}
		}
		invalidated_.clear();
	}
	render_drawing_buffer();
	halo::render();
	update_sidebar();
	draw_wrap(update, force, true);
}

// Builds the hex as a stack of pictures, bottom first, and paints it in one go with
// tile_stack_render(). What is appended later covers what came before, so the order of the blocks
// decides what stays visible.
void game_display::draw_hex(const map_location& loc, const time_of_day& tod, const std::string& shroud_image,
	const std::string& fog_image)
{
	const int xpos = get_location_x(loc);
	const int ypos = get_location_y(loc);
	// Done before the overlap test: a unit whose hex lies outside the map area may still have a
	// picture that reaches into it.
	if(units_.find(loc) != units_.end() || (temp_unit_ != nullptr && temp_unit_loc_ == loc)) {
		unit_hexes_.push_back(loc);
	}
	if(!rects_overlap(make_rect(xpos, ypos, zoom_, zoom_), map_area())) {
		return;
	}
	++painted_;
	const bool on_map = map_.on_board(loc);
	const t_translation::terrain_code terrain = map_.get_terrain(loc);
	const bool hidden_terrain = is_hidden_terrain(terrain);
	const bool is_shrouded = shrouded(loc);

	image::TYPE image_type = image::ADJUSTED;
	// Brightening touches terrain, items and foreground only. A selected hex is brightened only
	// while the viewing side sees a unit there, so an empty selected hex looks ordinary.
	if(on_map
		&& (loc == mouseover_hex_ || loc == attack_indicator_src_
			|| (loc == selected_hex_ && visible_unit(loc) != nullptr))) {
		image_type = image::BRIGHTENED;
	}

	tile_stack_.clear();
	// A shrouded hex gets no terrain, flag, items, grid or reach dimming, so none of these can
	// show what lies under the shroud.
	if(!is_shrouded) {
		tile_stack_append(get_terrain_images(loc, tod.id, image_type, BACKGROUND));
		tile_stack_append(village_flag_image(loc));
		// A hex may hold several items; they are stacked in the order the multimap keeps them, the
		// last one on top.
		const auto range = overlays_.equal_range(loc);
		for(auto i = range.first; i != range.second; ++i) {
			tile_stack_append(image::get_image(image::locator(i->second.image), image_type));
		}
		tile_stack_append(get_terrain_images(loc, tod.id, image_type, FOREGROUND));
	}
	// Placed above the terrain but below grid, dimming and footprints, so the tint of the hour
	// does not colour those marks.
	append_tod_mask(loc, tod);
	if(grid_ && !is_shrouded && on_map && !hidden_terrain) {
		tile_stack_append(image::get_image(image::locator(game_config::grid_image), image::ADJUSTED));
	}
	// An empty reach map means that no reach is shown, not that nothing can be reached, so nothing
	// is dimmed then. The target of the attack indicator stays bright even outside the reach.
	if(!is_shrouded && !reach_map_.empty() && reach_map_.count(loc) == 0 && loc != attack_indicator_dst_) {
		tile_stack_append(image::get_image(image::locator(game_config::unreachable_image), image::SCALED_TO_ZOOM));
	}
	tile_stack_append(route_step_images(loc));
	if(on_map && (loc == attack_indicator_src_ || loc == attack_indicator_dst_)) {
		// Both ends use the direction from source to target, so the two pictures match: the
		// target's name does not carry the opposite direction.
		const std::string dir =
			map_location::write_direction(attack_indicator_src_.get_relative_dir(attack_indicator_dst_));
		const std::string name =
			std::string(loc == attack_indicator_src_ ? "misc/attack-indicator-src-" : "misc/attack-indicator-dst-")
			+ dir + ".png";
		tile_stack_append(image::get_image(image::locator(name), image::SCALED_TO_ZOOM));
	}
	// Shroud takes precedence; a hex never gets both covers.
	if(is_shrouded) {
		tile_stack_append(image::get_image(image::locator(shroud_image), image::ADJUSTED));
	} else if(fogged(loc)) {
		tile_stack_append(image::get_image(image::locator(fog_image), image::ADJUSTED));
	}
	// Last on the stack, hence over the fog, and never brightened.
	if(!is_shrouded) {
		tile_stack_append(get_terrain_images(loc, tod.id, image::ADJUSTED, TRANSITIONS));
	}

	if(game_mode_ != 0) {
		// Drawn after the units of the frame, so that they are dimmed too.
		const surface linger = image::get_image(image::locator("terrain/darken-linger.png"), image::ADJUSTED);
		if(!linger.null()) {
			// The key rises from the top of the map down: (2,4) gives 8192, (3,4) gives 9216 and
			// (2,5) gives 10240, because odd columns sit half a hex lower.
			drawing_buffer_add(((loc.x % 2) + 2 * loc.y) * 1024, tblit{xpos, ypos, {linger}}, 0);
		}
	}
	tile_stack_render(xpos, ypos);
	if(!is_shrouded && on_map) {
		draw_route_hex_info(loc);
	}
	if(!on_map && !hidden_terrain) {
		draw_border(loc, xpos, ypos);
	}
}

void game_display::append_tod_mask(const map_location& loc, const time_of_day& /*tod*/)
{
	// While either fade mask is set, the pair replaces the local mask on every hex, which gives
	// the whole map the same fade. One of the two may be null.
	if(!tod_hex_mask1_.null() || !tod_hex_mask2_.null()) {
		tile_stack_append(tod_hex_mask1_);
		tile_stack_append(tod_hex_mask2_);
		return;
	}
	// The local time of day depends on the hex and the units as well as on the turn, so
	// neighbouring hexes can carry different masks.
	const time_of_day here = timeofday_at(status_, units_, loc, map_);
	if(!here.image_mask.empty()) {
		tile_stack_append(image::get_image(image::locator(here.image_mask), image::SCALED_TO_ZOOM));
	}
}

// Moves unit animations on and invalidates the hexes whose picture is due to change. Units come
// first and are handled wherever they stand; terrain and flags only within the visible hexes.
void game_display::invalidate_animated_hexes()
{
	// Starts the frame's tick before it is read, so all units below are compared with the same
	// time.
	new_animation_frame();
	const int tick = get_current_animation_tick();
	auto advance = [&](unit& u, const map_location& loc) {
		if(u.animation_state() == unit::ANIM_TRANSIENT && u.current_animation() != nullptr
			&& u.current_animation()->animation_finished()) {
			u.set_standing(loc, true);
		} else if(u.animation_state() == unit::ANIM_STANDING && tick >= u.next_idle_time()
				  && !utils::parse_bool(u.get_state("stoned"), false)) {
			// With an idle time of 5000, ticks 5000 to 6000 start the idle animation and 6001 goes
			// back to standing. After a long gap between frames, overdue units therefore do not
			// all begin to idle at once.
			if(tick > u.next_idle_time() + 1000) {
				u.set_standing(loc, true);
			} else {
				u.set_idling(loc);
			}
		}
		// Fetched only now, because the state changes above may have replaced the animation.
		const animation_body* a = u.current_animation();
		if(a != nullptr && a->need_update()) {
			invalidate(loc);
		}
	};
	for(unit_map::iterator u = units_.begin(); u != units_.end(); ++u) {
		advance(u->second, u->first);
	}
	if(temp_unit_ != nullptr) {
		advance(*temp_unit_, temp_unit_loc_);
	}

	// The preference stops terrain and flags only; the units have already been advanced.
	if(!preferences::animate_map()) {
		return;
	}
	map_location topleft, bottomright;
	get_visible_hexes(topleft, bottomright);
	for(int x = topleft.x; x <= bottomright.x; ++x) {
		for(int y = topleft.y; y <= bottomright.y; ++y) {
			const map_location loc(x, y);
			if(shrouded(loc)) {
				continue;
			}
			// A changed terrain picture repaints the whole hex, flag included, so the flag need
			// not be checked.
			if(builder_.advance_hex_animations(loc)) {
				invalidate(loc);
				continue;
			}
			if(!map_.on_board(loc) || !map_.is_village(loc)) {
				continue;
			}
			for(std::size_t i = 0; i < teams_.size(); ++i) {
				if(!teams_[i].owns_village(loc)) {
					continue;
				}
				// The counterpart of the test in village_flag_image(): a flag that is not drawn
				// there must not cause repaints here. Sides count from 1, so index 0 is side 1.
				const bool hidden = viewpoint_ != nullptr && fogged(loc) && currentTeam_ < teams_.size()
									&& teams_[currentTeam_].is_enemy(static_cast<int>(i) + 1);
				if(!hidden && i < flags_.size() && flags_[i].need_update()) {
					invalidate(loc);
				}
				break;
			}
		}
	}
}

// Compares the reach with the one last shown, reach_map_old_, and invalidates just the hexes that
// look different.
void game_display::invalidate_reach_changes()
{
	if(!reach_map_changed_) {
		return;
	}
	if(reach_map_.empty() != reach_map_old_.empty()) {
		// Every hex outside the reach changes its dimming; inside only counts above 1 show.
		const std::map<map_location, unsigned>& full = reach_map_.empty() ? reach_map_old_ : reach_map_;
		map_location topleft, bottomright;
		get_visible_hexes(topleft, bottomright);
		for(int x = topleft.x; x <= bottomright.x; ++x) {
			for(int y = topleft.y; y <= bottomright.y; ++y) {
				const map_location loc(x, y);
				const auto i = full.find(loc);
				if(i == full.end() || i->second != 1) {
					invalidate(loc);
				}
			}
		}
	} else if(!reach_map_.empty()) {
		// With old {A:1, B:2} and new {B:3, C:1}, B and C are invalidated for a new count and a
		// new entry. B is erased from the old map, which leaves A, no longer reachable, for the
		// second loop.
		for(const auto& r : reach_map_) {
			const auto old = reach_map_old_.find(r.first);
			if(old == reach_map_old_.end()) {
				invalidate(r.first);
			} else {
				if(old->second != r.second) {
					invalidate(r.first);
				}
				reach_map_old_.erase(old);
			}
		}
		for(const auto& r : reach_map_old_) {
			invalidate(r.first);
		}
	}
	reach_map_old_ = reach_map_;
	reach_map_changed_ = false;
}

// Gives a null surface when there is no village, no owner with a flag, or an enemy owner hidden by
// fog.
surface game_display::village_flag_image(const map_location& loc)
{
	if(!map_.is_village(loc)) {
		return surface();
	}
	for(std::size_t i = 0; i < teams_.size() && i < flags_.size(); ++i) {
		if(!teams_[i].owns_village(loc)) {
			continue;
		}
		// Fog hides only enemy ownership: a fogged village of the viewing side or an ally keeps
		// its flag.
		if(viewpoint_ == nullptr || !fogged(loc) || currentTeam_ >= teams_.size()
			|| !teams_[currentTeam_].is_enemy(static_cast<int>(i) + 1)) {
			animated<image::locator>& flag = flags_[i];
			// All villages of a side share this animation. The invalidation pass has asked
			// need_update() for every visible village before the first flag is drawn, so updating
			// it here does not make the others miss the frame.
			flag.update_last_draw_time();
			const image::locator& frame =
				preferences::animate_map() ? flag.get_current_frame() : flag.get_first_frame();
			return image::get_image(frame, image::ADJUSTED);
		}
	}
	return surface();
}

// A step is made of two halves, one coming from the previous hex and one leading to the next. The
// first hex has only the outgoing half, the last only the incoming one.
std::vector<surface> game_display::route_step_images(const map_location& loc)
{
	std::vector<surface> res;
	const std::vector<map_location>& steps = route_.steps;
	if(steps.size() < 2) {
		return res;
	}
	const auto i = std::find(steps.begin(), steps.end(), loc);
	if(i == steps.end()) {
		return res;
	}
	// Stands when no unit is on the route's first hex, so the footprints still appear.
	int move_cost = 1;
	const unit_map::const_iterator mover = units_.find(steps.front());
	if(mover != units_.end()) {
		move_cost = mover->second.movement_cost(map_.get_terrain(loc));
	}
	const std::vector<std::string>& prefixes = game_config::foot_speed_prefix;
	// Costs beyond the list use its last entry: with three prefixes, a cost of 5 picks index 2. An
	// empty list or a cost of 0 gives no footprints.
	const int n = std::min(move_cost, static_cast<int>(prefixes.size()));
	if(n <= 0) {
		return res;
	}
	const std::string& prefix = prefixes[static_cast<std::size_t>(n - 1)];

	std::string teleport;
	auto half = [&](const map_location& a, const map_location& b, const char* which, const std::string& tele) {
		// Steps that are not neighbours are a teleport: no half is drawn, only the marker is
		// noted. If a hex is both entered and left by teleport, the exit marker replaces the enter
		// marker.
		if(!hexes_adjacent(a, b)) {
			teleport = tele;
			return;
		}
		map_location::direction dir = a.get_relative_dir(b);
		std::string mirror;
		// Pictures are requested for three directions only. Flipping both ways is a half turn, so
		// a step to the south uses the north picture turned round.
		if(dir == map_location::south || dir == map_location::south_west || dir == map_location::north_west) {
			dir = map_location::get_opposite_dir(dir);
			mirror = "~FL(horiz)~FL(vert)";
		}
		const std::string name = prefix + which + "-" + map_location::write_direction(dir) + ".png";
		const image::locator step = mirror.empty() ? image::locator(name) : image::locator(name, mirror);
		res.push_back(image::get_image(step, image::SCALED_TO_ZOOM));
	};
	if(i != steps.begin()) {
		half(*(i - 1), *i, "-in", game_config::foot_teleport_enter);
	}
	if(i + 1 != steps.end()) {
		half(*i, *(i + 1), "-out", game_config::foot_teleport_exit);
	}
	if(!teleport.empty()) {
		res.push_back(image::get_image(image::locator(teleport), image::SCALED_TO_ZOOM));
	}
	// Pictures that could not be loaded are dropped, so callers receive no null surfaces.
	res.erase(std::remove_if(res.begin(), res.end(), [](const surface& s) { return s.null(); }), res.end());
	return res;
}

void game_display::draw_route_hex_info(const map_location& loc)
{
	const auto w = route_.turn_waypoints.find(loc);
	const unit_map::const_iterator mover = route_.steps.empty() ? units_.end() : units_.find(route_.steps.front());
	// The route's first hex, where the mover stands, gets no defence figure. Without a mover the
	// hex falls through to the reach count.
	if(w != route_.turn_waypoints.end() && !route_.steps.empty() && route_.steps.front() != loc
		&& mover != units_.end()) {
		// The modifier is the chance to be hit: 60 is shown as 40%.
		const int defense = 100 - mover->second.defense_modifier(map_.get_terrain(loc));
		const rgb_color c = game_config::defense_color(defense);
		draw_text_in_hex(loc, std::to_string(defense) + "%", 18,
			SDL_Color{static_cast<Uint8>((c >> 16) & 0xFF), static_cast<Uint8>((c >> 8) & 0xFF),
				static_cast<Uint8>(c & 0xFF), 0},
			0.5, 0.5);
		const int xpos = get_location_x(loc), ypos = get_location_y(loc);
		auto mark = [&](bool on, const char* name) {
			if(on) {
				const surface s = image::get_image(image::locator(name), image::SCALED_TO_ZOOM);
				if(!s.null()) {
					screen_.blit_surface(xpos, ypos, s);
				}
			}
		};
		mark(w->second.invisible, "misc/hidden.png");
		mark(w->second.zoc, "misc/zoc.png");
		mark(w->second.capture, "misc/capture.png");
		// The destination goes without a number when it is reached in the first turn; an earlier
		// waypoint shows its number even when it is 1.
		if(w->second.turns > 1 || loc != route_.steps.back()) {
			draw_text_in_hex(loc, std::to_string(w->second.turns), 17, SDL_Color{221, 221, 221, 0}, 0.5, 0.8);
		}
		return;
	}
	const auto r = reach_map_.find(loc);
	// A count of 1 is plain reach and stays unmarked; higher counts arise when
	// highlight_another_reach() adds up several units.
	if(r != reach_map_.end() && r->second > 1) {
		draw_text_in_hex(loc, std::to_string(r->second), 16, SDL_Color{255, 255, 0, 0}, 0.5, 0.5);
	}
}

// The sidebar.

void game_display::update_sidebar()
{
	update_report(reports::REPORT_CLOCK);
	update_report(reports::REPORT_COUNTDOWN);
	// Leaves the flags set, so the pending reports are made as soon as there are sides.
	if(teams_.empty()) {
		return;
	}
	if(invalidateUnit_) {
		// A unit no longer there (killed, say) leaves the unit reports empty rather than as it last stood.
		for(int r = reports::UNIT_DESCRIPTION; r <= reports::UNIT_PROFILE; ++r) {
			update_report(static_cast<reports::TYPE>(r));
		}
		invalidateUnit_ = false;
	}
	if(invalidate_game_status_) {
		// Both loops walk the enum inclusively and so depend on its order: a report kind placed
		// between the bounds is refreshed with its group.
		for(int r = reports::TIME_OF_DAY; r <= reports::EDIT_LEFT_BUTTON_FUNCTION; ++r) {
			update_report(static_cast<reports::TYPE>(r));
		}
		invalidate_game_status_ = false;
	}
}

void game_display::update_report(reports::TYPE kind)
{
	// Guards the indexing of teams_ below, also for the clock reports requested without sides.
	if(currentTeam_ >= teams_.size()) {
		return;
	}
	bool brighten = false;
	if(kind == reports::TIME_OF_DAY) {
		const team& viewing = teams_[currentTeam_];
		time_of_day tod = timeofday_at(status_, units_, mouseover_hex_, map_);
		// For a hex the viewing side cannot see, the time is taken without regard to units, so the
		// brightening does not betray a hidden unit that alters the light.
		if(viewing.fogged(mouseover_hex_) || viewing.shrouded(mouseover_hex_)) {
			tod = status_.get_time_of_day_here(0, mouseover_hex_);
		}
		brighten = tod.bonus_modified > 0;
	}
	const team& viewer = teams_[currentTeam_];
	reports::report r = reports::generate_report(kind, get_report_contents(), map_, units_, teams_, viewer,
		static_cast<int>(currentTeam_) + 1, static_cast<int>(activeTeam_) + 1, selected_hex_, mouseover_hex_,
		displayedUnitHex_, status_, observers_, level_);
	refresh_report(kind, std::move(r), brighten);
}

// Bars and the minimap.

const SDL_Rect& game_display::calculate_energy_bar(const surface& surf)
{
	// The cache is keyed by the surface pointer and emptied by zoom_redraw_hook(). The returned
	// reference stays valid until then, as map entries do not move.
	const auto cached = energy_bar_rects_.find(surf.get());
	if(cached != energy_bar_rects_.end()) {
		return cached->second;
	}
	int first_row = -1, last_row = -1, first_col = -1, count = 0;
	const surface image = make_neutral_surface(surf);
	if(!image.null()) {
		SDL_LockSurface(image.get());
		for(int y = 0; y < image->h; ++y) {
			// The pitch counts bytes, so the row offset is added before the cast to pixels.
			const Uint32* row =
				reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(image->pixels) + y * image->pitch);
			int first = -1, n = 0;
			for(int x = 0; x < image->w; ++x) {
				Uint8 r, g, b, a;
				SDL_GetRGBA(row[x], image->format, &r, &g, &b, &a);
				if(a > 0x10 && r <= 0x0F && g <= 0x0F && b <= 0x0F) {
					if(first < 0) {
						first = x;
					}
				}
				if(first >= 0 && a > 0x10 && r <= 0x0F && g <= 0x0F && b <= 0x0F) {
					++n;
				}
			}
			if(first >= 0) {
				if(first_row < 0) {
					first_row = y;
				}
				// Every dark row overwrites the column and the count, so the last one sets the
				// horizontal extent; the region is taken to be a rectangle. Dark pixels at x 3 to
				// 5 in rows 10 to 40 give (3, 10, 3, 31).
				last_row = y;
				first_col = first;
				count = n;
			}
		}
		SDL_UnlockSurface(image.get());
	}
	const SDL_Rect rect =
		first_row < 0 ? SDL_Rect{-1, -1, 0, 1} : make_rect(first_col, first_row, count, last_row - first_row + 1);
	return energy_bar_rects_.emplace(surf.get(), rect).first->second;
}

// Shortens the bar picture by leaving out rows of its dark region, then fills the remaining region
// with colour from the bottom up.
void game_display::draw_bar(const std::string& image_name, int xpos, int ypos, std::size_t height, double filled,
	const SDL_Color& col, int alpha)
{
	filled = std::clamp(filled, 0.0, 1.0);
	// A height of 38 at a zoom of 36 becomes 19 pixels.
	std::size_t bar_length = static_cast<std::size_t>(height * (static_cast<float>(zoom_) / 72.0f));

	const surface surf = image::get_image(image::locator(image_name), image::SCALED_TO_ZOOM);
	const surface unscaled = image::get_image(image::locator(image_name), image::UNSCALED);
	if(surf.null() || unscaled.null()) {
		return;
	}
	SDL_Rect unscaled_bar = calculate_energy_bar(unscaled);
	// A bar image without dark pixels has no region to fill: only the picture is drawn.
	const bool has_region = unscaled_bar.x >= 0 && unscaled_bar.w > 0;
	int bx = unscaled_bar.x, by = unscaled_bar.y, bw = unscaled_bar.w, bh = unscaled_bar.h;
	if(has_region && (surf->w != unscaled->w || surf->h != unscaled->h)) {
		// Factors in 256ths: a picture scaled from 72 to 36 gives 128, so x 10 becomes 5. Width
		// and height round up, 3 to 2, so a thin region does not vanish.
		const int rx = (surf->w * 256) / unscaled->w;
		const int ry = (surf->h * 256) / unscaled->h;
		bx = (bx * rx) / 256;
		by = (by * ry + 127) / 256;
		bw = (bw * rx + 255) / 256;
		bh = (bh * ry + 255) / 256;
	}
	if(!has_region) {
		screen_.blit_surface(xpos, ypos, surf);
		return;
	}
	// Capped at the region's height, which keeps skip from going negative.
	bar_length = std::min<std::size_t>(static_cast<std::size_t>(std::max(0, bh)), bar_length);
	const int length = static_cast<int>(bar_length);
	const int skip = bh - length;

	SDL_Rect top = make_rect(0, 0, surf->w, by);
	// With by 10, bh 30 and length 19, skip is 11: rows 0 to 9 are drawn, then row 21 onwards
	// directly beneath them.
	SDL_Rect bottom = make_rect(0, by + skip, surf->w, surf->h - by - skip);
	if(top.h > 0) {
		screen_.blit_surface(xpos, ypos, surf, &top);
	}
	if(bottom.h > 0 && by + skip < surf->h) {
		screen_.blit_surface(xpos, ypos + by, surf, &bottom);
	}

	// Counted from the top: length 20 filled to 0.75 leaves 5 rows empty and colours 15. Cutting
	// the fraction leaves at least one coloured row for a small value such as 0.01, while 0 gives
	// none.
	const int unfilled = static_cast<int>((1.0 - filled) * length);
	// At an alpha of 75 or less the coloured part is left out; the picture itself is already
	// drawn.
	if(unfilled < length && alpha > 75) {
		surface screen = screen_.get_surface();
		if(screen.null()) {
			return;
		}
		SDL_Rect filled_area = make_rect(xpos + bx, ypos + by + unfilled, bw, length - unfilled);
		const Uint32 colour = SDL_MapRGB(screen->format, col.r, col.g, col.b);
		// Maps the 256 scale to a byte: 256 gives 255 and 128 gives 127.
		fill_rect_alpha(filled_area, colour, static_cast<Uint8>(std::min((alpha * 255) / 256, 255)), screen);
	}
}

void game_display::draw_minimap_units()
{
	if(map_.width() <= 0 || map_.height() <= 0) {
		return;
	}
	surface screen = screen_.get_surface();
	if(screen.null()) {
		return;
	}
	// Pixels per hex, as fractions: rounding waits until the final rectangle, so errors do not add
	// up across the map.
	const double xscaling = static_cast<double>(minimap_location_.w) / map_.width();
	const double yscaling = static_cast<double>(minimap_location_.h) / map_.height();
	for(unit_map::const_iterator u = units_.begin(); u != units_.end(); ++u) {
		const map_location& loc = u->first;
		if(fogged(loc)) {
			continue;
		}
		const int side = u->second.side();
		// Only enemies are hidden by invisibility; the viewing side's own and allied units keep
		// their dots.
		if(currentTeam_ < teams_.size() && teams_[currentTeam_].is_enemy(side)
			&& u->second.invisible_at(loc, units_, teams_)) {
			continue;
		}
		const rgb_color rep = team::side_minimap_colour(side);
		const Uint32 colour = SDL_MapRGB(screen->format, (rep >> 16) & 0xFF, (rep >> 8) & 0xFF, rep & 0xFF);
		const double u_x = loc.x * xscaling;
		// Odd columns lie half a hex lower, split evenly about the row: at 4 pixels per hex, row 4
		// starts at 15 in even columns and at 17 in odd ones.
		const double u_y = (loc.y + ((loc.x & 1) != 0 ? 0.25 : -0.25)) * yscaling;
		// A hex is a third wider than the distance between columns, so a spacing of 3 pixels gives
		// a dot 4 wide.
		const double u_w = xscaling * 4 / 3;
		const double u_h = yscaling;
		SDL_Rect r = make_rect(minimap_location_.x + nearest(u_x), minimap_location_.y + nearest(u_y), nearest(u_w),
			nearest(u_h));
		SDL_FillRect(screen.get(), &r, colour);
	}
}
