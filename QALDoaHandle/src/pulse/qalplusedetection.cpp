/*
 * Buffers blocks of a multi-channel signal and, on request, cuts the same time window out of the
 * channels around the strongest pulse. FeedSignal appends blocks; GetPulse then takes the
 * magnitude of the pulse signal, rescales it, picks and blanks its peaks one after another, copies
 * the chosen window out and drops the used signal. The buffers share one fill level, m_filled, so
 * an index means the same moment in all of them. One mutex guards FeedSignal and GetPulse, and the
 * steps they call rely on it being held.
 */
#include "QALDoaHandle/qalplusedetection.h"

#include "QALDoaHandle/qal_c_pulse.h"
#include "qal_test_points_p.h"

#include <QALDoa5/qalfft.h>

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <mutex>

// Second-order low-pass used for the noise floor. Both sets sum to about 0.004093, so a constant
// input passes with gain 1, while the 1:2:1 numerator cancels half the sample rate.
const float BCoef[3] = {0.0010232177f, 0.0020464354f, 0.0010232177f};
const float ACoef[3] = {1.0f, -1.9075016f, 0.9115945f};

std::atomic<void (*)(QALTestPoint)> qalPulseDetectionTestHook{nullptr};

namespace {

// The margin leaves room to append a piece of up to kMargin samples while the fill level is still
// at the limit.
constexpr int kBufferLength = QALPluseDetection::kBufferLimit + QALPluseDetection::kMargin;
constexpr float kQuiet = 0.2f;

} // namespace

// The segment length is clamped to at most kBufferLimit because FlushSignal can leave one segment
// in the buffers, and the fill level must then be back within the limit. A negative channel count
// gives no channels, and FeedSignal then rejects its input.
QALPluseDetection::QALPluseDetection(int first, int segmentLength, int channels)
    : m_first(first), m_segmentLength(std::clamp(segmentLength, 1, kBufferLimit))
{
    m_channels.assign(static_cast<size_t>(std::max(channels, 0)), std::vector<float>(kBufferLength, 0.0f));
    m_pulseSignal.assign(kBufferLength, 0.0f);
    m_pulseSegment.assign(static_cast<size_t>(m_segmentLength), 0.0f);
    m_workSegment.assign(static_cast<size_t>(m_segmentLength), 0.0f);
}

QALPluseDetection::~QALPluseDetection()
{
    // A feed or detection running in another thread finishes first.
    qalTestPoint(qalPulseDetectionTestHook, QALTestPoint::Destroying);
    std::lock_guard<std::mutex> lock(m_mutex);
}

void QALPluseDetection::FeedSignal(float** ch, int n, int pulseIndex)
{
    if (!ch || n <= 0 || pulseIndex < 0 || pulseIndex >= static_cast<int>(m_channels.size()))
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    qalTestPoint(qalPulseDetectionTestHook, QALTestPoint::InsideCall);
    // A block fits behind the limit only up to the margin.
    for (int done = 0; done < n; done += kMargin) {
        std::vector<float*> piece(m_channels.size());
        for (size_t c = 0; c < piece.size(); ++c)
            piece[c] = ch[c] ? ch[c] + done : nullptr;
        feedPiece(piece.data(), std::min(kMargin, n - done), pulseIndex);
    }
}

// Expects n <= kMargin and m_filled <= kBufferLimit on entry. A null channel is not copied, yet
// the shared fill level still advances, so the other channels stay aligned with it.
void QALPluseDetection::feedPiece(float** ch, int n, int pulseIndex)
{
    for (size_t c = 0; c < m_channels.size(); ++c) {
        if (ch[c])
            std::copy(ch[c], ch[c] + n, m_channels[c].begin() + m_filled);
    }
    if (ch[pulseIndex])
        std::copy(ch[pulseIndex], ch[pulseIndex] + n, m_pulseSignal.begin() + m_filled);
    m_filled += n;
    // Passing the limit discards the older signal at once, so the next piece fits again.
    if (m_filled > kBufferLimit) {
        FlushPulse();
        FlushSignal();
    }
}

