#include "qaldoafileparser.h"

#include "qaldoalog_p.h"

#include <QLoggingCategory>

#include <cstring>
#include <memory>

// Per-frame lines are many; they stay off unless this category is switched on.
Q_LOGGING_CATEGORY(lcDoaFrames, "qaldoahandle.frames", QtInfoMsg)

EngMapResult* QALDoaHeapFrameStore::makeFrame(int rows, int cols, int specLen)
{
    auto frame = std::make_unique<EngMapResult>();
    frame->ResEngMap = create_mat2d_fp32(rows, cols);
    frame->PowerSpec = create_vec_fp32(specLen);
    if (!frame->ResEngMap || !frame->PowerSpec) {
        dropFrame(frame.release());
        return nullptr;
    }
    return frame.release();
}

void QALDoaHeapFrameStore::dropFrame(EngMapResult* frame)
{
    if (!frame)
        return;
    destroy_mat2d_fp32(frame->ResEngMap);
    destroy_vec_fp32(frame->PowerSpec);
    delete frame;
}

bool QALDoaFrameStore::fill(void* dst, const char* src, qint64 n)
{
    std::memcpy(dst, src, static_cast<size_t>(n));
    return true;
}

QALDoaFileParser::QALDoaFileParser(const char* data, qint64 size) : m_data(data), m_size(data ? size : 0) {}

QByteArray QALDoaFileParser::getLine()
{
    if (m_pos >= m_size)
        return {};
    const char* start = m_data + m_pos;
    const qint64 left = m_size - m_pos;
    qint64 len = left;
    qint64 next = m_size;
    for (const char* p = start; (p = static_cast<const char*>(std::memchr(p, '\r', left - (p - start))));) {
        if (p + 1 < start + left && p[1] == '\n') {
            len = p - start;
            next = m_pos + len + 2;
            break;
        }
        ++p;
        if (p >= start + left)
            break;
    }
    m_pos = next;
    const void* nul = std::memchr(start, '\0', static_cast<size_t>(len));
    if (nul)
        len = static_cast<const char*>(nul) - start;
    return QByteArray(start, static_cast<int>(len));
}

bool QALDoaFileParser::getLine(char* dst, qint64 n)
{
    const char* src = nullptr;
    if (!getBlock(n, src))
        return false;
    std::memcpy(dst, src, static_cast<size_t>(n));
    return true;
}

bool QALDoaFileParser::getBlock(qint64 n, const char*& src)
{
    if (n < 0 || n > m_size - m_pos) {
        m_pos = m_size;
        return false;
    }
    src = m_data + m_pos;
    m_pos += n;
    // Past the first CR LF after the block: anything before it is skipped.
    for (qint64 i = m_pos; i + 1 < m_size; ++i) {
        if (m_data[i] == '\r' && m_data[i + 1] == '\n') {
            m_pos = i + 2;
            return true;
        }
    }
    m_pos = m_size;
    return true;
}

namespace {

void splitKeyValue(const QByteArray& line, QByteArray& key, QByteArray& value)
{
    const int colon = line.indexOf(':');
    if (colon < 0) {
        key = line;
        value = line;
    } else {
        key = line.left(colon);
        value = line.mid(colon + 1);
    }
}

int toInt(const QByteArray& text)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok, 10);
    return ok ? v : 0;
}

float toFloat(const QByteArray& text)
{
    bool ok = false;
    const float v = text.trimmed().toFloat(&ok);
    return ok ? v : 0.0f;
}

// The first few items of a value, split at single blanks with empty items
// skipped; missing items read as empty. Only what is used is split: a value
// line may be as long as the file.
template <size_t N>
struct Items {
    explicit Items(const QByteArray& value)
    {
        const char* p = value.constData();
        const char* end = p + value.size();
        while (count < N && p < end) {
            const char* blank = static_cast<const char*>(std::memchr(p, ' ', static_cast<size_t>(end - p)));
            const char* stop = blank ? blank : end;
            if (stop > p)
                list[count++] = QByteArray(p, static_cast<int>(stop - p));
            p = stop + 1;
        }
    }
    QByteArray at(size_t i) const { return i < count ? list[i] : QByteArray(); }
    QByteArray list[N];
    size_t count = 0;
};

