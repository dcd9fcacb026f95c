/*
 * Draws the map view and the panels, buttons, minimap and reports around it, and turns pixels into
 * hexes and back. The scroll position xpos_, ypos_ and zoom_ fix where each hex lies, so the
 * geometry methods, scrolling and mouse lookup all rest on them and on map_area. Changes are
 * mostly noted rather than drawn: hexes go into invalidated_, and flags ask for the background,
 * the whole map, the panels or the minimap. In a frame draw_init acts on those flags, the tile
 * stack and the drawing buffer put collected surfaces on the screen, and draw_wrap paces the frame
 * and shows it through update_display and flip.
 */
#include "display/display.hpp"

#include "base/config.hpp"
#include "base/filesystem.hpp"
#include "base/game_config.hpp"
#include "base/gettext.hpp"
#include "base/log.hpp"
#include "display/minimap.hpp"
#include "map/map.hpp"
#include "media/animated.hpp"
#include "media/cursor.hpp"
#include "media/events.hpp"
#include "media/floating_label.hpp"
#include "media/font.hpp"
#include "media/marked-up_text.hpp"
#include "media/video.hpp"
#include "preferences/general.hpp"
#include "sides/viewpoint.hpp"
#include "widgets/tooltips.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>

namespace {

// Process-wide frame state: one copy for all displays.
bool benchmark = false;
// Zero switches the darkening in flip off. With 5, sunset_timer counts the frames and the sixth
// one darkens and starts the count again.
unsigned int sunset_delay_frames = 0;
unsigned int sunset_timer = 0;
// Negative until draw_wrap reads the draw delay preference on its first call; a later change of
// the preference is picked up only after reset_frame_state.
int frame_period = -1;
int fps_frames = 0;
int fps_last_tick = -1;
// Goes on counting for the whole process, so the next screenshot starts its search for a free name
// after the last number tried.
unsigned int screenshot_counter = 0;

/** The even and odd column images count columns from 1, as the data does. */
bool is_odd(int x)
{
	// The bit test also holds left of the map: column -1 counts as odd, while -1 % 2 is -1 and
	// would fail a comparison with 1.
	return (x & 1) != 0;
}

int clamp_zoom(int zoom)
{
	return std::clamp(zoom, display::min_zoom, display::max_zoom);
}

/** Halves away from zero. */
int round_away(double v)
{
	return static_cast<int>(std::round(v));
}

SDL_Rect make_rect(int x, int y, int w, int h)
{
	// The rectangle's size fields are unsigned, so a negative width has to become 0 here; cast
	// directly, -1 would turn into 65535.
	return SDL_Rect{static_cast<Sint16>(x), static_cast<Sint16>(y), static_cast<Uint16>(std::max(0, w)),
		static_cast<Uint16>(std::max(0, h))};
}

/**
 * Copies the @a src rectangle of @a s onto @a dst (same size, both inside the
 * surface) where the two may overlap: the rows in the order that reads each
 * before it is overwritten. A self-blit moving pixels right goes pixel by
 * pixel and costs ten times as much.
 */
void move_pixels(const surface& s, const SDL_Rect& src, const SDL_Rect& dst)
{
	// The memmove below does no clipping, so a rectangle reaching outside the surface would touch
	// foreign memory. An empty one has nothing to move.
	if(dst.w == 0 || dst.h == 0 || src.x < 0 || src.y < 0 || dst.x < 0 || dst.y < 0 || src.x + src.w > s->w
		|| src.y + src.h > s->h || dst.x + dst.w > s->w || dst.y + dst.h > s->h) {
		return;
	}
	const int bpp = s->format->BytesPerPixel;
	SDL_LockSurface(s.get());
	Uint8* pixels = static_cast<Uint8*>(s->pixels);
	const std::size_t row = static_cast<std::size_t>(dst.w) * bpp;
	// Moving down by 2 would write row 0 over row 2 before row 2 was read, so that case copies
	// from the last row upwards. Overlap within one row, when only x changes, is covered by
	// memmove.
	const bool upwards = dst.y > src.y;
	for(int i = 0; i < dst.h; ++i) {
		const int r = upwards ? dst.h - 1 - i : i;
		std::memmove(pixels + (dst.y + r) * s->pitch + dst.x * bpp, pixels + (src.y + r) * s->pitch + src.x * bpp, row);
	}
	SDL_UnlockSurface(s.get());
}

// Indexed by the same 0 to 5 that get_fog_shroud_images casts to map_location::direction, so the
// order here has to match that enum.
const char* const direction_suffix[] = {"-n", "-ne", "-se", "-s", "-sw", "-nw"};

/** The theme's border names the off-map picture's file; the builder and the terrain pictures name it without ".png". */
std::string without_png(const std::string& file)
{
	const std::string ext = ".png";
	// Only a longer name that really ends in the extension is cut; other names come back
	// unchanged, so the caller can add ".png" in either case.
	return file.size() > ext.size() && file.compare(file.size() - ext.size(), ext.size(), ext) == 0
			   ? file.substr(0, file.size() - ext.size())
			   : file;
}

} // namespace

// builder_'s initialiser reads the border of theme_, so theme_ has to be declared before builder_
// in the class. The map has to outlive the display, because the builder keeps a reference to it.
display::display(CVideo& video, const gamemap& map, const config& theme_cfg, const config& cfg, const config& level)
	: screen_(video)
	, map_(map)
	, theme_(theme_cfg, video.screen_area())
	, builder_(cfg, level, map, without_png(theme_.border().tile_image))
	, turbo_speed_(preferences::turbo_speed())
	, labels_(*this, map, nullptr)
	, drawing_buffer_(1)
	, idle_anim_(preferences::idle_anim())
{
	for(SDL_Rect& r : report_rects_) {
		r = SDL_Rect{0, 0, 0, 0};
	}
	set_idle_anim_rate(preferences::idle_anim_rate());
	// Without a video surface the updates stay locked, which is what scroll_to_xy, update_display
	// and redraw_everything test before doing any work.
	if(CVideo::no_video_surface()) {
		screen_.lock_updates(true);
	}
	// The image module keeps a zoom of its own. Each place here that assigns zoom_ follows it with
	// this call, or the hex pictures would be fetched in the old size.
	image::set_zoom(zoom_);
}

display::~display() = default;

// Geometry.

SDL_Rect display::screen_area() const
{
	return screen_.screen_area();
}

SDL_Rect display::map_outside_area() const
{
	return theme_.main_map_location(screen_area());
}

// The part of the outside area that the map and its border cover, centred where the map is smaller
// than the room. The extra third of a column and half a hex are the overhang of the last column
// and of the lower-lying odd columns. With zoom 72, 10 rows and a border of 0.5 the height is 72 *
// 11.5 = 828; in an outside area 1000 high it starts 86 pixels down.
SDL_Rect display::map_area() const
{
	SDL_Rect r = map_outside_area();
	const double b = border_size();
	const int w = static_cast<int>(hex_width() * (map_.width() + 2 * b + 1.0 / 3.0));
	const int h = static_cast<int>(zoom_ * (map_.height() + 2 * b + 0.5));
	if(w < r.w) {
		r.x = static_cast<Sint16>(r.x + (r.w - w) / 2);
		r.w = static_cast<Uint16>(w);
	}
	if(h < r.h) {
		r.y = static_cast<Sint16>(r.y + (r.h - h) / 2);
		r.h = static_cast<Uint16>(h);
	}
	return r;
}

// The screen x of the left edge of the hex's zoom-sized square, which may lie off the screen.
// Depends on the scroll position, so a stored result is stale after any scroll or zoom.
int display::get_location_x(const map_location& loc) const
{
	return static_cast<int>(hex_width() * (loc.x + border_size()) + map_area().x - xpos_);
}

int display::get_location_y(const map_location& loc) const
{
	// Odd columns, counted from 0, sit half a hex lower than even ones.
	return static_cast<int>(
		(is_odd(loc.x) ? zoom_ / 2 : 0) + map_area().y + static_cast<double>(zoom_) * (loc.y + border_size()) - ypos_);
}

