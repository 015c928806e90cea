#pragma once
// The C standard library's general utilities, as macOS declares them. macOS declares mkdtemp in
// <unistd.h> only (glibc has it here too).
#include <stddef.h>
#include <sys/_types.h>

__BEGIN_DECLS

typedef struct {
    int quot;
    int rem;
} div_t;
typedef struct {
    long quot;
    long rem;
} ldiv_t;
typedef struct {
    long long quot;
    long long rem;
} lldiv_t;

#define EXIT_FAILURE 1
#define EXIT_SUCCESS 0
#define RAND_MAX 0x7fffffff

extern int __mb_cur_max;
#define MB_CUR_MAX ((size_t)__mb_cur_max)

void abort(void) __dead2;
int abs(int) __pure2;
long labs(long) __pure2;
long long llabs(long long);
div_t div(int, int) __pure2;
ldiv_t ldiv(long, long) __pure2;
lldiv_t lldiv(long long, long long);
int atexit(void (*)(void));
int at_quick_exit(void (*)(void));
double atof(const char*);
int atoi(const char*);
long atol(const char*);
long long atoll(const char*);
void* bsearch(const void*, const void*, size_t, size_t, int (*)(const void*, const void*));
void* calloc(size_t, size_t);
void* malloc(size_t);
void* realloc(void*, size_t);
void free(void*);
void* aligned_alloc(size_t, size_t) API_AVAILABLE(macos(10.15));
int posix_memalign(void**, size_t, size_t);
void exit(int) __dead2;
void _Exit(int) __dead2;
void quick_exit(int) __dead2;
char* getenv(const char*);
int setenv(const char*, const char*, int);
int unsetenv(const char*);
int mblen(const char*, size_t);
size_t mbstowcs(wchar_t* __restrict, const char* __restrict, size_t);
int mbtowc(wchar_t* __restrict, const char* __restrict, size_t);
size_t wcstombs(char* __restrict, const wchar_t* __restrict, size_t);
int wctomb(char*, wchar_t);
void qsort(void*, size_t, size_t, int (*)(const void*, const void*));
int rand(void);
void srand(unsigned);
long random(void);
void srandom(unsigned);
unsigned arc4random(void);
void arc4random_buf(void*, size_t);
double strtod(const char* __restrict, char** __restrict);
float strtof(const char* __restrict, char** __restrict);
long double strtold(const char* __restrict, char** __restrict);
long strtol(const char* __restrict, char** __restrict, int);
long long strtoll(const char* __restrict, char** __restrict, int);
unsigned long strtoul(const char* __restrict, char** __restrict, int);
unsigned long long strtoull(const char* __restrict, char** __restrict, int);
int system(const char*);
int mkstemp(char*);
char* mktemp(char*);
char* realpath(const char* __restrict, char* __restrict);

__END_DECLS
