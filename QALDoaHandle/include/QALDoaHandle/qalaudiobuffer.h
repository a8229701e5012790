#pragma once

#include "QALDoaHandle/qal_doa_handle_export.h"

#include <QMetaType>

struct QALAudioBufferData;

// One frame of multichannel audio with a time stamp; copies share the
// samples (reference counted).
class QALDOAHANDLE_EXPORT QALAudioBuffer
{
public:
    QALAudioBuffer();
    QALAudioBuffer(const QALAudioBuffer& other);
    QALAudioBuffer& operator=(const QALAudioBuffer& other);
    ~QALAudioBuffer();

    // Allocates `channels` arrays of `samples` floats; once, on a fresh buffer.
    void init(int channels, int samples);
    float** data();
    // Null for an index outside the channels.
    float* data(int i);
    int samples() const;
    int channels() const;
    float timeStamp() const;
    void setTimeStamp(float ms);

private:
    void release();
    QALAudioBufferData* d;
};

Q_DECLARE_METATYPE(QALAudioBuffer)
