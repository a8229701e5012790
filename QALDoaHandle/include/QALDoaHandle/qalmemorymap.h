#pragma once

// A bump allocator over 16 MiB scratch files in a cache folder, mapped into
// memory one at a time; a file is deleted as soon as the last block in it is
// freed. Under a lower file-size limit (RLIMIT_FSIZE) the files are cut to the
// limit, so blocks up to that size still fit.
//
// The mapping of an emptied chunk is kept, up to kSpareChunks for the whole
// process, and the next chunk any map opens is cut from it: its pages are
// already in memory, so a second load of a file costs no page faults. A spare
// chunk has no name on disk any more; it is unmapped when the spares are full,
// by releaseSpareChunks() and when the library is unloaded.

#include "QALDoaHandle/qal_doa_handle_export.h"

#include <QString>

#include <cstdint>

class QALMemoryMapPrivate;

class QALDOAHANDLE_EXPORT QALMemoryMap {
public:
    static constexpr uint64_t kChunkSize = 16777216;
    // One file of 2,000 frames at the default sizes.
    static constexpr int kSpareChunks = 2;

    // Creates the folder (with its parents) when missing.
    explicit QALMemoryMap(const QString& dir);
    // Releases every chunk still mapped and deletes its file.
    ~QALMemoryMap();
    QALMemoryMap(const QALMemoryMap&) = delete;
    QALMemoryMap& operator=(const QALMemoryMap&) = delete;

    // A block of len bytes; null when len is 0, larger than a chunk (or than
    // the file-size limit), or a new chunk cannot be created and mapped. A chunk made anew is zero; one taken
    // from the spares holds what its last user wrote.
    void* MapMalloc(uint64_t len);
    // Gives back a block of MapMalloc; any other pointer, null included, is ignored.
    void MapFree(void* p);
    // Writes len bytes at dst inside a block. False when dst is not inside a
    // chunk.
    bool MapWrite(void* dst, const void* src, uint64_t len);

    // Spare chunks held for the process, and their release (under memory
    // pressure, or to make the next chunk a new file).
    static int spareChunks();
    static void releaseSpareChunks();

private:
    QALMemoryMapPrivate* d;
};
