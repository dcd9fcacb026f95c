// The multiplayer screen base, the game browser and the lobby on the dummy
// driver: documents from the server are handed to the screens' handlers,
// sends and sounds are recorded, the clock is the test's.

#include "multiplayer/multiplayer.hpp"
#include "multiplayer/multiplayer_lobby.hpp"
#include "multiplayer/multiplayer_ui.hpp"

#include "base/color_range.hpp"
#include "base/config.hpp"
#include "base/game_config.hpp"
#include "base/log.hpp"
#include "map/map.hpp"
#include "media/events.hpp"
#include "media/font.hpp"
#include "media/key.hpp"
#include "media/sound.hpp"
#include "network/network.hpp"
#include "play/playmp_controller.hpp"
#include "preferences/general.hpp"
#include "preferences/preferences.hpp"
#include "replay/replay.hpp"
#include "serialization/binary_kvl.hpp"
#include "serialization/parser.hpp"
#include "serialization/string_utils.hpp"
#include "server/hostile_peer.hpp"
#include "server/korvaned_process.hpp"
#include "sides/network_hooks.hpp"
#include "sides/team.hpp"
#include "support/display_screen.hpp"
#include "support/pushed_input.hpp"
#include "support/scopes.hpp"
#include "support/screenshot.hpp"
#include "support/scripted_server.hpp"
#include "support/terrain_cfg.hpp"
#include "support/terrain_display.hpp"
#include "support/test_support.hpp"
#include "support/typed_answers.hpp"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

using korvane::test::kvl;
using korvane::test::terrain_display;
using korvane::test::terrain_graphics_cfg;
using korvane::test::typing;
using korvane::test::uniform_map;

// Documents sent through the fixture's recorder, or through send_as_lobby_player, gather here in
// order. The vector is global and outlives a test, so SetUp empties it, and the tests that loop
// over rows and look at it empty it again before each row; otherwise sent[0] or a size check would
// see the row before.
std::vector<config> sent;
// Stands in for the game's transport. The connection and the compression flag are dropped, so a
// test that records through it can judge what was sent, but not to whom. The document is copied,
// since the checks run after the sender has returned.
void record_send(const config& cfg, int, bool)
{
	sent.push_back(cfg);
}

/** The local game data: terrain, one era, one scenario and its hash. */
config local_game_config()
{
	config cfg = terrain_graphics_cfg();
	// The ids appended here are what the game lists below refer to: mp_era=default reads as
	// "Default Era", mp_scenario=duel as "Duel", and hash=abc matches the stored hash. A game
	// listed with another id shows as unknown, and one of this scenario with another hash as a
	// remote scenario.
	cfg.append(kvl("[era]\nid=default\nname=Default Era\n[/era]\n"
				   "[multiplayer]\nid=duel\nname=Duel\n[/multiplayer]\n"
				   "[multiplayer_hashes]\nduel=abc\n[/multiplayer_hashes]\n"));
	return cfg;
}

// Holds all that a lobby works on, so that tests can prepare the chat and the game list before a
// lobby exists and read them after it has handled a document. The order of the members matters:
// sounds is declared before sound_scope, whose callback appends to it, so on destruction the scope
// ends while the vector still stands.
class lobby_screen : public korvane::test::display_screen
{
protected:
	void SetUp() override
	{
		display_screen::SetUp();
		// The display comes after the base SetUp and TearDown resets it before the base's own, so
		// it exists only while the base fixture has the screen ready.
		disp = std::make_unique<terrain_display>(video, map);
		sent.clear();
		// The pace, in milliseconds, at which differences of the game list may rebuild the rows.
		// The tests that wait for a rebuild move the clock by 2100 to get past it; raising this
		// value means raising those steps too.
		game_config::lobby_refresh = 2000;
		// The player's own name. It decides which user row counts as the player's, which chat line
		// is a highlight ("hi me"), the sender of a typed message, and which name Tab does not
		// complete.
		preferences::set("login", "me");
	}
	void TearDown() override
	{
		disp.reset();
		display_screen::TearDown();
	}

	// Each call gives a new screen over the same chat and gamelist members. A test that makes
	// several lobbies therefore carries the history and the list from one to the next unless it
	// resets them.
	std::unique_ptr<mp::lobby> make_lobby() { return std::make_unique<mp::lobby>(*disp, game_cfg, chat, gamelist); }
	/** Wraps @a box and puts it where the lobby's chat box stands. */
	static void as_chat_box(gui::textbox& box)
	{
		box.set_wrapping(true);
		box.set_location(SDL_Rect{10, 500, 600, 140});
	}

	const gamemap map{terrain_graphics_cfg(), uniform_map(6, 6)};
	std::unique_ptr<terrain_display> disp;
	config game_cfg = local_game_config();
	mp::lobby_chat chat;
	config gamelist;
	sides::send_data_scope sends{record_send};
	std::vector<std::string> sounds;
	sound::ui_sound_scope sound_scope{[this](const sound::sound_call& c) { sounds.push_back(c.files); }};
};

// The chat history

TEST_F(lobby_screen, chat_keeps_1024_messages_and_the_shown_count_in_step)
{
	// The fixture's history, never shown in a box: the count stays 0.
	for(int i = 0; i < 1025; ++i) {
		// 1025 messages are one more than the history keeps, so the first is dropped. As no box
		// has shown it, the shown count has nothing to give back and must stay at 0, not step
		// below it.
		chat.add_message(0, "u", std::to_string(i));
	}
	EXPECT_EQ(chat.messages().size(), 1024u);
	EXPECT_EQ(chat.shown(), 0u);
	// A box that showed everything: the drop of the oldest lowers the count.
	mp::lobby_chat shown;
	for(int i = 0; i < 1024; ++i) {
		// Fills the history to exactly its limit with "0" to "1023", so that init_textbox shows
		// all 1024 and the next message is the first to push one out.
		shown.add_message(0, "u", std::to_string(i));
	}
	gui::textbox box(video, 100, "", false);
	box.set_wrapping(true);
	shown.init_textbox(box);
	EXPECT_EQ(shown.shown(), 1024u);
	// Message "1024" pushes out "0", which the box had shown, so the count falls from 1024 to 1023
	// while the history stays at 1024. The gap of one is the new message, and update_textbox adds
	// just that one. A count left at 1024 would make the box believe that nothing new had come.
	shown.add_message(0, "u", "1024");
	EXPECT_EQ(shown.messages().size(), 1024u);
	EXPECT_EQ(shown.messages().front().text, "1");
	EXPECT_EQ(shown.shown(), 1023u);
	shown.update_textbox(box);
	EXPECT_EQ(shown.shown(), 1024u);
	const std::string lines = box.text();
	// The last nine characters are exactly one formatted line: "<u> ", four digits and the line
	// break. The check after it, that the first and the last place of "<u> 1024" are the same,
	// shows that the line was added once and not twice.
	EXPECT_EQ(lines.substr(lines.size() - 9), "<u> 1024\n");
	EXPECT_EQ(lines.find("<u> 1024"), lines.rfind("<u> 1024"));
}

TEST_F(lobby_screen, the_chat_box_holds_what_the_history_holds)
{
	gui::textbox box(video, 600, "", false);
	as_chat_box(box);
	chat.init_textbox(box);
	// Lines as long as an honest server relays, far more than the history keeps.
	for(int i = 0; i < 3000; ++i) {
		// The box is updated after each message, so it goes through the whole run of filling up,
		// reaching the limit and then losing an old line for each new one, about 2000 times over.
		chat.add_message(0, "speaker" + std::to_string(i % 7), std::string(240, 'w') + " " + std::to_string(i));
		chat.update_textbox(box);
	}
	// One message far longer than anybody types: cut, name and text.
	chat.add_message(0, std::string(300, 'n'), std::string(200000, 'z'));
	chat.update_textbox(box);
	ASSERT_EQ(chat.messages().size(), mp::lobby_chat::max_messages);
	// The mark of a cut comes on top of the limit: a text kept at max_message_chars is stored
	// three characters longer, with "..." at its end, and a name likewise.
	EXPECT_EQ(chat.messages().back().text, std::string(mp::lobby_chat::max_message_chars, 'z') + "...");
	EXPECT_EQ(chat.messages().back().user, std::string(mp::lobby_chat::max_name_chars, 'n') + "...");

	std::string history;
	for(const mp::lobby_chat::message& m : chat.messages()) {
		history += mp::lobby_chat::format_message(m);
	}
	// The box must hold precisely the formatted lines of the messages still kept. This fails if a
	// dropped message leaves its text in the box, or if the removal takes a character too many
	// from the line after it.
	EXPECT_EQ(box.text(), history);
	// After so many additions and removals the view still stands at its end, so a reader who was
	// at the newest line stays there.
	EXPECT_EQ(box.get_position(), box.get_max_position());
	// Laid out as a box that showed the history from the start.
	gui::textbox fresh(video, 600, "", false);
	as_chat_box(fresh);
	chat.init_textbox(fresh);
	// The lines a box renders while it has no scroll bar yet are wider: both laid out again at the width they
	// share now.
	for(gui::textbox* b : {&box, &fresh}) {
		b->set_wrapping(false);
		b->set_wrapping(true);
	}
	EXPECT_EQ(box.get_max_position(), fresh.get_max_position());
	EXPECT_EQ(box.position_ys(), fresh.position_ys());
}

TEST_F(lobby_screen, the_chat_box_costs_what_it_shows_not_what_it_holds)
{
	// Pictures of a thousand long messages would take hundreds of MB; the
	// box keeps the text of them all and the pictures of those in view, and
	// the text cache, as large as the multiplayer screens make it, a bounded
	// part of the rest.
	font::set_text_cache_mode(false);
	// Taken after the cache mode is set and before any box exists, so that the cost of an empty
	// box can be told in the failure message below. The limit itself does not depend on it.
	const std::size_t before = korvane::test::heap_in_use();
	gui::textbox empty(video, 600, "", false);
	as_chat_box(empty);
	mp::lobby_chat quiet;
	quiet.init_textbox(empty);
	empty.draw();
	const std::size_t empty_box = korvane::test::heap_in_use();

	// Long messages, and longer ones than a chat line takes, as a hostile
	// server sends them: those are cut to the longest the chat keeps.
	for(const std::size_t length : {std::size_t(500), mp::lobby_chat::max_message_chars + 100}) {
		SCOPED_TRACE(length);
		const std::size_t start = korvane::test::heap_in_use();
		{
			// The box and its history live in this inner block, so they are gone before the next
			// length takes its own starting value. The second length then does not pay for the
			// first.
			gui::textbox box(video, 600, "", false);
			as_chat_box(box);
			mp::lobby_chat talk;
			talk.init_textbox(box);
			for(int i = 0; i < 3000; ++i) {
				std::string words;
				while(words.size() < length) {
					words += "word" + std::to_string(i % 97) + " ";
				}
				// The text is built a little past the wanted length and cut to it, so each message
				// is exactly that long. The words repeat with i % 97 and the names with i % 7, so
				// neighbouring lines differ and their pictures cannot all be one.
				talk.add_message(0, "speaker" + std::to_string(i % 7), words.substr(0, length));
				talk.update_textbox(box);
			}
			// A length of max_message_chars + 100 is stored as max_message_chars + 3: the cut text
			// and its "...". A length within the limit is stored unchanged.
			EXPECT_EQ(talk.messages().back().text.size(), std::min(length, mp::lobby_chat::max_message_chars)
															  + (length > mp::lobby_chat::max_message_chars ? 3 : 0));
			// Drawing at the end, in the middle and at the start makes the box render three
			// distant parts of its text. Pictures kept after they scroll out of view would add up
			// here, before the heap is read.
			box.draw();
			box.set_position(box.get_max_position() / 2);
			box.draw();
			box.set_position(0);
			box.draw();
			// Both values are made signed before the subtraction. The heap may have shrunk since
			// the start, and an unsigned difference would then wrap round to a huge number and
			// fail the limit.
			const long long grown =
				static_cast<long long>(korvane::test::heap_in_use()) - static_cast<long long>(start);
			EXPECT_LT(grown, 20ll << 20) << "bytes; an empty box took " << (empty_box - before);
			EXPECT_EQ(box.get_position(), 0u);
		}
	}
	font::set_text_cache_mode(true);
}

