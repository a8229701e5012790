#include "devices/imager/data/qal_data_tools.h"

#include "cfg/qal_config.h"
#include "devices/imager/data/qal_data_image_v1.h"
#include "native/qal_doa_native.h"
#include "utils/qal_constant.h"
#include "utils/qal_logger.h"
#include "utils/qal_safe_file.h"
#include "utils/qal_zip_file.h"

#include <QALDoa5/qalfft.h>

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QtEndian>

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

// ---- Acoustic picture --------------------------------------------------------

int doaFrameIndex(int frames, double playProgressValue)
{
    if (frames <= 0)
        return -1;
    const double p = std::isfinite(playProgressValue) ? std::clamp(playProgressValue, 0.0, 1.0) : 0.0;
    return static_cast<int>(static_cast<double>(frames - 1) * p);
}

double doaLinearLevel(double dbSpl) { return std::pow(10.0, (dbSpl - 131.5) / 20.0); }

// Plain byte loads that the compiler vectorises; the wider instruction sets
// are chosen at load time where the processor has them. GCC only: clang 14
// exports the chooser under a name of its own, which callers in other files
// do not reach (and the fuzz tree's instrumented chooser would run before the
// library is relocated).
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
__attribute__((target_clones("avx2", "ssse3", "default")))
#endif
void doaConvertPixels(const unsigned char* bgr, quint32* words, qsizetype pixelCount)
{
    for (qsizetype i = 0; i < pixelCount; ++i) {
        const quint32 colour =
            (quint32(bgr[3 * i]) << 16) | (quint32(bgr[3 * i + 1]) << 8) | quint32(bgr[3 * i + 2]);
        // Uncoloured pixels stay fully transparent.
        words[i] = (colour | 0xA0000000u) & (0u - quint32(colour != 0));
    }
}

namespace {

// Renders the frame into a library buffer and hands its bytes to `use`; false
// (and nothing rendered) when no buffer could be made.
template <typename Use>
bool renderFrame(QALDoaNativeLibrary& doa, void* renderer, void* frame, Use&& use)
{
    void* buffer = doa.createMat1dUint8(kDoaImageWidth * 3);
    if (!buffer) {
        QALLoggerManager::error(QStringLiteral(" 创建云图图片内存对象出错    "));
        return false;
    }
    doa.DoaObjectUpdateImagerRGB(renderer, frame, buffer);
    const qsizetype size = qsizetype(doa.getMat1dUint8Rows(buffer)) * doa.getMat1dUint8Cols(buffer);
    use(doa.getMat1dUint8Data(buffer), size > 0 ? size / 3 : 0);
    doa.destroyMat1dUint8(buffer);
    return true;
}

QImage transparentPicture()
{
    QImage image(kDoaImageWidth, kDoaImageHeight, QImage::Format_RGBA8888);
    image.fill(Qt::transparent);
    return image;
}

// The picture of a frame, converted straight into the picture's own memory.
QImage renderPicture(QALDoaNativeLibrary& doa, void* renderer, void* frame)
{
    QImage image;
    renderFrame(doa, renderer, frame, [&](const unsigned char* data, qsizetype pixels) {
        if (!data || pixels != qsizetype(kDoaImageWidth) * kDoaImageHeight)
            return;
        image = QImage(kDoaImageWidth, kDoaImageHeight, QImage::Format_RGBA8888);
        if (!image.isNull())
            doaConvertPixels(data, reinterpret_cast<quint32*>(image.bits()), pixels);
    });
    return image.isNull() ? transparentPicture() : image;
}

} // namespace

QVector<quint32> updateDoaImage(QALDoaNativeLibrary& doa, void* renderer, void* frame)
{
    QVector<quint32> pixels;
    renderFrame(doa, renderer, frame, [&](const unsigned char* data, qsizetype count) {
        pixels = QVector<quint32>(count, 0u);
        if (data && count > 0)
            doaConvertPixels(data, pixels.data(), count);
    });
    return pixels;
}

QVector<quint32> updateDoaImage(void* frame)
{
    return updateDoaImage(QALConfig::doa(), QALConfig::doaHandle(), frame);
}

