// What a hostile lobby costs a client: the peak memory of a lobby whose game
// list holds one game on a 2000 x 2000 map against the same lobby without it;
// the time to append the 3,000th chat line against the 10th; and the peak
// memory while the client receives three 175 KB frames of 90 MB of empty
// elements (and one that inflates to just under a server's bound) against
// the lobby's. Each case runs in a child process of its own, so its peak is
// its own. Dummy video driver at 1024x768, the data folder's fonts and
// pictures.

#include "bench_support.hpp"

#include "base/binary_paths.hpp"
#include "base/config.hpp"
#include "media/events.hpp"
#include "media/font.hpp"
#include "media/video.hpp"
#include "multiplayer/multiplayer_lobby.hpp"
#include "multiplayer/multiplayer_ui.hpp"
#include "network/network.hpp"
#include "serialization/parser.hpp"
#include "widgets/textbox.hpp"

#include <SDL_timer.h>

#include <malloc.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>

namespace {

long rss_kb(const char* field)
{
	std::ifstream status("/proc/self/status");
	std::string line;
	while(std::getline(status, line)) {
		if(line.rfind(field, 0) == 0) {
			return std::atol(line.c_str() + std::char_traits<char>::length(field));
		}
	}
	return -1;
}

long peak_kb()
{
	return rss_kb("VmHWM:");
}

long current_kb()
{
	return rss_kb("VmRSS:");
}

/** From now on the peak counts from the memory held now. */
void reset_peak()
{
	std::ofstream("/proc/self/clear_refs") << "5";
}

/** Runs @a body in a child process; what it prints is its report. */
void in_child(const std::function<void()>& body)
{
	std::fflush(stdout);
	const pid_t pid = ::fork();
	if(pid == 0) {
		body();
		std::fflush(stdout);
		::_exit(0);
	}
	int status = 0;
	::waitpid(pid, &status, 0);
}

std::string gzip(const std::string& text)
{
	z_stream z{};
	deflateInit2(&z, 9, Z_DEFLATED, 31, 9, Z_DEFAULT_STRATEGY);
	std::string out(deflateBound(&z, text.size()), '\0');
	z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
	z.avail_in = static_cast<uInt>(text.size());
	z.next_out = reinterpret_cast<Bytef*>(out.data());
	z.avail_out = static_cast<uInt>(out.size());
	deflate(&z, Z_FINISH);
	deflateEnd(&z);
	// Not the whole buffer: the children would start with it.
	return out.substr(0, z.total_out);
}

struct lobby_screen
{
	lobby_screen()
	{
		paths = bench::headless_data_paths();
		video.set_mode(1024, 768, 32, 0);
		font::load_font_config();
		game_cfg = bench::read_terrain_config();
		game_cfg.add_child("era")["id"] = "default";
		game_cfg.add_child("multiplayer")["id"] = "duel";
		game_cfg.add_child("multiplayer_hashes")["duel"] = "abc";
	}

