/*
 * Folds audio into frames of ten rows, each one grid cycle long, and judges from their spectrum
 * which kind of discharge they show. FeedAudio high-pass filters samples into a ring; updatePdd
 * takes a window from it through getPdd and processWindow, transforms the frame and tallies a
 * category. Percentages are renewed once 26 frames are tallied. Only the mode and the ring state
 * are locked: feeding may run beside an update, but updates, resets and result reads must not
 * overlap one another, nor a reset overlap feeding.
 */
#include "QALDoaHandle/qalprpdprocess.h"

#include "QALDoaHandle/qalblas.h"

#include "prpd/qalprpdclassifier.h"
#include "qaldoalog_p.h"
#include "prpd/qalprpdprocessprobe.h"

#include <QALDoa5/iir/qalfilter.h>
#include <QALDoa5/iir/qaliirdesigner.h>
#include <QALDoa5/qalfft.h>

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <vector>

namespace {

constexpr float kSampleRate = 96000.0f;

// page and align follow from the 96 kHz rate: at 50 Hz a cycle is 1920 samples, which decimated by
// 8 gives 240 points, and three cycles are 5760 samples. At 60 Hz the same steps give 1600, 200
// and 4800.
struct ModeConstants
{
    int page;        // points per grid cycle
    int window;      // samples per window
    int align;       // three grid cycles, samples
    int back;        // window back-offset
    int levelSpan;   // window samples used for RMS and Peak
    float nearDist;  // tracking thresholds
    float farDist;
    float halfJump;
    float fullJump;
    int startOffset; // frame start before the tracked phase
    int frame() const { return page * QALPrpdProcess::kPageNumber; }
    // The 50 Hz window gives 7568 points, of which a frame uses 30 cycles of 240, or 7200. The 368
    // left over are the room in which the frame start may move; at 60 Hz it is 328.
    int decimated() const { return window / 8; }
};

constexpr ModeConstants k50Hz{240, 60544, 5760, 60545, 4864, 80.0f, 160.0f, 120.0f, 240.0f, 54};
constexpr ModeConstants k60Hz{200, 50624, 4800, 50625, 4224, 66.0f, 133.0f, 100.0f, 200.0f, 45};
// Buffers are sized for 50 Hz, the longer of the two modes, so a mode change needs no
// reallocation.
constexpr int kMaxWindow = 60544;
constexpr int kMaxFrame = 2400;
// Phase spread of the four cycle maxima beyond which the target keeps close
// to its previous value; the same in both modes.
constexpr int kSpreadLimit = 80;
constexpr int kFeedChunk = 4096;

// Indexes into tallies. They do not match the probe's Category, where 2 covers both classified
// types.
enum Tally { NoDischarge = 0, Corona = 1, AlongSurface = 2, Suspension = 3 };

// Seven of each eight samples summed: the sum leaves out the first of each group.
void decimate(const float* in, float* out, int count)
{
    for (int i = 0; i < count; ++i)
        out[i] = QALBlas::Sum(in + 8 * i, 8);
}

// Open when the peak stands far enough above the RMS; the louder the peak,
// the smaller the distance it needs. NaN fails every comparison.
bool gateOpen(float peak, float rms)
{
    // A peak of 0.001 gives 60 and needs a distance of 7.5, so the RMS must lie below 52.5; a peak
    // of 0.0001 gives 40 and needs 15. Silence makes both levels minus infinity, whose difference
    // is NaN, and the gate stays closed.
    const float p = 20.0f * std::log10(peak) + 120.0f;
    const float q = 20.0f * std::log10(rms) + 120.0f;
    const float need = p < 42.0f ? 15.0f
        : p < 45.0f              ? 13.5f
        : p < 48.0f              ? 12.0f
        : p < 51.0f              ? 10.5f
        : p < 54.0f              ? 9.0f
                                 : 7.5f;
    return p - q > need;
}

} // namespace

class QALPrpdProcessPrivate
{
public:
    explicit QALPrpdProcessPrivate(const char* folder);
    ~QALPrpdProcessPrivate();

    bool processWindow(const ModeConstants& m, float* frame, PddType& type);
    void releaseTransforms();

