/*
 * Runs the acoustic camera's processing on one audio frame at a time: heat maps, an extra map,
 * picked-up audio and the level at a point. init() loads the configuration, builds the processing
 * objects and sets cfg()->ready last; the read methods refuse work until then. A frame is copied
 * into a buffer of its own kind and handed to the matching object together with the shared
 * frequency bands. doaLock covers the beamformer, the distance object and the program number,
 * cordinateLock the image-correction table, pickupLock the pickup object. Where doaLock and
 * cordinateLock are both needed, doaLock is taken first; keep that order, or two threads can
 * deadlock.
 */
#include "QALDoa5/kernel/qaldoakernel.h"

#include <chrono>
#include <cmath>
#include <fcntl.h>
#include <unistd.h>

#include "QALDoa5/kernel/qaldoadistance.h"
#include "QALDoa5/kernel/qaldoaextra.h"
#include "QALDoa5/kernel/qaldoafreqbands.h"
#include "QALDoa5/kernel/qaldoapickup.h"
#include "QALDoa5/kernel/qaldoaquantizev3.h"
#include "QALDoa5/kernel/qaldoaquantizev4.h"
#include "QALDoa5/qaldoalogging.h"
#include "kernel/qaldoageometry.h"
#include "kernel/qaldoakernel_p.h"

// A macro rather than a function, so that file, line and function name are those of the place that
// logs.
#define KLOG() QALMessage(__FILE__, __LINE__, __PRETTY_FUNCTION__).debug()

