#include "network/thread.hpp"

#include "base/log.hpp"

#include <SDL_error.h>
#include <SDL_mutex.h>
#include <SDL_thread.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace threading {

namespace {

// Handles given up by thread::detach(), with their records; joined by the
// manager's destructor. Touched only from the main thread.
std::vector<std::pair<SDL_Thread*, std::shared_ptr<thread::start_record>>> detached_threads;

// How long the manager's destructor waits for detached threads to end. One
// stuck in a system call (a connect to a host that drops packets) is left
// running: the process ends without it.
constexpr std::chrono::milliseconds detached_join{500};

} // namespace

mutex::mutex() : m_(SDL_CreateMutex()) {}

mutex::~mutex()
{
	SDL_DestroyMutex(m_);
}

lock::lock(mutex& m) : m_(m)
{
	SDL_mutexP(m_.m_);
}

lock::~lock()
{
	SDL_mutexV(m_.m_);
}

unlock::unlock(mutex& m) : m_(m)
{
	SDL_mutexV(m_.m_);
}

unlock::~unlock()
{
	SDL_mutexP(m_.m_);
}

condition::condition() : cond_(SDL_CreateCond()) {}

condition::~condition()
{
	SDL_DestroyCond(cond_);
}

bool condition::wait(const mutex& m)
{
	return SDL_CondWait(cond_, m.m_) == 0;
}

condition::wait_timeout_result condition::wait_timeout(const mutex& m, unsigned int timeout_ms)
{
	const int res = SDL_CondWaitTimeout(cond_, m.m_, timeout_ms);
	switch(res) {
	case 0:
		return wait_signalled;
	case SDL_MUTEX_TIMEDOUT:
		return wait_timed_out;
	default:
		ERR_LOG(lg::log_domain_general) << "SDL_CondWaitTimeout: " << SDL_GetError() << "\n";
		return wait_failed;
	}
}

bool condition::notify_one()
{
	if(SDL_CondSignal(cond_) < 0) {
		ERR_LOG(lg::log_domain_general) << "SDL_CondSignal: " << SDL_GetError() << "\n";
		return false;
	}
	return true;
}

bool condition::notify_all()
{
	if(SDL_CondBroadcast(cond_) < 0) {
		ERR_LOG(lg::log_domain_general) << "SDL_CondBroadcast: " << SDL_GetError() << "\n";
		return false;
	}
	return true;
}

struct thread::start_record
{
	int (*f)(void*);
	void* data;
	std::atomic<bool> stop{false};
	/** running, ended, or left running by the manager; whoever changes it from running decides who reaps. */
	enum
	{
		running,
		ended,
		left
	};
	std::atomic<int> state{running};
};

namespace {

thread_local const std::atomic<bool>* current_stop_flag = nullptr;

// Keeps the record alive for as long as the thread runs, even after the
// thread object has let go of it.
int thread_entry(void* p)
{
	std::unique_ptr<std::shared_ptr<thread::start_record>> holder(
		static_cast<std::shared_ptr<thread::start_record>*>(p));
	const std::shared_ptr<thread::start_record> rec = *holder;
	holder.reset();
	current_stop_flag = &rec->stop;
	const int res = rec->f(rec->data);
	// A thread the manager left running is never waited for: it lets the
	// system reclaim its stack itself, instead of staying behind unjoined.
	if(rec->state.exchange(thread::start_record::ended) == thread::start_record::left) {
		pthread_detach(pthread_self());
	}
	return res;
}

} // namespace

thread::thread(int (*f)(void*), void* data)
	: thread_(nullptr)
	, record_(std::make_shared<start_record>())
{
	record_->f = f;
	record_->data = data;
	auto* holder = new std::shared_ptr<start_record>(record_);
	thread_ = SDL_CreateThread(&thread_entry, holder);
	if(thread_ == nullptr) {
		// The thread never ran, so nobody else will free the holder.
		delete holder;
		ERR_LOG(lg::log_domain_general) << "SDL_CreateThread: " << SDL_GetError() << "\n";
	}
}

