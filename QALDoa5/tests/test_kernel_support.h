#pragma once

// Synthetic array signals and a float reference beamformer for the kernel
// tests. Geometry follows the kernel's own conventions: microphone m sits at
// r_m (cos a_m, sin a_m), sound travels at 340 m/s.

#include <omp.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <complex>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "QALDoa5/kernel/qaldoafreqbands.h"
#include "QALDoa5/kernel/qaldoakernel.h"
#include "QALDoa5/kernel/qaldoaquantizev4.h"
#include "QALDoa5/kernel/stcamcfg.h"
#include "QALDoa5/qalfft.h"
#include "QALDoa5/qalmat.h"
#include "kernel/qaldoacamconfig.h"

namespace kt {

inline constexpr double kPi = std::numbers::pi;

// ctest runs several test processes at once: two OpenMP workers each keep
// the machine from being oversubscribed (speed is measured in bench/). A
// count set in OMP_NUM_THREADS wins (the ThreadSanitizer run asks for one,
// as OpenMP's runtime is not instrumented).
inline const bool kTwoWorkers = [] {
    if (!std::getenv("OMP_NUM_THREADS"))
        omp_set_num_threads(2);
    return true;
}();

// A temporary folder removed at the end of the test.
struct TempFolder {
    std::filesystem::path path;
    TempFolder()
    {
        char tmpl[] = "/tmp/qaldoa-kernel-XXXXXX";
        path = mkdtemp(tmpl);
    }
    ~TempFolder() { std::filesystem::remove_all(path); }
    std::string file(const std::string& name) const { return (path / name).string(); }
    std::string folder() const { return path.string() + "/"; }
};

// A configuration record with its own arrays, as the kernel would fill it.
struct Rig {
    StCamCfg cfg{};
    std::vector<int> rows;
    std::vector<float> angles, radii, calib;
    std::string cacheFolder;

