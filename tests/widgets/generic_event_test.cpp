/*
 * Checks how a generic event keeps and calls its observers. Observers write to a shared log when
 * notified and may then run an action, which lets the tests change the list or throw in the middle
 * of a notification. The log order shows who was called and when.
 */
#include "widgets/generic_event.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct recording_observer : events::observer
{
	explicit recording_observer(std::vector<std::string>& log, const std::string& who) : log_(log), who_(who) {}
	void handle_generic_event(const std::string& name) override
	{
		// Logged before the action runs, so an observer that throws still leaves its entry.
		log_.push_back(who_ + ":" + name);
		if(action) {
			action();
		}
	}
	std::vector<std::string>& log_;
	std::string who_;
	std::function<void()> action;
};

TEST(generic_event, observers_are_called_in_the_order_they_attached)
{
	std::vector<std::string> log;
	events::generic_event e("scrolled");
	recording_observer a(log, "a"), b(log, "b");
	EXPECT_TRUE(e.attach_handler(&b));
	EXPECT_TRUE(e.attach_handler(&a));
	EXPECT_FALSE(e.attach_handler(&b)) << "no duplicates";
	e.notify_observers();
	EXPECT_EQ(log, (std::vector<std::string>{"b:scrolled", "a:scrolled"}));
	EXPECT_TRUE(e.detach_handler(&b));
	EXPECT_FALSE(e.detach_handler(&b)) << "not attached any more";
	log.clear();
	e.notify_observers();
	EXPECT_EQ(log, (std::vector<std::string>{"a:scrolled"}));
}

TEST(generic_event, the_list_does_not_change_while_it_is_notified)
{
	std::vector<std::string> log;
	events::generic_event e("theme_reset");
	recording_observer a(log, "a"), b(log, "b");
	// Both start as true, so the false values checked below prove that the action ran and that
	// both calls were refused.
	bool attached = true, detached = true;
	a.action = [&] {
		attached = e.attach_handler(&b);
		detached = e.detach_handler(&a);
	};
	e.attach_handler(&a);
	e.notify_observers();
	EXPECT_FALSE(attached);
	EXPECT_FALSE(detached);
	// The count is still one: b was not added and a was not removed.
	EXPECT_EQ(e.observer_count(), 1u);
}

TEST(generic_event, an_observer_that_throws_leaves_the_event_usable)
{
	std::vector<std::string> log;
	events::generic_event e("ai_unit_moved");
	recording_observer a(log, "a"), b(log, "b");
	a.action = [] { throw std::runtime_error("observer failed"); };
	e.attach_handler(&a);
	e.attach_handler(&b);
	EXPECT_THROW(e.notify_observers(), std::runtime_error);
	EXPECT_EQ(log, (std::vector<std::string>{"a:ai_unit_moved"})) << "the observers after it are not called";
	// Without its action, a could be notified again without throwing; detaching it must work now
	// that the failed notification has ended.
	a.action = nullptr;
	EXPECT_TRUE(e.detach_handler(&a)) << "no notification is running any more";
	log.clear();
	e.notify_observers();
	EXPECT_EQ(log, (std::vector<std::string>{"b:ai_unit_moved"}));
}

} // namespace
