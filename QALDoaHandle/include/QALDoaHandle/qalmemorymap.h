#pragma once

// A bump allocator over 16 MiB scratch files in a cache folder, mapped into
// memory one at a time; a file is unmapped and deleted as soon as the last
// block in it is freed.

#include "QALDoaHandle/qal_doa_handle_export.h"

#include <QString>

#include <cstdint>

class QALMemoryMapPrivate;

class QALDOAHANDLE_EXPORT QALMemoryMap {
public:
    static constexpr uint64_t kChunkSize = 16777216;

    // Creates the folder (with its parents) when missing.
    explicit QALMemoryMap(const QString& dir);
    // Releases every chunk still mapped and deletes its file.
    ~QALMemoryMap();
    QALMemoryMap(const QALMemoryMap&) = delete;
    QALMemoryMap& operator=(const QALMemoryMap&) = delete;

    // A block of len bytes (zero in a new chunk); null when len is 0, larger
    // than a chunk, or a new chunk cannot be created and mapped.
    void* MapMalloc(uint64_t len);
    // Gives back a block of MapMalloc; any other pointer, null included, is ignored.
    void MapFree(void* p);
    // Writes len bytes at dst inside a block. False when dst is not inside a
    // chunk.
    bool MapWrite(void* dst, const void* src, uint64_t len);

private:
    QALMemoryMapPrivate* d;
};