TEST(lobby_chat, formats_emotes_inside_one_pair_of_brackets)
{
	// The rows compare whole lines, so the time stamp, which would change from run to run, is
	// switched off.
	preferences::set("chat_timestamp", "no");
	struct row
	{
		std::string user, text, line;
	} rows[] = {
		{"ann", "hello", "<ann> hello\n"},
		{"ann", "/me waves", "<ann waves>\n"},
		{"whisper: bob", "psst", "<whisper: bob> psst\n"},
		{"", "ann anna", "<> ann anna\n"},
	};
	// For "/me waves" the name moves inside the brackets with the rest of the text, giving "<ann
	// waves>". The last row has no user and a text that begins with a name: it must stay an
	// ordinary line with empty brackets and not be taken for an emote.
	for(const row& r : rows) {
		EXPECT_EQ(mp::lobby_chat::format_message({0, r.user, r.text}), r.line) << r.text;
	}
}

TEST(mp_helpers, check_response_and_colour_names)
{
	struct row
	{
		network::connection conn;
		const char* reply;
		const char* error; // null: no throw
	} rows[] = {
		{0, "", "Connection timed out"},
		{3, "[error]\nmessage=Incorrect password.\n[/error]\n", "Incorrect password."},
		{3, "[join_game]\n[/join_game]\n", nullptr},
	};
	// Connection 0 stands for no answer, so the reply is not looked at and the error is a
	// time-out. A reply with [error] throws its message, and any other reply passes. The error
	// carries connection 0 even where the reply came on connection 3.
	for(const row& r : rows) {
		try {
			mp::check_response(r.conn, kvl(r.reply));
			// Reached only when nothing was thrown, so a row that names an error fails here. The
			// ASSERT in the handler covers the opposite case, an error in a row that expects none.
			EXPECT_EQ(r.error, nullptr) << r.reply;
		} catch(const network::error& e) {
			ASSERT_NE(r.error, nullptr) << e.message;
			EXPECT_EQ(e.message, r.error);
			EXPECT_EQ(e.connection, 0);
		}
	}
	const auto saved = game_config::color_range_names;
	// The function takes an index from 0 while the table's keys count from "1": index 0 reads key
	// "1", and index 8 reads key "9". With "9" erased the name becomes "Invalid Color", but the
	// markup in front still comes from the colour range of side 9.
	game_config::color_range_names["1"] = translatable_string(std::string("Red"));
	game_config::color_range_names.erase("9");
	EXPECT_EQ(mp::get_color_string(0), font::readable_markup(team::side_colour_range(1).mid()) + "Red");
	EXPECT_EQ(mp::get_color_string(8), font::readable_markup(team::side_colour_range(9).mid()) + "Invalid Color");
	// The real names go back before the contrast loop, which is about the colours as the game
	// shows them, and before later tests, since the table is global.
	game_config::color_range_names = saved;
	// Each colour's name, in its colour, stands out on the colour buttons and on a selected row.
	for(int side = 0; side < 9; ++side) {
		const std::string text = mp::get_color_string(side);
		unsigned r = 0, g = 0, b = 0;
		// Reads the colour back from the markup in front of the name, such as "<0,191,255>", and
		// packs it below as red, green and blue bytes, here 0x00BFFF, the form contrast_ratio
		// takes. The ASSERT stops the test before unread values could be judged.
		ASSERT_EQ(std::sscanf(text.c_str(), "<%u,%u,%u>", &r, &g, &b), 3) << text;
		for(const rgb_color backdrop : {font::backdrop_button, font::backdrop_selection}) {
			EXPECT_GE(contrast_ratio(r << 16 | g << 8 | b, backdrop), 3.0) << text;
		}
	}
}

// The user list

TEST(user_list, orders_me_friends_the_selected_game_then_the_rest)
{
	using u = mp::user_info;
	auto make = [](const char* name, u::user_relation rel, u::user_state st) {
		u info;
		info.name = name;
		info.relation = rel;
		info.state = st;
		return info;
	};
	struct row
	{
		u a, b;
		bool less;
	} rows[] = {
		{make("zed", u::ME, u::GAME), make("amy", u::FRIEND, u::LOBBY), true},
		{make("amy", u::FRIEND, u::SEL_GAME), make("zed", u::ME, u::LOBBY), false},
		{make("zed", u::FRIEND, u::LOBBY), make("amy", u::FRIEND, u::GAME), true},
		{make("amy", u::FRIEND, u::GAME), make("bob", u::FRIEND, u::GAME), true},
		{make("zed", u::FRIEND, u::SEL_GAME), make("amy", u::NEUTRAL, u::SEL_GAME), true},
		{make("zed", u::NEUTRAL, u::SEL_GAME), make("amy", u::NEUTRAL, u::LOBBY), true},
		{make("amy", u::IGNORED, u::SEL_GAME), make("bob", u::NEUTRAL, u::SEL_GAME), false},
		{make("zed", u::NEUTRAL, u::GAME), make("amy", u::IGNORED, u::LOBBY), true},
		{make("zed", u::NEUTRAL, u::LOBBY), make("amy", u::NEUTRAL, u::GAME), true},
		{make("ab", u::NEUTRAL, u::LOBBY), make("abc", u::NEUTRAL, u::LOBBY), true},
		{make("B", u::NEUTRAL, u::LOBBY), make("a", u::NEUTRAL, u::LOBBY), true},
		{make("same", u::NEUTRAL, u::LOBBY), make("same", u::NEUTRAL, u::LOBBY), false},
	};
	// The relation is weighed first, then where the user is, then the name. Among friends, zed in
	// the lobby comes before amy in a game. An ignored amy comes after a neutral bob although her
	// name is smaller and both are in the selected game. Names compare by character code, so "B"
	// comes before "a", and equal entries give false, which a sort needs from its comparison.
	for(const row& r : rows) {
		EXPECT_EQ(mp::user_less(r.a, r.b), r.less) << r.a.name << " " << r.b.name;
	}
}

// Users in the server's order, which is no sorted order, so a test can tell whether sorting took
// place. Ann is in the listed game 7, while bob's game 9 is not in the list at all; both cases
// must give a row. Five users and one game are the counts that the tests of differences start
// from.
const char* const users_list = "[gamelist]\n[game]\nid=7\nname=G\n[/game]\n[/gamelist]\n"
							   "[user]\nname=zed\navailable=yes\n[/user]\n"
							   "[user]\nname=ann\navailable=no\ngame_id=7\nlocation=Ann vs Zed\n[/user]\n"
							   "[user]\nname=me\navailable=yes\n[/user]\n"
							   "[user]\nname=bob\navailable=no\ngame_id=9\nlocation=H\n[/user]\n"
							   "[user]\nname=pal\navailable=yes\n[/user]\n";

// Joins the fields of each row with "=", which lets an icon column and a name be compared as one
// string such as "&misc/status-self.png=me". The separator is added only once the row has some
// text, so an empty first field would leave no trace.
std::vector<std::string> menu_rows(gui::menu& m)
{
	std::vector<std::string> rows;
	for(unsigned i = 0; i < m.number_of_items(); ++i) {
		std::string row;
		for(const std::string& f : m.item_at_position(i).fields) {
			row += (row.empty() ? "" : "=") + f;
		}
		rows.push_back(row);
	}
	return rows;
}

TEST_F(lobby_screen, user_rows_follow_sort_list_and_iconize_list)
{
	preferences::add_friend("pal");
	struct row
	{
		bool sort, icons;
		std::vector<std::string> names;
		std::vector<std::string> items;
	} rows[] = {
		{false, false, {"zed", "ann", "me", "bob", "pal"},
			{"zed", "<0,191,255>ann (Ann vs Zed)", "me", "#bob (H)", "pal"}},
		{true, false, {"me", "pal", "ann", "zed", "bob"},
			{"me", "pal", "<0,191,255>ann (Ann vs Zed)", "zed", "#bob (H)"}},
		{true, true, {"me", "pal", "ann", "zed", "bob"},
			{"&misc/status-self.png=me", "&misc/status-friend.png=pal",
				"&misc/status-neutral.png=<0,191,255>ann (Ann vs Zed)", "&misc/status-neutral.png=zed",
				"&misc/status-neutral.png=#bob (H)"}},
	};
	for(const row& r : rows) {
		preferences::set_sort_list(r.sort);
		preferences::set_iconize_list(r.icons);
		gamelist = kvl(users_list);
		auto lobby = make_lobby();
		// The selected game must be set before the rows are built, because it decides both order
		// and markup. With game 7 selected, ann is coloured and, when sorted, stands before zed,
		// who is in the lobby; bob, in another game, is marked with "#" and comes last.
		lobby->set_selected_game("7");
		// The qualified name calls the version of mp::ui itself, without virtual dispatch, so the
		// rows follow the selection made above.
		lobby->mp::ui::gamelist_updated(true);
		EXPECT_EQ(lobby->user_names(), r.names) << r.sort << r.icons;
		EXPECT_EQ(menu_rows(lobby->user_menu()), r.items) << r.sort << r.icons;
	}
}

TEST_F(lobby_screen, the_user_list_sounds_arrivals_and_departures)
{
	auto lobby = make_lobby();
	// Drops whatever sound was made before this point, so that the comparison below covers the
	// four calls alone.
	sounds.clear();
	lobby->set_user_list({"a", "b"}, false);
	lobby->set_user_list({"a"}, false);
	// The list changes from a to b: one user left and one came, the size is the same, and no sound
	// follows. Growing from none to two gave the arrival sound and shrinking to one the departure.
	// The last call grows the list again, but its flag asks for silence.
	lobby->set_user_list({"b"}, false);
	lobby->set_user_list({"a", "b", "c"}, true);
	EXPECT_EQ(sounds, (std::vector<std::string>{"arrive.wav", "leave.wav"}));
}

// The network dispatch

TEST_F(lobby_screen, documents_from_the_server_reach_their_handlers)
{
	preferences::add_friend("pal");
	preferences::add_ignore("troll");
	preferences::set("chat_timestamp", "no");
	struct row
	{
		const char* document;
		const char* chat_tail; // the last chat line, "" for none
		const char* sound;
	} rows[] = {
		{"[message]\nsender=zed\nmessage=hi all\n[/message]\n", "<zed> hi all\n", "chat-1.ogg,chat-2.ogg,chat-3.ogg"},
		{"[message]\nsender=zed\nmessage=hi me\n[/message]\n", "<zed> hi me\n", "chat-highlight.ogg"},
		{"[message]\nsender=pal\nmessage=yo\n[/message]\n", "<pal> yo\n", "chat-friend.ogg"},
		{"[message]\nsender=server\nmessage=motd\n[/message]\n", "<server> motd\n", "receive.wav"},
		{"[whisper]\nsender=pal\nmessage=psst\n[/whisper]\n", "<whisper: pal> psst\n", "chat-highlight.ogg"},
		{"[message]\nsender=troll\nmessage=spam\n[/message]\n", "", ""},
	};
	for(const row& r : rows) {
		// Each row gets a history, a list and a screen of its own, so the message count is 1 for
		// that document alone and no earlier line can satisfy the check.
		mp::lobby_chat fresh;
		config list;
		mp::lobby screen(*disp, game_cfg, fresh, list);
		sounds.clear();
		screen.process_network_data(kvl(r.document), 1);
		// A message from an ignored user must leave nothing behind, neither a line in the history
		// nor a sound.
		if(*r.chat_tail == '\0') {
			EXPECT_TRUE(fresh.messages().empty()) << r.document;
			EXPECT_TRUE(sounds.empty()) << r.document;
			continue;
		}
		ASSERT_EQ(fresh.messages().size(), 1u) << r.document;
		EXPECT_EQ(mp::lobby_chat::format_message(fresh.messages().back()), r.chat_tail);
		// One document makes one sound call. The three names in the first row are a single call
		// with a comma-separated list, not three sounds.
		EXPECT_EQ(sounds, std::vector<std::string>{r.sound}) << r.document;
	}
	auto lobby = make_lobby();
	try {
		// An [error] document leaves process_network_data as a network::error with connection 0,
		// although it came in on connection 1.
		lobby->process_network_data(kvl("[error]\nmessage=go away\n[/error]\n"), 1);
		ADD_FAILURE() << "no error";
	} catch(const network::error& e) {
		EXPECT_EQ(e.message, "go away");
		EXPECT_EQ(e.connection, 0);
	}
}