// Takes a screen rectangle and gives an inclusive range of hexes, a little larger than the
// rectangle needs. The range can include border hexes, so callers must not assume that each one is
// on the board.
void display::get_rect_hex_bounds(SDL_Rect rect, map_location& topleft, map_location& bottomright) const
{
	const SDL_Rect area = map_area();
	const int rx = static_cast<Sint16>(rect.x - area.x);
	const int ry = static_cast<Sint16>(rect.y - area.y);
	const int tw = hex_width();
	const double b = border_size();
	// With a tiny zoom the pitch is still at least 3 pixels; guard anyway.
	const int pitch = std::max(1, tw);

	topleft.x = static_cast<int>((rx + xpos_) / pitch - b);
	// The row depends on the parity of the column, so the x of a corner has to be computed before
	// its y.
	topleft.y = static_cast<int>(((ry + ypos_) - (is_odd(topleft.x) ? zoom_ / 2 : 0)) / zoom_ - b);
	bottomright.x = static_cast<int>((rx + rect.w + xpos_) / pitch - b);
	bottomright.y = static_cast<int>(((ry + rect.h + ypos_) - (is_odd(bottomright.x) ? zoom_ / 2 : 0)) / zoom_ - b);

	// Neighbouring columns overlap and the divisions above truncate, so a hex that only partly
	// shows could be left out; one more on each side covers it. The limits keep this widening from
	// passing -2 or the map's size plus 1, the outermost hexes of the builder's tile map.
	if(topleft.x >= -1) {
		--topleft.x;
	}
	if(topleft.y >= -1) {
		--topleft.y;
	}
	if(bottomright.x <= map_.width()) {
		++bottomright.x;
	}
	if(bottomright.y <= map_.height()) {
		++bottomright.y;
	}
}

std::pair<map_location, map_location> display::get_rect_hex_bounds(const SDL_Rect& rect) const
{
	std::pair<map_location, map_location> r;
	get_rect_hex_bounds(rect, r.first, r.second);
	return r;
}

void display::get_visible_hexes(map_location& topleft, map_location& bottomright) const
{
	get_rect_hex_bounds(map_area(), topleft, bottomright);
}

// Expects pixels relative to the whole map with its border, not screen pixels: hex_clicked_on adds
// the scroll position first. The plane is cut into cells two columns wide and one hex high, and
// the point's place in its cell tells whether it belongs to the cell's own hex or to a neighbour
// cutting into a corner. second_nearest is written only when nearest is given too.
map_location display::pixel_position_to_hex(int x, int y, map_location::direction* nearest,
	map_location::direction* second_nearest) const
{
	const int orig_x = x, orig_y = y;
	const int tw = hex_width();
	x -= static_cast<int>(tw * border_size());
	y -= static_cast<int>(zoom_ * border_size());

	int offset = 0;
	if(y < 0) {
		x += tw;
		y += zoom_;
		offset = 1;
	}

	const int xm = x % (2 * tw);
	const int ym = y % zoom_;
	const int half = zoom_ / 2;
	int cx = 0, cy = 0;
	// The slanted hex edges are tested with doubled x. With zoom 72, a column pitch of 54 and the
	// border taken off, point (60, 10) gives 2 * 60 - 10 = 110, at least 108, so cx is 1 and cy is
	// -1: the point lies in hex (1, -1), whose lower half reaches down between the even columns.
	if(ym < half) {
		if(2 * xm + ym < half) {
			cx = -1;
			cy = -1;
		} else if(2 * xm - ym >= (3 * zoom_) / 2) {
			cx = 1;
			cy = -1;
		}
	} else {
		const int d = ym - half;
		if(2 * xm - d < 0) {
			cx = -1;
		} else if(d + 2 * xm >= 2 * zoom_) {
			cx = 1;
		}
	}
	const map_location res((x / (2 * tw)) * 2 - offset + cx, y / zoom_ - offset + cy);

	if(nearest != nullptr) {
		// Measured from the hex's own centre in map-relative pixels, whatever
		// the border's size.
		const SDL_Rect area = map_area();
		const int dx = orig_x - (get_location_x(res) - area.x + xpos_ + zoom_ / 2);
		const int dy = orig_y - (get_location_y(res) - area.y + ypos_ + zoom_ / 2);
		map_location::direction second;
		// The offset from the centre picks one of six sectors, then the neighbour on the closer
		// side. For dx 20 and dy 10, 20 is more than 10 / 2, so the nearest is south-east; 10 is
		// at least 20 / 2, so the second is south.
		if(dy > 0) {
			if(dx > dy / 2) {
				*nearest = map_location::south_east;
				second = dy >= dx / 2 ? map_location::south : map_location::north_east;
			} else if(dy / 2 < -dx) {
				*nearest = map_location::south_west;
				second = dy < -(dx / 2) ? map_location::north_west : map_location::south;
			} else {
				*nearest = map_location::south;
				second = dx <= 0 ? map_location::south_west : map_location::south_east;
			}
		} else {
			const int c = -(dy / 2);
			if(dx > c) {
				*nearest = map_location::north_east;
				second = dx / 2 > -dy ? map_location::south_east : map_location::north;
			} else if(c < -dx) {
				*nearest = map_location::north_west;
				second = -(dx / 2) > -dy ? map_location::south_west : map_location::north;
			} else {
				*nearest = map_location::north;
				second = dx <= 0 ? map_location::north_west : map_location::north_east;
			}
		}
		if(second_nearest != nullptr) {
			*second_nearest = second;
		}
	}
	return res;
}

map_location display::hex_clicked_on(int x, int y, map_location::direction* nearest,
	map_location::direction* second_nearest) const
{
	const SDL_Rect area = map_area();
	// Outside the map area the result is a default location and the two direction outputs stay
	// untouched. Inside it the hex is not clamped to the board, so a click on the border can give
	// column -1.
	if(!point_in_rect(x, y, area)) {
		return map_location();
	}
	return pixel_position_to_hex(x - area.x + xpos_, y - area.y + ypos_, nearest, second_nearest);
}

map_location display::minimap_location_on(int x, int y) const
{
	const SDL_Rect area = theme_.mini_map_location(screen_area());
	// Before the first minimap there is no picture to measure against.
	if(!point_in_rect(x, y, area) || minimap_location_.w == 0 || minimap_location_.h == 0 || map_.width() <= 0
		|| map_.height() <= 0) {
		return map_location();
	}
	// Multiplying before dividing keeps the precision of integer arithmetic: with a map 2160
	// pixels wide and a picture of 120, a point 60 pixels into the picture becomes map pixel 1080.
	const int px = (hex_width() * map_.width() * (x - minimap_location_.x)) / minimap_location_.w;
	const int py = (zoom_ * map_.height() * (y - minimap_location_.y)) / minimap_location_.h;
	map_location loc = pixel_position_to_hex(px, py);
	// The theme's area can be larger than the centred picture, so a point beside the picture would
	// otherwise give a hex off the board.
	loc.x = std::clamp(loc.x, 0, map_.width() - 1);
	loc.y = std::clamp(loc.y, 0, map_.height() - 1);
	return loc;
}

bool display::tile_fully_on_screen(const map_location& loc) const
{
	const int x = get_location_x(loc), y = get_location_y(loc);
	return !outside_area(map_area(), x, y);
}

// x and y are the top left corner of a zoom-sized square; the whole square has to fit, so a hex
// that is cut off by one pixel already counts as outside.
bool display::outside_area(const SDL_Rect& rect, int x, int y) const
{
	return x < rect.x || x > rect.x + rect.w - zoom_ || y < rect.y || y > rect.y + rect.h - zoom_;
}

// Without a viewpoint nothing is shrouded, and likewise nothing is fogged below.
bool display::shrouded(const map_location& loc) const
{
	return viewpoint_ != nullptr && viewpoint_->shrouded(loc);
}

bool display::fogged(const map_location& loc) const
{
	return viewpoint_ != nullptr && viewpoint_->fogged(loc);
}

surface display::screen()
{
	return screen_.get_surface();
}

// Scrolling.

void display::clamp_scroll_position(int& x, int& y) const
{
	// The far ends are the map's pixel size with border and overhang, less the visible part, so
	// the last column can reach the right edge but not leave it.
	const SDL_Rect area = map_area();
	const int tw = hex_width();
	const double b = border_size();
	const int xend = static_cast<int>(tw / 3 + (map_.width() + 2 * b) * tw);
	const int yend = static_cast<int>(zoom_ / 2 + zoom_ * (map_.height() + 2 * b));
	if(x > xend - area.w) {
		x = xend - area.w;
	}
	if(y > yend - area.h) {
		y = yend - area.h;
	}
	// Zero is applied last: a limit that came out negative because the area is as large as the map
	// must end at 0, not before the map's start.
	x = std::max(x, 0);
	y = std::max(y, 0);
}

void display::invalidate_rect(const SDL_Rect& rect)
{
	map_location tl, br;
	get_rect_hex_bounds(rect, tl, br);
	for(int x = tl.x; x <= br.x; ++x) {
		for(int y = tl.y; y <= br.y; ++y) {
			invalidate(map_location(x, y));
		}
	}
}

