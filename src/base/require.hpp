#pragma once

// The callers' obligations: breaking one is a programming error that stops the
// program with the broken condition, in every build (a plain assert is gone
// from the release builds, and the call would read out of range there).

/** Writes "<source path from src/>: Assertion failed: <condition>" to standard error and aborts. */
[[noreturn]] void obligation_failed(const char* file, const char* condition);

#define KORVANE_REQUIRE(cond)                                                                                          \
	do {                                                                                                               \
		if(!(cond)) {                                                                                                  \
			obligation_failed(__FILE__, #cond);                                                                        \
		}                                                                                                              \
	} while(0)
