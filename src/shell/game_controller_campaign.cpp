#define GETTEXT_DOMAIN "korvane"

// Choosing a campaign and its difficulty.

#include "shell/game_controller.hpp"

#include "base/gettext.hpp"
#include "base/lexical_cast.hpp"
#include "commands/campaign_preview_pane.hpp"
#include "serialization/string_utils.hpp"
#include "widgets/dialog.hpp"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

int campaign_rank(const config& campaign)
{
	return lexical_cast_default<int>(campaign["rank"].str(), 1000);
}

} // namespace

bool campaign_rank_less(const config* a, const config* b)
{
	return campaign_rank(*a) < campaign_rank(*b);
}

bool game_controller::new_campaign()
{
	state_ = game_state();
	state_.campaign_type = "scenario";

	std::vector<const config*> campaigns(game_config_.get_children("campaign").begin(),
		game_config_.get_children("campaign").end());
	// Equal ranks keep the order of the data.
	std::stable_sort(campaigns.begin(), campaigns.end(), campaign_rank_less);
	if(campaigns.empty()) {
		return false;
	}

	std::vector<std::string> items;
	std::vector<std::pair<std::string, std::string>> descriptions;
	for(const config* campaign : campaigns) {
		const std::string& icon = (*campaign)["icon"].str();
		const std::string& name = (*campaign)["name"].str();
		items.push_back(icon.empty() ? "=" + name : "&" + icon + "=" + name);
		descriptions.emplace_back((*campaign)["description"].str(), (*campaign)["image"].str());
	}

	dialogs::campaign_preview_pane pane(disp().video(), &descriptions);
	const int screen_w = disp().video().width();
	// Room for the picture and the whole description, as far as the screen has it.
	pane.fit_contents(screen_w * 55 / 100, disp().video().height() - 200);
	// An icon is drawn in its row, however large its picture.
	const std::unique_ptr<gui::menu::style> icons = gui::menu::default_style->copy();
	icons->scale_images(72, 72);
	gui::dialog chooser(disp(), _("Play a campaign"), " ", gui::dialog::OK_CANCEL);
	chooser.set_menu(new gui::menu(disp().video(), items, false, -1, -1, nullptr, icons.get(), false));
	chooser.add_pane(&pane);

	gui::dialog::dimension_measurements dim = chooser.layout();
	// The pane starts beside the menu, below the title: the frame grows by that much for it.
	const int below_title = dim.menu_y - dim.y;
	if(below_title > 0) {
		pane.set_size(pane.width(), pane.height() + static_cast<unsigned>(below_title));
		dim = chooser.layout();
	}
	const int frame_w = chooser.get_frame().get_layout().exterior.w;
	// On a narrow screen the pane takes what room is left.
	if(screen_w < 850 && screen_w - frame_w > 20) {
		pane.set_width(pane.width() + static_cast<unsigned>(screen_w - frame_w - 20));
		dim = chooser.layout();
	}
	SDL_Rect& pane_area = dim.panes[&pane];
	// From the menu's top to the frame's bottom: a short list of campaigns leaves the pane its room.
	const int menu_h = dim.menu_height >= 0 ? dim.menu_height : static_cast<int>(chooser.get_menu().height());
	const int room = pane_area.y + pane_area.h - dim.menu_y;
	pane_area.y = static_cast<Sint16>(dim.menu_y);
	pane_area.h = static_cast<Uint16>(std::max({menu_h, room, 0}));
	chooser.set_layout(dim);

	const int chosen = chooser.show();
	if(chosen < 0 || chosen >= static_cast<int>(campaigns.size())) {
		return false;
	}
	const config& campaign = *campaigns[static_cast<std::size_t>(chosen)];
	state_.campaign = campaign["id"].str();
	state_.abbrev = campaign["abbrev"].str();
	state_.scenario = campaign["first_scenario"].str();

	const std::vector<std::string> difficulties = utils::split(campaign["difficulties"].str());
	std::vector<std::string> labels = utils::split(campaign["difficulty_descriptions"].str(), ';');
	if(!difficulties.empty()) {
		if(labels.size() != difficulties.size()) {
			labels = difficulties;
		}
		gui::dialog question(disp(), _("Difficulty"), _("Select difficulty level:"), gui::dialog::OK_CANCEL);
		question.set_menu(labels);
		const int level = question.show();
		if(level < 0 || level >= static_cast<int>(difficulties.size())) {
			return false;
		}
		state_.difficulty = difficulties[static_cast<std::size_t>(level)];
		clear_defines();
		defines_map_[state_.difficulty] = preproc_define();
	}

	// These reach the defines when the game is launched.
	state_.campaign_define = campaign["define"].str();
	state_.campaign_extra_defines = utils::split(campaign["extra_defines"].str());
	return true;
}
