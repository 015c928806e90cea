#pragma once
// Declaration brackets for C, and the attributes the C library's declarations carry.

#ifdef __cplusplus
#define __BEGIN_DECLS extern "C" {
#define __END_DECLS }
#else
#define __BEGIN_DECLS
#define __END_DECLS
#endif

#define __restrict restrict
#if defined(__cplusplus)
#undef __restrict
#define __restrict __restrict__
#endif

#define __printflike(fmtarg, firstvararg)                                                          \
    __attribute__((__format__(__printf__, fmtarg, firstvararg)))
#define __scanflike(fmtarg, firstvararg) __attribute__((__format__(__scanf__, fmtarg, firstvararg)))
#define __dead2 __attribute__((__noreturn__))
#define __pure2 __attribute__((__const__))

#include <Availability.h>
