/*
 * Builds a unit's animations from config markup, scores them against a game event and plays them.
 * A unit_animation holds a main timeline and a set of named ones, each a crude_animation: a list
 * of frames plus parameters for the whole run that apply where a frame sets none. Building runs
 * through add_anims, which expands if and else blocks and fills in defaults, and initialize_anims
 * then adds low-scoring fallbacks for common events. To play one, matches gives its score,
 * start_animation resets the timelines and their halos, and redraw then advances and draws them.
 * unit_animation_hooks puts the same building behind a list of handles and supplies the board that
 * matches reads.
 */
#include "animation/unit_animation.hpp"

#include "base/config.hpp"
#include "base/lexical_cast.hpp"
#include "base/log.hpp"
#include "display/display.hpp"
#include "map/map.hpp"
#include "media/animation_clock.hpp"
#include "media/halo.hpp"
#include "media/image.hpp"
#include "media/sound.hpp"
#include "scenario/variable.hpp"
#include "units/attack_type.hpp"
#include "units/unit.hpp"
#include "units/unit_map.hpp"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <deque>

#define ERR_CF ERR_LOG(lg::log_domain_config)

namespace {

const std::string& text_of(const config& cfg, const std::string& key)
{
	return cfg[key].str();
}

/** The begin time of a timeline read from markup: "start_time", else the earliest frame "begin". */
int markup_begin_time(const config& cfg, const std::string& prefix)
{
	const std::string& start_time = text_of(cfg, prefix + "start_time");
	const config::child_list& frames = cfg.get_children(prefix + "frame");
	if(!start_time.empty() || frames.empty()) {
		return clamped_atoi(start_time.c_str());
	}
	// The list is not empty here, so INT_MAX is just a start value for the minimum: frames
	// beginning at -200 and 0 give -200.
	int begin = INT_MAX;
	for(const config* f : frames) {
		begin = std::min(begin, clamped_atoi((*f)["begin"].str().c_str()));
	}
	return begin;
}

/** "0~1:150," 34 times: the unit slides one hex every 150 ms, for as many steps as a move may take. */
const std::string& movement_offset()
{
	// Built once, on the first call, and shared afterwards. The trailing comma leaves an empty
	// piece that the splitter drops, so the result is 34 segments, 5100 ms in all. Each has its
	// own duration, so the length of the animation it is given to does not stretch them.
	static const std::string text = [] {
		std::string t;
		for(int i = 0; i < 34; ++i) {
			t += "0~1:150,";
		}
		return t;
	}();
	return text;
}

/** A built frame: the picture and the few values given, everything else unset. */
unit_frame built_frame(const image::locator& image, int duration, const std::string& alpha = "",
	std::uint32_t blend_color = 0, const std::string& blend_ratio = "", const std::string& sound = "",
	const std::string& text = "", std::uint32_t text_color = 0)
{
	// An empty text leaves that parameter unset in the frame, which lets the timeline's own value
	// through in take_shown; a blend colour of 0 likewise gives way to the timeline's colour in
	// redraw.
	return unit_frame(image, duration, alpha, "", blend_color, blend_ratio, "", "", "", image::locator(std::string()),
		sound, text, text_color);
}

/** The 100 ms red blink after a hit. */
void add_damage_blink(unit_animation::crude_animation& anim)
{
	// Reuses the last frame's picture, so the unit keeps its pose while it is tinted. The ratio is
	// 0.5 for the first 50 ms and 0 for the other 50, which fills the frame exactly. Frames must
	// already be in place, as the blink goes after them.
	anim.add_frame(100, built_frame(anim.get_last_frame().image(), 100, "1.0", 0xFFFF0000u, "0.5:50,0.0:50"), false);
}

/** Plays @a sound 1 ms after time 0. */
void add_sound_animation(unit_animation& anim, const std::string& name, const std::string& sound)
{
	// Two frames of 1 ms each: an empty one from 0 to 1, then the one with the sound, which redraw
	// plays when it sees that a new frame has begun. An entry of the same name is replaced. Names
	// read from markup end in "_frame", so a name without that ending cannot collide with them.
	unit_animation::crude_animation sub(0);
	sub.add_frame(1, unit_frame(), false);
	sub.add_frame(1, built_frame(image::locator(), 1, "", 0, "", sound), true);
	anim.named_animations[name] = std::move(sub);
}

// Blank pieces are dropped, so an empty text gives an empty list, which matches takes as no
// restriction; "1, 2" gives 1 and 2.
std::vector<int> read_ints(const std::string& text)
{
	std::vector<int> res;
	for(const std::string& part : split_animation_text(text, ',')) {
		res.push_back(clamped_atoi(part.c_str()));
	}
	return res;
}

template<typename T>
bool contains(const std::vector<T>& list, const T& value)
{
	return std::find(list.begin(), list.end(), value) != list.end();
}

} // namespace

// Crude animation

