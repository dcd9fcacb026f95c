/*
 * Exercises the threading wrappers with real threads: timed waits, thread handles, and operations
 * that a caller may give up. The thread functions and the job report through atomics, so the tests
 * can watch them without a lock. Where a manager is in scope, the final count is checked after
 * that scope, because leaving it is what waits for threads nobody holds.
 */
#include "network/thread.hpp"

#include <gtest/gtest.h>

#include <SDL_timer.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using namespace std::chrono_literals;

TEST(thread_test, condition_tells_signal_from_timeout)
{
	threading::mutex m;
	threading::condition c;
	{
		threading::lock l(m);
		EXPECT_EQ(c.wait_timeout(m, 10), threading::condition::wait_timed_out);
	}

	std::atomic<bool> waiting{false};
	bool flag = false;
	threading::condition::wait_timeout_result res = threading::condition::wait_failed;
	std::thread t([&] {
		// waiting is set while m is held, and the main thread takes m before it sets flag. It can
		// get m only once wait_timeout() has released it, so the notification cannot come before
		// the wait.
		threading::lock l(m);
		waiting = true;
		// Testing flag again covers a wakeup that came without a notification.
		while(!flag) {
			res = c.wait_timeout(m, 5000);
			if(res != threading::condition::wait_signalled) {
				break;
			}
		}
	});
	while(!waiting) {
		std::this_thread::sleep_for(1ms);
	}
	{
		threading::lock l(m);
		flag = true;
		EXPECT_TRUE(c.notify_all());
	}
	t.join();
	EXPECT_EQ(res, threading::condition::wait_signalled);
}

int add_one(void* p)
{
	++*static_cast<std::atomic<int>*>(p);
	return 0;
}

int run_until_stopped(void* p)
{
	auto* loops = static_cast<std::atomic<int>*>(p);
	while(!threading::thread::stop_requested()) {
		++*loops;
		SDL_Delay(1);
	}
	return 0;
}

TEST(thread_test, join_kill_and_detach_act_once)
{
	std::atomic<int> count{0};
	{
		threading::thread t(&add_one, &count);
		EXPECT_NE(t.get_id(), 0u);
		t.join();
		EXPECT_EQ(count, 1);
		EXPECT_EQ(t.get_id(), 0u);
		// Nothing held any more: these do nothing.
		t.join();
		t.kill();
		t.detach();
	}

	// kill() is a cooperative stop followed by a join.
	std::atomic<int> loops{0};
	threading::thread runner(&run_until_stopped, &loops);
	// kill() has to meet a thread that is already looping; otherwise an unchanged count would
	// prove little.
	while(loops == 0) {
		SDL_Delay(1);
	}
	runner.kill();
	const int after = loops;
	SDL_Delay(5);
	EXPECT_EQ(loops, after);

	{
		threading::manager mgr;
		const std::size_t before = threading::detached_thread_count();
		threading::thread t(&add_one, &count);
		t.detach();
		EXPECT_EQ(threading::detached_thread_count(), before + 1);
	}
	// The manager joined the detached thread.
	EXPECT_EQ(count, 2);
}

// A job that waits for permission, then publishes a result under guard.
class test_operation : public threading::async_operation
{
public:
	test_operation(std::atomic<bool>& go, std::atomic<int>& destroyed) : go_(go), destroyed_(destroyed) {}
	~test_operation() override { ++destroyed_; }

	void run() override
	{
		while(!go_) {
			SDL_Delay(1);
		}
		// The abort check, the result and the notice share one locked section, so a caller holding
		// guard sees either no result or a finished one.
		threading::lock l(guard);
		if(!is_aborted()) {
			result = 42;
			notify_finished();
		}
	}

	int result = 0;

private:
	std::atomic<bool>& go_;
	std::atomic<int>& destroyed_;
};

class counting_waiter : public threading::waiter
{
public:
	counting_waiter(int abort_at, std::atomic<bool>* go_at_first_poll = nullptr)
		: abort_at_(abort_at), go_(go_at_first_poll)
	{}
	ACTION poll() override
	{
		++polls;
		if(go_ != nullptr) {
			*go_ = true;
		}
		// polls is raised before the comparison, so a limit of 1 gives up on the first call, while
		// 1000000 leaves the job ample time.
		return polls >= abort_at_ ? abort_waiting : keep_waiting;
	}
	int polls = 0;

private:
	int abort_at_;
	std::atomic<bool>* go_;
};

TEST(thread_test, async_operation_completes_or_is_given_up)
{
	std::atomic<int> destroyed{0};
	{
		// The job finishes while the caller is inside poll().
		std::atomic<bool> go{false};
		auto* op = new test_operation(go, destroyed);
		counting_waiter w(1000000, &go);
		EXPECT_EQ(op->execute(w), threading::async_operation::operation_completed);
		EXPECT_EQ(op->result, 42);
		// A completed operation stays with the caller, who deletes it. After an abort the job
		// deletes itself, so op must not be used then.
		delete op;
		EXPECT_EQ(destroyed, 1);
	}
	{
		threading::manager mgr;
		std::atomic<bool> go{false};
		auto* op = new test_operation(go, destroyed);
		counting_waiter w(1);
		EXPECT_EQ(op->execute(w), threading::async_operation::operation_aborted);
		EXPECT_EQ(w.polls, 1);
		// The job still runs to its end and deletes itself.
		go = true;
	}
	EXPECT_EQ(destroyed, 2);
}

} // namespace
