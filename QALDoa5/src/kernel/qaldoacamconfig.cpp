/*
 * Turns an INI file into a camera configuration record with its microphone positions and
 * calibration factors. load drops the previous state, restores the defaults, reads the keys,
 * derives the frame size and checks the result before it allocates the arrays, so a rejected
 * configuration leaves the array pointers null. The arrays start from built-in values, which the
 * optional microphone and calibration files then overwrite. Text fields of the record point into
 * the dictionary, into literals or into m_cacheFolder, so they are valid only until the next load
 * or the destruction of the object.
 */
#include "kernel/qaldoacamconfig.h"

#include <fcntl.h>
#include <unistd.h>
#include <iniparser.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <numbers>

#include "QALDoa5/qaldoalogging.h"
#include "kernel/qaldoamemory.h"

namespace {

// Rows of the 128-microphone array used by the 48- and 36-microphone subsets. Each entry serves
// both as the capture row and as the index from which array128 derives the position.
const int kLayout48[48] = {0,  2,  4,  6,  8,  10, 12, 14, 19, 25, 29, 34, 36, 38, 40, 42,
                           45, 47, 49, 53, 58, 62, 66, 68, 70, 73, 75, 77, 79, 81, 83, 85,
                           88, 90, 94, 98, 100, 103, 105, 107, 109, 111, 113, 115, 118, 120, 123, 126};
const int kLayout36[36] = {3,  6,  12, 15, 19, 22, 25, 28, 31, 33, 36, 39, 42, 45, 48, 50, 70, 73,
                           76, 78, 81, 84, 87, 90, 92, 95, 98, 101, 104, 106, 109, 112, 115, 118, 119, 124};

// Angles of the built-in layouts lie in (-pi, pi]; pi itself stays pi.
double reduceAngle(double a)
{
    const double pi = std::numbers::pi;
    // The callers here pass less than two turns, so subtracting whole turns takes very few passes.
    while (a > pi)
        a -= 2.0 * pi;
    while (a <= -pi)
        a += 2.0 * pi;
    return a;
}

// Position of microphone k, 0 to 127. The first 119 form seven rings of 17, each ring 0.0071 wider
// than the one before and turned by a further seventh of a circle; k = 20 is ring 1, place 3,
// radius 0.0242. The last nine share a ring of radius 0.01 at 40 degree steps, so k = 127 lands at
// 400, reduced to 40 degrees.
void array128(int k, float* angle, float* radius)
{
    const double pi = std::numbers::pi;
    if (k < 119) {
        const int j = k / 17;
        const int i = k % 17;
        *radius = float(0.0171 + 0.0071 * j);
        *angle = float(reduceAngle(j * 2.0 * pi / 7.0 + i * 2.0 * pi / 17.0));
    } else {
        const int i = k - 119;
        *radius = 0.01f;
        *angle = float(reduceAngle((80.0 + 40.0 * i) * pi / 180.0));
    }
}

// Reads up to `bytes` bytes; returns how many arrived.
size_t readUpTo(int fd, void* dst, size_t bytes)
{
    size_t done = 0;
    auto* p = static_cast<char*>(dst);
    while (done < bytes) {
        // A read may deliver less than requested, so the loop continues from what has arrived. An
        // interrupted call is repeated; end of file or another error ends the loop and keeps the
        // bytes so far.
        const ssize_t n = ::read(fd, p + done, bytes - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += size_t(n);
    }
    return done;
}

} // namespace

QALDoaCamConfig::QALDoaCamConfig()
{
    setBuiltInDefaults(&m_cfg);
}

QALDoaCamConfig::~QALDoaCamConfig()
{
    release();
}

// Every pointer is nulled after freeing, which lets load and the destructor both call this. The
// text fields that pointed into the dictionary are stale afterwards, so load resets the record
// right away.
void QALDoaCamConfig::release()
{
    delete[] m_cfg.micChannel;
    delete[] m_cfg.micAngle;
    delete[] m_cfg.micRadius;
    delete[] m_cfg.micSenCalibration;
    m_cfg.micChannel = nullptr;
    m_cfg.micAngle = nullptr;
    m_cfg.micRadius = nullptr;
    m_cfg.micSenCalibration = nullptr;
    if (m_dict)
        iniparser_freedict(m_dict);
    m_dict = nullptr;
}

void QALDoaCamConfig::setBuiltInDefaults(StCamCfg* c)
{
    // The blanket reset below would lose the array pointers, so they are saved here and put back.
    const StCamCfg keep = *c;
    *c = StCamCfg{};
    c->micChannel = keep.micChannel;
    c->micAngle = keep.micAngle;
    c->micRadius = keep.micRadius;
    c->micSenCalibration = keep.micSenCalibration;
    // load repeats many of these values as fallbacks for missing keys, for example 96000 for the
    // sample rate, so a changed default has to be changed in both places.
    c->doaVersion = 3;
    c->sampleRate = 96000;
    c->frameSize = 1024;
    c->channelNum = 128;
    c->imgRows = 64;
    c->imgCols = 48;
    c->imgFac = 10;
    c->thetaXYFactor = 1.3f;
    c->angleDomain = 43;
    c->readFromFile = true;
    c->autoSave = true;
    c->freqAverage = false;
    c->viewMargin = 0.126f;
    c->focusDistance = 1.0f;
    c->focusDistanceEn = false;
    c->distanceMeasureRow = 11.0f;
    c->distanceMeasureCol = 11.0f;
    c->scaleParamFile = "./buffer/QuantizeScaleParam.data";
    c->mat2dDoaFile = "./buffer/Quantizeimat2dDoa.data";
    c->micFile = nullptr;
    c->micSenCalibrationFile = nullptr;
    c->rotateMode = 1;
    c->imageCorrectionFlag = 1;
    // Identity: the correction leaves maps and points where they are until a
    // camera's own coefficients are configured.
    c->cordinate = CordinateMat{0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f};
    c->ready = 0;
    c->gprPeakFlag = true;
    c->cacheFolder = kQALDoaDefaultCacheFolder;
}

int QALDoaCamConfig::frameSizeForRate(int sampleRate)
{
    // The pairs fix the bin width: 96000 / 1024 and 192000 / 2048 both give 93.75 Hz, 208000 /
    // 2080 gives 100 Hz. Zero marks an unsupported rate.
    switch (sampleRate) {
    case 96000:
        return 1024;
    case 192000:
        return 2048;
    case 208000:
        return 2080;
    default:
        return 0;
    }
}

// The three output arrays must hold channelNum entries each. Counts 8 and 16 are spread evenly on
// one circle; 36, 48 and 64 pick rows of the 128-microphone array.
bool QALDoaCamConfig::builtInLayout(int channelNum, int* rows, float* angles, float* radii)
{
    const double pi = std::numbers::pi;
    switch (channelNum) {
    case 8:
    case 16: {
        const float r = channelNum == 8 ? 0.025f : 0.06f;
        for (int k = 0; k < channelNum; ++k) {
            rows[k] = k;
            radii[k] = r;
            // For 8 microphones k = 6 is 270 degrees, stored as -90.
            angles[k] = float(reduceAngle(k * 2.0 * pi / channelNum));
        }
        return true;
    }
    case 128:
    case 64:
    case 48:
    case 36:
        for (int k = 0; k < channelNum; ++k) {
            if (channelNum == 128)
                rows[k] = k;
            else if (channelNum == 64)
                rows[k] = 2 * k;
            else if (channelNum == 48)
                rows[k] = kLayout48[k];
            else
                rows[k] = kLayout36[k];
            array128(rows[k], &angles[k], &radii[k]);
        }
        return true;
    case 208:
        for (int k = 0; k < channelNum; ++k) {
            // This count has no built-in positions; the zeros are placeholders until a microphone
            // file replaces them.
            rows[k] = 0;
            angles[k] = 0.0f;
            radii[k] = 0.0f;
        }
        return true;
    default:
        return false;
    }
}

bool QALDoaCamConfig::validateGeometry(const StCamCfg& c, std::string* why)
{
    auto fail = [why](const std::string& text) {
        if (why)
            *why = text;
        return false;
    };
    if (c.imgRows < 2 || c.imgCols < 2 || c.imgRows > kQALDoaMaxMapSide || c.imgCols > kQALDoaMaxMapSide)
        return fail("image resolution out of range");
    if (c.imgFac < 1)
        return fail("section_factor must be at least 1");
    // The negated comparison also rejects NaN, which a plain "<= 0" test would let through.
    if (!(c.thetaXYFactor > 0.0f) || !std::isfinite(c.thetaXYFactor))
        return fail("image_thetaXY_factor must be positive");
    if (c.angleDomain < 1 || c.angleDomain > 89)
        return fail("eangle_domain must lie in 1..89 degrees");
    if (!(c.focusDistance > 0.0f) || !std::isfinite(c.focusDistance))
        return fail("focus_distance must be positive");
    // Truncated in the same way as in the distance search, so 0.9 counts as 0 and is rejected
    // here.
    const int gr = int(c.distanceMeasureRow);
    const int gc = int(c.distanceMeasureCol);
    if (gr < 1 || gc < 1 || gr > 64 || gc > 64)
        return fail("distance grid out of range");
    // Checked in 64 bits before anything is allocated, so an oversized map or grid is reported as
    // a status rather than as a failed allocation.
    const uint64_t need = qalDoaSteeringBytes(c) + qalDoaDistanceTableBytes(c);
    if (need > qalDoaMemoryBudget())
        return fail("steering of " + std::to_string(need >> 20) + " MiB does not fit in memory");
    return true;
}

bool QALDoaCamConfig::readMicFile(const char* path)
{
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // The file holds three columns back to back, without a header: m 32-bit capture rows, m float
    // angles, m float radii. For 128 microphones that is 3 * 512 = 1536 bytes.
    const int m = m_cfg.channelNum;
    std::vector<int32_t> rows(size_t(m), 0);
    std::vector<float> angles(size_t(m), 0.0f);
    std::vector<float> radii(size_t(m), 0.0f);
    // A shorter file replaces the values as far as it reaches.
    const size_t nRows = readUpTo(fd, rows.data(), size_t(m) * 4) / 4;
    // A column is read only if the previous one was complete. Dividing by 4 drops a trailing
    // partial value.
    const size_t nAngles = nRows == size_t(m) ? readUpTo(fd, angles.data(), size_t(m) * 4) / 4 : 0;
    const size_t nRadii = nAngles == size_t(m) ? readUpTo(fd, radii.data(), size_t(m) * 4) / 4 : 0;
    ::close(fd);
    // All rows are checked before the first one is stored, so a rejected file leaves the built-in
    // layout untouched.
    for (size_t k = 0; k < nRows; ++k) {
        // A negative capture row would address memory before the caller's audio.
        if (rows[k] < 0) {
            QALMessage(__FILE__, __LINE__, __PRETTY_FUNCTION__).debug()
                << "doakernel init: mic file rejected, negative capture row" << int(k);
            return false;
        }
    }
    for (size_t k = 0; k < nRows; ++k)
        m_cfg.micChannel[k] = rows[k];
    for (size_t k = 0; k < nAngles; ++k)
        m_cfg.micAngle[k] = angles[k];
    for (size_t k = 0; k < nRadii; ++k)
        m_cfg.micRadius[k] = radii[k];
    for (int k = 0; k < m; ++k) {
        // The log counts capture rows from 1, the record from 0.
        QALMessage(__FILE__, __LINE__, __PRETTY_FUNCTION__).debug()
            << m_cfg.micChannel[k] + 1 << m_cfg.micRadius[k] << m_cfg.micAngle[k];
    }
    return true;
}

bool QALDoaCamConfig::readCalibration()
{
    const char* path = m_cfg.micSenCalibrationFile;
    if (!path || !*path || !m_cfg.micSenCalibration)
        return false;
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // One factor for each bin from zero up to half the sample rate: 513 for a frame of 1024.
    const int n = m_cfg.frameSize / 2 + 1;
    std::vector<float> values(size_t(n), 0.0f);
    const size_t got = readUpTo(fd, values.data(), size_t(n) * 4) / 4;
    ::close(fd);
    // A shorter file replaces the leading factors only.
    for (size_t k = 0; k < got; ++k)
        m_cfg.micSenCalibration[k] = values[k];
    // True means the file could be opened, even if it was empty. Factors beyond its end keep their
    // current values, which after an earlier read need not be 1.
    return true;
}

int QALDoaCamConfig::maxCaptureRow() const
{
    // The audio matrix needs at least the result plus one rows. Before a successful load
    // micChannel is null although channelNum is already 128, hence the test in the loop condition;
    // the result is then 0.
    int best = 0;
    for (int k = 0; m_cfg.micChannel && k < m_cfg.channelNum; ++k)
        best = std::max(best, m_cfg.micChannel[k]);
    return best;
}

QALDoaCamConfig::Status QALDoaCamConfig::load(const char* iniPath)
{
    // Freeing comes first because setBuiltInDefaults carries the array pointers over; in this
    // order it carries nulls.
    release();
    setBuiltInDefaults(&m_cfg);
    m_error.clear();
    // Tested separately so that a missing file can be told from one that iniparser cannot load.
    if (!iniPath || ::access(iniPath, F_OK) != 0)
        return Status::FileMissing;
    m_dict = iniparser_load(iniPath);
    if (!m_dict)
        return Status::LoadFailed;

    dictionary* d = m_dict;
    StCamCfg& c = m_cfg;
    c.imageCorrectionFlag = iniparser_getint(d, "AcousticCameraParam:image_correction_flag", 1);
    c.doaVersion = iniparser_getint(d, "DOA:DOAVersionSelect", 3);
    c.sampleRate = iniparser_getint(d, "AudioRecordingParam:sample_frequency", 96000);
    c.channelNum = iniparser_getint(d, "AudioRecordingParam:channel_num", 128);
    c.rotateMode = iniparser_getint(d, "AcousticCameraParam:rotate_mode", 1);
    c.imgRows = iniparser_getint(d, "AcousticCameraParam:image_resolution_row", 64);
    c.imgCols = iniparser_getint(d, "AcousticCameraParam:image_resolution_col", 48);
    c.imgFac = iniparser_getint(d, "AcousticCameraParam:section_factor", 10);
    c.angleDomain = iniparser_getint(d, "AcousticCameraParam:eangle_domain", 43);
    // The identity set by the defaults serves twice: as fallback for each missing key and as
    // replacement for the whole set if any coefficient is unusable.
    const CordinateMat id = c.cordinate;
    c.cordinate.rx1 = float(iniparser_getdouble(d, "AcousticCameraParam:rx1", id.rx1));
    c.cordinate.rx2 = float(iniparser_getdouble(d, "AcousticCameraParam:rx2", id.rx2));
    c.cordinate.rx3 = float(iniparser_getdouble(d, "AcousticCameraParam:rx3", id.rx3));
    c.cordinate.ry1 = float(iniparser_getdouble(d, "AcousticCameraParam:ry1", id.ry1));
    c.cordinate.ry2 = float(iniparser_getdouble(d, "AcousticCameraParam:ry2", id.ry2));
    c.cordinate.ry3 = float(iniparser_getdouble(d, "AcousticCameraParam:ry3", id.ry3));
    if (!qalDoaCordinateUsable(c.cordinate)) {
        QALMessage(__FILE__, __LINE__, __PRETTY_FUNCTION__).debug()
            << "doakernel init: image correction coefficients out of range, identity used";
        c.cordinate = id;
    }
    c.readFromFile = iniparser_getboolean(d, "QuantizeiParam:readFromFile", 1) != 0;
    c.autoSave = iniparser_getboolean(d, "QuantizeiParam:autoSave", 1) != 0;
    c.scaleParamFile = iniparser_getstring(d, "QuantizeiParam:scaleParamFile", "./buffer/QuantizeScaleParam.data");
    c.mat2dDoaFile = iniparser_getstring(d, "QuantizeiParam:mat2dDoaFile", "./buffer/Quantizeimat2dDoa.data");
    c.freqAverage = iniparser_getboolean(d, "AcousticCameraParam:freq_average", 0) != 0;
    c.micFile = iniparser_getstring(d, "MicParam:MicFile", nullptr);
    c.micSenCalibrationFile = iniparser_getstring(d, "MicParam:MicSenCalibrationFile", nullptr);
    c.focusDistance = float(iniparser_getdouble(d, "AcousticCameraParam:focus_distance", 1.0));
    c.focusDistanceEn = iniparser_getboolean(d, "AcousticCameraParam:focus_distance_en", 0) != 0;
    c.thetaXYFactor = float(iniparser_getdouble(d, "AcousticCameraParam:image_thetaXY_factor", 1.3));
    c.distanceMeasureRow = float(iniparser_getint(d, "AcousticCameraParam:distance_measure_row", 11));
    c.distanceMeasureCol = float(iniparser_getint(d, "AcousticCameraParam:distance_measure_col", 11));
    // Held in a string of its own because a slash may have to be appended: "/tmp/x" becomes
    // "/tmp/x/".
    m_cacheFolder = iniparser_getstring(d, "QuantizeiParam:cacheFolder", kQALDoaDefaultCacheFolder);
    // The empty case must be settled first, since back() on an empty string is undefined.
    if (m_cacheFolder.empty())
        m_cacheFolder = kQALDoaDefaultCacheFolder;
    if (m_cacheFolder.back() != '/')
        m_cacheFolder.push_back('/');
    // Taken only after the last change to the string, because push_back may move its buffer.
    c.cacheFolder = m_cacheFolder.c_str();

    // Derived from the sample rate, not read from the file; the calibration length depends on it.
    c.frameSize = frameSizeForRate(c.sampleRate);
    if (c.frameSize == 0) {
        m_error = std::to_string(c.sampleRate);
        return Status::BadSampleRate;
    }
    const bool known = c.channelNum == 8 || c.channelNum == 16 || c.channelNum == 36 || c.channelNum == 48
                       || c.channelNum == 64 || c.channelNum == 128 || c.channelNum == 208;
    if (!known)
        return Status::BadChannelCount;
    if (!validateGeometry(c, &m_error))
        return Status::BadGeometry;

    // From here on both sizes are known to be supported, and release at the top of load has
    // already freed any earlier arrays.
    c.micChannel = new int[size_t(c.channelNum)];
    c.micAngle = new float[size_t(c.channelNum)];
    c.micRadius = new float[size_t(c.channelNum)];
    c.micSenCalibration = new float[size_t(c.frameSize / 2 + 1)];
    QALMessage(__FILE__, __LINE__, __PRETTY_FUNCTION__).debug() << "doakernel init: load config success";

    // The result can be ignored: the count was checked above against the same set that
    // builtInLayout accepts.
    builtInLayout(c.channelNum, c.micChannel, c.micAngle, c.micRadius);
    // A missing or rejected microphone file is not an error; the built-in layout stays and load
    // still returns Ok.
    const bool micFileRead = c.micFile && *c.micFile && readMicFile(c.micFile);
    if (c.channelNum == 208 && !micFileRead) {
        QALMessage(__FILE__, __LINE__, __PRETTY_FUNCTION__).debug()
            << "doakernel init: 208 microphones without a microphone file, every position is 0";
    }

    // A factor of 1 is neutral and remains for bins the calibration file does not reach.
    std::fill(c.micSenCalibration, c.micSenCalibration + c.frameSize / 2 + 1, 1.0f);
    if (c.micSenCalibrationFile && *c.micSenCalibrationFile) {
        // Opened only to find out whether it can be read, so that the log line appears just in
        // that case; readCalibration opens the file again itself.
        const int fd = ::open(c.micSenCalibrationFile, O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            ::close(fd);
            QALMessage(__FILE__, __LINE__, __PRETTY_FUNCTION__).debug()
                << "doakernel init: use special sensitvity calibration file" << c.micSenCalibrationFile;
            readCalibration();
        }
    }
    return Status::Ok;
}

bool qalDoaCordinateUsable(const CordinateMat& m)
{
    // Scales of a few and offsets of a few maps (in fine pixels) at most.
    constexpr float kLimit = 1.0e5f;
    // NaN compares false with the limit, so it needs the separate isfinite test.
    for (float v : {m.rx1, m.rx2, m.rx3, m.ry1, m.ry2, m.ry3})
        if (!std::isfinite(v) || std::fabs(v) > kLimit)
            return false;
    return true;
}
