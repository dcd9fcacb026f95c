#include "base/scoped_resource.hpp"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

struct counted
{
	explicit counted(int& deaths) : deaths_(deaths) {}
	~counted() { ++deaths_; }
	int& deaths_;
};

TEST(scoped_resource, deletes_once_and_gives_up_ownership)
{
	int deaths = 0;
	{
		util::scoped_ptr<counted> p(new counted(deaths));
		EXPECT_NE(p.get(), nullptr);
		p.assign(new counted(deaths));
		EXPECT_EQ(deaths, 1);
		util::scoped_ptr<counted> empty;
		EXPECT_EQ(empty.get(), nullptr);
	}
	EXPECT_EQ(deaths, 2);

	counted* kept = nullptr;
	{
		util::scoped_ptr<counted> p(new counted(deaths));
		kept = p.release_ownership();
	}
	EXPECT_EQ(deaths, 2);
	delete kept;
	EXPECT_EQ(deaths, 3);
}

TEST(scoped_resource, closes_files)
{
	std::FILE* f = std::tmpfile();
	ASSERT_NE(f, nullptr);
	{
		util::scoped_resource<std::FILE*, util::close_FILE> file(f);
		EXPECT_GE(std::fputs("x", file), 0);
	}
	util::scoped_resource<std::FILE*, util::close_FILE> none(nullptr);
}

} // namespace