    Rig(int mics, int imgRows, int imgCols, const std::string& folder)
    {
        QALDoaCamConfig::setBuiltInDefaults(&cfg);
        cfg.channelNum = mics;
        cfg.imgRows = imgRows;
        cfg.imgCols = imgCols;
        cfg.rotateMode = 0;
        cfg.imageCorrectionFlag = 0;
        rows.resize(size_t(mics));
        angles.resize(size_t(mics));
        radii.resize(size_t(mics));
        QALDoaCamConfig::builtInLayout(mics, rows.data(), angles.data(), radii.data());
        calib.assign(size_t(cfg.frameSize / 2 + 1), 1.0f);
        cacheFolder = folder;
        bind();
    }
    void bind()
    {
        cfg.micChannel = rows.data();
        cfg.micAngle = angles.data();
        cfg.micRadius = radii.data();
        cfg.micSenCalibration = calib.data();
        cfg.cacheFolder = cacheFolder.c_str();
    }
    double k0() const { return 2.0 * kPi * cfg.sampleRate / (double(cfg.frameSize) * 340.0); }
};

// Unit direction (in the array plane, scaled by sin theta) of grid cell
// (i, j) of an R x C far-field grid with half-angle term h.
struct Dir {
    double sx, sy;
};
inline Dir cellDirection(int i, int j, int R, int C, double h, double thetaXY)
{
    const double y = ((i - R * 0.5) + 0.5) / R;
    const double x = ((j - C * 0.5) + 0.5) / R / thetaXY;
    const double theta = std::atan2(std::sqrt(x * x + y * y), h);
    const double psi = std::atan2(x, y);
    return {std::sin(theta) * std::cos(psi), std::sin(theta) * std::sin(psi)};
}

inline double halfAngleTerm(int degrees)
{
    return 0.70710677 / std::tan(degrees * kPi / 180.0);
}

struct Tone {
    int bin;
    double amplitude;
    double phase;
};

// One tone on every bin of the band list, its phase growing with the bin.
inline std::vector<Tone> bandTones(QALDoaFreqBands& bands, double amplitude, double phasePerBin)
{
    std::vector<Tone> tones;
    for (const doaFreqInfo& e : bands.data())
        tones.push_back({e.bin, amplitude, phasePerBin * e.bin});
    return tones;
}

inline mat2d_fp32* newFrame(int rows, int cols)
{
    return create_mat2d_fp32(rows, cols);
}

// Writes sum_k A_k cos(2 pi b_k t / N + psi_k(m)) into row `row` through an
// inverse FFT (exact for whole bins).
template <class PhaseOf>
inline void synthesize(int N, const std::vector<Tone>& tones, PhaseOf phaseOf, float* row)
{
    std::vector<std::complex<float>> spec(static_cast<size_t>(N / 2 + 1));
    for (const Tone& t : tones) {
        const double scale = (t.bin == 0 || 2 * t.bin == N) ? 1.0 : 0.5;
        spec[size_t(t.bin)] += std::complex<float>(std::polar(t.amplitude * scale, phaseOf(t)));
    }
    fftwf_plan plan;
    {
        std::lock_guard<std::mutex> g(qal_fftw_planner_lock());
        plan = fftwf_plan_dft_r2c_1d(N, row, reinterpret_cast<fftwf_complex*>(spec.data()), FFTW_ESTIMATE);
        fftwf_destroy_plan(plan);
        plan = fftwf_plan_dft_c2r_1d(N, reinterpret_cast<fftwf_complex*>(spec.data()), row, FFTW_ESTIMATE);
    }
    fftwf_execute(plan);
    std::lock_guard<std::mutex> g(qal_fftw_planner_lock());
    fftwf_destroy_plan(plan);
}

// Plane wave arriving from direction s (towards the source): microphone m
// hears the wave s.p_m / c earlier than the array centre.
inline void planeWave(const Rig& rig, Dir s, const std::vector<Tone>& tones, mat2d_fp32* frame,
                      bool captureRows = false)
{
    const int N = rig.cfg.frameSize;
    for (int m = 0; m < rig.cfg.channelNum; ++m) {
        const double px = rig.radii[size_t(m)] * std::cos(rig.angles[size_t(m)]);
        const double py = rig.radii[size_t(m)] * std::sin(rig.angles[size_t(m)]);
        const double proj = s.sx * px + s.sy * py;
        float* row = frame->data[captureRows ? rig.rows[size_t(m)] : m];
        synthesize(N, tones, [&](const Tone& t) { return t.bin * rig.k0() * proj + t.phase; }, row);
    }
}

// Point source at (x, y, z): microphone m hears it after its path length.
inline void pointSource(const Rig& rig, double x, double y, double z, const std::vector<Tone>& tones,
                        mat2d_fp32* frame, bool captureRows = false)
{
    const int N = rig.cfg.frameSize;
    for (int m = 0; m < rig.cfg.channelNum; ++m) {
        const double px = rig.radii[size_t(m)] * std::cos(rig.angles[size_t(m)]);
        const double py = rig.radii[size_t(m)] * std::sin(rig.angles[size_t(m)]);
        const double d = std::sqrt((x - px) * (x - px) + (y - py) * (y - py) + z * z);
        float* row = frame->data[captureRows ? rig.rows[size_t(m)] : m];
        synthesize(N, tones, [&](const Tone& t) { return -t.bin * rig.k0() * d + t.phase; }, row);
    }
}

inline std::vector<Tone> tonesOver(int firstBin, int lastBin, int step, unsigned seed, double amplitude = 1.0)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> ph(-kPi, kPi);
    std::vector<Tone> tones;
    for (int b = firstBin; b <= lastBin; b += step)
        tones.push_back({b, amplitude, ph(gen)});
    return tones;
}

// Float delay-and-sum over the far-field grid, the physical reference: the
// beam of cell q steers e^{+i b k0 s_q.p_m}, which aligns a wave from -s_q.
inline std::vector<float> referenceMap(const Rig& rig, mat2d_fp32* frame, const std::vector<int>& bins, double h,
                                       bool keepSelf = false)
{
    const int N = rig.cfg.frameSize;
    const int M = rig.cfg.channelNum;
    const int R = rig.cfg.imgRows;
    const int C = rig.cfg.imgCols;
    std::vector<std::vector<std::complex<double>>> X(bins.size(), std::vector<std::complex<double>>(size_t(M)));
    std::vector<float> in(static_cast<size_t>(N));
    std::vector<std::complex<float>> out(size_t(N / 2 + 1));
    fftwf_plan plan;
    {
        std::lock_guard<std::mutex> g(qal_fftw_planner_lock());
        plan = fftwf_plan_dft_r2c_1d(N, in.data(), reinterpret_cast<fftwf_complex*>(out.data()), FFTW_ESTIMATE);
    }
    for (int m = 0; m < M; ++m) {
        std::copy(frame->data[m], frame->data[m] + N, in.begin());
        fftwf_execute(plan);
        for (size_t k = 0; k < bins.size(); ++k)
            X[k][size_t(m)] = std::complex<double>(out[size_t(bins[k])]);
    }
    {
        std::lock_guard<std::mutex> g(qal_fftw_planner_lock());
        fftwf_destroy_plan(plan);
    }
    std::vector<float> map(size_t(R * C));
    for (int i = 0; i < R; ++i) {
        for (int j = 0; j < C; ++j) {
            const Dir s = cellDirection(i, j, R, C, h, rig.cfg.thetaXYFactor);
            double acc = 0.0;
            for (size_t k = 0; k < bins.size(); ++k) {
                std::complex<double> beam = 0.0;
                double self = 0.0;
                for (int m = 0; m < M; ++m) {
                    const double px = rig.radii[size_t(m)] * std::cos(rig.angles[size_t(m)]);
                    const double py = rig.radii[size_t(m)] * std::sin(rig.angles[size_t(m)]);
                    beam += X[k][size_t(m)] * std::polar(1.0, bins[k] * rig.k0() * (s.sx * px + s.sy * py));
                    self += std::norm(X[k][size_t(m)]);
                }
                acc += std::norm(beam) - (keepSelf ? 0.0 : self);
            }
            const double v = acc / (double(M) * (M - 1));
            map[size_t(i * C + j)] = float(std::sqrt(std::max(v, 0.0)) / N);
        }
    }
    return map;
}