fpoint2d toCell(const QByteArray& value)
{
    const Items<3> items(value);
    fpoint2d p{};
    p.value = toFloat(items.at(0));
    p.row = toInt(items.at(1));
    p.col = toInt(items.at(2));
    return p;
}

int specLenOf(const QALDoaFileHeader& header)
{
    return (header.fftLen >> 1) + 1;
}

} // namespace

void QALDoaFileParser::unpackVersion(QALDoaFileHeader& header)
{
    const QByteArray first = getLine();
    if (!first.contains("FILE_INFO_START"))
        return;
    while (!atEnd()) {
        const QByteArray line = getLine();
        if (line.contains("FILE_INFO_END"))
            break;
        QByteArray key, value;
        splitKeyValue(line, key, value);
        qCDebug(lcDoaHandle) << key << value;
        if (key.contains("VERSION"))
            header.version = QString::fromUtf8(value);
        if (key.contains("RESROW"))
            header.resRows = toInt(value);
        if (key.contains("RESCOL"))
            header.resCols = toInt(value);
        if (key.contains("IMGROW"))
            header.imgRows = toInt(value);
        if (key.contains("IMGCOL"))
            header.imgCols = toInt(value);
        if (key.contains("FFTLEN"))
            header.fftLen = toInt(value);
    }
    qCDebug(lcDoaHandle) << "----------";
}

void QALDoaFileParser::unpackHeader()
{
    const QByteArray first = getLine();
    if (!first.contains("STRUCT_INFO_START"))
        return;
    while (!atEnd()) {
        const QByteArray line = getLine();
        if (line.contains("STRUCT_INFO_END"))
            break;
        qCDebug(lcDoaHandle) << line;
    }
    qCDebug(lcDoaHandle) << "----------";
}

void QALDoaFileParser::readPeaks(int count, EngMapResult* frame)
{
    for (int i = 0; i < count && !atEnd(); ++i) {
        const qint64 lineStart = m_pos;
        const QByteArray line = getLine();
        // A short peak list must not swallow the frame's own key lines.
        if (line.startsWith("**") || line.contains("--end--")) {
            m_pos = lineStart;
            return;
        }
        const Items<6> items(line);
        TargetPoint p;
        p.value = toFloat(items.at(0));
        p.row = toInt(items.at(1));
        p.col = toInt(items.at(2));
        p.id = toInt(items.at(3));
        p.trackCount = toInt(items.at(4));
        p.trackFlag = toInt(items.at(5)) != 0;
        frame->peaks.push_back(p);
    }
}

QALDoaFileParser::FrameStatus QALDoaFileParser::unpackResult(const QALDoaFileHeader& header,
                                                           QALDoaFrameStore& store, EngMapResult*& frame)
{
    frame = nullptr;
    const QByteArray start = getLine();
    if (!start.contains("--start--"))
        return FrameStatus::End;
    EngMapResult* f = store.makeFrame(header.resRows, header.resCols, specLenOf(header));
    if (!f)
        return FrameStatus::NoMemory;
    f->fileVersion = toInt(header.version.toUtf8());
    qCDebug(lcDoaFrames) << "data Index =" << toInt(start.mid(9));

    const auto cut = [&] {
        store.dropFrame(f);
        return FrameStatus::Cut;
    };
    for (;;) {
        if (atEnd())
            return cut();
        const QByteArray line = getLine();
        if (line.contains("--end--"))
            break;
        if (!line.startsWith("**"))
            continue;
        QByteArray key, value;
        const int colon = line.indexOf(':');
        key = colon < 0 ? line.mid(2) : line.mid(2, colon - 2);
        value = colon < 0 ? QByteArray() : line.mid(colon + 1);

        if (key.contains("PowerBandsFFTSpec"))
            f->PowerBandsFFTSpec = toFloat(value);
        if (key == "maxSpl")
            f->maxSpl = toCell(value);
        if (key == "minSpl")
            f->minSpl = toCell(value);
        const bool externView = key.contains("maxSplExternView") || key.contains("minSplExternView");
        if (key.contains("maxSplExtern") && !externView)
            f->maxSplExtern = toCell(value);
        if (key.contains("minSplExtern") && !externView)
            f->minSplExtern = toCell(value);
        if (key.contains("maxSplView"))
            f->maxSplView = toCell(value);
        if (key.contains("minSplView"))
            f->minSplView = toCell(value);
        if (key.contains("maxSplExternView"))
            f->maxSplExternView = toCell(value);
        if (key.contains("minSplExternView"))
            f->minSplExternView = toCell(value);
        if (key.contains("firstPointInRadius"))
            f->firstPointInRadius = value.contains("true");
        if (key.contains("median"))
            f->median = toFloat(value);
        if (key.contains("distance"))
            f->distance = toFloat(value);
        if (key.contains("peaks")) {
            // The cap holds for the frame, however many peak lists it has.
            const int room = kMaxPeaksPerFrame - static_cast<int>(f->peaks.size());
            const int n = toInt(value);
            if (n > 0 && room > 0)
                readPeaks(std::min(n, room), f);
        }
        if (key.contains("PowerSpec")) {
            const vec_fp32* spec = f->PowerSpec;
            const qint64 bytes = spec->data && spec->len > 0 ? static_cast<qint64>(spec->len) * 4 : 0;
            const char* src = nullptr;
            if (!getBlock(bytes, src) || (bytes && !store.fill(spec->data, src, bytes)))
                return cut();
        }
        if (key.contains("ResEngMap")) {
            const mat2d_fp32* map = f->ResEngMap;
            const qint64 bytes = static_cast<qint64>(map->cols) * 4;
            for (int r = 0; r < map->rows; ++r) {
                const char* src = nullptr;
                if (!getBlock(bytes, src) || !store.fill(map->data[r], src, bytes))
                    return cut();
            }
        }
    }
    frame = f;
    return FrameStatus::Frame;
}

