#pragma once
// Times of day and intervals.
#include <sys/types.h>
#include <time.h>

struct timeval {
    __darwin_time_t tv_sec;
    __darwin_suseconds_t tv_usec;
};

// The interval timers: ITIMER_REAL counts real time and sends SIGALRM.
#define ITIMER_REAL 0
#define ITIMER_VIRTUAL 1
#define ITIMER_PROF 2

struct itimerval {
    struct timeval it_interval;
    struct timeval it_value;
};

__BEGIN_DECLS
int gettimeofday(struct timeval* __restrict, void* __restrict);
int getitimer(int, struct itimerval*);
int setitimer(int, const struct itimerval* __restrict, struct itimerval* __restrict);
__END_DECLS

#include <sys/select.h>
