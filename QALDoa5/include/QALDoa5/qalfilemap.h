#pragma once

// Read-only file mapping in the shape of mmap/munmap. The names are part of
// the library's interface and are kept on every platform.

#include <QALDoa5/qal_doa5_export.h>

// A private copy-on-write view of len bytes of the open descriptor fd from
// offset (a multiple of 4096). addr must be null and flags must ask for a
// shared or a private mapping (bit 0 or 1); prot is not consulted: the view
// is readable and writable, and writes never reach the file. Null on every
// failure, never MAP_FAILED.
QALDOA5_EXPORT void* win32_mmap(void* addr, unsigned long long len, int prot, int flags, int fd, long offset);

// Releases a view made by win32_mmap; len must be the mapped length. Note the
// inverted result: false when the view was released, true on failure.
QALDOA5_EXPORT bool win32_munmap(void* addr, unsigned long long len);
