#include "network/network_worker.hpp"

#include "base/log.hpp"
#include "network/frame_coding.hpp"
#include "network/send_queue.hpp"
#include "network/socket_io.hpp"
#include "network/thread.hpp"
#include "network/transfer.hpp"

#include <SDL_thread.h>

#include <algorithm>
#include <atomic>
#include <cassert>
#include <chrono>
#include <deque>
#include <limits>
#include <map>
#include <memory>
#include <new>
#include <set>
#include <unordered_set>

#define DBG_NW DBG_LOG(lg::log_domain_network)
#define ERR_NW ERR_LOG(lg::log_domain_network)

namespace worker_pool {

namespace {

// A frame waiting for its socket to become readable again.
struct parked_frame
{
	frame_ptr frame;
	// Told apart from a later socket at the same address.
	std::uint64_t generation = 0;
	// Readable (or due for another turn): listed in read_requests again, in
	// line with new reads.
	bool queued = false;
};

// Scheduling state. There is one shard; every socket and worker belongs to it.
struct shard
{
	threading::mutex pool_mutex;
	threading::condition work_signal;
	send_queue queued;
	std::vector<TCPsocket> read_requests;
	std::map<TCPsocket, socket_status> sockets_locked;
	int failed_count = 0;
	// Failed sockets whose peer sent a frame longer than a message may be.
	std::set<TCPsocket> sent_too_long;
	int idle_workers = 0;
	// Idle workers waiting on work_signal that no signal has been sent for yet.
	int waiting_workers = 0;
	int wakeups_pending = 0;
	// Partly read frames.
	std::map<TCPsocket, parked_frame> parked;
	// Workers busy with a read job.
	int reads_active = 0;
	std::uint64_t next_generation = 0;
	// Sockets whose release waited for a worker to let go, not yet taken back.
	std::vector<TCPsocket> released;
	// Partly written frames; no other frame of their socket starts before they end.
	std::map<TCPsocket, outgoing_frame> parked_sends;
	// Sockets of parked sends that may go on, in the order they became writable.
	std::vector<TCPsocket> send_resumes;
	std::map<TCPsocket, output_backlog> backlogs;
	// One idle worker at a time watches the parked sockets instead of waiting
	// on work_signal; new work reaches it through the wakeup channel.
	bool watcher_active = false;
	network::platform::wakeup_channel wakeup;
	// Keyed by a number of the pool's own, not the thread id: ids are only 32
	// bits of the thread's address and two live threads can share one, and a
	// worker reaped by a shared id would be joined while it waits for the mutex.
	std::map<std::uint32_t, std::unique_ptr<threading::thread>> worker_threads;
	std::vector<std::uint32_t> finished_workers;
	std::uint32_t next_worker_key = 0;
};

// The mutexes live for the whole run rather than only while a pool runs, so
// that a query made without a pool finds a valid lock.
struct pool_globals
{
	shard shards[1];

	std::atomic<unsigned> min_workers{0};
	std::atomic<unsigned> max_workers{0};
	std::atomic<bool> pool_running{false};
	std::atomic<bool> raw_data_only{false};

