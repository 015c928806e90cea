// A wait status macro on a const int: glibc's macros take any value, macOS's read the status as
// *(int *)&(status), which casts the const away. A copy is the form that builds on both.
#include <sys/wait.h>

bool exitedAsGiven(const int status) {
    return WIFEXITED(status);
}

bool exitedFromACopy(const int status) {
    int copy = status;
    return WIFEXITED(copy);
}