// Each non-null out[c] needs room for m_segmentLength samples. Until one full segment is buffered
// the call returns false and leaves count and the signal alone; after that the signal is consumed
// whether or not a pulse was found.
bool QALPluseDetection::GetPulse(float** out, int& count)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A segment cannot start before the buffers.
    if (m_filled < 1 || !out || m_filled < m_segmentLength)
        return false;
    QAL_DetectPulse();
    // Taken before FlushPulse resets the counter.
    count = m_pulseCount;
    if (count > 0) {
        for (size_t c = 0; c < m_channels.size(); ++c) {
            if (out[c])
                std::copy_n(m_channels[c].begin() + m_pulseStart, m_segmentLength, out[c]);
        }
    }
    FlushPulse();
    FlushSignal();
    return count > 0;
}

void QALPluseDetection::FlushPulse()
{
    m_found = false;
    m_bestPeak = 0.0f;
    m_pulseCount = 0;
}

// With L = 100 and 250 samples, samples 150 to 249 of each channel move to the front and m_filled
// becomes 100; with 100 samples or fewer everything is dropped. The head of the pulse signal is
// zeroed instead, so carried samples start no new detection, though a later window can still reach
// back into them.
void QALPluseDetection::FlushSignal()
{
    const int L = m_segmentLength;
    if (m_filled > L) {
        std::fill_n(m_pulseSignal.begin(), L, 0.0f);
        for (auto& buffer : m_channels)
            std::copy(buffer.begin() + (m_filled - L), buffer.begin() + m_filled, buffer.begin());
        m_filled = L;
    } else {
        m_filled = 0;
    }
}

void QALPluseDetection::setPulseChannel(int channel)
{
    m_pulseChannel = channel;
}

int QALPluseDetection::pulseChannel() const
{
    return m_pulseChannel;
}

// The search blanks what it has handled, so it gets a copy of the magnitudes, while windows and
// their power come from the unchanged signal. The result lies in m_pulseCount and m_pulseStart;
// the return value is constant.
int QALPluseDetection::QAL_DetectPulse()
{
    std::vector<float> v(static_cast<size_t>(m_filled));
    for (int i = 0; i < m_filled; ++i)
        v[static_cast<size_t>(i)] = std::fabs(m_pulseSignal[static_cast<size_t>(i)]);
    QAL_Rescale(v.data(), m_filled);
    return QAL_MaxPulseSegment(v.data(), m_filled);
}