	threading::mutex inbox_mutex;
	std::deque<buffer_ptr> inbox;
};

pool_globals& globals()
{
	static pool_globals g;
	return g;
}

shard& shard0()
{
	return globals().shards[0];
}

// Called with pool_mutex held.
void drop_buffers(shard& sh, TCPsocket sock)
{
	sh.queued.drop(sock);
	sh.backlogs.erase(sock);
	if(sh.parked_sends.erase(sock) != 0) {
		auto& r = sh.send_resumes;
		r.erase(std::remove(r.begin(), r.end(), sock), r.end());
		if(sh.watcher_active) {
			// Its descriptor is about to close: the watcher drops it.
			sh.wakeup.signal();
		}
	}
	pool_globals& g = globals();
	threading::lock l(g.inbox_mutex);
	g.inbox.erase(std::remove_if(g.inbox.begin(), g.inbox.end(),
					  [sock](const buffer_ptr& b) { return b->socket == sock; }),
		g.inbox.end());
}

void erase_requests(shard& sh, TCPsocket sock)
{
	auto& r = sh.read_requests;
	r.erase(std::remove(r.begin(), r.end(), sock), r.end());
}

// Called with pool_mutex held.
bool has_jobs_for(const shard& sh, TCPsocket sock)
{
	const auto w = sh.parked_sends.find(sock);
	if(w != sh.parked_sends.end() ? w->second.queued : sh.queued.has(sock)) {
		return true;
	}
	const auto p = sh.parked.find(sock);
	if(p != sh.parked.end()) {
		return p->second.queued;
	}
	return std::find(sh.read_requests.begin(), sh.read_requests.end(), sock) != sh.read_requests.end();
}

// Gets an idle worker to look at the lists again; pool_mutex held.
void signal_work(shard& sh)
{
	if(sh.waiting_workers > 0) {
		--sh.waiting_workers;
		++sh.wakeups_pending;
		sh.work_signal.notify_one();
	} else if(sh.watcher_active) {
		sh.wakeup.signal();
	}
}

// Forgets a socket's partly read frame; pool_mutex held.
void forget_partial(shard& sh, TCPsocket sock)
{
	// The caller removes the socket's read requests, the resumed read among them.
	if(sh.parked.erase(sock) == 0) {
		return;
	}
	if(sh.watcher_active) {
		// Its descriptor is about to close: the watcher drops it.
		sh.wakeup.signal();
	}
}

// The argument of a worker thread: its key in the thread table above its shard index.
constexpr unsigned worker_key_shift = 8;

// Called with pool_mutex held, so the new worker cannot finish before it is in the table.
void spawn_worker(shard& sh, std::uintptr_t index)
{
	const std::uint32_t key = ++sh.next_worker_key;
	auto t = std::make_unique<threading::thread>(
		&worker_loop, reinterpret_cast<void*>((static_cast<std::uintptr_t>(key) << worker_key_shift) | index));
	sh.worker_threads.emplace(key, std::move(t));
}

// Forgets everything of a socket but its status entry: the handle may be
// reused for a later socket, so no tables may survive it. pool_mutex held.
void forget_socket(shard& sh, TCPsocket sock)
{
	sh.sent_too_long.erase(sock);
	erase_requests(sh, sock);
	forget_schemas(sock);
	forget_statistics(sock);
	drop_buffers(sh, sock);
	forget_partial(sh, sock);
}

/** Wakes a worker for new work on @a sock unless one holds the socket already; pool_mutex held. */
void wake_for_locked(shard& sh, TCPsocket sock)
{
	const socket_status st = sh.sockets_locked.emplace(sock, status_idle).first->second;
	if(st == status_idle || st == status_failed) {
		signal_work(sh);
	}
}

// How long the watcher waits at most; it looks at the table again after that
// even when nothing happened.
constexpr int watch_interval_ms = 1000;

// A worker reads or writes at most this much of one frame before others get their turn.
constexpr std::size_t read_share = 1 << 20;
constexpr std::size_t write_share = 1 << 20;

/**
 * The watcher's turn, pool_mutex held: waits until a parked socket is
 * readable, a frame is due or new work comes, and then queues the readable
 * ones and fails the expired ones. False when there is nothing to watch.
 */
bool watch_parked(shard& sh)
{
	std::vector<network::platform::watched_descriptor> fds;
	std::vector<std::pair<TCPsocket, std::uint64_t>> owners;
	fds.push_back({sh.wakeup.descriptor(), false});
	const auto now = pool_now();
	int timeout = watch_interval_ms;
	bool expired = false;
	for(auto it = sh.parked.begin(); it != sh.parked.end();) {
		parked_frame& p = it->second;
		const auto st = sh.sockets_locked.find(it->first);
		// A socket that a writer holds is looked at again once the write is done.
		if(p.queued || st == sh.sockets_locked.end() || st->second != status_idle) {
			++it;
			continue;
		}
		const auto due = frame_due(*p.frame);
		if(due <= now) {
			log_expired(*p.frame, now);
			st->second = status_failed;
			++sh.failed_count;
			it = sh.parked.erase(it);
			expired = true;
			continue;
		}
		timeout = std::min(timeout, ms_until(due, now));
		fds.push_back({p.frame->fd, false});
		owners.emplace_back(it->first, p.generation);
		++it;
	}
	const std::size_t readers = owners.size();
	for(auto it = sh.parked_sends.begin(); it != sh.parked_sends.end();) {
		outgoing_frame& o = it->second;
		const auto st = sh.sockets_locked.find(it->first);
		// A socket that a reader holds is looked at again once the read is done.
		if(o.queued || st == sh.sockets_locked.end() || st->second != status_idle) {
			++it;
			continue;
		}
		const output_backlog& b = sh.backlogs[it->first];
		const auto due = send_due(o, b);
		if(due <= now) {
			log_send_expired(o, b, now);
			st->second = status_failed;
			++sh.failed_count;
			sh.backlogs.erase(it->first);
			it = sh.parked_sends.erase(it);
			expired = true;
			continue;
		}
		timeout = std::min(timeout, ms_until(due, now));
		fds.push_back({o.fd, false, true});
		owners.emplace_back(it->first, o.generation);
		++it;
	}
	if(expired) {
		return true;
	}
	if(owners.empty()) {
		return false;
	}
	sh.watcher_active = true;
	{
		threading::unlock u(sh.pool_mutex);
		network::platform::wait_any_readable(fds, timeout);
		sh.wakeup.drain();
	}
	sh.watcher_active = false;
	int ready = 0;
	for(std::size_t i = 0; i < owners.size(); ++i) {
		if(!fds[i + 1].ready) {
			continue;
		}
		// The socket may have been released, or even replaced, meanwhile.
		if(i >= readers) {
			const auto it = sh.parked_sends.find(owners[i].first);
			if(it == sh.parked_sends.end() || it->second.generation != owners[i].second || it->second.queued) {
				continue;
			}
			it->second.queued = true;
			sh.send_resumes.push_back(it->first);
			++ready;
			continue;
		}
		const auto it = sh.parked.find(owners[i].first);
		if(it == sh.parked.end() || it->second.generation != owners[i].second || it->second.queued) {
			continue;
		}
		it->second.queued = true;
		sh.read_requests.push_back(it->first);
		++ready;
	}
	// The watcher takes one itself.
	for(int i = 1; i < ready; ++i) {
		signal_work(sh);
	}
	return true;
}

/**
 * Takes a write job, pool_mutex held: a parked send whose socket has room
 * again, else the oldest queued buffer of an idle socket without one.
 */
bool take_send_job(shard& sh, TCPsocket& sock, outgoing_frame& out)
{
	for(auto it = sh.send_resumes.begin(); it != sh.send_resumes.end(); ++it) {
		const auto st = sh.sockets_locked.find(*it);
		if(st == sh.sockets_locked.end() || st->second != status_idle) {
			continue;
		}
		const auto p = sh.parked_sends.find(*it);
		assert(p != sh.parked_sends.end());
		sock = *it;
		sh.send_resumes.erase(it);
		if(p == sh.parked_sends.end()) {
			return false;
		}
		out = std::move(p->second);
		sh.parked_sends.erase(p);
		st->second = status_held;
		return true;
	}
	out.buf = sh.queued.take_first([&sh](TCPsocket s) {
		const auto st = sh.sockets_locked.find(s);
		assert(st != sh.sockets_locked.end());
		return st != sh.sockets_locked.end() && st->second == status_idle && sh.parked_sends.count(s) == 0;
	});
	if(!out.buf) {
		return false;
	}
	sock = out.buf->socket;
	out.written = 0;
	out.fd = -1;
	out.queued = false;
	out.last_progress = pool_now();
	sh.sockets_locked[sock] = status_held;
	return true;
}

/**
 * Takes a read job, pool_mutex held: the oldest request whose socket is idle,
 * which goes on with the socket's parked frame once that is readable again.
 */
bool take_read_job(shard& sh, TCPsocket& sock, frame_ptr& frame)
{
	for(auto it = sh.read_requests.begin(); it != sh.read_requests.end(); ++it) {
		const auto st = sh.sockets_locked.find(*it);
		assert(st != sh.sockets_locked.end());
		if(st == sh.sockets_locked.end() || st->second != status_idle) {
			continue;
		}
		const auto p = sh.parked.find(*it);
		if(p != sh.parked.end()) {
			// A second request waits until the frame in progress is complete.
			if(!p->second.queued) {
				continue;
			}
			frame = std::move(p->second.frame);
			sh.parked.erase(p);
		} else {
			frame = std::make_unique<partial_frame>();
			frame->last_activity = pool_now();
		}
		st->second = status_held;
		sock = *it;
		sh.read_requests.erase(it);
		return true;
	}
	return false;
}

} // namespace

limits current_limits()
{
	const live_limits& g = live();
	limits l;
	l.read_ms = g.read_ms;
	l.write_ms = g.write_ms;
	l.frame_ms = g.frame_ms;
	l.min_receive_rate = g.min_receive_rate;
	l.output_ms = g.output_ms;
	l.min_send_rate = g.min_send_rate;
	l.max_inflated = g.max_inflated;
	l.max_output = g.max_output;
	l.max_total_output = g.max_total_output;
	return l;
}

void set_max_total_output(std::uint64_t bytes)
{
	live().max_total_output = bytes;
}

namespace {

void install_limits(const limits& l)
{
	live_limits& g = live();
	g.read_ms = l.read_ms;
	g.write_ms = l.write_ms;
	g.frame_ms = l.frame_ms;
	g.min_receive_rate = l.min_receive_rate;
	g.output_ms = l.output_ms;
	g.min_send_rate = l.min_send_rate;
	g.max_inflated = l.max_inflated;
	g.max_output = l.max_output;
	g.max_total_output = l.max_total_output;
}

} // namespace

limits_scope::limits_scope(const limits& l) : previous_(current_limits())
{
	install_limits(l);
}

limits_scope::~limits_scope()
{
	install_limits(previous_);
}

namespace {

/**
 * pool_mutex held, a frame just parked: a frame that may go on at once wants
 * a worker; one that waits for its socket wants the watcher to look again
 * (or a worker to become the watcher).
 */
void wake_for_parked(shard& sh, bool ready)
{
	if(!ready && sh.watcher_active) {
		sh.wakeup.signal();
	} else {
		signal_work(sh);
	}
}

/**
 * After a worker's turn at writing, pool_mutex held: parks the rest of an
 * unfinished frame, or fails the socket when its output is overdue.
 */
socket_status finish_write(shard& sh, TCPsocket sock, outgoing_frame& job, write_outcome written,
	std::size_t sent, clock_type::time_point turn_start)
{
	auto b = sh.backlogs.find(sock);
	if(b != sh.backlogs.end()) {
		b->second.sent += sent;
	}
	if(written == write_outcome::complete) {
		job.buf.reset();
		if(b != sh.backlogs.end() && !sh.queued.has(sock)) {
			// Everything is out: the next wait starts a new deadline.
			sh.backlogs.erase(b);
		}
		return status_idle;
	}
	if(b == sh.backlogs.end()) {
		b = sh.backlogs.emplace(sock, output_backlog{turn_start, sent}).first;
	}
	const auto now = pool_now();
	if(send_due(job, b->second) <= now) {
		log_send_expired(job, b->second, now);
		sh.backlogs.erase(b);
		job.buf.reset();
		return status_failed;
	}
	// The rest is written when the socket takes it, by whichever worker is free then.
	outgoing_frame& p = sh.parked_sends[sock];
	p = std::move(job);
	p.generation = ++sh.next_generation;
	p.queued = written == write_outcome::more;
	if(p.queued) {
		sh.send_resumes.push_back(sock);
	}
	wake_for_parked(sh, p.queued);
	return status_idle;
}

} // namespace

int worker_loop(void* shard_arg)
{
	const auto arg = reinterpret_cast<std::uintptr_t>(shard_arg);
	const std::uintptr_t index = arg & ((std::uintptr_t(1) << worker_key_shift) - 1);
	const auto key = static_cast<std::uint32_t>(arg >> worker_key_shift);
	pool_globals& g = globals();
	shard& sh = g.shards[index];
	DBG_NW << "thread started...\n";
	// A worker that has recorded its result counts as idle at once, not only
	// once it has the mutex again: otherwise workers queued on the mutex look
	// busy, and every job taken meanwhile starts a needless thread.
	bool counted_idle = false;
	for(;;) {
		outgoing_frame job;
		frame_ptr frame;
		TCPsocket sock = nullptr;
		{
			threading::lock l(sh.pool_mutex);
			while(g.pool_running && !sh.finished_workers.empty()) {
				const std::uint32_t id = sh.finished_workers.back();
				sh.finished_workers.pop_back();
				const auto it = sh.worker_threads.find(id);
				if(it != sh.worker_threads.end()) {
					std::unique_ptr<threading::thread> done = std::move(it->second);
					sh.worker_threads.erase(it);
					done.reset(); // joins
				}
			}
			const unsigned min_workers = g.min_workers;
			const int others_idle = sh.idle_workers - (counted_idle ? 1 : 0);
			if(min_workers != 0 && others_idle >= static_cast<int>(min_workers)) {
				DBG_NW << "worker thread exiting... not enough jobs\n";
				if(counted_idle) {
					--sh.idle_workers;
				}
				if((!sh.parked.empty() || !sh.parked_sends.empty()) && !sh.watcher_active) {
					// Someone must watch the parked sockets in our place.
					signal_work(sh);
				}
				sh.finished_workers.push_back(key);
				return 0;
			}
			if(!counted_idle) {
				++sh.idle_workers;
			}
			counted_idle = false;
			for(;;) {
				// Writes go before reads; within each list the oldest eligible entry wins.
				if(take_send_job(sh, sock, job)) {
					break;
				}
				if(take_read_job(sh, sock, frame)) {
					break;
				}
				if(!g.pool_running) {
					DBG_NW << "worker thread exiting...\n";
					--sh.idle_workers;
					sh.finished_workers.push_back(key);
					return 0;
				}
				if(!sh.watcher_active && watch_parked(sh)) {
					continue;
				}
				++sh.waiting_workers;
				sh.work_signal.wait(sh.pool_mutex);
				if(sh.wakeups_pending > 0) {
					--sh.wakeups_pending;
				} else {
					// Woken by no signal of ours (all at once, or spuriously).
					--sh.waiting_workers;
				}
			}
			--sh.idle_workers;
			if(frame) {
				++sh.reads_active;
			}
			const unsigned max_workers = g.max_workers;
			if(sh.idle_workers == 0 && g.pool_running
				&& (max_workers == 0 || sh.worker_threads.size() < max_workers)) {
				spawn_worker(sh, index);
			}
			if(!sh.watcher_active && (!sh.parked.empty() || !sh.parked_sends.empty())) {
				// This worker may have been the watcher: another idle one
				// watches the parked sockets meanwhile.
				signal_work(sh);
			}
		}
		DBG_NW << "thread found a buffer...\n";
		const bool read_job = frame != nullptr;

		socket_status result = status_failed;
		read_outcome outcome = read_outcome::failed;
		bool too_long = false;
		write_outcome written = write_outcome::failed;
		std::size_t sent = 0;
		const auto turn_start = pool_now();
		try {
			if(job.buf) {
				if(job.fd < 0) {
					start_message(sock, true, static_cast<std::uint32_t>(job.buf->frame_size()));
					job.fd = network::platform::socket_descriptor(sock);
				}
				written = job.fd < 0 ? write_outcome::failed : write_available(sock, job, write_share, sent);
				result = written == write_outcome::failed ? status_failed : status_idle;
			} else {
				if(frame->fd < 0) {
					frame->fd = network::platform::socket_descriptor(sock);
				}
				outcome = frame->fd < 0 ? read_outcome::failed : read_available(sock, *frame, read_share);
				if(outcome == read_outcome::waiting || outcome == read_outcome::more) {
					const auto now = pool_now();
					if(frame_due(*frame) <= now) {
						log_expired(*frame, now);
						outcome = read_outcome::failed;
					} else {
						result = status_idle;
					}
				} else if(outcome == read_outcome::failed) {
					too_long = frame->too_long;
					frame.reset();
				} else {
					result = status_idle;
					std::vector<char> bytes;
					bytes.swap(frame->body);
					frame.reset();
					auto received = std::make_unique<buffer>(sock);
					if(g.raw_data_only) {
						received->frame.swap(bytes);
					} else if(!decode_payload(sock, bytes, *received)) {
						result = status_failed;
						received.reset();
					}
					if(received) {
						// In the inbox before the socket is idle again.
						threading::lock l(g.inbox_mutex);
						g.inbox.push_back(std::move(received));
					}
				}
			}
		} catch(const config::error& e) {
			ERR_NW << "transfer failed: " << e.message << "\n";
			result = status_failed;
		} catch(const std::bad_alloc&) {
			ERR_NW << "out of memory receiving a frame\n";
			result = status_failed;
		} catch(const std::exception& e) {
			ERR_NW << "transfer failed: " << e.what() << "\n";
			result = status_failed;
		} catch(...) {
			ERR_NW << "transfer failed\n";
			result = status_failed;
		}
		if(result == status_failed) {
			frame.reset();
		}

		threading::lock l(sh.pool_mutex);
		++sh.idle_workers;
		counted_idle = true;
		if(read_job) {
			--sh.reads_active;
		}
		const auto it = sh.sockets_locked.find(sock);
		assert(it != sh.sockets_locked.end());
		if(it == sh.sockets_locked.end()) {
			// A held socket keeps its entry; nothing to record.
		} else if(it->second == status_closing) {
			// Released while we held it: the release is carried out now, and the
			// main thread may close the socket once it takes it back.
			job.buf.reset();
			frame.reset();
			sh.sockets_locked.erase(it);
			forget_socket(sh, sock);
			sh.released.push_back(sock);
		} else {
			if(job.buf && result == status_idle) {
				result = finish_write(sh, sock, job, written, sent, turn_start);
			}
			it->second = result;
			if(result == status_failed) {
				++sh.failed_count;
				if(too_long) {
					sh.sent_too_long.insert(sock);
				}
			} else if(frame) {
				// The rest of the frame is read when it comes, by whichever worker is free then.
				parked_frame& p = sh.parked[sock];
				p.frame = std::move(frame);
				p.generation = ++sh.next_generation;
				p.queued = outcome == read_outcome::more;
				if(p.queued) {
					sh.read_requests.push_back(sock);
				}
				wake_for_parked(sh, p.queued);
			} else if(has_jobs_for(sh, sock)) {
				// A job queued while we held the socket was not signalled; if we
				// retire now instead of looking again, nobody else would wake for it.
				signal_work(sh);
			} else if(sh.parked.count(sock) != 0 || sh.parked_sends.count(sock) != 0) {
				// A transfer ended on a socket with a frame in progress: watch it again.
				if(sh.watcher_active) {
					sh.wakeup.signal();
				} else {
					signal_work(sh);
				}
			}
		}
	}
}

void set_raw_data_only()
{
	globals().raw_data_only = true;
}

raw_data_scope::raw_data_scope(bool raw) : previous_(globals().raw_data_only.exchange(raw)) {}

raw_data_scope::~raw_data_scope()
{
	globals().raw_data_only = previous_;
}

namespace {

/** pool_mutex held: the bytes of frames waiting for @a sock, a frame partly written included. */
std::uint64_t waiting_output(const shard& sh, TCPsocket sock)
{
	std::uint64_t waiting = sh.queued.bytes_of(sock);
	const auto p = sh.parked_sends.find(sock);
	if(p != sh.parked_sends.end() && p->second.buf) {
		waiting += p->second.buf->frame_size() - p->second.written;
	}
	return waiting;
}

/** pool_mutex held: the bytes of the frames waiting for all sockets, a shared payload counted for each. */
std::uint64_t waiting_frames(const shard& sh)
{
	std::uint64_t bytes = sh.queued.bytes();
	for(const auto& p : sh.parked_sends) {
		bytes += p.second.buf->frame_size() - p.second.written;
	}
	return bytes;
}

/** pool_mutex held: the bytes of the payloads waiting for sockets, each counted once. */
std::uint64_t held_bytes(const shard& sh)
{
	std::unordered_set<const std::string*> seen;
	std::uint64_t bytes = 0;
	sh.queued.collect_payloads(seen, bytes);
	for(const auto& p : sh.parked_sends) {
		if(seen.insert(p.second.buf->payload.get()).second) {
			bytes += p.second.buf->payload->size();
		}
	}
	return bytes;
}

/** pool_mutex held: fails an idle socket whose output cannot be held any longer. */
void fail_for_output(shard& sh, TCPsocket sock, socket_status& status)
{
	status = status_failed;
	++sh.failed_count;
	erase_requests(sh, sock);
	drop_buffers(sh, sock);
}

/**
 * pool_mutex held: while the output held for all sockets passes the
 * server-wide limit, fails the idle socket with the most output waiting, as
 * the per-socket limit would: the slowest readers go, the rest is served.
 * Sockets a worker holds are looked at again with the next message.
 */
void enforce_total_output(shard& sh)
{
	const std::uint64_t limit = live().max_total_output;
	// The frames counted for every receiver are at least what is held: only
	// past the limit is it worth telling shared payloads apart.
	if(limit == 0 || waiting_frames(sh) <= limit) {
		return;
	}
	std::uint64_t held = held_bytes(sh);
	while(held > limit) {
		std::map<TCPsocket, std::uint64_t> waiting = sh.queued.bytes_by_socket();
		for(const auto& p : sh.parked_sends) {
			waiting[p.first] = waiting_output(sh, p.first);
		}
		TCPsocket slowest = nullptr;
		std::uint64_t most = 0;
		for(const auto& w : waiting) {
			const auto st = sh.sockets_locked.find(w.first);
			if(w.second > most && (st == sh.sockets_locked.end() || st->second == status_idle)) {
				slowest = w.first;
				most = w.second;
			}
		}
		if(slowest == nullptr) {
			return;
		}
		ERR_NW << "output held for all clients passed " << limit << " bytes (" << held
			   << " bytes held), dropping the connection with the most waiting (" << most << " bytes)\n";
		fail_for_output(sh, slowest, sh.sockets_locked.emplace(slowest, status_idle).first->second);
		held = held_bytes(sh);
	}
}

/**
 * pool_mutex held: fails @a sock when more output waits for it than the limit
 * allows, so a client that reads slowly cannot make the server hold an
 * ever-growing queue. A socket a worker holds is looked at again with its
 * next message.
 */
bool output_overflows(shard& sh, TCPsocket sock)
{
	const std::size_t limit = live().max_output;
	if(limit == 0) {
		return false;
	}
	const std::uint64_t waiting = waiting_output(sh, sock);
	if(waiting <= limit) {
		return false;
	}
	const auto st = sh.sockets_locked.emplace(sock, status_idle).first;
	if(st->second != status_idle) {
		return false;
	}
	ERR_NW << "output waiting for a client passed " << limit << " bytes (" << waiting
		   << " bytes queued), dropping the connection\n";
	fail_for_output(sh, sock, st->second);
	return true;
}

} // namespace

void queue_data(TCPsocket sock, const config& doc, bool compress)
{
	payload_ptr payload;
	try {
		std::ostringstream encoded;
		encode_payload(sock, doc, encoded, compress);
		payload = std::make_shared<const std::string>(encoded.str());
	} catch(const std::exception& e) {
		ERR_NW << "could not encode a message: " << e.what() << "\n";
		return;
	}
	queue_payload(sock, payload);
}

void queue_raw_data(TCPsocket sock, const char* data, std::size_t count)
{
	assert(count > 0 && static_cast<unsigned char>(data[0]) == gzip_first_byte);
	queue_payload(sock, std::make_shared<const std::string>(data, count));
}

void queue_payload(TCPsocket sock, const payload_ptr& payload)
{
	auto buf = std::make_unique<buffer>(sock);
	buf->payload = payload;
	queue_buffer(sock, buf.release());
}

void queue_buffer(TCPsocket sock, buffer* buf)
{
	buffer_ptr owned(buf);
	assert(owned->payload);
	shard& sh = shard0();
	threading::lock l(sh.pool_mutex);
	sh.queued.push(std::move(owned));
	if(output_overflows(sh, sock)) {
		return;
	}
	enforce_total_output(sh);
	const auto st = sh.sockets_locked.find(sock);
	if(st != sh.sockets_locked.end() && st->second == status_failed) {
		return;
	}
	wake_for_locked(sh, sock);
}

void request_receive(TCPsocket sock)
{
	shard& sh = shard0();
	threading::lock l(sh.pool_mutex);
	sh.read_requests.push_back(sock);
	wake_for_locked(sh, sock);
}

bool is_held(TCPsocket sock)
{
	shard& sh = shard0();
	threading::lock l(sh.pool_mutex);
	const auto it = sh.sockets_locked.find(sock);
	return (it != sh.sockets_locked.end() && it->second == status_held) || sh.parked_sends.count(sock) != 0;
}

bool is_receiving(TCPsocket sock)
{
	shard& sh = shard0();
	threading::lock l(sh.pool_mutex);
	return sh.parked.count(sock) != 0;
}

TCPsocket take_received(config& doc, TCPsocket sock, TCPsocket* undecodable)
{
	pool_globals& g = globals();
	assert(!g.raw_data_only);
	threading::lock l(g.inbox_mutex);
	const auto it = std::find_if(g.inbox.begin(), g.inbox.end(),
		[sock](const buffer_ptr& b) { return sock == nullptr || b->socket == sock; });
	if(it == g.inbox.end()) {
		return nullptr;
	}
	buffer_ptr buf = std::move(*it);
	g.inbox.erase(it);
	if(!buf->decode_error.empty()) {
		if(undecodable != nullptr) {
			*undecodable = buf->socket;
		}
		throw config::error(buf->decode_error);
	}
	doc.swap(buf->message);
	return buf->socket;
}

TCPsocket take_received_raw(std::vector<char>& bytes)
{
	pool_globals& g = globals();
	assert(g.raw_data_only);
	threading::lock l(g.inbox_mutex);
	if(g.inbox.empty()) {
		return nullptr;
	}
	buffer_ptr buf = std::move(g.inbox.front());
	g.inbox.pop_front();
	bytes.swap(buf->frame);
	return buf->socket;
}

bool reads_under_way()
{
	shard& sh = shard0();
	threading::lock l(sh.pool_mutex);
	if(sh.reads_active > 0) {
		return true;
	}
	// A parked frame waits for its peer, which may take any time: only one
	// whose socket has become readable again counts.
	return std::any_of(sh.read_requests.begin(), sh.read_requests.end(), [&sh](TCPsocket s) {
		const auto p = sh.parked.find(s);
		return p == sh.parked.end() || p->second.queued;
	});
}

bool release_socket(TCPsocket sock)
{
	shard& sh = shard0();
	threading::lock l(sh.pool_mutex);
	erase_requests(sh, sock);
	const auto it = sh.sockets_locked.find(sock);
	if(it != sh.sockets_locked.end() && (it->second == status_held || it->second == status_closing)) {
		// The worker that holds the socket may still need its buffers and
		// tables: it carries out the release when it lets go.
		it->second = status_closing;
		return false;
	}
	if(it != sh.sockets_locked.end()) {
		sh.sockets_locked.erase(it);
	}
	// Asked again after the worker let go: the release is done.
	sh.released.erase(std::remove(sh.released.begin(), sh.released.end(), sock), sh.released.end());
	// A frame in progress holds no worker: it goes at once.
	forget_socket(sh, sock);
	return true;
}

TCPsocket take_released_socket()
{
	shard& sh = shard0();
	threading::lock l(sh.pool_mutex);
	if(sh.released.empty()) {
		return nullptr;
	}
	const TCPsocket sock = sh.released.front();
	sh.released.erase(sh.released.begin());
	return sock;
}

TCPsocket take_failed_socket(bool* sent_too_long)
{
	shard& sh = shard0();
	threading::lock l(sh.pool_mutex);
	if(sh.failed_count > 0) {
		for(auto it = sh.sockets_locked.begin(); it != sh.sockets_locked.end(); ++it) {
			if(it->second != status_failed) {
				continue;
			}
			const TCPsocket sock = it->first;
			--sh.failed_count;
			if(sent_too_long != nullptr) {
				*sent_too_long = sh.sent_too_long.count(sock) != 0;
			}
			sh.sockets_locked.erase(it);
			forget_socket(sh, sock);
			return sock;
		}
	}
	sh.failed_count = 0;
	return nullptr;
}

network::pending_statistics pending_totals()
{
	shard& sh = shard0();
	threading::lock l(sh.pool_mutex);
	network::pending_statistics res;
	res.buffer_count = sh.queued.size();
	res.byte_count = sh.queued.bytes();
	for(const auto& p : sh.parked_sends) {
		++res.buffer_count;
		res.byte_count += p.second.buf->frame_size() - p.second.written;
	}
	return res;
}

std::uint64_t held_output_bytes()
{
	shard& sh = shard0();
	threading::lock l(sh.pool_mutex);
	return held_bytes(sh);
}

pool_state get_pool_state()
{
	pool_globals& g = globals();
	shard& sh = shard0();
	pool_state res;
	{
		threading::lock l(sh.pool_mutex);
		res.worker_threads = sh.worker_threads.size();
		res.idle_workers = sh.idle_workers;
		res.failed_count = sh.failed_count;
		res.send_queue = sh.queued.size();
		res.read_requests = sh.read_requests.size();
		res.partial_frames = sh.parked.size();
		res.partial_writes = sh.parked_sends.size();
	}
	threading::lock l(g.inbox_mutex);
	res.inbox = g.inbox.size();
	return res;
}

std::optional<socket_status> get_socket_status(TCPsocket sock)
{
	shard& sh = shard0();
	threading::lock l(sh.pool_mutex);
	const auto it = sh.sockets_locked.find(sock);
	if(it == sh.sockets_locked.end()) {
		return std::nullopt;
	}
	return it->second;
}

} // namespace worker_pool