struct Peak {
    float value;
    int row;
    int col;
};
inline Peak peakOf(const mat2d_fp32* map)
{
    Peak p{-1.0f, -1, -1};
    for (int i = 0; i < map->rows; ++i)
        for (int j = 0; j < map->cols; ++j)
            if (map->data[i][j] > p.value)
                p = {map->data[i][j], i, j};
    return p;
}

// Direction of the source (towards it, as planeWave takes it) that program
// shows at cell (i, j) of a rows x cols map in rotate mode 1, with the
// default angles.
inline Dir shownDirection(int program, int rows, int cols, int i, int j)
{
    if (program == DOA_PROGRAM_V3 || program == DOA_PROGRAM_V5_PROCESS3)
        return cellDirection(i, j, rows, cols, halfAngleTerm(43), 1.3);
    const double thetaMax = std::atan2(0.126 * 0.5 + 0.5, 0.70710677 / std::tan(44 * kPi / 180.0));
    int kr = 0, kc = 0;
    QALDoaQuantizeV4::cellFrequency(rows, cols, i, j, &kr, &kc);
    const double unit = 2.0 * std::sin(thetaMax) / QALDoaQuantizeV4::gridSizeFor(rows, cols);
    return {unit * kr, unit * kc / 1.3};
}

// A kernel initialised from an INI file for a rows x cols map, with the
// built-in 128-microphone array and a grid x grid distance grid.
struct KernelRig {
    TempFolder tmp;
    QALDoaKernel kernel;
    int rows;
    int cols;
    int grid;
    Rig rig;
    mat2d_fp32* audio = create_mat2d_fp32(128, 1024);
    mat2d_fp32* map;

    explicit KernelRig(int rows_ = 16, int cols_ = 12, int grid_ = 7)
        : rows(rows_), cols(cols_), grid(grid_), rig(128, rows_, cols_, ""), map(create_mat2d_fp32(rows_, cols_))
    {
    }
    bool start(const std::string& extra)
    {
        const std::string path = tmp.file("kernel.ini");
        std::ofstream(path) << "[AcousticCameraParam]\nimage_resolution_row = " << rows
                            << "\nimage_resolution_col = " << cols << "\ndistance_measure_row = " << grid
                            << "\ndistance_measure_col = " << grid << "\n"
                            // No cache: a folder that does not exist keeps the steering in memory.
                            << "[QuantizeiParam]\ncacheFolder = " << tmp.folder() << "absent/\n"
                            << extra;
        return kernel.init(path.c_str());
    }
    ~KernelRig()
    {
        destroy_mat2d_fp32(audio);
        destroy_mat2d_fp32(map);
    }
    KernelRig(const KernelRig&) = delete;
    KernelRig& operator=(const KernelRig&) = delete;
    std::vector<Tone> bandTones()
    {
        std::vector<Tone> t;
        for (const doaFreqInfo& e : kernel.freqBandsManager()->data())
            t.push_back({e.bin, 1.0, 0.9 * e.bin});
        return t;
    }
    // Source direction shown at map cell (i, j) in rotate mode 1.
    Dir directionOf(int program, int i, int j) const { return shownDirection(program, rows, cols, i, j); }
};

inline std::vector<float> rectangular(int n)
{
    return std::vector<float>(size_t(n), 1.0f);
}

inline void writeBytes(const std::string& path, const void* data, size_t bytes)
{
    std::ofstream f(path, std::ios::binary);
    f.write(static_cast<const char*>(data), std::streamsize(bytes));
}

inline std::string slurp(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

} // namespace kt