QImage createImageFromPixels(QVector<quint32> pixels)
{
    if (pixels.size() != qsizetype(kDoaImageWidth) * kDoaImageHeight)
        return transparentPicture();
    // The picture shares the words; they live as long as the picture does.
    auto* owner = new QVector<quint32>(std::move(pixels));
    return QImage(
        reinterpret_cast<const uchar*>(owner->constData()), kDoaImageWidth, kDoaImageHeight, kDoaImageWidth * 4,
        QImage::Format_RGBA8888, [](void* p) { delete static_cast<QVector<quint32>*>(p); }, owner);
}

namespace {
// The cursor count a multi-point value spells; 0 for no limit.
int cursorCount(QALScenarioMultiPointType type)
{
    switch (type) {
    case QALScenarioMultiPointType::one: return 1;
    case QALScenarioMultiPointType::two: return 2;
    case QALScenarioMultiPointType::three: return 3;
    case QALScenarioMultiPointType::four: return 4;
    case QALScenarioMultiPointType::five: return 5;
    case QALScenarioMultiPointType::unlimit: return 0;
    }
    return 0;
}
} // namespace

QALDoaRenderResult renderDoaEngImage(QALDoaNativeLibrary& doa, void* renderer, const QALDoaRenderInput& input,
                                     const QALDoaRenderSettings& s)
{
    QElapsedTimer timer;
    timer.start();
    QALDoaRenderResult result;
    void* reader = input.reader;
    if (!reader) {
        QALLoggerManager::error(QStringLiteral(" 发生错误  输入  doaResultHandle 为 null"));
        return result;
    }
    // No renderer when the library failed to load at start-up.
    if (!renderer) {
        QALLoggerManager::error(QStringLiteral(" 发生错误  输入  doaHandle 为 null"));
        return result;
    }
    const int frames = doa.getResultFrame(reader);
    if (frames <= 0) {
        QALLoggerManager::error(QStringLiteral(" 发生错误  DOA数据为空 ") + QString::number(frames));
        return result;
    }
    const int index = doaFrameIndex(frames, input.playProgressValue);
    void* frame = doa.getResultHandleFromIndex(reader, index);
    if (!frame) {
        QALLoggerManager::error(QStringLiteral(" 获取第 loadIndex=%1/%2 帧数据错误  engResult 为 null").arg(index).arg(frames));
        return result;
    }

    // The renderer is shared by every record: apply all settings each time.
    doa.DoaObjectSetDynamic(renderer, s.dynamicRange);
    doa.DoaObjectSetPalletId(renderer, qalIndex(s.nephogramColor));
    const bool limited = s.multiPoints != QALScenarioMultiPointType::unlimit;
    doa.DoaObjectSetMultCursorEnable(renderer, limited);
    if (limited)
        doa.DoaObjectSetCursorNum(renderer, cursorCount(s.multiPoints));
    doa.DoaObjectSetMinPreSdLever(renderer, doaLinearLevel(s.threshold));
    doa.DoaObjectSetImageScale(renderer, s.zoomVal);
    const int rows = doa.getImgRows(reader);
    const int cols = doa.getImgCols(reader);
    doa.DoaObjectSetRadius(renderer, s.focusMode ? s.focusWindowRadius : 0, rows, cols);
    doa.DoaObjectSetIsImagerOutSideRadiusShow(renderer, s.focusOutSideShowEnable);

    QImage image = renderPicture(doa, renderer, frame);

    // Read after rendering: a frame without stored peaks gets the renderer's.
    const int n = std::min(doa.getPeaksNum(frame), kDoaPeaksMax);
    for (int i = 0; i < n; ++i)
        result.peaks.append(doa.getPeaksValue(frame, i));

    result.image = std::move(image);
    result.frameIndex = index;
    result.valid = true;
    QALLoggerManager::debug(QStringLiteral("云图刷新完成  用时 %1 ms").arg(timer.elapsed()));
    return result;
}

void updateDoaEngImage(QALDataImageV1& record)
{
    // The record reads its own settings and stores the result.
    record.updateDoaEngImage();
}

// ---- Audio windows -----------------------------------------------------------

