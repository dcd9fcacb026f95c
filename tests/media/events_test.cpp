/*
 * Tests the event pump, the stack of event levels and the keyboard focus by pushing SDL events and
 * reading back what recording handlers and monitors were given. One pump takes the queued batch,
 * passes its events to the handlers of the top level and then runs the monitors. Unless told
 * otherwise, a handler joins the level on top when it is built, so a test opens a level before
 * making its recorders. Queue, clock, cursor focus and double-click state reach beyond one object,
 * so the fixture sets them up afresh, while the EventContexts tests start with no level.
 */
#include "media/events.hpp"

#include "base/log.hpp"
#include "media/cursor.hpp"
#include "media/video.hpp"
#include "media_support.hpp"
#include "support/scopes.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using korvane::test::activation;
using korvane::test::button_down;
using korvane::test::drain_events;
using korvane::test::key_down;
using korvane::test::manual_clock;
using korvane::test::push;
using korvane::test::resize_event;
using korvane::test::user_event;
using korvane::test::video_record;

namespace {

constexpr int USER_A = SDL_USEREVENT + 1;
constexpr int USER_B = SDL_USEREVENT + 2;

/** Keeps the type of every event it is handed, and what it was asked to do besides. */
class recorder : public events::handler
{
public:
	// With auto_join false the handler stays out of the levels until join() is called. wants_focus
	// is what requires_event_focus() answers, and tests change the member later to make a joined
	// handler claim or give up the keyboard.
	explicit recorder(bool auto_join = true, bool wants_focus = false) : handler(auto_join), wants_focus_(wants_focus)
	{
	}

	void handle_event(const SDL_Event& e) override
	{
		types.push_back(e.type);
		// A double click carries its position as plain integers inside the two user data pointers,
		// so they are cast back and never followed.
		if(e.type == events::DOUBLE_CLICK_EVENT) {
			clicks.emplace_back(static_cast<int>(reinterpret_cast<std::intptr_t>(e.user.data1)),
				static_cast<int>(reinterpret_cast<std::intptr_t>(e.user.data2)));
		}
		// Runs after the type has been kept, so a hook that opens another level and pumps again
		// cannot upset the order in types.
		if(on_event) {
			on_event(e);
		}
	}
	// Each call adds one letter to the same string, which therefore shows the order of the calls
	// as well as their number.
	void process_event() override { calls += "p"; }
	void draw() override
	{
		calls += "d";
		if(on_draw) {
			on_draw();
		}
	}
	void volatile_draw() override { calls += "v"; }
	void volatile_undraw() override { calls += "u"; }
	void process_help_string(int x, int y) override { help.emplace_back(x, y); }
	bool requires_event_focus(const SDL_Event*) const override { return wants_focus_; }

	int count(int type) const
	{
		int n = 0;
		for(int t : types) {
			n += t == type ? 1 : 0;
		}
		return n;
	}

	std::vector<int> types;
	std::vector<std::pair<int, int>> clicks;
	std::vector<std::pair<int, int>> help;
	std::string calls;
	std::function<void(const SDL_Event&)> on_event;
	std::function<void()> on_draw;
	bool wants_focus_;
};

/** Keeps what each pump handed the monitors. */
class monitor_recorder : public events::pump_monitor
{
public:
	void process(events::pump_info& info) override
	{
		// A pump without a resize adds {0, 0}, so the length of sizes is also the number of pumps
		// that got as far as this monitor.
		sizes.push_back(info.resize_dimensions);
		if(on_process) {
			on_process(info);
		}
	}
	std::vector<std::pair<int, int>> sizes;
	std::function<void(events::pump_info&)> on_process;
};

/** A window on the dummy driver, a hand-wound clock and one event level. */
class PumpTest : public testing::Test
{
protected:
	void SetUp() override
	{
		ASSERT_NE(video.set_mode(800, 600, 32, 0), 0);
		// Whatever is still queued at this point would otherwise turn up in the first batch of the
		// test, and an earlier press could pair with its first click.
		drain_events();
		events::reset_double_click();
		cursor::set_focus(true);
	}
	void TearDown() override { events::reset_double_click(); }