unit_animation::crude_animation::crude_animation(const config& cfg, const std::string& prefix)
	: animated<unit_frame>(markup_begin_time(cfg, prefix))
{
	for(const config* f : cfg.get_children(prefix + "frame")) {
		const unit_frame read(*f);
		add_frame(read.duration(), read, !read.is_constant());
	}
	// Taken after the frames are added, because parts without a duration of their own share this
	// total: with 600 ms of frames, a halo text of two such parts shows each for 300 ms.
	const int duration = get_animation_duration();
	halo_ = progressive_steps(text_of(cfg, prefix + "halo"), duration);
	halo_x_ = progressive<int>(text_of(cfg, prefix + "halo_x"), duration);
	halo_y_ = progressive<int>(text_of(cfg, prefix + "halo_y"), duration);
	blend_color_ = unit_frame_color(text_of(cfg, prefix + "blend_color"));
	blend_ratio_ = progressive<double>(text_of(cfg, prefix + "blend_ratio"), duration);
	alpha_ = progressive<double>(text_of(cfg, prefix + "alpha"), duration);
	offset_ = progressive<double>(text_of(cfg, prefix + "offset"), duration);
	// Parameters that move need redraws even when the frames alone would not.
	if(!halo_.is_constant() || !halo_x_.is_constant() || !halo_y_.is_constant() || !blend_ratio_.is_constant()
		|| !alpha_.is_constant() || !offset_.is_constant()) {
		force_change();
	}
}

// The halo is held elsewhere under its handle and would stay on screen after this object is gone.
// A handle of 0 means none.
unit_animation::crude_animation::~crude_animation()
{
	halo::remove(halo_id_);
}

// Moves the timeline to a new begin time and replaces the parameters whose text is not empty; the
// others keep their values. The blend colour is taken only together with a blend ratio, so a
// colour given alone has no effect. Parts without a duration share the length of the frames
// present at the call, so cutting frames afterwards does not change them.
void unit_animation::crude_animation::override_parameters(int begin_time, const std::string& alpha,
	const std::string& blend_ratio, std::uint32_t blend_color, const std::string& offset)
{
	set_begin_time(begin_time);
	// The cached values were worked out against the old begin time and parameters; without a frame
	// pointer, take_shown has to read the frame again.
	shown_.frame = nullptr;
	const int duration = get_animation_duration();
	if(!alpha.empty()) {
		alpha_ = progressive<double>(alpha, duration);
	}
	if(!offset.empty()) {
		offset_ = progressive<double>(offset, duration);
	}
	if(!blend_ratio.empty()) {
		blend_ratio_ = progressive<double>(blend_ratio, duration);
		blend_color_ = blend_color;
	}
}

// Puts the timeline back to its start and drops the halo of an earlier run. When both locations
// are null the previous ones are kept, so an animation can be restarted in place; if just one is
// null, both are still replaced.
void unit_animation::crude_animation::start_animation(int start_time, const map_location& src, const map_location& dst,
	bool cycles)
{
	halo::remove(halo_id_);
	halo_id_ = 0;
	animated<unit_frame>::start_animation(start_time, cycles);
	// One less than the begin time, a value no frame starts at, so the first redraw treats the
	// first frame as new and plays its sound and label. A begin time of -150 gives -151. The
	// subtraction is done in 64 bits so that it cannot overflow.
	last_frame_begin_time_ = animation_time::saturate(static_cast<long long>(get_begin_time()) - 1);
	if(!(src == map_location::null_location && dst == src)) {
		src_ = src;
		dst_ = dst;
	}
}

// The timeline's parameters are asked here too, since override_parameters can give a moving one to
// an animation whose frames are all constant.
bool unit_animation::crude_animation::need_update() const
{
	return animated<unit_frame>::need_update() || get_current_frame().need_update() || !halo_.is_constant()
		   || !halo_x_.is_constant() || !halo_y_.is_constant() || !blend_ratio_.is_constant() || !alpha_.is_constant()
		   || !offset_.is_constant();
}

