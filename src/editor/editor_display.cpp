#include "editor/editor_display.hpp"

#include "base/game_config.hpp"
#include "map/map.hpp"
#include "media/marked-up_text.hpp"
#include "media/video.hpp"

#include <sstream>

namespace map_editor {

std::string terrain_text(const gamemap& map, const t_translation::terrain_code& terrain, const std::string& before)
{
	std::string text = map.get_terrain_info(terrain).name().str();
	const t_translation::terrain_list& underlying = map.underlying_union_terrain(terrain);
	if(underlying.size() != 1 || underlying.front() != terrain) {
		text += before + "(";
		for(std::size_t i = 0; i < underlying.size(); ++i) {
			if(i != 0) {
				text += ",";
			}
			text += map.get_terrain_info(underlying[i]).name().str();
		}
		text += ")";
	}
	return text;
}

} // namespace map_editor

namespace {

reports::report text_report(const std::string& text)
{
	reports::report r;
	r.add_text(text, "");
	return r;
}

} // namespace

editor_display::editor_display(CVideo& video, const gamemap& map, const config& theme_cfg, const config& cfg,
	const config& level)
	: display(video, map, theme_cfg, cfg, level)
{
	surface screen = video.get_surface();
	if(!screen.null()) {
		SDL_FillRect(screen.get(), nullptr, SDL_MapRGB(screen->format, 0, 0, 0));
		// Hexes refresh only their own rectangles: what a smaller map no longer covers is shown cleared here.
		update_whole_screen();
	}
}

void editor_display::clear_minimap()
{
	minimap_ = surface();
	redraw_minimap_ = true;
}

void editor_display::draw(bool update, bool force)
{
	bool changed = draw_init();
	const bool mouseover_on_map = map_.on_board(mouseover_hex_, true);
	if(map_.width() != 0 && map_.height() != 0 && !invalidated_.empty()) {
		surface screen = screen_.get_surface();
		// The map's own area, as the game clips it: nothing of the hexes past the border shows around it.
		const SDL_Rect r = map_area();
		const clip_rect_setter clip(screen, r);
		for(const map_location& loc : invalidated_) {
			image::TYPE type = image::ADJUSTED;
			if(loc == mouseover_hex_ && mouseover_on_map) {
				type = image::BRIGHTENED;
			} else if(highlighted_locations_.count(loc) != 0) {
				type = image::SEMI_BRIGHTENED;
			}
			if(screen_.update_locked()) {
				continue;
			}
			const int x = get_location_x(loc);
			const int y = get_location_y(loc);
			if(x >= r.x + r.w || y >= r.y + r.h || r.x > x + zoom_ || r.y > y + zoom_) {
				continue;
			}
			tile_stack_.clear();
			// The editor shows every terrain in one light, whatever the schedule.
			tile_stack_append(get_terrain_images(loc, "morning", type, BACKGROUND));
			tile_stack_append(get_terrain_images(loc, "morning", type, FOREGROUND));
			tile_stack_append(get_terrain_images(loc, "morning", type, TRANSITIONS));
			const bool on_map = map_.on_board(loc);
			if(grid_ && on_map) {
				tile_stack_append(image::get_image(image::locator(game_config::grid_image), image::ADJUSTED));
			}
			if(loc == mouseover_hex_ && mouseover_on_map && !mouseover_hex_image_.null()) {
				tile_stack_append(mouseover_hex_image_);
			}
			tile_stack_render(x, y);
			if(!on_map && map_.get_terrain(loc) != t_translation::OFF_MAP_CODE) {
				draw_border(loc, x, y);
			}
		}
		invalidated_.clear();
		changed = true;
	}

	if(mouseover_on_map) {
		refresh_report(reports::TERRAIN, text_report(map_editor::terrain_text(map_, map_.get_terrain(mouseover_hex_))));
		std::ostringstream position;
		position << mouseover_hex_;
		refresh_report(reports::POSITION, text_report(position.str()));
	}
	refresh_report(reports::VILLAGES, text_report(std::to_string(map_.villages().size())));
	// The palette's choice and the tool's description, as the editor last set them.
	for(const reports::TYPE kind : {reports::SELECTED_TERRAIN, reports::EDIT_LEFT_BUTTON_FUNCTION}) {
		const auto text = report_contents_.find(kind);
		if(text != report_contents_.end()) {
			// Broken into lines as wide as the field: long names (in German, say) are read whole, not cut.
			const theme::status_item* item = theme_.get_status_item(reports::report_name(kind));
			refresh_report(kind, text_report(item == nullptr ? text->second
															 : word_wrap_text(text->second, item->font_size(),
																 item->location(screen_area()).w)));
		}
	}
	draw_wrap(update, force, changed);
}
