/*
 * Builds byte-quantised cosine and sine rows from per-cell microphone phases, and keeps them on
 * disk between runs. The builder works in parallel on runs of rows and writes straight into the
 * caller's row buffers. The cache stores the scales and rows as two raw files, with a third file
 * that vouches for them: loading checks it before reading, and saving removes it before touching
 * the pair and writes it back last. The small file helpers return plain success or failure, so a
 * failed load simply leaves the caller to build again.
 */
#include "kernel/qaldoasteering.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <locale>
#include <sstream>
#include <vector>

#include "QALDoa5/qaldoalogging.h"
#include "kernel/qaldoaquantops.h"

void qalBuildSteering(const QALDoaSteeringShape& shape, const float* phase, float* scale, unsigned char** rows)
{
    const size_t mics = size_t(shape.mics);
    const size_t n = size_t(shape.cells) * mics;
    const size_t rowLen = 2 * n;
    const bool pairs = shape.binPairs;
    // Holds e^{i phase} for each cell and microphone, the rotation that moves a phasor on by one
    // bin. It is only read inside the parallel region, so the threads can share it.
    std::vector<double> wr(n), wi(n);
    for (size_t k = 0; k < n; ++k) {
        wr[k] = std::cos(double(phase[k]));
        wi[k] = std::sin(double(phase[k]));
    }
    // Each worker builds runs of consecutive rows: e^{i n phase} starts from
    // the exact value and is advanced by one rotation per row, which keeps
    // double precision over a run and needs no barrier between rows.
    constexpr int kRun = 32;
    // Rounds up so a short last run is kept: 70 rows give 3 runs, the last covering rows 64 to 69.
    const int runs = (shape.rows + kRun - 1) / kRun;
#pragma omp parallel
    {
        // Declared inside the parallel region, so each thread has its own phasors and row buffer.
        std::vector<double> zr(n), zi(n);
        std::vector<float> row(rowLen);
#pragma omp for schedule(dynamic, 1)
        for (int run = 0; run < runs; ++run) {
            const int first = run * kRun;
            const int last = std::min(shape.rows, first + kRun);
            // With pairs, row b stands for bins 2b and 2b+1, so the run that begins at row 32
            // starts from bin 64.
            const double n0 = pairs ? 2.0 * first : double(first);
            for (size_t k = 0; k < n; ++k) {
                zr[k] = std::cos(n0 * double(phase[k]));
                zi[k] = std::sin(n0 * double(phase[k]));
            }
            for (int b = first; b < last; ++b) {
                float peak = 0.0f;
                for (size_t cell = 0; cell < size_t(shape.cells); ++cell) {
                    float* out = row.data() + 2 * mics * cell;
                    for (size_t m = 0; m < mics; ++m) {
                        const size_t k = cell * mics + m;
                        double vr = zr[k];
                        double vi = zi[k];
                        // One complex multiplication gives the phasor of the next bin.
                        double ar = vr * wr[k] - vi * wi[k];
                        double ai = vr * wi[k] + vi * wr[k];
                        // The row takes the mean of bins 2b and 2b+1, and a second rotation then
                        // moves the state on to bin 2b+2, where the next row starts. The mean must
                        // be taken before ar and ai are overwritten.
                        if (pairs) {
                            vr = 0.5 * (vr + ar);
                            vi = 0.5 * (vi + ai);
                            const double br = ar * wr[k] - ai * wi[k];
                            const double bi = ar * wi[k] + ai * wr[k];
                            ar = br;
                            ai = bi;
                        }
                        zr[k] = ar;
                        zi[k] = ai;
                        const float c = float(vr);
                        const float sn = float(vi);
                        out[m] = c;
                        out[mics + m] = sn;
                        peak = std::max(peak, std::max(std::fabs(c), std::fabs(sn)));
                    }
                }
                // The peak was gathered while the row was filled, which saves a second pass; the
                // factor follows the same rule as qalQuantScale. Each row index belongs to exactly
                // one run, so the writes to scale[b] and rows[b] need no lock.
                const float sc = (peak > 0.0f && std::isfinite(peak)) ? 127.0f / peak : 0.0f;
                scale[b] = sc;
                qalQuantRow(row.data(), int(rowLen), sc, reinterpret_cast<int8_t*>(rows[b]));
            }
        }
    }
}

// The state carries over between calls, so the order of the additions matters, while splitting one
// block over several calls gives the same value. Objects are hashed by their raw bytes, so padding
// inside a struct would count too.
void QALDoaHash::add(const void* data, size_t bytes)
{
    const auto* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < bytes; ++i) {
        m_h ^= p[i];
        m_h *= 1099511628211ull;
    }
}

std::string qalDoaFloatText(float v)
{
    std::ostringstream s;
    // The classic locale keeps the decimal point a dot and adds no digit grouping, whatever the
    // global locale is.
    s.imbue(std::locale::classic());
    s << v;
    return s.str();
}