	CVideo video;
	manual_clock clock;
	// Declared after clock so that it ends first, while the clock it was given still exists.
	lg::clock_scope clock_scope{clock.get()};
	events::event_context level;
};

TEST_F(PumpTest, AnActivationDropsEveryPressOfItsBatch)
{
	recorder r;
	push(key_down());
	push(user_event(USER_A));
	push(activation(false));
	push(key_down());
	push(button_down(5, 5));
	push(user_event(USER_B));
	events::pump();
	// The key pushed ahead of the activation is dropped like the two presses behind it, so the
	// batch has to be searched for an activation before its first event is handed out.
	EXPECT_EQ(r.types, (std::vector<int>{USER_A, SDL_ACTIVEEVENT, USER_B}));
	EXPECT_FALSE(cursor::has_focus());

	push(key_down());
	events::pump();
	EXPECT_EQ(r.count(SDL_KEYDOWN), 1); // a batch without activation keeps its presses
}

TEST_F(PumpTest, FocusFollowsActivationsOfMouseOrInputAndEveryMotion)
{
	recorder r;
	push(activation(false, SDL_APPACTIVE));
	events::pump();
	EXPECT_TRUE(cursor::has_focus()); // iconifying alone says nothing of the focus
	push(activation(false, SDL_APPMOUSEFOCUS));
	events::pump();
	EXPECT_FALSE(cursor::has_focus());

	SDL_Event motion{};
	motion.type = SDL_MOUSEMOTION;
	motion.motion.x = 17;
	motion.motion.y = 23;
	push(motion);
	push(motion);
	events::pump();
	EXPECT_TRUE(cursor::has_focus());
	// Two equal motions are not merged: each one asks for the help string at its own position.
	EXPECT_EQ(r.help, (std::vector<std::pair<int, int>>{{17, 23}, {17, 23}}));
	EXPECT_EQ(r.count(SDL_MOUSEMOTION), 2);
}

TEST_F(PumpTest, DoubleClicksNeedLessThan500MsAndAtMostTwoPixels)
{
	struct row
	{
		Uint32 ms;
		int dx, dy;
		bool twice;
	};
	// The rows sit on the limits: 499 ms passes and 500 does not, and an offset of 2 passes in
	// either direction while 3 on a single axis fails.
	const std::vector<row> rows = {
		{499, 2, 2, true},
		{500, 0, 0, false},
		{0, 3, 0, false},
		{0, 0, 3, false},
		{100, -2, -2, true},
	};
	for(const row& c : rows) {
		events::reset_double_click();
		recorder r;
		push(button_down(100, 100));
		events::pump();
		clock.now += c.ms;
		push(button_down(100 + c.dx, 100 + c.dy));
		events::pump();
		EXPECT_EQ(r.count(events::DOUBLE_CLICK_EVENT), 0); // it comes after the press, in the next pump
		events::pump();
		EXPECT_EQ(r.count(events::DOUBLE_CLICK_EVENT), c.twice ? 1 : 0) << c.ms << "ms " << c.dx << "," << c.dy;
		if(c.twice && !r.clicks.empty()) {
			EXPECT_EQ(r.clicks[0], std::make_pair(100 + c.dx, 100 + c.dy));
		}
		clock.now += 10000;
	}
}

TEST_F(PumpTest, DoubleClicksInOneBatchAThirdPressAndTheRightButton)
{
	recorder r;
	push(button_down(50, 50)); // the first press of the run: never a double click
	events::pump();
	events::pump();
	EXPECT_EQ(r.count(events::DOUBLE_CLICK_EVENT), 0);

	clock.now += 5000;
	push(button_down(10, 10));
	push(button_down(11, 10)); // same batch, same tick count
	events::pump();
	events::pump();
	EXPECT_EQ(r.count(events::DOUBLE_CLICK_EVENT), 1);

	clock.now += 300;
	push(button_down(11, 11, SDL_BUTTON_RIGHT)); // neither makes nor breaks one
	events::pump();
	clock.now += 100;
	// This press pairs with the one at (11, 10), 300 + 100 = 400 ms earlier. A press that
	// completed one double click can therefore begin the next, and the right button in between is
	// passed over.
	push(button_down(11, 11)); // a third press 400 ms after the second
	events::pump();
	events::pump();
	EXPECT_EQ(r.count(events::DOUBLE_CLICK_EVENT), 2);
	EXPECT_EQ(r.count(SDL_MOUSEBUTTONDOWN), 5);
}

TEST_F(PumpTest, QuitStopsTheBatchAndNoMonitorRuns)
{
	recorder r;
	monitor_recorder m;
	push(user_event(USER_A));
	push(user_event(SDL_QUIT));
	push(user_event(USER_B));
	// USER_A was delivered before the quit was reached. The exception leaves pump() ahead of the
	// monitors, and USER_B had already been taken off the queue, so the next pump delivers nothing
	// and runs the monitor once.
	EXPECT_THROW(events::pump(), CVideo::quit);
	EXPECT_EQ(r.types, std::vector<int>{USER_A});
	EXPECT_TRUE(m.sizes.empty());
	events::pump();
	EXPECT_EQ(r.types, std::vector<int>{USER_A}); // the rest of that batch is gone
	EXPECT_EQ(m.sizes.size(), 1u);
}

TEST_F(PumpTest, TheLastResizeOfABatchWins)
{
	recorder r;
	monitor_recorder m;
	push(resize_event(1024, 700));
	push(resize_event(900, 650));
	events::pump();
	events::pump();
	// The second pump reports {0, 0} because the size belongs to one pump and is not carried over.
	// Handlers still see both resize events.
	EXPECT_EQ(m.sizes, (std::vector<std::pair<int, int>>{{900, 650}, {0, 0}}));
	EXPECT_EQ(r.count(SDL_VIDEORESIZE), 2);
}

TEST_F(PumpTest, ResizesReachThePreferencesThroughTheResizeMonitor)
{
	std::vector<std::pair<int, int>> seen;
	preferences::resolution_hook_scope hook([&seen](const std::pair<int, int>& s) { seen.push_back(s); });
	resize_monitor monitor;
	// One pixel narrower than the 800 x 600 window is already turned down, so only the second size
	// reaches the hook.
	push(resize_event(799, 600));
	events::pump();
	push(resize_event(1024, 768));
	events::pump();
	EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{1024, 768}}));
}

