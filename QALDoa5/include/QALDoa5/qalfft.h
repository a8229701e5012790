#pragma once

#include <QALDoa5/qal_doa5_export.h>
#include <QALDoa5/qalfftwindow.h>
#include <QALDoa5/qalmat.h>

#include <mutex>

// FFTW's planner is not thread-safe. Every plan made or destroyed anywhere in
// the process (this library and its users) is made under this one lock.
QALDOA5_EXPORT std::mutex& qal_fftw_planner_lock();

class QALFFTTransPrivate;

// Windowed single-precision real FFT of one block of fixed length: the
// unnormalised forward DFT of samples x window.
class QALDOA5_EXPORT QALFFTTrans {
public:
    QALFFTTrans();
    ~QALFFTTrans();
    QALFFTTrans(const QALFFTTrans&) = delete;
    QALFFTTrans& operator=(const QALFFTTrans&) = delete;

    // Buffers, plan and a Hann window for blocks of n samples. A later call
    // replaces them. False for n < 1 or when memory or a plan cannot be had.
    bool init(int n);
    void setFFTWindow(FFTWindowType type, float p1, float p2, float p3);
    int getSampleLength();

    // False, doing nothing, without init, for null samples or count != n.
    bool fftExecute(float* samples, int count);

    // All n entries of the last transform; entries above n / 2 are the
    // conjugate mirror of the lower half, as for the full DFT of a real
    // block. False, writing nothing, when out->len != n.
    bool getFFTResultReal(vec_fp32* out);
    bool getFFTResultImag(vec_fp32* out);
    bool getFFTResultValue(vec_fp32* out);

private:
    QALFFTTransPrivate* d;
};
