#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "ai/python_interpreter.hpp"

#if defined(__SANITIZE_ADDRESS__)
#define KORVANE_PYTHON_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KORVANE_PYTHON_UNDER_ASAN 1
#endif
#endif

namespace {

bool started = false;

void check(const PyStatus& status, const char* what)
{
	if(PyStatus_Exception(status)) {
		std::string message = std::string("cannot start Python: ") + what;
		if(status.err_msg != nullptr) {
			message += ": ";
			message += status.err_msg;
		}
		throw python_error(message);
	}
}

} // namespace

void start_python_interpreter()
{
	if(started) {
		return;
	}
	if(!Py_IsInitialized()) {
		PyPreConfig preconfig;
		PyPreConfig_InitIsolatedConfig(&preconfig);
		preconfig.utf8_mode = 1;
#ifdef KORVANE_PYTHON_UNDER_ASAN
		// Python's own small-object allocator reads memory it did not hand out;
		// under the address sanitizer every object comes from malloc instead.
		preconfig.allocator = PYMEM_ALLOCATOR_MALLOC;
#endif
		check(Py_PreInitialize(&preconfig), "pre-initialization");

		PyConfig config;
		PyConfig_InitIsolatedConfig(&config);
		// A fixed seed: str hashes, and with them the order of sets, are the same in every run.
		config.use_hash_seed = 1;
		config.hash_seed = 0;
		config.install_signal_handlers = 0;
		config.site_import = 0;
		config.write_bytecode = 0;
		config.buffered_stdio = 0;
		config.parse_argv = 0;
		const PyStatus status = Py_InitializeFromConfig(&config);
		PyConfig_Clear(&config);
		check(status, "initialization");
	}
	started = true;
}

bool python_interpreter_started()
{
	return started;
}

std::string python_version_text()
{
	return Py_GetVersion();
}
