// The .doa result file: header, structure block and frames, read from bytes in
// memory as the reader does after mapping the file.
#include "qaldoafileparser.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QALDoaFileHeader header;
    QALDoaHeapFrameStore store;
    std::vector<EngMapResult*> frames;
    try {
        QALDoaFileParser::parse(reinterpret_cast<const char*>(data), qint64(size), header, store, frames);
    } catch (const std::exception&) {
        // The reader stops the same way and keeps the frames read so far.
    }
    for (EngMapResult* frame : frames)
        store.dropFrame(frame);
    return 0;
}
