#include "animation/progressive.hpp"

#include "base/lexical_cast.hpp"
#include "support/scopes.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using korvane::test::locale_scope;

namespace {

// Numbers read the same whatever locale the process runs in.
const char* const locales[] = {"C", "de_DE.UTF-8"};

template<typename T>
struct sample
{
	int time;
	T value;
};

template<typename T>
struct progressive_case
{
	const char* text;
	int whole_duration;
	int total;
	std::vector<sample<T>> samples;
};

// Every row asks with the fallback -1, which only an empty list answers with.
const progressive_case<double> double_cases[] = {
	{"", 0, 0, {{0, -1}, {500, -1}}},
	{" , ,\t, ", 300, 0, {{0, -1}}},
	{"0~0.8", 300, 300, {{0, 0}, {150, 0.4}, {300, 0.8}}},
	{"0~0.8", 0, 1, {{0, 0}, {1, 0.8}, {7, 0.8}}},
	{"0.5:50,0.0:50", 999, 100, {{50, 0.5}, {51, 0.0}, {100, 0.0}}},
	{"0~1:150", 0, 150, {{-50, 0}, {75, 0.5}, {150, 1}, {5000, 1}}},
	{"0.0~0.3:100,0.3~0.0:200", 0, 300, {{100, 0.3}, {200, 0.15}}},
	{"0~0.6,0.6~0", 300, 300, {{150, 0.6}, {225, 0.3}}},
	// The share counts every part, not the time left over.
	{"0~1:600,1", 800, 1000, {{300, 0.5}, {700, 1}}},
	{"  0 ~ 1 : 600 ,\r\n 1\t", 800, 1000, {{300, 0.5}, {700, 1}}},
	// An unreadable duration is 0; a 0 ms segment at its start is its first value.
	{"0.25~1:abc,1:20", 0, 20, {{0, 0.25}, {10, 1}}},
	{"0~1~5:100:7", 0, 100, {{50, 0.5}, {100, 1}}},
	{":: , 1:10", 0, 10, {{0, 1}, {10, 1}}},
	{"~ ~,2:10", 0, 10, {{5, 2}}},
	{"1.0", 0, 1, {{0, 1}}},
	{"1.5abc:10", 0, 10, {{3, 1.5}}},
	// A whole duration below 0 shares like 0 does.
	{"0~1,1~2", -10, 2, {{1, 1}, {2, 2}}},
	{"0~1,1~2", -2147483647 - 1, 2, {{1, 1}, {2, 2}}},
};

const progressive_case<int> int_cases[] = {
	{"", 0, 0, {{3, -1}}},
	{"0~10:100", 0, 100, {{50, 5}, {99, 9}, {100, 10}}},
	{"10~0:100", 0, 100, {{55, 4}}},
	{"1~0:100", 0, 100, {{0, 1}, {1, 0}, {100, 0}}},
	{" 4 ", 60, 60, {{0, 4}, {60, 4}}},
	// A 0 ms first segment at time 0: its first value, not 0 / 0.
	{"5~7:0,3", 0, 1, {{0, 5}, {1, 3}}},
	// A negative whole duration: shares of 1 ms, not of 2^31.
	{"0~10,20", -2147483647 - 1, 2, {{1, 10}, {2, 20}}},
	{"0~10,20,30", -1, 3, {{1, 10}, {3, 30}}},
	// The ends span the whole int range; their difference is not taken in int.
	{"-2147483648~2147483647:2", 0, 2, {{0, -2147483647 - 1}, {1, 0}, {2, 2147483647}}},
	// Explicit negative durations extrapolate; the value stays in the int range.
	{"0~2147483647:-1,0:-1", 0, -2, {{0, 2147483647}, {9, 2147483647}}},
	{"2147483647:2147483647,0:2147483647", 0, 2147483647, {{2147483647, 2147483647}}},
};

template<typename T>
void check_table(const progressive_case<T>* begin, const progressive_case<T>* end)
{
	for(const char* name : locales) {
		locale_scope locale(name);
		if(!locale.ok()) {
			ADD_FAILURE() << name << " is not installed (scripts/setup installs locales-all)";
			continue;
		}
		for(auto c = begin; c != end; ++c) {
			SCOPED_TRACE(std::string(name) + " \"" + c->text + "\" over " + std::to_string(c->whole_duration));
			const progressive<T> p(c->text, c->whole_duration);
			EXPECT_EQ(p.total_duration(), c->total);
			for(const sample<T>& s : c->samples) {
				SCOPED_TRACE("at " + std::to_string(s.time));
				if constexpr(std::is_same_v<T, double>) {
					EXPECT_DOUBLE_EQ(p.value_at(s.time, -1), s.value);
				} else {
					EXPECT_EQ(p.value_at(s.time, -1), s.value);
				}
			}
		}
	}
}

} // namespace

