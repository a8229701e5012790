/*
 * Turns .doa bytes into frames: a header block, a structure block, then frames whose key lines may
 * be followed by raw float blocks. parseAll runs unpackVersion, unpackHeader and then unpackResult
 * once per frame, with the values living wherever the given store puts them. Reading goes through
 * nextLine and getBlock, which ask more() for bytes. Over a file, more() slides or grows a window,
 * so a view into it lasts only until the next read; over memory the caller's buffer takes the
 * window's place and is never refilled.
 */
#include "qaldoafileparser.h"

#include "qaldoalog_p.h"

#include <QLoggingCategory>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <memory>
#include <mutex>

// Per-frame lines are many; they stay off unless this category is switched on.
Q_LOGGING_CATEGORY(lcDoaFrames, "qaldoahandle.frames", QtInfoMsg)

EngMapResult* QALDoaHeapFrameStore::makeFrame(int rows, int cols, int specLen)
{
    // The unique_ptr owns the frame until an exit releases it: to dropFrame when either container
    // could not be made, otherwise to the caller.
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

// Row r comes from src + r * stride and goes to rows[r], so the target rows need not be adjacent.
// A failing fill stops the loop with the earlier rows already copied.
bool QALDoaFrameStore::fillRows(float* const* rows, int count, const char* src, qint64 rowBytes, qint64 stride)
{
    for (int r = 0; r < count; ++r)
        if (!fill(rows[r], src + r * stride, rowBytes))
            return false;
    return true;
}

void QALDoaFrameStore::clear(void* dst, qint64 n)
{
    std::memset(dst, 0, static_cast<size_t>(n));
}

namespace {

constexpr qint64 kWindowSize = QALDoaFileParser::kWindowSize;

// The window of the last file read, kept for the next one: its pages are in
// memory already, where a new one would fault each page in. Never destroyed,
// as a reading thread may still run while the process exits.
struct SpareWindow {
    std::mutex mutex;
    char* window = nullptr;

    // Moves the spare out under the lock, so two parsers running at once never share a window: the
    // second finds null and allocates its own.
    char* take()
    {
        std::lock_guard<std::mutex> lock(mutex);
        char* w = window;
        window = nullptr;
        return w ? w : new char[kWindowSize];
    }
    // After the swap w holds the former spare, so at most one window is kept. Only windows of
    // exactly kWindowSize may be given, since take() hands them out as that size.
    void give(char* w)
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::swap(window, w);
        delete[] w;
    }
};

SpareWindow& spareWindow()
{
    static SpareWindow* spare = new SpareWindow;
    return *spare;
}

// The first CR of a CR LF in [from, end), or null.
const char* findCrLf(const char* from, const char* end)
{
    // A raw block is followed at once by its CR LF.
    if (end - from >= 2 && from[0] == '\r' && from[1] == '\n')
        return from;
    for (const char* p = from; p < end; ++p) {
        // A lone CR is stepped over by the loop. A CR in the last byte gives null because its
        // partner cannot be seen yet; callers search again from that byte once more data is in.
        p = static_cast<const char*>(std::memchr(p, '\r', static_cast<size_t>(end - p)));
        if (!p || p + 1 >= end)
            return nullptr;
        if (p[1] == '\n')
            return p;
    }
    return nullptr;
}

} // namespace

// Null data counts as empty whatever size says. m_ended keeps its default of true, so more() never
// calls the source this parser does not have.
QALDoaFileParser::QALDoaFileParser(const char* data, qint64 size) : m_data(data), m_size(data ? size : 0) {}

// m_ended can test m_source only because m_source is declared before it and so initialised first.
// Without a source there is no window, and the parser behaves as if at the end of its data.
QALDoaFileParser::QALDoaFileParser(Source source, qint64 window)
    : m_data(nullptr), m_size(0), m_source(std::move(source)), m_ended(!m_source)
{
    if (m_source) {
        m_capacity = std::max<qint64>(window, 1);
        m_window = m_capacity == kWindowSize ? spareWindow().take() : new char[static_cast<size_t>(m_capacity)];
        m_data = m_window;
    }
}

