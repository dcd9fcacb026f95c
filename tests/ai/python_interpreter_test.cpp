#include "ai/python_interpreter.hpp"

#include "ai/python_run.hpp"

#include <gtest/gtest.h>

using korvane::test::run_python;

TEST(python_interpreter, starts_once_isolated_with_a_fixed_hash_seed)
{
	start_python_interpreter();
	start_python_interpreter();
	EXPECT_TRUE(python_interpreter_started());
	EXPECT_EQ(run_python("import sys\nresult = (sys.flags.isolated, sys.flags.ignore_environment, "
						 "sys.flags.no_user_site, sys.flags.hash_randomization)"),
		"(1, 1, 1, 0)");
	// The hash of a text is the same in every run, so a set of texts iterates alike.
	const std::string h = run_python("result = hash('korvane')");
	EXPECT_EQ(run_python("result = hash('korvane')"), h);
	EXPECT_EQ(run_python("import sys\nresult = '' in sys.path or '.' in sys.path"), "False");
	EXPECT_FALSE(python_version_text().empty());
}

TEST(python_interpreter, state_of_one_run_does_not_reach_the_next)
{
	run_python("leftover = 1");
	EXPECT_EQ(run_python("result = 'leftover' in globals()"), "False");
}
