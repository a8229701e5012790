/*
 * Plays recorded multi-channel audio from WAV files as if it came from a device. init loads the
 * files into one vector per channel, setCurrentIndex queues frame numbers, and the worker thread
 * turns each request it takes into a frame and hands it to the registered sources. waitMutex
 * guards the requests and sourcesMutex the list of sources. init has to come before start and
 * createReaderSource, since it sets the sample rate and frame size they rely on.
 */
#include "QALDoaHandle/qalhwmultaudio.h"

#include "QALDoaHandle/qalthread.h"
#include "QALDoaHandle/qalaudiobuffer.h"
#include "QALDoaHandle/qalaudiosource.h"
#include "qaldoalog_p.h"

#include <QFile>
#include <QList>
#include <QPointer>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <cstring>
#include <deque>
#include <memory>
#include <vector>

namespace {

// The offsets read in init assume the plain 44-byte WAV header, with the samples directly after
// it.
constexpr int kHeader = 44;

uint32_t le32(const char* p)
{
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    // The last byte is widened before the shift, as 128 << 24 does not fit a 32-bit int. The hex
    // bytes 00 77 01 00 give 119 * 256 + 65536 = 96000.
    return u[0] | (u[1] << 8) | (u[2] << 16) | (static_cast<uint32_t>(u[3]) << 24);
}

uint16_t le16(const char* p)
{
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return static_cast<uint16_t>(u[0] | (u[1] << 8));
}

} // namespace

class QALHwMultAudioPrivate
{
public:
    std::mutex sourcesMutex;
    // A QPointer turns null when its source is deleted, so doWork can skip a source that was not
    // released.
    QList<QPointer<QALAudioSource>> sources;
    std::atomic<bool> working{false};
    int64_t totalFrames = 0;
    int64_t currentIndex = 0;
    int sampleRate = 96000;
    int channels = 208;
    int frameSize = 1024;
    std::vector<std::vector<float>> channelData;
    QList<QALAudioBuffer> ring;
    // Requests are queued, so a wake while a frame is being made is not
    // lost and every request gives the frame of its own index.
    std::mutex waitMutex;
    std::condition_variable work;
    std::deque<int64_t> requests;
    std::unique_ptr<QALThread> thread;
};

QALHwMultAudio::QALHwMultAudio() : d(new QALHwMultAudioPrivate) {}

QALHwMultAudio::~QALHwMultAudio()
{
    // The worker uses d through this, so it must have ended before d is deleted.
    close();
    if (d->thread)
        d->thread->wait();
    delete d;
}

bool QALHwMultAudio::init(const char* dir)
{
    if (d->channelData.empty())
        d->channelData.resize(static_cast<size_t>(d->channels));
    bool ok = true;
    const QString folder = QString::fromUtf8(dir ? dir : "");
    // A file that fails makes the result false, but the others still load; channels left empty
    // play silence.
    for (int i = 0; d->channels >= 8 && i < d->channels / 8; ++i) {
        const QString path = folder + QStringLiteral("/data-") + QString::number(i) + QStringLiteral(".wav");
        qCDebug(lcDoaHandle) << "OPEN AUDIO FILE :" << path;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            ok = false;
            continue;
        }
        const QByteArray bytes = file.readAll();
        if (bytes.size() < kHeader) {
            ok = false;
            continue;
        }
        const char* h = bytes.constData();
        const int rate = static_cast<int>(le32(h + 24));
        const int bits = le16(h + 34);
        // The data size is the header's word; the file may be shorter.
        const int64_t dataSize = std::min<int64_t>(le32(h + 40), bytes.size() - kHeader);
        const int fileChannels = std::max<int>(le16(h + 22), 1);
        d->sampleRate = rate;
        if (rate == 96000)
            d->frameSize = 1024;
        else if (rate == 192000)
            d->frameSize = 2048;
        else if (rate == 208000)
            d->frameSize = 2080;
        if (bits >= 8) {
            // With 8 channels, 32 bits and 1024 samples a frame, 3276800 bytes give 409600 / 4096
            // = 100 frames. The smallest count above zero is kept, so the total does not run past
            // the shortest non-empty file.
            const int64_t frames = (dataSize / fileChannels) / (static_cast<int64_t>(d->frameSize) * (bits / 8));
            if (d->totalFrames == 0 || (frames != 0 && frames < d->totalFrames))
                d->totalFrames = frames;
        }
        // Eight channels per file, interleaved, 32-bit float samples only.
        const int64_t perChannel = bits == 32 ? dataSize / 32 : 0;
        for (int j = 0; j < 8; ++j) {
            std::vector<float>& ch = d->channelData[static_cast<size_t>(8 * i + j)];
            ch.assign(static_cast<size_t>(perChannel), 0.0f);
            for (int64_t k = 0; k < perChannel; ++k)
                std::memcpy(&ch[static_cast<size_t>(k)], h + kHeader + 4 * (8 * k + j), sizeof(float));
        }
    }
    // Made after the loop, because the files decide the frame size.
    for (int i = 0; i < kFrameRing; ++i) {
        QALAudioBuffer b;
        b.init(d->channels, d->frameSize);
        d->ring.append(b);
    }
    return ok;
}

