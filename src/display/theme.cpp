/*
 * Turns a theme's configuration into placed screen elements: map areas, panels, labels, menus and
 * status items. Construction expands partial resolutions into whole ones, makes the relative
 * "rect" texts absolute, and lets set_resolution pick one [resolution], whose elements add_object
 * builds. The order of visiting nodes matters, because reference_corners, shared by all themes,
 * carries one rect over to the next. Elements are kept in the coordinates of a 1024x768 screen,
 * and recompute_location fits them to the real one. Menu titles are carried by id across later
 * rebuilds and modify calls.
 */
#include "display/theme.hpp"

#include "base/gettext.hpp"
#include "base/kvl_exception.hpp"
#include "base/lexical_cast.hpp"
#include "base/log.hpp"
#include "serialization/string_utils.hpp"

#include <algorithm>
#include <climits>
#include <utility>

namespace {

// The layout model's reference screen; no theme data changes it.
constexpr int reference_width = 1024;
constexpr int reference_height = 768;

// Resolutions at or above this area are never taken as the fallback.
constexpr long long fallback_area_limit = 1000000;

// The rect that relative coordinates refer to: the one resolved last, or the one a "ref" named.
// The theme constructor resets it, so loading one theme must finish before another begins.
rect_corners reference_corners;

// Stands for "not found" in find_node_by_id, which returns a reference and so cannot return null.
// Callers recognise it by its empty id and must not write to it, as all failed searches share it.
config& empty_node()
{
	static config node;
	return node;
}

// What object_by_id hands out when nothing matches; never placed or changed.
theme::object& default_object()
{
	static theme::object obj;
	return obj;
}

// Sums of coordinates are formed in long long and brought back here, so INT_MAX + 5 stays INT_MAX
// instead of overflowing.
int saturated(long long v)
{
	return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX));
}

int number(const std::string& text)
{
	return clamped_atoi(text.c_str());
}

/** @a a .. @a b as an SDL_Rect length: b - a when a < b as unsigned numbers, else 0, truncated to 16 bits. */
Uint16 span(int a, int b)
{
	// Compared as unsigned numbers, a negative start counts as very large: 100 to 300 gives 200,
	// but -10 to 50 gives 0.
	const Uint32 ua = static_cast<Uint32>(a);
	const Uint32 ub = static_cast<Uint32>(b);
	return static_cast<Uint16>(ua < ub ? ub - ua : 0);
}

SDL_Rect make_rect(int x, int y, Uint32 w, Uint32 h)
{
	SDL_Rect r;
	r.x = static_cast<Sint16>(x);
	r.y = static_cast<Sint16>(y);
	r.w = static_cast<Uint16>(w);
	r.h = static_cast<Uint16>(h);
	return r;
}

// Leaves both outputs alone when the text is missing or has fewer than three parts, so the
// caller's defaults stand. Parts beyond the third are ignored.
void read_font_rgb(const config& cfg, bool& set, std::uint32_t& rgb)
{
	const std::string& text = cfg["font_rgb"].str();
	if(text.empty()) {
		return;
	}
	const std::vector<std::string> parts = utils::split(text);
	if(parts.size() < 3) {
		return;
	}
	// Each component keeps its low 8 bits: "255,128,0" becomes 0xFF8000, and a component of 256
	// becomes 0.
	rgb = ((static_cast<std::uint32_t>(number(parts[0])) & 255) << 16)
		  | ((static_cast<std::uint32_t>(number(parts[1])) & 255) << 8)
		  | (static_cast<std::uint32_t>(number(parts[2])) & 255);
	set = true;
}

// A size that reads as 0 becomes 14; other numbers, negative ones included, pass through
// unchanged.
int read_font_size(const config& cfg)
{
	const int size = number(cfg["font_size"].str());
	return size == 0 ? 14 : size;
}

/** Every attribute of @a from replaces or adds the same attribute of @a to. */
void copy_attributes(const config& from, config& to)
{
	for(const auto& attr : from.values()) {
		to[attr.first] = attr.second;
	}
}

// The first match in child order wins; the pointer refers into the source, which must outlive its
// use.
const config* child_with_id(const config& source, const std::string& tag, const std::string& id)
{
	for(const config* c : source.get_children(tag)) {
		if((*c)["id"].str() == id) {
			return c;
		}
	}
	return nullptr;
}