    std::mutex settingsLock;
    PddMode mode = PddMode50Hz;

    // Three high-pass pairs; only the one that the band selection picks runs.
    std::vector<QALFilter> filters;
    bool bandSelection = true;
    int selectionFrequency = 40000;
    std::vector<float> feedScratch = std::vector<float>(kFeedChunk);

    // Every sample sits at its ring position in both halves, so the newest
    // 480000 samples always end contiguously at the second write position.
    std::mutex bufferLock;
    std::vector<float> ring = std::vector<float>(2 * QALPrpdProcess::kRingLength, 0.0f);
    int writePos = 0;
    uint64_t sampleCount = 0;

    std::vector<float> window = std::vector<float>(kMaxWindow);
    std::vector<float> decimated = std::vector<float>(kMaxWindow / 8);
    std::vector<float> frame = std::vector<float>(kMaxFrame, 0.0f);

    // Phases in decimated points. target is the last chosen peak position, tracked follows it in
    // limited steps and sets the frame start, and slow is a running mean of target that decides
    // when tracked may jump by a cycle or half of one.
    float target = 0.0f;
    float tracked = 0.0f;
    float slow = 0.0f;
    int frameStart = 0;
    int countdown = 0;

    float rms = 0.0f;
    float peak = 0.0f;
    float f1 = 0.0f;
    float f2 = 0.0f;
    int tallies[4] = {0, 0, 0, 0};
    int lastCategory = -1;
    PrpdFrameResult result{};

    std::string modelFolder;
    QALPrpdClassifier classifier;
    QALPrpdClassifier::CycleStats stats;

    // Both plans are bound to these two arrays, which must therefore outlive them.
    fftwf_complex* fftIn = nullptr;
    fftwf_complex* fftOut = nullptr;
    fftwf_plan plan2400 = nullptr;
    fftwf_plan plan2000 = nullptr;
    std::vector<float> power = std::vector<float>(kMaxFrame / 2);
};

QALPrpdProcessPrivate::QALPrpdProcessPrivate(const char* folder) : modelFolder(folder ? folder : "")
{
    result.coronaType = 1;
    result.alongSurfaceType = 2;
    result.suspensionType = 3;

    filters.reserve(6);
    // FeedAudio relies on this order when it indexes the pairs. The two filters of a pair share
    // coefficients but need separate states, since the second works on the output of the first.
    for (float f0 : {25000.0f, 10000.0f, 2000.0f}) {
        const IIRCoef_t coef = QALIIRDesigner::createHighPass(f0, 0.707f, 1.0f, kSampleRate);
        filters.emplace_back(coef);
        filters.emplace_back(coef);
    }
    for (QALFilter& f : filters)
        f.reset();

    fftIn = static_cast<fftwf_complex*>(fftwf_malloc(sizeof(fftwf_complex) * kMaxFrame));
    fftOut = static_cast<fftwf_complex*>(fftwf_malloc(sizeof(fftwf_complex) * kMaxFrame));
    if (fftIn && fftOut) {
        // FFTW's planner is not thread-safe, so creating and destroying plans goes through one
        // shared lock; executing a plan does not need it.
        std::lock_guard<std::mutex> planner(qal_fftw_planner_lock());
        plan2400 = fftwf_plan_dft_1d(2400, fftIn, fftOut, FFTW_FORWARD, FFTW_ESTIMATE);
        plan2000 = fftwf_plan_dft_1d(2000, fftIn, fftOut, FFTW_FORWARD, FFTW_ESTIMATE);
    }
    // The destructor does not run when the constructor throws, so whatever was obtained so far has
    // to be released here.
    if (!plan2400 || !plan2000) {
        releaseTransforms();
        throw std::bad_alloc();
    }

    classifier.loadModels(modelFolder);
}

QALPrpdProcessPrivate::~QALPrpdProcessPrivate()
{
    releaseTransforms();
}

