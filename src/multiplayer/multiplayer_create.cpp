#include "multiplayer/multiplayer_create.hpp"

#include "base/gettext.hpp"
#include "display/display.hpp"
#include "mapgen/map_generator.hpp"

namespace mp {

namespace {

const SDL_Color label_colour{187, 187, 187, 0};

} // namespace

// The least that links: the screen's behaviour follows.
create::create(display& disp, const config& game_config, lobby_chat& chat, config& gamelist)
	: ui(disp, _("Create Game"), game_config, chat, gamelist)
	, tooltip_scope_(disp.video())
	, map_menu_(disp.video(), std::vector<std::string>())
	, turns_slider_(disp.video())
	, turns_label_(disp.video(), "", 12, label_colour)
	, time_limit_box_(disp.video(), _("Time limit"), gui::button::CHECK)
	, init_time_slider_(disp.video())
	, init_time_label_(disp.video(), "", 12, label_colour)
	, reservoir_slider_(disp.video())
	, reservoir_label_(disp.video(), "", 12, label_colour)
	, turn_bonus_label_(disp.video(), "", 12, label_colour)
	, turn_bonus_slider_(disp.video())
	, action_bonus_label_(disp.video(), "", 12, label_colour)
	, action_bonus_slider_(disp.video())
	, village_gold_slider_(disp.video())
	, village_gold_label_(disp.video(), "", 12, label_colour)
	, xp_slider_(disp.video())
	, xp_label_(disp.video(), "", 12, label_colour)
	, name_label_(disp.video(), _("Name of game:"), 16, label_colour)
	, players_label_(disp.video(), "", 12, label_colour)
	, size_label_(disp.video(), "", 12, label_colour)
	, era_label_(disp.video(), _("Era:"), 12, label_colour)
	, map_label_(disp.video(), _("Map to play:"), 12, label_colour)
	, map_settings_box_(disp.video(), _("Use map settings"), gui::button::CHECK)
	, random_start_box_(disp.video(), _("Random start time"), gui::button::CHECK)
	, fog_box_(disp.video(), _("Fog Of War"), gui::button::CHECK)
	, shroud_box_(disp.video(), _("Shroud"), gui::button::CHECK)
	, observers_box_(disp.video(), _("Observers"), gui::button::CHECK)
	, cancel_button_(disp.video(), _("Cancel"))
	, ok_button_(disp.video(), _("OK"))
	, regenerate_button_(disp.video(), _("Regenerate"))
	, generator_settings_button_(disp.video(), _("Settings..."))
	, password_button_(disp.video(), _("Set Password..."))
	, era_choice_(disp, std::vector<std::string>())
	, vision_choice_(disp, std::vector<std::string>())
	, name_box_(disp.video(), 32, "", true, 256, 0.4, 0.2)
{
}

create::~create() = default;

const game_setup& create::get_game_setup()
{
	return params_;
}

void create::process_event() {}

void create::hide_children(bool hide)
{
	ui::hide_children(hide);
}

void create::layout_children(const SDL_Rect& rect)
{
	ui::layout_children(rect);
}

} // namespace mp