namespace {

quint16 le16(const char* p) { return qFromLittleEndian<quint16>(reinterpret_cast<const uchar*>(p)); }
quint32 le32(const char* p) { return qFromLittleEndian<quint32>(reinterpret_cast<const uchar*>(p)); }

constexpr qint64 kCanonicalHeader = 44;
// Chunks are walked only this far into the file: real headers are a few
// hundred bytes, and samples are never taken for chunk headers.
constexpr qint64 kMaxHeaderScan = 1 << 20;

QByteArray readAt(QFile& file, qint64 offset, qint64 count)
{
    return file.seek(offset) ? file.read(count) : QByteArray();
}

// Reads only the chunk headers: a few small positioned reads, however far
// the data chunk lies.
QALWavLayout scanLayout(QFile& file)
{
    QALWavLayout layout;
    const qint64 length = file.size();
    if (length <= kCanonicalHeader)
        return layout;
    const QByteArray head = readAt(file, 0, kCanonicalHeader);
    if (head.size() < kCanonicalHeader)
        return layout;

    // Canonical reading: format word at 20, samples from 44 to the end.
    layout.format = le16(head.constData() + 20);
    layout.channels = le16(head.constData() + 22);
    layout.sampleRate = static_cast<int>(le32(head.constData() + 24));
    layout.dataOffset = kCanonicalHeader;
    layout.dataBytes = length - kCanonicalHeader;
    layout.valid = true;

    if (!head.startsWith("RIFF") || head.mid(8, 4) != "WAVE")
        return layout;
    QALWavLayout chunked = layout;
    bool haveFormat = false;
    const qint64 scanEnd = std::min(length, kMaxHeaderScan);
    qint64 pos = 12;
    while (pos + 8 <= scanEnd) {
        const QByteArray header = readAt(file, pos, 8);
        if (header.size() < 8)
            break;
        const QByteArray id = header.left(4);
        const qint64 size = le32(header.constData() + 4);
        const qint64 body = pos + 8;
        if (id == "fmt " && size >= 16) {
            const QByteArray fmt = readAt(file, body, 16);
            if (fmt.size() < 16)
                break;
            chunked.format = le16(fmt.constData());
            chunked.channels = le16(fmt.constData() + 2);
            chunked.sampleRate = static_cast<int>(le32(fmt.constData() + 4));
            haveFormat = true;
        } else if (id == "data") {
            if (!haveFormat)
                break; // malformed order: keep the canonical reading
            chunked.dataOffset = body;
            // Recorders that stop early leave 0 (or too much) in the size.
            const qint64 rest = length - body;
            chunked.dataBytes = (size == 0 || size > rest) ? rest : size;
            return chunked;
        }
        pos = body + size + (size & 1); // chunks are padded to even sizes
    }
    // No data chunk within reach: the canonical reading, with the format
    // found (as a damaged file was always read).
    if (haveFormat) {
        layout.format = chunked.format;
        layout.channels = chunked.channels;
        layout.sampleRate = chunked.sampleRate;
    }
    return layout;
}

// The layout of each file is found once: a window is read on every move of
// the play position. A file changed since (size or time) is scanned again.
struct LayoutCache {
    struct Entry {
        qint64 size = 0;
        QDateTime modified;
        QALWavLayout layout;
        bool faultTold = false;
    };
    std::mutex mutex;
    QHash<QString, Entry> entries;
};

LayoutCache& layoutCache()
{
    static LayoutCache cache;
    return cache;
}

// `firstRead` tells whether this state of the file was read now for the
// first time, so that what is said of a file is said once, not at every
// position a window is read from.
QALWavLayout readLayout(QFile& file, bool* firstRead = nullptr)
{
    LayoutCache& cache = layoutCache();
    const QFileInfo info(file.fileName());
    const QString key = info.absoluteFilePath();
    const qint64 size = file.size();
    const QDateTime modified = info.lastModified();
    if (firstRead)
        *firstRead = false;
    {
        std::lock_guard lock(cache.mutex);
        const auto it = cache.entries.constFind(key);
        if (it != cache.entries.constEnd() && it->size == size && it->modified == modified)
            return it->layout;
    }
    const QALWavLayout layout = scanLayout(file);
    std::lock_guard lock(cache.mutex);
    if (cache.entries.size() >= 256)
        cache.entries.clear(); // records come and go; a few hundred files at most
    cache.entries.insert(key, {size, modified, layout});
    if (firstRead)
        *firstRead = true;
    return layout;
}

// True the first time a fault of this state of the file is reported.
bool firstFaultOf(const QFile& file)
{
    LayoutCache& cache = layoutCache();
    std::lock_guard lock(cache.mutex);
    const auto it = cache.entries.find(QFileInfo(file.fileName()).absoluteFilePath());
    return it == cache.entries.end() || !std::exchange(it->faultTold, true);
}

} // namespace