/** One axis of theme::object::location: position and length on a screen @a screen long. */
void place_axis(theme::object::ANCHORING anchor, int pos, Uint16 len, Uint32 screen, int reference, int& out_pos,
	int& out_len)
{
	switch(anchor) {
	case theme::object::FIXED:
		out_pos = pos;
		out_len = len;
		break;
	case theme::object::TOP_ANCHORED:
		// The start stays and the length takes up the difference, so the margin at the far end is
		// constant: a length of 600 out of 768 leaves 168, which on a screen of 1080 gives 912.
		// The min() stops the unsigned subtraction at 0 on a small screen.
		out_pos = pos;
		out_len = static_cast<int>(screen - std::min(static_cast<Uint32>(reference - len), screen));
		break;
	case theme::object::PROPORTIONAL:
		// Position and length scale alike: 512 of 1024 becomes 640 on a screen of 1280. Computing
		// in long long keeps a negative position negative, where int times Uint32 would be
		// unsigned.
		out_pos = static_cast<int>(static_cast<long long>(pos) * screen / reference);
		out_len = static_cast<int>(static_cast<long long>(len) * screen / reference);
		break;
	case theme::object::BOTTOM_ANCHORED:
		// The length stays and the distance from the start to the far edge is kept: position 700
		// of 768 lies 68 from the edge, so on a screen of 1080 it becomes 1012.
		out_pos = static_cast<int>(screen - std::min(static_cast<Uint32>(reference - pos), screen));
		out_len = len;
		break;
	}
	const int s = static_cast<int>(screen);
	// The position is limited first because the length is then cut to what remains after it:
	// position 900 and length 300 on a screen of 1024 leave a length of 124.
	out_pos = std::min(out_pos, s);
	out_len = std::min(out_len, s - out_pos);
}

} // namespace

rect_corners& theme_reference_corners()
{
	return reference_corners;
}

rect_corners parse_rect_corners(const config& node)
{
	const std::vector<std::string> parts = utils::split(node["rect"].str());
	rect_corners c;
	c.x1 = parts.size() > 0 ? number(parts[0]) : 0;
	c.y1 = parts.size() > 1 ? number(parts[1]) : 0;
	// A missing second corner repeats the first, so "10,20" is a rect of zero size at that point.
	c.x2 = parts.size() > 2 ? number(parts[2]) : c.x1;
	c.y2 = parts.size() > 3 ? number(parts[3]) : c.y1;
	return c;
}

// Reads one coordinate in one of three forms. With an anchor of 100 and a relative base of 300,
// "=10" gives 110, "+10" gives 310, "-10" gives 290 and a plain "10" gives 10.
int resolve_coordinate(const std::string& text, int anchor, int relative)
{
	if(!text.empty() && text[0] == '=') {
		return saturated(static_cast<long long>(anchor) + number(text.substr(1)));
	}
	if(!text.empty() && (text[0] == '+' || text[0] == '-')) {
		return saturated(static_cast<long long>(relative) + number(text));
	}
	return number(text);
}

// Searches depth first, testing a child before its descendants and going through the children tag
// by tag. A translatable id does not match.
config& find_node_by_id(const std::string& id, config& node, bool remove)
{
	for(const auto& [tag, children] : node.child_lists()) {
		for(std::size_t i = 0; i < children.size(); ++i) {
			config& child = *children[i];
			const translatable_string& child_id = child.get_attribute("id");
			if(!child_id.translatable() && child_id.str() == id) {
				if(!remove) {
					return child;
				}
				// The tag's own copy of the key: removing the child may free the list it came from.
				const std::string key = tag;
				node.remove_child(key, i);
				// The loops must end here, as the list they walk has just changed.
				return empty_node();
			}
			config& found = find_node_by_id(id, child, remove);
			// A result without an id is the empty node, so the search goes on with the next child.
			if(!found.get_attribute("id").empty()) {
				return found;
			}
		}
	}
	return empty_node();
}

