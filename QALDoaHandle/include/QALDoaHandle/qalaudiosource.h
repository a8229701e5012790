#pragma once

#include "QALDoaHandle/qal_doa_handle_export.h"
#include "QALDoaHandle/qalaudiobuffer.h"
#include "QALDoaHandle/qalcoreserver.h"

#include <QObject>
#include <QString>
#include <QVariant>

class QALAudioSourcePrivate;

// A reader of the multichannel audio server: a short queue of frames from
// which a consumer thread takes one at a time, waiting while it is empty.
class QALDOAHANDLE_EXPORT QALAudioSource : public QObject, public IQALServerReaderSource
{
    Q_OBJECT
public:
    static constexpr int kQueueLength = 10;

    QALAudioSource(const QString& name, int sampleRate, int channels);
    ~QALAudioSource() override;

    // Queues a frame; a full queue drops it (every 250th drop is logged).
    void appendData(QALAudioBuffer buffer);
    // The oldest frame, waiting up to the read time-out for one; an invalid
    // value when none came.
    QVariant readData() override;
    void onDataReady() override;
    void clearData();
    void startSave(const QString& path);
    void stopSave();
    bool isSaving() const;
    int dropCount() const;
    // 30 s unless set otherwise.
    void setReadTimeoutMs(int ms);

signals:
    void readyRead();

private:
    QALAudioSourcePrivate* d;
};