TEST_F(PumpTest, ExposureRedrawsTheWholeScreen)
{
	video_record record;
	// Put in after the fixture has set the mode, so the record holds only what this test causes.
	video_backend_scope backend(record.backend());
	SDL_Event expose{};
	expose.type = SDL_VIDEOEXPOSE;
	push(expose);
	events::pump();
	video.flip();
	EXPECT_EQ(record.flips, 1);
}

TEST_F(PumpTest, AModalLevelOpenedByAHandlerGetsItsOwnEventsAndTheOuterOneTheRest)
{
	recorder outer;
	std::vector<int> inner_types;
	outer.on_event = [&inner_types](const SDL_Event& e) {
		if(e.type != USER_A) {
			return;
		}
		// The outer pump has already taken USER_A and USER_B off the queue, so the nested pump
		// finds only the event pushed here. Once modal closes, the outer loop goes on and gives
		// USER_B to the outer recorder.
		events::event_context modal;
		recorder inner;
		push(user_event(USER_B + 1));
		events::pump();
		inner_types = inner.types;
	};
	push(user_event(USER_A));
	push(user_event(USER_B));
	events::pump();
	EXPECT_EQ(outer.types, (std::vector<int>{USER_A, USER_B}));
	EXPECT_EQ(inner_types, std::vector<int>{USER_B + 1});
	EXPECT_EQ(events::context_depth(), 1u);
}

TEST_F(PumpTest, AHandlerJoinedDuringDispatchWaitsForTheNextEvent)
{
	recorder first;
	std::vector<std::unique_ptr<recorder>> late;
	first.on_event = [&late](const SDL_Event&) {
		// The hook runs again for USER_B, and this check keeps it to one late handler.
		if(late.empty()) {
			late.push_back(std::make_unique<recorder>());
		}
	};
	push(user_event(USER_A));
	push(user_event(USER_B));
	events::pump();
	ASSERT_EQ(late.size(), 1u);
	EXPECT_EQ(late[0]->types, std::vector<int>{USER_B});
}

