#include "units/unit.hpp"

#include <gtest/gtest.h>

namespace {

TEST(unit, is_stoned_reads_the_state_as_a_boolean)
{
	const struct
	{
		const char* value;
		bool stoned;
	} cases[] = {{"", false}, {"yes", true}, {"true", true}, {"1", true}, {"no", false}, {"0", false},
		{"maybe", false}};
	for(const auto& c : cases) {
		SCOPED_TRACE(c.value);
		unit u;
		u.set_state("stoned", c.value);
		EXPECT_EQ(u.is_stoned(), c.stoned);
	}
	unit u;
	u.set_state("stoned", "yes");
	u.set_state("stoned", "");
	EXPECT_EQ(u.get_state("stoned"), "");
	EXPECT_FALSE(u.is_stoned());
}

} // namespace
