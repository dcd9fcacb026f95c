/*
 * Shows the open games as a scrolling table and turns the player's choice into a join or observe
 * request. Map texts in a received list are first reduced to a digest and a length, with the drawn
 * minimap cached under that digest. The browser then rebuilds its rows from the list, and drawing,
 * selection and the buttons work on those rows. Mouse and key events merely change the selected
 * row or raise a double-click flag; the lobby's event pass reads these later, sends the request
 * and sets the screen's result. Rows are replaced on a list update, so a pointer to one must not
 * be kept across it.
 */
#include "multiplayer/multiplayer_lobby.hpp"

#define GETTEXT_DOMAIN "korvane"

#include "base/config.hpp"
#include "base/filesystem.hpp"
#include "base/game_config.hpp"
#include "base/gettext.hpp"
#include "base/kvl_exception.hpp"
#include "base/lexical_cast.hpp"
#include "base/log.hpp"
#include "base/sha1.hpp"
#include "display/display.hpp"
#include "display/minimap.hpp"
#include "map/map.hpp"
#include "media/font.hpp"
#include "media/marked-up_text.hpp"
#include "media/sound.hpp"
#include "media/video.hpp"
#include "play/playmp_controller.hpp"
#include "preferences/general.hpp"
#include "replay/replay.hpp"
#include "serialization/interpolate.hpp"
#include "serialization/parser.hpp"
#include "sides/network_hooks.hpp"
#include "widgets/dialog.hpp"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <set>