TEST_F(lobby_screen, game_list_differences_wait_for_a_list_and_rebuild_paced)
{
	auto lobby = make_lobby();
	const config add_user = kvl("[gamelist_diff]\n[insert_child]\nindex=1\n[user]\nname=new\n[/user]\n"
								"[/insert_child]\n[/gamelist_diff]\n");
	// A difference describes a change to a list. With none received yet there is nothing to apply
	// it to, so it is dropped: no update is left pending, and the list stays empty instead of
	// starting with one stray user.
	lobby->process_network_data(add_user, 1);
	EXPECT_FALSE(lobby->gamelist_update_pending());
	EXPECT_TRUE(gamelist.empty());

	lobby->process_network_data(kvl(users_list), 1);
	// A whole list rebuilds the rows at once, without waiting for the refresh time. It also starts
	// that time, which is why the difference that follows has to wait.
	EXPECT_EQ(lobby->user_names().size(), 5u);
	EXPECT_EQ(lobby->browser().rows().size(), 1u);
	ASSERT_TRUE(sounds.size() >= 1);
	EXPECT_EQ(sounds.back(), "arrive.wav");

	lobby->process_network_data(add_user, 1);
	EXPECT_TRUE(lobby->gamelist_update_pending());
	// The data and the rows part here: the new user is in gamelist at once, making six, while the
	// menu still shows five until the paced rebuild. Code that reads both must expect them to
	// differ for a while.
	EXPECT_EQ(gamelist.get_children("user").size(), 6u);
	EXPECT_EQ(lobby->user_names().size(), 5u);
	// Not before lobby_refresh ms have passed since the list came.
	lobby->process_network();
	EXPECT_TRUE(lobby->gamelist_update_pending());
	clock.now += 2100;
	lobby->process_network();
	EXPECT_FALSE(lobby->gamelist_update_pending());
	EXPECT_EQ(lobby->user_names().size(), 6u);
	EXPECT_TRUE(sent.empty());

	// A difference that does not fit asks for a new list once, and still marks the list stale.
	lobby->process_network_data(kvl("[gamelist_diff]\n[change_child]\nindex=40\n[user]\n[/user]\n"
									"[/change_child]\n[/gamelist_diff]\n"),
		1);
	// Index 40 does not exist in a list of six users, so the lobby can no longer trust its copy to
	// match the server's. It answers with a single [refresh_lobby] and leaves the rows marked for
	// an update.
	ASSERT_EQ(sent.size(), 1u);
	EXPECT_TRUE(sent[0].child("refresh_lobby") != nullptr);
	EXPECT_TRUE(lobby->gamelist_update_pending());
}

// The chat line

TEST_F(lobby_screen, a_debug_log_of_typing_in_the_chat_line_holds_none_of_it)
{
	// Every domain at debug, as --log-debug=all sets them; the scopes keep pointers to the names.
	const std::vector<std::string> domains = utils::split(lg::list_log_domains(), ',');
	std::vector<std::unique_ptr<korvane::test::severity_scope>> debug;
	for(const std::string& domain : domains) {
		debug.push_back(std::make_unique<korvane::test::severity_scope>(domain.c_str(), 3));
	}
	auto lobby = make_lobby();
	lobby->draw();
	// The text cache's count of lookups is process-wide: its line every thousand must not fall here by the
	// earlier tests' count.
	font::text_cache::clear();
	const korvane::test::captured_log log;
	const std::string typed = "/query Sesame7 hush";
	for(const char c : typed) {
		// The character travels twice in the event, as key symbol and as Unicode value, and each
		// press is followed by its release and by a pump. This is the whole way a real key takes,
		// so logging at any step of it would show up in the captured log.
		korvane::test::push_key(static_cast<SDLKey>(c), KMOD_NONE, static_cast<Uint16>(c), true);
		korvane::test::push_key(static_cast<SDLKey>(c), KMOD_NONE, static_cast<Uint16>(c), false);
		events::pump();
	}
	// Shows that the keys arrived. Without this check, an empty log could simply mean that no
	// event was ever handled.
	ASSERT_EQ(lobby->entry_box().text(), typed) << "the keys did not reach the chat line";
	// Not a line per key, not even one that leaves the key out: their order and count would tell the text.
	EXPECT_EQ(log.str(), "");
	// The opposite proof: a debug line written on purpose must be captured. If the severity or the
	// capture were not in force, the empty log above would pass without meaning anything.
	DBG_LOG(lg::log_domain_general) << "typed\n";
	EXPECT_EQ(log.str(), "debug general: typed\n") << "the log was not taken";
}

TEST_F(lobby_screen, enter_speaks_the_line_and_tab_completes_names)
{
	preferences::set("chat_timestamp", "no");
	gamelist = kvl("[user]\nname=alice\n[/user]\n[user]\nname=alfred\n[/user]\n[user]\nname=bob\n[/user]\n"
				   "[user]\nname=me\n[/user]\n");
	auto lobby = make_lobby();
	// Hands the key to the lobby directly, without the event queue, so each call is finished when
	// it returns and the box can be read at once.
	auto key = [&](SDLKey k) {
		SDL_KeyboardEvent e{};
		e.type = SDL_KEYDOWN;
		e.keysym.sym = k;
		lobby->handle_key_event(e);
	};
	// Enter on an empty line must send nothing.
	key(SDLK_RETURN);
	EXPECT_TRUE(sent.empty());

	// A completed name at the start of the line addresses somebody and gets a colon, "bob: ".
	// Further along it is only a word of the sentence, so "hi b" becomes "hi bob " with just a
	// space.
	lobby->entry_box().set_text("b");
	key(SDLK_TAB);
	EXPECT_EQ(lobby->entry_box().text(), "bob: ");
	lobby->entry_box().set_text("hi b");
	key(SDLK_TAB);
	EXPECT_EQ(lobby->entry_box().text(), "hi bob ");
	// "al" fits both alice and alfred, which share nothing beyond it, so the line stays as typed.
	// The candidates are put in the chat as a message with an empty user, in alphabetical order
	// and not in the order of the list.
	lobby->entry_box().set_text("al");
	key(SDLK_TAB);
	EXPECT_EQ(lobby->entry_box().text(), "al");
	ASSERT_FALSE(chat.messages().empty());
	EXPECT_EQ(chat.messages().back().user, "");
	EXPECT_EQ(chat.messages().back().text, "alfred alice");
	// The one name that begins with "m" is the player's own, and that is not offered.
	lobby->entry_box().set_text("m");
	key(SDLK_TAB);
	EXPECT_EQ(lobby->entry_box().text(), "m");

	lobby->entry_box().set_text("hello");
	// Enter on the keypad acts like Return: the box is emptied and one [message] goes out. The
	// line also appears in the player's own chat box straight away, without waiting for anything
	// from the server.
	key(SDLK_KP_ENTER);
	EXPECT_EQ(lobby->entry_box().text(), "");
	ASSERT_EQ(sent.size(), 1u);
	const config* msg = sent[0].child("message");
	ASSERT_TRUE(msg != nullptr);
	EXPECT_EQ((*msg)["message"].str(), "hello");
	EXPECT_EQ((*msg)["sender"].str(), "me");
	EXPECT_EQ(chat.messages().back().text, "hello");
	EXPECT_NE(lobby->chat_box().text().find("<me> hello"), std::string::npos);
}

// The game browser

struct row_case
{
	const char* game;
	const char* summary;
	const char* status;
	unsigned vacant, turn;
	bool started, verified, observers;
	const char* vision;
	const char* timer;
};

TEST_F(lobby_screen, browser_rows_from_the_game_list)
{
	const std::string map_text = uniform_map(4, 3);
	config map_game;
	map_game["map_data"] = map_text;
	const std::string map_attr = "map_data=\"" + map_text + "\"\n";
	const row_case cases[] = {
		{"mp_era=default\nmp_scenario=duel\nhash=abc\nslots=2/4\nobserver=no\n", "Default Era - ??x?? Duel",
			"Vacant Slots: 2/4", 2, 0, false, true, false, "none", ""},
		{"mp_era=default\nmp_scenario=duel\nhash=xyz\nslots=1/2\npassword=yes\nmp_fog=yes\nmp_shroud=yes\n",
			"Default Era - ??x?? Duel - Remote scenario", "Vacant Slot: 1/2 (Password Required)", 1, 0, false, false,
			true, "Fog/Shroud", ""},
		{"mp_era=ancient\nmp_scenario=lost\nslots=0/2\nturn=3/20\nmp_shroud=yes\n",
			"Unknown era: ancient - ??x?? Unknown scenario: lost", "Turn 3/20", 0, 3, true, false, true, "Shroud", ""},
		{"mp_scenario=duel\nhash=abc\nslots=x\nturn=5\nsavegame=yes\nmp_countdown=yes\nmp_countdown_init_time=300\n"
		 "mp_countdown_turn_bonus=40\nmp_countdown_action_bonus=yes\n",
			"Unknown era - ??x?? Duel - Reloaded game", "Turn 5", 0, 0, true, false, true, "none", "300 / +40 yes"},
		{"", "Unknown era - ??x?? Unknown scenario", "", 0, 0, false, false, true, "none", ""},
	};
	// The games are listed in the order of cases, and three with map data follow, so rows 0 to 4
	// match the table and rows 5, 6 and 7 are the good map, the refused map and the broken header.
	std::string list_text = "[gamelist]\n";
	for(const row_case& c : cases) {
		list_text += std::string("[game]\n") + c.game + "[/game]\n";
	}
	list_text += "[game]\nmp_era=default\nmp_scenario=duel\nhash=abc\n" + map_attr + "slots=1/2\n[/game]\n";
	list_text += "[game]\nmp_era=default\nmp_scenario=duel\nhash=abc\nmap_data=\"bad\"\nslots=1/2\n[/game]\n";
	list_text += "[game]\nmp_era=default\nmp_scenario=duel\nhash=abc\nmap_data=\"usage\xf0map\n\nGg, Gg\n\"\n[/game]\n";
	list_text += "[/gamelist]\n";
	const config list = kvl(list_text);

	mp::gamebrowser browser(video, game_cfg.child("multiplayer_hashes"));
	browser.set_location(SDL_Rect{20, 70, 816, 480});
	browser.set_game_items(*list.child("gamelist"), game_cfg);
	const auto& rows = browser.rows();
	ASSERT_EQ(rows.size(), 8u);
	for(std::size_t i = 0; i < 5; ++i) {
		const row_case& c = cases[i];
		const auto& r = rows[i];
		EXPECT_EQ(r.summary, c.summary) << i;
		EXPECT_EQ(r.status, c.status) << i;
		EXPECT_EQ(r.vacant_slots, c.vacant) << i;
		EXPECT_EQ(r.current_turn, c.turn) << i;
		EXPECT_EQ(r.started, c.started) << i;
		EXPECT_EQ(r.verified, c.verified) << i;
		EXPECT_EQ(r.observers_allowed, c.observers) << i;
		EXPECT_EQ(r.vision, c.vision) << i;
		EXPECT_EQ(r.timer, c.timer) << i;
		EXPECT_TRUE(r.minimap.null()) << i;
	}
	EXPECT_EQ(rows[5].summary, "Default Era - 4x3 Duel");
	EXPECT_EQ(rows[5].size_text, "4x3");
	EXPECT_TRUE(rows[5].verified);
	ASSERT_FALSE(rows[5].minimap.null());
	EXPECT_LE(rows[5].minimap->w, 90);
	// A preview fits a square of 90 pixels, whatever the shape of the map.
	EXPECT_LE(rows[5].minimap->h, 90);
	// A map the reader refuses: no size, not verified, the rows after it go on.
	EXPECT_EQ(rows[6].summary, "Default Era Duel");
	EXPECT_FALSE(rows[6].verified);
	// Nor a header that is no KVL.
	EXPECT_EQ(rows[7].summary, "Default Era Duel");
	EXPECT_FALSE(rows[7].verified);

	// Without hashes no row is remote.
	mp::gamebrowser no_hashes(video, nullptr);
	// Row 1 carries the hash xyz, which made it a remote scenario above. Without a table of hashes
	// there is nothing to compare it with, so the same game shows without that remark.
	no_hashes.set_game_items(*list.child("gamelist"), game_cfg);
	EXPECT_EQ(no_hashes.rows()[1].summary, "Default Era - ??x?? Duel");
}