QALDoaFileParser::~QALDoaFileParser()
{
    if (!m_window)
        return;
    // A window grown for a long line goes; the usual one is kept.
    if (m_capacity == kWindowSize)
        spareWindow().give(m_window);
    else
        delete[] m_window;
}

// Unless the bytes are already there, the window's contents may move, so callers must form their
// pointers again from m_data and m_pos. The offset pos() reports is the same afterwards, and on
// false the bytes that are left can still be read.
bool QALDoaFileParser::more(qint64 need)
{
    if (m_size - m_pos >= need)
        return true;
    if (m_ended)
        return false;
    // Bytes before keepFrom are dropped. That is normally the read position, but a pinned block
    // further back must survive, so the earlier of the two wins.
    const qint64 keepFrom = m_pin >= 0 ? std::min(m_pin - m_base, m_pos) : m_pos;
    const qint64 kept = m_size - keepFrom;
    // The kept bytes before the read position plus need must fit. Asking for 1500000 bytes with
    // the usual window of 1048576 and no pin allocates max(1500000, 2097152) = 2097152 bytes.
    const qint64 wanted = m_pos - keepFrom + need;
    if (wanted > m_capacity) {
        const qint64 capacity = std::max(wanted, 2 * m_capacity);
        char* window = new char[static_cast<size_t>(capacity)];
        std::memcpy(window, m_window + keepFrom, static_cast<size_t>(kept));
        if (m_capacity == kWindowSize)
            spareWindow().give(m_window);
        else
            delete[] m_window;
        m_window = window;
        m_capacity = capacity;
    } else if (keepFrom > 0) {
        std::memmove(m_window, m_window + keepFrom, static_cast<size_t>(kept));
    }
    m_data = m_window;
    // Base and position shift by the same amount in opposite directions, so their sum, the offset
    // in the file, does not change.
    m_base += keepFrom;
    m_pos -= keepFrom;
    m_size = kept;
    // A source may return fewer bytes than asked, so it is called until the window is full or it
    // gives 0 or less; m_ended then stops further calls.
    while (m_size < m_capacity) {
        const qint64 got = m_source(m_window + m_size, m_capacity - m_size);
        if (got <= 0) {
            m_ended = true;
            break;
        }
        m_size += got;
    }
    return m_size - m_pos >= need;
}

bool QALDoaFileParser::atEnd()
{
    return m_pos >= m_size && !more(1);
}

// The target is clamped to the bytes now in the window. Going back one line works because nextLine
// leaves m_pos at the line's start until the whole line is in, so more() cannot drop it.
void QALDoaFileParser::seek(qint64 pos)
{
    const qint64 at = pos - m_base;
    m_pos = at < 0 ? 0 : (at > m_size ? m_size : at);
}

std::string_view QALDoaFileParser::nextLine()
{
    if (atEnd())
        return {};
    qint64 scanned = 0;
    qint64 len = 0;
    qint64 next = 0;
    // Asking for left + 1 forces at least one new byte per round. With "abc\r" at the window's
    // end, left is 4, the next search starts at index 3, and the CR is found once its LF has been
    // read.
    for (;;) {
        const char* start = m_data + m_pos;
        const qint64 left = m_size - m_pos;
        if (const char* cr = findCrLf(start + scanned, start + left)) {
            len = cr - start;
            next = m_pos + len + 2;
            break;
        }
        // A CR at the very end may pair with an LF still to be read.
        scanned = left > 0 ? left - 1 : 0;
        if (!more(left + 1)) {
            len = m_size - m_pos;
            next = m_size;
            break;
        }
    }
    const char* start = m_data + m_pos;
    m_pos = next;
    // The NUL only shortens the text returned; m_pos already stands after the whole line.
    if (const void* nul = std::memchr(start, '\0', static_cast<size_t>(len)))
        len = static_cast<const char*>(nul) - start;
    return {start, static_cast<size_t>(len)};
}