// Must cope with a half-built state, because the constructor calls it on failure: null plans are
// skipped, and the pointers end up null.
void QALPrpdProcessPrivate::releaseTransforms()
{
    {
        std::lock_guard<std::mutex> planner(qal_fftw_planner_lock());
        if (plan2400)
            fftwf_destroy_plan(plan2400);
        if (plan2000)
            fftwf_destroy_plan(plan2000);
    }
    plan2400 = plan2000 = nullptr;
    fftwf_free(fftIn);
    fftwf_free(fftOut);
    fftIn = fftOut = nullptr;
}

QALPrpdProcess::QALPrpdProcess(const char* modelFolder) : d(new QALPrpdProcessPrivate(modelFolder)) {}

QALPrpdProcess::~QALPrpdProcess()
{
    delete d;
}

void QALPrpdProcess::setPddMode(PddMode mode)
{
    std::lock_guard<std::mutex> lock(d->settingsLock);
    // Other values would mix a 60 Hz window with 50 Hz frames.
    d->mode = mode == PddMode60Hz ? PddMode60Hz : PddMode50Hz;
}

PddMode QALPrpdProcess::getPddMode() const
{
    std::lock_guard<std::mutex> lock(d->settingsLock);
    return d->mode;
}

int QALPrpdProcess::pageLength() const
{
    return getPddMode() == PddMode60Hz ? k60Hz.page : k50Hz.page;
}

void QALPrpdProcess::FeedAudio(float* samples, int n)
{
    if (!samples || n <= 0)
        return;
    int pair = 0; // 25 kHz
    if (d->bandSelection) {
        if (d->selectionFrequency <= 8000)
            pair = 2;
        else if (d->selectionFrequency <= 20000)
            pair = 1;
    }
    QALFilter& first = d->filters[static_cast<size_t>(2 * pair)];
    QALFilter& second = d->filters[static_cast<size_t>(2 * pair + 1)];
    // The filter states carry over, so a long block runs in chunks.
    for (int done = 0; done < n;) {
        // A block of 10000 samples runs as 4096, 4096 and 1808.
        const int count = std::min(kFeedChunk, n - done);
        float* scratch = d->feedScratch.data();
        first.filter(samples + done, scratch, count);
        second.filter(scratch, scratch, count);
        audioInput(scratch, count);
        done += count;
    }
}

void QALPrpdProcess::audioInput(float* samples, int n)
{
    if (!samples || n <= 0)
        return;
    constexpr int L = kRingLength;
    std::lock_guard<std::mutex> lock(d->bufferLock);
    float* ring = d->ring.data();
    auto put = [&](const float* src, int count) {
        std::memcpy(ring + d->writePos, src, sizeof(float) * static_cast<size_t>(count));
        std::memcpy(ring + L + d->writePos, src, sizeof(float) * static_cast<size_t>(count));
        d->writePos += count;
    };
    // Blocks longer than the ring are written piece by piece: only the
    // newest samples stay, as if the block had come in smaller ones.
    for (int done = 0; done < n;) {
        const int piece = std::min(L, n - done);
        const float* src = samples + done;
        // put must not cross the end of a half. With writePos at 479000, a piece of 4096 is split
        // into 1000 samples before the end and 3096 at the start. A piece ending exactly on the
        // boundary leaves writePos at L; the next one then writes an empty head and starts over at
        // 0.
        if (d->writePos + piece > L) {
            const int head = L - d->writePos;
            put(src, head);
            d->writePos = 0;
            put(src + head, piece - head);
        } else {
            put(src, piece);
        }
        done += piece;
    }
    // Counts everything since the last reset, not what the ring holds: processWindow derives the
    // window phase from it, so each sample must be counted exactly once.
    d->sampleCount += static_cast<uint64_t>(n);
}

bool QALPrpdProcess::getPdd(float* frame, PddType& type)
{
    const PddMode mode = getPddMode();
    const ModeConstants& m = mode == PddMode50Hz ? k50Hz : k60Hz;
    {
        std::lock_guard<std::mutex> lock(d->bufferLock);
        // A window takes about 0.63 s of audio at 50 Hz and 0.53 s at 60 Hz. Until that much has
        // arrived the frame is left untouched.
        if (d->sampleCount < static_cast<uint64_t>(m.window))
            return false;
    }
    return mode == PddMode50Hz ? processPdd50Hz(frame, type) : processPdd60Hz(frame, type);
}