TEST_F(PumpTest, RaisedEventsReachTheTopLevelOnly)
{
	recorder below;
	{
		events::event_context modal;
		recorder top;
		events::raise_process_event();
		events::raise_draw_event();
		events::raise_volatile_draw_event();
		events::raise_volatile_undraw_event();
		events::raise_help_string_event(3, 4);
		EXPECT_EQ(top.calls, "pdvu");
		EXPECT_EQ(top.help.size(), 1u);
	}
	EXPECT_EQ(below.calls, "");
	events::raise_draw_event();
	EXPECT_EQ(below.calls, "d");
}

TEST_F(PumpTest, MonitorsRunInOrderAndOneAddedMeanwhileWaits)
{
	std::vector<std::unique_ptr<monitor_recorder>> added;
	std::string order;
	monitor_recorder a;
	monitor_recorder b;
	a.on_process = [&](events::pump_info&) {
		// The first round adds c while the monitors are running, and c is left out until the
		// second. Clearing the list destroys c, which also takes it out of the pump, so the third
		// round is a and b again.
		order += "a";
		if(added.empty()) {
			added.push_back(std::make_unique<monitor_recorder>());
			added[0]->on_process = [&order](events::pump_info&) { order += "c"; };
		}
	};
	b.on_process = [&order](events::pump_info&) { order += "b"; };
	events::pump();
	EXPECT_EQ(order, "ab");
	events::pump();
	EXPECT_EQ(order, "ababc");
	added.clear();
	events::pump();
	EXPECT_EQ(order, "ababcab");
}

TEST_F(PumpTest, TicksAreReadOncePerPumpAndByCounterEveryNthTime)
{
	events::pump_info info;
	unsigned counter = 0;
	int zeros = 0;
	// With a counter, ticks() answers 0 until the count reaches a multiple of 20. Calls 1 to 19
	// give the 19 zeros, and call 20 reads the clock and keeps the value for this pump_info.
	for(int i = 0; i < 20; ++i) {
		zeros += info.ticks(&counter, 20) == 0 ? 1 : 0;
	}
	EXPECT_EQ(zeros, 19);
	EXPECT_EQ(counter, 20u);
	clock.now += 5;
	EXPECT_EQ(info.ticks(), 100000); // cached since the 20th call
	EXPECT_EQ(info.ticks(&counter, 20), 100000);
	EXPECT_EQ(counter, 20u); // a cached time leaves the counter alone

	events::pump_info fresh;
	EXPECT_EQ(fresh.ticks(), 100005);
	EXPECT_EQ(fresh.ticks(&counter, 20), 100005);
}

TEST_F(PumpTest, DiscardEventsDropsTheMaskedOnesAndKeepsTheRestInOrder)
{
	push(key_down());
	push(user_event(USER_A));
	push(button_down(1, 1));
	push(user_event(USER_B));
	EXPECT_EQ(events::discard_events(events::INPUT_MASK), 2);
	// The wait is asked of the test clock, which notes it down, so the 10 ms can be checked here.
	EXPECT_EQ(clock.delays, std::vector<Uint32>{10});
	recorder r;
	events::pump();
	EXPECT_EQ(r.types, (std::vector<int>{USER_A, USER_B}));
}

