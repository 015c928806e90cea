#pragma once
// The C library's basic types on macOS (64-bit Intel and Apple silicon alike), under the
// internal names its headers and libc++ use. Their widths and signedness are macOS's, which
// differ from glibc's in places: mode_t is 16 bits, int64_t is long long, wint_t is int.
#include <sys/cdefs.h>

typedef signed char __int8_t;
typedef unsigned char __uint8_t;
typedef short __int16_t;
typedef unsigned short __uint16_t;
typedef int __int32_t;
typedef unsigned int __uint32_t;
typedef long long __int64_t;
typedef unsigned long long __uint64_t;
typedef long __darwin_intptr_t;
typedef unsigned int __darwin_natural_t;

typedef __SIZE_TYPE__ __darwin_size_t;
typedef long __darwin_ssize_t;
typedef __PTRDIFF_TYPE__ __darwin_ptrdiff_t;
typedef __WCHAR_TYPE__ __darwin_wchar_t;
typedef int __darwin_wint_t;
typedef __uint32_t __darwin_wctype_t;
typedef __int32_t __darwin_rune_t;
typedef __builtin_va_list __darwin_va_list;

typedef union {
    char __mbstate8[128];
    long long _mbstateL;
} __darwin_mbstate_t;

typedef unsigned long __darwin_clock_t;
typedef long __darwin_time_t;
typedef __int32_t __darwin_suseconds_t;
typedef __uint32_t __darwin_useconds_t;
typedef __int32_t __darwin_pid_t;
typedef __uint32_t __darwin_uid_t;
typedef __uint32_t __darwin_gid_t;
typedef __uint32_t __darwin_id_t;
typedef __uint16_t __darwin_mode_t;
typedef __int64_t __darwin_off_t;
typedef __int32_t __darwin_dev_t;
typedef __uint64_t __darwin_ino64_t;
typedef __int64_t __darwin_blkcnt_t;
typedef __int32_t __darwin_blksize_t;
typedef __uint32_t __darwin_sigset_t;
typedef __uint32_t __darwin_socklen_t;
typedef __darwin_natural_t __darwin_mach_port_t;

struct _opaque_pthread_t;
typedef struct _opaque_pthread_t* __darwin_pthread_t;
typedef unsigned long __darwin_pthread_key_t;