// Moves the pixels already on the screen and invalidates only the strips that come into view, so
// the cost depends on the distance scrolled rather than on the size of the map area.
void display::scroll(int dx, int dy)
{
	const int old_x = xpos_, old_y = ypos_;
	xpos_ += dx;
	ypos_ += dy;
	const int z = clamp_zoom(zoom_);
	if(z != zoom_) {
		zoom_ = z;
		image::set_zoom(zoom_);
	}
	clamp_scroll_position(xpos_, ypos_);
	// The shift is taken from the clamped position, not from dx and dy: at xpos_ 10, a dx of -30
	// ends at 0 and moves the picture by 10 only. Its sign is that of the picture, opposite to
	// that of the view.
	const int mx = old_x - xpos_, my = old_y - ypos_;
	if(mx == 0 && my == 0) {
		return;
	}

	labels_.scroll(mx, my);
	font::scroll_floating_labels(mx, my);

	const SDL_Rect area = map_area();
	surface screen = screen_.get_surface();
	if(!screen.null()) {
		// Only the part that stays visible is copied. In an area 800 wide at x 0 with mx -50,
		// columns 50 to 799 go to 0 to 749, and the strip of 50 on the right is invalidated below.
		const SDL_Rect dst = intersect_rects(make_rect(area.x + mx, area.y + my, area.w, area.h), area);
		move_pixels(screen, make_rect(dst.x - mx, dst.y - my, dst.w, dst.h), dst);
	}

	if(my != 0) {
		const int h = std::abs(my);
		invalidate_rect(make_rect(area.x, my < 0 ? area.y + area.h - h : area.y, area.w, h));
	}
	if(mx != 0) {
		const int w = std::abs(mx);
		invalidate_rect(make_rect(mx < 0 ? area.x + area.w - w : area.x, area.y, w, area.h));
	}

	scroll_event_.notify_observers();
	update_rect(area);
	// The minimap shows a frame around the visible part, which has just moved.
	redraw_minimap_ = true;
}

bool display::shift_held() const
{
	return keys_[SDLK_LSHIFT] || keys_[SDLK_RSHIFT];
}

bool display::effective_turbo() const
{
	// Holding Shift reverses the setting, so it slows a turbo game down and speeds a normal one
	// up. A faked screen runs at turbo regardless.
	return (turbo_ != shift_held()) || screen_.faked();
}

void display::scroll_to_xy(int x, int y, scroll_type type)
{
	if(screen_.update_locked()) {
		return;
	}
	const SDL_Rect area = map_area();
	// Turns the screen point into the scroll position that centres it. In an area 800 wide at x 0,
	// with xpos_ 100, a point at 600 gives 600 + 100 - 400 = 300, a move of 200.
	int tx = x - area.x + xpos_ - area.w / 2;
	int ty = y - area.y + ypos_ - area.h / 2;
	// Clamped before the distance is measured; the smooth loop would otherwise spend frames on a
	// stretch that scroll refuses to travel.
	clamp_scroll_position(tx, ty);
	const int want_x = tx - xpos_, want_y = ty - ypos_;

	if(type == SCROLL_WARP || (effective_turbo() && turbo_speed_ > 2.0) || preferences::scroll_speed() > 99) {
		scroll(want_x, want_y);
		draw(true, false);
		return;
	}

	const double dist = std::hypot(want_x, want_y);
	if(dist <= 0) {
		return;
	}
	double v = 0.0, s = 0.0;
	int ax = 0, ay = 0;
	int t0 = static_cast<int>(events::get_ticks());
	for(;;) {
		events::pump();
		const int t = static_cast<int>(events::get_ticks());
		// Capped so that a long pause between two frames does not become one great jump.
		const double dt = std::min((t - t0) / 1000.0, 0.2);

		double accel_time = 0.3, decel_time = 0.4;
		// Speed and turbo are read in each round, so pressing Shift during the scroll takes effect
		// at once.
		double v_max = preferences::scroll_speed() * 60.0;
		if(effective_turbo()) {
			accel_time /= turbo_speed_;
			decel_time /= turbo_speed_;
			v_max *= turbo_speed_;
		}
		const double accel = v_max / accel_time, decel = v_max / decel_time;
		// Predicts where the scroll would come to rest if it braked now, and brakes once that lies
		// beyond the target. At 600 pixels a second with a braking time of 0.4 seconds, decel is
		// 1500 and the way to a stop is 240 - 120 = 120 pixels.
		const double stop_time = v / decel;
		const double stop_at = s + v * stop_time - 0.5 * decel * stop_time * stop_time;
		if(stop_at > dist || v > v_max) {
			// The floor of one pixel a second keeps s growing, so the loop reaches dist even when
			// it braked too early.
			v = std::max(v - decel * dt, 1.0);
		} else {
			v = std::min(v + accel * dt, v_max);
		}
		s = std::min(s + v * dt, dist);

		// Each position is rounded from the whole path and the step is the difference to the last
		// one, so rounding errors do not add up and the last step lands exactly on the target.
		const int nx = round_away(want_x * s / dist), ny = round_away(want_y * s / dist);
		scroll(nx - ax, ny - ay);
		draw(true, false);
		if(s >= dist) {
			break;
		}
		ax = nx;
		ay = ny;
		t0 = t;
	}
}

void display::scroll_to_tiles(const std::vector<map_location>& locs, scroll_type type, bool check_fogged,
	bool only_if_possible, double add_spacing)
{
	// Collects the hexes into a box of top left corners, in list order, and scrolls so that the
	// box shows. Hexes off the board are left out, as are fogged ones when check_fogged is set; if
	// none remain, nothing happens.
	if(locs.empty()) {
		return;
	}
	const SDL_Rect area = map_area();
	int minx = 0, maxx = 0, miny = 0, maxy = 0;
	bool valid = false;
	for(const map_location& loc : locs) {
		if(!map_.on_board(loc) || (check_fogged && viewpoint_ != nullptr && viewpoint_->fogged(loc))) {
			continue;
		}
		const int x = get_location_x(loc), y = get_location_y(loc);
		if(!valid) {
			minx = maxx = x;
			miny = maxy = y;
			valid = true;
			continue;
		}
		const int nminx = std::min(minx, x), nmaxx = std::max(maxx, x);
		const int nminy = std::min(miny, y), nmaxy = std::max(maxy, y);
		// The box holds corners, so one hex is taken off the room available. The first hex that no
		// longer fits ends the search, which gives the front of the list priority; with
		// only_if_possible there is no scroll at all.
		if(nmaxx - nminx > area.w - zoom_ || nmaxy - nminy > area.h - zoom_) {
			if(only_if_possible) {
				return;
			}
			break;
		}
		minx = nminx;
		maxx = nmaxx;
		miny = nminy;
		maxy = nmaxy;
	}
	if(!valid) {
		return;
	}

	if(type == SCROLL_IF_OFFSCREEN) {
		// add_spacing is a fraction of a hex: 0.5 at zoom 72 asks for 36 pixels between the box
		// and the edge of the area.
		const int spacing = round_away(zoom_ * add_spacing);
		const int left = area.x + spacing, right = area.x + spacing + (area.w - 2 * spacing) - zoom_;
		const int top = area.y + spacing, bottom = area.y + spacing + (area.h - 2 * spacing) - zoom_;
		if(minx >= left && minx <= right && maxx >= left && maxx <= right && miny >= top && miny <= bottom
			&& maxy >= top && maxy <= bottom) {
			return;
		}
	}

	// From here the box covers whole hexes, not just their corners, so it grows by one hex each
	// way.
	const int w = static_cast<Uint16>(zoom_ + (maxx - minx));
	const int h = static_cast<Uint16>(zoom_ + (maxy - miny));
	const int cx = minx + w / 2, cy = miny + h / 2;
	if(type != SCROLL_IF_OFFSCREEN) {
		scroll_to_xy(cx, cy, type);
		return;
	}

	// For this type the box need not end in the centre, only within the middle half of the area,
	// so the view moves as little as that allows. In an area 800 wide at x 0, one hex of 72 leaves
	// 328 pixels of play. With its centre at 900, fx is 736 and the view moves 336, which puts the
	// hex's right edge at 600, three quarters across.
	const int fw = static_cast<int>(area.w * 0.5) - w, fh = static_cast<int>(area.h * 0.5) - h;
	const int fx = fw > 0 ? cx - fw / 2 : cx, fwidth = fw > 0 ? fw : 1;
	const int fy = fh > 0 ? cy - fh / 2 : cy, fheight = fh > 0 ? fh : 1;
	const int mcx = area.x + area.w / 2, mcy = area.y + area.h / 2;
	// The two horizontal cases pass this nearest allowed height along, so one call settles both
	// directions.
	const int clamped_y = std::clamp(mcy, fy, fy + fheight - 1);
	if(mcx < fx) {
		scroll_to_xy(fx, clamped_y, SCROLL_SMOOTH);
	} else if(mcx > fx + fwidth - 1) {
		scroll_to_xy(fx + fwidth - 1, clamped_y, SCROLL_SMOOTH);
	} else if(mcy < fy) {
		scroll_to_xy(mcx, fy, SCROLL_SMOOTH);
	} else if(mcy > fy + fheight - 1) {
		scroll_to_xy(mcx, fy + fheight - 1, SCROLL_SMOOTH);
	} else {
		ERR_LOG(lg::log_domain_display)
			<< "Bug in the scrolling code? Looks like we would not need to scroll after all...\n";
		scroll_to_xy(cx, cy, SCROLL_SMOOTH);
	}
}

