#pragma once
// POSIX regular expressions, which GoogleTest's matchers use on macOS.
#include <sys/types.h>

typedef __darwin_off_t regoff_t;
typedef struct {
    int re_magic;
    size_t re_nsub;
    const char* re_endp;
    struct re_guts* re_g;
} regex_t;
typedef struct {
    regoff_t rm_so;
    regoff_t rm_eo;
} regmatch_t;

#define REG_BASIC 0000
#define REG_EXTENDED 0001
#define REG_ICASE 0002
#define REG_NOSUB 0004
#define REG_NEWLINE 0010
#define REG_NOMATCH 1

__BEGIN_DECLS
int regcomp(regex_t* __restrict, const char* __restrict, int);
size_t regerror(int, const regex_t* __restrict, char* __restrict, size_t);
int regexec(const regex_t* __restrict, const char* __restrict, size_t, regmatch_t* __restrict, int);
void regfree(regex_t*);
__END_DECLS
