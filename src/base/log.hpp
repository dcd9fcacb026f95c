#pragma once

// Diagnostic lines on standard error, filtered per domain by severity.
//
// A message site tests dont_log before it formats anything:
//     ERR_LOG(lg::log_domain_config) << "bad value " << v << "\n";
// The message carries its own trailing newline.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>

namespace lg {

/** A named position in the process-wide domain table. */
class log_domain
{
public:
	/** Appends {name, 0} to the domain table. The name must outlive the program (a literal). */
	explicit log_domain(const char* name);

	/** Position in the domain table. */
	int index() const { return index_; }
	const char* name() const;

	/** The built-in domain at table position @a index (0..10). */
	static constexpr log_domain builtin(int index) { return log_domain(index, 0); }

private:
	constexpr log_domain(int index, int) : index_(index) {}
	int index_;
};

// The eleven built-in domains, in table order.
inline constexpr log_domain log_domain_general = log_domain::builtin(0);
inline constexpr log_domain log_domain_ai = log_domain::builtin(1);
inline constexpr log_domain log_domain_config = log_domain::builtin(2);
inline constexpr log_domain log_domain_display = log_domain::builtin(3);
inline constexpr log_domain log_domain_engine = log_domain::builtin(4);
inline constexpr log_domain log_domain_network = log_domain::builtin(5);
inline constexpr log_domain log_domain_server = log_domain::builtin(6);
inline constexpr log_domain log_domain_filesystem = log_domain::builtin(7);
inline constexpr log_domain log_domain_audio = log_domain::builtin(8);
inline constexpr log_domain log_domain_notifs = log_domain::builtin(9);
inline constexpr log_domain log_domain_replay = log_domain::builtin(10);

/** A message level: a name and a severity. */
class logger
{
public:
	constexpr logger(const char* name, int severity) : name_(name), severity_(severity) {}

	/** True when the domain's severity is lower than this level's: the message is dropped. */
	bool dont_log(const log_domain& domain) const;

	/**
	 * The stream for one message: the null stream when filtered; otherwise the log
	 * output after the timestamp (when on) and, with @a show_names, "<level> <domain>: ".
	 * Each piece is a write of its own: messages of several threads go through
	 * log_line (the logging macros) instead.
	 */
	std::ostream& get_stream(const log_domain& domain, bool show_names = true) const;

	const char* name() const { return name_; }
	int severity() const { return severity_; }

private:
	const char* name_;
	int severity_;
};

inline constexpr logger logger_error("error", 0);
inline constexpr logger logger_warning("warning", 1);
inline constexpr logger logger_info("info", 2);
inline constexpr logger logger_debug("debug", 3);

/**
 * One message being built: its timestamp, prefix and pieces go into a buffer,
 * and the whole text is written to the log output in one write when the
 * message ends, so that lines of several threads never interleave.
 */
class log_line
{
public:
	/** Inactive (everything dropped) when @a level is filtered for @a domain. */
	log_line(const logger& level, const log_domain& domain, bool show_names = true);
	/** Writes what finish() has not written yet. */
	~log_line();
	log_line(const log_line&) = delete;
	log_line& operator=(const log_line&) = delete;