bool QALPrpdProcess::processPdd50Hz(float* frame, PddType& type)
{
    return d->processWindow(k50Hz, frame, type);
}

bool QALPrpdProcess::processPdd60Hz(float* frame, PddType& type)
{
    return d->processWindow(k60Hz, frame, type);
}

bool QALPrpdProcess::checkPeak(float peak, float rms)
{
    return gateOpen(peak, rms);
}

void QALPrpdProcess::getPddData(float* in, float* out, int count)
{
    decimate(in, out, count);
}

bool QALPrpdProcessPrivate::processWindow(const ModeConstants& m, float* out, PddType& type)
{
    type = PddTypeNone;
    {
        std::lock_guard<std::mutex> lock(bufferLock);
        // Every window starts at the same phase of the three-cycle period and
        // ends r + 1 samples before the newest one.
        const uint64_t r = sampleCount % static_cast<uint64_t>(m.align);
        // With 100000 samples at 50 Hz, r is 2080 and the window starts at sample 37375, that is
        // 97920 - 60545. The start moves on only when the count reaches the next multiple of 5760;
        // updates before that see the same samples again.
        const size_t newestEnd = static_cast<size_t>(QALPrpdProcess::kRingLength + writePos);
        const float* src = ring.data() + newestEnd - static_cast<size_t>(m.back) - static_cast<size_t>(r);
        // The rectified copy is taken under the lock so that feeding waits for no more than this
        // loop; the rest works on the copy.
        for (int i = 0; i < m.window; ++i)
            window[static_cast<size_t>(i)] = std::fabs(src[i]);
    }

    const float level = QALBlas::Rms(window.data(), m.levelSpan, false);
    // Rises at once but falls by half the distance: from 0.4, a level of 0.2 gives 0.3, while a
    // level of 0.5 gives 0.5. A stored value that is not finite is replaced rather than averaged
    // on.
    rms = std::isfinite(rms) && rms > level ? (level + rms) * 0.5f : level;
    peak = std::min(QALBlas::findMax(window.data(), m.levelSpan), 1.0f);

    const int points = m.decimated();
    const int P = m.page;
    float* dec = decimated.data();
    decimate(window.data(), dec, points);

    // Gate and phase tracking.
    const bool open = gateOpen(peak, rms);
    // A closed gate keeps the target and clears the countdown, so the next open window searches at
    // once. After a search the following four open windows reuse its target.
    if (!open) {
        countdown = 0;
    } else if (countdown > 0) {
        --countdown;
    } else {
        int maxima[4];
        // The index of the maximum within each of the first four cycles is wanted here, not its
        // value.
        for (int j = 0; j < 4; ++j)
            QALBlas::findMax(dec + j * P, P, maxima[j]);
        std::sort(maxima, maxima + 4);
        // Maxima of 10, 12, 15 and 230 spread too far, so with a target of 20 the nearest one, 15,
        // is taken. Maxima of 100, 104, 110 and 120 agree well enough, and the largest, 120, is
        // taken.
        if (maxima[3] - maxima[0] > kSpreadLimit) {
            int best = maxima[0];
            for (int j = 1; j < 4; ++j) {
                if (std::fabs(static_cast<float>(maxima[j]) - target) < std::fabs(static_cast<float>(best) - target))
                    best = maxima[j];
            }
            target = static_cast<float>(best);
        } else {
            target = static_cast<float>(maxima[3]);
        }
        countdown = 4;
    }

    if (std::fabs(tracked - target) < m.nearDist) {
        // Moves by an eighth of the distance, cut to whole points: from 40 towards 100 it goes to
        // 47. Differences below 8 points give a step of 0, so small jitter does not move the
        // frame.
        tracked = tracked + static_cast<float>(static_cast<int>(target - tracked) / 8);
    } else if (std::fabs(tracked - slow) > m.nearDist) {
        // Phase is cyclic, so a target far away in points may be close across the cycle border. At
        // 50 Hz with tracked 20, slow 190 and target 230, the distance of 170 calls for the full
        // jump to 260, and a quarter of the way to the target gives 252.5.
        const float jump = std::fabs(tracked - slow) > m.farDist ? m.fullJump : m.halfJump;
        tracked = tracked > slow ? tracked - jump : tracked + jump;
        tracked = tracked + (target - tracked) * 0.25f;
    }
    // Updated after the jump test, which thus compares tracked with the mean of earlier targets.
    slow = static_cast<float>(0.3 * target + 0.7 * slow);

    const int l = static_cast<int>(tracked);
    const int o = m.startOffset;
    // Puts the tracked phase startOffset points into each row. At 50 Hz a phase of 100 starts the
    // frame at 46, and a phase of 30, which would start before the data, moves on by one cycle to
    // 216.
    frameStart = l > o ? (l - o) % P : l - o + P;
    // The tracking keeps the start within a cycle or two; the frame must
    // never read past the decimated points whatever the phase did.
    frameStart = std::clamp(frameStart, 0, points - 3 * QALPrpdProcess::kPageNumber * P);

    // Each row adds three successive cycles point by point, so what repeats with the grid builds
    // up. Row 0 takes cycles 0 to 2, row 1 cycles 3 to 5, and so on; out must hold m.frame()
    // values.
    for (int page = 0; page < QALPrpdProcess::kPageNumber; ++page) {
        const float* base = dec + frameStart + 3 * page * P;
        float* dst = out + page * P;
        for (int x = 0; x < P; ++x)
            dst[x] = base[x] + base[P + x] + base[2 * P + x];
    }
    return true;
}

