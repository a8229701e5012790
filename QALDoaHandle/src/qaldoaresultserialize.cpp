/*
 * Reads a result file into frames on a worker thread, and writes frames out as text lines mixed
 * with raw float blocks. openResultFile starts the worker; readTask streams the file through
 * QALDoaFileParser, which uses the private class as its store to make, fill and drop frames. Until
 * isComplete is set, frames and header belong to the worker and the getters answer with defaults.
 * The float blocks live in a QALMemoryMap, so the destructor waits for the worker and drops the
 * frames before the map goes. On the writing side, startSave sets the path that Save then appends
 * to.
 */
#include "QALDoaHandle/qaldoaresultserialize.h"
#include "qaldoaresultserialize_p.h"

#include "QALDoaHandle/qalmemorymap.h"
#include "QALDoaHandle/qalrttimer.h"
#include "QALDoaHandle/qalthread.h"
#include "qaldoafileparser.h"
#include "qaldoalog_p.h"

#include <QFile>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

// The frame store handed to the parser, and the state behind the public class. It frees blocks
// through q, so the owner must outlive it.
class QALDoaResultSerializePrivate : public QALDoaFrameStore {
public:
    explicit QALDoaResultSerializePrivate(QALDoaResultSerialize* owner) : q(owner) {}

    EngMapResult* makeFrame(int rows, int cols, int specLen) override
    {
        auto* frame = new EngMapResult;
        frame->ResEngMap = makeMap(rows, cols);
        frame->PowerSpec = makeVec(specLen);
        // Both allocations are tried before the test; dropFrame copes with either pointer being
        // null, so a half-made frame does not leak.
        if (!frame->ResEngMap || !frame->PowerSpec) {
            dropFrame(frame);
            return nullptr;
        }
        return frame;
    }

    void dropFrame(EngMapResult* frame) override
    {
        if (!frame)
            return;
        q->my_destroy_mat2d_fp32(frame->ResEngMap);
        q->my_destroy_vec_fp32(frame->PowerSpec);
        delete frame;
    }

    // MapWrite copies only when the whole target range lies inside one of this store's chunks, and
    // otherwise returns false with nothing written.
    bool fill(void* dst, const char* src, qint64 n) override
    {
        return memoryMap->MapWrite(dst, src, static_cast<uint64_t>(n));
    }

    // A map's rows lie back to back in one block, and a block never spans
    // chunks: its first and last rows inside a chunk put all of them there.
    bool fillRows(float* const* rows, int count, const char* src, qint64 rowBytes, qint64 stride) override
    {
        const qint64 cols = rowBytes / qint64(sizeof(float));
        // With one or two rows the first and last are all there is, so the shortcut gains nothing.
        // The address test proves that the rows are contiguous: for 4 rows of 5 floats, rows[3]
        // must be rows[0] + 15.
        if (count < 3 || rows[count - 1] != rows[0] + (count - 1) * cols)
            return QALDoaFrameStore::fillRows(rows, count, src, rowBytes, stride);
        if (!fill(rows[0], src, rowBytes) || !fill(rows[count - 1], src + (count - 1) * stride, rowBytes))
            return false;
        // Source rows start stride bytes apart, so whatever lies between the end of one row and
        // the start of the next is skipped.
        for (int r = 1; r < count - 1; ++r)
            std::memcpy(rows[r], src + r * stride, static_cast<size_t>(rowBytes));
        return true;
    }

    // Containers over scratch blocks, their values as the chunk left them.
    mat2d_fp32* makeMap(int rows, int cols)
    {
        auto* m = new mat2d_fp32{rows, cols, nullptr};
        if (rows > 0 && cols > 0) {
            // Widened before multiplying: 50000 x 50000 floats are 10,000,000,000 bytes, far
            // beyond an int. MapMalloc then refuses a block larger than a chunk.
            const uint64_t bytes = static_cast<uint64_t>(rows) * static_cast<uint64_t>(cols) * sizeof(float);
            auto* values = static_cast<float*>(memoryMap->MapMalloc(bytes));
            if (!values) {
                delete m;
                return nullptr;
            }
            // The row table is ordinary heap memory and only the values are in the store. data[0]
            // is the block's start, the address MapFree needs later.
            m->data = new float*[static_cast<size_t>(rows)];
            for (int r = 0; r < rows; ++r)
                m->data[r] = values + static_cast<size_t>(r) * static_cast<size_t>(cols);
        }
        return m;
    }