// Works through the peaks of v from the highest down. A pass either leaves the loop or blanks a
// range that includes its own peak, so the loop ends.
int QALPluseDetection::QAL_MaxPulseSegment(float* v, int n)
{
    const int L = m_segmentLength;
    n = std::min(n, kBufferLength);
    float P = 0.0f;
    for (int i = 0; i < n; ++i)
        P = std::max(P, m_pulseSignal[static_cast<size_t>(i)]);

    for (;;) {
        int m = -1;
        const float vmax = QAL_FindMax(v, n, m);
        if (m < 0)
            break;

        // The pulse reaches out on both sides to the nearest run of kGap quiet samples. With a gap
        // of 3, a peak at 10 and quiet samples at 5 to 7 and 13 to 15, c becomes 7 and e becomes
        // 13. Without such a run the pulse extends to the end of the data.
        int c = 0;
        for (int i = m, run = 0; i >= 0; --i) {
            run = v[i] < kQuiet ? run + 1 : 0;
            if (run == kGap) {
                c = i + kGap - 1;
                break;
            }
        }
        int e = n;
        for (int i = m, run = 0; i < n; ++i) {
            run = v[i] < kQuiet ? run + 1 : 0;
            if (run == kGap) {
                e = i - kGap + 1;
                break;
            }
        }

        // Three quarters of the window lie before the peak. For L = 100 and a peak at 500 it
        // starts at 425; if only 510 samples exist it moves back to 410, so that it stays inside
        // the signal.
        int s = std::max(0, m - (3 * L) / 4);
        if (s + L > n)
            s = std::max(0, n - L);
        const int available = std::min(L, n - s);
        std::fill(m_workSegment.begin(), m_workSegment.end(), 0.0f);
        std::copy_n(m_pulseSignal.begin() + s, available, m_workSegment.begin());
        float nf = 0.0f;
        QAL_NoiseFloor(m_workSegment.data(), L, nf);
        float pw = 0.0f;
        for (float x : m_workSegment)
            pw += x * x;
        pw /= static_cast<float>(L);

        // A window with more than a fifth of its power in the low band is not taken as a pulse and
        // also ends the search for weaker peaks.
        if (nf / pw > 0.2f || vmax < kQuiet)
            break;
        // The first accepted pass always takes its segment: with a pulse
        // whose samples are all <= 0, P never exceeds the cleared best peak.
        if (!m_found || P > m_bestPeak) {
            m_bestPeak = P;
            m_bestPower = pw;
            m_found = true;
            m_pulseStart = s;
            m_pulseSegment = m_workSegment;
        }
        // The first accepted window is compared with itself, ratio 1, and so counts; later ones
        // need more than 5% of the best window's power.
        if (pw / m_bestPower > 0.05f)
            ++m_pulseCount;
        // Half a segment on either side is blanked too, so that samples close to this pulse do not
        // count as another one.
        std::fill(v + std::max(0, c - L / 2), v + std::min(n, e + L / 2), 0.0f);
    }

    if (m_pulseCount == 0) {
        const int from = std::max(0, m_filled - L);
        std::fill(m_pulseSegment.begin(), m_pulseSegment.end(), 0.0f);
        std::copy(m_pulseSignal.begin() + from, m_pulseSignal.begin() + m_filled, m_pulseSegment.begin());
    }
    return 1;
}

// Maps the values to 0..1 and cuts those below kQuiet to 0: 2, 3 and 12 become 0, 0 (from 0.1) and
// 1.
void QALPluseDetection::QAL_Rescale(float* v, int n)
{
    float max = 0.0f;
    float min = 99999.0f;
    for (int i = 0; i < n; ++i) {
        max = std::max(max, v[i]);
        min = std::min(min, v[i]);
    }
    // All values equal: nothing stands out.
    const float span = max - min;
    for (int i = 0; i < n; ++i) {
        const float r = span > 0.0f ? (v[i] - min) / span : 0.0f;
        v[i] = r < kQuiet ? 0.0f : r;
    }
}

// Mean power of the low-passed signal. Signal and coefficients are copied because QAL_Filter
// overwrites its signal and may rescale its coefficients.
void QALPluseDetection::QAL_NoiseFloor(float* x, int n, float& nf)
{
    std::vector<float> copy(x, x + std::max(n, 0));
    float a[3] = {ACoef[0], ACoef[1], ACoef[2]};
    float b[3] = {BCoef[0], BCoef[1], BCoef[2]};
    QAL_Filter(copy.data(), n, a, b, 3);
    float sum = 0.0f;
    for (float y : copy)
        sum += y * y;
    nf = sum / static_cast<float>(n);
}

// Recursive filter in place; order is the number of coefficients, and samples before the start
// count as 0. Output is gathered in y because later steps still need the unfiltered x.
void QALPluseDetection::QAL_Filter(float* x, int n, float* a, float* b, int order)
{
    if (a[0] - 1.0f > m_tolerance || a[0] - 1.0f < -m_tolerance) {
        // Saved first, as the loop also divides a[0] itself.
        const float a0 = a[0];
        for (int k = 0; k < order; ++k) {
            a[k] /= a0;
            b[k] /= a0;
        }
    }
    std::vector<float> y(static_cast<size_t>(std::max(n, 0)));
    for (int i = 0; i < n; ++i) {
        float acc = 0.0f;
        for (int k = 0; k <= std::min(i, order - 1); ++k)
            acc += b[k] * x[i - k];
        for (int k = 1; k <= std::min(i, order - 1); ++k)
            acc -= a[k] * y[static_cast<size_t>(i - k)];
        y[static_cast<size_t>(i)] = acc;
    }
    std::copy(y.begin(), y.end(), x);
}