void display::scroll_to_tiles(const map_location& a, const map_location& b, scroll_type type, bool check_fogged,
	double add_spacing)
{
	scroll_to_tiles(std::vector<map_location>{a, b}, type, check_fogged, false, add_spacing);
}

void display::scroll_to_tile(const map_location& loc, scroll_type type, bool check_fogged)
{
	// scroll_to_tiles would skip such a hex silently; testing it here gets the mistake logged.
	if(!map_.on_board(loc)) {
		ERR_LOG(lg::log_domain_display) << "Tile at " << loc << " isn't on the map, can't scroll to the tile.\n";
		return;
	}
	scroll_to_tiles(std::vector<map_location>{loc}, type, check_fogged, false, 0.0);
}

// Zoom.

void display::set_zoom(int amount)
{
	// amount is a difference in pixels of hex size, not a new zoom. At either end of the range
	// nothing changes, and nothing is redrawn.
	const int new_zoom = clamp_zoom(zoom_ + amount);
	if(new_zoom == zoom_) {
		return;
	}
	const SDL_Rect area = map_area();
	// Needs the old zoom_, so it comes before the assignment. In an area 800 wide at xpos_ 100,
	// going from zoom 72 by 36 gives 500 * 36 / 72 + 100 = 350: the centre was at map pixel 500
	// and is at 750 now, the same place at one and a half times the size.
	xpos_ = ((area.w / 2 + xpos_) * amount) / zoom_ + xpos_;
	ypos_ = ((area.h / 2 + ypos_) * amount) / zoom_ + ypos_;
	zoom_ = new_zoom;
	// The limits grow and shrink with the zoom, so the position is clamped only after zoom_ has
	// its new value.
	clamp_scroll_position(xpos_, ypos_);
	zoom_redraw_hook();
	image::set_zoom(zoom_);
	labels_.recalculate_labels();
	redraw_background_ = true;
	invalidate_all();
	draw(true, false);
}

void display::toggle_default_zoom()
{
	if(zoom_ != default_zoom) {
		last_zoom_ = zoom_;
		set_zoom(default_zoom - zoom_);
	} else {
		// Goes back to the remembered zoom, which must be read before it is overwritten. If it is
		// the default itself, the amount is 0 and set_zoom returns at once.
		set_zoom(last_zoom_ - default_zoom);
		last_zoom_ = default_zoom;
	}
}

// Invalidation.

void display::invalidate(const map_location& loc)
{
	invalidated_.insert(loc);
}

void display::invalidate_all()
{
	DBG_LOG(lg::log_domain_display) << "invalidate_all()\n";
	// Only a note is made: draw_init fills the set from the hexes visible when the frame is drawn,
	// so a scroll in between is accounted for. Single entries are dropped because the full range
	// will cover the visible ones.
	invalidate_all_pending_ = true;
	invalidated_.clear();
	update_rect(map_area());
}

void display::select_hex(map_location loc)
{
	// The hex that loses the mark has to be redrawn as well as the one that gets it, or the old
	// mark would stay on the screen.
	invalidate(selected_hex_);
	selected_hex_ = loc;
	invalidate(selected_hex_);
}

void display::highlight_hex(map_location loc)
{
	invalidate(mouseover_hex_);
	mouseover_hex_ = loc;
	invalidate(mouseover_hex_);
}

void display::add_highlighted_loc(const map_location& loc)
{
	// Only a real change invalidates, so adding the same hex again costs no redraw.
	if(highlighted_locations_.insert(loc).second) {
		invalidate(loc);
	}
}

void display::remove_highlighted_loc(const map_location& loc)
{
	if(highlighted_locations_.erase(loc) != 0) {
		invalidate(loc);
	}
}

void display::clear_highlighted_locs()
{
	for(const map_location& loc : highlighted_locations_) {
		invalidate(loc);
	}
	highlighted_locations_.clear();
}

// Per-hex drawing.

void display::tile_stack_append(const surface& surf)
{
	// Null surfaces stop here, which lets tile_stack_render blit without testing them.
	if(!surf.null()) {
		tile_stack_.push_back(surf);
	}
}

void display::tile_stack_append(const std::vector<surface>& surfaces)
{
	for(const surface& s : surfaces) {
		tile_stack_append(s);
	}
}

// Draws the stacked surfaces on one spot in the order they were added, so later ones cover earlier
// ones. The stack is emptied even without a screen surface, or its content would show up in the
// next hex.
void display::tile_stack_render(int x, int y)
{
	surface dst = screen_.get_surface();
	if(!dst.null()) {
		for(const surface& s : tile_stack_) {
			// SDL_BlitSurface writes the clipped rectangle back into r, so each surface needs a
			// fresh one.
			SDL_Rect r = make_rect(x, y, 0, 0);
			SDL_BlitSurface(s.get(), nullptr, dst.get(), &r);
		}
	}
	tile_stack_.clear();
	update_rect(x, y, zoom_, zoom_);
}

void display::drawing_buffer_add(int key, const tblit& blit, std::size_t layer)
{
	// Layers come into being on first use. Within a layer, blits with the same key are drawn in
	// the order they were added.
	if(drawing_buffer_.size() <= layer) {
		drawing_buffer_.resize(layer + 1);
	}
	drawing_buffer_[layer][key].push_back(blit);
}

void display::render_drawing_buffer()
{
	surface dst = screen_.get_surface();
	if(!dst.null()) {
		// Blits may reach past the edge of the map area, for instance for hexes cut by it; the
		// clip keeps them off the panels.
		const clip_rect_setter clip(dst, map_area());
		for(const auto& layer : drawing_buffer_) {
			for(const auto& keyed : layer) {
				for(const tblit& b : keyed.second) {
					for(const surface& s : b.surf) {
						SDL_Rect r = make_rect(b.x, b.y, 0, 0);
						SDL_BlitSurface(s.get(), nullptr, dst.get(), &r);
					}
				}
			}
		}
	}
	clear_drawing_buffer();
}

void display::clear_drawing_buffer()
{
	// Empties the layers but keeps their number, so the next frame need not grow the buffer again.
	for(auto& layer : drawing_buffer_) {
		layer.clear();
	}
}

std::vector<surface> display::get_terrain_images(const map_location& loc, const std::string& timeofday,
	image::TYPE type, terrain_layer layer)
{
	std::vector<surface> res;
	// Transitions are the edges of fog and shroud and come from the viewpoint; the other layers
	// come from the builder's rules.
	if(layer == TRANSITIONS) {
		for(const std::string& name : get_fog_shroud_images(loc)) {
			surface s = image::get_image(image::locator(name), type);
			if(!s.null()) {
				res.push_back(s);
			}
		}
		return res;
	}

	const terrain_builder::imagelist* images = builder_.terrain_images_at(loc, timeofday,
		layer == FOREGROUND ? terrain_builder::ADJACENT_FOREGROUND : terrain_builder::ADJACENT_BACKGROUND);
	// The builder answers null for a hex off its tile map and for an empty list alike; both mean
	// that there is nothing to draw.
	if(images == nullptr) {
		return res;
	}
	// The off-map picture is never cut to the hex shape.
	const std::string offmap = "terrain/" + without_png(theme_.border().tile_image) + ".png";
	const bool animate = preferences::animate_map();
	for(const animated<image::locator>& anim : *images) {
		const image::locator& frame = animate ? anim.get_current_frame() : anim.get_first_frame();
		const image::TYPE t = frame.get_filename() == offmap ? image::SCALED_TO_ZOOM : type;
		surface s = image::get_image(frame, t);
		if(!s.null()) {
			res.push_back(s);
		}
	}
	return res;
}