TEST_F(lobby_screen, a_map_larger_than_games_are_played_on_shows_as_illegal)
{
	const struct
	{
		int w, h;
		bool legal;
	} cases[] = {
		{1000, 2, true},
		{2, 1000, true},
		{1000, 1000, true},
		{1001, 2, false},
		{2, 1001, false},
		{2000, 2000, false},
	};
	config list;
	config& games = list.add_child("gamelist");
	// The limit holds for each side on its own: 1000 by 1000 is legal, while 1001 by 2, with far
	// fewer hexes, is not.
	for(const auto& c : cases) {
		config& g = games.add_child("game");
		g["mp_era"] = "default";
		g["mp_scenario"] = "duel";
		g["hash"] = "abc";
		g["slots"] = "1/2";
		g["map_data"] = uniform_map(c.w, c.h);
	}
	mp::gamebrowser browser(video, game_cfg.child("multiplayer_hashes"));
	browser.set_location(SDL_Rect{20, 70, 816, 480});
	// The second time from the previews of the first.
	for(int pass = 0; pass < 2; ++pass) {
		browser.set_game_items(*list.child("gamelist"), game_cfg);
		const auto& rows = browser.rows();
		ASSERT_EQ(rows.size(), std::size(cases));
		for(std::size_t i = 0; i < rows.size(); ++i) {
			const auto& c = cases[i];
			const std::string size = std::to_string(c.w) + "x" + std::to_string(c.h);
			SCOPED_TRACE(size + " pass " + std::to_string(pass));
			EXPECT_EQ(rows[i].verified, c.legal);
			EXPECT_EQ(rows[i].summary, c.legal ? "Default Era - " + size + " Duel" : "Default Era Duel");
			ASSERT_EQ(rows[i].minimap.null(), !c.legal);
			if(c.legal) {
				EXPECT_LE(rows[i].minimap->w, 90);
				EXPECT_LE(rows[i].minimap->h, 90);
			}
		}
	}
	// The largest board a game is played on, drawn at the preview's size.
	EXPECT_EQ(browser.rows()[2].minimap->w, 67);
	EXPECT_EQ(browser.rows()[2].minimap->h, 90);
	// Three legal maps give three previews over both passes. The second pass builds none, and the
	// refused maps do not count.
	EXPECT_EQ(browser.minimaps_built(), 3u);
}

// Makes a list of games that differ in id and name and share the lines in extra. By default each
// has one of two places free, so it can be joined; tests that need a full, started or locked game
// pass other lines.
std::string games(const std::vector<std::string>& ids, const std::string& extra = "slots=1/2\n")
{
	std::string text = "[gamelist]\n";
	for(const std::string& id : ids) {
		text += "[game]\nid=" + id + "\nname=Game " + id + "\n" + extra + "[/game]\n";
	}
	return text + "[/gamelist]\n";
}

TEST_F(lobby_screen, the_selection_follows_its_game_across_updates)
{
	mp::gamebrowser browser(video, nullptr);
	browser.set_location(SDL_Rect{20, 70, 816, 480});
	auto update = [&](const std::vector<std::string>& ids) {
		const config list = kvl(games(ids));
		browser.set_game_items(*list.child("gamelist"), game_cfg);
	};
	auto key = [&](SDLKey k) {
		SDL_Event e{};
		e.type = SDL_KEYDOWN;
		e.key.keysym.sym = k;
		browser.handle_event(e);
	};
	browser.set_focus(true);
	// The selection belongs to a game, not to a row number. With b selected at row 1, two games
	// put in front move it to row 3, and a list of b alone brings it to row 0.
	update({"a", "b", "c"});
	key(SDLK_DOWN);
	EXPECT_EQ(browser.selected_row(), 1u);
	update({"x", "y", "a", "b", "c"});
	EXPECT_EQ(browser.selected_row(), 3u);
	update({"b"});
	EXPECT_EQ(browser.selected_row(), 0u);
	update({"a", "c", "d", "e"});
	key(SDLK_END);
	EXPECT_EQ(browser.selected_row(), 3u);
	// The selected game, e at row 3, is gone and the new list has only two rows, so the selection
	// falls back to the last one, row 1. An empty list gives row 0, and a key pressed there must
	// not move it.
	update({"a", "c"});
	EXPECT_EQ(browser.selected_row(), 1u);
	update({});
	EXPECT_EQ(browser.selected_row(), 0u);
	key(SDLK_DOWN);
	EXPECT_EQ(browser.selected_row(), 0u);

	// Keys: four rows fit the page.
	update({"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"});
	ASSERT_EQ(browser.end_visible() - browser.first_visible(), 4u);
	key(SDLK_HOME);
	EXPECT_EQ(browser.selected_row(), 0u);
	// Drawing clears the need to redraw. Up at the first row then changes nothing, so the browser
	// must stay clean and cost no new drawing.
	browser.draw();
	key(SDLK_UP);
	EXPECT_EQ(browser.selected_row(), 0u);
	EXPECT_FALSE(browser.dirty());
	// A page moves by the four rows that fit: 0, 4, 8, then 9, as the last row stops the third
	// step. Back up it goes 9, 5, 1, then 0.
	key(SDLK_PAGEDOWN);
	EXPECT_EQ(browser.selected_row(), 4u);
	EXPECT_LE(browser.first_visible(), 4u);
	EXPECT_GT(browser.end_visible(), 4u);
	key(SDLK_PAGEDOWN);
	key(SDLK_PAGEDOWN);
	EXPECT_EQ(browser.selected_row(), 9u);
	key(SDLK_PAGEUP);
	EXPECT_EQ(browser.selected_row(), 5u);
	key(SDLK_PAGEUP);
	key(SDLK_PAGEUP);
	EXPECT_EQ(browser.selected_row(), 0u);

	// A list scrolled to its end stays there.
	key(SDLK_END);
	EXPECT_EQ(browser.end_visible(), 10u);
	// View and selection are kept apart. The view was at the end of ten rows and moves to the end
	// of twelve, while the selection stays on the game with id 9, still at row 9.
	update({"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11"});
	EXPECT_EQ(browser.end_visible(), 12u);
	EXPECT_EQ(browser.selected_row(), 9u);
}

TEST_F(lobby_screen, three_quick_clicks_make_one_double_click)
{
	mp::gamebrowser browser(video, nullptr);
	browser.set_location(SDL_Rect{20, 70, 816, 480});
	const config list = kvl(games({"a", "b"}) + "");
	browser.set_game_items(*list.child("gamelist"), game_cfg);
	const SDL_Rect r = browser.row_rect(1);
	auto press = [&] {
		SDL_Event e{};
		e.type = SDL_MOUSEBUTTONDOWN;
		e.button.button = SDL_BUTTON_LEFT;
		e.button.x = static_cast<Uint16>(r.x + 10);
		e.button.y = static_cast<Uint16>(r.y + 10);
		browser.handle_event(e);
	};
	// A double click is a user event that carries its position in the two data pointers, as plain
	// integers cast to pointers. They must never be followed as addresses.
	auto double_click = [&] {
		SDL_Event e{};
		e.type = events::DOUBLE_CLICK_EVENT;
		e.user.data1 = reinterpret_cast<void*>(static_cast<std::intptr_t>(r.x + 10));
		e.user.data2 = reinterpret_cast<void*>(static_cast<std::intptr_t>(r.y + 10));
		return e;
	};
	SDL_Event pending = double_click();
	press();
	EXPECT_EQ(browser.selected_row(), 1u);
	press();
	browser.handle_event(double_click());
	EXPECT_TRUE(browser.double_clicked());
	browser.clear_double_click();
	// The third press while the pump already queued the second double click.
	SDL_PushEvent(&pending);
	press();
	SDL_Event queued;
	ASSERT_EQ(SDL_PeepEvents(&queued, 1, SDL_GETEVENT, SDL_EVENTMASK(SDL_USEREVENT)), 1);
	browser.handle_event(queued);
	EXPECT_FALSE(browser.double_clicked());

	// A full game that forbids observers takes no double click.
	const config full = kvl(games({"a"}, "slots=0/2\nobserver=no\n"));
	browser.set_game_items(*full.child("gamelist"), game_cfg);
	const SDL_Rect r0 = browser.row_rect(0);
	SDL_Event e = double_click();
	e.user.data1 = reinterpret_cast<void*>(static_cast<std::intptr_t>(r0.x + 10));
	e.user.data2 = reinterpret_cast<void*>(static_cast<std::intptr_t>(r0.y + 10));
	// No free place and no observers means that the row offers nothing to do, so a double click on
	// it sets no flag for the lobby to act on.
	browser.handle_event(e);
	EXPECT_FALSE(browser.double_clicked());
}

TEST_F(lobby_screen, the_lobby_keeps_the_previews_of_listed_maps_not_their_texts)
{
	// A one-cell first row, then a row of 5.5 million: 16.5 MB of text a
	// server lists, that would cost a reader hundreds of MB.
	std::string hostile = "border_size=1\nusage=map\n\nGg\n";
	// Each further hex adds three characters, ",Gg", so the room for 5.5 million of them is
	// reserved at once. The string then does not grow step by step and disturb the heap that is
	// measured later.
	hostile.reserve(hostile.size() + 3 * 5500000);
	for(int i = 0; i < 5500000; ++i) {
		hostile += i == 0 ? "Gg" : ",Gg";
	}
	hostile += "\n";
	// Every list holds the same small 4x3 map first and the map under test second, so that a check
	// of row 0 shows whether a bad neighbour harmed a good game. The ids are "1" and "2", since
	// the size is read after the game has been added.
	const auto listed = [&](const std::string& map_data) {
		config doc;
		config& list = doc.add_child("gamelist");
		for(const std::string& m : {uniform_map(4, 3), map_data}) {
			config& g = list.add_child("game");
			g["id"] = std::to_string(list.get_children("game").size());
			g["mp_era"] = "default";
			g["mp_scenario"] = "duel";
			g["hash"] = "abc";
			g["slots"] = "1/2";
			g["map_data"] = m;
		}
		return doc;
	};
	struct listing
	{
		long long held; ///< bytes of the heap after listing
		long peak_kib;  ///< added at the peak of listing, in a child process
		mp::gamebrowser::game_row row;
	};
	const auto held_by_a_lobby_listing = [&](const std::string& map_data) {
		gamelist.clear();
		auto lobby = make_lobby();
		const config doc = listed(map_data);
		// The peak is taken first, in a child process, and leaves this process as it was. The same
		// document is then handled here to see what stays on the heap, so both numbers start from
		// the same state.
		const long peak_kib = korvane::test::peak_growth_kib([&] { lobby->process_network_data(doc, 1); });
		const std::size_t before = korvane::test::heap_in_use();
		lobby->process_network_data(doc, 1);
		const long long held = static_cast<long long>(korvane::test::heap_in_use()) - static_cast<long long>(before);
		const auto& rows = lobby->browser().rows();
		EXPECT_EQ(rows.size(), 2u);
		if(rows.size() == 2) {
			EXPECT_EQ(rows[0].size_text, "4x3");
			EXPECT_FALSE(rows[0].minimap.null());
		}
		// The list the lobby keeps holds no map text, only what stands for it.
		for(const config* g : gamelist.child("gamelist")->get_children("game")) {
			// The list keeps map_digest in the place of map_data. The digest is what leads to the
			// finished preview later, so removing the text without leaving the digest would lose
			// the preview at the next rebuild.
			EXPECT_EQ(g->values().count("map_data"), 0u);
			EXPECT_FALSE((*g)["map_digest"].empty());
		}
		return listing{held, peak_kib, rows.size() == 2 ? rows[1] : mp::gamebrowser::game_row()};
	};
	const listing plain = held_by_a_lobby_listing(uniform_map(5, 3));
	EXPECT_EQ(plain.row.size_text, "5x3");
	const listing short_first_row = held_by_a_lobby_listing(hostile);
	EXPECT_FALSE(short_first_row.row.verified);
	EXPECT_TRUE(short_first_row.row.minimap.null());
	// An ordinary map is measured in the same way and taken off, so what remains is the cost of
	// the large text alone. The limits are 20 MiB for what is held and, counted in KiB, 20 MiB for
	// the peak.
	EXPECT_LT(short_first_row.held - plain.held, 20ll << 20) << "bytes";
	EXPECT_LT(short_first_row.peak_kib - plain.peak_kib, 20l << 10) << "KiB at the peak";

	// A change to the list keeps the previews: the texts are gone, their keys stay.
	auto lobby = make_lobby();
	lobby->process_network_data(listed(uniform_map(5, 3)), 1);
	const unsigned built = lobby->browser().minimaps_built();
	// Changes only the slots of the second game. When the rows are rebuilt the game has no map
	// text any more, yet it must still show 5x3, and the number of previews built must not rise.
	lobby->process_network_data(kvl("[gamelist_diff]\n[change_child]\nindex=0\n[gamelist]\n[change_child]\n"
									"index=1\n[game]\n[insert]\nslots=0/2\n[/insert]\n[/game]\n[/change_child]\n"
									"[/gamelist]\n[/change_child]\n[/gamelist_diff]\n"),
		1);
	clock.now += 2100;
	lobby->process_network();
	EXPECT_FALSE(lobby->gamelist_update_pending());
	ASSERT_EQ(lobby->browser().rows().size(), 2u);
	EXPECT_EQ(lobby->browser().rows()[1].vacant_slots, 0u);
	EXPECT_EQ(lobby->browser().rows()[1].size_text, "5x3");
	EXPECT_EQ(lobby->browser().minimaps_built(), built);
}