namespace {

// A write may accept only part of the data, so the loop goes on from where it stopped. A result of
// 0 counts as failure, which keeps it from spinning.
bool writeAll(int fd, const void* data, size_t bytes)
{
    const auto* p = static_cast<const char*>(data);
    while (bytes > 0) {
        const ssize_t n = ::write(fd, p, bytes);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        bytes -= size_t(n);
    }
    return true;
}

// Reads at an explicit offset and leaves the descriptor's position alone. Reaching the end of the
// file before all bytes have arrived is a failure.
bool readAll(int fd, void* data, size_t bytes, off_t offset)
{
    auto* p = static_cast<char*>(data);
    while (bytes > 0) {
        const ssize_t n = ::pread(fd, p, bytes, offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        bytes -= size_t(n);
        offset += n;
    }
    return true;
}

// Returns -1 for a missing path or anything but a regular file, a value no expected size can
// equal.
long long fileSize(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    return st.st_size;
}

std::string checkText(uint64_t key)
{
    char text[64];
    std::snprintf(text, sizeof text, "qaldoa-steering 2 %016llx\n", static_cast<unsigned long long>(key));
    return text;
}

// Writes through a temporary name and renames, so a crash never leaves a
// short file under the real name.
template <class Fill>
bool writeFileAtomic(const std::string& path, Fill fill)
{
    // The process id keeps two processes from sharing a temporary file, and staying in the same
    // directory lets the rename replace the target in one step.
    const std::string tmp = path + ".tmp" + std::to_string(::getpid());
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool ok = fill(fd);
    // The close stands first so that it runs even when fill failed; its own error also counts,
    // since it can report a late write failure. The rename is reached only if both succeeded.
    if (::close(fd) != 0 || !ok || ::rename(tmp.c_str(), path.c_str()) != 0) {
        ::unlink(tmp.c_str());
        return false;
    }
    return true;
}

} // namespace

// The three text pointers are stored without copying, so the strings must outlive the cache
// object.
QALDoaSteeringCache::QALDoaSteeringCache(std::string scalePath, std::string steerPath, uint64_t key, int rows,
                                         size_t rowBytes, const char* loadFunction, const char* saveFunction,
                                         const char* owner)
    : m_scalePath(std::move(scalePath)), m_steerPath(std::move(steerPath)), m_key(key), m_rows(rows),
      m_rowBytes(rowBytes), m_loadFunction(loadFunction), m_saveFunction(saveFunction), m_owner(owner)
{
}

// Swaps a trailing ".data" for ".check", so "a.data" becomes "a.check"; other names just get
// ".check" appended.
std::string QALDoaSteeringCache::checkPath() const
{
    std::string p = m_steerPath;
    const std::string ext = ".data";
    if (p.size() > ext.size() && p.compare(p.size() - ext.size(), ext.size(), ext) == 0)
        p.resize(p.size() - ext.size());
    return p + ".check";
}

bool QALDoaSteeringCache::matches() const
{
    const std::string want = checkText(m_key);
    const int fd = ::open(checkPath().c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char text[64] = {};
    // One byte is held back so the zero-filled buffer stays terminated. The length is compared as
    // well, so a shorter or longer file is refused.
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    return n == ssize_t(want.size()) && want == text;
}

// The buffers are filled directly, so a read that fails midway can leave them partly overwritten;
// use their contents only when this returns true. Each steer[r] must have room for m_rowBytes
// bytes.
bool QALDoaSteeringCache::load(float* scale, unsigned char** steer) const
{
    if (fileSize(m_scalePath) < 0 || fileSize(m_steerPath) < 0)
        return false;
    QALMessage(__FILE__, __LINE__, m_loadFunction).debug()
        << (std::string(m_owner) + "::loadQuantizeParam try load file").c_str() << m_scalePath.c_str()
        << m_steerPath.c_str();
    // Sizes and fingerprint must both fit: a pair made for another layout,
    // bin count or geometry is rebuilt, never taken.
    if (fileSize(m_scalePath) != (long long)(m_rows) * 4
        || fileSize(m_steerPath) != (long long)(m_rows) * (long long)(m_rowBytes) || !matches()) {
        QALMessage(__FILE__, __LINE__, m_loadFunction).debug()
            << (std::string(m_owner) + "::loadQuantizeParam cache does not match, rebuild").c_str();
        return false;
    }
    int fd = ::open(m_scalePath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = readAll(fd, scale, size_t(m_rows) * 4, 0);
    ::close(fd);
    if (!ok)
        return false;
    fd = ::open(m_steerPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // Row r starts at r * m_rowBytes, matching the gapless order in which save writes the rows.
    // The first failed row ends the loop.
    for (int r = 0; ok && r < m_rows; ++r)
        ok = readAll(fd, steer[r], m_rowBytes, off_t(r) * off_t(m_rowBytes));
    ::close(fd);
    if (!ok)
        return false;
    QALMessage(__FILE__, __LINE__, m_loadFunction).debug()
        << (std::string(m_owner) + "::loadQuantizeParam load file ok").c_str();
    return true;
}

// If this stops between the two renames, a new scale file may sit beside old rows, but with the
// check file gone load refuses the pair.
bool QALDoaSteeringCache::save(const float* scale, unsigned char* const* steer) const
{
    // A valid pair is never rewritten.
    if (fileSize(m_scalePath) == (long long)(m_rows) * 4
        && fileSize(m_steerPath) == (long long)(m_rows) * (long long)(m_rowBytes) && matches())
        return true;
    QALMessage(__FILE__, __LINE__, m_saveFunction).debug()
        << (std::string(m_owner) + "::saveQuantizeParam save file").c_str() << m_scalePath.c_str()
        << m_steerPath.c_str();
    // The check file goes first and last: removed while the pair changes,
    // written once both are complete.
    ::unlink(checkPath().c_str());
    const bool scaleOk = writeFileAtomic(m_scalePath, [&](int fd) { return writeAll(fd, scale, size_t(m_rows) * 4); });
    if (!scaleOk)
        return false;
    const bool steerOk = writeFileAtomic(m_steerPath, [&](int fd) {
        for (int r = 0; r < m_rows; ++r) {
            if (!writeAll(fd, steer[r], m_rowBytes))
                return false;
        }
        return true;
    });
    if (!steerOk)
        return false;
    const std::string text = checkText(m_key);
    return writeFileAtomic(checkPath(), [&](int fd) { return writeAll(fd, text.data(), text.size()); });
}