// Names the edge pictures that neighbouring fog and shroud throw over this hex. The six neighbours
// are sorted into kinds, then each unbroken run of one kind is covered with as few pictures as the
// existing files allow.
std::vector<std::string> display::get_fog_shroud_images(const map_location& loc) const
{
	std::vector<std::string> res;
	if(viewpoint_ == nullptr) {
		return res;
	}
	enum tile_kind
	{
		none,
		fog,
		shroud
	};
	tile_kind tiles[6];
	// A hex that is fogged itself gets no fog edges, but shroud next to it still shows.
	const bool self_fogged = viewpoint_->fogged(loc);
	for(int d = 0; d < 6; ++d) {
		const map_location n = loc.get_direction(static_cast<map_location::direction>(d));
		if(viewpoint_->shrouded(n)) {
			tiles[d] = shroud;
		} else if(!self_fogged && viewpoint_->fogged(n)) {
			tiles[d] = fog;
		} else {
			tiles[d] = none;
		}
	}

	// Fog comes first, so the shroud pictures stand later in the list and cover it where both are
	// drawn.
	for(const tile_kind kind : {fog, shroud}) {
		int start = 0;
		// The walk starts behind a side of another kind, so that a run passing north is not cut in
		// two. With shroud on sides 5, 0 and 1, start becomes 2 and the run is met whole, from 5
		// on.
		while(start < 6 && tiles[start] == kind) {
			++start;
		}
		// All six of one kind: the walk starts on the north side itself, or
		// that side would never get its edge.
		const bool all_round = start == 6;
		if(all_round) {
			start = 0;
		}
		const t_translation::terrain_code code = kind == fog ? t_translation::FOG_CODE : t_translation::VOID_CODE;
		const std::string base = "terrain/" + map_.get_terrain_info(code).symbol_image();

		int i = all_round ? start : (start + 1) % 6;
		for(int n = 0; (i != start || (all_round && n == 0)) && n < 6; ++n) {
			if(tiles[i] != kind) {
				i = (i + 1) % 6;
				continue;
			}
			std::string name = base, found;
			// Lengthens the name side by side while a picture exists. If "-nw" and "-nw-n" exist
			// but "-nw-n-ne" does not, "-nw-n" is taken and the next round goes on with "-ne". A
			// longer name is reached only through its shorter beginnings.
			for(int run = 0; tiles[i] == kind && run < 6; ++run) {
				name += direction_suffix[i];
				if(image::exists(image::locator(name + ".png"))) {
					found = name;
					i = (i + 1) % 6;
				} else {
					// With no picture even for the first side, that side is skipped; otherwise i
					// already points at the side where the next picture has to start.
					if(found.empty()) {
						i = (i + 1) % 6;
					}
					break;
				}
			}
			if(!found.empty()) {
				res.push_back(found + ".png");
			}
		}
	}
	return res;
}

void display::draw_border(const map_location& loc, int x, int y)
{
	// Serves the ring of hexes just outside the board and draws nothing for others. The corners
	// are tested first, because they would also match the tests for the plain sides.
	const theme::tborder& b = theme_.border();
	const int w = map_.width(), h = map_.height();
	auto blit = [&](const std::string& name, int px, int py) {
		surface s = image::get_image(image::locator(name), image::SCALED_TO_ZOOM);
		if(!s.null()) {
			screen_.blit_surface(px, py, s);
		}
	};
	// The image names count columns from 1: column 0 is "odd".
	if(loc.x == -1 && loc.y == -1) {
		blit(b.corner_image_top_left, x + zoom_ / 4, y);
	} else if(loc.x == w && loc.y == -1) {
		if(!is_odd(loc.x)) {
			blit(b.corner_image_top_right_odd, x, y + zoom_ / 2);
		} else {
			blit(b.corner_image_top_right_even, x, y);
		}
	} else if(loc.x == -1 && loc.y == h) {
		blit(b.corner_image_bottom_left, x + zoom_ / 4, y);
	} else if(loc.x == w && loc.y == h) {
		blit(is_odd(loc.x) ? b.corner_image_bottom_right_even : b.corner_image_bottom_right_odd, x, y);
	} else if(loc.x == -1) {
		blit(b.border_image_left, x + zoom_ / 4, y);
	} else if(loc.x == w) {
		blit(b.border_image_right, x + zoom_ / 4, y);
	} else if(loc.y == -1) {
		if(is_odd(loc.x)) {
			blit(b.border_image_top_even, x, y);
		} else {
			blit(b.border_image_top_odd, x, y + zoom_ / 2);
		}
	} else if(loc.y == h) {
		if(is_odd(loc.x)) {
			blit(b.border_image_bottom_even, x, y);
		} else {
			blit(b.border_image_bottom_odd, x, y + zoom_ / 2);
		}
	}
}

int display::float_label(const map_location& loc, const std::string& text, int red, int green, int blue)
{
	// The result 0 means that no label was made. A fogged hex shows none, so that what happens
	// there is not given away.
	if(!preferences::show_floating_labels() || fogged(loc)) {
		return 0;
	}
	const SDL_Color colour{static_cast<Uint8>(red), static_cast<Uint8>(green), static_cast<Uint8>(blue), 255};
	// About a second at the frame rate, rising two pixels a frame; faster at turbo.
	const double speed = turbo_speed();
	// Speed cancels out of the path: at 1 the label rises 2 pixels for 60 frames, at 2 it rises 4
	// for 30, and both end 120 pixels up.
	return font::add_floating_label(text, 24, colour, get_location_x(loc) + zoom_ / 2, get_location_y(loc), 0,
		-2 * speed, static_cast<int>(60 / speed), screen_area(), font::centre_aligned, nullptr, 0,
		font::scrolls_with_map);
}

void display::render_image(int x, int y, const surface& image, bool reverse, bool greyscale, int alpha,
	Uint32 blend_colour, double blend_ratio, double submerged, bool vreverse)
{
	if(image.null()) {
		return;
	}
	const SDL_Rect area = map_area();
	// Tested before the effects below, which would be wasted work on an image that does not show.
	if(!rects_overlap(make_rect(x, y, image->w, image->h), area)) {
		return;
	}
	surface surf = image;
	if(reverse) {
		surf = image::reverse_image(surf);
	}
	if(vreverse) {
		surf = flip_surface_vertically(surf);
	}
	if(greyscale) {
		surf = greyscale_surface(surf);
	}
	if(blend_ratio != 0.0) {
		surf = blend_surface(surf, blend_ratio, blend_colour);
	}
	// 256 stands for an unchanged image: more brightens it, less fades it.
	if(alpha > 256) {
		surf = brighten_surface(surf, alpha);
	} else if(alpha < 256) {
		surf = adjust_surface_alpha(surf, alpha, false);
	}
	if(surf.null()) {
		ERR_LOG(lg::log_domain_display) << "surface lost...\n";
		return;
	}

	SDL_Rect clip = area;
	// Splits the image at the waterline. For a height of 72 and submerged 0.25 the upper 54 rows
	// are drawn as they are and the lower 18 at 51 of 256, about a fifth. The clamp keeps the
	// split inside the image for values of submerged below 0 or above 1.
	const int visible = std::clamp(static_cast<int>((1.0 - submerged) * surf->h), 0, static_cast<int>(surf->h));
	SDL_Rect top = make_rect(0, 0, surf->w, visible);
	screen_.blit_surface(x, y, surf, &top, &clip);
	if(visible < surf->h) {
		surface under = adjust_surface_alpha(surf, 51, false);
		SDL_Rect bottom = make_rect(0, visible, surf->w, surf->h - visible);
		clip = area;
		screen_.blit_surface(x, y + visible, under, &bottom, &clip);
	}
}

void display::draw_text_in_hex(const map_location& loc, const std::string& text, int font_size, SDL_Color colour,
	double x_in_hex, double y_in_hex)
{
	if(text.empty()) {
		return;
	}
	// Sizes are given for a zoom of 72: 18 becomes 9 at zoom 36, so the text keeps its proportion
	// to the hex.
	const int size = static_cast<int>((zoom_ / 72.0) * font_size);
	const surface text_surf = font::get_rendered_text(text, size, colour);
	const surface back_surf = font::get_rendered_text(text, size, SDL_Color{0, 0, 0, 0});
	if(text_surf.null() || back_surf.null()) {
		return;
	}
	const int x = get_location_x(loc) - text_surf->w / 2 + static_cast<int>(zoom_ * x_in_hex);
	const int y = get_location_y(loc) - text_surf->h / 2 + static_cast<int>(zoom_ * y_in_hex);
	const SDL_Rect area = map_area();
	// Eight black copies, each one pixel off, form an outline that keeps the text readable on any
	// terrain. The coloured text has to come last to lie on top.
	for(int dy = -1; dy <= 1; ++dy) {
		for(int dx = -1; dx <= 1; ++dx) {
			if(dx != 0 || dy != 0) {
				SDL_Rect clip = area;
				screen_.blit_surface(x + dx, y + dy, back_surf, nullptr, &clip);
			}
		}
	}
	SDL_Rect clip = area;
	screen_.blit_surface(x, y, text_surf, nullptr, &clip);
}

