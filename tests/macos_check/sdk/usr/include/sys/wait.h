#pragma once
// Waiting for children. macOS's status macros read the status through a cast to an int lvalue,
// *(int *)&(status), so they take an lvalue, and on a const one the cast drops the qualifier
// (-Wcast-qual).
#include <signal.h>
#include <sys/types.h>

#define __PROBE_WAIT_STATUS(status) (*(int*)&(status))
#define WIFEXITED(status) ((__PROBE_WAIT_STATUS(status) & 0177) == 0)
#define WEXITSTATUS(status) ((__PROBE_WAIT_STATUS(status) >> 8) & 0x000000ff)
#define WIFSIGNALED(status)                                                                        \
    ((__PROBE_WAIT_STATUS(status) & 0177) != 0177 && (__PROBE_WAIT_STATUS(status) & 0177) != 0)
#define WTERMSIG(status) (__PROBE_WAIT_STATUS(status) & 0177)
#define WIFSTOPPED(status) ((__PROBE_WAIT_STATUS(status) & 0177) == 0177)
#define WSTOPSIG(status) (__PROBE_WAIT_STATUS(status) >> 8)

#define WNOHANG 0x00000001
#define WUNTRACED 0x00000002

__BEGIN_DECLS
pid_t wait(int*);
pid_t waitpid(pid_t, int*, int);
__END_DECLS