// Builds a whole resolution for each partial one by following "inherits" up to a [resolution] and
// applying the changes on the way back down. If C inherits B and B inherits the resolution A, the
// chain is C, B; the result starts as a copy of A, takes B's changes and then C's, so C has the
// last word.
void expand_partial_resolutions(config& target, const config& source)
{
	std::vector<config> results;
	for(const config* partial : source.get_children("partialresolution")) {
		std::vector<const config*> chain{partial};
		std::string wanted = (*partial)["inherits"].str();
		const config* base = nullptr;
		while((base = child_with_id(source, "resolution", wanted)) == nullptr) {
			const config* next = child_with_id(source, "partialresolution", wanted);
			// A chain that comes back to one of its members never reaches a [resolution].
			if(next == nullptr || std::find(chain.begin(), chain.end(), next) != chain.end()) {
				// Also reached when "inherits" is missing or names nothing; the whole expansion is
				// then given up before the target is touched.
				throw config::error("[partialresolution] refers to non-existant [resolution] " + wanted);
			}
			chain.push_back(next);
			wanted = (*next)["inherits"].str();
		}

		config result = *base;
		for(auto member = chain.rbegin(); member != chain.rend(); ++member) {
			const config& m = **member;
			// Within one member the order is attributes, remove, change, add. A removed id can
			// therefore be added afresh, and a change does not reach what the same member adds.
			copy_attributes(m, result);
			for(const config* rm : m.get_children("remove")) {
				find_node_by_id((*rm)["id"].str(), result, true);
			}
			for(const config* change : m.get_children("change")) {
				config& found = find_node_by_id((*change)["id"].str(), result, false);
				// Without this test a change with an unknown id would be written into the shared
				// empty node, its id included, and later failed searches would look like hits.
				if(!found.get_attribute("id").empty()) {
					copy_attributes(*change, found);
				}
			}
			if(const config* add = m.child("add")) {
				for(const auto& [tag, children] : add->child_lists()) {
					for(const config* c : children) {
						result.add_child(tag, *c);
					}
				}
			}
		}
		results.push_back(std::move(result));
	}

	// Full resolutions come before the expanded ones. The order counts, because set_resolution
	// takes the first that fits.
	for(const config* res : source.get_children("resolution")) {
		target.add_child("resolution", *res);
	}
	for(const config& res : results) {
		target.add_child("resolution", res);
	}
}

// Copies source into target while making the rects absolute. Children are finished before the
// node's own "ref" and "rect" are read, so a node's rect is resolved against what its last
// descendants left in reference_corners.
void resolve_theme_rects(const config& source, config& target, config* enclosing)
{
	for(const auto child : source.all_children()) {
		config& made = target.add_child(child.key);
		// A [resolution] becomes the search area for "ref" below it, so a reference cannot reach
		// into another resolution.
		resolve_theme_rects(child.cfg, made, child.key == "resolution" ? &made : enclosing);
	}
	copy_attributes(source, target);

	const std::string& ref = source["ref"].str();
	if(!ref.empty()) {
		if(enclosing == nullptr) {
			ERR_LOG(lg::log_domain_display) << "Use of ref= outside a [resolution] block\n";
		} else {
			// The search runs in the copy being built, so it finds nodes visited earlier, whose
			// rects are already absolute. An enclosing node is not found, as its attributes are
			// copied after its children.
			const config& found = find_node_by_id(ref, *enclosing, false);
			if(found["id"].empty()) {
				ERR_LOG(lg::log_domain_display) << "Reference to non-existent rect id \"" << ref << "\"\n";
			} else if(found["rect"].empty()) {
				ERR_LOG(lg::log_domain_display) << "Reference to id \"" << ref << "\" which does not have a \"rect\"\n";
			} else {
				// Takes effect for this node's own rect and, if it has none, for the next one
				// resolved.
				reference_corners = parse_rect_corners(found);
			}
		}
	}

	const std::string& rect = source["rect"].str();
	if(!rect.empty()) {
		target["rect"] = resolve_rect_text(rect);
	}
}