QByteArray QALDoaFileParser::getLine()
{
    const std::string_view line = nextLine();
    return QByteArray(line.data(), static_cast<int>(line.size()));
}

bool QALDoaFileParser::getLine(char* dst, qint64 n)
{
    const char* src = nullptr;
    if (!getBlock(n, src))
        return false;
    std::memcpy(dst, src, static_cast<size_t>(n));
    return true;
}

// A block that is cut short uses up the rest of the data. An n of zero is allowed and still steps
// past the next CR LF.
bool QALDoaFileParser::getBlock(qint64 n, const char*& src)
{
    if (n < 0 || !more(n)) {
        m_pos = m_size;
        return false;
    }
    // The start is kept as a file offset and pinned, because the search for the CR LF may move the
    // window. src is worked out last, from the base as it then stands.
    const qint64 block = pos();
    m_pos += n;
    // Past the first CR LF after the block: anything before it is skipped.
    m_pin = block;
    qint64 scanned = 0;
    for (;;) {
        const char* start = m_data + m_pos;
        const qint64 left = m_size - m_pos;
        if (const char* cr = findCrLf(start + scanned, start + left)) {
            m_pos += cr - start + 2;
            break;
        }
        scanned = left > 0 ? left - 1 : 0;
        if (!more(left + 1)) {
            m_pos = m_size;
            break;
        }
    }
    m_pin = -1;
    src = m_data + (block - m_base);
    return true;
}

namespace {

// Splits at the first colon, so later colons stay in the value. Without a colon both parts are the
// whole line.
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

bool has(std::string_view text, std::string_view part)
{
    return text.find(part) != std::string_view::npos;
}

// The first test returns at once for text that needs no change. "+5" becomes "5" because
// from_chars takes no plus sign, while "+-5" keeps its plus and so fails to parse.
std::string_view trimmed(std::string_view text)
{
    const auto blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    if (!text.empty() && !blank(text.front()) && !blank(text.back()) && text.front() != '+')
        return text;
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    // A plus sign is taken as QByteArray's number readers take it.
    if (text.size() > 1 && text.front() == '+' && text[1] != '-' && text[1] != '+')
        text.remove_prefix(1);
    return text;
}

// The whole text as a number, else 0.
template <typename T>
T toNumber(std::string_view text)
{
    // Empty text, an out-of-range value and trailing characters all give 0: "12abc" stops before
    // the end, so its 12 is discarded.
    text = trimmed(text);
    T v{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), v);
    return error == std::errc() && end == text.data() + text.size() ? v : T{};
}

int toInt(std::string_view text)
{
    return toNumber<int>(text);
}

int toInt(const QByteArray& text)
{
    return toInt(std::string_view(text.constData(), static_cast<size_t>(text.size())));
}

float toFloat(std::string_view text)
{
    return toNumber<float>(text);
}

// The first few items of a value, split at single blanks with empty items
// skipped; missing items read as empty. Only what is used is split: a value
// line may be as long as the file.
template <size_t N>
struct Items {
    // The views point into the caller's line and go stale with it. In "7  3" the second blank is
    // found at position 0, so nothing is stored for it and "3" becomes item 1.
    explicit Items(std::string_view value)
    {
        while (count < N && !value.empty()) {
            const size_t blank = value.find(' ');
            const size_t stop = blank == std::string_view::npos ? value.size() : blank;
            if (stop > 0)
                list[count++] = value.substr(0, stop);
            value.remove_prefix(std::min(stop + 1, value.size()));
        }
    }
    std::string_view at(size_t i) const { return i < count ? list[i] : std::string_view(); }
    std::string_view list[N];
    size_t count = 0;
};

// The order is value, row, column: "61.5 12 30" gives 61.5 at row 12, column 30. Missing or
// unreadable items become 0.
fpoint2d toCell(std::string_view value)
{
    const Items<3> items(value);
    fpoint2d p{};
    p.value = toFloat(items.at(0));
    p.row = toInt(items.at(1));
    p.col = toInt(items.at(2));
    return p;
}

