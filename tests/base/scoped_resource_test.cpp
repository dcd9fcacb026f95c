#include "base/scoped_resource.hpp"

#include <gtest/gtest.h>

#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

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
	// The write end of a pipe: once it is closed, the read end sees what was
	// written and then the end of the data.
	int fds[2];
	ASSERT_EQ(::pipe(fds), 0);
	ASSERT_EQ(::fcntl(fds[0], F_SETFL, O_NONBLOCK), 0);
	std::FILE* f = ::fdopen(fds[1], "w");
	ASSERT_NE(f, nullptr);
	{
		util::scoped_resource<std::FILE*, util::close_FILE> file(f);
		EXPECT_GE(std::fputs("x", file), 0);
	}
	char buf[4];
	EXPECT_EQ(::read(fds[0], buf, sizeof buf), 1);
	EXPECT_EQ(buf[0], 'x');
	EXPECT_EQ(::read(fds[0], buf, sizeof buf), 0); // not -1 with EAGAIN: no writer is left
	::close(fds[0]);

	util::scoped_resource<std::FILE*, util::close_FILE> none(nullptr);
	EXPECT_EQ(none.get(), nullptr);
}

} // namespace