TEST_F(lobby_screen, the_lobby_keeps_a_bounded_copy_of_the_game_list)
{
	// Builds a difference that inserts one game at the front of the list. The id is one of the
	// attributes, so the loop starts at 1: a call with 100 gives the id and 99 others.
	const auto added_game = [](int id, std::size_t attributes, std::size_t value_bytes) {
		config diff;
		config& outer = diff.add_child("gamelist_diff").add_child("change_child");
		outer["index"] = "0";
		config& inner = outer.add_child("gamelist").add_child("insert_child");
		inner["index"] = "0";
		config& g = inner.add_child("game");
		g["id"] = std::to_string(id);
		for(std::size_t a = 1; a < attributes; ++a) {
			g["a" + std::to_string(a)] = std::string(value_bytes, 'v');
		}
		return diff;
	};
	auto lobby = make_lobby();
	lobby->process_network_data(kvl("[gamelist]\n[/gamelist]\n"), 1);
	const korvane::test::captured_log log;
	const std::size_t before = korvane::test::heap_in_use();
	// A hostile server's diffs, each adding a game of 100 attributes of 1 KB: 300 MB if all were kept.
	for(int i = 0; i < 3000; ++i) {
		lobby->process_network_data(added_game(i, 100, 1000), 1);
	}
	const long long held = static_cast<long long>(korvane::test::heap_in_use()) - static_cast<long long>(before);
	const std::size_t kept = gamelist.child("gamelist")->get_children("game").size();
	EXPECT_LT(held, 40ll << 20) << "bytes held for " << kept << " games";
	// Each game holds 99 values of 1000 bytes plus its names, a little over 99,000 bytes. The
	// limit of 16,777,216 bytes therefore takes about 168 of them, which is why the number kept
	// lies between 100 and 180.
	EXPECT_GT(kept, 100u);
	EXPECT_LT(kept, 180u);
	// One line for each diff refused.
	const std::vector<std::string> lines = utils::split(log.str(), '\n');
	// The games that were taken must pass silently, and each of the others gives exactly one line,
	// so the number of lines and the number kept add up to 3000.
	ASSERT_EQ(lines.size(), 3000 - kept);
	EXPECT_EQ(lines.front().rfind("error network: Refused a diff of the game list: the list would hold ", 0), 0u)
		<< lines.front();
	EXPECT_NE(lines.front().find("bytes of text, more than 16777216."), std::string::npos) << lines.front();

	// Diffs past the other bounds, each refused and the list as it was; one within them taken.
	struct bounded
	{
		const char* what;
		config diff;
		const char* logged;
		std::size_t games_after;
	};
	config more_attributes = kvl("[gamelist_diff]\n[change_child]\nindex=0\n[gamelist]\n[change_child]\nindex=0\n"
								 "[game]\n[insert]\n[/insert]\n[/game]\n[/change_child]\n[/gamelist]\n"
								 "[/change_child]\n[/gamelist_diff]\n");
	// Walks down to the [insert] of the game at index 0, which has 100 attributes already. The 200
	// added there are within the limit of 256 by themselves; only together with the old ones, 300
	// in all, do they pass it. The check must look at the result and not at the difference alone.
	config& inserted = *more_attributes.child("gamelist_diff")
							->child("change_child")
							->child("gamelist")
							->child("change_child")
							->child("game")
							->child("insert");
	for(int a = 0; a < 200; ++a) {
		inserted["b" + std::to_string(a)] = "x";
	}
	const bounded cases[] = {
		{"200 more attributes for a game of 100", more_attributes, "an element of more than 256 attributes", kept},
		{"a game of 256 attributes", added_game(-2, mp::max_listed_attributes, 1), "", kept + 1},
	};
	for(const bounded& c : cases) {
		SCOPED_TRACE(c.what);
		const korvane::test::captured_log one;
		// A full copy, so that the comparison below shows a refused difference to have left no
		// part of itself behind, not even the attributes that would still have fitted.
		const config listed = gamelist;
		lobby->process_network_data(c.diff, 1);
		EXPECT_EQ(gamelist.child("gamelist")->get_children("game").size(), c.games_after);
		if(*c.logged != '\0') {
			EXPECT_EQ(gamelist, listed);
			EXPECT_EQ(utils::split(one.str(), '\n').size(), 1u) << one.str();
			EXPECT_NE(one.str().find(c.logged), std::string::npos) << one.str();
		} else {
			EXPECT_EQ(one.str(), "");
		}
	}

	// A whole list of more games than the lobby keeps is refused; the list before stays.
	config many;
	config& games = many.add_child("gamelist");
	// The loop includes the limit itself, so it adds 4097 games, one more than allowed. The list
	// from before, with the one game of 256 attributes added to it, must survive the refusal.
	for(std::size_t i = 0; i <= mp::max_listed_games; ++i) {
		games.add_child("game")["id"] = std::to_string(i);
	}
	const korvane::test::captured_log whole;
	lobby->process_network_data(many, 1);
	EXPECT_EQ(whole.str(), "error network: Refused the server's game list: 4097 games, more than 4096.\n");
	EXPECT_EQ(gamelist.child("gamelist")->get_children("game").size(), kept + 1);

	// Games whose elements cost more than the list may, in a text far within its bytes: refused by their cost.
	lobby->process_network_data(kvl("[gamelist]\n[/gamelist]\n"), 1);
	config costly = added_game(-3, 1, 0);
	config& costly_games =
		*costly.child("gamelist_diff")->child("change_child")->child("gamelist")->child("insert_child");
	// Each game stays eight elements below the cost allowed to a single entry, so none is left out
	// on its own account. The count on the next line is the quotient plus one, the smallest number
	// whose sum passes max_listed_cost.
	const std::size_t elements_per_game = mp::max_entry_cost / kvl_read_limits::element_cost - 8;
	const std::size_t costly_count = mp::max_listed_cost / (elements_per_game * kvl_read_limits::element_cost) + 1;
	for(std::size_t i = 0; i < costly_count; ++i) {
		// added_game has already put one game into the difference. It is used as the first, so the
		// number of games is exactly costly_count and not one more.
		config& g = i == 0 ? *costly_games.child("game") : costly_games.add_child("game");
		for(std::size_t e = 0; e < elements_per_game; ++e) {
			g.add_child("c");
		}
	}
	const korvane::test::captured_log by_cost;
	lobby->process_network_data(costly, 1);
	EXPECT_NE(
		by_cost.str().find("Refused a diff of the game list: the list would hold elements and attributes costing"),
		std::string::npos)
		<< by_cost.str();
	EXPECT_EQ(gamelist.child("gamelist")->get_children("game").size(), 0u);
}

TEST_F(lobby_screen, games_added_and_taken_away_for_long_never_fill_the_kept_list)
{
	auto lobby = make_lobby();
	lobby->process_network_data(kvl("[gamelist]\n[/gamelist]\n"), 1);
	const std::string big(1u << 20, 'v');
	const korvane::test::captured_log log;
	// Forty times the list's bound in all, never more than one game at a time.
	for(int i = 0; i < 40 * 16; ++i) {
		config add;
		config& games = add.add_child("gamelist_diff").add_child("change_child");
		games["index"] = "0";
		config& ins = games.add_child("gamelist").add_child("insert_child");
		ins["index"] = "0";
		config& g = ins.add_child("game");
		g["id"] = std::to_string(i);
		g["description"] = big;
		lobby->process_network_data(add, 1);
		lobby->process_network_data(
			kvl("[gamelist_diff]\n[change_child]\nindex=0\n[gamelist]\n[delete_child]\nindex=0\n"
				"[game]\n[/game]\n[/delete_child]\n[/gamelist]\n[/change_child]\n"
				"[/gamelist_diff]\n"),
			1);
	}
	EXPECT_EQ(log.str(), "");
	EXPECT_TRUE(gamelist.child("gamelist")->get_children("game").empty());
}

TEST_F(lobby_screen, a_game_too_large_to_take_is_left_out_and_the_rest_kept)
{
	const std::string honest = "[game]\nid=1\nmp_era=default\nmp_scenario=duel\nslots=1/2\n[/game]\n";
	std::string extra;
	for(int a = 0; a < 300; ++a) {
		extra += "a" + std::to_string(a) + "=x\n";
	}
	std::string costly = "[game]\nid=3\n";
	// The loop includes the quotient, so it adds one element more than the cost of a single entry
	// allows.
	for(std::size_t e = 0; e <= mp::max_entry_cost / kvl_read_limits::element_cost; ++e) {
		costly += "[c]\n[/c]\n";
	}
	costly += "[/game]\n";
	struct large_case
	{
		const char* what;
		std::string entry;
	} cases[] = {{"300 attributes", "[game]\nid=2\n" + extra + "[/game]\n"}, {"elements too costly", costly}};
	for(const large_case& c : cases) {
		SCOPED_TRACE(c.what);
		auto lobby = make_lobby();
		const korvane::test::captured_log log;
		lobby->process_network_data(kvl("[gamelist]\n" + honest + c.entry + honest + "[/gamelist]\n"), 1);
		EXPECT_NE(log.str().find("Left out a game of the server's list"), std::string::npos) << log.str();
		// Two rows but three entries: the large game is not shown, yet an entry marked left_out
		// keeps its place. The server counts positions in its own list, so closing the gap here
		// would make its later indexes point at the wrong games.
		EXPECT_EQ(lobby->browser().rows().size(), 2u);
		ASSERT_EQ(gamelist.child("gamelist")->get_children("game").size(), 3u);
		// The server's next diffs address the entries after it where they are: a change of it, then a new game.
		lobby->process_network_data(kvl("[gamelist_diff]\n[change_child]\nindex=0\n[gamelist]\n[delete_child]\n"
										"index=1\n[game]\n[/game]\n[/delete_child]\n[insert_child]\nindex=2\n"
										+ c.entry
										+ "[/insert_child]\n[/gamelist]\n[/change_child]\n[/gamelist_diff]\n"),
			1);
		lobby->process_network_data(kvl("[gamelist_diff]\n[change_child]\nindex=0\n[gamelist]\n[insert_child]\n"
										"index=3\n[game]\nid=4\nmp_era=default\n[/game]\n[/insert_child]\n"
										"[/gamelist]\n[/change_child]\n[/gamelist_diff]\n"),
			1);
		const config::child_list& games = gamelist.child("gamelist")->get_children("game");
		// Within one difference the insertion takes effect before the deletion. From [1, left out,
		// 1], inserting the large game at 2 gives [1, left out, large, 1], and deleting index 1
		// gives [1, large, 1]. The new game is itself left out, so index 1 is marked, the second
		// game 1 is at index 2, and game 4 follows at index 3.
		ASSERT_EQ(games.size(), 4u);
		EXPECT_EQ((*games[1])["left_out"], "yes");
		EXPECT_EQ((*games[2])["id"], "1");
		EXPECT_EQ((*games[3])["id"], "4");
		clock.now += 2100;
		lobby->process_network();
		EXPECT_EQ(lobby->browser().rows().size(), 3u);
	}
}