void display::draw_minimap()
{
	const SDL_Rect area = theme_.mini_map_location(screen_area());
	// The picture is kept between frames and made again only after rebuild_minimap dropped it or
	// when it no longer fits its area.
	if(minimap_.null() || minimap_->w > area.w || minimap_->h > area.h) {
		minimap_ = image::getMinimap(area.w, area.h, map_, viewpoint_);
		if(minimap_.null()) {
			return;
		}
	}
	surface screen = screen_.get_surface();
	if(screen.null()) {
		return;
	}
	// Holds for the units and the view frame as well; the frame can reach past the picture when
	// the view shows the border.
	const clip_rect_setter clip(screen, area);
	draw_centered_on_background(minimap_, area, SDL_Color{31, 31, 23, 255}, screen);
	// Kept for minimap_location_on, which measures clicks against the picture itself, not against
	// the theme's larger area.
	minimap_location_ =
		make_rect(area.x + (area.w - minimap_->w) / 2, area.y + (area.h - minimap_->h) / 2, minimap_->w, minimap_->h);

	draw_minimap_units();

	const int tw = hex_width();
	const double xscale = static_cast<double>(minimap_->w) / (tw * map_.width());
	const double yscale = static_cast<double>(minimap_->h) / (zoom_ * map_.height());
	const SDL_Rect main = map_outside_area();
	const SDL_Rect marea = map_area();
	const double b = border_size();
	// The picture shows the map without its border, so the border is taken off the scroll
	// position, and so is half the margin left when the map is smaller than its room. The 1 pixel
	// here and the 2 added to the size put the frame just around the visible part.
	const int x = static_cast<int>((xpos_ - tw * b - (main.w - marea.w) / 2) * xscale) - 1 + minimap_location_.x;
	const int y =
		static_cast<int>((ypos_ - zoom_ * (b + 0.25) - (main.h - marea.h) / 2) * yscale) - 1 + minimap_location_.y;
	const int w = static_cast<int>(main.w * xscale) + 2;
	const int h = static_cast<int>(main.h * yscale) + 2;
	draw_rectangle(x, y, w, h, SDL_MapRGB(screen->format, 255, 255, 255), screen);
}

// Theme buttons, panels and labels.

namespace {

gui::button::type button_type_from_string(const std::string& type)
{
	if(type == "checkbox") {
		return gui::button::CHECK;
	}
	if(type == "image") {
		return gui::button::IMAGE;
	}
	return gui::button::PRESS;
}

} // namespace

void display::create_buttons()
{
	DBG_LOG(lg::log_domain_display) << "creating buttons...\n";
	// The new buttons are collected aside because find_button still has to see the old ones below.
	// Their order must stay that of the theme's menus: menu_pressed and enable_menu pair the two
	// by index.
	std::vector<std::unique_ptr<gui::button>> work;
	const SDL_Rect screen = screen_area();
	const SDL_Rect main = map_outside_area();
	for(const theme::menu& m : theme_.menus()) {
		auto b = std::make_unique<gui::button>(screen_, m.title(), button_type_from_string(m.type()), m.image(),
			gui::button::FIT_IMAGE, true);
		DBG_LOG(lg::log_domain_display) << "drawing button " << m.get_id() << "\n";
		b->set_id(m.get_id());
		const SDL_Rect& loc = m.location(screen);
		b->set_location(loc.x, loc.y);
		if(!m.tooltip().empty()) {
			tooltips_add(loc, m.tooltip());
		}
		if(rects_overlap(b->location(), main)) {
			b->set_volatile(true);
		}
		// A rebuild must not enable a button that enable_menu had switched off, so the state is
		// carried over by id.
		if(gui::button* old = find_button(m.get_id())) {
			b->enable(old->enabled());
		}
		work.push_back(std::move(b));
	}
	buttons_.swap(work);
	DBG_LOG(lg::log_domain_display) << "buttons created\n";
}

void display::draw_panel(CVideo& video, const theme::panel& panel, std::vector<std::unique_ptr<gui::button>>& buttons)
{
	DBG_LOG(lg::log_domain_display) << "drawing panel " << panel.get_id() << "\n";
	surface surf = image::get_image(image::locator(panel.image()), image::UNSCALED);
	const SDL_Rect& loc = panel.location(video.screen_area());
	DBG_LOG(lg::log_domain_display) << "panel location: x=" << loc.x << ", y=" << loc.y << ", w=" << loc.w
									<< ", h=" << loc.h << "\n";
	if(!surf.null()) {
		if(surf->w != loc.w || surf->h != loc.h) {
			surf = scale_surface(surf, loc.w, loc.h);
		}
		video.blit_surface(loc.x, loc.y, surf);
		update_rect(loc);
	}
	// The panel has just been painted over the buttons lying on it, so these are marked and hidden
	// and shown again to get them redrawn.
	for(const auto& b : buttons) {
		if(rects_overlap(b->location(), loc)) {
			b->set_dirty(true);
			b->hide(true);
			b->hide(false);
		}
	}
}

void display::draw_all_panels()
{
	const SDL_Rect screen = screen_area();
	for(const theme::panel& p : theme_.panels()) {
		draw_panel(screen_, p, buttons_);
	}
	for(const theme::label& l : theme_.labels()) {
		std::string text = l.text();
		if(l.font_rgb_set()) {
			const std::uint32_t rgb = l.font_rgb();
			std::ostringstream markup;
			// The colour goes in front of the text as markup: 0xFF8000 becomes "<255,128,0>".
			markup << "<" << ((rgb >> 16) & 0xFF) << "," << ((rgb >> 8) & 0xFF) << "," << (rgb & 0xFF) << ">";
			text = markup.str() + text;
		}
		const SDL_Rect& loc = l.location(screen);
		// A label with an icon shows its text only as a tooltip; without one the text itself is
		// drawn.
		if(l.icon().empty()) {
			if(!l.text().empty()) {
				font::draw_text(&screen_, loc, l.font_size(), SDL_Color{221, 221, 221, 0}, text, loc.x, loc.y);
			}
		} else {
			surface icon = image::get_image(image::locator(l.icon()), image::UNSCALED);
			if(!icon.null()) {
				if(icon->w > loc.w || icon->h > loc.h) {
					icon = scale_surface(icon, loc.w, loc.h);
				}
				screen_.blit_surface(loc.x, loc.y, icon);
			}
			if(!l.text().empty()) {
				tooltips_add(loc, text);
			}
		}
		update_rect(loc);
	}
	create_buttons();
}

const theme::menu* display::menu_pressed()
{
	const std::vector<theme::menu>& menus = theme_.menus();
	for(std::size_t i = 0; i < buttons_.size(); ++i) {
		if(buttons_[i]->pressed()) {
			// The index into the buttons is also the index into the menus; null is returned when
			// no button is pressed or no menu belongs to the pressed one.
			return i < menus.size() ? &menus[i] : nullptr;
		}
	}
	return nullptr;
}

gui::button* display::find_button(const std::string& id)
{
	for(const auto& b : buttons_) {
		if(b->id() == id) {
			return b.get();
		}
	}
	return nullptr;
}

void display::enable_menu(const std::string& command, bool enable)
{
	const std::vector<theme::menu>& menus = theme_.menus();
	for(std::size_t i = 0; i < menus.size(); ++i) {
		// A command can stand in several menus, so the search goes on after the first match and
		// switches the button of each.
		const std::vector<std::string>& items = menus[i].items();
		// A menu without its button yet (before the first frame) is left alone.
		if(std::find(items.begin(), items.end(), command) != items.end() && i < buttons_.size()) {
			buttons_[i]->enable(enable);
		}
	}
}

// The frame cycle.

