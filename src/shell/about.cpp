#define GETTEXT_DOMAIN "korvane"

#include "shell/about.hpp"

#include "base/config.hpp"
#include "base/game_config.hpp"
#include "base/gettext.hpp"
#include "media/cursor.hpp"
#include "media/events.hpp"
#include "media/image.hpp"
#include "media/key.hpp"
#include "media/map_screen.hpp"
#include "media/marked-up_text.hpp"
#include "media/sdl_utils.hpp"
#include "media/video.hpp"
#include "serialization/string_utils.hpp"
#include "widgets/button.hpp"
#include "widgets/dialog_frame.hpp"

#include <libintl.h>

#include <map>
#include <string>
#include <vector>

namespace about {

namespace {

config credits_sections;
std::map<std::string, std::string> campaign_images;
std::string default_images;

const SDL_Color normal_colour = {221, 221, 221, 0};
constexpr int line_font_size = 24;
// Pixels the lines move up each frame.
constexpr int scroll_step = 4;

void append_images(std::string& list, const std::string& images)
{
	if(images.empty()) {
		return;
	}
	if(!list.empty()) {
		list += ",";
	}
	list += images;
}

std::vector<std::string> text_lines(const std::string& text)
{
	return utils::split(text, '\n');
}

SDL_Rect make_rect(int x, int y, int w, int h)
{
	return {static_cast<Sint16>(x), static_cast<Sint16>(y), static_cast<Uint16>(std::max(w, 0)),
		static_cast<Uint16>(std::max(h, 0))};
}

surface screen_sized(CVideo& video, const std::string& name)
{
	return scale_surface(image::get_image(image::locator(name), image::UNSCALED), video.width(), video.height());
}

} // namespace

credits_scope::credits_scope()
{
	sections_.swap(credits_sections);
	campaign_images_.swap(campaign_images);
	default_images_.swap(default_images);
}

credits_scope::~credits_scope()
{
	sections_.swap(credits_sections);
	campaign_images_.swap(campaign_images);
	default_images_.swap(default_images);
}

void set_about(const config& cfg)
{
	for(const config* section : cfg.get_children("about")) {
		credits_sections.add_child("about", *section);
		append_images(default_images, (*section)["images"].str());
	}

	for(const config* campaign : cfg.get_children("campaign")) {
		const config::child_list& abouts = campaign->get_children("about");
		if(abouts.empty()) {
			continue;
		}
		const std::string id = (*campaign)["id"].str();
		// Kept translatable, so that the credits come in the language chosen after start-up too;
		// the lines are split and stripped when they are read.
		translatable_string text;
		for(const config* about : abouts) {
			const translatable_string& title = (*about)["title"];
			if(!title.empty()) {
				text += "+";
				if(title.str()[0] == '_') {
					// Translated in the text domain in force, as the data asks.
					text += translatable_string(title.str().substr(1), textdomain(nullptr));
				} else {
					text += title;
				}
				text += "\n";
			}
			text += (*about)["text"];
			text += "\n";
			for(const config* entry : about->get_children("entry")) {
				text += (*entry)["name"];
				text += "\n";
			}
			append_images(campaign_images[id], (*about)["images"].str());
		}
		config& section = credits_sections.add_child("about");
		section["title"] = (*campaign)["name"];
		section["id"] = id;
		section["text"] = text;
	}
}

void add_lines(std::vector<std::string>& res, const config& c)
{
	const std::string& title = c["title"].str();
	if(!title.empty()) {
		res.push_back("+" + title);
	}
	for(const std::string& line : text_lines(c["text"].str())) {
		if(line.size() > 1 && line[0] == '+') {
			res.push_back("+  " + line.substr(1));
		} else {
			res.push_back("-  " + line);
		}
	}
	for(const config* entry : c.get_children("entry")) {
		res.push_back("-  " + (*entry)["name"].str());
	}
}

std::vector<std::string> get_text(const std::string& campaign)
{
	std::vector<std::string> res;
	// In the language in force, which may have changed since the sections were collected.
	credits_sections.reset_translation();
	const config::child_list& sections = credits_sections.get_children("about");
	if(!campaign.empty()) {
		for(const config* section : sections) {
			if((*section)["id"].str() == campaign) {
				add_lines(res, *section);
			}
		}
	}
	for(const config* section : sections) {
		add_lines(res, *section);
	}
	return res;
}

void show_about(map_screen& disp, const std::string& campaign)
{
	CVideo& video = disp.video();
	cursor::set(cursor::WAIT);
	std::vector<std::string> text = get_text(campaign);
	const surface screen = video.get_surface();
	if(screen.null()) {
		cursor::set(cursor::NORMAL);
		return;
	}
	const SDL_Rect screen_rect = video.screen_area();
	const surface_restorer restorer(&video, screen_rect);
	SDL_Rect black = screen_rect;
	fill_rect_alpha(black, SDL_MapRGB(screen->format, 0, 0, 0), 255, screen);
	update_whole_screen();
	cursor::set(cursor::NORMAL);

	std::vector<std::string> image_list;
	const auto own = campaign.empty() ? campaign_images.end() : campaign_images.find(campaign);
	if(own != campaign_images.end() && !own->second.empty()) {
		image_list = utils::split(own->second);
	} else {
		// Empty names are kept: no default pictures still gives one name, the title's below.
		image_list = utils::split(default_images, ',', utils::STRIP_SPACES);
	}
	if(image_list.empty()) {
		image_list.push_back("");
	}

	surface map_image = screen_sized(video, image_list[0]);
	if(map_image.null()) {
		image_list[0] = game_config::title;
		map_image = screen_sized(video, image_list[0]);
	}
	if(map_image.null()) {
		// Neither picture exists: the lines scroll over black.
		map_image = surface(SDL_CreateRGBSurface(SDL_SWSURFACE, video.width(), video.height(), 32, 0x00ff0000,
			0x0000ff00, 0x000000ff, 0xff000000));
		if(map_image.null()) {
			return;
		}
		SDL_FillRect(map_image.get(), nullptr, SDL_MapRGBA(map_image->format, 0, 0, 0, 255));
	}

	const SDL_Rect map_rect = make_rect(screen_rect.w / 2 - map_image->w / 2, screen_rect.h / 2 - map_image->h / 2,
		map_image->w, map_image->h);
	SDL_Rect top_half = make_rect(0, 0, map_rect.w, 60);
	SDL_Rect middle_src = make_rect(0, 60, map_rect.w, map_rect.h - 100);
	SDL_Rect bottom_src = make_rect(0, map_rect.h - 40, map_rect.w, 40);
	const SDL_Rect text_rect =
		make_rect(map_rect.x + map_rect.w * 3 / 32, map_rect.y + 60, map_rect.w * 13 / 16, map_rect.h - 100);

	gui::button close(video, _("Close"));
	close.set_location(screen_rect.w / 2 - static_cast<int>(close.width()) / 2, screen_rect.h - 30);
	close.set_volatile(true);

	// '-' entries in the small size, '+' headings in the large one after a blank line.
	for(auto it = text.begin(); it != text.end(); ++it) {
		if(it->empty()) {
			continue;
		}
		if((*it)[0] == '-') {
			(*it)[0] = '`';
		} else if((*it)[0] == '+') {
			(*it)[0] = '*';
			it = text.insert(it, "* ");
			++it;
		}
	}
	text.insert(text.begin(), 10, "* ");

	const int line_count = static_cast<int>(text.size());
	const int image_count_total = static_cast<int>(image_list.size());
	int startline = 0;
	int offset = 0;
	int image_count = 0;
	int first_line_height = 0;
	bool is_new_line = true;
	const CKey key;
	bool last_escape;
	do {
		last_escape = key[SDLK_ESCAPE];

		// The pictures are spread evenly over one pass through the list.
		if(image_count < image_count_total * startline / line_count) {
			++image_count;
			const surface next = screen_sized(video, image_list[image_count]);
			if(!next.null()) {
				map_image = next;
			}
		}

		video.blit_surface(map_rect.x, map_rect.y + 60, map_image, &middle_src);

		gui::dialog_frame frame(video, "", gui::dialog_frame::titlescreen_style, false);
		frame.layout_rect(text_rect);
		frame.draw_background();
		frame.draw_border();

		int y = map_rect.y + 60 - offset;
		int line = startline;
		do {
			const SDL_Rect drawn = font::draw_text(&video, screen_rect, line_font_size, normal_colour, text[line],
				map_rect.x + map_rect.w / 8, y);
			if(is_new_line) {
				first_line_height = drawn.h + 5;
				is_new_line = false;
			}
			y += drawn.h + 5;
			if(++line == line_count) {
				line = 0;
			}
		} while(y < map_rect.y + map_rect.h - 40);

		offset += scroll_step;
		if(offset >= first_line_height) {
			offset -= first_line_height;
			is_new_line = true;
			if(++startline == line_count) {
				startline = 0;
				// The first picture comes back with the list.
				image_count = -1;
			}
		}

		video.blit_surface(map_rect.x, map_rect.y, map_image, &top_half);
		video.blit_surface(map_rect.x, map_rect.y + map_rect.h - 40, map_image, &bottom_src);

		events::pump();
		events::raise_process_event();
		events::raise_draw_event();
		update_rect(map_rect);
		close.set_dirty();
		disp.flip();
		disp.delay(20);
	} while(!close.pressed() && (last_escape || !key[SDLK_ESCAPE]));
}

} // namespace about
