#pragma once

// Switches the process to German with the test catalogues bound, and back.

#include <clocale>
#include <cstdlib>
#include <locale>
#include <optional>
#include <string>

#include "base/tstring.hpp"

namespace korvane::test {

/**
 * Sets the locale @a name for both the C library and the C++ global locale and
 * restores both; support/scopes.hpp has the one for the C library alone.
 */
class global_locale_scope
{
public:
	explicit global_locale_scope(const char* name) : previous_c_(std::setlocale(LC_ALL, nullptr)), previous_cpp_()
	{
		ok_ = std::setlocale(LC_ALL, name) != nullptr;
		if(ok_) {
			previous_cpp_ = std::locale::global(std::locale(name));
		}
	}
	~global_locale_scope()
	{
		if(ok_) {
			std::locale::global(previous_cpp_);
		}
		std::setlocale(LC_ALL, previous_c_.c_str());
	}
	global_locale_scope(const global_locale_scope&) = delete;
	global_locale_scope& operator=(const global_locale_scope&) = delete;
	bool ok() const { return ok_; }

private:
	std::string previous_c_;
	std::locale previous_cpp_;
	bool ok_ = false;
};

/** German locale, LANGUAGE=de, and the domains "korvane-test" and "korvane-test-other" bound. */
class german_catalogues
{
public:
	german_catalogues() : locale_("de_DE.UTF-8")
	{
		if(const char* lang = std::getenv("LANGUAGE")) {
			previous_language_ = lang;
		}
		setenv("LANGUAGE", "de", 1);
		bind_textdomain("korvane-test", KORVANE_TEST_PO_DIR);
		bind_textdomain("korvane-test-other", KORVANE_TEST_PO_DIR);
		// Makes gettext drop what it looked up under the previous language.
		std::setlocale(LC_ALL, "de_DE.UTF-8");
	}
	~german_catalogues()
	{
		if(previous_language_) {
			setenv("LANGUAGE", previous_language_->c_str(), 1);
		} else {
			unsetenv("LANGUAGE");
		}
	}
	german_catalogues(const german_catalogues&) = delete;
	german_catalogues& operator=(const german_catalogues&) = delete;
	bool ok() const { return locale_.ok(); }

private:
	global_locale_scope locale_;
	std::optional<std::string> previous_language_;
};

} // namespace korvane::test
