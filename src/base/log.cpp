#include "base/log.hpp"

#include <atomic>
#include <chrono>
#include <iostream>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>

namespace lg {

namespace {

// The domain table is a fixed array so that message sites on worker threads can
// read severities and names while the main thread adds a domain: entries never
// move, and the count is published after the entry is written.
constexpr int max_domains = 1024;

struct domain_entry
{
	const char* name;
	std::atomic<int> severity;
};

// Constant-initialised: the built-in domains exist before any static constructor runs.
domain_entry domain_table[max_domains] = {
	{"general", 0},
	{"ai", 0},
	{"config", 0},
	{"display", 0},
	{"engine", 0},
	{"network", 0},
	{"server", 0},
	{"filesystem", 0},
	{"audio", 0},
	{"notifs", 0},
	{"replay", 0},
};
std::atomic<int> domain_count{11};
std::mutex domain_append_mutex;

std::atomic<bool> timestamps{true};
std::atomic<std::ostream*> output{&std::cerr};
std::atomic<int> depth{0};
// Held while a whole message is written, so that a stream shared by threads
// (standard error, or a test's string stream) gets lines one after another.
std::mutex write_mutex;

// Worker threads read the clock while a test may install a scope: the
// replacement is taken under a lock, held only while one is set, and called
// outside it, so that a part may itself read the clock. Its scope waits for
// the calls under way before it ends.
std::mutex clock_mutex;
std::atomic<bool> clock_replaced{false};

std::shared_ptr<clock_scope::installed>& installed_clock()
{
	static std::shared_ptr<clock_scope::installed> c;
	return c;
}

/** The replacement in force, held in use while it lives; empty when there is none. */
class replacement
{
public:
	replacement()
	{
		if(clock_replaced.load(std::memory_order_acquire)) {
			std::lock_guard<std::mutex> lock(clock_mutex);
			held_ = installed_clock();
			if(held_) {
				held_->calls.fetch_add(1, std::memory_order_acq_rel);
			}
		}
	}
	~replacement()
	{
		if(held_) {
			held_->calls.fetch_sub(1, std::memory_order_acq_rel);
		}
	}
	replacement(const replacement&) = delete;
	replacement& operator=(const replacement&) = delete;