// With a reference of 0,0,100,50 the text "+10,=0,+200,=0" becomes "110,0,310,50": "+" in the
// first corner counts from the reference's far corner, and in the second from the new first
// corner, which makes it a size.
std::string resolve_rect_text(const std::string& text)
{
	const std::vector<std::string> parts = utils::split(text);
	const rect_corners& r = reference_corners;
	rect_corners out;
	if(parts.size() > 0) {
		out.x1 = resolve_coordinate(parts[0], r.x1, r.x2);
	}
	if(parts.size() > 1) {
		out.y1 = resolve_coordinate(parts[1], r.y1, r.y2);
	}
	if(parts.size() > 2) {
		out.x2 = resolve_coordinate(parts[2], r.x2, out.x1);
	}
	if(parts.size() > 3) {
		out.y2 = resolve_coordinate(parts[3], r.y2, out.y1);
	}
	const int values[] = {out.x1, out.y1, out.x2, out.y2};
	std::string result;
	// As many parts are written as were given, up to four, which leaves parse_rect_corners to fill
	// in a missing corner.
	for(std::size_t i = 0; i < std::min<std::size_t>(parts.size(), 4); ++i) {
		if(i > 0) {
			result += ',';
		}
		result += std::to_string(values[i]);
	}
	// The next rect in the visiting order is measured from this one, which lets a theme chain
	// elements side by side.
	reference_corners = out;
	return result;
}

// theme::object

theme::object::object()
	: loc_(make_rect(0, 0, 0, 0)), relative_loc_(make_rect(0, 0, 0, 0)), last_screen_(make_rect(0, 0, 0, 0))
{
}

theme::object::object(const config& cfg)
	: id_(cfg["id"].str())
	, relative_loc_(make_rect(0, 0, 0, 0))
	, last_screen_(make_rect(0, 0, 0, 0))
	, xanchor_(anchor_from_text(cfg["xanchor"].str()))
	, yanchor_(anchor_from_text(cfg["yanchor"].str()))
{
	const rect_corners c = parse_rect_corners(cfg);
	// loc_ is in reference screen coordinates; a second corner that lies before the first gives a
	// length of 0.
	loc_ = make_rect(c.x1, c.y1, span(c.x1, c.x2), span(c.y1, c.y2));
}

// Always starts from loc_, so repeated calls do not add up rounding. Just the screen's size
// counts, not its position, and the returned reference is overwritten by the next call.
const SDL_Rect& theme::object::recompute_location(const SDL_Rect& screen) const
{
	last_screen_ = screen;
	int x = 0, w = 0, y = 0, h = 0;
	place_axis(xanchor_, loc_.x, loc_.w, screen.w, reference_width, x, w);
	place_axis(yanchor_, loc_.y, loc_.h, screen.h, reference_height, y, h);
	relative_loc_ = make_rect(x, y, static_cast<Uint32>(w), static_cast<Uint32>(h));
	return relative_loc_;
}

// Applies the rules of resolve_rect_text to an element that is already placed. With a reference at
// 100,50 of size 200x30, "=0,+5,=0,+20" gives the corners 100,85 and 300,105, so a size of 200x20.
void theme::object::place_relative(const std::string& text, const SDL_Rect& ref)
{
	const std::vector<std::string> parts = utils::split(text);
	const int right = ref.x + ref.w;
	const int bottom = ref.y + ref.h;
	const int x1 = parts.size() > 0 ? resolve_coordinate(parts[0], ref.x, right) : 0;
	const int y1 = parts.size() > 1 ? resolve_coordinate(parts[1], ref.y, bottom) : 0;
	// A missing corner repeats the first one, as parse_rect_corners reads it.
	const int x2 = parts.size() > 2 ? resolve_coordinate(parts[2], right, x1) : x1;
	const int y2 = parts.size() > 3 ? resolve_coordinate(parts[3], bottom, y1) : y1;
	loc_ = make_rect(x1, y1, static_cast<Uint32>(x2) - static_cast<Uint32>(x1),
		static_cast<Uint32>(y2) - static_cast<Uint32>(y1));
	location_modified_ = true;
}

// Serves both axes, so "top" and "left" mean the same, as do "bottom" and "right". An unknown or
// missing word gives FIXED.
theme::object::ANCHORING theme::object::anchor_from_text(const std::string& text)
{
	if(text == "top" || text == "left") {
		return TOP_ANCHORED;
	}
	if(text == "bottom" || text == "right") {
		return BOTTOM_ANCHORED;
	}
	if(text == "proportional") {
		return PROPORTIONAL;
	}
	return FIXED;
}