    // Null means that the store had no room. A length of zero or less gives a valid container with
    // null data instead.
    vec_fp32* makeVec(int n)
    {
        auto* v = new vec_fp32{n, nullptr};
        if (n > 0) {
            v->data = static_cast<float*>(memoryMap->MapMalloc(static_cast<uint64_t>(n) * sizeof(float)));
            if (!v->data) {
                delete v;
                return nullptr;
            }
        }
        return v;
    }

    void readTask(const QString& path);
    void finishWorker()
    {
        // Notifying under the lock keeps this object alive long enough: the destructor cannot see
        // workerRunning false, and go on to delete it, before notify_all has returned.
        std::lock_guard<std::mutex> lock(workerMutex);
        workerRunning = false;
        workerDone.notify_all();
    }

    QALDoaResultSerialize* q;
    std::unique_ptr<QALMemoryMap> memoryMap;
    QString savePath;
    int saveCount = 0;
    QString filePath;
    // Position shared by the getLine and unpack calls, so that a series of them walks through the
    // same data.
    qint64 readPos = 0;
    // Owns the frames; getResultFromIndex hands out plain pointers into this set.
    std::vector<EngMapResult*> frames;
    QALDoaFileHeader header;
    // The one hand-over from the worker: frames and header are complete once it reads true.
    std::atomic<bool> isComplete{false};
    // The read window; a small one reaches the window's edges with small files.
    qint64 window = QALDoaFileParser::kWindowSize;
    // Set by the destructor and given to the parser by address, so that a long read can end early.
    std::atomic<bool> cancel{false};
    std::mutex workerMutex;
    std::condition_variable workerDone;
    // Guarded by workerMutex; true from before the thread starts until finishWorker.
    bool workerRunning = false;
};

void QALDoaResultSerializePrivate::readTask(const QString& path)
{
    QALRtTimer timer(1000000);
    filePath = path;
    QFile file(path);
    // Unbuffered because the parser reads through its own window, and a second buffer in QFile
    // would only add a copy.
    const bool opened = file.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    qint64 size = opened ? file.size() : 0;
    qCDebug(lcDoaHandle) << "file size =" << file.size() << ", time = " << timer.timeMs() << "ms";
    if (size > QALDoaResultSerialize::kMaxFileSize) {
        qCWarning(lcDoaHandle) << "refusing" << path << "of" << size << "bytes: larger than"
                               << QALDoaResultSerialize::kMaxFileSize;
        // An oversized file is handled like one that did not open: the parser gets an empty source
        // and a size of 0, and the read still runs to its normal end.
        size = 0;
    }
    float total = timer.timeMs();
    timer.reset();

    // Read through a window of its own rather than whole: mapping or
    // reading a file anew faults in every page of it, each time.
    QALDoaFileHeader readHeader;
    // Header and frames are collected in locals and moved to the members after the parse. They are
    // declared outside the try block, so frames already collected when the parser throws are kept.
    std::vector<EngMapResult*> read;
    const auto source = [&file](char* dst, qint64 max) { return file.read(dst, max); };
    try {
        QALDoaFileParser::parse(size > 0 ? QALDoaFileParser::Source(source) : QALDoaFileParser::Source(), size,
                                readHeader, *this, read, &cancel, window);
    } catch (const std::exception& e) {
        qCWarning(lcDoaHandle) << "reading" << path << "stopped:" << e.what();
    } catch (...) {
        qCWarning(lcDoaHandle) << "reading" << path << "stopped";
    }
    readPos = size;
    file.close();
    header = readHeader;
    frames = std::move(read);
    const float last = timer.timeMs();
    // Each frame counts its map cells plus fftLen / 2 + 1 spectrum values, at 4 bytes each. 100
    // frames of 40 x 30 with fftLen 1024 give 100 x (1200 + 513) x 4 = 685200 bytes, logged as 685
    // KB.
    const qint64 bytes = static_cast<qint64>(frames.size())
                         * (static_cast<qint64>(header.resRows) * header.resCols + (header.fftLen >> 1) + 1) * 4;
    // Must follow the writes to header, frames and readPos: the release store makes them visible
    // to a thread that reads true with acquire.
    isComplete.store(true, std::memory_order_release);
    qCDebug(lcDoaHandle) << "load data success, use memory =" << bytes / 1000 << "KB"
                         << "use all time =" << total + last << "ms";
}

QALDoaResultSerialize::QALDoaResultSerialize(const QString& cacheDir) : d(new QALDoaResultSerializePrivate(this))
{
    // Without a directory the scratch files go below the current working directory.
    d->memoryMap = std::make_unique<QALMemoryMap>(cacheDir.isEmpty() ? QStringLiteral("./cache/") : cacheDir);
}