bool QALPrpdProcess::updatePdd()
{
    PddType type = PddTypeNone;
    // Without enough samples the frame keeps its earlier content, zeros at first. F1 and F2 are
    // still computed from it below, but nothing is tallied.
    const bool ok = getPdd(d->frame.data(), type);

    const int N = getPddMode() == PddMode60Hz ? k60Hz.frame() : k50Hz.frame();
    // Also zeroes the imaginary parts, which the loop below does not write.
    std::memset(d->fftIn, 0, sizeof(fftwf_complex) * kMaxFrame);
    for (int i = 0; i < N; ++i)
        d->fftIn[i][0] = d->frame[static_cast<size_t>(i)];
    fftwf_execute(N == 2000 ? d->plan2000 : d->plan2400);
    float* power = d->power.data();
    for (int k = 0; k < N / 2; ++k)
        power[k] = d->fftOut[k][0] * d->fftOut[k][0] + d->fftOut[k][1] * d->fftOut[k][1];
    float total = 0.0f;
    // Bin 0 is left out: the frame sums absolute values, so its mean would swamp the other bins.
    for (int k = 1; k < N / 2; ++k)
        total += power[k];

    // Bins 10 and 20 are once and twice per grid cycle: the frame holds 10.
    if (!std::isinf(power[10]) && !std::isnan(power[10])) {
        // If bin 10 is infinite or NaN, both values stay as they were.
        d->f1 = std::sqrt(power[10]) / static_cast<float>(8 * N);
        d->f2 = std::sqrt(power[20]) / static_cast<float>(8 * N);
    }
    d->lastCategory = -1;
    if (!ok)
        return false;

    // Bins 10 to 80 are the first eight multiples of the grid frequency.
    float harmonics = 0.0f;
    for (int i = 1; i <= 8; ++i)
        harmonics += power[10 * i];
    const double limit = 0.05 * static_cast<double>(total);
    // With a total of 100, the harmonics must exceed 25 and bin 10 or bin 20 must exceed 5. An
    // all-zero frame makes the ratio NaN, which passes the first test, but then neither bin
    // exceeds a limit of 0 and it still counts as no discharge.
    const bool noDischarge = !std::isfinite(d->f1) || !std::isfinite(d->f2) || harmonics / total <= 0.25f
        || !(static_cast<double>(power[10]) > limit || static_cast<double>(power[20]) > limit);
    if (noDischarge) {
        d->lastCategory = QALPrpdProcessProbe::NoDischarge;
        ++d->tallies[NoDischarge];
    } else if (d->f1 > d->f2) {
        d->lastCategory = QALPrpdProcessProbe::Corona;
        ++d->tallies[Corona];
    } else {
        // Equal strengths end up here too. calculateFeatures has to run first, because
        // checkPddType reads the stats it stores.
        d->lastCategory = QALPrpdProcessProbe::Classified;
        calculateFeatures();
        checkPddType();
    }

    const int n = d->tallies[0] + d->tallies[1] + d->tallies[2] + d->tallies[3];
    // The 26th tallied frame completes a batch; until the next one is complete the old percentages
    // stay. Frames without discharge count in n, so the three may add up to less than 100: 13
    // corona frames of 26 give 50.
    if (n > 25) {
        d->result.coronaPercent = static_cast<float>(d->tallies[Corona] * 100) / static_cast<float>(n);
        d->result.alongSurfacePercent = static_cast<float>(d->tallies[AlongSurface] * 100) / static_cast<float>(n);
        d->result.suspensionPercent = static_cast<float>(d->tallies[Suspension] * 100) / static_cast<float>(n);
        d->result.coronaType = 1;
        d->result.alongSurfaceType = 2;
        d->result.suspensionType = 3;
        std::fill(std::begin(d->tallies), std::end(d->tallies), 0);
    }
    return true;
}

