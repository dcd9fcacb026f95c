// The host's side of the set-up exchange on the dummy driver: what the host
// screen answers, broadcasts and changes for each document a joining player
// or the server sends. A joiner's copy of the level follows the host's
// [scenario_diff]s and must stay equal to the host's level.

#include "multiplayer/multiplayer_connect.hpp"

#include "base/color_range.hpp"
#include "base/config.hpp"
#include "preferences/general.hpp"
#include "preferences/preferences.hpp"
#include "sides/network_hooks.hpp"
#include "support/color_registry.hpp"
#include "support/display_screen.hpp"
#include "support/kvl_text.hpp"
#include "support/terrain_cfg.hpp"
#include "support/terrain_display.hpp"
#include "support/test_support.hpp"
#include "support/unit_data.hpp"

#include "host_screen_fixture.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using korvane::test::kvl_string;
using korvane::test::parse;
using korvane::test::slurp;

struct sent_document
{
	config doc;
	int connection;
};
std::vector<sent_document> sent;
void record_send(const config& cfg, int connection, bool gzipped)
{
	EXPECT_TRUE(gzipped);
	sent.push_back({cfg, connection});
}

/** "connection:what" for each document sent: its first child's tag, or "failed" with its message. */
std::vector<std::string> sent_summary(std::size_t from)
{
	std::vector<std::string> out;
	for(std::size_t i = from; i < sent.size(); ++i) {
		const config& doc = sent[i].doc;
		std::string what;
		if(doc["failed"] == "yes") {
			what = "failed" + (doc["message"].empty() ? std::string() : " " + doc["message"].str());
		} else if(doc.ordered_begin() != doc.ordered_end()) {
			what = doc.ordered_begin()->key;
			const config& child = doc.ordered_begin()->cfg;
			for(const char* key : {"name", "username"}) {
				if(!child[key].empty()) {
					what += " " + child[key].str();
				}
			}
		}
		out.push_back(std::to_string(sent[i].connection) + ":" + what);
	}
	return out;
}

class host_exchange : public korvane::test::host_screen_fixture
{
protected:
	void SetUp() override
	{
		host_screen_fixture::SetUp();
		sent.clear();
	}

	/** The host screen over "teams_apart": the host's side and two sides for network players. */
	mp::connect& open()
	{
		mp::game_setup params;
		params.game_name = "Dusk Duel";
		params.era_id = "host_era";
		params.scenario = *scenarios.find_child("multiplayer", "id", translatable_string(std::string("teams_apart")));
		screen = std::make_unique<mp::connect>(*disp, game_cfg, data.data, chat, gamelist, params, mp::CNTR_NETWORK);
		// What a joiner holds: the level as first sent, then each difference.
		mirror = sent.back().doc;
		applied = sent.size();
		return *screen;
	}

	/** Hands @a document from @a sock to the screen; a joiner applies what came of it. */
	void receive(const std::string& document, int sock)
	{
		screen->process_network_data(parse(document), sock);
		follow();
	}
	void follow()
	{
		for(; applied < sent.size(); ++applied) {
			if(const config* diff = sent[applied].doc.child("scenario_diff")) {
				mirror.apply_diff(*diff);
			}
		}
	}

	std::vector<std::string> row_players()
	{
		std::vector<std::string> players;
		for(const mp::connect::side& s : screen->sides()) {
			players.push_back(s.get_player_id());
		}
		return players;
	}
	std::vector<std::string> user_names()
	{
		std::vector<std::string> names;
		for(const mp::connected_user& u : screen->users()) {
			names.push_back(u.name);
		}
		return names;
	}

	sides::send_data_scope sends{record_send};
	config mirror;
	std::size_t applied = 0;
};

const char* const ann_joins = "side=2\nname=ann\nfaction=2\n";
const char* const bob_joins = "side=3\nname=bob\n";
const char* const carl_watches = "[observer]\nname=carl\n[/observer]\n";