// Fills the cache of values in force at time t. A parameter set by the frame wins over the
// timeline's own, and the two run on different clocks: the frame's counts from the start of the
// frame, the timeline's from its begin time. With a begin time of -150 and t at 0, the timeline's
// parameters are read at 150 ms.
void unit_animation::crude_animation::take_shown(const unit_frame* f, int t) const
{
	shown_values& v = shown_;
	if(f != v.frame) {
		// Which parameters the frame sets is asked once per frame, not per redraw.
		v.frame_offset = !f->offset().empty();
		v.frame_alpha = !f->alpha().empty();
		v.frame_blend_ratio = !f->blend_ratio().empty();
		v.frame_halo_x = !f->halo_x().empty();
		v.frame_halo_y = !f->halo_y().empty();
		v.frame = f;
	}
	v.time = t;
	const int in_frame = get_current_frame_time();
	const int in_animation = animation_time::saturate(static_cast<long long>(t) - get_begin_time());
	// Generic, so that one rule serves both the int and the double parameters. When neither side
	// sets the parameter, the value keeps whatever it held before, so it means something only
	// while the matching flag is true.
	auto take = [&](bool framed, const auto& frame_param, const auto& own, bool& has, auto& value) {
		if(framed) {
			has = true;
			value = frame_param.value_at(in_frame);
		} else if(!own.empty()) {
			has = true;
			value = own.value_at(in_animation);
		} else {
			has = false;
		}
	};
	take(v.frame_offset, f->offset(), offset_, v.has_offset, v.offset);
	take(v.frame_alpha, f->alpha(), alpha_, v.has_alpha, v.alpha);
	take(v.frame_blend_ratio, f->blend_ratio(), blend_ratio_, v.has_blend_ratio, v.blend_ratio);
	take(v.frame_halo_x, f->halo_x(), halo_x_, v.has_halo_x, v.halo_x);
	take(v.frame_halo_y, f->halo_y(), halo_y_, v.has_halo_y, v.halo_y);
}

// The frame's halo comes first, then the timeline's, then default_val. The timeline's text is
// looked up even when the frame has its own, because it is passed as the fallback.
std::string unit_animation::crude_animation::halo(const std::string& default_val) const
{
	return get_current_frame().halo().value_at(get_current_frame_time(),
		halo_.value_at(time_in_animation(), default_val));
}

std::pair<std::string, std::uint32_t> unit_animation::crude_animation::text() const
{
	const unit_frame& f = get_current_frame();
	return {f.text(), f.text_color()};
}

