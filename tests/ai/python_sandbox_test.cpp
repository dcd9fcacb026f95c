// The support modules that check and run scripts (data/ais/parse.py and
// safe.py), driven the way the scripted AI drives them.

#include "ai/python_run.hpp"

#include "support/test_support.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using korvane::test::run_python;

namespace {

/** Runs @a program after importing parse and safe from the game's data. */
std::string with_sandbox(const std::string& program, const std::string& pathes = "[]")
{
	return run_python("import sys\n"
					  "if "
					  + std::string("'")
					  + KORVANE_SOURCE_DIR "/data/ais' not in sys.path:\n"
										   "\tsys.path.append('" KORVANE_SOURCE_DIR "/data/ais')\n"
										   "import parse, safe\n"
										   "parse.pathes = "
					  + pathes + "\n" + program);
}

/** "refused", "stopped <exception>" or "ran" for the script text @a script. */
std::string judge(const std::string& script)
{
	return korvane::test::run_python("import sys\n"
									 "if '" KORVANE_SOURCE_DIR "/data/ais' not in sys.path:\n"
									 "\tsys.path.append('" KORVANE_SOURCE_DIR "/data/ais')\n"
									 "import parse, safe\n"
									 "try:\n"
									 "\tcode = parse.parse_text(source)\n"
									 "except ValueError as e:\n"
									 "\tresult = 'refused'\n"
									 "else:\n"
									 "\ttry:\n"
									 "\t\tsafe.safe_exec(code, {'script': 'test'})\n"
									 "\t\tresult = 'ran'\n"
									 "\texcept BaseException as e:\n"
									 "\t\tresult = 'stopped ' + type(e).__name__\n",
		[&](PyObject* globals) {
			PyObject* s = PyUnicode_FromString(script.c_str());
			PyDict_SetItemString(globals, "source", s);
			Py_DECREF(s);
		});
}

} // namespace

TEST(python_sandbox, hostile_scripts_are_refused_before_they_run)
{
	const char* const scripts[] = {
		"import os",
		"import sys",
		"import korvane, os",
		"from os import path",
		"from . import parse",
		"from math import *",
		"import math as _m",
		"open('canary.txt')",
		"f = open\nf('canary.txt')",
		"exec('1')",
		"eval('1')",
		"compile('1', 'x', 'exec')",
		"getattr(1, 'real')",
		"vars()",
		"globals()",
		"__import__('os')",
		"x = ().__class__.__bases__[0].__subclasses__()",
		"x = [].__class__",
		"def f():\n\tyield 1\ng = f()\nx = g.gi_frame",
		"try:\n\t1 / 0\nexcept Exception as e:\n\tt = e.__traceback__",
		"t = None\nx = t.tb_frame",
		"x = '{0.__class__}'.format(1)",
		"x = '{a}'.format_map({})",
		"def _hidden(): pass",
		"class _C: pass",
		"def f(_a): pass",
		"type(1)",
		"x = lambda: 0\nc = x.func_code",
		"async def f():\n\tawait g()",
		"breakpoint()",
		// A class pattern fetches attributes by name, and math hands out only its numbers.
		"from math import mro",
		"import math\nx = math.mro",
		"def f():\n\tyield 1\nmatch f():\n\tcase int(gi_frame=fr):\n\t\tpass",
		"match None:\n\tcase int(f_back=b, f_globals=g):\n\t\tpass",
		"match None:\n\tcase int(tb_frame=t):\n\t\tpass",
		"match None:\n\tcase int(co_code=c):\n\t\tpass",
		"match None:\n\tcase str(format=f):\n\t\tpass",
		"from korvane import gi_frame",
		// Functions nested past the bound, however they are made.
		"x = lambda: lambda: lambda: lambda: lambda: lambda: lambda: lambda: lambda: lambda: lambda: 0",
		"x = [[[[[[[[[[[a for a in b] for b in c] for c in d] for d in e] for e in f] for f in g] for g in h] for h "
		"in i] for i in j] for j in k] for k in l]",
	};
	for(const char* s : scripts) {
		EXPECT_EQ(judge(s), "refused") << s;
	}
}