QALDoaResultSerialize::~QALDoaResultSerialize()
{
    // The worker may still be reading into the frames and the store.
    d->cancel.store(true);
    {
        // If no worker was started the predicate holds at once and the wait returns immediately.
        std::unique_lock<std::mutex> lock(d->workerMutex);
        d->workerDone.wait(lock, [&] { return !d->workerRunning; });
    }
    // Dropping a frame returns its blocks to memoryMap and goes through d, so the map is reset
    // after this loop and d is deleted last.
    for (EngMapResult* frame : d->frames)
        d->dropFrame(frame);
    d->frames.clear();
    d->memoryMap.reset();
    delete d;
}

void qalSetDoaReadWindow(QALDoaResultSerialize& reader, qint64 bytes)
{
    // Takes the same lock as openResultFile, so the window cannot change once a read has been
    // claimed. Values below 1 are raised to 1.
    std::lock_guard<std::mutex> lock(reader.d->workerMutex);
    if (!reader.d->workerRunning && !reader.d->isComplete.load())
        reader.d->window = std::max<qint64>(bytes, 1);
}

void QALDoaResultSerialize::openResultFile(const QString& path)
{
    {
        std::lock_guard<std::mutex> lock(d->workerMutex);
        // One file per reader: a second read would replace frames still handed out.
        if (d->workerRunning || d->isComplete.load())
            return;
        // Set before the thread exists, so a second call returns early and a destructor running
        // right after this one already waits.
        d->workerRunning = true;
    }
    // The worker gets a raw pointer to the private data; this holds because the destructor does
    // not delete it while workerRunning is true.
    QALDoaResultSerializePrivate* p = d;
    QALThread* worker = QALThread::run(
        [p, path](QALThreadInfo*) {
            try {
                p->readTask(path);
            } catch (...) {
                // readTask handles parser errors itself. For anything else that escapes it,
                // completion is still reported, or a caller polling IsOpenFileComplete would wait
                // for ever.
                p->isComplete.store(true, std::memory_order_release);
            }
            // Must be the worker's last use of p, since the destructor may delete it right
            // afterwards.
            p->finishWorker();
        },
        QVariant(), true, QStringLiteral("QALThread"));
    // A started thread runs or has finished; one that the system refused
    // never will, and nobody would end the read for it.
    if (!worker->isRunning() && !worker->isFinished()) {
        qCWarning(lcDoaHandle) << "cannot start the reading thread for" << path;
        delete worker;
        // Does the worker's closing steps in its place: callers see a finished read with no
        // frames, and the destructor does not hang.
        d->isComplete.store(true, std::memory_order_release);
        d->finishWorker();
    }
}

bool QALDoaResultSerialize::IsOpenFileComplete() const
{
    // Pairs with the release store at the end of the read; the getters below test this before they
    // touch frames or header.
    return d->isComplete.load(std::memory_order_acquire);
}

int QALDoaResultSerialize::getResultFrame() const
{
    return IsOpenFileComplete() ? static_cast<int>(d->frames.size()) : 0;
}

int QALDoaResultSerialize::getResRows() const
{
    // Until the read is complete, this and the other size getters answer from a default header,
    // because the worker may be writing the real one.
    return IsOpenFileComplete() ? d->header.resRows : QALDoaFileHeader().resRows;
}

int QALDoaResultSerialize::getResCols() const
{
    return IsOpenFileComplete() ? d->header.resCols : QALDoaFileHeader().resCols;
}

int QALDoaResultSerialize::getImgRows() const
{
    return IsOpenFileComplete() ? d->header.imgRows : QALDoaFileHeader().imgRows;
}

int QALDoaResultSerialize::getImgCols() const
{
    return IsOpenFileComplete() ? d->header.imgCols : QALDoaFileHeader().imgCols;
}

int QALDoaResultSerialize::getFFTLen() const
{
    return IsOpenFileComplete() ? d->header.fftLen : QALDoaFileHeader().fftLen;
}

QString QALDoaResultSerialize::getFileVersion() const
{
    return IsOpenFileComplete() ? d->header.version : QString();
}

// The frame stays owned by the reader and is valid until the reader is destroyed. An index out of
// range, or a call before completion, gives null.
EngMapResult* QALDoaResultSerialize::getResultFromIndex(int index) const
{
    if (!IsOpenFileComplete() || index < 0 || index >= static_cast<int>(d->frames.size()))
        return nullptr;
    return d->frames[static_cast<size_t>(index)];
}