// What a key line sets: keys are matched by what they contain, so one line
// may set several fields.
enum Rule : unsigned {
    PowerBands = 1u << 0,
    MaxSpl = 1u << 1,
    MinSpl = 1u << 2,
    MaxSplExtern = 1u << 3,
    MinSplExtern = 1u << 4,
    MaxSplView = 1u << 5,
    MinSplView = 1u << 6,
    MaxSplExternView = 1u << 7,
    MinSplExternView = 1u << 8,
    FirstPoint = 1u << 9,
    Median = 1u << 10,
    Distance = 1u << 11,
    Peaks = 1u << 12,
    Spectrum = 1u << 13,
    Map = 1u << 14,
};

// maxSpl and minSpl are compared whole because the longer key names contain them.
unsigned rulesOf(std::string_view key)
{
    unsigned rules = 0;
    const auto set = [&](bool on, Rule rule) { rules |= on ? rule : 0u; };
    set(has(key, "PowerBandsFFTSpec"), PowerBands);
    set(key == "maxSpl", MaxSpl);
    set(key == "minSpl", MinSpl);
    // maxSplExternView also contains maxSplExtern, so without this test a view key would overwrite
    // the plain extern field too.
    const bool externView = has(key, "maxSplExternView") || has(key, "minSplExternView");
    set(has(key, "maxSplExtern") && !externView, MaxSplExtern);
    set(has(key, "minSplExtern") && !externView, MinSplExtern);
    set(has(key, "maxSplView"), MaxSplView);
    set(has(key, "minSplView"), MinSplView);
    set(has(key, "maxSplExternView"), MaxSplExternView);
    set(has(key, "minSplExternView"), MinSplExternView);
    set(has(key, "firstPointInRadius"), FirstPoint);
    set(has(key, "median"), Median);
    set(has(key, "distance"), Distance);
    set(has(key, "peaks"), Peaks);
    set(has(key, "PowerSpec"), Spectrum);
    set(has(key, "ResEngMap"), Map);
    return rules;
}

// The keys files are written with, their rules worked out once.
unsigned rulesFor(std::string_view key)
{
    struct Known {
        std::string_view key;
        unsigned rules;
    };
    static const std::vector<Known> known = [] {
        std::vector<Known> list;
        for (const char* k : {"PowerBandsFFTSpec", "maxSpl", "minSpl", "maxSplExtern", "minSplExtern", "maxSplView",
                              "minSplView", "maxSplExternView", "minSplExternView", "firstPointInRadius", "median",
                              "distance", "peaks", "PowerSpec", "ResEngMap"})
            list.push_back({k, rulesOf(k)});
        return list;
    }();
    // The length test comes first and makes key[0] valid, since no known key is empty. Other keys,
    // such as "median " with a trailing blank, go through the substring rules and may still match.
    for (const Known& k : known)
        if (k.key.size() == key.size() && k.key[0] == key[0] && k.key == key)
            return k.rules;
    return rulesOf(key);
}

// Half the FFT length plus one: 1024 gives 513 values.
int specLenOf(const QALDoaFileHeader& header)
{
    return (header.fftLen >> 1) + 1;
}

} // namespace

// A field whose key is absent keeps the value the caller passed in. An unreadable number becomes
// 0, which sizesValid later refuses for the map sizes and the FFT length; the image sizes are not
// checked there.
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

// Has to run between unpackVersion and the first unpackResult, which expects the next line to be a
// frame's --start--.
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

