// The leader and gender choosers over a small era: every calling order the
// set-up screens use, with what each leaves in the two boxes.

#include "multiplayer/leader_list.hpp"

#include "support/display_screen.hpp"
#include "support/recording_map_screen.hpp"
#include "support/test_support.hpp"
#include "support/unit_data.hpp"
#include "widgets/combo.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using strings = std::vector<std::string>;

// Checks how leader_list_manager fills a leader box and a gender box from a list of factions, and
// what it reports as chosen. Most calling orders are rows of one table: each row gets a new
// manager, runs its steps and is compared with the expected ids, items, selections and enabled
// states. Separate tests cover copied rows, rows without boxes, boxes attached late and an era
// without factions. The era is parsed once, on first use, and kept in a static, so the references
// handed to the managers stay valid throughout.
const korvane::test::unit_data& reed_data()
{
	static const auto data = korvane::test::unit_data_from(
		korvane::test::slurp(std::string(KORVANE_FIXTURES_DIR) + "/mp_create/factions.cfg"));
	return *data;
}

// Faction positions in the fixture's era.
enum faction
{
	random_faction = 0,
	truly = 1,
	scouts = 2,
	wardens = 3,
	seers = 4,
	typeless = 5,
	ghosts = 6,
	// The fixture's factions take positions 0 to 6, so 7 is the first index without one.
	past_the_end = 7
};

// An item with a picture is '&', the image path with its colour change, '=' and the label. The
// colour goes with the unit type, not the faction: the wardens' list holds a magenta scout beside
// a green warden.
const std::string dice = "&random-dice.png~RC(magenta>1)=Random";
const std::string scout_item = "&units/reed/scout.png~RC(magenta>1)=Reed Scout";
const std::string warden_item = "&units/reed/warden.png~RC(green>1)=Reed Warden";
const std::string wardess_item = "&units/reed/warden+female.png~RC(green>1)=Reed Wardess";

class leader_list : public korvane::test::display_screen
{
protected:
	const config::child_list& factions() const
	{
		return reed_data().cfg.child("era")->get_children("multiplayer_side");
	}

	void SetUp() override
	{
		display_screen::SetUp();
		// Buttons join the event context that is current when they are made.
		for(auto* box : {&leader_, &gender_, &other_leader_, &other_gender_}) {
			*box = std::make_unique<gui::combo>(screen, strings());
		}
	}
	void TearDown() override
	{
		// The boxes go before the base class takes down the display they were made on.
		for(auto* box : {&leader_, &gender_, &other_leader_, &other_gender_}) {
			box->reset();
		}
		display_screen::TearDown();
	}

	korvane::test::recording_map_screen screen{video};
	// The second pair lets a test attach another manager while the first pair keeps its contents
	// for comparison.
	std::unique_ptr<gui::combo> leader_, gender_, other_leader_, other_gender_;
};

/** Building a row, then the later steps of one calling order. */
struct chooser_case
{
	const char* name;
	// The boxes are passed in so that a step can play the user's part with set_selected, which the
	// manager learns of only through its next call.
	std::function<void(leader_list_manager&, gui::combo& leader, gui::combo& gender)> steps;
	// Ids and box items run in parallel, except that an empty id list is shown as a single "-".
	strings leader_ids;
	strings leader_items;
	int leader_selected;
	bool leader_enabled;
	// With no gender to offer, the list is not empty but holds the one id "null", shown as "-".
	strings gender_ids;
	strings gender_items;
	int gender_selected;
	bool gender_enabled;
	std::string leader;
	std::string gender;
};

// The order matters: the gender list is made for the leader that the first call has just selected.
// A later change of leader needs update_gender_list again.
void build(leader_list_manager& m, int faction)
{
	m.update_leader_list(faction);
	m.update_gender_list(m.get_leader());
}

std::function<void(leader_list_manager&, gui::combo&, gui::combo&)> built(int faction)
{
	// The faction is captured by value because the step runs after built has returned.
	return [faction](leader_list_manager& m, gui::combo&, gui::combo&) { build(m, faction); };
}

// The order of the genders belongs to the type: Reed Warden has male first, Reed Seer female
// first.
const strings warden_genders = {"random", "male", "female"};
const strings warden_gender_items = {"&random-dice.png~RC(magenta>1)=Random",
	"&units/reed/warden.png~RC(green>1)=Male ♂", "&units/reed/warden+female.png~RC(green>1)=Female ♀"};