TEST_F(PumpTest, InputBlockersIgnoreInputUntilTheLastEnds)
{
	push(user_event(USER_B)); // SDL empties its queue when an event state changes
	{
		events::input_blocker outer;
		{
			events::input_blocker inner;
			EXPECT_EQ(SDL_EventState(SDL_KEYDOWN, SDL_QUERY), SDL_IGNORE);
		}
		EXPECT_EQ(SDL_EventState(SDL_MOUSEBUTTONUP, SDL_QUERY), SDL_IGNORE);
		EXPECT_EQ(SDL_EventState(SDL_MOUSEMOTION, SDL_QUERY), SDL_ENABLE);
		push(user_event(USER_A));
		// Pushed while input is blocked, this key is gone once the outer blocker ends. The two
		// user events must come through all the state changes in their old order, although SDL
		// drops its queue each time.
		push(key_down());
	}
	EXPECT_EQ(SDL_EventState(SDL_KEYDOWN, SDL_QUERY), SDL_ENABLE);
	EXPECT_EQ(SDL_EventState(SDL_JOYBUTTONDOWN, SDL_QUERY), SDL_ENABLE);
	EXPECT_EQ(clock.delays.size(), 1u);
	recorder r;
	events::pump();
	EXPECT_EQ(r.types, (std::vector<int>{USER_B, USER_A}));
}

TEST(EventContexts, HandlersTurnUnicodeOnAndPutTheOldStateBack)
{
	SDL_EnableUNICODE(0);
	events::event_context level;
	{
		recorder outer;
		// Each handler keeps the state it found. The outer one found 0 and the inner one 1, so the
		// end of the inner leaves Unicode on and only the end of the outer turns it off.
		EXPECT_EQ(SDL_EnableUNICODE(-1), 1);
		{
			recorder inner;
		}
		EXPECT_EQ(SDL_EnableUNICODE(-1), 1);
		int delay = 0;
		int interval = 0;
		SDL_GetKeyRepeat(&delay, &interval);
		EXPECT_EQ(delay, 500);
		EXPECT_EQ(interval, 30);
	}
	EXPECT_EQ(SDL_EnableUNICODE(-1), 0);
}

TEST(EventContexts, AHandlerThatNeverJoinedCanBeDestroyedWithNoLevel)
{
	// The case is only worth something with an empty stack: the destructor must then manage
	// without a top level to leave.
	ASSERT_EQ(events::context_depth(), 0u);
	{
		recorder loose(false);
		EXPECT_FALSE(loose.has_joined());
	}
	EXPECT_EQ(events::context_depth(), 0u);
}

TEST(EventContexts, AHandlerWhoseLevelWasPoppedLeavesTheTopAlone)
{
	events::event_context bottom;
	recorder a(true, true);
	recorder b(true, true);
	SDL_Event key = key_down();
	ASSERT_TRUE(events::has_focus(&b, &key)); // b takes the focus: it asked first
	auto orphan = std::make_unique<events::event_context>();
	auto h = std::make_unique<recorder>(true, true);
	// h still counts as joined, but its level is gone and the level with a and b is on top. Were
	// h's destructor to work on that one, it could move the focus from b to a, which the last two
	// checks would show.
	orphan.reset();
	EXPECT_TRUE(h->has_joined());
	h.reset();
	EXPECT_TRUE(events::has_focus(&b, &key));
	EXPECT_FALSE(events::has_focus(&a, &key));
}

/** Members join and leave with their owner. */
class composite : public recorder
{
public:
	// Neither the owner nor its parts join on construction, so the parts can only get into a level
	// through handler_members().
	composite() : recorder(false) {}
	std::vector<events::handler*> handler_members() override { return {&part1, &part2}; }
	recorder part1{false};
	recorder part2{false};
};

TEST(EventContexts, MembersJoinAndLeaveWithTheirOwner)
{
	events::event_context level;
	composite c;
	EXPECT_FALSE(c.part1.has_joined());
	c.join();
	EXPECT_TRUE(c.has_joined());
	EXPECT_TRUE(c.part1.has_joined());
	EXPECT_TRUE(c.part2.has_joined());
	events::raise_draw_event();
	EXPECT_EQ(c.calls + c.part1.calls + c.part2.calls, "ddd");
	// Without the leave, each of the three would be listed twice and the second draw would add six
	// letters where three are expected.
	c.join(); // joining twice leaves first: still one entry each
	events::raise_draw_event();
	EXPECT_EQ(c.calls + c.part1.calls + c.part2.calls, "dddddd");
	c.leave();
	EXPECT_FALSE(c.part2.has_joined());
	events::raise_draw_event();
	EXPECT_EQ(c.calls + c.part1.calls + c.part2.calls, "dddddd");
}

