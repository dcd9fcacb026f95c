/*
 * Runs the load chooser, from the list of saves to the chosen name. load_game_dialog builds two
 * parallel lists, the saves and pointers to their summaries, and shares them by reference with the
 * preview pane and the delete button. The filter box stands between the menu and these lists: it
 * hands matching rows to the menu and remembers which full row each one came from, so a selection
 * becomes a list position only through get_save_index. A deletion has to take the same position
 * out of both lists and the filter, or later selections would name the wrong save.
 */
#include "commands/load_game_dialog.hpp"

#define GETTEXT_DOMAIN "korvane"

#include "base/config.hpp"
#include "base/filesystem.hpp"
#include "base/gettext.hpp"
#include "base/kvl_exception.hpp"
#include "base/language.hpp"
#include "base/log.hpp"
#include "display/minimap.hpp"
#include "map/map.hpp"
#include "media/cursor.hpp"
#include "media/events.hpp"
#include "media/font.hpp"
#include "media/image.hpp"
#include "media/map_screen.hpp"
#include "media/marked-up_text.hpp"
#include "media/video.hpp"
#include "preferences/general.hpp"
#include "serialization/interpolate.hpp"
#include "serialization/string_utils.hpp"
#include "serialization/unicode.hpp"
#include "sides/game_error.hpp"
#include "units/game_data.hpp"
#include "units/unit_type.hpp"

#include <algorithm>
#include <cctype>
#include <clocale>

