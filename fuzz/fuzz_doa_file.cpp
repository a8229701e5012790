// The .doa result file, read twice: from bytes in memory, and as the program
// reads it, from a file through the reader's growing window into its frame
// store. The first two bytes choose the window (1 to 4096 bytes), so that
// lines, raw blocks and frames cross its edges; the rest is the file.
#include "QALDoaHandle/qaldoaresultserialize.h"
#include "qaldoafileparser.h"
#include "qaldoaresultserialize_p.h"

#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <thread>
#include <vector>

namespace {

void parseInMemory(const char* data, qint64 size)
{
    QALDoaFileHeader header;
    QALDoaHeapFrameStore store;
    std::vector<EngMapResult*> frames;
    try {
        QALDoaFileParser::parse(data, size, header, store, frames);
    } catch (const std::exception&) {
        // The reader stops the same way and keeps the frames read so far.
    }
    for (EngMapResult* frame : frames)
        store.dropFrame(frame);
}

void readThroughWindow(const char* data, qint64 size, qint64 window)
{
    static QTemporaryDir* dir = new QTemporaryDir; // one per process
    if (!dir->isValid())
        return;
    const QString path = dir->filePath(QStringLiteral("input.doa"));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(data, size) != size)
            return;
    }
    QALDoaResultSerialize reader(dir->filePath(QStringLiteral("cache")));
    qalSetDoaReadWindow(reader, window);
    reader.openResultFile(path);
    while (!reader.IsOpenFileComplete())
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    // Every value of every frame is touched, as the renderer would.
    volatile float sum = 0.0f;
    for (int i = 0; i < reader.getResultFrame(); ++i) {
        const EngMapResult* frame = reader.getResultFromIndex(i);
        if (!frame || !frame->ResEngMap || !frame->PowerSpec)
            continue;
        for (int r = 0; r < frame->ResEngMap->rows; ++r)
            for (int c = 0; c < frame->ResEngMap->cols; ++c)
                sum = sum + frame->ResEngMap->data[r][c];
        for (int c = 0; c < frame->PowerSpec->len; ++c)
            sum = sum + frame->PowerSpec->data[c];
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    parseInMemory(reinterpret_cast<const char*>(data), qint64(size));
    if (size < 2)
        return 0;
    const qint64 window = 1 + ((qint64(data[0]) | (qint64(data[1]) << 8)) % 4096);
    readThroughWindow(reinterpret_cast<const char*>(data) + 2, qint64(size) - 2, window);
    return 0;
}