// Resumes at readPos and stores the new position, so repeated calls on the same data return
// successive lines. A finished file read leaves readPos at the file's size.
QByteArray QALDoaResultSerialize::getLine(const QByteArray& data)
{
    QALDoaFileParser parser(data.constData(), data.size());
    parser.seek(d->readPos);
    const QByteArray line = parser.getLine();
    d->readPos = parser.pos();
    return line;
}

QByteArray QALDoaResultSerialize::getLine(const QByteArray& data, int n)
{
    QALDoaFileParser parser(data.constData(), data.size());
    parser.seek(d->readPos);
    // A negative n is taken as 0. On failure the block comes back empty, but the position the
    // parser reached is kept all the same.
    QByteArray block(qMax(n, 0), '\0');
    if (!parser.getLine(block.data(), block.size()))
        block.clear();
    d->readPos = parser.pos();
    return block;
}

// Fills the header whose sizes unpackResult relies on, so it comes before that call when data is
// unpacked by hand.
void QALDoaResultSerialize::unpackVersion(const QByteArray& data)
{
    QALDoaFileParser parser(data.constData(), data.size());
    parser.seek(d->readPos);
    parser.unpackVersion(d->header);
    d->readPos = parser.pos();
}

void QALDoaResultSerialize::unpackHeader(const QByteArray& data)
{
    QALDoaFileParser parser(data.constData(), data.size());
    parser.seek(d->readPos);
    parser.unpackHeader();
    d->readPos = parser.pos();
}

bool QALDoaResultSerialize::unpackResult(const QByteArray& data)
{
    // The frame's buffers are sized from the header, so its sizes are checked before anything is
    // allocated.
    if (!QALDoaFileParser::sizesValid(d->header))
        return false;
    QALDoaFileParser parser(data.constData(), data.size());
    parser.seek(d->readPos);
    EngMapResult* frame = nullptr;
    const auto status = parser.unpackResult(d->header, *d, frame);
    d->readPos = parser.pos();
    if (status != QALDoaFileParser::FrameStatus::Frame)
        return false;
    // From here the frame belongs to frames and is dropped by the destructor.
    d->frames.push_back(frame);
    return true;
}

mat2d_fp32* QALDoaResultSerialize::my_create_mat2d_fp32(int rows, int cols)
{
    mat2d_fp32* m = d->makeMap(rows, cols);
    // Scratch memory may hold values from an earlier use, so the public version clears it. The
    // rows are one block, hence a single memset from data[0]. makeFrame skips this step.
    if (m && m->data)
        std::memset(m->data[0], 0, static_cast<size_t>(rows) * static_cast<size_t>(cols) * sizeof(float));
    return m;
}

vec_fp32* QALDoaResultSerialize::my_create_vec_fp32(int n)
{
    vec_fp32* v = d->makeVec(n);
    if (v && v->data)
        std::memset(v->data, 0, static_cast<size_t>(n) * sizeof(float));
    return v;
}

void QALDoaResultSerialize::my_destroy_mat2d_fp32(mat2d_fp32* m)
{
    if (!m)
        return;
    if (m->data) {
        d->memoryMap->MapFree(m->data[0]);
        delete[] m->data;
    }
    delete m;
}

void QALDoaResultSerialize::my_destroy_vec_fp32(vec_fp32* v)
{
    if (!v)
        return;
    // MapFree ignores an address it does not know, so a vector without data needs no test here.
    d->memoryMap->MapFree(v->data);
    delete v;
}

namespace {

QByteArray num(float v)
{
    // Six significant digits: 0.123456789 becomes 0.123457, so text values do not come back bit
    // for bit, unlike the raw float blocks.
    return QByteArray::number(static_cast<double>(v), 'g', 6);
}

QByteArray cell(const fpoint2d& p)
{
    return num(p.value) + ' ' + QByteArray::number(p.row) + ' ' + QByteArray::number(p.col);
}

} // namespace