// Takes at most count lines and appends one peak for each. In "55.2 10 20 3 7 1" the value is
// 55.2, the cell is row 10, column 20, the id is 3, trackCount is 7 and trackFlag is true.
void QALDoaFileParser::readPeaks(int count, EngMapResult* frame)
{
    for (int i = 0; i < count && !atEnd(); ++i) {
        const qint64 lineStart = pos();
        const std::string_view line = nextLine();
        // A short peak list must not swallow the frame's own key lines.
        if (line.substr(0, 2) == "**" || has(line, "--end--")) {
            // Puts the line back so that unpackResult reads it again as a key or end line.
            seek(lineStart);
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

// The caller owns the frame only on Frame; with any other status the pointer stays null and there
// is nothing to drop. Fields without a key line keep what makeFrame gave them.
QALDoaFileParser::FrameStatus QALDoaFileParser::unpackResult(const QALDoaFileHeader& header,
                                                           QALDoaFrameStore& store, EngMapResult*& frame)
{
    frame = nullptr;
    const std::string_view start = nextLine();
    if (!has(start, "--start--"))
        return FrameStatus::End;
    // The index follows the nine characters of the marker, so "--start--12" logs 12. It is not
    // stored.
    qCDebug(lcDoaFrames) << "data Index =" << toInt(start.substr(std::min<size_t>(9, start.size())));
    EngMapResult* f = store.makeFrame(header.resRows, header.resCols, specLenOf(header));
    if (!f)
        return FrameStatus::NoMemory;
    if (header.version != m_versionText || m_versionText.isNull()) {
        m_versionText = header.version;
        m_version = toInt(header.version.toUtf8());
    }
    f->fileVersion = m_version;

    // Once makeFrame has succeeded, each exit that does not deliver the frame must go through
    // here, or the frame leaks.
    const auto cut = [&] {
        store.dropFrame(f);
        return FrameStatus::Cut;
    };
    bool specRead = false;
    bool mapRead = false;
    for (;;) {
        if (atEnd())
            return cut();
        const std::string_view line = nextLine();
        if (has(line, "--end--"))
            break;
        if (line.substr(0, 2) != "**")
            continue;
        const size_t colon = line.find(':');
        // In "**maxSpl:61.5 12 30" the colon is at 8, so the key is the 6 characters from index 2
        // and the value starts at index 9.
        const std::string_view key = colon == std::string_view::npos ? line.substr(2) : line.substr(2, colon - 2);
        const std::string_view value = colon == std::string_view::npos ? std::string_view() : line.substr(colon + 1);

        const unsigned rules = rulesFor(key);
        if (rules & PowerBands)
            f->PowerBandsFFTSpec = toFloat(value);
        if (rules & MaxSpl)
            f->maxSpl = toCell(value);
        if (rules & MinSpl)
            f->minSpl = toCell(value);
        if (rules & MaxSplExtern)
            f->maxSplExtern = toCell(value);
        if (rules & MinSplExtern)
            f->minSplExtern = toCell(value);
        if (rules & MaxSplView)
            f->maxSplView = toCell(value);
        if (rules & MinSplView)
            f->minSplView = toCell(value);
        if (rules & MaxSplExternView)
            f->maxSplExternView = toCell(value);
        if (rules & MinSplExternView)
            f->minSplExternView = toCell(value);
        if (rules & FirstPoint)
            f->firstPointInRadius = has(value, "true");
        if (rules & Median)
            f->median = toFloat(value);
        if (rules & Distance)
            f->distance = toFloat(value);
        // The line is gone once more is read: what the blocks need is taken first.
        const bool peaks = rules & Peaks;
        const bool spectrum = rules & Spectrum;
        const bool map = rules & Map;
        const int peakCount = peaks ? toInt(value) : 0;
        if (peaks) {
            // The cap holds for the frame, however many peak lists it has.
            const int room = kMaxPeaksPerFrame - static_cast<int>(f->peaks.size());
            // A count of 5000 in a frame without peaks reads min(5000, 4096) = 4096 lines. The
            // main loop passes over the other 904 because they do not begin with **.
            if (peakCount > 0 && room > 0)
                readPeaks(std::min(peakCount, room), f);
        }
        if (spectrum) {
            const vec_fp32* spec = f->PowerSpec;
            // Each value takes four bytes, so 513 values make 2052. With no values, getBlock still
            // steps past the next CR LF and fill is not called.
            const qint64 bytes = spec->data && spec->len > 0 ? static_cast<qint64>(spec->len) * 4 : 0;
            const char* src = nullptr;
            if (!getBlock(bytes, src) || (bytes && !store.fill(spec->data, src, bytes)))
                return cut();
            specRead = true;
        }
        if (map) {
            const mat2d_fp32* m = f->ResEngMap;
            const qint64 bytes = static_cast<qint64>(m->cols) * 4;
            int r = 0;
            // Rows each followed at once by their CR LF, as written, are taken
            // straight from the window.
            if (more((bytes + 2) * m->rows)) {
                // For 64 rows of 48 columns, more() was asked for (192 + 2) * 64 = 12416 bytes.
                // Having them all present keeps the CR LF tests below inside the data.
                const char* src = m_data + m_pos;
                int whole = 0;
                while (whole < m->rows && src[whole * (bytes + 2) + bytes] == '\r'
                       && src[whole * (bytes + 2) + bytes + 1] == '\n')
                    ++whole;
                if (whole > 0 && !store.fillRows(m->data, whole, src, bytes, bytes + 2))
                    return cut();
                m_pos += whole * (bytes + 2);
                r = whole;
            }
            // Takes the rows from the first one that broke the pattern, or the whole map when
            // more() came up short. getBlock accepts extra bytes before the CR LF and a last row
            // that ends with the data.
            for (; r < m->rows; ++r) {
                const char* src = nullptr;
                if (!getBlock(bytes, src) || !store.fill(m->data[r], src, bytes))
                    return cut();
            }
            mapRead = true;
        }
    }
    // A store may hand out values it has not cleared, so a block the file did not give is zeroed
    // before the frame is delivered.
    if (!specRead && f->PowerSpec->data && f->PowerSpec->len > 0)
        store.clear(f->PowerSpec->data, static_cast<qint64>(f->PowerSpec->len) * 4);
    if (!mapRead && f->ResEngMap->data)
        for (int r = 0; r < f->ResEngMap->rows; ++r)
            store.clear(f->ResEngMap->data[r], static_cast<qint64>(f->ResEngMap->cols) * 4);
    frame = f;
    return FrameStatus::Frame;
}

// At the upper limits a frame holds 1048576 map values and 2097153 spectrum values, 12582916 bytes
// in all. why may be null and is written only on failure.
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
    QALDoaFileParser parser(data, size);
    // Passes m_size because it is 0 for null data, whatever size was given.
    parseAll(parser, parser.m_size, header, store, frames, cancel);
}

// fileSize only sets the memory budget; the source returning 0 is what ends the reading.
void QALDoaFileParser::parse(Source source, qint64 fileSize, QALDoaFileHeader& header, QALDoaFrameStore& store,
                             std::vector<EngMapResult*>& frames, const std::atomic<bool>* cancel, qint64 window)
{
    QALDoaFileParser parser(std::move(source), window);
    parseAll(parser, fileSize, header, store, frames, cancel);
}

// Finished frames are appended one by one, so an early return leaves them in the vector for the
// caller to drop through the store.
void QALDoaFileParser::parseAll(QALDoaFileParser& parser, qint64 size, QALDoaFileHeader& header,
                                QALDoaFrameStore& store, std::vector<EngMapResult*>& frames,
                                const std::atomic<bool>* cancel)
{
    // The header must be read first, because its sizes decide how many bytes each raw block takes.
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
        // Looked at only between frames, so a frame already begun is read to its end first.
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
            // The number of peaks is known only after reading, so their memory counts from the
            // next frame's check on.
            used += frameBytes + static_cast<qint64>(frame->peaks.size() * sizeof(TargetPoint));
            qCDebug(lcDoaFrames) << "----------";
            continue;
        }
        // End matches neither test and returns without a warning, as the normal finish.
        if (status == FrameStatus::Cut)
            qCWarning(lcDoaHandle) << "frame cut off by the end of the data after" << frames.size() << "frames";
        else if (status == FrameStatus::NoMemory)
            qCWarning(lcDoaHandle) << "no memory for frame" << frames.size() + 1 << "; stopping";
        return;
    }
}