TEST_F(leader_list, calling_orders_leave_the_boxes_as_the_player_sees_them)
{
	gui::combo &leader_box = *leader_, &gender_box = *gender_;
	// For the wardens, "Reed Warden" is the faction's type and stands at index 1 of its three
	// leaders, so 1 is selected rather than 0. The gender box starts at entry 0, giving "random".
	// A gender box with one entry is disabled.
	const chooser_case cases[] = {
		{"a random faction: one disabled '-', no gender", built(random_faction), {}, {"-"}, 0, false, {"null"}, {"-"},
			0, false, "random", "null"},
		{"'true' is no random faction; a type without a leader list", built(truly), {"Reed Scout", "random"},
			{scout_item, dice}, 0, true, {"male"}, {"&units/reed/scout.png~RC(magenta>1)=Male ♂"}, 0, false,
			"Reed Scout", "male"},
		{"a spaced leader list with an empty part holds the type once", built(wardens),
			{"Reed Scout", "Reed Warden", "random"}, {scout_item, warden_item, dice}, 1, true, warden_genders,
			warden_gender_items, 0, true, "Reed Warden", "random"},
		{"a leader list without the type gets it appended", built(seers), {"Reed Seer", "Reed Warden", "random"},
			{"&units/reed/seer.png~RC(magenta>1)=Reed Seer", warden_item, dice}, 1, true, warden_genders,
			warden_gender_items, 0, true, "Reed Warden", "random"},
		{"no type: an empty id shown as '?' and chosen", built(typeless), {"Reed Scout", "", "random"},
			{scout_item, "?", dice}, 1, true, {"random"}, {dice}, 0, false, "", "random"},
		{"an unknown type", built(ghosts), {"Reed Ghost", "random"}, {"?", dice}, 0, true, {"random"}, {dice}, 0, false,
			"Reed Ghost", "random"},
		{"a faction past the end of the list offers nothing", built(past_the_end), {}, {"-"}, 0, false, {"null"}, {"-"},
			0, false, "random", "null"},
		{"another faction",
			[](leader_list_manager& m, gui::combo&, gui::combo&) {
				build(m, wardens);
				// The second build must leave nothing of the first: three leaders become two, the
				// selection moves from 1 to 0, and the gender box shrinks to one disabled entry.
				build(m, scouts);
			},
			{"Reed Scout", "random"}, {scout_item, dice}, 0, true, {"male"},
			{"&units/reed/scout.png~RC(magenta>1)=Male ♂"}, 0, false, "Reed Scout", "male"},
		{"another two-gender leader keeps the gender's position",
			[](leader_list_manager& m, gui::combo& leader, gui::combo& gender) {
				build(m, seers);
				// Entry 2 is "female" for Reed Warden, but Reed Seer's list is random, female,
				// male. The position is kept and not the id, so the result is "male".
				gender.set_selected(2);
				leader.set_selected(0);
				m.update_gender_list(m.get_leader());
			},
			{"Reed Seer", "Reed Warden", "random"}, {"&units/reed/seer.png~RC(magenta>1)=Reed Seer", warden_item, dice},
			0, true, {"random", "female", "male"},
			{dice, "&units/reed/seer.png~RC(magenta>1)=Female ♀", "&units/reed/seer.png~RC(magenta>1)=Male ♂"}, 2, true,
			"Reed Seer", "male"},
		{"a one-gender leader takes entry 0",
			[](leader_list_manager& m, gui::combo& leader, gui::combo& gender) {
				build(m, wardens);
				// Entry 2 does not exist in Reed Scout's list of one, so the selection falls back
				// to 0.
				gender.set_selected(2);
				leader.set_selected(0);
				m.update_gender_list(m.get_leader());
			},
			{"Reed Scout", "Reed Warden", "random"}, {scout_item, warden_item, dice}, 0, true, {"male"},
			{"&units/reed/scout.png~RC(magenta>1)=Male ♂"}, 0, false, "Reed Scout", "male"},
		{"a stored choice restored; unknown ids change nothing",
			[](leader_list_manager& m, gui::combo&, gui::combo&) {
				build(m, seers);
				m.set_leader("Reed Seer");
				// The genders must be those of the restored leader before set_gender looks up its
				// id; "female" is then entry 1.
				m.update_gender_list(m.get_leader());
				m.set_gender("female");
				// Ids are compared exactly: the trailing space makes this one unknown. "Reed
				// Scout" is no leader of the seers and "null" no gender of Reed Seer, so the
				// earlier choices stand.
				m.set_leader("Reed Seer ");
				m.set_leader("Reed Scout");
				m.set_gender("null");
			},
			{"Reed Seer", "Reed Warden", "random"}, {"&units/reed/seer.png~RC(magenta>1)=Reed Seer", warden_item, dice},
			0, true, {"random", "female", "male"},
			{dice, "&units/reed/seer.png~RC(magenta>1)=Female ♀", "&units/reed/seer.png~RC(magenta>1)=Male ♂"}, 1, true,
			"Reed Seer", "female"},
		{"a chosen female shows the leaders' female pictures",
			[](leader_list_manager& m, gui::combo& leader, gui::combo&) {
				build(m, wardens);
				m.set_gender("female");
				// Attaching the box again fills it anew with the gender now chosen. The warden
				// turns into the wardess, the scout keeps its picture, and entry 1 stays selected.
				m.set_leader_combo(&leader);
				m.update_gender_list(m.get_leader());
			},
			{"Reed Scout", "Reed Warden", "random"}, {scout_item, wardess_item, dice}, 1, true, warden_genders,
			warden_gender_items, 2, true, "Reed Warden", "female"},
	};
	for(const chooser_case& c : cases) {
		SCOPED_TRACE(c.name);
		// The manager is new for each case but the boxes are not, so a case also shows that the
		// contents left by the one before are replaced.
		leader_list_manager m(factions(), &reed_data().data, &leader_box, &gender_box);
		c.steps(m, leader_box, gender_box);
		EXPECT_EQ(m.leader_ids(), c.leader_ids);
		EXPECT_EQ(leader_box.items(), c.leader_items);
		EXPECT_EQ(leader_box.selected(), c.leader_selected);
		EXPECT_EQ(leader_box.enabled(), c.leader_enabled);
		EXPECT_EQ(m.gender_ids(), c.gender_ids);
		EXPECT_EQ(m.gender_items(), c.gender_items);
		EXPECT_EQ(gender_box.items(), c.gender_items);
		EXPECT_EQ(gender_box.selected(), c.gender_selected);
		EXPECT_EQ(gender_box.enabled(), c.gender_enabled);
		EXPECT_EQ(m.get_leader(), c.leader);
		EXPECT_EQ(m.get_gender(), c.gender);
		// Choices made by the manager are never reported as the player's.
		EXPECT_FALSE(leader_box.changed());
		EXPECT_FALSE(gender_box.changed());
	}
}

