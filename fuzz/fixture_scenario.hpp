#pragma once

// The board of the filter and ability targets: the tests' fixture scenario
// (their include path holds tests/), built once and kept for the run.

#include "base/log.hpp"
#include "support/filter_fixture.hpp"

namespace fuzz {

inline korvane::test::filter_scenario& fixture_scenario()
{
	static korvane::test::filter_scenario* s = [] {
		lg::set_log_timestamps(false);
		return new korvane::test::filter_scenario();
	}();
	return *s;
}

} // namespace fuzz