TEST_F(lobby_screen, a_preview_is_built_once_per_new_map_text)
{
	const std::string a = uniform_map(4, 4), b = uniform_map(5, 3);
	auto list_of = [&](const std::vector<std::string>& maps) {
		std::string list_text = "[gamelist]\n";
		int id = 0;
		for(const std::string& m : maps) {
			list_text += "[game]\nid=" + std::to_string(id++) + "\nmap_data=\"" + m + "\"\n[/game]\n";
		}
		return kvl(list_text + "[/gamelist]\n");
	};
	mp::gamebrowser browser(video, nullptr);
	// Two games with the same map share one surface, which the comparison of the pointers shows.
	// Later lists bring in b once and then change the order, so the count goes from 1 to 2 and
	// stays there: a preview belongs to the map text, not to a row or a game id.
	browser.set_game_items(*list_of({a, a}).child("gamelist"), game_cfg);
	EXPECT_EQ(browser.minimaps_built(), 1u);
	EXPECT_EQ(browser.rows()[1].minimap.get(), browser.rows()[0].minimap.get());
	browser.set_game_items(*list_of({a, a, b}).child("gamelist"), game_cfg);
	EXPECT_EQ(browser.minimaps_built(), 2u);
	browser.set_game_items(*list_of({b, a}).child("gamelist"), game_cfg);
	EXPECT_EQ(browser.minimaps_built(), 2u);
	EXPECT_EQ(browser.rows()[0].size_text, "5x3");
}

// The lobby

TEST_F(lobby_screen, buttons_are_laid_out_on_the_grid)
{
	auto lobby = make_lobby();
	struct widths
	{
		unsigned join, observe, create, quick, prefs, quit;
		int x_join, x_observe, x_create, x_quick, x_prefs, x_quit;
	} rows[] = {
		{100, 120, 110, 140, 110, 60, 10, 115, 240, 524, 670, 954},
		{300, 300, 200, 140, 110, 60, 10, 315, 620, 825, 839, 954},
	};
	// The widths are set by hand, so the positions do not depend on the font. The left buttons
	// follow each other with a gap of 5: 10 + 100 + 5 = 115, and 115 + 120 + 5 = 240. Quit ends 10
	// before the right edge: 1024 - 10 - 60 = 954. The check box has a place of its own at 524,
	// until wide buttons push it to 620 + 200 + 5 = 825.
	for(const widths& w : rows) {
		lobby->join_button().set_width(w.join);
		lobby->observe_button().set_width(w.observe);
		lobby->create_button().set_width(w.create);
		lobby->quick_replays_check().set_width(w.quick);
		lobby->preferences_button().set_width(w.prefs);
		lobby->quit_button().set_width(w.quit);
		lobby->set_location(SDL_Rect{0, 0, 1024, 768});
		EXPECT_EQ(lobby->join_button().location().x, w.x_join);
		EXPECT_EQ(lobby->observe_button().location().x, w.x_observe);
		EXPECT_EQ(lobby->create_button().location().x, w.x_create);
		EXPECT_EQ(lobby->quick_replays_check().location().x, w.x_quick);
		EXPECT_EQ(lobby->preferences_button().location().x, w.x_prefs);
		EXPECT_EQ(lobby->quit_button().location().x, w.x_quit);
		EXPECT_EQ(lobby->join_button().location().y, 7);
	}
	const SDL_Rect client = lobby->client_area();
	EXPECT_EQ(client.x, 20);
	EXPECT_EQ(client.y, 48);
	EXPECT_EQ(client.w, 816);
	EXPECT_EQ(client.h, 508);
	EXPECT_EQ(lobby->browser().location().x, 20);
	EXPECT_EQ(lobby->browser().location().y, 48 + lobby->title().location().h);
}

TEST_F(lobby_screen, a_pass_joins_observes_or_leaves)
{
	struct row
	{
		const char* game;
		const char* action; // "join", "observe", "double", "quit", "create", "prefs"
		mp::ui::result result;
		const char* join; // the [join] sent: "id observe", "" for none
		unsigned replay_turn;
	} rows[] = {
		{"slots=1/2\n", "join", mp::ui::JOIN, "g no", 0},
		{"slots=1/2\n", "double", mp::ui::JOIN, "g no", 0},
		{"slots=0/2\n", "double", mp::ui::OBSERVE, "g yes", 0},
		{"slots=1/2\nturn=12/20\n", "double", mp::ui::OBSERVE, "g yes", 12},
		{"slots=0/2\nturn=12/20\n", "observe", mp::ui::OBSERVE, "g yes", 12},
		{"slots=0/2\nobserver=no\n", "double", mp::ui::CONTINUE, "", 0},
		{"slots=0/2\nobserver=no\n", "join", mp::ui::CONTINUE, "", 0},
		{"slots=1/2\npassword=yes\n", "observe", mp::ui::OBSERVE, "g yes", 0},
		{"slots=1/2\n", "create", mp::ui::CREATE, "", 0},
		{"slots=1/2\n", "prefs", mp::ui::PREFERENCES, "", 0},
		{"slots=1/2\n", "quit", mp::ui::QUIT, "", 0},
	};
	for(const row& r : rows) {
		sent.clear();
		gamelist = kvl(games({"g"}, r.game));
		auto lobby = make_lobby();
		// Set for each row so that the one that quits can show that leaving the lobby ends the
		// skipping; if it were not set, that check would pass without any action.
		recorder.set_skip(true);
		lobby->process_event();
		lobby->draw();
		const std::string action = r.action;
		if(action == "double") {
			const SDL_Rect rr = lobby->browser().row_rect(0);
			SDL_Event e{};
			e.type = events::DOUBLE_CLICK_EVENT;
			e.user.data1 = reinterpret_cast<void*>(static_cast<std::intptr_t>(rr.x + 10));
			e.user.data2 = reinterpret_cast<void*>(static_cast<std::intptr_t>(rr.y + 10));
			lobby->browser().handle_event(e);
		} else {
			// The double click was handled in the branch above, so the last case of this chain is
			// the quit button.
			gui::button& b = action == "join"      ? lobby->join_button()
							 : action == "observe" ? lobby->observe_button()
							 : action == "create"  ? lobby->create_button()
							 : action == "prefs"   ? lobby->preferences_button()
												   : lobby->quit_button();
			korvane::test::push_click(b.location());
			events::pump();
		}
		// The double click or the button press has only been noted so far; this pass acts on it,
		// sends the [join] and sets the result.
		lobby->process_event();
		EXPECT_EQ(lobby->get_result(), r.result) << r.game << r.action;
		std::string join;
		if(!sent.empty() && sent.back().child("join") != nullptr) {
			const config& j = *sent.back().child("join");
			join = j["id"].str() + " " + j["observe"].str();
			EXPECT_TRUE(j["password"].str().empty());
		}
		EXPECT_EQ(join, r.join) << r.game << r.action;
		// Observing a game at turn=12/20 stores 12 as the turn up to which the replay is to run,
		// while joining or leaving gives 0. A double click on that game observes although a place
		// is free, because a started game is not joined that way.
		EXPECT_EQ(playmp_controller::last_replay_turn(), r.replay_turn) << r.game << r.action;
		if(r.result == mp::ui::QUIT) {
			EXPECT_FALSE(recorder.is_skipping());
		}
	}
	// The turn is kept in the class and not in the lobby, so it would otherwise reach later tests.
	playmp_controller::set_last_replay_turn(0);
}

TEST_F(lobby_screen, joining_a_game_with_a_password_asks_for_it)
{
	struct row
	{
		const char* typed;
		SDLKey last;
		mp::ui::result result;
		const char* password; // null: nothing sent
	} rows[] = {
		{"pw", SDLK_RETURN, mp::ui::JOIN, "pw"},
		{"pw", SDLK_ESCAPE, mp::ui::CONTINUE, nullptr},
		{"", SDLK_RETURN, mp::ui::JOIN, ""},
	};
	for(const row& r : rows) {
		sent.clear();
		gamelist = kvl(games({"g"}, "slots=1/2\npassword=yes\n"));
		auto lobby = make_lobby();
		lobby->process_event();
		lobby->draw();
		korvane::test::push_click(lobby->join_button().location());
		events::pump();
		input::state_scope keys;
		// process_event does not return while the password dialog is open. The dialog waits
		// through the test's clock, so the keys are typed from the hook that runs on each wait.
		// The hook is taken away afterwards, before the key state it works with goes out of scope.
		clock.on_delay = typing(keys, r.typed, r.last);
		lobby->process_event();
		clock.on_delay = nullptr;
		EXPECT_EQ(lobby->get_result(), r.result) << r.typed;
		if(r.password == nullptr) {
			EXPECT_TRUE(sent.empty());
			continue;
		}
		ASSERT_EQ(sent.size(), 1u);
		const config& join = *sent[0].child("join");
		EXPECT_EQ(join["id"].str(), "g");
		EXPECT_EQ(join["observe"].str(), "no");
		EXPECT_EQ(join["password"].str(), r.password);
		// An empty answer still joins, but the attribute is then missing from the document
		// altogether instead of being sent as an empty string. Escape, in the row before, sends
		// nothing and keeps the player in the lobby.
		EXPECT_EQ(join.values().count("password"), *r.password == '\0' ? 0u : 1u);
	}
}

TEST_F(lobby_screen, a_whisper_dialog_held_a_minute_asks_for_a_fresh_list)
{
	// Without sorting, the menu keeps the order of the list, so bob is at row 0, where the double
	// click lands.
	preferences::set_sort_list(false);
	gamelist = kvl("[user]\nname=bob\n[/user]\n[user]\nname=me\n[/user]\n");
	struct row
	{
		const char* typed;
		SDLKey last;
		Uint32 held;
		bool whisper, refresh;
	} rows[] = {
		{"hi", SDLK_RETURN, 1000, true, false},
		{"hi", SDLK_RETURN, 61000, true, true},
		{"", SDLK_ESCAPE, 61000, false, true},
	};
	for(const row& r : rows) {
		sent.clear();
		auto lobby = make_lobby();
		lobby->draw();
		const SDL_Rect bob = lobby->user_menu().row_rect(0);
		ASSERT_EQ(lobby->user_names()[0], "bob");
		SDL_Event dbl{};
		dbl.type = events::DOUBLE_CLICK_EVENT;
		dbl.user.data1 = reinterpret_cast<void*>(static_cast<std::intptr_t>(bob.x + 5));
		dbl.user.data2 = reinterpret_cast<void*>(static_cast<std::intptr_t>(bob.y + 2));
		lobby->user_menu().handle_event(dbl);
		input::state_scope keys;
		auto type = typing(keys, r.typed, r.last);
		bool held = false;
		// Runs on each wait of the open dialog. The clock jumps by the whole time at the first
		// wait only; without the flag it would jump on every wait, and even the row of one second
		// would soon pass a minute.
		clock.on_delay = [&, type] {
			if(!held) {
				clock.now += r.held;
				held = true;
			}
			type();
		};
		SDL_Event none{};
		// An event with no meaning of its own. It only gives the lobby a turn, in which it finds
		// the double click that the menu has noted and opens the dialog.
		none.type = SDL_USEREVENT + 1;
		lobby->handle_event(none);
		clock.on_delay = nullptr;
		bool whisper = false, refresh = false;
		for(const config& doc : sent) {
			if(const config* w = doc.child("whisper")) {
				whisper = true;
				EXPECT_EQ((*w)["receiver"].str(), "bob");
				EXPECT_EQ((*w)["message"].str(), "hi");
			}
			// Whether a list is asked for depends on how long the dialog stood open, not on its
			// outcome: 61 seconds ask for one even after Escape, and one second does not although
			// a whisper was sent.
			refresh = refresh || doc.child("refresh_lobby") != nullptr;
		}
		EXPECT_EQ(whisper, r.whisper) << r.held;
		EXPECT_EQ(refresh, r.refresh) << r.held;
	}
}