void QALPrpdProcess::resetResult()
{
    {
        std::lock_guard<std::mutex> lock(d->bufferLock);
        // Cleared, not only rewound: the first windows after a reset reach
        // back before the first new sample and must not see older audio.
        std::fill(d->ring.begin(), d->ring.end(), 0.0f);
        d->writePos = 0;
        d->sampleCount = 0;
    }
    // Mode, models and the last frame survive a reset; tallies, percentages, levels and tracking
    // start from zero.
    std::fill(std::begin(d->tallies), std::end(d->tallies), 0);
    d->result.coronaPercent = 0.0f;
    d->result.alongSurfacePercent = 0.0f;
    d->result.suspensionPercent = 0.0f;
    d->target = d->tracked = d->slow = 0.0f;
    d->frameStart = 0;
    d->countdown = 0;
    d->rms = d->peak = d->f1 = d->f2 = 0.0f;
    // Without this the filters would carry the tail of the old audio into the cleared ring.
    for (QALFilter& f : d->filters)
        f.reset();
}

PrpdFrameResult QALPrpdProcess::getPddFrameData(float* dst, int dstLen)
{
    const int N = getPddMode() == PddMode60Hz ? k60Hz.frame() : k50Hz.frame();
    // A null or too short dst gets nothing, not a partial frame; the levels and percentages are
    // returned either way.
    if (dst && dstLen >= N)
        std::memcpy(dst, d->frame.data(), sizeof(float) * static_cast<size_t>(N));
    PrpdFrameResult r = d->result;
    r.F1 = d->f1;
    r.F2 = d->f2;
    r.RMS = d->rms;
    r.Peak = d->peak;
    return r;
}

void QALPrpdProcess::calculateFeatures()
{
    // A 60 Hz frame holds cycles of 200 points, not 240.
    const int cycle = getPddMode() == PddMode60Hz ? k60Hz.page : k50Hz.page;
    d->stats = QALPrpdClassifier::cycleStats(d->frame.data(), cycle);
}

void QALPrpdProcess::checkPddType()
{
    if (d->classifier.classify(d->stats.features) == QALPrpdClassifier::Suspension)
        ++d->tallies[Suspension];
    else
        ++d->tallies[AlongSurface];
}

float QALPrpdProcess::RBF(float* x, float* sv, float gamma, int n)
{
    return QALSvmModel::rbf(x, sv, gamma, n);
}

int QALPrpdProcessProbe::lastCategory(const QALPrpdProcess& p)
{
    return p.d->lastCategory;
}

const float* QALPrpdProcessProbe::frame(const QALPrpdProcess& p)
{
    // Points into the analyser: valid while it lives, with contents that change when an update
    // makes a frame.
    return p.d->frame.data();
}

float QALPrpdProcessProbe::trackedPhase(const QALPrpdProcess& p)
{
    return p.d->tracked;
}
