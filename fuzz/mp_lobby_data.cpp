// Server documents (KVL text) into the lobby's network handler: chat,
// whispers, whole game lists and their differences with odd "slots", "turn"
// and "map_data", rebuilt into browser rows and the user list, then drawn.
// The first byte picks the preferences that shape the user list. Nothing but
// the network error of an [error] document may come out.

#include "fuzz_screen.hpp"
#include "fuzz_support.hpp"

#include "base/config.hpp"
#include "multiplayer/multiplayer_lobby.hpp"
#include "preferences/general.hpp"
#include "preferences/preferences.hpp"
#include "sides/network_hooks.hpp"
#include "support/terrain_cfg.hpp"
#include "support/terrain_display.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace {

void drop_send(const config&, int, bool) {}

struct world
{
	world()
	{
		fuzz::check(korvane::test::terrain_graphics_cfg().child_count() > 0);
		game_cfg = korvane::test::terrain_graphics_cfg();
		game_cfg.add_child("era")["id"] = "default";
		game_cfg.add_child("multiplayer")["id"] = "duel";
		game_cfg.add_child("multiplayer_hashes")["duel"] = "abc";
		preferences::set("login", "me");
	}
	fuzz::dummy_screen screen{1024, 768};
	const gamemap map{korvane::test::terrain_graphics_cfg(), korvane::test::uniform_map(4, 4)};
	korvane::test::terrain_display disp{screen.video, map};
	config game_cfg;
	sides::send_data_scope sends{drop_send};
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
	static world w;
	if(size == 0) {
		return 0;
	}
	preferences::set_sort_list((data[0] & 1) != 0);
	preferences::set_iconize_list((data[0] & 2) != 0);
	preferences::set("friends", (data[0] & 4) != 0 ? "a,b" : "");
	config doc;
	if(!fuzz::read_kvl_input(doc, data + 1, size - 1)) {
		return 0;
	}
	mp::lobby_chat chat;
	config gamelist;
	mp::lobby lobby(w.disp, w.game_cfg, chat, gamelist);
	try {
		lobby.process_network_data(doc, 1);
		// A list first, so that differences apply; then the document again.
		if(doc.child("gamelist") == nullptr) {
			config list;
			list.add_child("gamelist").add_child("game")["id"] = "1";
			lobby.process_network_data(list, 1);
			lobby.process_network_data(doc, 1);
		}
	} catch(const network::error&) {
		return 0;
	}
	lobby.mp::ui::gamelist_updated(true);
	if(const config* list = gamelist.child("gamelist")) {
		lobby.browser().set_game_items(*list, w.game_cfg);
	}
	lobby.process_event();
	lobby.draw();
	lobby.browser().draw();
	return 0;
}