// The elements

theme::panel::panel(const config& cfg) : object(cfg), image_(cfg["image"].str()) {}

theme::label::label(const config& cfg)
	: object(cfg)
	, text_(cfg["prefix"].str() + cfg["text"].str() + cfg["postfix"].str())
	, icon_(cfg["icon"].str())
	, font_(read_font_size(cfg))
{
	read_font_rgb(cfg, font_rgb_set_, font_rgb_);
}

// The literal parts are joined on the inner side, next to the value: prefix, prefix_literal,
// value, postfix_literal, postfix.
theme::status_item::status_item(const config& cfg)
	: object(cfg)
	, prefix_(cfg["prefix"].str() + cfg["prefix_literal"].str())
	, postfix_(cfg["postfix_literal"].str() + cfg["postfix"].str())
	, font_(read_font_size(cfg))
{
	if(const config* label_cfg = cfg.child("label")) {
		label_ = label(*label_cfg);
	}
	read_font_rgb(cfg, font_rgb_set_, font_rgb_);
}

theme::menu::menu(const config& cfg)
	: object(cfg)
	, context_(cfg["is_context_menu"].str() == "true")
	, title_(cfg["title"].str() + cfg["title_literal"].str())
	, tooltip_(cfg["tooltip"].str())
	, image_(cfg["image"].str())
	, type_(cfg["type"].str())
	, items_(utils::split(cfg["items"].str()))
{
}

theme::tborder::tborder(const config& cfg)
	: size(c_locale_atof(cfg["border_size"].c_str()))
	, background_image(cfg["background_image"].str())
	, tile_image(cfg["tile_image"].str())
	, corner_image_top_left(cfg["corner_image_top_left"].str())
	, corner_image_bottom_left(cfg["corner_image_bottom_left"].str())
	, corner_image_top_right_odd(cfg["corner_image_top_right_odd"].str())
	, corner_image_top_right_even(cfg["corner_image_top_right_even"].str())
	, corner_image_bottom_right_odd(cfg["corner_image_bottom_right_odd"].str())
	, corner_image_bottom_right_even(cfg["corner_image_bottom_right_even"].str())
	, border_image_left(cfg["border_image_left"].str())
	, border_image_right(cfg["border_image_right"].str())
	, border_image_top_odd(cfg["border_image_top_odd"].str())
	, border_image_top_even(cfg["border_image_top_even"].str())
	, border_image_bottom_odd(cfg["border_image_bottom_odd"].str())
	, border_image_bottom_even(cfg["border_image_bottom_even"].str())
{
	// Both limits are allowed; a NaN fails the comparisons and is refused too.
	VALIDATE(size >= 0.0 && size <= 0.5, _("border_size should be between 0.0 and 0.5."));
}

// theme

std::map<std::string, config> theme::known_themes;

theme::theme(const config& cfg, const SDL_Rect& screen)
{
	// Corners left by a theme loaded earlier would otherwise shift the first relative rect of this
	// one.
	reference_corners = rect_corners();
	config expanded;
	// Expansion must come first: it settles which nodes exist and in what order, and the relative
	// rects depend on both. It passes on the resolutions alone, so other top-level nodes do not
	// reach cfg_.
	expand_partial_resolutions(expanded, cfg);
	resolve_theme_rects(expanded, cfg_, nullptr);
	set_resolution(screen);
}

