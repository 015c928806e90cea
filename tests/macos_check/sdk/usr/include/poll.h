#pragma once
// poll(2). On macOS it does not support devices: a terminal in the set gives POLLNVAL, so a wait
// on a terminal belongs to select(2).
#include <sys/cdefs.h>

struct pollfd {
    int fd;
    short events;
    short revents;
};
typedef unsigned int nfds_t;

#define POLLIN 0x0001
#define POLLPRI 0x0002
#define POLLOUT 0x0004
#define POLLRDNORM 0x0040
#define POLLWRNORM POLLOUT
#define POLLRDBAND 0x0080
#define POLLWRBAND 0x0100
#define POLLERR 0x0008
#define POLLHUP 0x0010
#define POLLNVAL 0x0020

__BEGIN_DECLS
int poll(struct pollfd*, nfds_t, int);
__END_DECLS
