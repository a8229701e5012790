/*
 * Windowed real-to-complex transform of a fixed length on top of FFTW. init() allocates the
 * buffers, makes the plan and sets a Hann window; fftExecute() then fills the input buffer and
 * runs the plan, and the result getters read the output buffer until the next run overwrites it.
 * The buffers belong to one object, so its calls must not overlap. Creating and destroying plans
 * goes through one process-wide lock, because FFTW's planner is not thread-safe.
 */
#include <QALDoa5/qalfft.h>

#include <cmath>
#include <cstring>

std::mutex& qal_fftw_planner_lock()
{
    static std::mutex lock;
    return lock;
}

class QALFFTTransPrivate {
public:
    ~QALFFTTransPrivate() { release(); }

    void release()
    {
        // The plan refers to the buffers, so it goes first. Resetting all fields lets init() run
        // again and makes a second release harmless.
        if (plan) {
            std::lock_guard<std::mutex> guard(qal_fftw_planner_lock());
            fftwf_destroy_plan(plan);
            plan = nullptr;
        }
        destroy_vec_fp32(window);
        destroy_vec_fp32(input);
        destory_vec_fftwfcplx(output);
        window = input = nullptr;
        output = nullptr;
        n = 0;
    }

    // Entry k of the full spectrum; the transform writes only 0 .. n / 2.
    void entry(int k, float& re, float& im) const
    {
        // The spectrum of real input is conjugate symmetric: for n = 8, entry 5 is entry 3 with
        // its imaginary part negated.
        if (k <= n / 2) {
            re = output->data[k][0];
            im = output->data[k][1];
        } else {
            re = output->data[n - k][0];
            im = -output->data[n - k][1];
        }
    }

    template <typename F>
    bool read(vec_fp32* out, F part) const
    {
        // The output vector must have exactly n elements; all n entries are filled, the mirrored
        // half included.
        if (!out || !plan || out->len != n)
            return false;
        for (int k = 0; k < n; ++k) {
            float re, im;
            entry(k, re, im);
            out->data[k] = part(re, im);
        }
        return true;
    }

    fftwf_plan plan = nullptr;
    vec_fp32* input = nullptr;
    vec_fftwfcplx* output = nullptr;
    vec_fp32* window = nullptr;
    int n = 0;
};

QALFFTTrans::QALFFTTrans() : d(new QALFFTTransPrivate) {}

QALFFTTrans::~QALFFTTrans()
{
    delete d;
}

bool QALFFTTrans::init(int n)
{
    d->release();
    if (n < 1)
        return false;
    d->window = create_vec_fp32(n);
    d->input = create_vec_fp32(n);
    d->output = create_vec_fftwfcplx(n);
    if (!d->window || !d->input || !d->output) {
        d->release();
        return false;
    }
    // Results read before the first transform are zeros, not heap garbage.
    std::memset(d->output->data, 0, static_cast<size_t>(n) * sizeof(fftwf_complex));
    {
        std::lock_guard<std::mutex> guard(qal_fftw_planner_lock());
        d->plan = fftwf_plan_dft_r2c_1d(n, d->input->data, d->output->data, FFTW_ESTIMATE);
    }
    if (!d->plan) {
        d->release();
        return false;
    }
    // Set before the window call, which takes its length from here.
    d->n = n;
    setFFTWindow(Hann, 0.f, 0.f, 1.f);
    return true;
}

void QALFFTTrans::setFFTWindow(FFTWindowType type, float p1, float p2, float p3)
{
    if (!d->window)
        return;
    QALFFTWindow win(d->n, type, p1, p2, p3);
    // If the temporary window could not be allocated, the previous weights stay in force.
    if (win.data() && win.data()->data)
        std::memcpy(d->window->data, win.data()->data, static_cast<size_t>(d->n) * sizeof(float));
}

int QALFFTTrans::getSampleLength()
{
    return d->n;
}

bool QALFFTTrans::fftExecute(float* samples, int count)
{
    // Exactly n samples are required; shorter input is refused rather than padded.
    if (!d->plan || !samples || count != d->n)
        return false;
    const float* w = d->window->data;
    float* in = d->input->data;
    for (int k = 0; k < count; ++k)
        in[k] = samples[k] * w[k];
    // Runs without the planner lock, as FFTW allows for execution. The result is not normalised:
    // eight samples of 1 under a rectangular window give 8 in entry 0.
    fftwf_execute(d->plan);
    return true;
}

bool QALFFTTrans::getFFTResultReal(vec_fp32* out)
{
    return d->read(out, [](float re, float) { return re; });
}

bool QALFFTTrans::getFFTResultImag(vec_fp32* out)
{
    return d->read(out, [](float, float im) { return im; });
}

bool QALFFTTrans::getFFTResultValue(vec_fp32* out)
{
    return d->read(out, [](float re, float im) { return std::sqrt(re * re + im * im); });
}