// Rebuilds the elements for a screen and returns true when a resolution fits it. False can still
// mean a new layout: on an 800x600 screen a lone 1024x768 resolution, with an area of 786432, is
// loaded as the fallback. A lone 1280x1024 one is over the limit, so nothing changes.
bool theme::set_resolution(const SDL_Rect& screen)
{
	const config::child_list& resolutions = cfg_.get_children("resolution");
	if(resolutions.empty()) {
		return false;
	}
	const int screen_w = screen.w;
	const int screen_h = screen.h;
	const config* fitting = nullptr;
	const config* fallback = nullptr;
	long long smallest = fallback_area_limit;
	for(const config* res : resolutions) {
		const int width = number((*res)["width"].str());
		const int height = number((*res)["height"].str());
		INF_LOG(lg::log_domain_display) << "comparing resolution " << screen_w << "," << screen_h << " to " << width
										<< "," << height << "\n";
		// The first that fits is taken, not the largest, so a theme has to list its larger
		// resolutions first.
		if(width <= screen_w && height <= screen_h) {
			INF_LOG(lg::log_domain_display) << "loading theme: " << width << "," << height << "\n";
			fitting = res;
			break;
		}
		const long long area = static_cast<long long>(width) * height;
		if(area < smallest) {
			smallest = area;
			fallback = res;
		}
	}
	const config* chosen = fitting != nullptr ? fitting : fallback;
	if(chosen == nullptr) {
		ERR_LOG(lg::log_domain_display) << "No valid resolution found\n";
		return false;
	}

	// Read before menus_ is cleared, as titles changed at run time are stored in the menus
	// themselves.
	const std::map<std::string, std::string> titles = remembered_titles();
	panels_.clear();
	labels_.clear();
	status_.clear();
	menus_.clear();
	// add_object replaces the border just when the configuration brings one, so the old
	// resolution's border has to be dropped here.
	border_ = tborder();
	add_object(*chosen);
	restore_titles(titles);
	// Observers are told last, when elements and titles are complete. Pointers to the earlier
	// panels, labels, menus and status items are no longer valid by then.
	theme_reset_event_.notify_observers();
	return fitting != nullptr;
}

// Adds to what is there without clearing, which lets modify use it for single additions as well as
// set_resolution for a whole layout.
void theme::add_object(const config& cfg)
{
	if(const config* c = cfg.child("main_map")) {
		main_map_ = object(*c);
	}
	if(const config* c = cfg.child("mini_map")) {
		mini_map_ = object(*c);
	}
	if(const config* status = cfg.child("status")) {
		for(const auto& [tag, children] : status->child_lists()) {
			for(const config* c : children) {
				// Keyed by the tag, so the item for the report "gold" comes from a [gold] node.
				status_.emplace(tag, status_item(*c));
			}
		}
		// The unit image is a status item from the loop above and also an object of its own, which
		// object_by_id finds as "unit-image".
		if(const config* c = status->child("unit_image")) {
			unit_image_ = object(*c);
		} else {
			unit_image_ = object();
		}
	}
	for(const config* c : cfg.get_children("panel")) {
		panel p(*c);
		// Rects from cfg_ are absolute by now and come out unchanged; one added through modify may
		// still be relative and is worked out here.
		place_object(p, (*c)["rect"].str(), (*c)["ref"].str());
		panels_.push_back(std::move(p));
	}
	for(const config* c : cfg.get_children("label")) {
		label l(*c);
		place_object(l, (*c)["rect"].str(), (*c)["ref"].str());
		labels_.push_back(std::move(l));
	}
	for(const config* c : cfg.get_children("menu")) {
		menu m(*c);
		DBG_LOG(lg::log_domain_display) << "adding menu: " << (m.is_context() ? "is context" : "not context") << "\n";
		if(m.is_context()) {
			// There is one context menu, so a later one replaces it; it gets no place from its
			// rect here.
			context_ = std::move(m);
		} else {
			place_object(m, (*c)["rect"].str(), (*c)["ref"].str());
			menus_.push_back(std::move(m));
		}
		DBG_LOG(lg::log_domain_display) << "done adding menu...\n";
	}
	// What is added (the replay viewer's buttons) keeps the map's border unless it brings its own.
	if(const config* c = cfg.child("main_map_border")) {
		border_ = tborder(*c);
	}
}

// Works in the order change, add, remove. A change cannot address what the same call adds, but a
// removal can. If a menu is added under the id of an existing menu and that id is then removed,
// the older menu goes and the new one inherits its title.
void theme::modify(const config& cfg)
{
	const std::map<std::string, std::string> titles = remembered_titles();
	for(const config* c : cfg.get_children("change")) {
		const std::string& id = (*c)["id"].str();
		object& element = object_by_id(id);
		// An empty id would name the shared default object, which must stay as it is.
		if(&element != &default_object() && element.get_id() == id) {
			place_object(element, (*c)["rect"].str(), (*c)["ref"].str());
		}
	}
	for(const config* c : cfg.get_children("add")) {
		add_object(*c);
	}
	for(const config* c : cfg.get_children("remove")) {
		erase_object_by_id((*c)["id"].str());
	}
	restore_titles(titles);
}

