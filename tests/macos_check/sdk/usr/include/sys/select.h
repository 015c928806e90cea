#pragma once
// select(2) and its descriptor sets: bit sets of FD_SETSIZE descriptors, in 32-bit words.
#include <sys/types.h>

struct timeval;

#define FD_SETSIZE 1024
#define __PROBE_NFDBITS ((int)(sizeof(__int32_t) * 8))

typedef struct fd_set {
    __int32_t fds_bits[FD_SETSIZE / (sizeof(__int32_t) * 8)];
} fd_set;

static inline void __probe_fd_set(int fd, fd_set* set) {
    set->fds_bits[(unsigned long)fd / (unsigned long)__PROBE_NFDBITS] |=
        (__int32_t)(1UL << ((unsigned long)fd % (unsigned long)__PROBE_NFDBITS));
}
static inline void __probe_fd_clr(int fd, fd_set* set) {
    set->fds_bits[(unsigned long)fd / (unsigned long)__PROBE_NFDBITS] &=
        ~(__int32_t)(1UL << ((unsigned long)fd % (unsigned long)__PROBE_NFDBITS));
}
static inline int __probe_fd_isset(int fd, const fd_set* set) {
    return set->fds_bits[(unsigned long)fd / (unsigned long)__PROBE_NFDBITS] &
           (__int32_t)(1UL << ((unsigned long)fd % (unsigned long)__PROBE_NFDBITS));
}

#define FD_SET(fd, set) __probe_fd_set(fd, set)
#define FD_CLR(fd, set) __probe_fd_clr(fd, set)
#define FD_ISSET(fd, set) __probe_fd_isset(fd, set)
#define FD_ZERO(set) __builtin_bzero(set, sizeof(*(set)))

__BEGIN_DECLS
int select(int, fd_set* __restrict, fd_set* __restrict, fd_set* __restrict,
           struct timeval* __restrict);
int pselect(int, fd_set* __restrict, fd_set* __restrict, fd_set* __restrict,
            const struct timespec* __restrict, const sigset_t* __restrict);
__END_DECLS
