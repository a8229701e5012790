/*
 * Shares one block of per-channel float samples among copies by reference counting. Copying or
 * assigning a buffer does not copy samples, so written samples, the time stamp and init show in
 * all copies. The last holder to let go frees the memory.
 */
#include "QALDoaHandle/qalaudiobuffer.h"

#include <algorithm>
#include <atomic>

struct QALAudioBufferData
{
    float** channelData = nullptr;
    int samples = 0;
    int channels = 0;
    float timeStamp = 0.0f;
    std::atomic<int> refs{1};
};

QALAudioBuffer::QALAudioBuffer() : d(new QALAudioBufferData) {}

QALAudioBuffer::QALAudioBuffer(const QALAudioBuffer& other) : d(other.d)
{
    d->refs.fetch_add(1, std::memory_order_relaxed);
}

QALAudioBuffer& QALAudioBuffer::operator=(const QALAudioBuffer& other)
{
    if (d == other.d)
        return *this;
    other.d->refs.fetch_add(1, std::memory_order_relaxed);
    release();
    d = other.d;
    return *this;
}

QALAudioBuffer::~QALAudioBuffer()
{
    release();
}

void QALAudioBuffer::release()
{
    // fetch_sub returns the old count, so 1 means the last holder; acq_rel makes the other
    // holders' earlier writes visible before the delete.
    if (d->refs.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    for (int c = 0; c < d->channels; ++c)
        delete[] d->channelData[c];
    delete[] d->channelData;
    delete d;
}

// Allocates once: a later call changes nothing, nor does a channel count below 1 or a negative
// length. Samples start at zero.
void QALAudioBuffer::init(int channels, int samples)
{
    if (d->channelData || channels <= 0 || samples < 0)
        return;
    d->channels = channels;
    d->samples = samples;
    d->channelData = new float*[static_cast<size_t>(channels)];
    for (int c = 0; c < channels; ++c)
        d->channelData[c] = new float[static_cast<size_t>(samples)]();
}

float** QALAudioBuffer::data()
{
    return d->channelData;
}

float* QALAudioBuffer::data(int i)
{
    return i >= 0 && i < d->channels ? d->channelData[i] : nullptr;
}

int QALAudioBuffer::samples() const { return d->samples; }
int QALAudioBuffer::channels() const { return d->channels; }
float QALAudioBuffer::timeStamp() const { return d->timeStamp; }
void QALAudioBuffer::setTimeStamp(float ms) { d->timeStamp = ms; }
