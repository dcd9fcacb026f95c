// Stands for a system whose kernel refuses system call filters: it sets one
// under which setting another fails as on such a kernel, then becomes the
// scripted player's helper with the same arguments.

#include <seccomp.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>

int main(int, char** argv)
{
	scmp_filter_ctx ctx = seccomp_init(SCMP_ACT_ALLOW);
	if(ctx == nullptr || seccomp_rule_add(ctx, SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(seccomp), 0) != 0
		|| seccomp_rule_add(ctx, SCMP_ACT_ERRNO(EINVAL), SCMP_SYS(prctl), 1, SCMP_A0(SCMP_CMP_EQ, PR_SET_SECCOMP)) != 0
		|| seccomp_load(ctx) != 0) {
		return 125;
	}
	execv(KORVANE_PYTHON_PLAYER, argv);
	return 126;
}
