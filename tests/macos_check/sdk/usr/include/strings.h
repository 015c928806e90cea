#pragma once
// The BSD string functions.
#include <stddef.h>
#include <sys/_types.h>

__BEGIN_DECLS
int strcasecmp(const char*, const char*);
int strncasecmp(const char*, const char*, size_t);
__END_DECLS
