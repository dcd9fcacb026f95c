#pragma once

// The scripted AI's tests: a board of tests/fixtures/ai/python_board.cfg in a
// fresh working directory (whose userdata/data/ais holds the test's scripts),
// with the game's data directory for parse.py and safe.py.

#include "ai/python_child.hpp"
#include "support/ai_board.hpp"
#include "support/scopes.hpp"
#include "support/test_support.hpp"

#include <memory>
#include <string>

namespace korvane::test {

/** Scripted turns in the build's helper program, under bounds low enough for tests; put back afterwards. */
struct python_child_scope
{
	python_child_settings saved = python_child_config();
	explicit python_child_scope(bool in_child = true)
	{
		python_child_settings& s = python_child_config();
		s.in_child = in_child;
		s.program = KORVANE_PYTHON_PLAYER;
		s.wall_seconds = 5;
		s.cpu_seconds = 2;
	}
	~python_child_scope() { python_child_config() = saved; }
	python_child_scope(const python_child_scope&) = delete;
	python_child_scope& operator=(const python_child_scope&) = delete;
};

struct python_board
{
	python_child_scope child;
	temp_dir dir;
	cwd_scope cwd{dir.path()};
	data_dir_scope data{KORVANE_SOURCE_DIR};
	std::unique_ptr<ai_board> board;

	explicit python_board(const std::string& script = "", const config& level = ai_fixture("python_board.cfg"))
	{
		config lvl = level;
		if(!script.empty()) {
			config& side = **lvl.child_range("side").first;
			side.add_child("ai")["python_script"] = script;
		}
		board = std::make_unique<ai_board>(lvl);
	}

	/** Puts @a text into the user data tree's script folder as @a name. */
	void script(const std::string& name, const std::string& text) const
	{
		dir.write("userdata/data/ais/" + name, text);
	}
};

} // namespace korvane::test