namespace dialogs {

namespace {

constexpr const char* column_separator = "=";
/** The longest save name the menu shows, in characters. */
constexpr std::size_t name_column_chars = 40;
constexpr int filter_font_size = 14;
constexpr int summary_font_size = 12;
/** The menu's size in percent of the screen's width and height. */
constexpr int menu_width_share = 45;
constexpr int menu_height_share = 50;
constexpr int minimap_size = 100;

int scaled_menu_size(int screen_size, int share)
{
	// Multiplies before dividing, so that integer division loses little: 1024 pixels at 45 percent
	// give 46080 / 100 = 460. The result is at least 1.
	return std::max(screen_size * share / 100, 1);
}

/** @a text in lower case, byte by byte, as the filter compares it. */
std::string fold_case(std::string text)
{
	for(char& c : text) {
		// tolower is defined only for EOF and values of unsigned char, so a plain char holding a
		// negative byte of UTF-8 text must be converted first.
		c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
	}
	return text;
}

std::string format_time(const char* format, const std::tm& tm, std::size_t size)
{
	std::string buf(size, '\0');
	// strftime returns the length without the terminating null, or 0 when the text does not fit,
	// so the resize below trims the buffer or empties it.
	const std::size_t n = std::strftime(buf.data(), buf.size(), format, &tm);
	buf.resize(n);
	return buf;
}

} // namespace

std::string format_save_time(std::time_t t, std::time_t now)
{
	std::tm now_tm{};
	std::tm save_tm{};
	if(localtime_r(&now, &now_tm) == nullptr || localtime_r(&t, &save_tm) == nullptr) {
		return std::string();
	}
	const char* format = nullptr;
	if(save_tm.tm_year == now_tm.tm_year) {
		// tm_wday counts from Sunday as 0, so it is also the number of days back to the start of
		// this week. On a Wednesday (3) a save from Monday is 2 days old and shows its weekday,
		// while one from the Saturday before is 4 days old and shows month and day. A time later
		// in the year than now gives a negative difference and also shows month and day.
		const int days_ago = now_tm.tm_yday - save_tm.tm_yday;
		if(days_ago == 0) {
			format = _("%H:%M");
		} else if(days_ago > 0 && days_ago <= now_tm.tm_wday) {
			format = _("%A, %H:%M");
		} else {
			format = _("%b %d");
		}
	} else {
		// The calendar year decides, not the age: a save of 31 December seen on 1 January takes
		// this form.
		format = _("%b %d %y");
	}
	return format_time(format, save_tm, 40);
}

std::string format_save_time(std::time_t t)
{
	return format_save_time(t, lg::wall_time());
}

namespace {

/** A save's name as the player gave it: without the ".gz" of a compressed file. */
std::string shown_save_name(const std::string& name)
{
	static const std::string gz = ".gz";
	// The size must be greater, not equal, so a save named just ".gz" keeps its name instead of
	// becoming empty.
	if(name.size() > gz.size() && name.compare(name.size() - gz.size(), gz.size(), gz) == 0) {
		return name.substr(0, name.size() - gz.size());
	}
	return name;
}

} // namespace

std::vector<std::string> load_game_rows(const std::vector<save_info>& games, std::time_t now)
{
	std::vector<std::string> rows;
	rows.reserve(games.size() + 1);
	// The heading is row 0, which puts save i in row i + 1; the filter's index arithmetic depends
	// on this.
	rows.push_back(
		std::string(1, static_cast<char>(gui::menu::heading_row)) + _("Name") + column_separator + _("Date"));
	for(const save_info& g : games) {
		std::string name = shown_save_name(g.name);
		utils::truncate_to_chars(name, name_column_chars);
		rows.push_back(name + column_separator + format_save_time(static_cast<std::time_t>(g.modification_time), now));
	}
	return rows;
}

// The filter box.

load_game_filter_textbox::load_game_filter_textbox(CVideo& video, const std::vector<std::string>& items,
	gui::dialog& dialog)
	: gui::dialog_textbox(new gui::label(video, _("Filter: "), filter_font_size, font::colour_text, false), video, 250,
		"", true, 256, 0.4, 0.2)
	, items_(items)
	, dialog_(dialog)
{
	// Folded once here, since the filter compares every row again on each change of the text. Both
	// lists must keep the same order and length.
	folded_items_.reserve(items_.size());
	for(const std::string& row : items_) {
		folded_items_.push_back(fold_case(row));
	}
	// The date column holds formatted text whose alphabetical order is not the order of time, so
	// it is not added as an alphabetic column.
	sorter_.add_alphabetic_column(0).add_id_column(1);
}

load_game_filter_textbox::~load_game_filter_textbox() = default;

int load_game_filter_textbox::get_save_index(int selection) const
{
	if(selection < 0) {
		return -1;
	}
	// The heading takes place 0 of index_map_ but is not counted in the selection, hence the + 1
	// here and the - 1 below. With index_map_ {0, 3, 5}, selection 0 reads place 1, finds full row
	// 3 and gives save 2.
	const std::size_t row = static_cast<std::size_t>(selection) + 1;
	if(row >= index_map_.size()) {
		return -1;
	}
	return index_map_[row] - 1;
}

void load_game_filter_textbox::delete_item(int index)
{
	const int row = index + 1;
	if(index < 0 || static_cast<std::size_t>(row) >= items_.size()) {
		return;
	}
	items_.erase(items_.begin() + row);
	folded_items_.erase(folded_items_.begin() + row);
	// Drops the deleted row from both parallel lists and moves higher row numbers down by one, to
	// match the shortened items_. Deleting save 1 (row 2) turns {0, 2, 3} into {0, 2}. After an
	// erase i stays, because the next entry has moved into its place.
	for(std::size_t i = 0; i < index_map_.size();) {
		if(index_map_[i] == row) {
			index_map_.erase(index_map_.begin() + static_cast<std::ptrdiff_t>(i));
			filtered_items_.erase(filtered_items_.begin() + static_cast<std::ptrdiff_t>(i));
			continue;
		}
		if(index_map_[i] > row) {
			--index_map_[i];
		}
		++i;
	}
}

void load_game_filter_textbox::handle_event(const SDL_Event& event)
{
	gui::dialog_textbox::handle_event(event);
	// The box's own typing does not announce itself: a changed text refilters here.
	if(text() != last_text_) {
		handle_text_changed(utils::string_to_wstring(text()));
	}
}

void load_game_filter_textbox::handle_text_changed(const utils::wide_string& text)
{
	const std::string filter = fold_case(utils::wstring_to_string(text));
	// Recorded so that handle_event does not filter again for a text already handled here.
	last_text_ = utils::wstring_to_string(text);
	filtered_items_.clear();
	index_map_.clear();
	for(std::size_t i = 0; i < items_.size(); ++i) {
		// Searches the whole row, so the typed text can match the date as well as the name. An
		// empty filter is found in every row. The heading is kept even without a match, because
		// get_save_index counts on it at place 0.
		if(i == 0 || folded_items_[i].find(filter) != std::string::npos) {
			filtered_items_.push_back(items_[i]);
			index_map_.push_back(static_cast<int>(i));
		}
	}
	// The first call creates the menu with its sorter and fixes its size; later calls only replace
	// the items. get_menu is used after set_menu, so that the sizes go to the menu just made.
	if(first_time_) {
		dialog_.set_menu(filtered_items_, &sorter_);
		// One size for any number of saves, so the dialog's buttons stand where
		// the player found them last time.
		gui::menu& rows = dialog_.get_menu();
		const int w = scaled_menu_size(screen().width(), menu_width_share);
		const int h = scaled_menu_size(screen().height(), menu_height_share);
		rows.set_max_width(w);
		rows.set_width(static_cast<unsigned>(w));
		rows.set_max_height(h);
		rows.set_height(static_cast<unsigned>(h));
		first_time_ = false;
	} else {
		dialog_.set_menu_items(filtered_items_);
	}
}

// The preview pane.

save_preview_pane::save_preview_pane(CVideo& video, const config& game_config, gamemap* map, const game_data& data,
	const std::vector<save_info>& info, std::vector<config*>& summaries, const load_game_filter_textbox& textbox)
	: gui::preview_pane(video)
	, game_config_(game_config)
	, map_(map)
	, data_(data)
	, info_(info)
	, summaries_(summaries)
	, textbox_(textbox)
{
	// A quarter of the width and four fifths of the height, with upper limits: a 640 by 480 screen
	// gives 160 by 384, a 1024 by 768 one gives 200 by 400.
	set_size(static_cast<unsigned>(std::min(video.width() / 4, 200)),
		static_cast<unsigned>(std::min(video.height() * 4 / 5, 400)));
	// The dates of the summary are in the game's language.
	const language_def& lang = ::get_language();
	if(!lang.localename.empty()) {
		set_locale(LC_TIME, lang.localename, &lang.alternates);
	}
}

save_preview_pane::~save_preview_pane() = default;

void save_preview_pane::set_selection(int selection)
{
	// Keeps the position in the save list rather than the menu row, since rows change their
	// meaning with the filter.
	index_ = textbox_.get_save_index(selection);
	set_dirty();
}

config* save_preview_pane::current_summary()
{
	// Positions are only meaningful while both lists have the same length, so a mismatch shows no
	// save at all.
	if(index_ < 0 || static_cast<std::size_t>(index_) >= summaries_.size() || summaries_.size() != info_.size()) {
		return nullptr;
	}
	config& summary = *summaries_[static_cast<std::size_t>(index_)];
	// An empty label marks a summary not yet read from its file, so a save's file is opened only
	// when its summary is first asked for. The result is written into the shared index entry, not
	// into a copy.
	if(summary["label"].empty()) {
		try {
			load_game_summary(info_[static_cast<std::size_t>(index_)].name, summary);
		} catch(const game::load_game_failed&) {
			// A save that does not read shows as invalid rather than closing the dialog.
			summary["corrupt"] = "yes";
		}
	}
	return &summary;
}

std::string save_preview_pane::map_data(const config& summary) const
{
	std::string data = summary["map_data"].str();
	if(!data.empty()) {
		return data;
	}
	const std::string& type = summary["campaign_type"].str();
	// Without a map of its own, the summary leads to the scenario: campaign_type is the tag to
	// search in the game config and scenario the id.
	const config* scenario = type.empty() ? nullptr : game_config_.find_child(type, "id", summary["scenario"]);
	if(scenario == nullptr) {
		return std::string();
	}
	// One shrouded side is enough to withhold the scenario's map, so the preview does not reveal
	// what the game hides. A map stored in the summary itself has already been returned above.
	for(const config* side : scenario->get_children("side")) {
		if((*side)["shroud"].str() == "yes") {
			return std::string();
		}
	}
	data = (*scenario)["map_data"].str();
	if(data.empty() && !(*scenario)["map"].empty()) {
		data = find_map_file((*scenario)["map"].str());
	}
	return data;
}

surface save_preview_pane::minimap()
{
	const config* summary = current_summary();
	if(summary == nullptr || map_ == nullptr) {
		return surface();
	}
	const std::string data = map_data(*summary);
	if(data.empty()) {
		return surface();
	}
	// Keyed by the map's text, so saves with the same map share one image and drawing the pane
	// again does not parse it again.
	const auto cached = map_cache_.find(data);
	if(cached != map_cache_.end()) {
		return cached->second;
	}
	surface mini;
	try {
		// Overwrites the one gamemap shared by all previews; what has to last is the image, not
		// the map.
		map_->read(data);
		mini = image::getMinimap(minimap_size, minimap_size, *map_);
	} catch(const message_error& e) {
		// A damaged summary or a map the game cannot read (gamemap::incorrect_format_exception, config::error).
		ERR_LOG(lg::log_domain_engine) << "could not read the map of the save: " << e.message << "\n";
	} catch(const tkvl_exception& e) {
		ERR_LOG(lg::log_domain_engine) << "could not read the map of the save: " << e.message() << "\n";
	}
	// A map that does not read shows no minimap, now and when it is selected again.
	map_cache_.emplace(data, mini);
	return mini;
}

std::string save_preview_pane::summary_text()
{
	const config* found = current_summary();
	if(found == nullptr) {
		return std::string();
	}
	const config& summary = *found;
	const save_info& save = info_[static_cast<std::size_t>(index_)];
	std::string name = shown_save_name(save.name);
	std::string text = "~" + utils::escape(name) + "\n";

	const std::time_t modified = static_cast<std::time_t>(save.modification_time);
	std::tm tm{};
	if(localtime_r(&modified, &tm) != nullptr) {
		text += format_time(_("%a %b %d %H:%M %Y"), tm, 256);
	}
	// Added even when the time could not be converted, so the date line stays, blank, and the
	// lines below keep their places.
	text += "\n";

	if(summary["corrupt"].str() == "yes") {
		return text + _("#(Invalid)");
	}
	const std::string& type = summary["campaign_type"].str();
	// Without a campaign type the text ends after name and date.
	if(type.empty()) {
		return text;
	}
	if(type == "scenario") {
		// A campaign missing from the game config is marked invalid on this line only; turn,
		// difficulty and version still follow.
		const config* campaign = game_config_.find_child("campaign", "id", summary["campaign"]);
		if(campaign != nullptr) {
			utils::string_map symbols;
			symbols["campaign_name"] = (*campaign)["name"].str();
			text += gettext_interpolate(N_("Campaign: $campaign_name"), symbols);
		} else {
			text += _("#(Invalid)");
		}
	} else if(type == "multiplayer") {
		text += _("Multiplayer");
	} else if(type == "tutorial") {
		text += _("Tutorial");
	} else {
		text += type;
	}
	text += "\n";
	// A replay without a snapshot is tested first, so it is named as a replay whatever turn it
	// holds. load_game_dialog uses the same test to force the replay option.
	if(summary["snapshot"].str() == "no" && summary["replay"].str() == "yes") {
		text += _("replay");
	} else if(summary["turn"].empty()) {
		text += _("Scenario Start");
	} else {
		text += std::string(_("Turn")) + " " + summary["turn"].str();
	}
	text += "\n" + std::string(_("Difficulty: ")) + language::lookup_string(summary["difficulty"].str()).str();
	if(!summary["version"].empty()) {
		text += "\n" + std::string(_("Version: ")) + summary["version"].str();
	}
	return text;
}

void save_preview_pane::draw_contents()
{
	// Reads the save's file if necessary, so the leader looked up below is already filled in.
	const config* summary = current_summary();
	if(summary == nullptr) {
		return;
	}
	CVideo& video = screen();
	const SDL_Rect& loc = location();
	// Insets the pane by 10 pixels on each side. The clamp to 0 matters because a negative size
	// would wrap to a huge value in the unsigned cast.
	const SDL_Rect area{static_cast<Sint16>(loc.x + 10), static_cast<Sint16>(loc.y + 10),
		static_cast<Uint16>(std::max(0, loc.w - 20)), static_cast<Uint16>(std::max(0, loc.h - 20))};
	surface target = video.get_surface();
	const clip_rect_setter clipper(target, area);

	int ypos = area.y;
	const auto leader = data_.unit_types.find((*summary)["leader"].str());
	if(leader != data_.unit_types.end()) {
		const surface img = image::get_image(
			image::locator(leader->second.image(), "~RC(" + leader->second.flag_rgb() + ">1)"), image::UNSCALED);
		if(!img.null()) {
			video.blit_surface(area.x, area.y, img);
			ypos += img->h + 10;
		}
	}

	const surface mini = minimap();
	if(!mini.null()) {
		video.blit_surface(area.x + area.w - mini->w, area.y, mini);
		// The text starts below the taller of the two pictures. With area.y 50, a leader 72 high
		// gives 132 and a minimap 100 high gives 160, so the text begins at 160.
		ypos = std::max(ypos, area.y + mini->h + 10);
	}

	font::draw_text(&video, area, summary_font_size, font::colour_text, summary_text(), area.x, ypos, true);
}

// Deleting.

delete_save::delete_save(map_screen& disp, load_game_filter_textbox& filter, std::vector<save_info>& saves,
	std::vector<config*>& save_summaries)
	: disp_(disp), filter_(filter), saves_(saves), summaries_(save_summaries)
{
}

// Translates the selection to a list position, asks if the preference says so, then deletes the
// file and the save's entry in each list. Returns -2 when nothing was deleted and -4 after a
// deletion.
int delete_save::button_pressed(int menu_selection)
{
	const int index = filter_.get_save_index(menu_selection);
	if(index < 0 || static_cast<std::size_t>(index) >= saves_.size()) {
		return -2;
	}
	if(preferences::ask_delete_saves()) {
		gui::dialog question(disp_, "", _("Do you really want to delete this game?"), gui::dialog::YES_NO);
		question.add_option(_("Don't ask me again!"), false);
		const int res = question.show();
		// Row 0 is the yes answer; any other result leaves the save alone.
		if(res != 0) {
			return -2;
		}
		// Only a deletion the player confirmed may stop the question.
		if(question.option_checked()) {
			preferences::set_ask_delete_saves(false);
		}
	}
	const std::size_t i = static_cast<std::size_t>(index);
	// Has to come before the erase below, which removes the entry holding the name.
	delete_game(saves_[i].name);
	saves_.erase(saves_.begin() + index);
	if(i < summaries_.size()) {
		// The list does not own the summaries, so this drops only the pointer. It keeps the list
		// in step with saves_, without which the pane would show nothing.
		summaries_.erase(summaries_.begin() + index);
	}
	filter_.delete_item(index);
	return -4;
}

// The dialog.

std::string load_game_dialog(map_screen& disp, const config& game_config, const game_data& data, bool* show_replay)
{
	std::vector<save_info> games;
	{
		// The inner block limits the wait cursor to the reading of the list, before any dialog
		// opens.
		const cursor::setter cur(cursor::WAIT);
		games = get_saves_list();
	}
	if(games.empty()) {
		gui::message_dialog(disp, _("No Saved Games"),
			_("There are no saved games to load.\n\n(Games are saved automatically when you complete a scenario)"))
			.show();
		return std::string();
	}

	// Pointers to entries of the save index, in the same order as games, so one position serves
	// both lists.
	std::vector<config*> summaries;
	summaries.reserve(games.size());
	for(const save_info& g : games) {
		summaries.push_back(&save_index_summary(g.name));
	}

	const events::event_context context;
	const std::vector<std::string> rows = load_game_rows(games, lg::wall_time());
	gamemap map_obj(game_config, "");

	gui::dialog lmenu(disp, _("Load Game"), _("Choose the game to load"), gui::dialog::OK_CANCEL);
	// Handed to lmenu but still used after show returns, to translate the result, so it must live
	// as long as the dialog does.
	auto* filter = new load_game_filter_textbox(disp.video(), rows, lmenu);
	lmenu.set_textbox(filter);
	save_preview_pane preview(disp.video(), game_config, &map_obj, data, games, summaries, *filter);
	lmenu.add_pane(&preview);
	if(show_replay != nullptr) {
		lmenu.add_option(_("Show replay"), false);
	}
	delete_save delete_action(disp, *filter, games, summaries);
	lmenu.add_button(gui::dialog::dialog_button_info(&delete_action, _("Delete Save")));
	// The rows reach the menu only through the filter's handle_text_changed, which is why set_menu
	// is not called here.
	filter->set_text("");

	const int res = lmenu.show();
	// Comes before the check for cancelling, so that summaries read and saves deleted are recorded
	// even when no game is chosen.
	write_save_index();
	if(res == -1) {
		return std::string();
	}
	// The row map and games have both followed any deletions made while the dialog was open, so
	// the position fits the shortened list.
	const int index = filter->get_save_index(res);
	if(index < 0 || static_cast<std::size_t>(index) >= games.size()) {
		return std::string();
	}
	const config& summary = *summaries[static_cast<std::size_t>(index)];
	if(show_replay != nullptr) {
		*show_replay = lmenu.option_checked();
		// Such a save has no state to resume from, so the replay is forced even if the box was
		// left unchecked.
		if(summary["replay"].str() == "yes" && summary["snapshot"].str() == "no") {
			*show_replay = true;
		}
	}
	return games[static_cast<std::size_t>(index)].name;
}

} // namespace dialogs
