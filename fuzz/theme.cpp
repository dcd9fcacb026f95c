// Themes come from the game data and from add-ons. The input is KVL text read
// as a [theme] block (its [resolution] and [partialresolution] children); its
// first [modify] child, which the theme itself ignores, is the change block
// handed to theme::modify. Each input is built at three screen sizes, then
// resized, modified and asked for its elements' locations. Nothing may crash,
// hang or grow without bound; a bad theme may only refuse itself with its
// configuration or validation error.

#include "base/config.hpp"
#include "base/kvl_exception.hpp"
#include "display/reports.hpp"
#include "display/theme.hpp"
#include "fuzz_support.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

SDL_Rect screen(Uint16 w, Uint16 h)
{
	return SDL_Rect{0, 0, w, h};
}

/** The ids the change block names, and the fixed ones. */
std::vector<std::string> asked_ids(const config* changes)
{
	std::vector<std::string> ids{"main-map", "mini-map", "unit-image", "button-endturn", ""};
	if(changes != nullptr) {
		for(const auto child : changes->all_children()) {
			ids.push_back(child.cfg["id"].str());
		}
	}
	return ids;
}

void exercise(const config& cfg, const config* changes, const SDL_Rect& first, const SDL_Rect& second)
{
	theme t(cfg, first);
	t.set_resolution(second);
	if(changes != nullptr) {
		t.modify(*changes);
	}
	for(const std::string& id : asked_ids(changes)) {
		const theme::object& obj = t.object_by_id(id);
		const SDL_Rect& r = obj.location(second);
		// A location never starts beyond the screen's far edge.
		fuzz::check(r.x <= second.w && r.y <= second.h);
	}
	t.main_map_location(second);
	t.mini_map_location(second);
	t.unit_image_location(second);
	for(int i = 0; i < reports::NUM_REPORTS; ++i) {
		if(const theme::status_item* item = t.get_status_item(reports::report_name(static_cast<reports::TYPE>(i)))) {
			item->location(second);
		}
	}
	for(const theme::panel& p : t.panels()) {
		p.location(second);
	}
	t.retitle_menu("button-endturn", "title2");
	t.set_resolution(first);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
	// Bad inputs are logged by the thousand; that only slows the run.
	fuzz::quiet_logs();

	config cfg;
	if(!fuzz::read_kvl_input(cfg, data, size)) {
		return 0;
	}
	const config* changes = cfg.child("modify");
	const SDL_Rect sizes[] = {screen(1024, 768), screen(800, 600), screen(640, 480)};
	for(std::size_t i = 0; i < 3; ++i) {
		try {
			exercise(cfg, changes, sizes[i], sizes[(i + 1) % 3]);
		} catch(const config::error&) {
		} catch(const tkvl_exception&) {
		}
	}
	return 0;
}
