#pragma once

#include "base/filesystem.hpp"
#include "base/log.hpp"

#include <clocale>
#include <filesystem>
#include <iostream>
#include <locale>
#include <sstream>
#include <string>

namespace korvane::test {

/** Changes the working directory for a test and restores it. */
class cwd_scope
{
public:
	explicit cwd_scope(const std::string& dir) : old_(std::filesystem::current_path())
	{
		std::filesystem::current_path(dir);
	}
	~cwd_scope() { std::filesystem::current_path(old_); }
	cwd_scope(const cwd_scope&) = delete;
	cwd_scope& operator=(const cwd_scope&) = delete;

private:
	std::filesystem::path old_;
};

/**
 * Sets the locale @a name for the C library and the C++ global locale and
 * restores both; ok() is false when it is not installed.
 */
class locale_scope
{
public:
	explicit locale_scope(const char* name) : previous_c_(current_c_locale()), previous_cpp_()
	{
		ok_ = std::setlocale(LC_ALL, name) != nullptr;
		if(ok_) {
			previous_cpp_ = std::locale::global(std::locale(name));
		}
	}
	~locale_scope()
	{
		if(ok_) {
			std::locale::global(previous_cpp_);
		}
		std::setlocale(LC_ALL, previous_c_.c_str());
	}
	locale_scope(const locale_scope&) = delete;
	locale_scope& operator=(const locale_scope&) = delete;
	bool ok() const { return ok_; }

private:
	static std::string current_c_locale()
	{
		const char* current = std::setlocale(LC_ALL, nullptr);
		return current != nullptr ? current : "C";
	}

	std::string previous_c_;
	std::locale previous_cpp_;
	bool ok_ = false;
};

/** Sets game_config::data_dir for a test and restores it. */
class data_dir_scope
{
public:
	explicit data_dir_scope(const std::string& dir) : old_(game_config::data_dir) { game_config::data_dir = dir; }
	~data_dir_scope() { game_config::data_dir = old_; }
	data_dir_scope(const data_dir_scope&) = delete;
	data_dir_scope& operator=(const data_dir_scope&) = delete;

private:
	std::string old_;
};

/** Sets one of the game's switches for a test and restores it. */
class switch_scope
{
public:
	switch_scope(bool& flag, bool value) : flag_(flag), saved_(flag) { flag_ = value; }
	~switch_scope() { flag_ = saved_; }
	switch_scope(const switch_scope&) = delete;
	switch_scope& operator=(const switch_scope&) = delete;

private:
	bool& flag_;
	bool saved_;
};

/** Sets a log domain's severity for a test and restores it. */
struct severity_scope
{
	severity_scope(const char* domain, int severity) : name(domain), saved(lg::get_log_domain_severity(domain))
	{
		lg::set_log_domain_severity(domain, severity);
	}
	~severity_scope() { lg::set_log_domain_severity(name, saved); }
	severity_scope(const severity_scope&) = delete;
	severity_scope& operator=(const severity_scope&) = delete;
	const char* name;
	int saved;
};

/** Collects what is written to std::cerr for its lifetime. */
class cerr_capture
{
public:
	cerr_capture() : old_(std::cerr.rdbuf(buf_.rdbuf())) {}
	~cerr_capture() { std::cerr.rdbuf(old_); }
	cerr_capture(const cerr_capture&) = delete;
	cerr_capture& operator=(const cerr_capture&) = delete;
	std::string str() const { return buf_.str(); }

private:
	std::ostringstream buf_;
	std::streambuf* old_;
};

/**
 * Takes the lines collected in the data problem stream (the scenario code's
 * notices), leaving it empty: the stream is process-wide, and a line left
 * there turns up in a later test's chat.
 */
inline std::string take_data_problems()
{
	std::stringstream& s = lg::data_problem_stream();
	std::string text = s.str();
	s.str("");
	s.clear();
	return text;
}

/** Captures the log output, without timestamps, for its lifetime. */
class captured_log
{
public:
	captured_log() { lg::set_log_timestamps(false); }
	~captured_log() { lg::set_log_timestamps(stamped_); }
	captured_log(const captured_log&) = delete;
	captured_log& operator=(const captured_log&) = delete;
	std::string str() const { return out_.str(); }

private:
	// Taken before the constructor turns stamps off, so a nested capture
	// leaves its outer one unstamped.
	bool stamped_ = lg::log_timestamps();
	std::ostringstream out_;
	lg::output_scope redirect_{out_};
};

} // namespace korvane::test
