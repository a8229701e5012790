#pragma once

// Parser of the .doa energy-map result file, over bytes held in memory or over
// a file read through a window of its own. Where the frames' values live is
// the caller's choice (QALDoaFrameStore), so the same parser serves the heap
// and the memory-mapped scratch store.

#include "QALDoaHandle/qalengmapresult.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>
#include <string_view>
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
    // A frame with a rows x cols map and a spectrum of specLen values, its
    // other fields zero; null when the values cannot be had. The values need
    // not be cleared: the parser fills or clears every one of them.
    virtual EngMapResult* makeFrame(int rows, int cols, int specLen) = 0;
    virtual void dropFrame(EngMapResult* frame) = 0;
    // Copies n bytes of the file into a frame's values; false when it cannot.
    virtual bool fill(void* dst, const char* src, qint64 n);
    // The same for count rows of rowBytes each, stride bytes apart in the file.
    virtual bool fillRows(float* const* rows, int count, const char* src, qint64 rowBytes, qint64 stride);
    // Clears n bytes of a frame's values that the file does not give.
    virtual void clear(void* dst, qint64 n);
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
    // Bytes of a file read at a time.
    static constexpr qint64 kWindowSize = qint64(1) << 20;

    // Reads up to max bytes of a file into dst: the count read, 0 at its end
    // (or on an error).
    using Source = std::function<qint64(char* dst, qint64 max)>;

    QALDoaFileParser(const char* data, qint64 size);
    // Over a file read from source a window at a time; the window grows only
    // for a line or block larger than it.
    explicit QALDoaFileParser(Source source, qint64 window = kWindowSize);
    ~QALDoaFileParser();
    QALDoaFileParser(const QALDoaFileParser&) = delete;
    QALDoaFileParser& operator=(const QALDoaFileParser&) = delete;

    // One text line up to CR LF (cut at a NUL byte); empty at the end of the data.
    QByteArray getLine();
    // n raw bytes into dst, then past the next CR LF; false when the data is shorter.
    bool getLine(char* dst, qint64 n);
    // The same without copying: src points at the n bytes until the next read.
    bool getBlock(qint64 n, const char*& src);
    bool atEnd();
    // Offset in the data or file.
    qint64 pos() const { return m_base + m_pos; }
    // Over a file, only back to the start of the line last read.
    void seek(qint64 pos);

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
    // The same over a file of fileSize bytes read from source.
    static void parse(Source source, qint64 fileSize, QALDoaFileHeader& header, QALDoaFrameStore& store,
                      std::vector<EngMapResult*>& frames, const std::atomic<bool>* cancel = nullptr,
                      qint64 window = kWindowSize);

private:
    static void parseAll(QALDoaFileParser& parser, qint64 size, QALDoaFileHeader& header, QALDoaFrameStore& store,
                         std::vector<EngMapResult*>& frames, const std::atomic<bool>* cancel);
    // The next line in place, valid until the next read.
    std::string_view nextLine();
    // Makes need bytes from the read position available; false when the data ends first.
    bool more(qint64 need);
    void readPeaks(int count, EngMapResult* frame);

    const char* m_data;
    qint64 m_size;
    qint64 m_pos = 0;
    // Over a file: the window, its offset in the file, and the start of a
    // block that must stay in it while the parser looks for the block's end.
    Source m_source;
    char* m_window = nullptr;
    qint64 m_capacity = 0;
    qint64 m_base = 0;
    qint64 m_pin = -1;
    bool m_ended = true;
    // The header's VERSION as a number, worked out once.
    QString m_versionText;
    int m_version = 0;
};