bool QALDoaFileParser::sizesValid(const QALDoaFileHeader& header, QString* why)
{
    const auto fail = [&](const QString& text) {
        if (why)
            *why = text;
        return false;
    };
    if (header.resRows < 2 || header.resRows > kMaxMapSide || header.resCols < 2 || header.resCols > kMaxMapSide)
        return fail(QStringLiteral("map size %1 x %2 out of range").arg(header.resRows).arg(header.resCols));
    if (header.fftLen < 2 || header.fftLen > kMaxFftLen)
        return fail(QStringLiteral("FFT length %1 out of range").arg(header.fftLen));
    return true;
}

void QALDoaFileParser::parse(const char* data, qint64 size, QALDoaFileHeader& header, QALDoaFrameStore& store,
                             std::vector<EngMapResult*>& frames, const std::atomic<bool>* cancel)
{
    struct Flush {
        QALDoaFrameStore& store;
        ~Flush() { store.flush(); }
    } flushAtEnd{store};
    QALDoaFileParser parser(data, size);
    parser.unpackVersion(header);
    parser.unpackHeader();
    QString why;
    if (!sizesValid(header, &why)) {
        qCWarning(lcDoaHandle) << "refusing frames:" << why;
        return;
    }
    // Frames without value blocks are a few bytes each in the file; the
    // memory they ask for stays in proportion to the file.
    const qint64 frameBytes = (static_cast<qint64>(header.resRows) * header.resCols + specLenOf(header)) * 4;
    const qint64 budget = 2 * size + (qint64(16) << 20);
    qint64 used = 0;
    for (;;) {
        if (cancel && cancel->load(std::memory_order_relaxed))
            return;
        if (used + frameBytes > budget) {
            qCWarning(lcDoaHandle) << "frame memory above what the file can hold; stopping at" << frames.size()
                                   << "frames";
            return;
        }
        EngMapResult* frame = nullptr;
        const FrameStatus status = parser.unpackResult(header, store, frame);
        if (status == FrameStatus::Frame) {
            frames.push_back(frame);
            used += frameBytes + static_cast<qint64>(frame->peaks.size() * sizeof(TargetPoint));
            qCDebug(lcDoaFrames) << "----------";
            continue;
        }
        if (status == FrameStatus::Cut)
            qCWarning(lcDoaHandle) << "frame cut off by the end of the data after" << frames.size() << "frames";
        else if (status == FrameStatus::NoMemory)
            qCWarning(lcDoaHandle) << "no memory for frame" << frames.size() + 1 << "; stopping";
        return;
    }
}