	const clock* operator->() const { return &held_->parts; }
	explicit operator bool() const { return held_ != nullptr; }

private:
	std::shared_ptr<clock_scope::installed> held_;
};

std::time_t wall_now()
{
	if(const replacement c; c && c->wall) {
		return c->wall();
	}
	return std::time(nullptr);
}

void write_timestamp(std::ostream& out)
{
	out << format_timestamp(wall_now(), "%Y%m%d %T ");
}

void write_indent(std::ostream& out, int levels)
{
	for(int i = 0; i < levels; ++i) {
		out << "  ";
	}
}

} // namespace

log_domain::log_domain(const char* name)
{
	std::lock_guard<std::mutex> lock(domain_append_mutex);
	const int n = domain_count.load(std::memory_order_relaxed);
	if(n >= max_domains) {
		throw std::length_error("too many log domains");
	}
	domain_table[n].name = name;
	domain_table[n].severity.store(0, std::memory_order_relaxed);
	index_ = n;
	domain_count.store(n + 1, std::memory_order_release);
}

const char* log_domain::name() const
{
	return domain_table[index_].name;
}

bool logger::dont_log(const log_domain& domain) const
{
	return severity_ > domain_table[domain.index()].severity.load(std::memory_order_relaxed);
}

std::ostream& logger::get_stream(const log_domain& domain, bool show_names) const
{
	if(dont_log(domain)) {
		return null_stream();
	}
	std::ostream& out = *output.load(std::memory_order_acquire);
	if(timestamps.load(std::memory_order_relaxed)) {
		write_timestamp(out);
	}
	if(show_names) {
		out << name_ << ' ' << domain.name() << ": ";
	}
	return out;
}

log_line::log_line(const logger& level, const log_domain& domain, bool show_names)
{
	if(level.dont_log(domain)) {
		return;
	}
	text_.emplace();
	if(timestamps.load(std::memory_order_relaxed)) {
		write_timestamp(*text_);
	}
	if(show_names) {
		*text_ << level.name() << ' ' << domain.name() << ": ";
	}
}

log_line::~log_line()
{
	try {
		finish();
	} catch(...) {
		// A message that cannot be written is lost; a destructor must not throw.
	}
}

std::ostream& log_line::stream()
{
	return text_ ? static_cast<std::ostream&>(*text_) : null_stream();
}

void log_line::finish()
{
	if(!text_) {
		return;
	}
	const std::string text = text_->str();
	text_.reset();
	write_log_text(text);
}

void write_log_text(const std::string& text)
{
	std::lock_guard<std::mutex> lock(write_mutex);
	std::ostream& out = *output.load(std::memory_order_acquire);
	out.write(text.data(), static_cast<std::streamsize>(text.size()));
	out.flush();
}

null_streambuf::int_type null_streambuf::overflow(int_type c)
{
	return traits_type::eq_int_type(c, traits_type::eof()) ? traits_type::not_eof(c) : c;
}

std::ostream& null_stream()
{
	static null_streambuf buf;
	static std::ostream stream(&buf);
	return stream;
}

void set_log_timestamps(bool on)
{
	timestamps.store(on, std::memory_order_relaxed);
}

bool log_timestamps()
{
	return timestamps.load(std::memory_order_relaxed);
}

bool set_log_domain_severity(const std::string& name, int severity)
{
	const int n = domain_count.load(std::memory_order_acquire);
	if(name == "all") {
		for(int i = 0; i < n; ++i) {
			domain_table[i].severity.store(severity, std::memory_order_relaxed);
		}
		return true;
	}
	for(int i = 0; i < n; ++i) {
		if(name == domain_table[i].name) {
			domain_table[i].severity.store(severity, std::memory_order_relaxed);
			return true;
		}
	}
	return false;
}

int get_log_domain_severity(const std::string& name)
{
	const int n = domain_count.load(std::memory_order_acquire);
	for(int i = 0; i < n; ++i) {
		if(name == domain_table[i].name) {
			return domain_table[i].severity.load(std::memory_order_relaxed);
		}
	}
	return -1;
}

std::string list_log_domains()
{
	const int n = domain_count.load(std::memory_order_acquire);
	std::string res;
	for(int i = 0; i < n; ++i) {
		if(i > 0) {
			res += ", ";
		}
		res += domain_table[i].name;
	}
	return res;
}

std::string format_timestamp(std::time_t t, const std::string& format)
{
	std::tm tm_buf{};
	if(localtime_r(&t, &tm_buf) == nullptr) {
		return std::string();
	}
	char buf[100];
	const std::size_t len = std::strftime(buf, sizeof(buf), format.c_str(), &tm_buf);
	return std::string(buf, len);
}

int level_from_name(const std::string& name)
{
	static const char* const names[] = {"error", "warning", "info", "debug"};
	for(int i = 0; i < 4; ++i) {
		if(name == names[i]) {
			return i;
		}
	}
	return -1;
}

log_switch_result apply_log_switch(const std::string& arg, std::ostream& err)
{
	static const std::string prefix = "--log-";
	if(arg.compare(0, prefix.size(), prefix) != 0) {
		return log_switch_result::not_log_switch;
	}
	const std::size_t eq = arg.find('=');
	if(eq == std::string::npos) {
		err << "unknown option: " << arg << "\n";
		return log_switch_result::unknown_option;
	}
	const std::string level = arg.substr(prefix.size(), eq - prefix.size());
	const int severity = level_from_name(level);
	if(severity < 0) {
		err << "unknown debug level: " << level << "\n";
		return log_switch_result::unknown_level;
	}
	// Every piece counts, empty ones included: "--log-info=" names the empty domain.
	std::size_t start = eq + 1;
	for(;;) {
		const std::size_t comma = arg.find(',', start);
		const std::string name = arg.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
		if(!set_log_domain_severity(name, severity)) {
			err << "unknown debug domain: " << name << "\n";
			return log_switch_result::unknown_domain;
		}
		if(comma == std::string::npos) {
			return log_switch_result::applied;
		}
		start = comma + 1;
	}
}

std::uint32_t get_ticks()
{
	if(const replacement c; c && c->ticks) {
		return c->ticks();
	}
	using namespace std::chrono;
	static const steady_clock::time_point start = steady_clock::now();
	return static_cast<std::uint32_t>(duration_cast<milliseconds>(steady_clock::now() - start).count());
}

std::uint32_t since(std::uint32_t ticks)
{
	return get_ticks() - ticks;
}

void delay(std::uint32_t ms)
{
	if(const replacement c; c && c->delay) {
		c->delay(ms);
		return;
	}
	std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

std::time_t wall_time()
{
	return wall_now();
}

std::chrono::steady_clock::time_point steady_now()
{
	if(const replacement c; c && c->ticks) {
		return std::chrono::steady_clock::time_point(std::chrono::milliseconds(c->ticks()));
	}
	return std::chrono::steady_clock::now();
}

output_scope::output_scope(std::ostream& out) : previous_(output.exchange(&out))
{
}

output_scope::~output_scope()
{
	output.store(previous_);
}

clock_scope::clock_scope(clock parts) : mine_(std::make_shared<installed>())
{
	mine_->parts = std::move(parts);
	std::lock_guard<std::mutex> lock(clock_mutex);
	// A part not given stays the one in force: a test may replace the ticks
	// of a clock whose waits a fixture drives.
	if(const std::shared_ptr<installed>& outer = installed_clock()) {
		clock& mine = mine_->parts;
		if(!mine.ticks) {
			mine.ticks = outer->parts.ticks;
		}
		if(!mine.delay) {
			mine.delay = outer->parts.delay;
		}
		if(!mine.wall) {
			mine.wall = outer->parts.wall;
		}
	}
	previous_ = std::exchange(installed_clock(), mine_);
	clock_replaced.store(true, std::memory_order_release);
}

clock_scope::~clock_scope()
{
	{
		std::lock_guard<std::mutex> lock(clock_mutex);
		installed_clock() = std::move(previous_);
		clock_replaced.store(installed_clock() != nullptr, std::memory_order_release);
	}
	// A reader on another thread may still be in one of the parts, which
	// refer to the test's state: wait until it has left them.
	while(mine_->calls.load(std::memory_order_acquire) > 0) {
		std::this_thread::yield();
	}
}

scope_logger::scope_logger(const log_domain& domain, const std::string& name)
	: ticks_(get_ticks()), name_(name), active_(!logger_debug.dont_log(domain))
{
	// The depth counts also when the lines are discarded, so that enabling a
	// domain mid-scope still indents consistently.
	if(active_) {
		log_line line(logger_debug, domain, false);
		write_indent(line.stream(), depth.load(std::memory_order_relaxed));
		line.stream() << "BEGIN: " << name_ << "\n";
	}
	depth.fetch_add(1, std::memory_order_relaxed);
}

scope_logger::~scope_logger()
{
	const std::uint32_t end = get_ticks();
	const int level = depth.fetch_sub(1, std::memory_order_relaxed) - 1;
	if(!active_) {
		return;
	}
	// The timestamp goes after the indent here, so the line is built by hand.
	std::ostringstream text;
	write_indent(text, level);
	if(log_timestamps()) {
		write_timestamp(text);
	}
	text << "END: " << name_ << " (took " << (end - ticks_) << "ms)\n";
	try {
		write_log_text(text.str());
	} catch(...) {
	}
}

int scope_depth()
{
	return depth.load(std::memory_order_relaxed);
}

std::stringstream& data_problem_stream()
{
	static std::stringstream stream;
	return stream;
}

} // namespace lg