namespace {

constexpr const char* kVersion = "5.0.0.4";

// The codes 53 and 54 stand for process 3 and 4 of V5. getDoaProgram() holds the reverse mapping,
// so a new program needs a case in both.
int codeOf(DOAProgarm p)
{
    switch (p) {
    case DOA_PROGRAM_V4:
        return 4;
    case DOA_PROGRAM_V5_PROCESS3:
        return 53;
    case DOA_PROGRAM_V5_PROCESS4:
        return 54;
    default:
        return 3;
    }
}

// The steady clock keeps the measured time right when the system clock is set meanwhile.
double msSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

// Returns a beamformer that already carries the current window and mode flags, or nullptr when
// doaInit() fails. The caller owns it. Settings the user made earlier are replayed here, which is
// how they survive a change of program.
IQALDoaQuantize* QALDoaKernelPrivate::createBeamformer(int doaVersion)
{
    IQALDoaQuantize* q = qalDoaGridded(doaVersion) ? static_cast<IQALDoaQuantize*>(new QALDoaQuantizeV4)
                                              : static_cast<IQALDoaQuantize*>(new QALDoaQuantizeV3);
    if (!q->doaInit(cfg())) {
        delete q;
        return nullptr;
    }
    q->setFocusRadiusMode(focusRadius);
    q->setSpectrumSelf(spectrumSelf);
    // The sizes differ while no window is stored, as during init(), which clears doaWindow first;
    // the window is then set by setFFTWindow_doa() afterwards.
    if (int(doaWindow.size()) == frameSize)
        q->updateFFTWin(doaWindow.data(), frameSize);
    return q;
}

// Takes cordinateLock itself, so it must not be called with that lock held. Without image
// correction the point passes through unchanged and no lock is taken.
fpoint2d QALDoaKernelPrivate::correctedPoint(fpoint2d p)
{
    if (cfg()->imageCorrectionFlag != 1)
        return p;
    std::lock_guard<std::mutex> guard(cordinateLock);
    return DoPointCorCod2D(p);
}

// Call with doaLock held: doaVersion decides which grid the cell belongs to. The correction comes
// first, because the shown map has already been remapped, and only then is the rotation applied.
// If the conversion writes nothing, the corrected point is what remains in g.
fpoint2d QALDoaKernelPrivate::gridCellOf(fpoint2d mapPoint)
{
    const fpoint2d p = correctedPoint(mapPoint);
    const int R = cfg()->imgRows;
    const int C = cfg()->imgCols;
    fpoint2d g = p;
    qalDoaShownCell(cfg()->rotateMode, qalDoaGridded(cfg()->doaVersion), R, C, p.row, p.col, &g.row, &g.col);
    return g;
}

// Each pointer is cleared after its delete, so a second call, such as the destructor's after a
// failed init(), frees nothing twice.
void QALDoaKernelPrivate::releaseObjects()
{
    delete pickup;
    pickup = nullptr;
    delete doaQuantize;
    doaQuantize = nullptr;
    delete distance;
    distance = nullptr;
    releaseFrames();
    delete doaExtra;
    doaExtra = nullptr;
    delete bands;
    bands = nullptr;
}

QALDoaKernel::QALDoaKernel() : d(new QALDoaKernelPrivate)
{
}

// releaseObjects() has to run first: the destructor of the private class frees only the frame
// buffers, not the processing objects.
QALDoaKernel::~QALDoaKernel()
{
    d->releaseObjects();
    delete d;
}

// Returns false both on failure and when already initialised. ready stays unset on the failing
// paths, so init() can be tried again with another configuration.
bool QALDoaKernel::init(const char* iniPath)
{
    KLOG() << "doakernel init: start";
    const auto start = std::chrono::steady_clock::now();
    if (d->cfg()->ready == 1) {
        KLOG() << "doakernel init: already initialised";
        return false;
    }
    // Clears whatever an earlier attempt may have left before the pointers are assigned anew.
    d->releaseObjects();
    switch (d->config.load(iniPath)) {
    case QALDoaCamConfig::Status::Ok:
        break;
    case QALDoaCamConfig::Status::FileMissing:
        KLOG() << "doakernel init: config file is not exist" << (iniPath ? iniPath : "");
        return false;
    case QALDoaCamConfig::Status::LoadFailed:
        KLOG() << "doakernel init: load config file failed" << iniPath;
        return false;
    case QALDoaCamConfig::Status::BadSampleRate:
        KLOG() << "doakernel init: sampleRate error" << d->cfg()->sampleRate;
        return false;
    case QALDoaCamConfig::Status::BadChannelCount:
        KLOG() << "please set correct mic number!!!";
        return false;
    case QALDoaCamConfig::Status::BadGeometry:
        KLOG() << "doakernel init: config rejected:" << d->config.error().c_str();
        return false;
    }
    KLOG() << "doakernel init: read mic info success";
    StCamCfg* c = d->cfg();
    d->channels = c->channelNum;
    d->sampleRate = c->sampleRate;
    d->frameSize = c->frameSize;
    // A window kept from before could have the right length by chance and be applied by
    // createBeamformer().
    d->doaWindow.clear();

    d->doaQuantize = d->createBeamformer(c->doaVersion);
    d->doaExtra = new QALDoaExtra;
    bool ok = d->doaQuantize && d->doaExtra->doaInit(c);
    d->bands = new QALDoaFreqBands(d->frameSize, d->sampleRate);
    d->bands->updateBands({{20000, 40000, 1}});
    d->pickup = new QALDoaPickup;
    d->distance = new QALDoaDistance;
    // The && chain stops at the first failure, so later steps are not run on a half-built set; the
    // cleanup below deletes what was created.
    ok = ok && d->pickup->initPickup(c) && d->distance->initDistance(c);
    ok = ok && d->allocateFrames(d->channels, d->frameSize, c->imgRows, c->imgCols);
    if (!ok) {
        KLOG() << "doakernel init: not enough memory for the configuration";
        d->releaseObjects();
        return false;
    }
    // Must follow allocateFrames(): the generators write into cordinateGrid and return without
    // doing anything when it is missing.
    d->generateCordinateFor(c->doaVersion);
    // The setters work before ready is set, since they test only for their object. This call also
    // fills doaWindow for later program changes.
    setFFTWindow_doa(Tukey, 0.0f, 0.0f, 0.2f);
    setFFTWindow_pickup(Hann, 0.0f, 0.0f, 1.0f);
    // The extra map has no setter of its own here, so it gets its Hann window directly.
    QALFFTWindow hann(d->frameSize, Hann, 0.0f, 0.0f, 1.0f);
    d->doaExtra->updateFFTWin(hann.data()->data, hann.winLength());

    KLOG() << "doakernel init: init doa handle success";
    KLOG() << "doakernel init: init finish, result: success, use time(ms):" << float(msSince(start));
    KLOG() << "doa library version:" << kVersion;
    const char* name = nullptr;
    switch (c->doaVersion) {
    case 3:
        name = "doa program: 3";
        break;
    case 4:
        name = "doa program: 4";
        break;
    case 53:
        name = "doa program: 5 process 3";
        break;
    case 54:
        name = "doa program: 5 process 4";
        break;
    default:
        break;
    }
    if (name && c->focusDistanceEn)
        KLOG() << (std::string(name) + ", focusDis =").c_str() << c->focusDistance;
    else if (name)
        KLOG() << name;
    // Set last, because the read methods take ready == 1 as proof that the objects and buffers
    // exist.
    c->ready = 1;
    KLOG() << "doa init: success";
    return true;
}

// The heat map must have exactly imgRows x imgCols cells; a null spectrum just skips that output.
// The other two overloads call this one first and then add their own result.
bool QALDoaKernel::readHeatMap(mat2d_fp32* audio, mat2d_fp32* heatMap, vec_fp32* spectrum, int channel)
{
    StCamCfg* c = d->cfg();
    if (c->ready != 1 || !audio || !d->audioFits(audio) || !heatMap || !heatMap->data || heatMap->rows != c->imgRows
        || heatMap->cols != c->imgCols)
        return false;
    d->pushDoaAudioFrame(audio);
    bool ok;
    {
        std::lock_guard<std::mutex> guard(d->doaLock);
        if (!d->doaQuantize)
            return false;
        // The remap reads cells other than the one it writes, so it needs a separate source: the
        // beamformer fills rawHeatMap and DoCodCor2D() writes heatMap from it. cordinateLock keeps
        // updateCordinateMat() from rewriting the table halfway through.
        if (c->imageCorrectionFlag == 1) {
            ok = d->doaQuantize->executeDOA(d->doaFrame, *d->bands, d->rawHeatMap);
            std::lock_guard<std::mutex> table(d->cordinateLock);
            if (ok)
                d->DoCodCor2D(d->rawHeatMap, heatMap);
        } else {
            ok = d->doaQuantize->executeDOA(d->doaFrame, *d->bands, heatMap);
        }
        // Still under doaLock, so that the spectrum comes from the beamformer that has just run
        // and not from one switched in since.
        if (ok && spectrum)
            d->doaQuantize->powerSpec(spectrum, channel);
    }
    return ok;
}

// The inner call has released doaLock by the time it returns; std::mutex is not recursive, so it
// could not be held across that call. The target is passed on as a corrected map point, not as a
// beamformer grid cell.
bool QALDoaKernel::readHeatMap(mat2d_fp32* audio, mat2d_fp32* heatMap, fpoint2d target, float& distance,
                               vec_fp32* spectrum, int channel)
{
    if (!readHeatMap(audio, heatMap, spectrum, channel))
        return false;
    const fpoint2d point = d->correctedPoint(target);
    std::lock_guard<std::mutex> guard(d->doaLock);
    if (d->doaQuantize && d->distance)
        d->distance->executeDoa(d->doaQuantize->getFFTMean(), *d->bands, point, distance);
    return true;
}

// Unlike the distance overload, this one asks the beamformer about one of its own cells, hence
// gridCellOf() instead of correctedPoint().
bool QALDoaKernel::readHeatMap(mat2d_fp32* audio, mat2d_fp32* heatMap, fpoint2d target, int& lowFreq, int& highFreq,
                               float& level, vec_fp32* spectrum, int channel)
{
    if (!readHeatMap(audio, heatMap, spectrum, channel))
        return false;
    // The grid follows the program: read it under the lock that switches it.
    std::lock_guard<std::mutex> guard(d->doaLock);
    const fpoint2d cell = d->gridCellOf(target);
    if (d->doaQuantize)
        d->doaQuantize->findTargetFreqRange(cell, *d->bands, lowFreq, highFreq, level);
    return true;
}

// Works on extraFrame and doaExtra, which setDoaProgram() does not replace, so no doaLock is
// needed and a running heat map does not hold it up.
bool QALDoaKernel::readHeatMapExtra(mat2d_fp32* audio, mat2d_fp32* extraMap)
{
    StCamCfg* c = d->cfg();
    if (c->ready != 1 || !audio || !d->audioFits(audio) || !extraMap)
        return false;
    d->pushExtraAudioFrame(audio);
    return d->doaExtra->executeDOA(d->extraFrame, *d->bands, extraMap);
}

// out needs room for at least frameSize samples, the length audioRecoverLength() reports.
bool QALDoaKernel::readPickedUpAudio(mat2d_fp32* audio, vec_fp32* out, fpoint2d)
{
    if (d->cfg()->ready != 1 || !audio || !d->audioFits(audio) || !out || !out->data || out->len < d->frameSize)
        return false;
    mat2d_fp32* newest = d->pushPickUpAudioFrame(audio);
    std::lock_guard<std::mutex> guard(d->pickupLock);
    return d->pickup->executePickup(newest, *d->bands, out);
}

// The result keeps the caller's own row and column; the corrected point serves only for the
// lookup. value is 0 when the kernel is not ready.
fpoint2d QALDoaKernel::getPaWithTarget(fpoint2d point)
{
    fpoint2d result = point;
    result.value = 0.0f;
    if (d->cfg()->ready != 1)
        return result;
    const fpoint2d handed = d->correctedPoint(point);
    std::lock_guard<std::mutex> guard(d->doaLock);
    if (d->doaQuantize)
        result.value = d->doaQuantize->getPaWithTarget(handed, *d->bands);
    return result;
}

// Switches the beamformer as a transaction: everything new is built first, and the members are
// replaced only once nothing can fail any more. doaLock is held throughout, so heat-map calls wait
// until the switch is over.
void QALDoaKernel::setDoaProgram(DOAProgarm p)
{
    // The range test also guards the two text tables below, which are indexed by p and have four
    // entries each.
    StCamCfg* c = d->cfg();
    if (c->ready != 1 || int(p) < 0 || int(p) > 3)
        return;
    static const char* const startText[4] = {"start set doa program v3", "start set doa program v4",
                                              "start set doa program v5 process 3",
                                              "start set doa program v5 process 4"};
    static const char* const doneText[4] = {"set doa program v3 ok", "set doa program v4 ok",
                                            "start set doa program v5 process 3 ok",
                                            "start set doa program v5 process 4 ok"};
    const int code = codeOf(p);
    if (p == DOA_PROGRAM_V3)
        KLOG() << "QALDoaKernel::setDoaProgram" << startText[0];
    // The program is read and written under the one lock of the beamformer.
    std::lock_guard<std::mutex> guard(d->doaLock);
    if (c->doaVersion == code)
        return;
    if (p != DOA_PROGRAM_V3)
        KLOG() << "QALDoaKernel::setDoaProgram" << startText[p];
    const int previous = c->doaVersion;
    // Set before anything is built, because doaInit() and initDistance() are handed this
    // configuration. The failure path puts the previous number back.
    c->doaVersion = code;
    // The new one is made before the old one goes: a switch that fails keeps
    // the working beamformer instead of leaving none.
    IQALDoaQuantize* made = d->createBeamformer(code);
    // The distance grid follows the directions the new program shows.
    QALDoaDistance* distance = nullptr;
    // Rebuilt only when the kind of grid changes; between two programs of the same kind the
    // present distance object stays in use.
    if (made && qalDoaGridded(code) != qalDoaGridded(previous)) {
        distance = new QALDoaDistance;
        if (!distance->initDistance(c)) {
            delete distance;
            distance = nullptr;
            delete made;
            made = nullptr;
        }
    }
    if (!made) {
        c->doaVersion = previous;
        KLOG() << "QALDoaKernel::setDoaProgram failed, kept" << previous;
        return;
    }
    // Deleting here is possible because the users of the old beamformer hold doaLock while they
    // call it.
    delete d->doaQuantize;
    d->doaQuantize = made;
    if (distance) {
        delete d->distance;
        d->distance = distance;
    }
    {
        // The two table formulas differ by program, so the table has to be rebuilt to match.
        std::lock_guard<std::mutex> table(d->cordinateLock);
        d->generateCordinateFor(code);
    }
    KLOG() << "QALDoaKernel::setDoaProgram" << doneText[p];
}

// Reverse of codeOf(); a number without a case of its own reads as V3.
DOAProgarm QALDoaKernel::getDoaProgram()
{
    int version = 0;
    {
        std::lock_guard<std::mutex> guard(d->doaLock);
        version = d->cfg()->doaVersion;
    }
    switch (version) {
    case 4:
        return DOA_PROGRAM_V4;
    case 53:
        return DOA_PROGRAM_V5_PROCESS3;
    case 54:
        return DOA_PROGRAM_V5_PROCESS4;
    default:
        return DOA_PROGRAM_V3;
    }
}

// Distance and switch are stored separately: (2.0, false) remembers 2.0 with the focus off, while
// a NaN or negative distance with false changes only the switch.
void QALDoaKernel::setFocusDis(float distance, bool enable)
{
    StCamCfg* c = d->cfg();
    const bool usable = distance > 0.0f && std::isfinite(distance);
    // Switching the focus off needs no distance: (0, false) turns it off
    // and keeps the last one.
    if (c->ready != 1 || (enable && !usable))
        return;
    std::lock_guard<std::mutex> guard(d->doaLock);
    if (usable)
        c->focusDistance = distance;
    c->focusDistanceEn = enable;
    const auto start = std::chrono::steady_clock::now();
    // focusDisUpdate() takes no arguments, so the configuration must hold the new values before
    // this point.
    if (auto* v3 = dynamic_cast<QALDoaQuantizeV3*>(d->doaQuantize))
        v3->focusDisUpdate();
    else if (auto* v4 = dynamic_cast<QALDoaQuantizeV4*>(d->doaQuantize))
        v4->focusDisUpdate();
    else
        return;
    KLOG() << "doakernel setFocusDis: TargetDistance =" << distance << (enable ? "ENABLE" : "DISABLE")
           << " use time(ms)" << int(msSince(start));
}

float QALDoaKernel::getFocusDis()
{
    return d->cfg()->focusDistance;
}

bool QALDoaKernel::getFocusDisEn()
{
    return d->cfg()->focusDistanceEn;
}

// A copy is kept in doaWindow because win ends with this call and createBeamformer() needs the
// values again at the next program change.
void QALDoaKernel::setFFTWindow_doa(FFTWindowType type, float p1, float p2, float p3)
{
    QALFFTWindow win(d->frameSize, type, p1, p2, p3);
    std::lock_guard<std::mutex> guard(d->doaLock);
    if (!d->doaQuantize)
        return;
    d->doaWindow.assign(win.data()->data, win.data()->data + win.winLength());
    d->doaQuantize->updateFFTWin(d->doaWindow.data(), int(d->doaWindow.size()));
}

// No copy is kept, since the pickup object is not replaced when the program changes.
void QALDoaKernel::setFFTWindow_pickup(FFTWindowType type, float p1, float p2, float p3)
{
    if (!d->pickup)
        return;
    QALFFTWindow win(d->frameSize, type, p1, p2, p3);
    std::lock_guard<std::mutex> guard(d->pickupLock);
    d->pickup->updateFFTWin(win.data()->data, win.winLength());
}

// Stored even without a beamformer, so a value set before init() is applied by createBeamformer().
void QALDoaKernel::setFocusRadius(bool on)
{
    d->focusRadius = on;
    std::lock_guard<std::mutex> guard(d->doaLock);
    if (d->doaQuantize)
        d->doaQuantize->setFocusRadiusMode(on);
}

bool QALDoaKernel::focusRadius()
{
    return d->focusRadius;
}

// Remembered in the same way as the focus radius, for the present beamformer and for later ones.
void QALDoaKernel::setSpectrumSelf(bool on)
{
    d->spectrumSelf = on;
    std::lock_guard<std::mutex> guard(d->doaLock);
    if (d->doaQuantize)
        d->doaQuantize->setSpectrumSelf(on);
}

bool QALDoaKernel::spectrumSelf()
{
    return d->spectrumSelf;
}

QALDoaFreqBands* QALDoaKernel::freqBandsManager()
{
    return d->bands;
}

// Coefficients and table change under one lock, so a remap never sees a half-written table.
// Rejected coefficients leave both as they were.
void QALDoaKernel::updateCordinateMat(CordinateMat m)
{
    if (!qalDoaCordinateUsable(m)) {
        KLOG() << "QALDoaKernel::updateCordinateMat: coefficients out of range, kept the previous ones";
        return;
    }
    std::lock_guard<std::mutex> guard(d->cordinateLock);
    d->cfg()->cordinate = m;
    d->generateCordinateFor(d->cfg()->doaVersion);
}

CordinateMat QALDoaKernel::cordinateMat()
{
    return d->cfg()->cordinate;
}

void QALDoaKernel::updateMicSenCalibrationVal()
{
    // The file is opened only to find out whether it can be read; readCalibration() does the
    // loading. A missing path or calibration array gives fd -1 and ends in the failure message.
    const char* path = d->cfg()->micSenCalibrationFile;
    const int fd = (path && *path && d->cfg()->micSenCalibration) ? ::open(path, O_RDONLY | O_CLOEXEC) : -1;
    if (fd < 0) {
        KLOG() << "doakernel update: failed";
        return;
    }
    ::close(fd);
    KLOG() << "doakernel update: use special sensitvity calibration file" << path;
    std::lock_guard<std::mutex> guard(d->doaLock);
    d->config.readCalibration();
}

void QALDoaKernel::printMicSenCalibrationVal()
{
    const StCamCfg* c = d->cfg();
    if (!c->micSenCalibration)
        return;
    std::lock_guard<std::mutex> guard(d->doaLock);
    // One line per FFT bin, 0 to N/2, with its frequency: 192000 Hz, N = 1024, i = 512 gives
    // 96000. The product is formed in 64 bits because at 192000 Hz it exceeds int from i = 11185
    // on.
    for (int i = 0; i <= c->frameSize / 2; ++i)
        KLOG() << i << int(int64_t(c->sampleRate) * i / c->frameSize) << c->micSenCalibration[i];
}

int QALDoaKernel::neededChannelsCount() const
{
    return 208;
}

int QALDoaKernel::channelsCount() const
{
    return d->config.cfg()->channelNum;
}

int QALDoaKernel::sampleRate() const
{
    return d->config.cfg()->sampleRate;
}

int QALDoaKernel::frameSize() const
{
    return d->config.cfg()->frameSize;
}

// The pickup writes one frame per call, so this is the size to allocate for readPickedUpAudio().
int QALDoaKernel::audioRecoverLength() const
{
    return d->config.cfg()->frameSize;
}

int QALDoaKernel::imgRows() const
{
    return d->config.cfg()->imgRows;
}

int QALDoaKernel::imgCols() const
{
    return d->config.cfg()->imgCols;
}

int QALDoaKernel::imgFac() const
{
    return d->config.cfg()->imgFac;
}

const char* QALDoaKernel::DoaVersion()
{
    return kVersion;
}

// Date and time are those of compiling this source file; rebuilding only other files leaves them
// unchanged.
const char* QALDoaKernel::DoaRelease()
{
    return "@Release mode build@" __DATE__ " " __TIME__;
}
