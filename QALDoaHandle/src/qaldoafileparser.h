#pragma once

// Parser of the .doa energy-map result file over bytes held in memory. Where
// the frames' values live is the caller's choice (QALDoaFrameStore), so the
// same parser serves the heap and the memory-mapped scratch store.

#include "QALDoaHandle/qalengmapresult.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <vector>

struct QALDoaFileHeader {
    QString version;
    int resRows = 64;
    int resCols = 48;
    int imgRows = 480;
    int imgCols = 640;
    int fftLen = 1024;
};

class QALDoaFrameStore {
public:
    virtual ~QALDoaFrameStore() = default;
    // A frame of zeros with a rows x cols map and a spectrum of specLen values;
    // null when the values cannot be had.
    virtual EngMapResult* makeFrame(int rows, int cols, int specLen) = 0;
    virtual void dropFrame(EngMapResult* frame) = 0;
    // Copies n bytes of the file into a frame's values; false when it cannot.
    virtual bool fill(void* dst, const char* src, qint64 n);
    // Completes fills the store may have held back.
    virtual void flush() {}
};

// Frames on the heap through the numeric library's containers, released by
// dropFrame (or releaseResultHandle).
class QALDoaHeapFrameStore : public QALDoaFrameStore {
public:
    EngMapResult* makeFrame(int rows, int cols, int specLen) override;
    void dropFrame(EngMapResult* frame) override;
};

class QALDoaFileParser {
public:
    // Limits on the header's sizes: a map or spectrum outside them is refused.
    static constexpr int kMaxMapSide = 1024;
    static constexpr int kMaxFftLen = 1 << 22;
    static constexpr int kMaxPeaksPerFrame = 4096;

    QALDoaFileParser(const char* data, qint64 size);

    // One text line up to CR LF (cut at a NUL byte); empty at the end of the data.
    QByteArray getLine();
    // n raw bytes into dst, then past the next CR LF; false when the data is shorter.
    bool getLine(char* dst, qint64 n);
    // The same without copying: src points at the n bytes in the data.
    bool getBlock(qint64 n, const char*& src);
    bool atEnd() const { return m_pos >= m_size; }
    qint64 pos() const { return m_pos; }
    void seek(qint64 pos) { m_pos = pos < 0 ? 0 : (pos > m_size ? m_size : pos); }

    // Header block; a first line that does not open it is consumed and the defaults stay.
    void unpackVersion(QALDoaFileHeader& header);
    // Structure block (only logged).
    void unpackHeader();

    enum class FrameStatus { Frame, End, Cut, NoMemory };
    // One frame into *frame (made through the store); End when the next line
    // does not start a frame, Cut when the data ends inside it.
    FrameStatus unpackResult(const QALDoaFileHeader& header, QALDoaFrameStore& store, EngMapResult*& frame);

    // Whether the header's sizes make frames this library can hold safely.
    static bool sizesValid(const QALDoaFileHeader& header, QString* why = nullptr);

    // Whole file: header, structure block and frames appended to frames.
    // Stops early (keeping the frames read) on a cut frame, a failed store, a
    // frame budget exceeded or a raised cancel flag.
    static void parse(const char* data, qint64 size, QALDoaFileHeader& header, QALDoaFrameStore& store,
                      std::vector<EngMapResult*>& frames, const std::atomic<bool>* cancel = nullptr);

private:
    void readPeaks(int count, EngMapResult* frame);

    const char* m_data;
    qint64 m_size;
    qint64 m_pos = 0;
};
