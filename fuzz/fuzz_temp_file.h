/*
 * Creates a uniquely named file at construction and removes it at destruction; each write
 * truncates it first. An empty path marks a failed creation, and write then returns false.
 */
#pragma once

// One temporary file per fuzz process, rewritten for every input, for the
// readers that take a path.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

class FuzzTempFile {
public:
    FuzzTempFile(const char* stem, const char* suffix)
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/tarvik_fuzz_" + stem + "_XXXXXX" + suffix;
        // The suffix length, 4 for ".wav", tells mkstemps where the X's end; it fills them in
        // place, so pattern then holds the real name.
        const int fd = ::mkstemps(pattern.data(), int(std::string(suffix).size()));
        if (fd >= 0) {
            ::close(fd);
            m_path = pattern;
        }
    }
    ~FuzzTempFile()
    {
        if (!m_path.empty())
            std::remove(m_path.c_str());
    }
    FuzzTempFile(const FuzzTempFile&) = delete;
    FuzzTempFile& operator=(const FuzzTempFile&) = delete;

    bool write(const uint8_t* data, size_t size) const
    {
        if (m_path.empty())
            return false;
        std::FILE* f = std::fopen(m_path.c_str(), "wb");
        if (!f)
            return false;
        const bool ok = std::fwrite(data, 1, size, f) == size;
        // fclose runs first, so a short write still closes the file and a failed flush is
        // reported.
        return std::fclose(f) == 0 && ok;
    }
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};