void unit_animation::crude_animation::redraw(display& disp)
{
	const int src_x = disp.get_location_x(src_);
	const int src_y = disp.get_location_y(src_);
	const int dst_x = disp.get_location_x(dst_);
	const int dst_y = disp.get_location_y(dst_);
	const map_location::direction dir = src_.get_relative_dir(dst_);
	const double off = offset(0.0);
	const int zoom = disp.hex_size();

	// Moves the timeline on to the current tick; the frame, its picture, the alpha and the halo
	// read below depend on it. Turbo speed counts only when acceleration was asked for at the
	// start.
	update_last_draw_time(accelerate_ ? disp.turbo_speed() : 1.0);
	const unit_frame& shown = get_current_frame();
	const int frame_begin = get_current_frame_begin_time();
	// A frame is usually drawn many times; comparing begin times makes its sound and label come
	// once, when it is entered.
	if(frame_begin != last_frame_begin_time_) {
		if(!shown.sound().empty()) {
			sound::play_sound(shown.sound(), sound::GROUP_EFFECTS);
		}
		if(!shown.text().empty()) {
			const std::uint32_t c = shown.text_color();
			// The colour holds red, green and blue in its low three bytes and the top byte is
			// dropped: 0xFF00FF00 gives 0, 255, 0.
			disp.float_label(src_, shown.text(), (c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF);
		}
		last_frame_begin_time_ = frame_begin;
	}

	const bool vertical = dir == map_location::north || dir == map_location::south;
	const image::locator& image =
		!vertical && !shown.image_diagonal().get_filename().empty() ? shown.image_diagonal() : shown.image();
	// Stays null when the frame names no picture. The sound, label and halo still work then, which
	// is what the frames that carry just a sound or a text rely on.
	surface surf;
	if(!image.get_filename().empty()) {
		surf = image::get_image(image, image::SCALED_TO_ZOOM);
	}

	const bool facing_west = dir == map_location::south_west || dir == map_location::north_west;
	const bool upside_down = dir == map_location::south_east || dir == map_location::south
							 || dir == map_location::south_west || dir == map_location::ndirections;
	// An offset of 0 is the source hex and 1 the destination; half a hex is then added. With x
	// positions 100 and 154, an offset of 0.5 and a hex size of 72, this is 127 + 36 = 163. The
	// picture is drawn centred on that point.
	const int x = animation_time::truncate(off * dst_x + (1.0 - off) * src_x) + zoom / 2;
	const int y = animation_time::truncate(off * dst_y + (1.0 - off) * src_y) + zoom / 2;
	if(!surf.null()) {
		const std::uint32_t blend = shown.blend_color() != 0 ? shown.blend_color() : blend_color_;
		disp.render_image(x - surf->w / 2, y - surf->h / 2, surf, facing_west, false, alpha(1.0f), blend,
			blend_ratio(0.0), 0.0, upside_down);
	}

	// The halo is taken away and added again on each redraw, as its position follows the unit and
	// its text may have changed.
	halo::remove(halo_id_);
	halo_id_ = 0;
	const std::string halo_text = halo("");
	if(!halo_text.empty()) {
		halo::orientation orientation = halo::UPRIGHT;
		switch(dir) {
		case map_location::north_west:
			orientation = halo::MIRRORED;
			break;
		case map_location::south_east:
		case map_location::south:
			orientation = halo::UPSIDE_DOWN;
			break;
		case map_location::south_west:
			orientation = halo::MIRRORED_UPSIDE_DOWN;
			break;
		default:
			break;
		}
		// The horizontal shift is mirrored when facing west, as the picture is: with x at 163 and
		// a shift of 10, the halo goes to 153 facing west and to 173 otherwise.
		const int hx = halo_x(0);
		const int halo_left = facing_west ? x - hx : x + hx;
		halo_id_ = halo::add(halo_left, y + halo_y(0), halo_text, map_location(-1, -1), orientation, true);
	}
}

// Unit animation

unit_animation::unit_animation(int begin_time, const unit_frame& frame, const std::string& event, int score)
	: base_score(score), event_names(split_animation_text(event, ',')), main_animation(begin_time)
{
	// A timeline of one frame. An empty event text gives no event names, so the animation can
	// match whatever event is asked for.
	main_animation.add_frame(frame.duration(), frame, !frame.is_constant());
}

// Reads the main timeline from the frames under frame_prefix, the named ones from other "_frame"
// children, and the conditions that matches tests. A condition that is absent leaves its list
// empty and restricts nothing.
unit_animation::unit_animation(const config& cfg, const std::string& frame_prefix)
	: terrain_types(t_translation::read_list(cfg["terrain"].str())), main_animation(cfg, frame_prefix)
{
	for(const auto& tag : cfg.child_lists()) {
		const std::string& name = tag.first;
		// The length is tested before the subtraction, which would wrap around for a name shorter
		// than six characters.
		if(name == frame_prefix || name.size() < 6 || name.compare(name.size() - 6, 6, "_frame") != 0) {
			continue;
		}
		// Cutting five characters keeps the underscore: "missile_frame" becomes the prefix
		// "missile_", under which the timeline finds its frames again and its own parameters, such
		// as "missile_offset".
		named_animations.emplace(name, crude_animation(cfg, name.substr(0, name.size() - 5)));
	}
	event_names = split_animation_text(cfg["apply_to"].str(), ',');
	for(const std::string& d : split_animation_text(cfg["direction"].str(), ',')) {
		directions.push_back(map_location::parse_direction(d));
	}
	for(const config* f : cfg.get_children("unit_filter")) {
		unit_filters.push_back(*f);
	}
	for(const config* f : cfg.get_children("secondary_unit_filter")) {
		secondary_unit_filters.push_back(*f);
	}
	frequency = clamped_atoi(cfg["frequency"].str().c_str());
	values = read_ints(cfg["value"].str());
	// "yes" covers both HIT and KILL, so it equals "hit,kill". Other words add nothing.
	for(const std::string& h : split_animation_text(cfg["hits"].str(), ',')) {
		if(h == "yes" || h == "hit") {
			hit_kinds.push_back(HIT);
		}
		if(h == "no" || h == "miss") {
			hit_kinds.push_back(MISS);
		}
		if(h == "yes" || h == "kill") {
			hit_kinds.push_back(KILL);
		}
	}
	swing_numbers = read_ints(cfg["swing"].str());
	for(const config* f : cfg.get_children("attack_filter")) {
		attack_filters.push_back(*f);
	}
	for(const config* f : cfg.get_children("secondary_attack_filter")) {
		secondary_attack_filters.push_back(*f);
	}
}

// Returns fail_score as soon as one condition is not met, otherwise base_score plus a point for
// each condition met, so the more specific animation scores higher. With a base score of 0, one
// naming "defend" and the value 0 gets 2 for a defend event of value 0, while one naming just the
// event gets 1. A filter list gives a point per filter.
int unit_animation::matches(const animation_board& board, const map_location& loc, const unit* u,
	const std::string& event, int value, hit_kind hit, const attack_type* attack, const attack_type* second_attack,
	int swing_num) const
{
	int score = base_score;
	if(!event.empty() && !event_names.empty()) {
		if(!contains(event_names, event)) {
			return fail_score;
		}
		++score;
	}
	if(!terrain_types.empty()) {
		// Without a map the terrain cannot be checked, and that counts as a failure, not as a
		// pass.
		if(board.map == nullptr || !t_translation::terrain_matches_list(board.map->get_terrain(loc), terrain_types)) {
			return fail_score;
		}
		++score;
	}
	if(!values.empty()) {
		if(!contains(values, value)) {
			return fail_score;
		}
		++score;
	}
	// With no unit given, facing directions and secondary unit filters are passed over without a
	// point, but an animation with unit filters fails.
	if(u != nullptr) {
		if(!directions.empty()) {
			if(!contains(directions, u->facing())) {
				return fail_score;
			}
			++score;
		}
		for(const config& f : unit_filters) {
			if(!u->matches_filter(variable_config(&f), loc, false)) {
				return fail_score;
			}
			++score;
		}
		if(!secondary_unit_filters.empty()) {
			// The secondary filters apply to the unit on the hex this one faces; a unit without a
			// facing is tested against its own hex. An empty hex fails the animation.
			const map_location faced = u->facing() < map_location::ndirections ? loc.get_direction(u->facing()) : loc;
			if(board.units == nullptr) {
				return fail_score;
			}
			const unit_map::const_iterator other = board.units->find(faced);
			if(other == board.units->end()) {
				return fail_score;
			}
			for(const config& f : secondary_unit_filters) {
				if(!other->second.matches_filter(variable_config(&f), faced, false)) {
					return fail_score;
				}
				++score;
			}
		}
	} else if(!unit_filters.empty()) {
		return fail_score;
	}
	// Visual only: the C library's generator, not the synchronised one.
	if(frequency != 0 && std::rand() % frequency == 0) {
		// A frequency of 3 rules the animation out about one time in three, and 1 rules it out
		// every time. Two calls with equal arguments can therefore give different results.
		return fail_score;
	}
	if(!hit_kinds.empty()) {
		if(!contains(hit_kinds, hit)) {
			return fail_score;
		}
		++score;
	}
	if(!swing_numbers.empty()) {
		if(!contains(swing_numbers, swing_num)) {
			return fail_score;
		}
		++score;
	}
	// An animation that asks for a certain attack cannot match when there is none; one without
	// attack filters goes on, gaining no point.
	if(attack == nullptr) {
		if(!attack_filters.empty()) {
			return fail_score;
		}
	} else {
		for(const config& f : attack_filters) {
			if(!attack->matches_filter(f, false)) {
				return fail_score;
			}
			++score;
		}
	}
	if(second_attack == nullptr) {
		if(!secondary_attack_filters.empty()) {
			return fail_score;
		}
	} else {
		for(const config& f : secondary_attack_filters) {
			if(!second_attack->matches_filter(f, false)) {
				return fail_score;
			}
			++score;
		}
	}
	return score;
}

// Takes the board from the hooks installed last. With none installed it passes a default-made
// board.
int unit_animation::matches(const map_location& loc, const unit& u, const std::string& event, int value, hit_type hit,
	const attack_type* attack, const attack_type* secondary_attack, int swing_num) const
{
	const unit_animation_hooks* hooks = unit_animation_hooks::current();
	return matches(hooks != nullptr ? hooks->board() : animation_board(), loc, &u, event, value, hit, attack,
		secondary_attack, swing_num);
}

// Starts the main timeline and the named ones together, from the same time and between the same
// hexes, so that they stay in step.
void unit_animation::start_animation(int start_time, const map_location& src, const map_location& dst, bool cycles,
	const std::string& text, std::uint32_t text_color, bool accelerate)
{
	main_animation.set_accelerate(accelerate);
	// One tick for every timeline started here.
	new_animation_frame();
	main_animation.start_animation(start_time, src, dst, cycles);
	if(!text.empty()) {
		// Built like the sound timelines: the label is in the second frame and appears 1 ms after
		// time 0. It has to be stored before the loop below, which starts it with the rest.
		crude_animation text_anim(0);
		text_anim.add_frame(1, unit_frame(), false);
		text_anim.add_frame(1, built_frame(image::locator(), 1, "", 0, "", "", text, text_color), true);
		named_animations["_add_text"] = std::move(text_anim);
	}
	for(auto& sub : named_animations) {
		sub.second.set_accelerate(accelerate);
		sub.second.start_animation(start_time, src, dst, cycles);
	}
}

// Draws the named timelines; the main one is not drawn here.
void unit_animation::redraw(display& disp)
{
	for(auto& sub : named_animations) {
		sub.second.redraw(disp);
	}
}

bool unit_animation::need_update() const
{
	if(main_animation.need_update()) {
		return true;
	}
	return std::any_of(named_animations.begin(), named_animations.end(),
		[](const auto& sub) { return sub.second.need_update(); });
}

bool unit_animation::animation_finished() const
{
	return main_animation.animation_finished_now()
		   && std::all_of(named_animations.begin(), named_animations.end(),
			   [](const auto& sub) { return sub.second.animation_finished_now(); });
}

// The same rule as animation_finished, with the main timeline and each named one having to be
// done, but asking animation_finished of them in place of animation_finished_now.
bool unit_animation::animation_finished_at_last_update() const
{
	return main_animation.animation_finished()
		   && std::all_of(named_animations.begin(), named_animations.end(),
			   [](const auto& sub) { return sub.second.animation_finished(); });
}

// The earliest begin of all timelines, so that none loses its opening: a main one at -150 and a
// missile one at -200 give -200.
int unit_animation::get_begin_time() const
{
	int begin = main_animation.get_begin_time();
	for(const auto& sub : named_animations) {
		begin = std::min(begin, sub.second.get_begin_time());
	}
	return begin;
}

// Unlike the begin, this follows the main timeline alone, so a longer named one does not move it.
int unit_animation::get_end_time() const
{
	return main_animation.get_end_time();
}

// Markup

config expand_animation_variants(const config& source, const std::string& tag)
{
	// Work still to expand, used as a stack. Each pass takes one block and either finishes it or
	// replaces it by the alternatives of its first if group. As the last entry is taken first,
	// results come out in reverse: later blocks before earlier ones, and an else before its if.
	std::deque<config> work;
	for(const config* c : source.get_children(tag)) {
		work.push_back(*c);
	}
	config result;
	std::size_t made = 0;
	while(!work.empty()) {
		// Every [if] group multiplies the variants: markup with thirty of them
		// would ask for a billion animations.
		if(made + work.size() > max_animation_variants) {
			ERR_CF << "unit type '" << source["id"].str() << "': [" << tag << "] gives more than "
				   << max_animation_variants << " animations; its animations are left out\n";
			// The whole tag gives nothing, including variants already finished, so callers see an
			// empty config and not a partial set.
			return config();
		}
		const config block = std::move(work.back());
		work.pop_back();
		// Collects the attributes and the children before the first if, which all alternatives
		// share.
		config base;
		for(const auto& attr : block.values()) {
			base[attr.first] = attr.second;
		}
		const auto end = block.ordered_end();
		for(auto it = block.ordered_begin(); it != end; ++it) {
			if(it->key != "if") {
				base.add_child(it->key, it->cfg);
				auto next = it;
				// The last child was reached without meeting an if, so the block is finished. A
				// block with no children never gets here and gives no animation.
				if(++next == end) {
					result.add_child(tag, base);
					++made;
				}
				continue;
			}
			std::vector<config> alternatives;
			alternatives.push_back(base);
			alternatives.back().append(it->cfg);
			auto next = it;
			++next;
			// The else blocks directly after the if belong to its group. An if with two of them
			// gives three alternatives; an if alone gives two, one with its contents and one
			// without.
			if(next != end && next->key == "else") {
				for(; next != end && next->key == "else"; ++next) {
					alternatives.push_back(base);
					alternatives.back().append(next->cfg);
				}
			} else {
				alternatives.push_back(base);
			}
			// The children after the group go to every alternative, later if groups included;
			// those are expanded when the alternative is taken from the stack. Two if and else
			// pairs in a row thus end as four variants.
			for(; next != end; ++next) {
				for(config& alt : alternatives) {
					alt.add_child(next->key, next->cfg);
				}
			}
			for(config& alt : alternatives) {
				work.push_back(std::move(alt));
			}
			break;
		}
	}
	return result;
}

void unit_animation::add_anims(std::vector<unit_animation>& animations, const config& cfg)
{
	// In this order, whatever the markup's order.
	static const char* const tags[] = {"animation", "leading_anim", "recruit_anim", "standing_anim", "idle_anim",
		"levelin_anim", "levelout_anim", "healing_anim", "healed_anim", "poison_anim", "movement_anim", "defend",
		"attack_anim", "death", "victory_anim", "extra_anim", "teleport_anim"};
	static const char* const events[] = {"", "leading", "recruited", "standing,_default_", "idling", "levelin",
		"levelout", "healing", "healed", "poisoned", "movement", "defend", "attack", "death", "victory", "", ""};
	// The two tables are read with the same index, so a new tag needs its event at the same
	// position.
	for(std::size_t row = 0; row < sizeof(tags) / sizeof(tags[0]); ++row) {
		const std::string tag = tags[row];
		if(cfg.get_children(tag).empty()) {
			continue;
		}
		const config expanded = expand_animation_variants(cfg, tag);
		for(const config* variant : expanded.get_children(tag)) {
			config v = *variant;
			// These three keep or work out their own events: the first uses the markup's apply_to,
			// and the other two are set below.
			if(row != 0 && tag != "extra_anim" && tag != "teleport_anim") {
				v["apply_to"] = events[row];
			}
			if(tag == "healing_anim" || tag == "poison_anim") {
				v["value"] = v["damage"].str();
			} else if(tag == "healed_anim") {
				v["value"] = v["healing"].str();
			} else if(tag == "movement_anim") {
				if(v["offset"].str().empty()) {
					v["offset"] = movement_offset();
				}
			} else if(tag == "extra_anim") {
				v["apply_to"] = v["flag"].str();
			} else if(tag == "defend") {
				const std::string damage = v["damage"].str();
				if(!damage.empty()) {
					v["value"] = damage;
					animations.emplace_back(v);
					if(clamped_atoi(damage.c_str()) != 0) {
						add_damage_blink(animations.back().main_animation);
					}
				} else {
					// Without a damage value the markup gives two animations: one for value 0
					// without the blink, and one for any value with it. At 0 the first scores a
					// point more for its value; at 5 it fails and the blinking one is left.
					v["value"] = "0";
					animations.emplace_back(v);
					v["value"] = "";
					animations.emplace_back(v);
					add_damage_blink(animations.back().main_animation);
				}
				continue;
			} else if(tag == "attack_anim") {
				const bool missile = v.child("missile_frame") != nullptr;
				if(v["offset"].str().empty() && !missile) {
					// Two equal halves: the unit goes 0.6 of the way to the target and comes back,
					// 150 ms each for a 300 ms animation.
					v["offset"] = "0~0.6,0.6~0";
				}
				if(missile) {
					if(v["missile_offset"].str().empty()) {
						v["missile_offset"] = "0~0.8";
					}
					// A 1 ms frame without a picture goes at each end of the missile's frames, so
					// the missile is not drawn in the first or the last frame.
					config edge;
					edge["duration"] = "1";
					v.add_child("missile_frame", edge);
					v.add_child_at("missile_frame", edge, 0);
				}
			} else if(tag == "teleport_anim") {
				// One markup block serves both halves of a teleport, divided at time 0: frames
				// before 0 show the unit leaving, those from 0 on show it arriving.
				v["apply_to"] = "pre_teleport";
				animations.emplace_back(v);
				animations.back().main_animation.drop_frames_from(0);
				v["apply_to"] = "post_teleport";
				animations.emplace_back(v);
				animations.back().main_animation.drop_frames_before(0);
				continue;
			}
			animations.emplace_back(v);
			if(tag == "healed_anim") {
				add_sound_animation(animations.back(), "_healed_sound", "heal.wav");
			} else if(tag == "poison_anim") {
				add_sound_animation(animations.back(), "_poison_sound", "poison.ogg");
			} else if(tag == "death") {
				crude_animation& main = animations.back().main_animation;
				// Fades the last picture out over 600 ms after the markup's own frames.
				main.add_frame(600, built_frame(main.get_last_frame().image(), 600, "1~0:600"), false);
				const std::string& die_sound = cfg["die_sound"].str();
				if(!die_sound.empty()) {
					add_sound_animation(animations.back(), "_death_sound", die_sound);
				}
			}
		}
	}
}

void unit_animation::initialize_anims(std::vector<unit_animation>& animations, const config& cfg)
{
	const image::locator base_image(cfg["image"].str());
	add_anims(animations, cfg);

	std::vector<unit_animation> bases;
	for(const unit_animation& a : animations) {
		if(contains(a.event_names, std::string("_default_"))) {
			// Copies, since the list they come from grows below. With their event names cleared
			// they match any event, and the score of -1 puts them behind markup animations: a copy
			// given an event scores -1 + 1 = 0, where markup naming that event gets 1.
			bases.push_back(a);
			bases.back().base_score = -1;
			bases.back().event_names.clear();
		}
	}
	// No animation is marked as default, so a still picture of 600 ms stands in and every unit
	// gets the fallbacks below.
	if(bases.empty()) {
		bases.emplace_back(0, built_frame(base_image, 600), "", -1);
	}
	animations.emplace_back(0, built_frame(base_image, 1), "_disabled_", 0);
	animations.emplace_back(0, built_frame(base_image, 1, "", 0xFFFFFFFFu, "0.0~0.3:100,0.3~0.0:200"),
		"_disabled_selected_", 0);

	// Sixteen is the number of add calls made for each base. With the room reserved, the list does
	// not move during the loop and the references add returns stay valid; the number has to follow
	// the calls.
	animations.reserve(animations.size() + bases.size() * 16);
	for(const unit_animation& base : bases) {
		// A copy of the base for one event: moved to begin_time (when not INT_MIN), cut before cut_at (when
		// not INT_MAX), with the parameters whose text is given.
		auto add = [&](const char* event, int begin_time, const std::string& alpha, std::uint32_t blend_color,
					   const std::string& blend_ratio, const std::string& offset, int cut_at) -> unit_animation& {
			animations.push_back(base);
			unit_animation& a = animations.back();
			if(begin_time != INT_MIN) {
				// Comes before the cut, so that cut_at is measured on the new time scale: a base
				// moved to begin at 0 and cut at 600 keeps at most 600 ms.
				a.main_animation.override_parameters(begin_time, alpha, blend_ratio, blend_color, offset);
			}
			if(cut_at != INT_MAX) {
				a.main_animation.drop_frames_from(cut_at);
			}
			if(event != nullptr) {
				a.event_names.assign(1, event);
			}
			return a;
		};
		const std::string none;
		// Nine steps of 30 ms, four of them tinted: 270 ms, which fits in the 300 ms the healed
		// and poisoned animations are cut to.
		const std::string blink = "0:30,0.5:30,0:30,0.5:30,0:30,0.5:30,0:30,0.5:30,0:30";
		// These two name no event and stay at -1, so they serve events that nothing else covers.
		add(nullptr, INT_MIN, none, 0, none, none, INT_MAX);
		add(nullptr, INT_MIN, none, 0, none, none, 600);
		add("standing", INT_MIN, none, 0, none, none, INT_MAX);
		add("selected", 0, none, 0xFFFFFFFFu, "0.0~0.3:100,0.3~0.0:200", none, INT_MAX);
		add("recruited", 0, "0~1:600", 0, none, none, 600);
		add("levelin", 0, none, 0xFFFFFFFFu, "1~0:600", none, 600);
		add("levelout", 0, none, 0xFFFFFFFFu, "0~1:600,1", none, 600);
		add("movement", 0, none, 0, none, movement_offset(), INT_MAX);
		add("defend", -150, none, 0, none, none, INT_MAX);
		config melee;
		melee["range"] = "melee";
		// The timeline begins at -150 and the way out takes 150 ms, so the unit is at its
		// furthest, 0.6, exactly at time 0 and back at 150. The range filter adds a point and
		// makes the animation fail when no attack is given.
		add("attack", -150, none, 0, none, "0~0.6:150,0.6~0:150", INT_MAX).attack_filters.push_back(melee);
		config ranged;
		ranged["range"] = "ranged";
		add("attack", -150, none, 0, none, none, INT_MAX).attack_filters.push_back(ranged);
		// The named timeline is added even when the unit type has no die_sound; redraw skips an
		// empty sound.
		add_sound_animation(add("death", 0, "1~0:600", 0, none, none, 600), "_death_sound", cfg["die_sound"].str());
		add("pre_teleport", 0, "1~0:150", 0, none, none, 150);
		add("post_teleport", 0, "0~1:150,1", 0, none, none, 150);
		add_sound_animation(add("healed", 0, none, 0xFFFFFFFFu, blink, none, 300), "_healed_sound", "heal.wav");
		add_sound_animation(add("poisoned", 0, none, 0xFF00FF00u, blink, none, 300), "_poison_sound", "poison.ogg");
	}
}

// Hooks

namespace {
// The top of a stack linked through previous_: a constructor puts its object here and the
// destructor restores the one before. Hooks therefore have to be destroyed in the reverse order of
// their construction.
const unit_animation_hooks* installed_hooks = nullptr;

/** Runs @a build on a list of animations and moves what it made into @a list, also when it throws. */
template<typename F>
void build_into(animation_list& list, F build)
{
	// The builders work on a vector of values, while the list owns its entries through pointers,
	// so each finished animation is moved into an object of its own.
	std::vector<unit_animation> made;
	auto move_made = [&] {
		list.reserve(list.size() + made.size());
		for(unit_animation& a : made) {
			list.emplace_back(std::make_unique<unit_animation>(std::move(a)));
		}
	};
	try {
		build(made);
	} catch(...) {
		move_made();
		throw;
	}
	move_made();
}
} // namespace

unit_animation_hooks::unit_animation_hooks(const animation_board& board)
	: board_(board), scope_(*this), previous_(installed_hooks)
{
	installed_hooks = this;
}

unit_animation_hooks::~unit_animation_hooks()
{
	installed_hooks = previous_;
}

const unit_animation_hooks* unit_animation_hooks::current()
{
	return installed_hooks;
}

void unit_animation_hooks::initialize_anims(animation_list& animations, const config& cfg)
{
	// The defaults search the whole list for "_default_", so entries already
	// in it take part; only the new ones are handed back.
	std::vector<unit_animation> made;
	for(const animation_handle& h : animations) {
		// Entries of other types are skipped, and the rest are copied, so the originals in the
		// list are left as they were.
		if(const auto* a = dynamic_cast<const unit_animation*>(h.get())) {
			made.push_back(*a);
		}
	}
	// Marks where the copies end. With 3 of them and 20 animations after building, the 17 from
	// index 3 on are handed back and the copies are discarded.
	const std::size_t before = made.size();
	auto hand_back = [&] {
		animations.reserve(animations.size() + made.size() - before);
		for(std::size_t i = before; i < made.size(); ++i) {
			animations.emplace_back(std::make_unique<unit_animation>(std::move(made[i])));
		}
	};
	try {
		unit_animation::initialize_anims(made, cfg);
	} catch(...) {
		// What was built before the exception still reaches the caller's list, as in build_into.
		hand_back();
		throw;
	}
	hand_back();
}

void unit_animation_hooks::add_anims(animation_list& animations, const config& cfg)
{
	// Starts from an empty list, unlike initialize_anims: add_anims looks at no entries but those
	// it has just added itself.
	build_into(animations, [&](std::vector<unit_animation>& made) { unit_animation::add_anims(made, cfg); });
}

int unit_animation_hooks::current_animation_tick() const
{
	return get_current_animation_tick();
}

void unit_animation_hooks::remove_halo(int handle)
{
	halo::remove(handle);
}