TEST_F(host_exchange, answers_broadcasts_and_changes_for_each_document)
{
	struct row
	{
		std::vector<const char*> before; // from connection 5, answers not looked at
		const char* document;            // from connection 6
		std::vector<std::string> sent;
		std::vector<std::string> rows;
		std::vector<std::string> users;
	} rows[] = {
		{{}, ann_joins, {"0:scenario_diff"}, {"host", "ann", ""}, {"host", "ann"}},
		// A taken side: the first free one instead.
		{{ann_joins}, "side=2\nname=bob\n", {"0:scenario_diff"}, {"host", "ann", "bob"}, {"host", "ann", "bob"}},
		// One past the last side, and side 0.
		{{}, "side=4\nname=bob\n", {"6:failed"}, {"host", "", ""}, {"host"}},
		{{}, "side=0\nname=bob\n", {"6:failed"}, {"host", "", ""}, {"host"}},
		{{}, "side=x\nname=bob\n", {"6:failed"}, {"host", "", ""}, {"host"}},
		{{}, "side=2\n", {"6:failed"}, {"host", "", ""}, {"host"}},
		{{ann_joins}, "side=3\nname=ann\n", {"6:failed The nick 'ann' is already in use."}, {"host", "ann", ""},
			{"host", "ann"}},
		{{}, "side=2\nname=host\n", {"6:failed The nick 'host' is already in use."}, {"host", "", ""}, {"host"}},
		// An observer takes a side: its watch ends first.
		{{carl_watches}, "side=3\nname=carl\n", {"0:observer_quit carl", "0:scenario_diff"}, {"host", "", "carl"},
			{"host", "carl"}},
		// None free: refused and kicked; the level did not change, so no difference goes out.
		{{ann_joins, bob_joins}, "side=2\nname=dave\n", {"6:failed", "0:kick dave"}, {"host", "ann", "bob"},
			{"host", "ann", "bob"}},
		// Dropped sides: 0 and past the end are ignored, a held one is vacant again.
		{{ann_joins}, "side_drop=0\n", {}, {"host", "ann", ""}, {"host", "ann"}},
		{{ann_joins}, "side_drop=4\n", {}, {"host", "ann", ""}, {"host", "ann"}},
		{{ann_joins}, "side_drop=2\n", {"0:scenario_diff"}, {"host", "", ""}, {"host"}},
		// The host's own row: it loses its seat, but the host is still there.
		{{}, "side_drop=1\n", {"0:scenario_diff"}, {"", "", ""}, {"host"}},
		// A faction out of range is the first.
		{{ann_joins}, "[change_faction]\nname=ann\nfaction=9\n[/change_faction]\n", {"0:scenario_diff"},
			{"host", "ann", ""}, {"host", "ann"}},
		{{}, "[change_faction]\nname=nobody\nfaction=1\n[/change_faction]\n", {}, {"host", "", ""}, {"host"}},
		// Observers: once each, and a player who holds a side stays one.
		{{carl_watches}, carl_watches, {}, {"host", "", ""}, {"host", "carl"}},
		{{carl_watches}, "[observer_quit]\nname=carl\n[/observer_quit]\n", {}, {"host", "", ""}, {"host"}},
		{{ann_joins}, "[observer_quit]\nname=ann\n[/observer_quit]\n", {}, {"host", "ann", ""}, {"host", "ann"}},
		{{}, "[observer]\n[/observer]\n", {}, {"host", "", ""}, {"host"}},
	};
	for(const row& r : rows) {
		SCOPED_TRACE(r.document);
		sent.clear();
		open();
		for(const char* doc : r.before) {
			receive(doc, 5);
		}
		const std::size_t from = sent.size();
		receive(r.document, 6);
		EXPECT_EQ(sent_summary(from), r.sent);
		EXPECT_EQ(row_players(), r.rows);
		EXPECT_EQ(user_names(), r.users);
		EXPECT_EQ(kvl_string(mirror), kvl_string(screen->level()));
	}
}

TEST_F(host_exchange, a_joined_player_holds_the_connection_it_came_on_and_its_choices)
{
	mp::connect& c = open();
	receive(ann_joins, 5);
	ASSERT_EQ(c.users().size(), 2u);
	EXPECT_EQ(c.users()[1].connection, 5);
	EXPECT_EQ(c.users()[1].controller, mp::CNTR_NETWORK);
	EXPECT_EQ(c.sides()[1].faction(), 2);
	receive("[change_faction]\nname=ann\nfaction=1\nleader=Warden\n[/change_faction]\n", 5);
	EXPECT_EQ(c.sides()[1].faction(), 1);
	EXPECT_EQ((*c.level().get_children("side")[1])["type"].str(), "Warden");
	receive("[change_faction]\nname=ann\nfaction=-4\n[/change_faction]\n", 5);
	EXPECT_EQ(c.sides()[1].faction(), 0);
	EXPECT_EQ(kvl_string(mirror), kvl_string(c.level()));
}

TEST_F(host_exchange, a_dropped_side_waits_again_and_ready_is_off)
{
	mp::connect& c = open();
	receive(ann_joins, 5);
	receive(bob_joins, 6);
	EXPECT_EQ(c.status_label().caption(), "");
	EXPECT_TRUE(c.ready_button().enabled());
	receive("side_drop=3\n", 0);
	EXPECT_TRUE(c.sides()[2].is_vacant());
	EXPECT_EQ(c.status_label().caption(), "Waiting for players to join...");
	EXPECT_FALSE(c.ready_button().enabled());
	// The controller box no longer offers the one who left.
	for(const std::string& item : c.sides()[1].controller_box().items()) {
		EXPECT_NE(item, "bob");
	}
}

TEST_F(host_exchange, only_network_users_are_kicked)
{
	mp::connect& c = open();
	receive(ann_joins, 5);
	receive(carl_watches, 7);
	struct row
	{
		const char* name;
		std::vector<std::string> sent;
		std::vector<std::string> users;
	} rows[] = {
		{"host", {}, {"host", "ann", "carl"}},
		{"nobody", {}, {"host", "ann", "carl"}},
		{"carl", {"0:kick carl"}, {"host", "ann"}},
		{"ann", {"0:kick ann"}, {"host"}},
	};
	for(const row& r : rows) {
		const std::size_t from = sent.size();
		c.kick_player(r.name);
		EXPECT_EQ(sent_summary(from), r.sent) << r.name;
		EXPECT_EQ(user_names(), r.users) << r.name;
	}
	EXPECT_TRUE(c.sides()[1].is_vacant());
}

TEST_F(host_exchange, a_network_error_ends_the_screen)
{
	mp::connect& c = open();
	network::error broken("Client disconnected", 9);
	try {
		c.process_network_error(broken);
		ADD_FAILURE() << "no error";
	} catch(const network::error& e) {
		EXPECT_EQ(e.message, "Client disconnected");
		EXPECT_EQ(e.connection, 0);
	}
}

} // namespace
