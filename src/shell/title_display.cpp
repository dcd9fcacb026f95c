#include "shell/title_display.hpp"

#include "base/config.hpp"
#include "display/display.hpp"
#include "map/map.hpp"
#include "sides/gamestatus.hpp"
#include "sides/team.hpp"
#include "units/unit_map.hpp"

#include <vector>

namespace {

/**
 * Until the game display lands, the title display is the map display's frame
 * cycle alone: it draws no units, sides or turn status.
 */
class title_display final : public display
{
public:
	using display::display;
	void draw(bool update, bool force) override
	{
		const bool changed = draw_init();
		invalidated_.clear();
		draw_wrap(update, force, changed);
	}
};

} // namespace

std::unique_ptr<map_screen> make_title_display(CVideo& video)
{
	// Made once per process and kept: a display refers to them to its end.
	static unit_map dummy_umap;
	static config dummy_cfg;
	static gamemap dummy_map(dummy_cfg, "");
	static gamestatus dummy_status(dummy_cfg, 0);
	static std::vector<team> dummy_teams;
	// The game display takes the unit map, status and sides too.
	(void)dummy_umap;
	(void)dummy_status;
	(void)dummy_teams;
	return std::make_unique<title_display>(video, dummy_map, dummy_cfg, dummy_cfg, dummy_cfg);
}

display* as_map_display(map_screen& screen)
{
	return dynamic_cast<display*>(&screen);
}

void redraw_title_display(map_screen& screen)
{
	if(display* d = as_map_display(screen)) {
		d->redraw_everything();
	}
}