bool display::draw_init()
{
	if(map_.width() == 0 || map_.height() == 0) {
		return false;
	}
	// The order of the steps matters, since each can raise a flag that a later one reads: the
	// benchmark asks for the background, the background for all hexes, and these for the minimap.
	if(benchmark) {
		redraw_background_ = true;
		invalidate_all_pending_ = true;
	}
	const bool changed = !panels_drawn_;
	if(!panels_drawn_) {
		draw_all_panels();
		panels_drawn_ = true;
	}

	if(redraw_background_) {
		const SDL_Rect rect = map_outside_area();
		surface screen = screen_.get_surface();
		// A theme without a border background names none: nothing to fetch (and no empty name to log).
		const std::string& background = theme_.border().background_image;
		const surface bg =
			background.empty() ? surface() : image::get_image(image::locator(background), image::UNSCALED);
		if(!screen.null() && !bg.null() && bg->w > 0 && bg->h > 0) {
			const clip_rect_setter clip(screen, rect);
			// Rounded up so that the tiles cover the rest as well: 1000 pixels with a picture of
			// 256 need (1000 + 255) / 256 = 4 columns. The clip cuts what juts out.
			const int cols = (rect.w + bg->w - 1) / bg->w, rows = (rect.h + bg->h - 1) / bg->h;
			for(int i = 0; i < cols; ++i) {
				for(int j = 0; j < rows; ++j) {
					SDL_Rect dst = make_rect(rect.x + i * bg->w, rect.y + j * bg->h, 0, 0);
					SDL_BlitSurface(bg.get(), nullptr, screen.get(), &dst);
				}
			}
		}
		update_rect(rect);
		redraw_background_ = false;
		// The tiling also ran over the place of the map, so all visible hexes have to be drawn
		// again.
		invalidate_all_pending_ = true;
	}

	if(invalidate_all_pending_) {
		DBG_LOG(lg::log_domain_display) << "draw() with invalidateAll\n";
		map_location tl, br;
		get_visible_hexes(tl, br);
		for(int x = tl.x; x <= br.x; ++x) {
			for(int y = tl.y; y <= br.y; ++y) {
				invalidated_.insert(map_location(x, y));
			}
		}
		invalidate_all_pending_ = false;
		redraw_minimap_ = true;
	}
	return changed;
}

// Ends a frame. Without update the minimap is still drawn, but nothing is shown and the time of
// the next frame stays as it was. A forced frame does not wait for its turn.
void display::draw_wrap(bool update, bool force, bool changed)
{
	if(frame_period < 0) {
		frame_period = preferences::draw_delay();
	}
	const int now = static_cast<int>(events::get_ticks());
	const int wanted = next_draw_;

	if(redraw_minimap_) {
		redraw_minimap_ = false;
		draw_minimap();
		changed = true;
	}
	if(!update) {
		return;
	}
	if(force || changed) {
		if(!force && wanted - now > 0) {
			// The frame pacing waits through the one tick source, like everything else.
			events::delay(static_cast<Uint32>(wanted - now));
		}
		update_display();
	}
	// A late frame does not make the following ones hurry to catch up. With a period of 20 and a
	// frame due at 100, finishing at 105 sets the next to 120, but finishing at 150 sets it to
	// 150.
	next_draw_ = std::max(static_cast<int>(events::get_ticks()), next_draw_ + frame_period);
}

void display::update_display()
{
	if(screen_.update_locked()) {
		return;
	}
	if(preferences::show_fps() || benchmark) {
		++fps_frames;
		const int now = static_cast<int>(events::get_ticks());
		if(fps_last_tick < 0) {
			fps_last_tick = now;
		}
		if(fps_frames >= 10) {
			// Ten forced frames can take under a millisecond: count one at least.
			const int elapsed = std::max(1, now - fps_last_tick);
			// Measured over ten frames to steady the figure: 200 milliseconds for them make 50
			// frames a second.
			const int fps = (10 * 1000) / elapsed;
			fps_frames = 0;
			fps_last_tick = now;
			if(fps_label_ != 0) {
				font::remove_floating_label(fps_label_);
			}
			const SDL_Color colour = benchmark ? SDL_Color{255, 0, 0, 0} : SDL_Color{221, 221, 221, 0};
			fps_label_ = font::add_floating_label(std::to_string(fps) + "fps", 12, colour, 10, 100, 0, 0, -1,
				screen_area(), font::left_aligned);
		}
	} else if(fps_label_ != 0) {
		// Reached once neither the preference nor the benchmark asks for the figure, so the last
		// label does not stay behind.
		font::remove_floating_label(fps_label_);
		fps_label_ = 0;
	}
	flip();
}

void display::flip()
{
	if(screen_.faked()) {
		return;
	}
	surface frame = screen_.get_surface();
	// Lays a faint black over the map on every few frames. Hexes that are redrawn lose it again,
	// while those left alone grow darker, which makes visible what the drawing really refreshes.
	if(sunset_delay_frames != 0 && ++sunset_timer > sunset_delay_frames) {
		sunset_timer = 0;
		SDL_Rect r = map_outside_area();
		fill_rect_alpha(r, SDL_MapRGBA(frame->format, 0, 0, 0, 255), 1, frame);
		update_rect(r);
	}
	// Labels, volatile widgets and cursor exist only in the shown picture. They are removed in the
	// reverse order of drawing, since each puts back what lay beneath it; in another order parts
	// of one would be left behind in the frame.
	font::draw_floating_labels(frame);
	events::raise_volatile_draw_event();
	cursor::draw(frame);
	screen_.flip();
	cursor::undraw(frame);
	events::raise_volatile_undraw_event();
	font::undraw_floating_labels(frame);
}

void display::redraw_everything()
{
	if(screen_.update_locked()) {
		return;
	}
	invalidate_game_status_ = true;
	// The saved backgrounds and places belong to the old layout. With them cleared, refresh_report
	// finds its rectangle changed and draws again instead of putting old pixels back.
	for(std::size_t i = 0; i < reports::NUM_REPORTS; ++i) {
		report_rects_[i] = SDL_Rect{0, 0, 0, 0};
		report_backgrounds_[i] = surface();
		reports_[i] = reports::report();
	}
	const int z = clamp_zoom(zoom_);
	if(z != zoom_) {
		zoom_ = z;
		image::set_zoom(zoom_);
	}
	clamp_scroll_position(xpos_, ypos_);
	clear_tooltips();
	theme_.set_resolution(screen_area());
	// Tooltips were cleared above and the layout may have changed, so existing buttons are made
	// anew. Before the first frame there are none, and draw_all_panels will create them.
	if(!buttons_.empty()) {
		create_buttons();
	}
	panels_drawn_ = false;
	labels_.recalculate_labels();
	redraw_background_ = true;
	invalidate_all();
	draw(true, true);
}

void display::rebuild_minimap()
{
	// Dropping the picture makes draw_minimap ask for a new one; the flag alone would only draw
	// the old one again.
	minimap_ = surface();
	redraw_minimap_ = true;
}

void display::delay(unsigned int ms)
{
	if(!game_config::no_delay) {
		events::delay(ms);
	}
}

double display::turbo_speed() const
{
	return effective_turbo() ? turbo_speed_ : 1.0;
}

void display::set_turbo_speed(double speed)
{
	turbo_speed_ = preferences::valid_turbo_speed(speed);
}

void display::set_idle_anim_rate(int rate)
{
	// Ten steps halve or double the factor: a rate of 10 gives 0.5, 0 gives 1 and -10 gives 2.
	idle_anim_rate_ = std::pow(2.0, -rate / 10.0);
}

void display::toggle_benchmark()
{
	benchmark = !benchmark;
}

void display::sunset(unsigned int delay)
{
	// Zero works as a switch: it turns the effect on with 5 frames when it is off, and off when it
	// is on. Another value is taken as it is.
	if(sunset_delay_frames == 0 && delay == 0) {
		sunset_delay_frames = 5;
	} else {
		sunset_delay_frames = delay;
	}
}

unsigned int display::sunset_delay()
{
	return sunset_delay_frames;
}

void display::announce(const std::string& text, const SDL_Color& colour)
{
	const SDL_Rect rect = map_outside_area();
	font::add_floating_label(text, 24, colour, rect.w / 2, rect.h / 3, 0.0, 0.0, 100, rect, font::centre_aligned);
}

void display::set_diagnostic(const std::string& text)
{
	// One diagnostic label at most exists at a time, and the id 0 stands for none. An empty text
	// therefore just removes the current one.
	if(diagnostic_label_ != 0) {
		font::remove_floating_label(diagnostic_label_);
		diagnostic_label_ = 0;
	}
	if(!text.empty()) {
		diagnostic_label_ = font::add_floating_label(text, 16, SDL_Color{255, 255, 0, 0}, 300.0, 50.0, 0.0, 0.0, -1,
			map_outside_area(), font::centre_aligned);
	}
}

