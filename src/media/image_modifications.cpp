// Pictures of MODIFIED locators: a hex cut out of a larger picture, and the
// chain of recolourings and flips written after a file name.

#include "media/image.hpp"

#include "base/color_range.hpp"
#include "base/config.hpp"
#include "base/game_config.hpp"
#include "base/lexical_cast.hpp"
#include "base/log.hpp"
#include "serialization/string_utils.hpp"

#define ERR_DP ERR_LOG(lg::log_domain_display)

namespace image {

namespace {

std::vector<std::string> team_colors;

/** The hex of a larger picture at a map location: odd columns sit half a hex lower. */
surface cut_hex(const surface& base, const map_location& loc, const surface& mask)
{
	// In int: at 54 pixels a column the 16-bit rectangle of SDL would turn
	// negative from column 607 on.
	const long x = 54L * loc.x;
	const long y = 72L * loc.y + 36L * (loc.x % 2);
	if(x > base->w || y > base->h) {
		// Wholly outside: a blank hex.
		return mask_surface(make_compatible_surface(base, 72, 72), mask);
	}
	return mask_surface(cut_surface(base, static_cast<int>(x), static_cast<int>(y), 72, 72), mask);
}

struct chain_state
{
	std::map<Uint32, Uint32> recolor;
	bool flip_h = false;
	bool flip_v = false;
};

void recolor_range_piece(const std::string& argument, chain_state& state)
{
	const std::vector<std::string> parts = utils::split(argument, '>');
	if(parts.size() < 2) {
		return;
	}
	try {
		const color_range& range = game_config::color_info(parts[1]);
		const std::vector<rgb_color>& palette = game_config::tc_info(parts[0]);
		for(const auto& kv : recolor_range(range, palette)) {
			state.recolor[kv.first] = kv.second;
		}
	} catch(const config::error& e) {
		ERR_DP << "caught config::error... " << e.message << "\n";
	}
}

void team_color_piece(const std::string& argument, chain_state& state)
{
	const std::vector<std::string> parts = utils::split(argument, ',');
	if(parts.size() < 2) {
		return;
	}
	const int side = lexical_cast_default<int, std::string>(parts[0], -1);
	if(side <= 0) {
		return;
	}
	const std::string color_id = static_cast<std::size_t>(side) <= team_colors.size()
									 ? team_colors[static_cast<std::size_t>(side - 1)]
									 : std::to_string(side);
	if(game_config::tc_info(parts[1]).empty()) {
		return;
	}
	recolor_range_piece(parts[1] + ">" + color_id, state);
}

void flip_piece(const std::string& argument, chain_state& state)
{
	if(argument.empty()) {
		state.flip_h = !state.flip_h;
		return;
	}
	if(argument.find("horiz") != std::string::npos) {
		state.flip_h = !state.flip_h;
	}
	if(argument.find("vert") != std::string::npos) {
		state.flip_v = !state.flip_v;
	}
}

} // namespace

void set_team_colors(const std::vector<std::string>* colors)
{
	if(colors == nullptr) {
		team_colors.clear();
	} else {
		team_colors = *colors;
	}
}

surface load_modified_image(const locator& loc)
{
	surface picture = get_image(locator(loc.get_filename()), UNSCALED, true);
	const surface mask = get_image(locator(game_config::terrain_mask_image), UNSCALED, true);
	if(picture.null() || mask.null()) {
		return surface();
	}
	const map_location& hex = loc.get_loc();
	if(hex.x >= 0 && hex.y >= 0) {
		picture = cut_hex(picture, hex, mask);
	}
	const std::string& modifications = loc.get_modifications();
	if(modifications.empty()) {
		return picture;
	}

	chain_state state;
	for(const std::string& piece : utils::parenthetical_split(modifications, '~')) {
		const std::vector<std::string> parts = utils::parenthetical_split(piece, 0);
		if(parts.empty()) {
			continue;
		}
		if(parts.size() == 1) {
			if(!parts[0].empty()) {
				ERR_DP << "error parsing image modifications: " << modifications << "\n";
			}
			continue;
		}
		const std::string& function = parts[0];
		const std::string& argument = parts[1];
		if(function == "TC") {
			team_color_piece(argument, state);
		} else if(function == "RC") {
			recolor_range_piece(argument, state);
		} else if(function == "FL") {
			flip_piece(argument, state);
		}
	}

	// Recolouring comes first whatever the order of the chain, and works on
	// the picture's own colours in one pass.
	picture = recolor_surface(picture, state.recolor);
	if(state.flip_h) {
		picture = flip_surface_horizontally(picture);
	}
	if(state.flip_v) {
		picture = flip_surface_vertically(picture);
	}
	return picture;
}

} // namespace image