worker_pool_manager::worker_pool_manager(unsigned min_workers, unsigned max_workers)
	: started_pool_(!worker_pool::globals().pool_running)
{
	if(!started_pool_) {
		return;
	}
	worker_pool::pool_globals& g = worker_pool::globals();
	g.pool_running = true;
	g.min_workers = min_workers;
	g.max_workers = max_workers;
	worker_pool::shard& sh = worker_pool::shard0();
	threading::lock l(sh.pool_mutex);
	for(unsigned i = 0; i < min_workers; ++i) {
		worker_pool::spawn_worker(sh, 0);
	}
}

worker_pool_manager::~worker_pool_manager()
{
	if(!started_pool_) {
		return;
	}
	worker_pool::pool_globals& g = worker_pool::globals();
	worker_pool::shard& sh = worker_pool::shard0();
	g.pool_running = false;
	std::map<std::uint32_t, std::unique_ptr<threading::thread>> workers;
	{
		// Taking the mutex means every worker either waits on the signal
		// already or will see pool_running false before it would wait.
		threading::lock l(sh.pool_mutex);
		sh.failed_count = 0;
		sh.wakeup.signal();
	}
	sh.work_signal.notify_all();
	{
		// No worker touches the thread table once the pool stops running.
		threading::lock l(sh.pool_mutex);
		workers.swap(sh.worker_threads);
	}
	for(auto& w : workers) {
		DBG_NW << "waiting for thread " << w.first << " to exit...\n";
		w.second.reset();
		DBG_NW << "thread exited...\n";
	}
	threading::lock l(sh.pool_mutex);
	// Ids of joined threads must not linger: a later pool's thread may get the
	// same id, and reaping it would join a live worker.
	sh.finished_workers.clear();
	sh.sockets_locked.clear();
	// Frames still in progress when the pool stops are dropped; their
	// sockets were released before.
	sh.parked.clear();
	sh.parked_sends.clear();
	sh.send_resumes.clear();
	// The network layer closes the sockets it handed over when the pool stops.
	sh.released.clear();
	sh.backlogs.clear();
	sh.waiting_workers = 0;
	sh.wakeups_pending = 0;
	sh.wakeup.drain();
	sh.failed_count = 0;
	sh.idle_workers = 0;
	sh.reads_active = 0;
	worker_pool::forget_all_statistics();
}
