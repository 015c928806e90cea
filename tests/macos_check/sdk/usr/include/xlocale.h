#pragma once
// The functions that take a locale of their own (the _l forms), which libc++ uses on macOS.
#include <locale.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <wchar.h>
#include <wctype.h>

__BEGIN_DECLS

int ___mb_cur_max_l(locale_t);
#define MB_CUR_MAX_L(locale) ((size_t)___mb_cur_max_l(locale))
struct lconv* localeconv_l(locale_t);
const char* querylocale(int, locale_t);

int isalnum_l(int, locale_t);
int isalpha_l(int, locale_t);
int isblank_l(int, locale_t);
int iscntrl_l(int, locale_t);
int isdigit_l(int, locale_t);
int isgraph_l(int, locale_t);
int islower_l(int, locale_t);
int isprint_l(int, locale_t);
int ispunct_l(int, locale_t);
int isspace_l(int, locale_t);
int isupper_l(int, locale_t);
int isxdigit_l(int, locale_t);
int tolower_l(int, locale_t);
int toupper_l(int, locale_t);
int iswalnum_l(wint_t, locale_t);
int iswalpha_l(wint_t, locale_t);
int iswblank_l(wint_t, locale_t);
int iswcntrl_l(wint_t, locale_t);
int iswdigit_l(wint_t, locale_t);
int iswgraph_l(wint_t, locale_t);
int iswlower_l(wint_t, locale_t);
int iswprint_l(wint_t, locale_t);
int iswpunct_l(wint_t, locale_t);
int iswspace_l(wint_t, locale_t);
int iswupper_l(wint_t, locale_t);
int iswxdigit_l(wint_t, locale_t);
int iswctype_l(wint_t, wctype_t, locale_t);
wctype_t wctype_l(const char*, locale_t);
wint_t towlower_l(wint_t, locale_t);
wint_t towupper_l(wint_t, locale_t);

int strcoll_l(const char*, const char*, locale_t);
size_t strxfrm_l(char* __restrict, const char* __restrict, size_t, locale_t);
int wcscoll_l(const wchar_t*, const wchar_t*, locale_t);
size_t wcsxfrm_l(wchar_t* __restrict, const wchar_t* __restrict, size_t, locale_t);
size_t strftime_l(char* __restrict, size_t, const char* __restrict, const struct tm* __restrict,
                  locale_t);
char* strptime_l(const char* __restrict, const char* __restrict, struct tm* __restrict, locale_t);

double strtod_l(const char* __restrict, char** __restrict, locale_t);
float strtof_l(const char* __restrict, char** __restrict, locale_t);
long double strtold_l(const char* __restrict, char** __restrict, locale_t);
long strtol_l(const char* __restrict, char** __restrict, int, locale_t);
long long strtoll_l(const char* __restrict, char** __restrict, int, locale_t);
unsigned long strtoul_l(const char* __restrict, char** __restrict, int, locale_t);
unsigned long long strtoull_l(const char* __restrict, char** __restrict, int, locale_t);

wint_t btowc_l(int, locale_t);
int wctob_l(wint_t, locale_t);
size_t mbrlen_l(const char* __restrict, size_t, mbstate_t* __restrict, locale_t);
size_t mbrtowc_l(wchar_t* __restrict, const char* __restrict, size_t, mbstate_t* __restrict,
                 locale_t);
int mbtowc_l(wchar_t* __restrict, const char* __restrict, size_t, locale_t);
size_t mbsrtowcs_l(wchar_t* __restrict, const char** __restrict, size_t, mbstate_t* __restrict,
                   locale_t);
size_t mbsnrtowcs_l(wchar_t* __restrict, const char** __restrict, size_t, size_t,
                    mbstate_t* __restrict, locale_t);
size_t wcrtomb_l(char* __restrict, wchar_t, mbstate_t* __restrict, locale_t);
size_t wcsnrtombs_l(char* __restrict, const wchar_t** __restrict, size_t, size_t,
                    mbstate_t* __restrict, locale_t);

int snprintf_l(char*, size_t, locale_t, const char*, ...) __printflike(4, 5);
int asprintf_l(char**, locale_t, const char*, ...) __printflike(3, 4);
int sscanf_l(const char*, locale_t, const char*, ...) __scanflike(3, 4);
int vsnprintf_l(char*, size_t, locale_t, const char*, va_list) __printflike(4, 0);
int vasprintf_l(char**, locale_t, const char*, va_list) __printflike(3, 0);
int vsscanf_l(const char*, locale_t, const char*, va_list) __scanflike(3, 0);

__END_DECLS