TEST_F(leader_list, a_copied_row_takes_its_own_boxes_with_the_old_choices)
{
	gui::combo &leader_box = *leader_, &gender_box = *gender_;
	gui::combo &other_leader_box = *other_leader_, &other_gender_box = *other_gender_;
	leader_list_manager row(factions(), &reed_data().data, &leader_box, &gender_box);
	build(row, wardens);
	row.set_gender("female");

	leader_list_manager copy = row;
	// The leader box is attached while "female" is still the choice, which is why its items show
	// the wardess.
	copy.set_leader_combo(&other_leader_box);
	copy.set_gender_combo(&other_gender_box);
	copy.update_gender_list(copy.get_leader());
	EXPECT_EQ(other_leader_box.items(), (strings{scout_item, wardess_item, dice}));
	EXPECT_EQ(other_leader_box.selected(), 1);
	EXPECT_EQ(other_gender_box.items(), warden_gender_items);
	EXPECT_EQ(copy.get_leader(), "Reed Warden");
	// The new gender box stands at entry 0, so the copy reports "random" although the row it came
	// from had "female".
	EXPECT_EQ(copy.get_gender(), "random");

	// A row that is not editable has no boxes.
	leader_list_manager fixed = row;
	fixed.set_leader_combo(nullptr);
	fixed.set_gender_combo(nullptr);
	fixed.update_gender_list(fixed.get_leader());
	// Without a leader box the answer is "?", and without a gender box "null", whatever the row
	// had chosen before.
	EXPECT_EQ(fixed.get_leader(), "?");
	EXPECT_EQ(fixed.get_gender(), "null");
	fixed.set_leader("Reed Scout");
	// "Reed Scout" is entry 0 of the wardens' list, so a 1 here shows that the row without boxes
	// did not reach into the original's box.
	EXPECT_EQ(leader_box.selected(), 1);
}

TEST_F(leader_list, boxes_attached_late_or_over_an_era_without_factions)
{
	gui::combo &leader_box = *leader_, &gender_box = *gender_;
	gui::combo& other_leader_box = *other_leader_;
	// Nothing filled yet: the first faction is taken when a leader box comes.
	leader_list_manager late(factions(), &reed_data().data);
	EXPECT_EQ(late.get_leader(), "?");
	EXPECT_EQ(late.get_gender(), "null");
	late.set_leader_combo(&leader_box);
	// Faction 0 is the random one, hence the single "-" and the id "random" in place of "?".
	EXPECT_EQ(late.get_leader(), "random");
	EXPECT_EQ(leader_box.items(), strings{"-"});
	late.set_gender_combo(&gender_box);
	EXPECT_EQ(late.get_gender(), "null");

	// Filled without a box: attaching one takes the first entry.
	leader_list_manager unboxed(factions(), &reed_data().data);
	unboxed.update_leader_list(seers);
	unboxed.set_leader_combo(&other_leader_box);
	// When the box is there from the start, the seers select their own type, Reed Warden, at entry
	// 1. Attached after the list was filled, it begins at entry 0, Reed Seer.
	EXPECT_EQ(other_leader_box.selected(), 0);
	EXPECT_EQ(unboxed.get_leader(), "Reed Seer");

	// An era without [multiplayer_side]: both boxes disabled with "-".
	leader_list_manager empty(config::child_list(), &reed_data().data, nullptr, &gender_box);
	// Both boxes were used by the first manager above, so their contents have to be replaced here
	// too.
	empty.set_leader_combo(&leader_box);
	empty.update_gender_list(empty.get_leader());
	EXPECT_TRUE(empty.leader_ids().empty());
	EXPECT_EQ(leader_box.items(), strings{"-"});
	EXPECT_EQ(gender_box.items(), strings{"-"});
	EXPECT_FALSE(leader_box.enabled());
	EXPECT_FALSE(gender_box.enabled());
	// The result is the same as for a faction past the end of the list: no ids, yet "random" and
	// "null" are reported.
	EXPECT_EQ(empty.get_leader(), "random");
	EXPECT_EQ(empty.get_gender(), "null");
}

} // namespace