TEST(EventContexts, RemovingTheFocusedHandlerMovesTheFocusOn)
{
	events::event_context level;
	recorder a(true, true);
	auto b = std::make_unique<recorder>(true, true);
	recorder c(true, false);
	events::focus_handler(b.get());
	SDL_Event key = key_down();
	b.reset(); // focus cycles from the start to the first that wants it
	EXPECT_TRUE(events::has_focus(&a, &key));
	events::focus_handler(&c); // one that does not compete cannot take it
	EXPECT_TRUE(events::has_focus(&a, &key));
}

/** Focus table: three handlers in joining order, each wanting the keyboard or not. */
TEST(EventContexts, HasFocusTable)
{
	struct row
	{
		const char* name;
		std::vector<bool> wants;
		int focus;              // index focused first (-1: none)
		std::vector<bool> then; // wants at the time of asking
		int asker;
		bool expected;
		int focused_after; // joining index of the handler that holds the focus after
		std::vector<int> order_after;
	};
	// When the holder no longer wants the keyboard, the search runs from the back and the old
	// holder moves to the end. With focus on 0 and 1 and 2 wanting it, 2 takes it and the order
	// becomes 1, 2, 0, so asking for 1 gives false. If nobody wants it, focus and order stay as
	// they are.
	const std::vector<row> rows = {
		{"not competing: always", {true, false, true}, 0, {true, false, true}, 1, true, 0, {0, 1, 2}},
		{"no focus yet: the asker takes it", {true, true, true}, -1, {true, true, true}, 2, true, 2, {0, 1, 2}},
		{"the focused one", {true, true, false}, 1, {true, true, false}, 1, true, 1, {0, 1, 2}},
		{"another holds it", {true, true, false}, 0, {true, true, false}, 1, false, 0, {0, 1, 2}},
		{"given up: the last that wants it, the old one to the end", {true, true, true}, 0, {false, true, true}, 2,
			true, 2, {1, 2, 0}},
		{"given up to someone else", {true, true, true}, 0, {false, true, true}, 1, false, 2, {1, 2, 0}},
		{"given up by the last: no move", {true, true, true}, 2, {true, true, false}, 1, true, 1, {0, 1, 2}},
		{"given up, nobody wants it", {true, true, false}, 0, {false, true, false}, 1, true, 1, {1, 2, 0}},
		{"given up, nobody else wants it", {true, false, false}, 0, {false, false, false}, 0, true, 0, {0, 1, 2}},
	};
	for(const row& r : rows) {
		events::event_context level;
		std::vector<std::unique_ptr<recorder>> hs;
		for(bool w : r.wants) {
			hs.push_back(std::make_unique<recorder>(true, w));
		}
		if(r.focus >= 0) {
			events::focus_handler(hs[static_cast<std::size_t>(r.focus)].get());
		}
		// Changed only after the focus has been given, since focus_handler() refuses a handler
		// that does not compete at that moment.
		for(std::size_t i = 0; i < hs.size(); ++i) {
			hs[i]->wants_focus_ = r.then[i];
		}
		SDL_Event key = key_down();
		EXPECT_EQ(events::has_focus(hs[static_cast<std::size_t>(r.asker)].get(), &key), r.expected) << r.name;

		// Read the focus back: while every one competes, only the holder is let through.
		for(auto& h : hs) {
			h->wants_focus_ = true;
		}
		// Everyone has to compete by now: a handler that does not is always let through, and a
		// holder that does not would set off another move of the focus while it is being read.
		for(std::size_t i = 0; i < hs.size(); ++i) {
			EXPECT_EQ(events::has_focus(hs[i].get(), &key), static_cast<int>(i) == r.focused_after)
				<< r.name << ": handler " << i;
		}
		// And the order, as the level hands out its events.
		std::vector<int> order;
		for(std::size_t i = 0; i < hs.size(); ++i) {
			hs[i]->on_draw = [&order, i] { order.push_back(static_cast<int>(i)); };
		}
		events::raise_draw_event();
		EXPECT_EQ(order, r.order_after) << r.name;
	}
}

} // namespace