std::string display::screenshot()
{
	const std::string dir = get_screenshot_dir();
	if(dir.empty()) {
		ERR_LOG(lg::log_domain_display) << "could not write a screenshot: no screenshots folder in "
										<< get_user_data_dir() << "\n";
		return "";
	}
	std::string name;
	// The counter moves on with each try, so names already on disk are passed over: from 0 with
	// 00000 and 00001 present, the picture becomes 00002.
	do {
		char number[32];
		std::snprintf(number, sizeof(number), "%05u", screenshot_counter++);
		name = dir + "/" + _("Screenshot") + "_" + number + ".bmp";
	} while(file_exists(name));

	surface frame = screen_.get_surface();
	if(frame.null() || SDL_SaveBMP(frame.get(), name.c_str()) != 0) {
		ERR_LOG(lg::log_domain_display) << "could not write the screenshot " << name << "\n";
		return "";
	}
	return name;
}

// The frame state belongs to the process and not to a display, so this affects all displays; the
// frame period is read from the preferences again on the next draw_wrap.
void display::reset_frame_state()
{
	benchmark = false;
	sunset_delay_frames = 0;
	sunset_timer = 0;
	frame_period = -1;
	fps_frames = 0;
	fps_last_tick = -1;
	screenshot_counter = 0;
}

// Sidebar reports.

void display::refresh_report(reports::TYPE type, reports::report r, bool brighten)
{
	// Shows one report in its place in the sidebar: puts back the background saved there, saves a
	// new one if the place changed, then lays the elements out in rows. The saved background is
	// what lets a shorter text replace a longer one without leaving traces.
	const theme::status_item* const item = theme_.get_status_item(reports::report_name(type));
	if(item == nullptr) {
		// The theme has no place for this report. The saved pixels are dropped, so that they are
		// not painted back once a theme shows it again.
		report_backgrounds_[type] = surface();
		return;
	}

	const SDL_Rect& new_rect = item->location(screen_area());
	SDL_Rect& rect = report_rects_[type];

	// An unchanged report in an unchanged place touches no pixel.
	if(rects_equal(rect, new_rect) && r == reports_[type]) {
		return;
	}
	// Stored before the prefix and postfix are put in, so that the next call compares like with
	// like.
	reports_[type] = r;

	surface& background = report_backgrounds_[type];
	// Still uses the old rectangle, so a report that moved is wiped from its former place before
	// rect takes the new one.
	if(!background.null()) {
		SDL_Rect src{0, 0, rect.w, rect.h};
		screen_.blit_surface(rect.x, rect.y, background, &src);
		update_rect(rect);
	}
	if(!rects_equal(rect, new_rect)) {
		background = surface();
	}
	if(background.null()) {
		rect = new_rect;
		if(rect.w > 0 && rect.h > 0) {
			SDL_Rect area = rect;
			// Taken before any element is drawn, so it holds only what lies under the report.
			background = get_surface_portion(screen_.get_surface(), area);
			if(background.null()) {
				ERR_LOG(lg::log_domain_display) << "Could not backup background for report!\n";
			}
		}
		update_rect(rect);
	}

	clear_tooltips_in_rect(rect);
	if(r.empty()) {
		return;
	}

	std::string colour_prefix;
	if(item->font_rgb_set()) {
		const std::uint32_t rgb = item->font_rgb();
		std::ostringstream s;
		s << '<' << ((rgb >> 16) & 0xFF) << ',' << ((rgb >> 8) & 0xFF) << ',' << (rgb & 0xFF) << '>';
		colour_prefix = s.str();
	}
	if(!item->prefix().empty()) {
		// The prefix borrows the tooltip of the first element, so pointing at either shows the
		// same. r is not empty here, as front requires.
		r.insert(r.begin(), reports::element(item->prefix(), image::locator(), r.front().tooltip));
	}
	if(!item->postfix().empty()) {
		// Copied first, because emplace_back can move the elements and would leave a reference to
		// the last one dangling.
		const std::string tip = r.back().tooltip;
		r.emplace_back(item->postfix(), image::locator(), tip);
	}

	// The layout works in int: the rectangle's far edges may pass 16 bits.
	const int right = rect.x + rect.w;
	const int bottom = rect.y + rect.h;
	int x = rect.x, y = rect.y;
	int row_height = 0;
	int images_drawn = 0;
	bool ellipsis_used = false;
	SDL_Rect ellipsis_rect = rect;
	std::string ellipsis_tooltip;

	for(const reports::element& e : r) {
		SDL_Rect area{0, 0, 0, 0};
		if(!e.text.empty()) {
			if(!ellipsis_used) {
				const std::string shown = colour_prefix + e.text;
				// A text that does not fit the rest of its row starts the next one, when the field has room for it.
				if(x > rect.x) {
					// With a null screen the text is only measured, not drawn.
					const SDL_Rect size =
						font::draw_text(nullptr, rect, item->font_size(), font::colour_light_grey, shown, 0, 0);
					if(x + size.w > right && y + row_height + size.h <= bottom) {
						y += row_height;
						row_height = 0;
						x = rect.x;
					}
				}
				// Up to two points smaller before a text too long for the rest of its field is shortened:
				// a bridge's whole terrain in the top bar.
				int size = item->font_size();
				while(size > item->font_size() - 2 && x + font::text_area(shown, size).w > right) {
					--size;
				}
				area = font::draw_text(&screen_, rect, size, font::colour_light_grey, shown, x, y);
				row_height = std::max<int>(row_height, area.h);
				// A line break at the end of a text closes the row, and the next element starts at
				// the left edge below the tallest one.
				if(e.text.back() == '\n') {
					y += row_height;
					row_height = 0;
					x = rect.x;
				} else {
					x += area.w;
				}
			}
		} else if(!e.image.get_filename().empty()) {
			if(!ellipsis_used) {
				surface img = image::get_image(e.image, image::UNSCALED);
				if(img.null()) {
					ERR_LOG(lg::log_domain_display)
						<< "could not find image for report: '" << e.image.get_filename() << "'\n";
					continue;
				}
				// An image that no longer fits gives way to the ellipsis, and after it nothing
				// more is drawn. The first image is exempt: it is squeezed into the room left, so
				// the report does not consist of an ellipsis alone.
				if(right - x < img->w && images_drawn > 0) {
					img = image::get_image(image::locator(game_config::ellipsis_image), image::UNSCALED);
					ellipsis_used = true;
					if(img.null()) {
						continue;
					}
				}
				area = make_rect(x, y, std::min(right - x, img->w), std::min(bottom - y, img->h));
				draw_report_image(img, area);
				if(brighten) {
					const surface bright =
						image::get_image(image::locator(game_config::tod_bright_image), image::UNSCALED);
					if(!bright.null()) {
						draw_report_image(bright, area);
					}
				}
				// The ellipsis ends the drawing, so x can stay; its place is kept for the
				// collected tooltip.
				if(ellipsis_used) {
					ellipsis_rect = area;
				} else {
					x += area.w;
				}
				++images_drawn;
				row_height = std::max<int>(row_height, area.h);
			}
		} else {
			continue;
		}
		if(!e.tooltip.empty()) {
			// The tooltips of the replaced image and of the elements after it are gathered, one to
			// a line, so the ellipsis still tells what it stands for.
			if(ellipsis_used) {
				ellipsis_tooltip += e.tooltip + "\n";
			} else if(area.w > 0 && area.h > 0) {
				tooltips_add(area, e.tooltip);
			}
		}
	}
	// A tooltip of no area could never show, nor be cleared with its report.
	if(ellipsis_used && ellipsis_rect.w > 0 && ellipsis_rect.h > 0) {
		tooltips_add(ellipsis_rect, ellipsis_tooltip);
	}
}

void display::set_report_content(reports::TYPE which_report, const std::string& content)
{
	report_contents_[which_report] = content;
}

void display::draw_report_image(const surface& image, const SDL_Rect& rect)
{
	if(image.null() || rect.w == 0 || rect.h == 0) {
		return;
	}
	SDL_Rect visible = get_non_transparent_portion(image);
	// Without a transparent margin the image fills the rectangle, scaled if need be.
	if(visible.x == 0 && visible.y == 0 && visible.w == image->w && visible.h == image->h) {
		const surface whole = image->w == rect.w && image->h == rect.h ? image : scale_surface(image, rect.w, rect.h);
		screen_.blit_surface(rect.x, rect.y, whole);
	} else if(visible.w == 0 || visible.h == 0) {
		return;
	} else if(visible.w > rect.w || visible.h > rect.h) {
		// The margin is cut away before scaling, so the visible part gets all the room there is.
		const surface part = scale_surface(cut_surface(image, visible), rect.w, rect.h);
		screen_.blit_surface(rect.x, rect.y, part);
	} else {
		// The visible part fits, so it keeps its size and is centred: 40 pixels in a rectangle of
		// 60 start 10 pixels in.
		screen_.blit_surface(rect.x + (rect.w - visible.w) / 2, rect.y + (rect.h - visible.h) / 2, image, &visible);
	}
}
