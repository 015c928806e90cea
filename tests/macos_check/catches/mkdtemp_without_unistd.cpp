// mkdtemp with <cstdlib> alone: glibc declares it there, macOS only in <unistd.h>.
#include <cstdlib>

char* makeFolder(char* pattern) {
    return mkdtemp(pattern);
}