namespace mp {

namespace {

const SDL_Color normal_colour{221, 221, 221, 0};
const SDL_Color grey_colour{119, 119, 119, 0};
const SDL_Color green_colour{0, 255, 0, 0};
const SDL_Color yellow_colour{255, 255, 0, 0};
const SDL_Color red_colour{255, 0, 0, 0};

// Anything but the exact text "yes" counts as false, including "true" and "1".
bool yes(const config& cfg, const char* key)
{
	return cfg[key].str() == "yes";
}

/** The unsigned number at the start of @a text; 0 when it does not start with a digit. */
std::uint32_t leading_number(const std::string& text)
{
	// The sum is formed in 64 bits and capped at 4294967295 after each digit, so a long run of
	// digits stays at the cap instead of wrapping to a small number. "3/8" gives 3 and "x3" gives
	// 0.
	std::uint64_t n = 0;
	for(const char c : text) {
		if(!std::isdigit(static_cast<unsigned char>(c))) {
			break;
		}
		n = std::min<std::uint64_t>(n * 10 + static_cast<unsigned>(c - '0'), 0xFFFFFFFFu);
	}
	return static_cast<std::uint32_t>(n);
}

/** The key of a map text among the previews: its digest. */
std::string map_key(const std::string& map_text)
{
	return sha1_hash(map_text).display();
}

} // namespace

gamebrowser::gamebrowser(CVideo& video, const config* map_hashes)
	: gui::menu(video, std::vector<std::string>(), false, -1, -1, nullptr, gui::menu::default_style)
	, gold_icon_("themes/gold.png")
	, units_icon_("themes/units.png")
	, vision_icon_("misc/invisible.png")
	, timer_icon_("themes/sand-clock.png")
	, observer_icon_(game_config::observer_image.empty() ? "misc/eye.png" : game_config::observer_image)
	, no_observer_icon_("misc/no_observer.png")
	, map_hashes_(map_hashes)
{
	set_numeric_keypress_selection(false);
}

// Counts whole rows; a partly fitting one is dropped. With 104 pixels per row and a content area
// 500 high the result is 4.
unsigned gamebrowser::rows_per_page() const
{
	const int per_row = row_height_ + 2 * gui::menu::default_style->get_thickness();
	return per_row > 0 ? content_area().h / static_cast<unsigned>(per_row) : 0;
}

// Takes an index into the whole list, not a position on the screen. With first_visible_ at 5 and
// 104 pixels per row, row 7 starts 208 pixels below the top of the content area. Rows above the
// first visible one are turned away before the unsigned subtraction, which would wrap for them.
SDL_Rect gamebrowser::row_rect(unsigned row) const
{
	if(row < first_visible_ || row > end_visible_) {
		return SDL_Rect{0, 0, 0, 0};
	}
	const SDL_Rect area = content_area();
	const int height = row_height_ + 2 * gui::menu::default_style->get_thickness();
	return SDL_Rect{area.x, static_cast<Sint16>(area.y + static_cast<int>(row - first_visible_) * height), area.w,
		static_cast<Uint16>(height)};
}

// Gives the cache key for a map text, reading the map and drawing its minimap only when that key
// is not yet cached. Games with the same map text share one entry.
std::string gamebrowser::preview_of(const std::string& map_text, const config& game_config)
{
	std::string key = map_key(map_text);
	if(previews_.count(key) != 0) {
		return key;
	}
	// The entry is made before the map is read, so a refused map leaves one with an empty
	// size_text. set_game_items takes that as the sign of a bad map, and the same text is not read
	// again while the entry lasts.
	preview& p = previews_[key];
	try {
		// The map reader refuses a map larger than a board before it builds anything.
		const gamemap map(game_config, map_text);
		++minimaps_built_;
		p.minimap = image::getMinimap(minimap_size_, minimap_size_, map, nullptr);
		const int w = map.width(), h = map.height();
		p.size_text = (w >= 0 ? std::to_string(w) : "??") + "x" + (h >= 0 ? std::to_string(h) : "??");
	} catch(const gamemap::incorrect_format_exception& e) {
		ERR_LOG(lg::log_domain_config) << "illegal map: " << e.message << "\n";
	} catch(const tkvl_exception& e) {
		ERR_LOG(lg::log_domain_config) << "map could not be loaded: " << e.dev_message << "\n";
	} catch(const config::error& e) {
		// A header that is no KVL: a peer's text, refused like any other bad map.
		ERR_LOG(lg::log_domain_config) << "illegal map: " << e.message << "\n";
	}
	return key;
}

// Moves the map texts out of the list: each non-empty map_data becomes a cached preview, a
// map_digest to find it by and a map_length for sorting by size. Games without map_data are passed
// over, so a digest written earlier stays. Expects the outer config, whereas set_game_items takes
// its "gamelist" child.
void gamebrowser::take_maps(config& gamelist, const config& game_config)
{
	config* list = gamelist.child("gamelist");
	if(list == nullptr) {
		return;
	}
	for(config* game : list->get_children("game")) {
		const std::string& text = (*game)["map_data"].str();
		if(text.empty()) {
			continue;
		}
		const std::size_t length = text.size();
		(*game)["map_digest"] = preview_of(text, game_config);
		(*game)["map_length"] = std::to_string(length);
		game->remove_attribute("map_data");
	}
}

// Rebuilds the rows from the list while keeping the player's place: the selection follows the
// game's id, and the view stays at the end if it was there.
void gamebrowser::set_game_items(const config& gamelist, const config& game_config)
{
	// These three are read before rows_ is cleared, since they describe the old rows. The id is
	// held as a copy for the same reason.
	const bool at_end = has_scrollbar() && get_position() == get_max_position();
	const bool selection_visible = first_visible_ <= selected_row_ && selected_row_ <= end_visible_;
	const std::string selected_id = selected_row_ < rows_.size() ? rows_[selected_row_].id : "";
	row_height_ = 100;

	rows_.clear();
	std::set<std::string> listed;

	for(const config* game_ptr : gamelist.get_children("game")) {
		const config& game = *game_ptr;
		// Skipped games get no row, so a row's index can differ from the game's index in the list.
		if(!game[mp::left_out_key].empty()) {
			continue;
		}
		rows_.emplace_back();
		game_row& row = rows_.back();
		row.password_required = yes(game, "password");
		row.reloaded = yes(game, "savegame");

		const std::string era_id = game["mp_era"].str();
		if(era_id.empty()) {
			row.summary = _("Unknown era");
			row.verified = false;
		} else if(const config* era = game_config.find_child("era", "id", era_id)) {
			row.summary = (*era)["name"].str();
			// The era check comes first because it is the one place that sets verified to true;
			// the map, scenario and reload checks below can only take it back.
			row.verified = true;
		} else {
			utils::string_map symbols;
			symbols["era_id"] = era_id;
			row.summary = utils::expand_variables_from_map(_("Unknown era: $era_id"), symbols);
			row.verified = false;
		}

		// A listed map whose text the lobby let go of is known by its key alone.
		const std::string& listed_map = game["map_data"].str();
		const std::string& taken_key = game["map_digest"].str();
		// The map is looked for in three places, in this order: text in the list, the digest of a
		// text already taken, then a local file named by "map". The file is looked up only when
		// the first two are empty.
		const std::string map_text =
			!listed_map.empty() || !taken_key.empty() ? std::string() : find_map_file(game["map"].str());
		const std::string& text = listed_map.empty() ? map_text : listed_map;
		row.map_key = !text.empty() ? preview_of(text, game_config) : taken_key;
		const auto known = previews_.find(row.map_key);
		if(row.map_key.empty() || known == previews_.end()) {
			row.map_key.clear();
			row.summary += " - ??x??";
		} else if(known->second.size_text.empty()) {
			// Refused when it was read.
			row.verified = false;
		} else {
			row.minimap = known->second.minimap;
			row.size_text = known->second.size_text;
			row.summary += " - " + row.size_text;
		}
		// A refused map keeps its key and is listed too, so its entry survives the clean-up below
		// and the map is not read again on the next update.
		if(!row.map_key.empty()) {
			listed.insert(row.map_key);
		}

		row.summary += " ";
		const std::string scenario_id = game["mp_scenario"].str();
		if(scenario_id.empty()) {
			row.summary += _("Unknown scenario");
			row.verified = false;
		} else {
			const config* scenario = game_config.find_child("multiplayer", "id", scenario_id);
			if(scenario == nullptr) {
				scenario = game_config.find_child("generic_multiplayer", "id", scenario_id);
			}
			if(scenario != nullptr) {
				row.summary += (*scenario)["name"].str();
				// A scenario known by id may still differ from the local one, so its hash must
				// match the local table; a missing local hash counts as different. Without a
				// table, or for a reloaded game, the comparison is skipped.
				if(map_hashes_ != nullptr && !row.reloaded) {
					const auto local = map_hashes_->values().find(scenario_id);
					if(local == map_hashes_->values().end() || local->second.str() != game["hash"].str()) {
						row.summary += std::string(" - ") + _("Remote scenario");
						row.verified = false;
					}
				}
			} else {
				utils::string_map symbols;
				symbols["scenario_id"] = scenario_id;
				row.summary += utils::expand_variables_from_map(_("Unknown scenario: $scenario_id"), symbols);
				row.verified = false;
			}
		}
		if(row.reloaded) {
			row.summary += std::string(" - ") + _("Reloaded game");
			row.verified = false;
		}

		row.id = game["id"].str();
		row.name = game["name"].str();
		const std::string slots = game["slots"].str();
		// The number decides colour, plural form and whether joining is possible, while the status
		// shows the text as received: "2/4" counts as 2 and reads "Vacant Slots: 2/4".
		row.vacant_slots = leading_number(slots);
		row.current_turn = 0;

		const std::string turn = game["turn"].str();
		if(turn.empty()) {
			row.started = false;
			if(row.vacant_slots > 0) {
				row.status = std::string(_n("Vacant Slot:", "Vacant Slots:", row.vacant_slots)) + " " + slots;
				if(row.password_required) {
					row.status += std::string(" (") + _("Password Required") + ")";
				}
			}
		} else {
			row.started = true;
			// A turn without a number before "/" counts as turn 0.
			if(turn.find('/') != std::string::npos) {
				// "5/20" gives 5, while "5" without a slash leaves 0. The lobby passes this number
				// on when a started game is observed.
				row.current_turn = leading_number(turn);
			}
			row.status = _("Turn ") + turn;
		}

		row.use_map_settings = yes(game, "mp_use_map_settings");
		row.village_gold = game["mp_village_gold"].str();
		if(yes(game, "mp_fog")) {
			row.vision = _("Fog");
			row.fog = true;
			if(yes(game, "mp_shroud")) {
				row.vision += std::string("/") + _("Shroud");
				row.shroud = true;
			} else {
				row.shroud = false;
			}
		} else if(yes(game, "mp_shroud")) {
			row.vision = _("Shroud");
			row.fog = false;
			row.shroud = true;
		} else {
			row.vision = _("none");
			row.fog = false;
			row.shroud = false;
		}
		if(yes(game, "mp_countdown")) {
			// Start times of 270 with bonuses of 60 and 10 read "270 / +60 10". An empty timer
			// makes draw_row leave out both the clock icon and the text.
			row.timer = game["mp_countdown_init_time"].str() + " / +" + game["mp_countdown_turn_bonus"].str() + " "
						+ game["mp_countdown_action_bonus"].str();
		} else {
			row.timer.clear();
		}
		row.xp = game["experience_modifier"].str() + "%";
		// Observers are allowed unless the list says "no"; a missing value allows them, unlike the
		// switches read through yes().
		row.observers_allowed = game["observer"].str() != "no";
	}
	// Previews of maps no longer listed go.
	for(auto it = previews_.begin(); it != previews_.end();) {
		// Runs after the loop, when the keys of the whole list are known. erase returns the next
		// iterator, so the walk goes on safely past a removed entry.
		it = listed.count(it->first) != 0 ? std::next(it) : previews_.erase(it);
	}

	// The scroll range is brought up to date before the position is restored, because
	// get_max_position below has to reflect the new number of rows.
	set_full_size(static_cast<unsigned>(rows_.size()));
	set_shown_size(rows_per_page());

	bool found = false;
	if(!selected_id.empty()) {
		for(std::size_t i = 0; i < rows_.size(); ++i) {
			if(rows_[i].id == selected_id) {
				selected_row_ = static_cast<unsigned>(i);
				found = true;
				break;
			}
		}
	}
	// When the selected game is gone, the index stays and so points at whichever game now has that
	// place; it is pulled back only if it lies past the end. With row 4 selected and 3 rows left,
	// row 2 becomes selected. Other code indexes rows_ with it, so it must stay in range whenever
	// there are rows.
	if(!found && selected_row_ >= rows_.size()) {
		selected_row_ = rows_.empty() ? 0 : static_cast<unsigned>(rows_.size() - 1);
	}

	if(at_end) {
		set_position(get_max_position());
	} else if(selection_visible && (selected_row_ < first_visible_ || selected_row_ > end_visible_)) {
		set_position(selected_row_);
	}
	// Called even if the position did not move, since the number of rows may have changed and with
	// it end_visible_.
	on_scroll(get_position());
	set_dirty();
}

// Sets the range of rows to draw and to hit with the mouse; end_visible_ is one past the last of
// them. At position 3 with 4 rows per page and 10 rows, the range is 3 to 6 and end_visible_ is 7.
// For an empty list the old range stays, which is why drawing and event handling test for empty
// rows first.
void gamebrowser::on_scroll(unsigned position)
{
	if(position >= rows_.size()) {
		return;
	}
	first_visible_ = position;
	end_visible_ = std::min<unsigned>(static_cast<unsigned>(rows_.size()), position + rows_per_page());
	set_dirty();
}

void gamebrowser::lay_out_content(const SDL_Rect& rect)
{
	set_full_size(static_cast<unsigned>(rows_.size()));
	const int per_row = row_height_ + 2 * gui::menu::default_style->get_thickness();
	// Works from the rectangle being laid out, not through rows_per_page(), which measures the
	// current content area.
	set_shown_size(per_row > 0 ? rect.h / static_cast<unsigned>(per_row) : 0);
	bg_register(rect);
	on_scroll(get_position());
}

void gamebrowser::draw()
{
	gui::widget::draw();
}

void gamebrowser::draw_contents()
{
	const SDL_Rect area = content_area();
	if(rows_.empty()) {
		font::draw_text(&screen(), area, 14, normal_colour, _("--no games open--"), area.x + margin_, area.y + margin_);
		return;
	}
	for(unsigned i = first_visible_; i < end_visible_; ++i) {
		gui::menu::default_style->draw_row(*this, i, row_rect(i),
			i == selected_row_ ? gui::menu::selected_row : gui::menu::normal_row);
	}
}

// Lays a row out as a minimap on the left and three lines beside it: name and status on top, the
// summary in the middle, icons with the game's settings at the bottom.
void gamebrowser::draw_row(unsigned index, const SDL_Rect& rect, row_type)
{
	if(index >= rows_.size()) {
		return;
	}
	const game_row& row = rows_[index];
	CVideo& video = screen();
	const int right = rect.x + rect.w;

	if(!row.minimap.null()) {
		// Centres the minimap in its square: in a square of 80, a picture 80 wide and 60 high is
		// moved down by 10.
		video.blit_surface(rect.x + margin_ + (minimap_size_ - row.minimap->w) / 2,
			rect.y + margin_ + (minimap_size_ - row.minimap->h) / 2, row.minimap);
	}
	int x = rect.x + margin_ + minimap_size_ + margin_;
	const int top = rect.y + margin_;

	SDL_Color colour = normal_colour;
	// Green marks a free place in a new game, yellow a free place in a reloaded or started one,
	// and red a full game that bars observers. A full game that can be watched keeps the normal
	// colour.
	if(row.vacant_slots > 0) {
		colour = row.reloaded || row.started ? yellow_colour : green_colour;
	} else if(!row.observers_allowed) {
		colour = red_colour;
	}

	// The status is rendered before the name because its width decides how much room the name has
	// before it is cut with an ellipsis.
	const surface status = font::get_rendered_text(row.status, 14, colour);
	const int sw = status.null() ? 0 : status->w;
	const surface name = font::get_rendered_text(
		font::make_text_ellipsis(row.name, 16, std::max(0, right - margin_ - gap_ - x - sw)), 16, colour);
	int name_h = 0;
	if(!name.null()) {
		video.blit_surface(x, top, name);
		name_h = name->h;
	}
	if(!status.null()) {
		// Without a name the status sits on the top line.
		video.blit_surface(right - margin_ - sw, top + std::max(0, name_h - status->h), status);
	}

	const surface summary = font::get_rendered_text(
		font::make_text_ellipsis(row.summary, 14, std::max(0, right - margin_ - x)), 14, normal_colour);
	if(!summary.null()) {
		video.blit_surface(x, rect.y + rect.h / 2 - summary->h / 2, summary);
	}

	// Starts as the bottom edge for the observer icon, then moves up by half the icon's height to
	// become the centre line for what follows. With line at 200 and an icon 16 high, the icon is
	// drawn at 184 and the rest is centred on 192.
	int line = rect.y + rect.h - margin_;
	const surface observer = image::get_image(row.observers_allowed ? observer_icon_ : no_observer_icon_);
	if(!observer.null()) {
		video.blit_surface(x, line - observer->h, observer);
		line -= observer->h / 2;
		x += observer->w + 2 * gap_;
	}
	// Draws one piece centred on the line and moves x past it. A null surface, such as a missing
	// icon, takes up no room.
	auto put = [&](const surface& s, int step) {
		if(!s.null()) {
			video.blit_surface(x, line - s->h / 2, s);
			x += s->w + step;
		}
	};
	// Grey tells the player that the gold and vision values shown give way to the scenario's own
	// settings.
	const SDL_Color settings_colour = row.use_map_settings ? grey_colour : normal_colour;
	put(image::get_image(gold_icon_), gap_);
	put(font::get_rendered_text(row.village_gold, 14, settings_colour), 2 * gap_);
	put(image::get_image(units_icon_), gap_);
	put(font::get_rendered_text(row.xp, 14, normal_colour), 2 * gap_);
	if(!row.timer.empty()) {
		put(image::get_image(timer_icon_), gap_);
		put(font::get_rendered_text(row.timer, 14, normal_colour), 2 * gap_);
	}
	put(image::get_image(vision_icon_), gap_);
	const surface vision = font::get_rendered_text(
		font::make_text_ellipsis(row.vision, 14, std::max(0, right - margin_ - x)), 14, settings_colour);
	if(!vision.null()) {
		video.blit_surface(x, line - vision->h / 2, vision);
	}
	if(row.use_map_settings) {
		x += (vision.null() ? 0 : vision->w) + 4 * gap_;
		const SDL_Color c = row.verified && row.vacant_slots > 0 ? green_colour : normal_colour;
		const surface ms = font::get_rendered_text(
			font::make_text_ellipsis(_("Use map settings"), 14, std::max(0, right - margin_ - x)), 14, c);
		if(!ms.null()) {
			video.blit_surface(x, line - ms->h / 2, ms);
		}
	}
}

// Changes the selection and scrolls just far enough to show it. Selecting the current row again
// does nothing.
void gamebrowser::select(unsigned row)
{
	if(row == selected_row_) {
		return;
	}
	selected_row_ = row;
	// At least 1, so that in an area too low for a whole row the step below still scrolls to the
	// selected row and not past it.
	const unsigned page = std::max(1u, rows_per_page());
	if(selected_row_ < get_position()) {
		set_position(selected_row_);
	} else if(selected_row_ >= get_position() + page) {
		// Makes the selected row the last on the page: with 4 rows per page at position 0,
		// choosing row 4 moves to position 1, which shows rows 1 to 4.
		set_position(selected_row_ + 1 - page);
	}
	on_scroll(get_position());
	set_dirty();
}

void gamebrowser::handle_event(const SDL_Event& event)
{
	gui::scrollarea::handle_event(event);
	const bool press = event.type == SDL_MOUSEBUTTONDOWN && event.button.button == SDL_BUTTON_LEFT;
	const bool double_click = event.type == events::DOUBLE_CLICK_EVENT;
	if(press || double_click) {
		// A press carries its coordinates in the button event; a double click is a user event that
		// carries them as integers packed into its two data pointers.
		const int x = press ? event.button.x : static_cast<int>(reinterpret_cast<std::intptr_t>(event.user.data1));
		const int y = press ? event.button.y : static_cast<int>(reinterpret_cast<std::intptr_t>(event.user.data2));
		const SDL_Rect area = content_area();
		if(rows_.empty() || x < area.x || y < area.y || x >= area.x + area.w || y >= area.y + area.h) {
			return;
		}
		for(unsigned i = first_visible_; i < end_visible_; ++i) {
			const SDL_Rect r = row_rect(i);
			if(x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h) {
				selected_row_ = i;
				break;
			}
		}
		set_focus(true);
		set_dirty();
		if(press) {
			// Keeps rapid clicking from counting as a second double click. After an accepted one,
			// the next press peeks at the queue without removing anything; if another double click
			// is already waiting there, it is marked to be skipped when it arrives. A press
			// without one waiting ends the watch.
			if(after_double_click_) {
				SDL_Event next;
				if(SDL_PeepEvents(&next, 1, SDL_PEEKEVENT, SDL_EVENTMASK(SDL_USEREVENT)) > 0
					&& next.type == events::DOUBLE_CLICK_EVENT) {
					skip_next_double_click_ = true;
				}
			}
			after_double_click_ = false;
		} else if(skip_next_double_click_) {
			skip_next_double_click_ = false;
		} else {
			const game_row& row = rows_[selected_row_];
			// A double click counts only where it can lead somewhere, to joining or to observing.
			// The event pass decides which and clears double_clicked_.
			if((row.vacant_slots > 0 && !row.started) || row.observers_allowed) {
				double_clicked_ = true;
				after_double_click_ = true;
			}
		}
		return;
	}
	if(event.type != SDL_KEYDOWN || !focus(&event) || rows_.empty()) {
		return;
	}
	const unsigned n = static_cast<unsigned>(rows_.size());
	const unsigned page = end_visible_ - first_visible_;
	unsigned target = selected_row_;
	switch(event.key.keysym.sym) {
	case SDLK_UP:
		if(selected_row_ > 0) {
			target = selected_row_ - 1;
		}
		break;
	case SDLK_DOWN:
		if(selected_row_ + 1 < n) {
			target = selected_row_ + 1;
		}
		break;
	case SDLK_HOME:
		target = 0;
		break;
	case SDLK_END:
		target = n - 1;
		break;
	case SDLK_PAGEUP:
		// The comparison guards the unsigned subtraction: from row 2 with a page of 4 the target
		// is 0, not a wrapped, huge index. Page down is capped at the last row in the same way.
		target = selected_row_ > page ? selected_row_ - page : 0;
		break;
	case SDLK_PAGEDOWN:
		target = std::min(n - 1, selected_row_ + page);
		break;
	default:
		break;
	}
	select(target);
}

lobby::lobby_sorter::lobby_sorter(const config& gamelist) : gamelist_(gamelist)
{
	add_alphabetic_column(1);
}

// Adds the two columns compared by less() below to those the base class can sort.
bool lobby::lobby_sorter::column_sortable(int column) const
{
	return column == 0 || column == 2 || basic_sorter::column_sortable(column);
}

// Column 0 orders by the length of the map text, column 2 by free places and then by turn; the
// base class handles the others. An item's id is used as the game's index in the list, and an id
// out of range compares as equal.
bool lobby::lobby_sorter::less(int column, const gui::menu::item& a, const gui::menu::item& b) const
{
	if(column != 0 && column != 2) {
		return basic_sorter::less(column, a, b);
	}
	const config* list = gamelist_.child("gamelist");
	if(list == nullptr) {
		return false;
	}
	const config::child_list& games = list->get_children("game");
	if(a.id >= games.size() || b.id >= games.size()) {
		return false;
	}
	const config& ga = *games[a.id];
	const config& gb = *games[b.id];
	if(column == 0) {
		auto map_length = [](const config& g) -> std::size_t {
			const std::string& data = g["map_data"].str();
			if(!data.empty()) {
				return data.size();
			}
			// The lobby keeps the length of a map it let go of.
			const std::string& taken = g["map_length"].str();
			// Falls back to the length of "map" when no map text was ever taken; a stored length
			// that is not a number counts as 0.
			return taken.empty() ? g["map"].str().size() : lexical_cast_default<std::size_t>(taken, 0);
		};
		return map_length(ga) < map_length(gb);
	}
	const std::uint32_t slots_a = leading_number(ga["slots"].str()), slots_b = leading_number(gb["slots"].str());
	if(slots_a != slots_b) {
		// Reversed on purpose, so games with more free places come first. Among equals the lower
		// turn leads, compared as numbers: "9/20" comes before "10/20", which a text comparison
		// would swap.
		return slots_a > slots_b;
	}
	return leading_number(ga["turn"].str()) < leading_number(gb["turn"].str());
}

lobby::lobby(display& disp, const config& game_config, lobby_chat& chat, config& gamelist)
	: ui(disp, _("Game Lobby"), game_config, chat, gamelist)
	, observe_button_(disp.video(), _("Observe Game"))
	, join_button_(disp.video(), _("Join Game"))
	, create_button_(disp.video(), _("Create Game"))
	, quick_replays_check_(disp.video(), _("Quick Replays"), gui::button::CHECK)
	, preferences_button_(disp.video(), _("Preferences"))
	, quit_button_(disp.video(), _("Quit"))
	, sorter_(gamelist)
	, game_browser_(disp.video(), game_config.child("multiplayer_hashes"))
{
	// The box starts from the stored preference, and process_event writes its state back on each
	// pass.
	quick_replays_check_.set_check(preferences::skip_mp_replay());
	quick_replays_check_.set_help_string(_("Skip quickly to the active turn when observing"));
	game_config::debug = false;
	// The base placed its own widgets before these existed.
	set_location(location());
	// Maps are taken out of the list first, so the rows built by the next call find their previews
	// by digest.
	gamelist_received(gamelist);
	gamelist_updated(true);
	sound::play_music_repeatedly(game_config::lobby_music);
}

lobby::~lobby() = default;

void lobby::hide_children(bool hide)
{
	ui::hide_children(hide);
	game_browser_.hide(hide);
	observe_button_.hide(hide);
	join_button_.hide(hide);
	create_button_.hide(hide);
	quick_replays_check_.hide(hide);
	preferences_button_.hide(hide);
	quit_button_.hide(hide);
}

// Places the row of buttons and gives the rest of the client area to the browser. Several
// positions are worked out from neighbours already placed, so the order of the calls matters.
void lobby::layout_children(const SDL_Rect& rect)
{
	ui::layout_children(rect);
	const int y = static_cast<int>(yscale(7));
	join_button_.set_location(static_cast<int>(xscale(10)), y);
	observe_button_.set_location(join_button_.location().x + join_button_.location().w + 5, y);
	create_button_.set_location(observe_button_.location().x + observe_button_.location().w + 5, y);
	quit_button_.set_location(static_cast<int>(xscale(1014)) - quit_button_.location().w, y);
	const int create_right = create_button_.location().x + create_button_.location().w;
	// Shares the free width between the two outer gaps and leaves 5 pixels between the check box
	// and the preferences button. If 245 pixels are free, space is 120 on either side.
	int space = (quit_button_.location().x - create_right - quick_replays_check_.location().w
					- preferences_button_.location().w - 5)
				/ 2;
	if(space < 5) {
		space = 5;
	}
	quick_replays_check_.set_location(create_right + space, y);
	preferences_button_.set_location(quit_button_.location().x - preferences_button_.location().w - space, y);

	const SDL_Rect client = client_area();
	const int title_h = title().location().h;
	// The height is held at 0 or more because a negative value would turn into a huge one in the
	// unsigned field.
	game_browser_.set_location(SDL_Rect{client.x, static_cast<Sint16>(client.y + title_h), client.w,
		static_cast<Uint16>(std::max(0, client.h - title_h - 10))});
}

// Joining needs a free place in a game that has not started; observing depends on the game's
// observer setting alone. The selected row is read only when there are rows.
void lobby::enable_join_observe()
{
	const auto& rows = game_browser_.rows();
	const bool have = !rows.empty();
	const gamebrowser::game_row* row = have ? &rows[game_browser_.selected_row()] : nullptr;
	join_button_.enable(have && row->vacant_slots > 0 && !row->started);
	observe_button_.enable(have && row->observers_allowed);
}

void lobby::gamelist_updated(bool silent)
{
	ui::gamelist_updated(silent);
	if(const config* list = gamelist().child("gamelist")) {
		game_browser_.set_game_items(*list, game_config());
		enable_join_observe();
	}
}

void lobby::gamelist_received(config& gamelist)
{
	game_browser_.take_maps(gamelist, game_config());
}

void lobby::process_network_data(const config& data, const network::connection sock)
{
	ui::process_network_data(data, sock);
	// New data may put another game in the same row, so the remembered row is dropped and the next
	// event pass reports the selection again.
	last_selected_row_ = -1;
}

// One pass of the lobby: reads buttons and double click, reports a changed selection, then either
// leaves for another screen or sends the join or observe request.
void lobby::process_event()
{
	const auto& rows = game_browser_.rows();
	const bool have = !rows.empty();
	const gamebrowser::game_row* row = have ? &rows[game_browser_.selected_row()] : nullptr;
	enable_join_observe();

	// Each press is read once, so every button is asked on every pass.
	const bool observe_pressed = observe_button_.pressed();
	const bool join_pressed = join_button_.pressed();
	const bool double_click = game_browser_.double_clicked();
	const bool can_join = have && row->vacant_slots > 0 && !row->started;
	// A double click joins if there is a free place and the game has not started, and otherwise
	// observes if that is allowed. The two conditions are exact opposites, so one double click
	// cannot mean both.
	const bool observe = have && row->observers_allowed
						 && (observe_pressed || (double_click && (row->vacant_slots == 0 || row->started)));
	const bool join = can_join && (join_pressed || double_click);
	// Cleared even if it led to nothing, or the same double click would act again on a later pass.
	game_browser_.clear_double_click();

	preferences::set_skip_mp_replay(quick_replays_check_.checked());
	// Reset on each pass, so a turn other than 0 is left behind only by the observe branch at the
	// end.
	playmp_controller::set_last_replay_turn(0);
	preferences::set_message_private(false);

	if(static_cast<int>(game_browser_.selected_row()) != last_selected_row_) {
		set_selected_game(have ? row->id : "");
		// Calls the base version by name. The lobby's own version would rebuild the rows, and the
		// row pointer used further down would then point at a destroyed entry.
		ui::gamelist_updated(true);
		last_selected_row_ = static_cast<int>(game_browser_.selected_row());
	}

	const bool create_pressed = create_button_.pressed();
	const bool preferences_pressed = preferences_button_.pressed();
	const bool quit_pressed = quit_button_.pressed();
	if(!join && !observe) {
		if(create_pressed) {
			set_result(CREATE);
		} else if(preferences_pressed) {
			set_result(PREFERENCES);
		} else if(quit_pressed) {
			recorder.set_skip(false);
			set_result(QUIT);
		}
		return;
	}
	if(!have) {
		return;
	}
	// Works on a copy from here on, so the request does not depend on the browser's row while the
	// password dialog is open.
	const gamebrowser::game_row game = *row;
	std::string password;
	if(join && game.password_required) {
		gui::dialog ask(disp(), _("Password Required"), _("Joining this game requires a password."),
			gui::dialog::OK_CANCEL);
		ask.set_textbox(_("Password: "), "", 256);
		ask.get_textbox()->set_masked(true);
		// Any answer but OK returns before anything is sent, and the player stays in the lobby.
		if(ask.show() != 0) {
			return;
		}
		password = ask.textbox_text();
	}
	config response;
	config& request = response.add_child("join");
	request["id"] = game.id;
	request["observe"] = std::string(observe ? "yes" : "no");
	if(!password.empty()) {
		request["password"] = password;
	}
	sides::send_data(response, 0, true);
	if(join) {
		set_result(JOIN);
	} else {
		// For a game at "5/20" this sets turn 5; a game not yet started keeps the 0 set above.
		if(game.started) {
			playmp_controller::set_last_replay_turn(game.current_turn);
		}
		set_result(OBSERVE);
	}
}

} // namespace mp
