#pragma once

#include "QALDoaHandle/qal_doa_handle_export.h"

class QALSuperHeterodynePrivate;

// Makes ultrasound audible: keeps the band above the base frequency, mixes
// it down with a carrier at that frequency, low-pass filters, removes the
// lowest frequencies, sets the level and hands out 16-bit audio at half the
// input rate.
class QALDOAHANDLE_EXPORT QALSuperHeterodyne
{
public:
    static constexpr int kInputLength = 102400;
    static constexpr int kFlushAbove = 101376;
    static constexpr int kOutputLength = 101376;

    QALSuperHeterodyne();
    ~QALSuperHeterodyne();
    QALSuperHeterodyne(const QALSuperHeterodyne&) = delete;
    QALSuperHeterodyne& operator=(const QALSuperHeterodyne&) = delete;

    void init(int fs);
    void init();
    void start();
    void stop();
    bool isStart() const;
    // Samples are accepted started or not; 16-bit ones are scaled by 1/32767.
    void feedSignal(short* s, int n);
    void feedSignal(float* s, int n);
    void feedSignal(float* s, int n, float scale);
    short* readAll(int& n);
    void flushBuffer();
    void setBaseFrequency(float hz);
    float baseFrequency() const;
    void setVolume(float db);
    float getVolume() const;
    void setAvaliveScaleEnable(bool enable);
    void setChannel(int channel);
    int channel() const;
    float rmsCalculate(float* x, int m);
    float getDecibel(float x);

private:
    template <typename T>
    void append(const T* s, int n, float scale);
    QALSuperHeterodynePrivate* d;
};
