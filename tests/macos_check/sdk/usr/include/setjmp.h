#pragma once
// Non-local jumps.
#include <sys/cdefs.h>

#if defined(__x86_64__)
typedef int jmp_buf[((9 * 2) + 3 + 16)];
#else
typedef int jmp_buf[((14 + 8 + 2) * 2)];
#endif

__BEGIN_DECLS
int setjmp(jmp_buf);
void longjmp(jmp_buf, int) __dead2;
__END_DECLS
