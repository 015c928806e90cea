#pragma once
// Times of day and intervals.
#include <sys/types.h>
#include <time.h>

struct timeval {
    __darwin_time_t tv_sec;
    __darwin_suseconds_t tv_usec;
};

__BEGIN_DECLS
int gettimeofday(struct timeval* __restrict, void* __restrict);
__END_DECLS

#include <sys/select.h>