TEST(Progressive, DoubleTable)
{
	check_table(std::begin(double_cases), std::end(double_cases));
}

TEST(Progressive, IntTable)
{
	check_table(std::begin(int_cases), std::end(int_cases));
}

TEST(Progressive, SharesNeverDropBelowOneMillisecond)
{
	std::string text;
	for(int i = 0; i < 100; ++i) {
		text += (i == 0 ? "" : ",") + std::to_string(i);
	}
	const progressive<int> p(text, 50);
	EXPECT_EQ(p.total_duration(), 100);
	ASSERT_EQ(p.segments().size(), 100u);
	EXPECT_EQ(p.segments()[37].duration, 1);
	EXPECT_EQ(p.value_at(38, -1), 37);
}

TEST(Progressive, ValuesThatAreNotNumbersFail)
{
	for(const char* name : locales) {
		locale_scope locale(name);
		SCOPED_TRACE(name);
		// The int form wants the whole text to be the integer.
		EXPECT_THROW(progressive<int>("1.0", 100), bad_lexical_cast);
		EXPECT_THROW(progressive<int>("0~5x:100", 100), bad_lexical_cast);
		EXPECT_THROW(progressive<int>("0~1,two", 100), bad_lexical_cast);
		EXPECT_THROW(progressive<double>("0~abc", 100), bad_lexical_cast);
		EXPECT_THROW(progressive<double>("-:10", 100), bad_lexical_cast);
		EXPECT_DOUBLE_EQ(progressive<double>("1,5", 0).value_at(2, -1), 5);
	}
}

TEST(Progressive, IsConstantOnlyForOneUnchangingSegment)
{
	EXPECT_TRUE(progressive<int>("", 0).is_constant());
	EXPECT_TRUE(progressive<int>("4~4", 100).is_constant());
	EXPECT_FALSE(progressive<int>("4~5", 100).is_constant());
	EXPECT_FALSE(progressive<int>("4,4", 100).is_constant());
	EXPECT_TRUE(progressive<double>("1.0:20", 100).is_constant());
	EXPECT_TRUE(progressive_steps("", 0).is_constant());
	EXPECT_TRUE(progressive_steps("halo.png:1", 100).is_constant());
	EXPECT_FALSE(progressive_steps("halo.png,halo.png", 100).is_constant());
}

TEST(ProgressiveSteps, GivesTheStepInForce)
{
	const progressive_steps steps("a.png:100, b.png:100", 0);
	EXPECT_EQ(steps.total_duration(), 200);
	const std::string fallback = "none";
	const struct
	{
		int time;
		const char* text;
	} cases[] = {{-5, "a.png"}, {0, "a.png"}, {100, "a.png"}, {101, "b.png"}, {200, "b.png"}, {5000, "b.png"}};
	for(const auto& c : cases) {
		EXPECT_EQ(steps.value_at(c.time, fallback), c.text) << "at " << c.time;
	}

	// A "~" stays in the name: it starts the image's modifications.
	const progressive_steps dice("random-dice.png~RC(magenta>1):40, ~ , x.png", 90);
	ASSERT_EQ(dice.steps().size(), 3u);
	EXPECT_EQ(dice.value_at(40, fallback), "random-dice.png~RC(magenta>1)");
	EXPECT_EQ(dice.steps()[1].first, "~");
	EXPECT_EQ(dice.steps()[2].second, 30);

	const progressive_steps empty(" , ", 100);
	EXPECT_EQ(&empty.value_at(10, fallback), &fallback);
}
