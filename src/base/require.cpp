#include "base/require.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>

void obligation_failed(const char* file, const char* condition)
{
	// The path as the sources name it, whatever directory the build ran in.
	const char* path = file;
	for(const char* p = std::strstr(file, "src/"); p != nullptr; p = std::strstr(p + 1, "src/")) {
		if(p == file || p[-1] == '/') {
			path = p;
		}
	}
	std::fprintf(stderr, "%s: Assertion failed: %s\n", path, condition);
	std::abort();
}
