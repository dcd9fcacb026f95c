#pragma once

// Threads, mutexes and condition variables over SDL, and the asynchronous
// operation that runs one blocking job while the caller keeps polling.

#include <cstddef>
#include <cstdint>
#include <memory>

struct SDL_mutex;
struct SDL_cond;
struct SDL_Thread;

namespace threading {

/** One SDL mutex. */
class mutex
{
public:
	mutex();
	~mutex();
	mutex(const mutex&) = delete;
	mutex& operator=(const mutex&) = delete;

private:
	friend class lock;
	friend class unlock;
	friend class condition;
	SDL_mutex* m_;
};

/** Holds a mutex locked for its own lifetime. */
class lock
{
public:
	explicit lock(mutex& m);
	~lock();
	lock(const lock&) = delete;
	lock& operator=(const lock&) = delete;

private:
	mutex& m_;
};

/** Releases a mutex the caller holds for its own lifetime and takes it back at the end. */
class unlock
{
public:
	explicit unlock(mutex& m);
	~unlock();
	unlock(const unlock&) = delete;
	unlock& operator=(const unlock&) = delete;

private:
	mutex& m_;
};

/** One SDL condition variable. */
class condition
{
public:
	condition();
	~condition();
	condition(const condition&) = delete;
	condition& operator=(const condition&) = delete;

	/** Waits with @a m, which the caller holds; true when woken normally. */
	bool wait(const mutex& m);

	enum wait_timeout_result { wait_signalled = 0, wait_timed_out = 1, wait_failed = 2 };
	wait_timeout_result wait_timeout(const mutex& m, unsigned int timeout_ms);

	bool notify_one();
	bool notify_all();

private:
	SDL_cond* cond_;
};

/**
 * One SDL thread, started by the constructor and joined by the destructor.
 *
 * A thread cannot be killed safely, so kill() asks the thread to stop and
 * joins it: thread bodies that may run long test stop_requested() between
 * steps and return when it is set.
 */
class thread
{
public:
	thread(int (*f)(void*), void* data = nullptr);
	~thread();
	thread(const thread&) = delete;
	thread& operator=(const thread&) = delete;

	/** Waits for the thread to end; nothing when no thread is held. */
	void join();
	/** Asks the thread to stop, then joins it; nothing when no thread is held. */
	void kill();
	/** Lets the thread run on unobserved; the manager joins it at the end. */
	void detach();

	/** SDL's id of the thread; 0 when none is held. */
	std::uint32_t get_id() const;

	/** Inside a thread started here: whether kill() was called for it. */
	static bool stop_requested();

	struct start_record;

private:
	SDL_Thread* thread_;
	std::shared_ptr<start_record> record_;
};

/**
 * Scope object: on destruction, waits a moment for every detached thread; one
 * that has not ended by then (stuck in a system call) is left running.
 */
class manager
{
public:
	manager() = default;
	~manager();
	manager(const manager&) = delete;
	manager& operator=(const manager&) = delete;
};

/** What the caller of an asynchronous operation does while it waits. */
class waiter
{
public:
	enum ACTION { keep_waiting = 0, abort_waiting = 1 };

	virtual ~waiter() = default;
	virtual ACTION poll() = 0;
};

/**
 * One blocking job run on a thread of its own. Derived classes take guard
 * before they read aborted or publish results, and call notify_finished()
 * while holding it.
 */
class async_operation
{
public:
	enum RESULT { operation_completed = 0, operation_aborted = 1 };

	async_operation() = default;
	virtual ~async_operation() = default;
	async_operation(const async_operation&) = delete;
	async_operation& operator=(const async_operation&) = delete;

	/**
	 * Runs the job, polling @a w every 20 ms. On operation_completed the
	 * caller owns the operation; on operation_aborted its own thread deletes
	 * it when run() returns and the caller must not touch it again. An
	 * exception from @a w aborts the same way and passes on.
	 */
	RESULT execute(waiter& w);

	enum POLL_RESULT
	{
		job_running = 0,
		job_finished = 1,
		job_wait_failed = 2
	};

	/**
	 * Starts the job on a thread of its own and returns at once: then poll()
	 * it until it has finished, or abandon() it.
	 */
	void start();
	/**
	 * Waits up to @a timeout_ms (0: only looks) for the started job. On
	 * job_finished its thread has ended and the caller owns the operation.
	 */
	POLL_RESULT poll(unsigned int timeout_ms);
	/**
	 * Gives up on the started job. operation_aborted: its own thread deletes
	 * it when run() returns and the caller must not touch it again;
	 * operation_completed: it had finished, its thread has ended, and the
	 * caller owns it.
	 */
	RESULT abandon();

	virtual void run() = 0;

	bool notify_finished();
	bool is_aborted() const { return aborted; }

protected:
	friend int run_async_operation(void* data);

	bool aborted = false;
	condition finished_condition;
	bool finished = false;
	/** The job's thread from start() until it is joined or let go. */
	std::unique_ptr<thread> thread_;
	// Declared last so it is destroyed first.
	mutex guard;
};

/** Entry function of an operation's own thread. */
int run_async_operation(void* data);

/** Number of detached threads so far (they stay listed until the end). */
std::size_t detached_thread_count();

} // namespace threading