void QALDoaResultSerialize::startSave(const QString& path, int resRows, int resCols, int imgRows, int imgCols,
                                      int fftLen)
{
    // This is the same header that the size getters and unpackResult read.
    d->header.resRows = resRows;
    d->header.resCols = resCols;
    d->header.imgRows = imgRows;
    d->header.imgCols = imgCols;
    d->header.fftLen = fftLen;
    d->savePath = path;
    QByteArray text;
    text += "==FILE_INFO_START==\r\nVERSION:0015\r\n";
    text += "RESROW:" + QByteArray::number(resRows) + "\r\n";
    text += "RESCOL:" + QByteArray::number(resCols) + "\r\n";
    text += "IMGROW:" + QByteArray::number(imgRows) + "\r\n";
    text += "IMGCOL:" + QByteArray::number(imgCols) + "\r\n";
    text += "FFTLEN:" + QByteArray::number(fftLen) + "\r\n";
    text += "==FILE_INFO_END==\r\n==STRUCT_INFO_START==\r\n";
    // ON marks the fields that Save writes and OFF the two it leaves out; keep this list in step
    // with Save.
    for (const char* line : {"ResEngMap:ON", "ResAngleEng:OFF", "ResAngleEngBGR:OFF", "PowerSpec:ON",
                             "PowerBandsFFTSpec:ON", "maxSpl:ON", "minSpl:ON", "maxSplExtern:ON", "minSplExtern:ON",
                             "maxSplView:ON", "minSplView:ON", "maxSplExternView:ON", "minSplExternView:ON",
                             "peaks:ON", "firstPointInRadius:ON", "median:ON", "distance:ON"})
        text += QByteArray(line) + "\r\n";
    text += "==STRUCT_INFO_END==\r\n";
    QFile file(path);
    // Truncate empties an existing file. A short write counts as a failure, and failures are only
    // logged.
    if (!file.open(QIODevice::ReadWrite | QIODevice::Truncate) || file.write(text) != text.size())
        qCWarning(lcDoaHandle) << "cannot write" << path;
}

void QALDoaResultSerialize::Save(EngMapResult* frame)
{
    if (!frame)
        return;
    // The frame is built in memory and appended with a single write, and the file is closed again
    // between frames.
    QByteArray out;
    out += "--start--" + QByteArray::number(++d->saveCount) + "\r\n";
    out += "**PowerBandsFFTSpec:" + num(frame->PowerBandsFFTSpec) + "\r\n";
    out += "**maxSpl:" + cell(frame->maxSpl) + "\r\n";
    out += "**minSpl:" + cell(frame->minSpl) + "\r\n";
    out += "**maxSplExtern:" + cell(frame->maxSplExtern) + "\r\n";
    out += "**minSplExtern:" + cell(frame->minSplExtern) + "\r\n";
    out += "**maxSplView:" + cell(frame->maxSplView) + "\r\n";
    out += "**minSplView:" + cell(frame->minSplView) + "\r\n";
    out += "**maxSplExternView:" + cell(frame->maxSplExternView) + "\r\n";
    out += "**minSplExternView:" + cell(frame->minSplExternView) + "\r\n";
    out += QByteArray("**firstPointInRadius:") + (frame->firstPointInRadius ? "true" : "false") + "\r\n";
    out += "**median:" + num(frame->median) + "\r\n";
    out += "**distance:" + num(frame->distance) + "\r\n";
    // The count tells a reader how many lines follow, with value, row, column, id, track count and
    // track flag in that order.
    out += "**peaks:" + QByteArray::number(static_cast<int>(frame->peaks.size())) + "\r\n";
    for (const TargetPoint& p : frame->peaks)
        out += num(p.value) + ' ' + QByteArray::number(p.row) + ' ' + QByteArray::number(p.col) + ' '
               + QByteArray::number(p.id) + ' ' + QByteArray::number(p.trackCount) + ' '
               + QByteArray::number(p.trackFlag ? 1 : 0) + "\r\n";
    const vec_fp32* spec = frame->PowerSpec;
    const int specLen = spec ? spec->len : 0;
    // The length has to precede the raw floats, because their bytes may contain line ends. 513
    // values are followed by 2052 bytes in the machine's byte order.
    out += "**PowerSpec:" + QByteArray::number(specLen) + "\r\n";
    if (spec && spec->data && specLen > 0)
        out.append(reinterpret_cast<const char*>(spec->data), specLen * 4);
    out += "\r\n";
    const mat2d_fp32* map = frame->ResEngMap;
    const int rows = map ? map->rows : 0, cols = map ? map->cols : 0;
    out += "**ResEngMap:" + QByteArray::number(rows) + 'x' + QByteArray::number(cols) + "\r\n";
    // One raw row at a time with a line end after it: 480 columns take 1922 bytes in the file.
    for (int r = 0; map && map->data && r < rows; ++r) {
        out.append(reinterpret_cast<const char*>(map->data[r]), cols * 4);
        out += "\r\n";
    }
    out += "--end--\r\n";
    QFile file(d->savePath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append) || file.write(out) != out.size())
        qCWarning(lcDoaHandle) << "cannot append a frame to" << d->savePath;
    file.flush();
    file.close();
}
