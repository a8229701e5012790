/*
 * Maps part of a file into memory through POSIX mmap, reporting refused arguments on stdout and
 * returning null for them as for a failed mapping.
 */
#include <QALDoa5/qalfilemap.h>

#include <sys/mman.h>

#include <cstdio>

void* win32_mmap(void* addr, unsigned long long len, int /*prot*/, int flags, int fd, long offset)
{
    if (addr != nullptr || (flags & 3) == 0) {
        std::fputs("Invalid usage of win32_mmap", stdout);
        std::fflush(stdout);
        return nullptr;
    }
    if (offset % 4096 != 0) {
        std::fputs("Offset does not match the memory allocation granularity", stdout);
        std::fflush(stdout);
        return nullptr;
    }
    // A private mapping: writes stay in this process and never reach the file.
    void* view = mmap(nullptr, static_cast<size_t>(len), PROT_READ | PROT_WRITE, MAP_PRIVATE, fd, offset);
    return view == MAP_FAILED ? nullptr : view;
}

bool win32_munmap(void* addr, unsigned long long len)
{
    if (!addr)
        return true;
    return munmap(addr, static_cast<size_t>(len)) != 0;
}