thread::~thread()
{
	join();
}

void thread::join()
{
	if(thread_ != nullptr) {
		SDL_WaitThread(thread_, nullptr);
		thread_ = nullptr;
	}
}

void thread::kill()
{
	if(thread_ != nullptr) {
		record_->stop = true;
		join();
	}
}

void thread::detach()
{
	if(thread_ != nullptr) {
		detached_threads.emplace_back(thread_, record_);
		thread_ = nullptr;
	}
}

std::uint32_t thread::get_id() const
{
	return thread_ != nullptr ? SDL_GetThreadID(thread_) : 0;
}

bool thread::stop_requested()
{
	return current_stop_flag != nullptr && current_stop_flag->load();
}

manager::~manager()
{
	// Each handle can be waited for once only: a later manager must not wait
	// again for a thread already reaped.
	// Real time on purpose: the threads run on it, and a test's frozen clock would never end this wait.
	const auto until = std::chrono::steady_clock::now() + detached_join;
	for(const auto& [t, record] : detached_threads) {
		while(record->state != thread::start_record::ended && std::chrono::steady_clock::now() < until) {
			std::this_thread::sleep_for(std::chrono::milliseconds(5));
		}
		int still = thread::start_record::running;
		if(!record->state.compare_exchange_strong(still, thread::start_record::left)) {
			SDL_WaitThread(t, nullptr);
			continue;
		}
		WRN_LOG(lg::log_domain_general) << "leaving a thread that has not ended\n";
		// Still reachable, so a leak checker at exit sees what the thread holds.
		static auto* left_running = new std::vector<std::pair<SDL_Thread*, std::shared_ptr<thread::start_record>>>();
		left_running->emplace_back(t, record);
	}
	detached_threads.clear();
}

std::size_t detached_thread_count()
{
	return detached_threads.size();
}

async_operation::RESULT async_operation::execute(waiter& w)
{
	start();
	for(;;) {
		bool give_up = false;
		try {
			give_up = w.poll() != waiter::keep_waiting;
		} catch(...) {
			// A closed window: never wait for a job that may hang.
			if(abandon() == operation_completed) {
				// Finished meanwhile: nobody else deletes it.
				delete this;
			}
			throw;
		}
		if(give_up) {
			break;
		}
		const POLL_RESULT res = poll(20);
		if(res == job_finished) {
			return operation_completed;
		}
		if(res == job_wait_failed) {
			break;
		}
	}
	return abandon();
}

void async_operation::start()
{
	thread_ = std::make_unique<thread>(&run_async_operation, this);
}

async_operation::POLL_RESULT async_operation::poll(unsigned int timeout_ms)
{
	{
		lock l(guard);
		if(!finished && timeout_ms > 0) {
			const condition::wait_timeout_result res = finished_condition.wait_timeout(guard, timeout_ms);
			if(res == condition::wait_failed && !finished) {
				return job_wait_failed;
			}
		}
		if(!finished) {
			return job_running;
		}
	}
	// The job's thread only has to return now.
	thread_.reset();
	return job_finished;
}

async_operation::RESULT async_operation::abandon()
{
	{
		lock l(guard);
		if(!finished) {
			aborted = true;
			thread_->detach();
			thread_.reset();
			// From here on the job's thread owns the operation.
			return operation_aborted;
		}
	}
	thread_.reset();
	return operation_completed;
}

bool async_operation::notify_finished()
{
	finished = true;
	return finished_condition.notify_one();
}

int run_async_operation(void* data)
{
	auto* op = static_cast<async_operation*>(data);
	op->run();
	bool aborted;
	{
		lock l(op->guard);
		op->finished = true;
		op->finished_condition.notify_one();
		aborted = op->aborted;
	}
	// Not aborted: the caller owns the operation from the moment guard is
	// released and may already have deleted it.
	if(aborted) {
		delete op;
	}
	return 0;
}

} // namespace threading