	bench::dummy_drivers drivers;
	CVideo video;
	font::manager fonts;
	std::unique_ptr<binary_paths_manager> paths;
	events::event_context context;
	config game_cfg;
};

std::string game_text(int id, const std::string& map)
{
	return "[game]\nid=" + std::to_string(id) + "\nname=\"Game " + std::to_string(id)
		   + "\"\nmp_era=default\nmp_scenario=duel\nhash=abc\nslots=1/2\nmap_data=\"" + map + "\"\n[/game]\n";
}

/** The lobby's browser takes a game list as the server sends it (text), with the large game or without. */
void game_list_case(bool with_large)
{
	in_child([with_large] {
		lobby_screen s;
		std::mt19937 rng(42);
		std::string list = "[gamelist]\n";
		for(int i = 0; i < 10; ++i) {
			list += game_text(i + 1, bench::varied_map(rng, 40, 30, i % 2 == 0));
		}
		if(with_large) {
			list += game_text(11, bench::varied_map(rng, 2000, 2000, false));
		}
		list += "[/gamelist]\n";
		config doc;
		read_kvl_string(doc, list);
		list = std::string();
		malloc_trim(0);
		reset_peak();
		const long before = current_kb();
		const auto start = std::chrono::steady_clock::now();
		mp::gamebrowser browser(s.video, s.game_cfg.child("multiplayer_hashes"));
		browser.set_location(SDL_Rect{20, 70, 816, 480});
		browser.set_game_items(*doc.child("gamelist"), s.game_cfg);
		browser.draw();
		std::printf("game list %-28s peak %7ld KB (before the rows %7ld KB), rows built in %.3f s, %zu rows\n",
			with_large ? "with a 2000x2000 game:" : "without it:", peak_kb(), before, bench::seconds_since(start),
			browser.rows().size());
	});
}

/** Seconds to add and show one chat line once @a before lines came. */
void chat_case()
{
	in_child([] {
		lobby_screen s;
		const auto line = [](int i) { return std::string(240, 'w') + " " + std::to_string(i); };
		const auto time_line_after = [&](int before) {
			double best = 1e9;
			for(int rep = 0; rep < 7; ++rep) {
				mp::lobby_chat chat;
				gui::textbox box(s.video, 833, "", false);
				box.set_wrapping(true);
				box.set_location(SDL_Rect{11, 573, 833, 143});
				chat.init_textbox(box);
				for(int i = 0; i < before; ++i) {
					chat.add_message(0, "speaker", line(i));
					chat.update_textbox(box);
				}
				const auto start = std::chrono::steady_clock::now();
				chat.add_message(0, "speaker", line(before));
				chat.update_textbox(box);
				best = std::min(best, bench::seconds_since(start));
			}
			return best;
		};
		const double tenth = time_line_after(9);
		const double later = time_line_after(2999);
		std::printf("chat line: the 10th %.3f ms, the 3000th %.3f ms (%.2fx)\n", tenth * 1e3, later * 1e3,
			later / tenth);
	});
}

/** Three frames of @a text, gzipped, from a loopback server to a client that has what a lobby has. */
void wide_message_case(const char* what, const std::string& payload)
{
	in_child([&] {
		lobby_screen s;
		const network::manager layer(1, 1);
		const network::message_size_scope bound(network::max_server_message_text);
		const int port = 20000 + static_cast<int>(::getpid() % 20000);
		const network::server_manager server(port);
		const network::connection client = network::connect_blocking("127.0.0.1", port);
		network::connection accepted = 0;
		while(accepted == 0) {
			accepted = network::accept_connection();
			SDL_Delay(1);
		}
		config reply;
		reset_peak();
		const long before = current_kb();
		int refused = 0;
		for(int i = 0; i < 3; ++i) {
			network::send_raw_data(payload.data(), static_cast<int>(payload.size()), accepted);
			for(;;) {
				try {
					if(network::receive_data(reply, client) != 0) {
						break;
					}
				} catch(const config::error&) {
					++refused;
					break;
				}
				SDL_Delay(1);
			}
		}
		SDL_Delay(200);
		std::printf("%-34s frame %zu KB: peak %7ld KB (the lobby's %7ld KB, %ld KB a moment later), %d of 3 refused\n",
			what, payload.size() >> 10, peak_kb(), before, current_kb(), refused);
	});
}

std::string repeated(const std::string& piece, std::size_t bytes)
{
	std::string text;
	text.reserve(bytes + piece.size());
	while(text.size() < bytes) {
		text += piece;
	}
	return text;
}

} // namespace

int main()
{
	game_list_case(false);
	game_list_case(true);
	chat_case();
	const std::string wide = gzip(repeated("[x]\n[/x]\n", std::size_t(90) << 20));
	wide_message_case("90 MB of [x][/x]:", wide);
	const std::string within = gzip(repeated("[x]\n[/x]\n", (std::size_t(16) << 20) - 64));
	wide_message_case("just under 16 MiB of [x][/x]:", within);
	return 0;
}