QALWavLayout readWavLayout(const QString& wavPath)
{
    QFile file(wavPath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return readLayout(file);
}

QVector<float> getWavFloat32Data(int format, const QByteArray& bytes)
{
    QVector<float> out;
    if (format == 1) {
        out.resize(bytes.size() / 2);
        const char* p = bytes.constData();
        for (qsizetype i = 0; i < out.size(); ++i)
            out[i] = static_cast<float>(static_cast<qint16>(le16(p + 2 * i))) / 32767.0f;
    } else if (format == 3) {
        out.resize(bytes.size() / 4);
        const char* p = bytes.constData();
        for (qsizetype i = 0; i < out.size(); ++i)
            out[i] = qFromLittleEndian<float>(reinterpret_cast<const uchar*>(p + 4 * i));
    }
    return out;
}

QVector<float> getWaveAudioDurationSamples(QALAcquisitionCardSamplesType card, const QString& wavPath,
                                           double progress, double audioVideoOffset,
                                           std::chrono::milliseconds duration)
{
    if (wavPath.isEmpty() || !QFileInfo::exists(wavPath)) {
        QALLoggerManager::error(QStringLiteral("wav文件未找到  ") + wavPath + QStringLiteral("  "));
        return {};
    }
    QFile file(wavPath);
    // Unbuffered: the window is one positioned read of exactly its bytes.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        QALLoggerManager::error(QStringLiteral("wav文件未找到  ") + wavPath + QStringLiteral("  "));
        return {};
    }
    bool firstRead = false;
    const QALWavLayout layout = readLayout(file, &firstRead);
    const qint64 ms = duration.count();
    // Said of a file once; at every position only for debugging.
    QALLoggerManager::log(firstRead ? QALLogLevel::info : QALLogLevel::debug,
                          QStringLiteral("getWaveAudioDurationSamples format=%1  wavPath=%2  duration=%3  "
                                         "process=%4  audioVideoOffset=%5")
                              .arg(layout.format)
                              .arg(wavPath)
                              .arg(qalDurationText(duration))
                              .arg(progress)
                              .arg(audioVideoOffset));
    const auto fault = [&](const QString& why) {
        if (firstFaultOf(file))
            QALLoggerManager::warning(QStringLiteral("wav音频无法读取  ") + wavPath + QStringLiteral("  ") + why);
    };
    if (!layout.valid) {
        fault(QStringLiteral("header"));
        return {};
    }
    if (layout.format != 1 && layout.format != 3) {
        fault(QStringLiteral("format=%1").arg(layout.format));
        return {};
    }

    const qint64 bytesPerSample = layout.format == 1 ? 2 : 4;
    const qint64 rate = qalAcquisitionCardSamplesInfo(card).sampleRate;
    const qint64 windowBytes = (bytesPerSample * rate * ms) / 1000;
    const qint64 dataBytes = layout.dataBytes;

    if (windowBytes < dataBytes) {
        const qint64 totalSamples = dataBytes / bytesPerSample;
        const qint64 windowSamples = (rate * ms) / 1000;
        const qint64 offsetSamples =
            std::isfinite(audioVideoOffset) ? static_cast<qint64>(audioVideoOffset * static_cast<double>(rate)) : 0;
        const double p = std::isfinite(progress) ? std::clamp(progress, 0.0, 1.0) : 0.0;
        qint64 start = static_cast<qint64>(static_cast<double>(totalSamples - windowSamples - offsetSamples) * p);
        start = std::max<qint64>(start, 0);
        const qint64 startByte = start * bytesPerSample;

        QByteArray bytes;
        if (file.seek(layout.dataOffset + startByte))
            bytes = file.read(windowBytes);
        QVector<float> window = getWavFloat32Data(layout.format, bytes);
        QALLoggerManager::debug(QStringLiteral("获取音频数据   len=%1  %2ms  startPos=%3 ")
                                    .arg(window.size())
                                    .arg(ms)
                                    .arg(startByte));
        if (window.size() >= 4) {
            const qsizetype half = window.size() / 2;
            QALLoggerManager::debug(QStringLiteral("获取音频数据   0:%1  1:%2  2:%3  -1:%4  -2:%5")
                                        .arg(window[0])
                                        .arg(window[1])
                                        .arg(window[2])
                                        .arg(window[half - 1])
                                        .arg(window[half - 2]));
        }
        return window;
    }
    if (!file.seek(layout.dataOffset))
        return {};
    return getWavFloat32Data(layout.format, file.read(dataBytes));
}

