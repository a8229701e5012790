#pragma once

#include "QALDoaHandle/qal_doa_handle_export.h"
#include "QALDoaHandle/qalcoreserver.h"

#include <QObject>
#include <QString>

#include <cstdint>

class QALHwMultAudioPrivate;

// Layout of the hardware FIFO report; no hardware exists in this build.
struct hw_data_info
{
    int64_t size = 0;
};

// The multichannel audio server: holds the audio of all channels (loaded
// from WAV files "data-<i>.wav", eight channels each) and, once per
// setCurrentIndex, produces the frame at that index on a worker thread and
// hands it to every registered reader. The hardware switches are stubs.
class QALDOAHANDLE_EXPORT QALHwMultAudio : public QObject, public IQALCoreServer, public IQALServerReader
{
    Q_OBJECT
public:
    static constexpr int kFrameRing = 60;

    QALHwMultAudio();
    // Stops the worker thread and waits for it.
    ~QALHwMultAudio() override;

    bool init(const char* dir);
    void start() override;
    void close() override;
    bool isWorking() override;
    void setCurrentIndex(int index);
    int64_t getTotalDataFrame() const;
    int64_t getTotalDataSize() const;
    int sampleRate() const;
    int frameSize() const;
    IQALServerReaderSource* createReaderSource(const QString& name) override;
    void releaseReaderSource(IQALServerReaderSource* source) override;
    void doWork();

    void GPIO_1_Set(bool) {}
    void GPIO_2_Set(bool) {}
    void GPIO_3_Set(bool) {}
    void GPIO_4_Set(bool) {}
    void GPIO_Analog_Set(bool) {}
    void GPIO_LED_Set(bool) {}
    void GPIO_MIC_Set(bool) {}
    int GPIO_1_Get() { return 1; }
    int GPIO_2_Get() { return 1; }
    int GPIO_3_Get() { return 1; }
    int GPIO_4_Get() { return 1; }
    int GPIO_Analog_Get() { return 1; }
    int GPIO_LED_Get() { return 1; }
    int GPIO_MIC_Get() { return 1; }
    int SetLast64ChannelMode(bool) { return 1; }
    int ModeOverFreqConfig(bool) { return 1; }
    int ModeFakeDataConfig(bool) { return 1; }
    int ModeBclkOutConfig(bool) { return 1; }
    void ModeAnalogClkOutConfig(bool) {}
    void ModeDigitalAnalogSwitch(bool) {}
    int get_fifo_data_size(hw_data_info*) { return 0; }
    void read_pcm_data(void*, int64_t) {}

private:
    QALHwMultAudioPrivate* d;
};