	bool active() const { return text_.has_value(); }
	/** The message's buffer; the null stream once finished or when inactive. */
	std::ostream& stream();
	/** Writes the message now, once, and makes the line inactive. */
	void finish();

private:
	std::optional<std::ostringstream> text_;
};

/** Writes @a text to the log output in one write, under the lock that keeps lines whole. */
void write_log_text(const std::string& text);

/** A stream buffer that accepts every character and keeps none. */
class null_streambuf : public std::streambuf
{
protected:
	int_type overflow(int_type c) override;
};

/** The stream for filtered messages; discards everything. */
std::ostream& null_stream();

/** Switches the "%Y%m%d %T " prefix of every line (on at start). */
void set_log_timestamps(bool on);
bool log_timestamps();

/**
 * Sets the severity of the domain named @a name ("all": every domain). Case-sensitive.
 * False when no domain has that name; nothing changes then.
 */
bool set_log_domain_severity(const std::string& name, int severity);

/** Current severity of the named domain, or -1 when there is none. */
int get_log_domain_severity(const std::string& name);

/** The names of all domains in table order, joined with ", ". */
std::string list_log_domains();

/** @a t in local time formatted with strftime (at most 99 bytes). */
std::string format_timestamp(std::time_t t, const std::string& format);

/** "error", "warning", "info", "debug" -> 0..3; anything else -> -1. */
int level_from_name(const std::string& name);

/** What apply_log_switch did with one command-line argument. */
enum class log_switch_result
{
	not_log_switch, ///< the argument does not start with "--log-"
	applied,        ///< every listed domain was set
	unknown_option, ///< "--log-..." without "="
	unknown_level,  ///< the level name is not one of the four
	unknown_domain  ///< a domain name was refused; the ones before it were set
};

/**
 * Applies "--log-<level>=<domain1>,<domain2>,..." (the domain may be "all").
 * On a failure writes "unknown option: <arg>", "unknown debug level: <level>" or
 * "unknown debug domain: <name>" and a newline to @a err. Empty domain names are
 * kept and refused.
 */
log_switch_result apply_log_switch(const std::string& arg, std::ostream& err);

/**
 * The process clock: its tick counter, the wait that goes with it and the wall
 * clock. A clock_scope's empty part is the one in force before it; with no
 * scope, the real one: the steady clock's milliseconds, a sleep, std::time.
 */
struct clock
{
	using tick_clock = std::function<std::uint32_t()>;
	using delay_hook = std::function<void(std::uint32_t)>;
	using wall_clock = std::function<std::time_t()>;
	tick_clock ticks{};
	delay_hook delay{};
	wall_clock wall{};
};

/** Milliseconds since an arbitrary start, wrapping at 2^32: every tick reader's clock. */
std::uint32_t get_ticks();

/** Milliseconds from @a ticks (a get_ticks reading) to now, modulo 2^32. */
std::uint32_t since(std::uint32_t ticks);

/** Waits @a ms milliseconds of the process clock (a test's clock need not sleep). */
void delay(std::uint32_t ms);

/** The wall clock of every reader: the log's and chat's time stamps, pings, the server's windows, "today". */
std::time_t wall_time();

/**
 * The monotonic clock of the network worker pool: the steady clock, or, while
 * a clock_scope replaces the tick counter, that counter's milliseconds.
 */
std::chrono::steady_clock::time_point steady_now();

/** Replaces the log output (standard error) for its lifetime; restores the previous one. */
class output_scope
{
public:
	explicit output_scope(std::ostream& out);
	~output_scope();
	output_scope(const output_scope&) = delete;
	output_scope& operator=(const output_scope&) = delete;

private:
	std::ostream* previous_;
};

/**
 * Replaces the process clock for its lifetime (tests); restores the previous
 * one. Safe to install while other threads read the clock: once the scope has
 * ended, none of its parts runs any more.
 */
class clock_scope
{
public:
	explicit clock_scope(clock parts);
	~clock_scope();
	clock_scope(const clock_scope&) = delete;
	clock_scope& operator=(const clock_scope&) = delete;

	/** A clock in force and the number of its parts' calls under way. */
	struct installed
	{
		clock parts;
		std::atomic<int> calls{0};
	};

private:
	std::shared_ptr<installed> mine_;
	std::shared_ptr<installed> previous_;
};

/** Writes "BEGIN: <name>" on entry and "END: <name> (took <n>ms)" on exit, at debug level. */
class scope_logger
{
public:
	scope_logger(const log_domain& domain, const std::string& name);
	~scope_logger();
	scope_logger(const scope_logger&) = delete;
	scope_logger& operator=(const scope_logger&) = delete;

private:
	std::uint32_t ticks_;
	std::string name_;
	// Whether BEGIN was written: END goes where BEGIN went.
	bool active_;
};

/** The current scope nesting depth (shared by all domains). */
int scope_depth();

/** Complaints about scenario data, one a line, collected for later display. */
std::stringstream& data_problem_stream();

/**
 * The same stream, under the name the scenario code writes its deprecation
 * and data notices with: one line each, shown by the event engine after each
 * event, never written to standard error here.
 */
inline std::stringstream& kvl_warning_stream()
{
	return data_problem_stream();
}

} // namespace lg

// A one-pass loop rather than if/else, so that an unbraced "if(x) ERR_LOG(d) << ...;"
// neither captures a following else nor draws a dangling-else warning.
// The line is written whole when the loop's step runs, after the statement.
#define LOG_STREAM(level, domain)                                                                                      \
	for(::lg::log_line lg_log_line_((level), (domain)); lg_log_line_.active(); lg_log_line_.finish())                  \
	lg_log_line_.stream()

#define ERR_LOG(domain) LOG_STREAM(::lg::logger_error, domain)
#define WRN_LOG(domain) LOG_STREAM(::lg::logger_warning, domain)
#define INF_LOG(domain) LOG_STREAM(::lg::logger_info, domain)
#define DBG_LOG(domain) LOG_STREAM(::lg::logger_debug, domain)

#define LOG_SCOPE_CAT2(a, b) a##b
#define LOG_SCOPE_CAT(a, b) LOG_SCOPE_CAT2(a, b)
/** Times the rest of the enclosing block. */
#define LOG_SCOPE(domain, name) ::lg::scope_logger LOG_SCOPE_CAT(scope_logger_, __LINE__)(domain, name)