void theme::place_object(object& element, const std::string& text, const std::string& ref)
{
	// Without a "ref" the element is measured from its own present place: "=10,=0,=10,=0" moves it
	// 10 to the right and keeps its size.
	object reference = element;
	std::string ref_id = ref;
	if(ref_id.empty()) {
		ref_id = element.get_id();
	} else {
		reference = object_by_id(ref_id);
	}
	// An unknown "ref" yields the default object, whose empty id does not match, so the element
	// stays where it was.
	if(reference.get_id() == ref_id) {
		element.place_relative(text, reference.get_location());
	}
}

const theme::status_item* theme::get_status_item(const std::string& item) const
{
	const auto it = status_.find(item);
	return it == status_.end() ? nullptr : &it->second;
}

theme::object& theme::object_by_id(const std::string& id)
{
	if(id == "main-map") {
		return main_map_;
	}
	if(id == "mini-map") {
		return mini_map_;
	}
	if(id == "unit-image") {
		return unit_image_;
	}
	// Of several elements with one id the last wins, with menus after labels and labels after
	// panels. Status items and the context menu are not searched.
	object* found = &default_object();
	for(panel& p : panels_) {
		if(p.get_id() == id) {
			found = &p;
		}
	}
	for(label& l : labels_) {
		if(l.get_id() == id) {
			found = &l;
		}
	}
	for(menu& m : menus_) {
		if(m.get_id() == id) {
			found = &m;
		}
	}
	return *found;
}

// Erases at most one element: the first match among the panels, else the labels, else the menus.
// The map areas and the unit image cannot be removed this way.
void theme::erase_object_by_id(const std::string& id)
{
	const auto erase_first = [&id](auto& list) {
		const auto it = std::find_if(list.begin(), list.end(), [&id](const auto& e) { return e.get_id() == id; });
		if(it == list.end()) {
			return false;
		}
		list.erase(it);
		return true;
	};
	if(!erase_first(panels_) && !erase_first(labels_)) {
		erase_first(menus_);
	}
}

// Retitles every menu with this id and returns the last, or null when there is none. The pointer
// refers into menus_ and lasts until that list changes.
const theme::menu* theme::refresh_title(const std::string& id, const std::string& new_title)
{
	const menu* last = nullptr;
	for(menu& m : menus_) {
		if(m.get_id() == id) {
			m.set_title(new_title);
			last = &m;
		}
	}
	return last;
}

const theme::menu* theme::retitle_menu(const std::string& id, const std::string& new_key)
{
	// new_key names an attribute of the menu's node whose value becomes the title. The search
	// covers all resolutions in cfg_, not just the chosen one, and the first match supplies the
	// text.
	const config& node = find_node_by_id(id, cfg_, false);
	return refresh_title(id, node[new_key].str());
}

std::map<std::string, std::string> theme::remembered_titles() const
{
	std::map<std::string, std::string> titles;
	for(const menu& m : menus_) {
		// Empty titles are left out, so that restore_titles does not blank a title the new
		// configuration brings. Menus without an id could not be told apart later.
		if(!m.title().empty() && !m.get_id().empty()) {
			titles[m.get_id()] = m.title();
		}
	}
	return titles;
}

void theme::restore_titles(const std::map<std::string, std::string>& titles)
{
	for(menu& m : menus_) {
		const auto it = titles.find(m.get_id());
		if(it != titles.end()) {
			m.set_title(it->second);
		}
	}
}

void theme::set_known_themes(const config* cfg)
{
	// The old list goes even when cfg is null, which is how the list is emptied.
	known_themes.clear();
	if(cfg == nullptr) {
		return;
	}
	for(const config* t : cfg->get_children("theme")) {
		const std::string& name = (*t)["name"].str();
		// "null" stands for no screen and "editor" is the map editor's own layout.
		if(name != "null" && name != "editor") {
			// Of two themes with one name the later replaces the earlier.
			known_themes[name] = *t;
		}
	}
}

std::vector<std::string> theme::get_known_themes()
{
	std::vector<std::string> names;
	for(const auto& entry : known_themes) {
		names.push_back(entry.first);
	}
	return names;
}
