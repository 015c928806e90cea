#pragma once
// Standard input and output, as macOS declares them.
#include <stddef.h>
#include <sys/_types.h>

__BEGIN_DECLS

typedef __darwin_off_t fpos_t;
typedef struct __sFILE FILE;
#ifndef _VA_LIST_T
#define _VA_LIST_T
typedef __darwin_va_list va_list;
#endif

extern FILE* __stdinp;
extern FILE* __stdoutp;
extern FILE* __stderrp;
#define stdin __stdinp
#define stdout __stdoutp
#define stderr __stderrp

#define _IOFBF 0
#define _IOLBF 1
#define _IONBF 2
#define BUFSIZ 1024
#define EOF (-1)
#define FOPEN_MAX 20
#define FILENAME_MAX 1024
#define L_tmpnam 1024
#define TMP_MAX 308915776
#define SEEK_SET 0
#define SEEK_CUR 1
#define SEEK_END 2

void clearerr(FILE*);
int fclose(FILE*);
int feof(FILE*);
int ferror(FILE*);
int fflush(FILE*);
int fgetc(FILE*);
int fgetpos(FILE* __restrict, fpos_t*);
char* fgets(char* __restrict, int, FILE*);
FILE* fopen(const char* __restrict, const char* __restrict);
FILE* fdopen(int, const char*);
int fileno(FILE*);
int fprintf(FILE* __restrict, const char* __restrict, ...) __printflike(2, 3);
int fputc(int, FILE*);
int fputs(const char* __restrict, FILE* __restrict);
size_t fread(void* __restrict, size_t, size_t, FILE* __restrict);
FILE* freopen(const char* __restrict, const char* __restrict, FILE* __restrict);
int fscanf(FILE* __restrict, const char* __restrict, ...) __scanflike(2, 3);
int fseek(FILE*, long, int);
int fseeko(FILE*, __darwin_off_t, int);
int fsetpos(FILE*, const fpos_t*);
long ftell(FILE*);
__darwin_off_t ftello(FILE*);
size_t fwrite(const void* __restrict, size_t, size_t, FILE* __restrict);
int getc(FILE*);
int getchar(void);
void perror(const char*);
int printf(const char* __restrict, ...) __printflike(1, 2);
int putc(int, FILE*);
int putchar(int);
int puts(const char*);
int remove(const char*);
int rename(const char*, const char*);
void rewind(FILE*);
int scanf(const char* __restrict, ...) __scanflike(1, 2);
void setbuf(FILE* __restrict, char* __restrict);
int setvbuf(FILE* __restrict, char* __restrict, int, size_t);
int snprintf(char* __restrict, size_t, const char* __restrict, ...) __printflike(3, 4);
int sprintf(char* __restrict, const char* __restrict, ...) __printflike(2, 3);
int sscanf(const char* __restrict, const char* __restrict, ...) __scanflike(2, 3);
FILE* tmpfile(void);
char* tmpnam(char*);
int ungetc(int, FILE*);
int vfprintf(FILE* __restrict, const char* __restrict, va_list) __printflike(2, 0);
int vfscanf(FILE* __restrict, const char* __restrict, va_list) __scanflike(2, 0);
int vprintf(const char* __restrict, va_list) __printflike(1, 0);
int vscanf(const char* __restrict, va_list) __scanflike(1, 0);
int vsnprintf(char* __restrict, size_t, const char* __restrict, va_list) __printflike(3, 0);
int vsprintf(char* __restrict, const char* __restrict, va_list) __printflike(2, 0);
int vsscanf(const char* __restrict, const char* __restrict, va_list) __scanflike(2, 0);
int asprintf(char** __restrict, const char* __restrict, ...) __printflike(2, 3);
int vasprintf(char** __restrict, const char* __restrict, va_list) __printflike(2, 0);
FILE* popen(const char*, const char*);
int pclose(FILE*);

__END_DECLS