// Envelope of the pulse signal as the magnitude of its analytic signal. The transform length is
// the next power of two, 1024 for n = 1000. Returns 0 and leaves out untouched if planning fails.
int QALPluseDetection::QAL_Hilbert(float* out, int n)
{
    if (n <= 0)
        return 0;
    n = std::min(n, kBufferLength);
    int N = 1;
    while (N < n)
        N *= 2;
    auto* in = static_cast<fftwf_complex*>(fftwf_malloc(sizeof(fftwf_complex) * static_cast<size_t>(N)));
    auto* spec = static_cast<fftwf_complex*>(fftwf_malloc(sizeof(fftwf_complex) * static_cast<size_t>(N)));
    fftwf_plan forward = nullptr;
    fftwf_plan backward = nullptr;
    if (in && spec) {
        // The planner is shared by the whole process; plans of other users
        // stay valid, as nothing here cleans FFTW up.
        std::lock_guard<std::mutex> planner(qal_fftw_planner_lock());
        forward = fftwf_plan_dft_1d(N, in, spec, FFTW_FORWARD, FFTW_ESTIMATE);
        backward = fftwf_plan_dft_1d(N, spec, in, FFTW_BACKWARD, FFTW_ESTIMATE);
    }
    if (forward && backward) {
        // Values past the buffered signal read as 0.
        for (int i = 0; i < N; ++i) {
            in[i][0] = i < kBufferLength ? m_pulseSignal[static_cast<size_t>(i)] : 0.0f;
            in[i][1] = 0.0f;
        }
        fftwf_execute(forward);
        for (int k = 1; k < N; ++k) {
            // Doubling the positive and dropping the negative frequencies gives the analytic
            // signal; the zero and half-rate bins have no mirror image and keep their weight. FFTW
            // does not normalize, hence the division by N below.
            const float h = k < N / 2 ? 2.0f : (k == N / 2 ? 1.0f : 0.0f);
            spec[k][0] *= h;
            spec[k][1] *= h;
        }
        fftwf_execute(backward);
        for (int i = 0; i < n; ++i)
            out[i] = std::sqrt(in[i][0] * in[i][0] + in[i][1] * in[i][1]) / static_cast<float>(N);
    }
    {
        // Destroying plans needs the planner lock as well; only executing them is thread-safe in
        // FFTW.
        std::lock_guard<std::mutex> planner(qal_fftw_planner_lock());
        if (forward)
            fftwf_destroy_plan(forward);
        if (backward)
            fftwf_destroy_plan(backward);
    }
    fftwf_free(in);
    fftwf_free(spec);
    return forward && backward ? 1 : 0;
}

int QALPluseDetection::QAL_Abs(float* out, int n)
{
    n = std::min(n, kBufferLength);
    for (int i = 0; i < n; ++i)
        out[i] = std::fabs(m_pulseSignal[static_cast<size_t>(i)]);
    return 1;
}

void QALPluseDetection::QAL_STE(float* x, int n, float& e)
{
    float sum = 0.0f;
    for (int i = 0; i < n; ++i)
        sum += x[i] * x[i];
    e = sum / static_cast<float>(n);
}

// Only values above 0 are found, the first among equals. Index -1 tells QAL_MaxPulseSegment that
// everything is blanked.
float QALPluseDetection::QAL_FindMax(float* v, int n, int& index)
{
    float best = 0.0f;
    index = -1;
    for (int i = 0; i < n; ++i) {
        if (v[i] > best) {
            best = v[i];
            index = i;
        }
    }
    return best;
}

// The index is written only when a value below 99999 is found.
float QALPluseDetection::QAL_FindMin(float* v, int n, int& index)
{
    float best = 99999.0f;
    for (int i = 0; i < n; ++i) {
        if (v[i] < best) {
            best = v[i];
            index = i;
        }
    }
    return best;
}
