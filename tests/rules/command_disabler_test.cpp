/*
 * Checks that commands_disabled() goes up by one for each live command_disabler and comes down as
 * each scope ends.
 */
#include "rules/command_disabler.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

TEST(command_disabler, nested_scopes_keep_commands_disabled_until_the_outer_one_ends)
{
	ASSERT_EQ(commands_disabled(), 0);
	{
		const command_disabler outer;
		{
			const command_disabler inner;
			EXPECT_EQ(commands_disabled(), 2);
		}
		EXPECT_EQ(commands_disabled(), 1);
	}
	EXPECT_EQ(commands_disabled(), 0);
}

TEST(command_disabler, a_scope_left_by_an_exception_enables_commands_again)
{
	try {
		const command_disabler scope;
		// Unwinding destroys the scope object before the handler is entered, so its destructor
		// alone must bring the count back to 0.
		throw std::runtime_error("the scenario ended");
	} catch(const std::runtime_error&) {
	}
	EXPECT_EQ(commands_disabled(), 0);
}

} // namespace