void QALHwMultAudio::start()
{
    if (d->working && d->thread && d->thread->isRunning())
        return;
    // A close() just before leaves the old worker on its way out of its
    // loop: it must be gone before the new one starts, or the server would
    // stay stopped with a thread that is about to end.
    if (d->thread)
        d->thread->wait();
    // Must be set before the thread starts, or doWork would return at once.
    d->working = true;
    d->thread = std::make_unique<QALThread>();
    d->thread->setObjectName(QStringLiteral("QALThread"));
    d->thread->setCallback([this](QALThreadInfo* info) {
        if (info && info->Thread())
            info->Thread()->setLabel(QStringLiteral("hwAudioRd"));
        qCDebug(lcDoaHandle) << "audio file open success";
        doWork();
    });
    d->thread->start();
}

// Does not wait for the worker, which finishes a frame it has begun. Requests still queued stay
// and are served after the next start.
void QALHwMultAudio::close()
{
    std::unique_lock<std::mutex> lock(d->waitMutex);
    d->working = false;
    d->work.notify_all();
}

bool QALHwMultAudio::isWorking()
{
    return d->working;
}

void QALHwMultAudio::setCurrentIndex(int index)
{
    std::unique_lock<std::mutex> lock(d->waitMutex);
    d->currentIndex = index;
    d->requests.push_back(index);
    d->work.notify_all();
}

int64_t QALHwMultAudio::getTotalDataFrame() const
{
    return d->totalFrames;
}

// Counts samples per channel: 100 frames of 1024 give 102400.
int64_t QALHwMultAudio::getTotalDataSize() const
{
    return d->totalFrames * d->frameSize;
}

int QALHwMultAudio::sampleRate() const
{
    return d->sampleRate;
}

int QALHwMultAudio::frameSize() const
{
    return d->frameSize;
}

IQALServerReaderSource* QALHwMultAudio::createReaderSource(const QString& name)
{
    qCDebug(lcDoaHandle) << "QALMultAudioReader::createAudioSource";
    auto* source = new QALAudioSource(name, d->sampleRate, d->channels);
    std::lock_guard<std::mutex> lock(d->sourcesMutex);
    d->sources.append(source);
    qCDebug(lcDoaHandle) << "audio source created";
    return source;
}

void QALHwMultAudio::releaseReaderSource(IQALServerReaderSource* source)
{
    auto* audio = dynamic_cast<QALAudioSource*>(source);
    if (!audio)
        return;
    std::lock_guard<std::mutex> lock(d->sourcesMutex);
    d->sources.removeAll(audio);
}

void QALHwMultAudio::doWork()
{
    while (d->working) {
        int64_t index = 0;
        {
            std::unique_lock<std::mutex> lock(d->waitMutex);
            d->work.wait(lock, [this] { return !d->working || !d->requests.empty(); });
            if (!d->working)
                break;
            index = d->requests.front();
            d->requests.pop_front();
        }
        if (d->ring.isEmpty())
            continue;
        QALAudioBuffer frame = d->ring.takeFirst();
        // The frame shares its memory with the ring and with the sources' copies, and is rewritten
        // when the ring has gone round once. Consumers must be done with it by then.
        d->ring.append(frame);
        // In milliseconds: index 100 with 1024 samples at 96000 Hz gives about 1066.67.
        frame.setTimeStamp(static_cast<float>(index) * static_cast<float>(d->frameSize) * 1000.0f
                           / static_cast<float>(d->sampleRate));
        // The frame at the requested index; channels without audio, or an
        // index past their end, give silence.
        const int64_t from = std::max<int64_t>(index, 0) * d->frameSize;
        for (int c = 0; c < frame.channels(); ++c) {
            float* dst = frame.data(c);
            const std::vector<float>& src =
                c < static_cast<int>(d->channelData.size()) ? d->channelData[static_cast<size_t>(c)] : std::vector<float>();
            // With 102400 samples, frame 99 starts at 101376 and has 1024 left, while frame 100
            // has none and is filled with zeros. A negative index gives the samples of frame 0.
            const int64_t available = std::clamp<int64_t>(static_cast<int64_t>(src.size()) - from, 0, frame.samples());
            std::copy_n(src.begin() + (available > 0 ? from : 0), available, dst);
            std::fill(dst + available, dst + frame.samples(), 0.0f);
        }
        // appendData locks the source's own mutex inside this one, so code holding that mutex must
        // not add or release sources.
        std::lock_guard<std::mutex> lock(d->sourcesMutex);
        for (const QPointer<QALAudioSource>& source : d->sources) {
            if (source)
                source->appendData(frame);
        }
    }
}
