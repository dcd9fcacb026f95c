#pragma once

// Texts compared against checked-in golden files; KORVANE_UPDATE_GOLDEN=1
// rewrites the files instead. A difference names its first line rather than
// printing both files.

#include "support/test_support.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace korvane::test {

inline void expect_golden(const std::string& text, const std::string& path)
{
	if(std::getenv("KORVANE_UPDATE_GOLDEN") != nullptr) {
		std::ofstream(path, std::ios::binary) << text;
	}
	const std::string expected = slurp(path);
	if(text == expected) {
		return;
	}
	std::istringstream got(text);
	std::istringstream want(expected);
	std::string g;
	std::string w;
	int line = 0;
	while(true) {
		++line;
		const bool more_got = static_cast<bool>(std::getline(got, g));
		const bool more_want = static_cast<bool>(std::getline(want, w));
		if(!more_got && !more_want) {
			break;
		}
		if(g != w || more_got != more_want) {
			ADD_FAILURE() << path << " line " << line << ":\n  got:  " << g << "\n  want: " << w;
			return;
		}
	}
}

} // namespace korvane::test
