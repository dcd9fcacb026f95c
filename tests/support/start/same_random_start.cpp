// Every test starts from the random state a fresh process has, so a test that
// draws from std::rand (the game's seeds, attack outcomes) plays the same
// whether it runs alone, in its program's order or shuffled.
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

class same_random_start : public testing::EmptyTestEventListener
{
	void OnTestStart(const testing::TestInfo&) override { std::srand(1); }
};

[[maybe_unused]] const bool registered = [] {
	testing::UnitTest::GetInstance()->listeners().Append(new same_random_start);
	return true;
}();

} // namespace