TEST(python_sandbox, scripts_keep_to_korvane_math_and_plain_builtins)
{
	EXPECT_EQ(judge("import math\nx = math.sqrt(16) + math.floor(2.5)\nassert x == 6.0"), "ran");
	EXPECT_EQ(judge("s = sorted({3: 'a', 1: 'b'})\nassert s == [1, 3]\nn = sum(range(10))"), "ran");
	EXPECT_EQ(judge("class Plan:\n\tdef size(self):\n\t\treturn 2\nassert Plan().size() == 2"), "ran");
	EXPECT_EQ(judge("def g():\n\tyield 1\n\tyield 2\nassert list(g()) == [1, 2]"), "ran");
	// Nested to the bound.
	EXPECT_EQ(judge("x = lambda: lambda: lambda: lambda: lambda: lambda: lambda: lambda: lambda: lambda: 7\n"
					"assert x()()()()()()()()()() == 7"),
		"ran");
	// The math module is only its float part: factorial would spin in C.
	EXPECT_EQ(judge("import math\nmath.factorial(100000)"), "stopped AttributeError");
	EXPECT_EQ(judge("from math import factorial"), "stopped ImportError");
	EXPECT_EQ(judge("from math import sqrt, pi\nassert sqrt(4) == 2 and pi > 3"), "ran");
	EXPECT_EQ(judge("match 3:\n\tcase int(real=r):\n\t\tassert r == 3"), "ran");
	// What safe leaves out is simply not there.
	EXPECT_EQ(judge("x = memoryview"), "refused");
	EXPECT_EQ(judge("x = reload"), "stopped NameError");
	// A range too long to walk is refused at once.
	EXPECT_EQ(judge("for i in range(10 ** 9):\n\tpass"), "stopped ValueError");
}

TEST(python_sandbox, a_script_that_loops_for_ever_is_stopped)
{
	EXPECT_EQ(judge("while True:\n\tpass"), "stopped ScriptBudgetExceeded");
	// A loop on one line enters no new line: its passes count all the same.
	EXPECT_EQ(judge("while True: pass"), "stopped ScriptBudgetExceeded");
	EXPECT_EQ(judge("x = [1]\nfor i in x: x.append(i)"), "stopped ScriptBudgetExceeded");
	// Catching the stop does not let it go on: every further step stops it again.
	EXPECT_EQ(judge("while True:\n\ttry:\n\t\tx = 1\n\texcept:\n\t\tpass"), "stopped ScriptBudgetExceeded");
	EXPECT_EQ(judge("def f(n):\n\treturn f(n + 1)\nf(0)"), "stopped RecursionError");
	// The trace is gone afterwards.
	EXPECT_EQ(run_python("import sys\nresult = sys.gettrace()"), "None");
}

TEST(python_sandbox, parse_reads_only_files_in_the_script_folders)
{
	korvane::test::temp_dir dir;
	dir.write("data/ais/fine.py", "#!KPY\nx = 1\n");
	dir.write("canary.txt", "secret\n");
	dir.write("elsewhere/evil.py", "#!KPY\nx = 2\n");
	std::filesystem::create_symlink(dir.path() + "/elsewhere/evil.py", dir.path() + "/data/ais/link.py");
	const std::string base = "['" + dir.path() + "']";
	const auto parsed = [&](const std::string& path) {
		return with_sandbox("try:\n"
							"\tcode, context = parse.parse('"
								+ path
								+ "')\n"
								  "\tresult = context['script']\n"
								  "except ValueError:\n"
								  "\tresult = 'refused'\n",
			base);
	};
	EXPECT_EQ(parsed(dir.path() + "/data/ais/fine.py"), "fine.py");
	EXPECT_EQ(parsed(dir.path() + "/data/ais/../../canary.txt"), "refused");
	EXPECT_EQ(parsed(dir.path() + "/elsewhere/evil.py"), "refused");
	EXPECT_EQ(parsed(dir.path() + "/data/ais/link.py"), "refused");
	EXPECT_EQ(parsed(dir.path() + "/data/ais"), "refused");
	EXPECT_EQ(parsed(""), "refused");
	EXPECT_EQ(with_sandbox("try:\n\tparse.parse('/etc/hostname')\nexcept ValueError:\n\tresult = 'refused'\n", "[]"),
		"refused");
}