// ---- FFT blocks --------------------------------------------------------------

namespace {

// One r2c plan per block length, made once and then executed on per-call
// buffers (the new-array execute is safe from any thread). FFTW's planner is
// not thread-safe: plans are made under the numeric library's planner lock,
// the one every plan of the process takes, which guards the table too.
class FFTPlans {
public:
    static FFTPlans& instance()
    {
        static FFTPlans plans;
        return plans;
    }

    fftwf_plan plan(int n)
    {
        std::lock_guard lock(qal_fftw_planner_lock());
        auto it = m_plans.find(n);
        if (it != m_plans.end())
            return it->second;
        float* in = fftwf_alloc_real(n);
        fftwf_complex* out = fftwf_alloc_complex(n / 2 + 1);
        fftwf_plan p = (in && out) ? fftwf_plan_dft_r2c_1d(n, in, out, FFTW_ESTIMATE) : nullptr;
        fftwf_free(in);
        fftwf_free(out);
        if (p)
            m_plans.emplace(n, p);
        return p;
    }

private:
    std::map<int, fftwf_plan> m_plans; // kept for the life of the process
};

struct FftwFree {
    void operator()(void* p) const { fftwf_free(p); }
};

} // namespace

QVector<QVector<double>> convertFFTwithData(QALAcquisitionCardSamplesType card, const QVector<float>& samples)
{
    QElapsedTimer timer;
    timer.start();
    const int n = qalAcquisitionCardSamplesInfo(card).frameLength;
    const qsizetype blocks = samples.size() / n;
    QVector<QVector<double>> result;
    if (blocks > 0) {
        fftwf_plan plan = FFTPlans::instance().plan(n);
        std::unique_ptr<float, FftwFree> in(fftwf_alloc_real(n));
        std::unique_ptr<fftwf_complex, FftwFree> out(fftwf_alloc_complex(n / 2 + 1));
        if (plan && in && out) {
            int keep = n / 2 + 1;
            if (card == QALAcquisitionCardSamplesType::k208000)
                keep = keep * 100 / 104; // the spectrum up to 100 kHz
            result.reserve(blocks);
            for (qsizetype b = 0; b < blocks; ++b) {
                std::memcpy(in.get(), samples.constData() + b * n, sizeof(float) * n);
                fftwf_execute_dft_r2c(plan, in.get(), out.get());
                QVector<double> magnitudes(keep);
                const fftwf_complex* bins = out.get();
                for (int k = 0; k < keep; ++k) {
                    const double re = bins[k][0], im = bins[k][1];
                    magnitudes[k] = std::sqrt(re * re + im * im);
                }
                result.append(std::move(magnitudes));
            }
        }
    }
    QALLoggerManager::debug(QStringLiteral("FFT执行完毕 用时 %1ms  %2 %3")
                                .arg(timer.elapsed())
                                .arg(result.isEmpty() ? 0 : result.first().size())
                                .arg(result.size()));
    return result;
}

// ---- Playback copy -----------------------------------------------------------

namespace {

// A canonical 44-byte header of 32-bit float samples.
QByteArray floatWavHeader(int channels, int sampleRate, qint64 dataBytes)
{
    channels = std::max(channels, 1);
    QByteArray h(44, '\0');
    auto put16 = [&h](int at, quint16 v) { qToLittleEndian<quint16>(v, reinterpret_cast<uchar*>(h.data() + at)); };
    auto put32 = [&h](int at, quint32 v) { qToLittleEndian<quint32>(v, reinterpret_cast<uchar*>(h.data() + at)); };
    std::memcpy(h.data(), "RIFF", 4);
    put32(4, static_cast<quint32>(36 + dataBytes));
    std::memcpy(h.data() + 8, "WAVEfmt ", 8);
    put32(16, 16);
    put16(20, 3);
    put16(22, static_cast<quint16>(channels));
    put32(24, static_cast<quint32>(sampleRate));
    put32(28, static_cast<quint32>(sampleRate * 4 * channels));
    put16(32, static_cast<quint16>(4 * channels));
    put16(34, 32);
    std::memcpy(h.data() + 36, "data", 4);
    put32(40, static_cast<quint32>(dataBytes));
    return h;
}

bool writeWholeFile(const QString& path, const QByteArray& head, const QByteArray& body)
{
    QALSafeFile out(path);
    if (out.open() && out.write(head) && out.write(body) && out.commit())
        return true;
    QALLoggerManager::error(out.errorString());
    return false;
}

} // namespace