TEST_F(lobby_screen, without_its_background_the_screen_is_black_under_its_widgets)
{
	auto lobby = make_lobby();
	// The buttons have their pictures; the background is gone.
	paths.cleanup();
	// Pictures already loaded would still be drawn after their files are gone, so the cache and
	// the known paths are cleared too.
	image::flush_cache();
	clear_binary_paths_cache();
	// Grey beforehand, so that a black pixel at (900, 5) must have been drawn by the screen and is
	// not left from an empty surface.
	fill_screen(0x808080);
	lobby->set_dirty();
	events::raise_draw_event();
	EXPECT_EQ(at(900, 5), 0x000000u);
	EXPECT_FALSE(lobby->title().hidden());
	EXPECT_FALSE(lobby->chat_box().hidden());
	const SDL_Rect title = lobby->title().location();
	bool drawn = false;
	// Looks for one pixel that is not black inside the title, which shows that the widgets are
	// drawn after the black ground and not covered by it.
	for(int x = title.x; x < title.x + title.w && !drawn; ++x) {
		for(int y = title.y; y < title.y + title.h && !drawn; ++y) {
			drawn = at(x, y) != 0;
		}
	}
	EXPECT_TRUE(drawn);
}

TEST(lobby_sorter, orders_by_map_size_or_by_free_slots_then_turn)
{
	const config list = kvl("[gamelist]\n"
							"[game]\nmap_data=abcd\nslots=2/4\nturn=5/9\n[/game]\n"
							"[game]\nmap=ab\nslots=2/4\nturn=3/9\n[/game]\n"
							"[game]\nmap_data=abcdef\nslots=x\n[/game]\n"
							"[/gamelist]\n");
	const mp::lobby::lobby_sorter sorter(list);
	auto item = [](unsigned id) {
		gui::menu::item i;
		i.id = id;
		return i;
	};
	struct row
	{
		int column;
		unsigned a, b;
		bool less;
	} rows[] = {
		{0, 1, 0, true},                                    // "map" when there is no map text
		{0, 0, 2, true}, {0, 2, 0, false}, {2, 0, 2, true}, // more free slots first
		{2, 1, 0, true},                                    // equal slots: the earlier turn first
		{2, 0, 1, false}, {2, 0, 9, false},                 // a row past the list
	};
	// Column 0 compares the lengths of the map texts, here 4, 2 and 6. Column 2 puts more free
	// places first, with slots=x counting as none, and then the lower turn: 3 before 5. An item's
	// id is its index in the list, so id 9 points past the three games and must give false instead
	// of reading there.
	for(const row& r : rows) {
		EXPECT_EQ(sorter.less(r.column, item(r.a), item(r.b)), r.less) << r.column << " " << r.a << " " << r.b;
	}
	EXPECT_TRUE(sorter.column_sortable(0));
	EXPECT_TRUE(sorter.column_sortable(1));
	EXPECT_TRUE(sorter.column_sortable(2));
	// Without a [gamelist] there is nothing to look up, and the comparison must still answer.
	EXPECT_FALSE(mp::lobby::lobby_sorter(config()).less(0, item(0), item(1)));
}

TEST_F(lobby_screen, quick_replays_is_stored_every_pass)
{
	preferences::set_skip_mp_replay(true);
	auto lobby = make_lobby();
	EXPECT_TRUE(lobby->quick_replays_check().checked());
	lobby->process_event();
	EXPECT_TRUE(preferences::skip_mp_replay());
	lobby->quick_replays_check().set_check(false);
	lobby->process_event();
	EXPECT_FALSE(preferences::skip_mp_replay());
	// The check box wins over the preference: it is read from the preference when the lobby is
	// made, and from then on each pass writes it back. A value set elsewhere while the lobby is
	// open is therefore lost at the next pass.
	preferences::set_skip_mp_replay(true);
	lobby->process_event();
	EXPECT_FALSE(preferences::skip_mp_replay());
}

TEST_F(lobby_screen, the_loop_runs_until_a_result)
{
	auto lobby = make_lobby();
	int passes = 0;
	// The loop waits once in each pass, so this hook counts the passes. The click comes during the
	// third wait and is acted on in the pass after it, so at least four waits are seen, which at
	// 20 ms each make the 80 ms checked below.
	clock.on_delay = [&] {
		if(++passes == 3) {
			korvane::test::push_click(lobby->quit_button().location());
		}
	};
	mp::run_lobby_loop(*disp, *lobby);
	clock.on_delay = nullptr;
	EXPECT_EQ(lobby->get_result(), mp::ui::QUIT);
	EXPECT_GE(passes, 4);
	EXPECT_GE(clock.waited, 80u);
}

} // namespace

