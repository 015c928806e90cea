#pragma once
// The POSIX system interface, as macOS declares it. The temporary-file makers mkdtemp and
// mkstemp are declared here on macOS.
#include <sys/types.h>

#define STDIN_FILENO 0
#define STDOUT_FILENO 1
#define STDERR_FILENO 2
#define F_OK 0
#define X_OK (1 << 0)
#define W_OK (1 << 1)
#define R_OK (1 << 2)
#define _SC_NPROCESSORS_ONLN 58
#define _SC_PAGESIZE 29

__BEGIN_DECLS

int access(const char*, int);
unsigned alarm(unsigned);
int chdir(const char*);
int close(int);
int dup(int);
int dup2(int, int);
int execv(const char*, char* const*);
int execve(const char*, char* const*, char* const*);
int execvp(const char*, char* const*);
void _exit(int) __dead2;
pid_t fork(void);
char* getcwd(char*, size_t);
gid_t getegid(void);
uid_t geteuid(void);
gid_t getgid(void);
pid_t getpid(void);
pid_t getppid(void);
uid_t getuid(void);
int isatty(int);
int link(const char*, const char*);
off_t lseek(int, off_t, int);
int pipe(int[2]);
ssize_t pread(int, void*, size_t, off_t);
ssize_t pwrite(int, const void*, size_t, off_t);
ssize_t read(int, void*, size_t);
ssize_t readlink(const char* __restrict, char* __restrict, size_t);
int rmdir(const char*);
pid_t setsid(void);
unsigned sleep(unsigned);
int pause(void);
int symlink(const char*, const char*);
long sysconf(int);
int unlink(const char*);
int usleep(useconds_t);
ssize_t write(int, const void*, size_t);
int fsync(int);
int ftruncate(int, off_t);
char* mkdtemp(char*);
int mkstemp(char*);
int mkstemps(char*, int);
int mkostemp(char*, int) API_AVAILABLE(macos(10.12));
int getopt(int, char* const[], const char*);
extern char* optarg;
extern int optind;

__END_DECLS