void saveNewMaxWavFile(const QString& newPath, const QString& sourcePath)
{
    QElapsedTimer timer;
    timer.start();
    if (sourcePath.isEmpty() || !QFileInfo::exists(sourcePath)) {
        QALLoggerManager::error(QStringLiteral("wav音频文件未找到   ") + sourcePath + QStringLiteral("   "));
        return;
    }
    QALLoggerManager::debug(QStringLiteral("准备生成新的音频文件, 路径为  ") + newPath + QStringLiteral("   "));
    if (QFileInfo::exists(newPath))
        QFile::remove(newPath);

    QFile source(sourcePath);
    if (!source.open(QIODevice::ReadOnly)) {
        QALLoggerManager::error(QStringLiteral("wav音频文件未找到   ") + sourcePath + QStringLiteral("   "));
        return;
    }
    const qint64 length = source.size();
    if (length <= kCanonicalHeader) {
        QALLoggerManager::error(QStringLiteral("wav音频文件采样点错误   %1   ").arg(length - kCanonicalHeader));
        return;
    }
    const QALWavLayout layout = readLayout(source);
    source.seek(0);
    const QByteArray head = source.read(layout.dataOffset);
    const QByteArray body = source.read(layout.dataBytes);
    source.close();

    // Through the checked writer: a copy cut short by a full disk or a size
    // limit is no playable file.
    auto plainCopy = [&] {
        if (!QALZipFile().copyFile(sourcePath, newPath))
            QALLoggerManager::error(QStringLiteral("保存音频文件失败   ") + newPath + QStringLiteral("   "));
    };
    if (layout.format != 1 && layout.format != 3) {
        // Nothing is known of the samples: play the recording as it is.
        QALLoggerManager::error(QStringLiteral("wav音频格式不支持   %1   ").arg(layout.format));
        plainCopy();
        return;
    }
    QVector<float> samples = getWavFloat32Data(layout.format, body);
    float peak = 0.0f;
    for (float& v : samples) {
        if (!std::isfinite(v))
            v = 0.0f; // a damaged sample would turn the whole copy into noise
        peak = std::max(peak, std::fabs(v));
    }
    if (peak <= 0.0f) {
        QALLoggerManager::error(QStringLiteral("wav音频最大幅值错误   %1   ").arg(peak));
        plainCopy(); // a silent recording still plays
        return;
    }
    QByteArray out(samples.size() * 4, Qt::Uninitialized);
    uchar* dst = reinterpret_cast<uchar*>(out.data());
    for (qsizetype i = 0; i < samples.size(); ++i)
        qToLittleEndian<float>(samples[i] / peak, dst + 4 * i);

    // Float samples keep the recording's own header, its sizes set to the
    // samples written (a recorder that stopped early leaves 0 there); 16-bit
    // ones get a float header.
    const bool ownHeader = layout.format == 3 && head.size() >= 20 && head.startsWith("RIFF")
                           && head.mid(8, 4) == "WAVE" && head.mid(head.size() - 8, 4) == "data";
    QByteArray newHead = ownHeader ? head : floatWavHeader(layout.channels, layout.sampleRate, out.size());
    if (ownHeader) {
        qToLittleEndian<quint32>(static_cast<quint32>(head.size() - 8 + out.size()),
                                 reinterpret_cast<uchar*>(newHead.data() + 4));
        qToLittleEndian<quint32>(static_cast<quint32>(out.size()),
                                 reinterpret_cast<uchar*>(newHead.data() + newHead.size() - 4));
    }
    if (!writeWholeFile(newPath, newHead, out)) {
        QALLoggerManager::error(QStringLiteral("保存音频文件失败   ") + newPath + QStringLiteral("   "));
        return;
    }
    QALLoggerManager::debug(QStringLiteral("用时 %1 保存新的放大音频数据文件完成   %2, 新文件长度为 %3  原文件长度为  %4")
                                .arg(timer.elapsed())
                                .arg(newPath)
                                .arg(newHead.size() + out.size())
                                .arg(length));
}

