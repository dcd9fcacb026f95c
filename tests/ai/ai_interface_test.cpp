#include "ai/ai_interface.hpp"

#include <gtest/gtest.h>

namespace {

TEST(ai_interface, available_ais_without_scripts)
{
	EXPECT_EQ(get_available_ais(), (std::vector<std::string>{"default", "sample_ai", "tolmer_ai"}));
}

} // namespace
