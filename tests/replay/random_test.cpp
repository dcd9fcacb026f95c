#include "replay/random.hpp"

#include "base/config.hpp"

#include <gtest/gtest.h>

namespace {

TEST(random_source, replays_stored_numbers_then_records_new_ones)
{
	config command;
	command.add_child("random")["value"] = "17";
	command.add_child("random")["value"] = "x";
	random_source source;
	source.set_command(&command);
	random_source_scope scope(&source);
	EXPECT_EQ(get_random(), 17);
	EXPECT_EQ(get_random(), 0);
	const int fresh = get_random();
	EXPECT_GE(fresh, 0);
	ASSERT_EQ(command.get_children("random").size(), 3u);
	EXPECT_EQ(command.get_children("random")[2]->get_attribute("value").str(), std::to_string(fresh));

	source.set_command(&command); // binding again starts at the first number
	EXPECT_EQ(get_random(), 17);
}

TEST(random_source, scopes_nest)
{
	config a, b;
	a.add_child("random")["value"] = "1";
	b.add_child("random")["value"] = "2";
	random_source ra, rb;
	ra.set_command(&a);
	rb.set_command(&b);
	random_source_scope outer(&ra);
	{
		random_source_scope inner(&rb);
		EXPECT_EQ(get_random(), 2);
	}
	EXPECT_EQ(get_random(), 1);
	EXPECT_EQ(ra.command(), &a);

	random_source unbound;
	random_source_scope third(&unbound);
	EXPECT_GE(get_random(), 0);
	EXPECT_EQ(unbound.command(), nullptr);
}

TEST(random_source_death, drawing_without_a_source_stops_the_program)
{
	EXPECT_DEATH(get_random(), "random_generator!=NULL");
}

} // namespace