void saveNewSuperWavFile(const QString& newPath, const QString& superPath)
{
    if (superPath.isEmpty() || !QFileInfo::exists(superPath)) {
        QALLoggerManager::error(QStringLiteral("wav音频文件未找到   ") + superPath + QStringLiteral("   "));
        return;
    }
    QALLoggerManager::debug(QStringLiteral("准备生成新的音频文件 saveNewSuperWavFile: ") + superPath +
                            QStringLiteral(" 另存为  ") + newPath + QStringLiteral("   "));
    if (QFileInfo::exists(newPath))
        QFile::remove(newPath);
    if (!QALZipFile().copyFile(superPath, newPath))
        QALLoggerManager::error(QStringLiteral("保存音频文件失败   ") + newPath + QStringLiteral("   "));
}

// ---- PRPD --------------------------------------------------------------------

QALPRPDDataType convertPRPDwithData(QALDoaNativeLibrary& doa, QALAcquisitionCardSamplesType card,
                                    QALScenarioScenePowerFrequencyType frequency, void* handle,
                                    const QVector<float>& samples)
{
    if (samples.isEmpty()) {
        QALLoggerManager::error(QStringLiteral("输入 wav 数据为空"));
        return {};
    }
    if (!handle) {
        QALLoggerManager::error(QStringLiteral("输入 prpdHandle 数据为空"));
        return {};
    }
    QElapsedTimer timer;
    timer.start();
    doa.PRPDReset(handle);
    doa.PRPDSetPddMode(handle, qalIndex(frequency));

    const QALAcquisitionCardSamplesInfo info = qalAcquisitionCardSamplesInfo(card);
    const int blockLength = info.frameLength;
    const qsizetype blocks = samples.size() / blockLength;
    const int feedLength =
        card == QALAcquisitionCardSamplesType::k96000 ? blockLength
                                                      : static_cast<int>((qint64(blockLength) * 96000) / info.sampleRate);

    std::vector<float> buffer(feedLength, 0.0f);
    const int pageCapacity = frequency == QALScenarioScenePowerFrequencyType::f50 ? 2400 : 2000;
    void* page = doa.createVecFp32(pageCapacity);
    float* pageData = page ? doa.getVecFp32Data(page) : nullptr;

    bool produced = false;
    QALPRPDDataType result;
    for (qsizetype c = 0; c < blocks; ++c) {
        const float* block = samples.constData() + c * blockLength;
        for (int i = 0; i < feedLength; ++i) {
            const auto j = static_cast<qsizetype>(static_cast<double>(i) / feedLength * blockLength);
            buffer[i] = block[j];
        }
        doa.PRPDFeedAudio(handle, buffer.data(), feedLength);
        if (doa.PRPDUpdatePdd(handle) != 1)
            continue;
        const int length = doa.PRPDPageLength(handle) * doa.PRPDPageNumber(handle);
        // A page longer than the vector would not be copied by the library.
        const bool fits = pageData && length > 0 && length <= pageCapacity;
        const void* r = doa.PRPDFrameData(handle, fits ? pageData : nullptr, fits ? length : 0);
        if (!r)
            continue;
        QVector<double> data;
        if (fits)
            data = QVector<double>(pageData, pageData + length);
        result = QALPRPDDataType(std::move(data), doa.PRPDResultGetF1(r), doa.PRPDResultGetF2(r),
                                 doa.PRPDResultGetRMS(r), doa.PRPDResultGetPeak(r),
                                 doa.PRPDResultGetCoronaPercent(r), doa.PRPDResultGetAlongSurfacePercent(r),
                                 doa.PRPDResultGetSuspensionPercent(r));
        produced = true;
    }
    if (page)
        doa.destroyVecFp32(page);

    QALLoggerManager::debug(QStringLiteral("PRPD执行完毕  用时 %1ms result=%2 ")
                                .arg(timer.elapsed())
                                .arg(produced ? result.toString() : QStringLiteral("null")));
    return produced ? result : QALPRPDDataType();
}

QALPRPDDataType convertPRPDwithData(QALAcquisitionCardSamplesType card, QALScenarioScenePowerFrequencyType frequency,
                                    void* handle, const QVector<float>& samples)
{
    return convertPRPDwithData(QALConfig::doa(), card, frequency, handle, samples);
}
