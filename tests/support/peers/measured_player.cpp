// The scripted player's helper as this program's one child, so that its own
// peak resident size is told apart from every other child of the game: once
// it ends, its ru_maxrss (KiB) is written to "helper_peak_kib" in the working
// directory, and its end is passed on as it came.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>

int main(int, char** argv)
{
	const pid_t pid = ::fork();
	if(pid < 0) {
		return 125;
	}
	if(pid == 0) {
		::execv(KORVANE_PYTHON_PLAYER, argv);
		::_exit(126);
	}
	int status = 0;
	rusage used{};
	while(::wait4(pid, &status, 0, &used) < 0) {
		if(errno != EINTR) {
			return 125;
		}
	}
	if(std::FILE* out = std::fopen("helper_peak_kib", "w")) {
		std::fprintf(out, "%ld\n", used.ru_maxrss);
		std::fclose(out);
	}
	if(WIFSIGNALED(status)) {
		std::signal(WTERMSIG(status), SIG_DFL);
		std::raise(WTERMSIG(status));
	}
	return WIFEXITED(status) ? WEXITSTATUS(status) : 125;
}