namespace {

// Set by a test once its player has logged in, and before its lobby sends anything.
network::connection lobby_connection = 0;
/** The game's transport over the lobby player's connection only (every client lives in this process). */
void send_as_lobby_player(const config& cfg, int, bool gzipped)
{
	sent.push_back(cfg);
	// The connection asked for by the caller is ignored and the player's is used, so the other
	// clients of this process are not written to by mistake. The copy kept in sent lets a test
	// check the document as well as the server's answer.
	network::send_data(cfg, lobby_connection, gzipped);
}

/** A game created on the server: the request, then its scenario. */
void host(korvane::test::test_client& c, const std::string& name, const std::string& map)
{
	c.send("[create_game]\nname=\"" + name + "\"\n[/create_game]\n");
	// The scenario follows as a document of its own, without a tag around it. Side 1 is the host's
	// and side 2 is open to the network, which is why the lobby shows one vacant place.
	c.send("id=\"duel\"\nmap_data=\"" + map
		   + "\"\nmp_era=\"default\"\nmp_scenario=\"duel\"\n"
			 "observer=\"yes\"\n[side]\ncontroller=\"human\"\nside=\"1\"\n[/side]\n"
			 "[side]\ncontroller=\"network\"\nside=\"2\"\n[/side]\n");
}

// Reads until nothing has come for 200 ms; an empty document is the sign that the wait ran out.
void drain(korvane::test::test_client& c)
{
	while(!c.receive(200).empty()) {
	}
}

// Through korvaned: two hosted games and a chatting user reach the lobby, and Join is answered.
TEST_F(lobby_screen, a_real_server_lists_its_games_and_answers_a_join)
{
	preferences::set("chat_timestamp", "no");
	korvane::test::temp_dir dir;
	korvane::test::korvaned_process server(dir.write("server.cfg", ""), dir.path());
	const korvane::test::client_network net;
	korvane::test::test_client alice(server.port()), bob(server.port()), dave(server.port());
	ASSERT_TRUE(alice.log_in("alice"));
	host(alice, "First", uniform_map(4, 4));
	ASSERT_TRUE(bob.log_in("bob"));
	host(bob, "Second", uniform_map(5, 3, "Ww"));
	ASSERT_TRUE(dave.log_in("dave"));
	korvane::test::test_client carol(server.port());
	ASSERT_TRUE(carol.log_in("carol"));
	// These clients share the process with the lobby, which would otherwise take the documents
	// meant for them as its own. Carol's are left unread, as hers are the ones the lobby has to
	// get.
	for(auto* c : {&alice, &bob, &dave}) {
		drain(*c);
	}
	dave.send("[message]\nsender=\"dave\"\nmessage=\"hello lobby\"\n[/message]\n");
	drain(dave);

	preferences::set("login", "carol");
	lobby_connection = carol.connection();
	// Takes over from the recorder of the fixture for the rest of this test, so that the join
	// really reaches the server.
	const sides::send_data_scope to_server(&send_as_lobby_player);
	auto lobby = make_lobby();
	// Ends as soon as both games and the chat line are there; 300 passes of 10 ms are only the
	// limit for a slow server.
	for(int pass = 0; pass < 300 && (lobby->browser().rows().size() < 2 || chat.messages().empty()); ++pass) {
		lobby->process_network();
		SDL_Delay(10);
	}
	ASSERT_EQ(lobby->browser().rows().size(), 2u);
	EXPECT_EQ(lobby->browser().rows()[0].name, "First");
	EXPECT_EQ(lobby->browser().rows()[1].name, "Second");
	EXPECT_EQ(lobby->browser().rows()[0].vacant_slots, 1u);
	EXPECT_EQ(lobby->browser().rows()[1].size_text, "5x3");
	EXPECT_FALSE(lobby->browser().rows()[1].minimap.null());
	std::vector<std::string> names = lobby->user_names();
	// Sorted here because the test is about who is present and not about the order of the server's
	// list.
	std::sort(names.begin(), names.end());
	EXPECT_EQ(names, (std::vector<std::string>{"alice", "bob", "carol", "dave"}));
	ASSERT_FALSE(chat.messages().empty());
	EXPECT_EQ(mp::lobby_chat::format_message(chat.messages().back()), "<dave> hello lobby\n");

	lobby->process_event();
	lobby->draw();
	events::raise_draw_event();
	korvane::test::push_click(lobby->join_button().location());
	events::pump();
	lobby->process_event();
	EXPECT_EQ(lobby->get_result(), mp::ui::JOIN);
	ASSERT_FALSE(sent.empty());
	ASSERT_NE(sent.back().child("join"), nullptr);
	// The server seats carol: the level of the first game comes back.
	bool level = false;
	// Changes of the lobby may come before the level, so up to ten documents are read. The level
	// is known by its two [side] elements at the top.
	for(int i = 0; i < 10 && !level; ++i) {
		const config doc = carol.receive();
		ASSERT_FALSE(doc.empty()) << "no answer to the join";
		level = doc.get_children("side").size() == 2;
	}
	EXPECT_TRUE(level);
}

// Through korvaned: a login that creates and ends games as fast as it can is told to wait, and the lobby beside it
// shows another user's chat line within a second.
TEST_F(lobby_screen, logins_churning_games_are_held_back_and_the_lobby_keeps_up)
{
	preferences::set("chat_timestamp", "no");
	korvane::test::temp_dir dir;
	// Seven clients connect from the same address: alice, dave, four churners and carol. The limit
	// of ten leaves room for them, so it is the rate of creating games that is tested and not the
	// number of connections.
	korvane::test::korvaned_process server(dir.write("server.cfg", "connections_allowed=\"10\"\n"), dir.path());
	const korvane::test::client_network net;
	// The others on plain sockets: the lobby takes every document that comes over the game's transport.
	korvane::test::hostile_peer alice(server.port()), dave(server.port());
	ASSERT_TRUE(alice.log_in("alice"));
	alice.send_kvl("[create_game]\nname=\"First\"\n[/create_game]\n");
	alice.send_kvl("id=\"duel\"\nmp_era=\"default\"\n[side]\ncontroller=\"human\"\nside=\"1\"\n[/side]\n"
				   "[side]\ncontroller=\"network\"\nside=\"2\"\n[/side]\n");
	ASSERT_TRUE(dave.log_in("dave"));
	std::vector<std::unique_ptr<korvane::test::hostile_peer>> churners;
	for(int i = 0; i < 4; ++i) {
		churners.push_back(std::make_unique<korvane::test::hostile_peer>(server.port()));
		ASSERT_TRUE(churners.back()->log_in("churner" + std::to_string(i)));
	}
	korvane::test::test_client carol(server.port());
	ASSERT_TRUE(carol.log_in("carol"));
	preferences::set("login", "carol");
	lobby_connection = carol.connection();
	const sides::send_data_scope to_server(&send_as_lobby_player);
	auto lobby = make_lobby();
	// A frame of the lobby's loop.
	const auto frame = [&] {
		lobby->process_network();
		SDL_Delay(20);
	};
	for(int pass = 0; pass < 300 && lobby->browser().rows().empty(); ++pass) {
		frame();
	}
	ASSERT_EQ(lobby->browser().rows().size(), 1u);

	// Each creates and ends games as fast as it can. What the server lets through (about 120 documents) waits for the
	// lobby, which then reads that backlog before the chat line.
	for(int i = 0; i < 25; ++i) {
		// Four clients with 25 rounds ask for 100 games. With alice's own game counted, 29 of them
		// are let through and 71 refused, the two numbers the log is searched for below.
		for(auto& c : churners) {
			c->send_kvl("[create_game]\nname=\"churn\"\n[/create_game]\n");
			c->send_kvl("id=\"duel\"\n[side]\ncontroller=\"human\"\nside=\"1\"\n[/side]\n");
			c->send_kvl("[leave_game]\n[/leave_game]\n");
		}
	}
	// One address creates 30 games a minute, alice's among them.
	const int created = 30 - 1;
	ASSERT_TRUE(server.wait_for_log("creates games too fast", 4 * 25 - created, 30000));
	ASSERT_TRUE(server.wait_for_log("aborted game:", created, 30000));
	// Dave reads what comes, as a user in the lobby does.
	while(!dave.read_kvl(100).empty()) {
	}
	dave.send_kvl("[message]\nmessage=\"still there?\"\n[/message]\n");
	// Within a second of the loop's frames (a busy machine stretches each frame, not their count).
	const auto shown = [&] { return !chat.messages().empty() && chat.messages().back().text == "still there?"; };
	int frames = 0;
	// Runs on to 500 frames although 50 are allowed, so that a slow lobby fails with the number of
	// frames it took and not just with a missing line.
	for(; frames < 500 && !shown(); ++frames) {
		frame();
	}
	ASSERT_TRUE(shown());
	EXPECT_LE(frames, 1000 / 20) << "frames to the chat line";

	// The server told each that it held it back.
	for(auto& c : churners) {
		EXPECT_TRUE(c->wait_for_kvl("You have created too many games in a short time", 5000));
	}
	// Every game but the honest one has ended, in the lobby too once it rebuilds its rows.
	for(int pass = 0; pass < 150; ++pass) {
		frame();
	}
	EXPECT_EQ(lobby->browser().rows().size(), 1u);
	EXPECT_EQ(gamelist.child("gamelist")->get_children("game").size(), 1u);

	// A lobby the server lets go of says so, within frames: the game shows the error.
	server.signal(SIGTERM);
	bool told = false;
	for(int pass = 0; pass < 250 && !told; ++pass) {
		try {
			frame();
		} catch(const network::error&) {
			told = true;
		}
	}
	EXPECT_TRUE(told);
}

// A server's large documents over a connection: each handled, then its memory given back. The server runs in a
// process of its own, so that what it takes is not counted here.
TEST_F(lobby_screen, a_large_document_handled_gives_its_memory_back)
{
	// A negative value means that the memory in use cannot be measured here, and the limits below
	// would then say nothing.
	if(korvane::test::resident_kib_trimmed() < 0) {
		GTEST_SKIP() << "a sanitizer's heap keeps what is freed aside";
	}
	// 100,000 observer names, 4.4 MB as text, beside a line of chat that shows the lobby took it; sent as
	// binary KVL, the first on the connection.
	config observers_doc;
	config& listed = observers_doc.add_child("message");
	listed["sender"] = "server";
	listed["message"] = "observers";
	for(int i = 0; i < 100000; ++i) {
		listed.add_child("observer")["name"] = "observer_number_" + std::to_string(i);
	}
	std::ostringstream binary;
	// A new schema, holding no words yet, as both ends have it at the start of a connection. The
	// document must therefore be the first one sent on it.
	compression_schema schema;
	write_compressed_with_schema(binary, observers_doc, schema);
	// A line of chat as long as a message may be, in words that compress as a person's would.
	std::string words;
	// A fixed seed, so each run sends the same text and compresses it alike.
	std::mt19937 random(7);
	// Stops 256 short of the longest message text. The last word may run over by up to ten
	// characters, and the tags and the sender need room as well, so the document stays within what
	// a client accepts.
	while(words.size() < network::max_server_message_text - 256) {
		words += std::string(1 + random() % 9, static_cast<char>('a' + random() % 26)) + ' ';
	}
	const struct
	{
		const char* what;
		std::string payload;
	} cases[] = {
		{"100,000 observers", binary.str()},
		{"a line of chat of 16 MB",
			korvane::test::gzip_of("[message]\nsender=\"server\"\nmessage=\"" + words + "\"\n[/message]\n")},
		{"a line of 16 MB that is not UTF-8",
			korvane::test::gzip_of("[message]\nsender=\"server\"\nmessage=\"\xff" + words + "\"\n[/message]\n")},
	};
	for(const auto& c : cases) {
		SCOPED_TRACE(c.what);
		int port_pipe[2];
		// The child picks its port itself and tells it through this pipe. Each side closes the end
		// it does not use, so if the child dies early the read ends with nothing and does not
		// hang.
		ASSERT_EQ(::pipe(port_pipe), 0);
		// Forked before this process starts its network threads; it answers the client's request with the document.
		const pid_t server_pid = ::fork();
		if(server_pid == 0) {
			::close(port_pipe[0]);
			korvane::test::scripted_server server([&c](const config&) {
				return korvane::test::scripted_server::reply{std::nullopt, false, c.payload};
			});
			const int port = server.port();
			// Once the port is told, the child just waits to be killed. It must not go back into
			// the test, whose remaining rows it would otherwise run a second time.
			if(::write(port_pipe[1], &port, sizeof port) == static_cast<ssize_t>(sizeof port)) {
				::pause();
			}
			::_exit(0);
		}
		::close(port_pipe[1]);
		int port = 0;
		const bool told = ::read(port_pipe[0], &port, sizeof port) == static_cast<ssize_t>(sizeof port);
		::close(port_pipe[0]);
		{
			const korvane::test::client_network net;
			// A failed start is only remembered here and reported after the child has been stopped
			// and waited for, so that no process is left behind by an early return.
			if(told) {
				korvane::test::test_client connected(port);
				auto lobby = make_lobby();
				// The history belongs to the fixture and keeps the lines of earlier cases, so the
				// arrival of a document is told by the count going up and not by the count itself.
				const std::size_t heard = chat.messages().size();
				// Taken once the connection and the lobby exist, so their own memory is not
				// counted as kept by the document.
				const long before = korvane::test::resident_kib_trimmed();
				connected.send("[refresh_lobby]\n[/refresh_lobby]\n");
				// At most 4000 passes of 5 ms, about twenty seconds, for a machine that is slow to
				// unpack 16 MB.
				for(int pass = 0; pass < 4000 && chat.messages().size() == heard; ++pass) {
					lobby->process_network();
					SDL_Delay(5);
				}
				EXPECT_EQ(chat.messages().size(), heard + 1) << "the document did not come";
				// A line is kept cut to its first 512 characters, whether the text is UTF-8 or not.
				if(!chat.messages().empty()) {
					// 512 characters of UTF-8 take at most 2048 bytes, so 4096 leaves room for the
					// mark of the cut and is still far below the 16 MB that came.
					EXPECT_LE(chat.messages().back().text.size(), 4096u);
				}
				// Without giving back, 29 MB stay of the observers, 12 MB while a worker's heap keeps its top;
				// 16 MB of a line whose copy cut to 512 characters keeps its room, 17 MB of one not cut at
				// all. What stays now is up to 3 MB, more after other tests in this process.
				const long kept = korvane::test::resident_kib() - before;
				// The value is in KiB, so the limit is 10 MiB: above the few megabytes that
				// normally stay, and below the 12 MB of the smallest case described above.
				EXPECT_LT(kept, 10l << 10) << "KiB kept after handling";
			}
		}
		::kill(server_pid, SIGTERM);
		::waitpid(server_pid, nullptr, 0);
		ASSERT_TRUE(told) << "the server did not start";
	}
}

// The lobby on a real X server (label screen_tests), saved for a person to look at.
class XvfbLobby : public lobby_screen
{
protected:
	void SetUp() override
	{
		const char* driver = std::getenv("SDL_VIDEODRIVER");
		// The null check of the driver comes first, because a string must not be made from a null
		// pointer. The skip leaves SetUp before the base fixture opens a screen.
		if(driver == nullptr || std::string(driver) != "x11" || std::getenv("DISPLAY") == nullptr) {
			GTEST_SKIP() << "needs the x11 driver under Xvfb (label screen_tests)";
		}
		lobby_screen::SetUp();
	}
};

TEST_F(XvfbLobby, GamesUsersAndChat)
{
	preferences::set("chat_timestamp", "no");
	preferences::set_sort_list(true);
	preferences::set_iconize_list(true);
	preferences::add_friend("Brannoc");
	const std::string map_a = uniform_map(12, 10), map_b = uniform_map(16, 8, "Ww");
	// The three games cover the looks of a row: one open and verified with fog, one started with a
	// differing hash and a timer, and one full and closed with an unknown era and no map. The
	// users are the player, a friend, and one player in each of the first two games.
	gamelist = kvl("[gamelist]\n"
				   "[game]\nid=1\nname=Evening duel\nmp_era=default\nmp_scenario=duel\nhash=abc\nslots=1/2\n"
				   "map_data=\""
				   + map_a
				   + "\"\nmp_village_gold=2\nexperience_modifier=70\nmp_fog=yes\n[/game]\n"
					 "[game]\nid=2\nname=Coast war, all welcome\nmp_era=default\nmp_scenario=duel\nhash=zzz\n"
					 "slots=0/4\nturn=12/30\nmap_data=\""
				   + map_b
				   + "\"\nmp_village_gold=1\nexperience_modifier=100\nmp_countdown=yes\n"
					 "mp_countdown_init_time=270\nmp_countdown_turn_bonus=35\nmp_countdown_action_bonus=yes\n"
					 "mp_use_map_settings=yes\n[/game]\n"
					 "[game]\nid=3\nname=Closed test\nmp_era=ancient\nmp_scenario=lost\nslots=0/2\nobserver=no\n"
					 "password=yes\n[/game]\n"
					 "[/gamelist]\n"
					 "[user]\nname=me\navailable=yes\n[/user]\n"
					 "[user]\nname=Ilsa\navailable=no\ngame_id=1\nlocation=Evening duel\n[/user]\n"
					 "[user]\nname=Brannoc\navailable=yes\n[/user]\n"
					 "[user]\nname=Torv\navailable=no\ngame_id=2\nlocation=Coast war, all welcome\n[/user]\n");
	chat.add_message(0, "server", "Welcome to the test server.");
	chat.add_message(0, "Brannoc", "anyone for a duel?");
	chat.add_message(0, "Ilsa", "/me waves");
	auto lobby = make_lobby();
	// Several rounds of events and drawing, so that what one round lays out or marks for redrawing
	// is on the screen before the picture is taken.
	for(int pass = 0; pass < 3; ++pass) {
		events::raise_process_event();
		events::raise_draw_event();
		video.flip();
	}
	const surface shot = make_neutral_surface(video.get_surface());
	EXPECT_FALSE(korvane::test::save_screenshot(shot).empty());
	// The first row is selected and its preview drawn beside its name.
	const SDL_Rect row = lobby->browser().row_rect(0);
	ASSERT_GT(row.w, 0);
	// 50 pixels into the row lies within the space of a preview, which is at most 90 wide, and 400
	// lies well to the right of it. The same colour at both would mean that no map was drawn.
	EXPECT_NE(at(row.x + 50, row.y + 50), at(row.x + 400, row.y + 50));
}

} // namespace
