/*
 * Runs the whole kernel the way a caller does: INI text goes to a temporary folder, init reads it,
 * a synthetic frame passes through readHeatMap or readPickedUpAudio, and the result is compared
 * with the cell where the source was placed. Level queries with getPaWithTarget follow a
 * readHeatMap call and refer to the frame it analysed. Within a test the kernel keeps its settings
 * and its last frame, so later steps build on earlier ones and cannot be reordered freely.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <atomic>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "QALDoa5/kernel/qaldoakernel.h"
#include "QALDoa5/qaldoalogging.h"
#include "QALDoa5/kernel/qaldoaquantizev4.h"
#include "test_kernel_support.h"

// Initialised from an INI file, fed a frame, every program shows the
// source at its cell, and the level there is the map's value.
class KernelPrograms : public ::testing::TestWithParam<int> {};

TEST_P(KernelPrograms, FindThePlaneWave)
{
    // The test parameter is the index here and also the program number expected back: parameter 2
    // writes DOAVersionSelect = 53, and getDoaProgram must then return 2.
    const int codes[] = {3, 4, 53, 54};
    const int program = GetParam();
    kt::KernelRig r;
    ASSERT_TRUE(r.start("[AcousticCameraParam]\nimage_correction_flag = 0\n[DOA]\nDOAVersionSelect = "
                        + std::to_string(codes[program]) + "\n"));
    EXPECT_EQ(r.kernel.getDoaProgram(), program);
    r.kernel.freqBandsManager()->updateBands({{20000, 40000, 3}});
    // The final true stores microphone m in row rig.rows[m] instead of row m, because the kernel
    // takes its audio in capture order.
    kt::planeWave(r.rig, r.directionOf(program, 4, 8), r.bandTones(), r.audio, true);
    // A real frame of 1024 samples has 1024 / 2 + 1 = 513 bins.
    vec_fp32* spectrum = create_vec_fp32(513);
    ASSERT_TRUE(r.kernel.readHeatMap(r.audio, r.map, spectrum, 2));
    const kt::Peak p = kt::peakOf(r.map);
    EXPECT_EQ(p.row, 4);
    EXPECT_EQ(p.col, 8);
    EXPECT_GT(spectrum->data[r.bandTones()[0].bin], 1000.0f);
    destroy_vec_fp32(spectrum);
    if (program == DOA_PROGRAM_V3 || program == DOA_PROGRAM_V4) {
        const fpoint2d at = r.kernel.getPaWithTarget({0.0f, 4, 8});
        EXPECT_EQ(at.row, 4);
        EXPECT_NEAR(at.value, p.value, 1e-4f * p.value);
    }
}

// These values index the codes array in the test, so a further program needs an entry in both
// places.
INSTANTIATE_TEST_SUITE_P(KernelFacade, KernelPrograms, ::testing::Values(0, 1, 2, 3));

TEST(KernelFacade, IniVariantsAndRefusals)
{
    {
        kt::KernelRig r;
        ASSERT_TRUE(r.start("[AudioRecordingParam]\nsample_frequency = 192000\n"));
        // Twice the default rate goes with twice the default frame: 96000 / 1024 and 192000 / 2048
        // both give bins 93.75 Hz wide.
        EXPECT_EQ(r.kernel.frameSize(), 2048);
        EXPECT_EQ(r.kernel.audioRecoverLength(), 2048);
        EXPECT_EQ(r.kernel.channelsCount(), 128);
        EXPECT_EQ(r.kernel.getDoaProgram(), DOA_PROGRAM_V3);
        EXPECT_FALSE(r.start("")) << "a kernel is initialised once";
    }
    {
        kt::KernelRig r;
        EXPECT_FALSE(r.start("[AudioRecordingParam]\nsample_frequency = 44100\n"));
        // After a refused init both read calls must return false, even though the buffers passed
        // to them are valid.
        EXPECT_FALSE(r.kernel.readHeatMap(r.audio, r.map, nullptr, 0));
        vec_fp32* out = create_vec_fp32(1024);
        EXPECT_FALSE(r.kernel.readPickedUpAudio(r.audio, out, {0.0f, 0, 0}));
        destroy_vec_fp32(out);
    }
    {
        kt::KernelRig r;
        EXPECT_FALSE(r.start("[AudioRecordingParam]\nchannel_num = 32\n"));
    }
    QALDoaKernel fresh;
    EXPECT_FALSE(fresh.init("/nonexistent/kernel.ini"));
    EXPECT_EQ(fresh.neededChannelsCount(), 208);
    EXPECT_STREQ(fresh.DoaVersion(), "5.0.0.4");
    // Searching backwards from position 0 can match only at the start, so this is a prefix test
    // and the text after it is free to vary.
    EXPECT_EQ(std::string(fresh.DoaRelease()).rfind("@Release mode build@", 0), 0u);
}

TEST(KernelFacade, ProgramSwitchAndShapes)
{
    kt::KernelRig r;
    ASSERT_TRUE(r.start("[DOA]\nDOAVersionSelect = 54\n"));
    EXPECT_EQ(r.kernel.getDoaProgram(), DOA_PROGRAM_V5_PROCESS4);
    // Selecting the program that is already active comes first, then a real switch, so both paths
    // run before the map is checked.
    r.kernel.setDoaProgram(DOA_PROGRAM_V5_PROCESS4);
    r.kernel.setDoaProgram(DOA_PROGRAM_V3);
    EXPECT_EQ(r.kernel.getDoaProgram(), DOA_PROGRAM_V3);
    r.kernel.freqBandsManager()->updateBands({{20000, 40000, 5}});
    kt::planeWave(r.rig, r.directionOf(DOA_PROGRAM_V3, 12, 3), r.bandTones(), r.audio, true);
    ASSERT_TRUE(r.kernel.readHeatMap(r.audio, r.map, nullptr, 0));
    EXPECT_EQ(kt::peakOf(r.map).row, 12);
    EXPECT_EQ(kt::peakOf(r.map).col, 3);

    // The source's band, asked at the map point where it shows (a window
    // without leakage keeps the other bins silent).
    r.kernel.setFFTWindow_doa(Rectangular, 0.0f, 0.0f, 0.0f);
    int lo = 0, hi = 0;
    float level = 0.0f;
    r.kernel.freqBandsManager()->updateBands({{20000, 40000, 1}});
    std::vector<kt::Tone> tones;
    // With bins of 93.75 Hz, 267 to 320 covers about 25031 to 30000 Hz, well inside the 20000 to
    // 40000 Hz band list. A reported range that merely repeats the list would therefore fail
    // below.
    for (int b = 267; b <= 320; ++b)
        tones.push_back({b, 1.0, 0.3 * b});
    kt::planeWave(r.rig, r.directionOf(DOA_PROGRAM_V3, 12, 3), tones, r.audio, true);
    ASSERT_TRUE(r.kernel.readHeatMap(r.audio, r.map, {0.0f, 12, 3}, lo, hi, level, nullptr, 0));
    // The limits leave seven bins of slack on either side: bin 260 is 24375 Hz and bin 327 is
    // 30656 Hz after integer division.
    EXPECT_GE(lo, 96000 * 260 / 1024);
    EXPECT_LE(hi, 96000 * 327 / 1024);
    EXPECT_GT(hi, lo);

    // The negative start value shows that the call really writes a distance.
    float distance = -1.0f;
    EXPECT_TRUE(r.kernel.readHeatMap(r.audio, r.map, {0.0f, 8, 6}, distance, nullptr, 0));
    EXPECT_GE(distance, 0.1f);

    // The transposed map has the same 192 cells as the right one, so this refusal depends on rows
    // and columns and not on the total size.
    mat2d_fp32* wrong = create_mat2d_fp32(12, 16);
    EXPECT_FALSE(r.kernel.readHeatMap(r.audio, wrong, nullptr, 0));
    destroy_mat2d_fp32(wrong);
    // 100 rows are fewer than the 128 channels this kernel is configured for.
    mat2d_fp32* fewRows = create_mat2d_fp32(100, 1024);
    EXPECT_FALSE(r.kernel.readHeatMap(fewRows, r.map, nullptr, 0));
    destroy_mat2d_fp32(fewRows);
    // The extra map has half the rows and columns of the 16 x 12 main map.
    mat2d_fp32* extra = create_mat2d_fp32(8, 6);
    EXPECT_TRUE(r.kernel.readHeatMapExtra(r.audio, extra));
    EXPECT_GT(kt::peakOf(extra).value, 0.0f);
    destroy_mat2d_fp32(extra);

}

// Stands in for malloc and fails for any size, which makes running out of memory repeatable.
void* refuse(size_t)
{
    return nullptr;
}

// A switch whose new beamformer cannot be made keeps the one that works.
TEST(KernelFacade, FailedProgramSwitchKeepsTheWorkingBeamformer)
{
    kt::KernelRig r;
    ASSERT_TRUE(r.start("[DOA]\nDOAVersionSelect = 3\n"));
    r.kernel.freqBandsManager()->updateBands({{20000, 40000, 5}});
    kt::planeWave(r.rig, r.directionOf(DOA_PROGRAM_V3, 12, 3), r.bandTones(), r.audio, true);
    // Every buffer of the numeric library fails while the switch runs.
    doa_register_malloc(reinterpret_cast<void*>(&refuse), reinterpret_cast<void*>(&std::free));
    r.kernel.setDoaProgram(DOA_PROGRAM_V4);
    // The failing allocator must be gone before the checks, since they run the kernel again. Both
    // the reported program and the map then have to come from the old beamformer.
    doa_register_malloc(nullptr, nullptr);
    EXPECT_EQ(r.kernel.getDoaProgram(), DOA_PROGRAM_V3);
    ASSERT_TRUE(r.kernel.readHeatMap(r.audio, r.map, nullptr, 0));
    EXPECT_EQ(kt::peakOf(r.map).row, 12);
    EXPECT_EQ(kt::peakOf(r.map).col, 3);
    EXPECT_GT(r.kernel.getPaWithTarget({0.0f, 12, 3}).value, 0.0f);
}

// Settings made after init change the next map.
TEST(KernelFacade, SettingsAfterInit)
{
    kt::KernelRig r;
    ASSERT_TRUE(r.start("[AcousticCameraParam]\nimage_correction_flag = 1\n[DOA]\nDOAVersionSelect = 3\n"));
    r.kernel.freqBandsManager()->updateBands({{20000, 40000, 5}});
    kt::planeWave(r.rig, r.directionOf(DOA_PROGRAM_V3, 12, 3), r.bandTones(), r.audio, true);
    ASSERT_TRUE(r.kernel.readHeatMap(r.audio, r.map, nullptr, 0));
    EXPECT_EQ(kt::peakOf(r.map).row, 12);
    // Baseline for the rest of the test: the steps below compare with this level, so each setting
    // has to be put back before the next one is tried.
    const float atSource = r.map->data[12][3];

    // The correction table: an offset of two cells (20 fine pixels) shows
    // the source two rows higher; coefficients no map can have are refused.
    r.kernel.updateCordinateMat(CordinateMat{20.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f});
    ASSERT_TRUE(r.kernel.readHeatMap(r.audio, r.map, nullptr, 0));
    EXPECT_EQ(kt::peakOf(r.map).row, 10);
    EXPECT_EQ(kt::peakOf(r.map).col, 3);
    // A refused table must leave the previous one in force: rx1 stays at 20 and the level is still
    // found at the shifted cell, row 10.
    for (float bad : {std::nanf(""), INFINITY, 1e30f}) {
        r.kernel.updateCordinateMat(CordinateMat{bad, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f});
        EXPECT_EQ(r.kernel.cordinateMat().rx1, 20.0f);
        EXPECT_GT(r.kernel.getPaWithTarget({0.0f, 10, 3}).value, 0.0f);
    }
    // A zero offset brings the source back to row 12, where the later comparisons look for it.
    r.kernel.updateCordinateMat(CordinateMat{0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f});

    // The focus window: only the middle of the map is formed.
    r.kernel.setFocusRadius(true);
    EXPECT_TRUE(r.kernel.focusRadius());
    ASSERT_TRUE(r.kernel.readHeatMap(r.audio, r.map, nullptr, 0));
    float inside = 0.0f;
    for (int i = 0; i < 16; ++i)
        for (int j = 0; j < 12; ++j) {
            // The window is rows 5 to 10 and columns 3 to 8 of the 16 x 12 map. The source at row
            // 12 lies outside it, so the positive level required below comes from the beam pattern
            // around the source and not from its peak.
            if (i >= 5 && i <= 10 && j >= 3 && j <= 8)
                inside = std::max(inside, r.map->data[i][j]);
            else
                ASSERT_EQ(r.map->data[i][j], 0.0f) << i << "," << j;
        }
    EXPECT_GT(inside, 0.0f);
    r.kernel.setFocusRadius(false);

    // The channels' own power left in raises every cell.
    r.kernel.setSpectrumSelf(true);
    EXPECT_TRUE(r.kernel.spectrumSelf());
    ASSERT_TRUE(r.kernel.readHeatMap(r.audio, r.map, nullptr, 0));
    EXPECT_GT(r.map->data[12][3], atSource);
    r.kernel.setSpectrumSelf(false);

    // Focus distance: on at a usable distance, off with (0, false), which
    // keeps the distance.
    r.kernel.setFocusDis(0.8f, true);
    EXPECT_TRUE(r.kernel.getFocusDisEn());
    EXPECT_EQ(r.kernel.getFocusDis(), 0.8f);
    // A negative distance is ignored even with the enable flag set, so 0.8 must survive.
    r.kernel.setFocusDis(-1.0f, true);
    EXPECT_EQ(r.kernel.getFocusDis(), 0.8f);
    r.kernel.setFocusDis(0.0f, false);
    EXPECT_FALSE(r.kernel.getFocusDisEn());
    EXPECT_EQ(r.kernel.getFocusDis(), 0.8f);
    // All settings are back at their starting state here, so the map has to repeat the baseline to
    // within 0.1 percent. A setting that left something behind would show up in this step.
    ASSERT_TRUE(r.kernel.readHeatMap(r.audio, r.map, nullptr, 0));
    EXPECT_EQ(kt::peakOf(r.map).row, 12);
    EXPECT_NEAR(r.map->data[12][3], atSource, 1e-3f * atSource);
}

// The message handler is a plain function pointer and cannot carry state, so the lines are
// gathered in a global that the test clears before use.
std::vector<std::string> g_kernelLog;
void collectKernelLog(const char*, int, const char*, const char* text)
{
    // The text is copied into a string, so the collected lines do not depend on the caller's
    // buffer.
    g_kernelLog.push_back(text);
}

// The calibration file is read again on request and weights the level; the
// pick-up keeps its own window setting without using it.
TEST(KernelFacade, CalibrationUpdateAndPickupWindow)
{
    kt::KernelRig r;
    // One float for each of the 513 bins of a 1024-sample frame; the file holds them as raw bytes
    // without a header.
    const std::vector<float> ones(513, 1.0f), twos(513, 2.0f);
    const std::string calib = r.tmp.file("calib.bin");
    kt::writeBytes(calib, ones.data(), ones.size() * sizeof(float));
    const std::string ini =
        "[AcousticCameraParam]\nimage_correction_flag = 0\n[MicParam]\nMicSenCalibrationFile = " + calib + "\n";
    ASSERT_TRUE(r.start(ini));
    r.kernel.freqBandsManager()->updateBands({{20000, 40000, 5}});
    kt::planeWave(r.rig, r.directionOf(DOA_PROGRAM_V3, 12, 3), r.bandTones(), r.audio, true);
    ASSERT_TRUE(r.kernel.readHeatMap(r.audio, r.map, nullptr, 0));
    const float level = r.kernel.getPaWithTarget({0.0f, 12, 3}).value;
    ASSERT_GT(level, 0.0f);

    kt::writeBytes(calib, twos.data(), twos.size() * sizeof(float));
    r.kernel.updateMicSenCalibrationVal();
    // No new frame is read in between: the level is worked out again from the last one with the
    // new weights. It follows the square root of the weight, so going from 1 to 2 raises it by
    // about 1.414.
    EXPECT_NEAR(r.kernel.getPaWithTarget({0.0f, 12, 3}).value, level * std::sqrt(2.0f), 1e-3f * level);

    g_kernelLog.clear();
    InstallDoaMessageHandler(&collectKernelLog);
    r.kernel.printMicSenCalibrationVal();
    // The handler is removed before the checks, so messages from the kernel started below do not
    // reach the list.
    InstallDoaMessageHandler(nullptr);
    ASSERT_EQ(g_kernelLog.size(), 513u);
    // The last line holds the bin, its frequency and its weight: 512 * 96000 / 1024 = 48000 Hz,
    // with the value 2 from the second file.
    EXPECT_EQ(g_kernelLog.back(), "512 48000 2 \r\n");

    // The window is kept but not applied: the picked-up audio is the same.
    kt::KernelRig other;
    ASSERT_TRUE(other.start(ini));
    other.kernel.freqBandsManager()->updateBands({{20000, 40000, 5}});
    // Only the first kernel gets a window; the other one, with the same file and bands, serves as
    // the reference.
    r.kernel.setFFTWindow_pickup(Hann, 0.0f, 0.0f, 0.0f);
    vec_fp32* a = create_vec_fp32(1024);
    vec_fp32* b = create_vec_fp32(1024);
    // Part of the first block is silent because no earlier frame exists. The second call
    // overwrites it with a full block, and that is the one compared.
    for (int call = 0; call < 2; ++call) {
        ASSERT_TRUE(r.kernel.readPickedUpAudio(r.audio, a, {0.0f, 0, 0}));
        ASSERT_TRUE(other.kernel.readPickedUpAudio(r.audio, b, {0.0f, 0, 0}));
    }
    for (int t = 0; t < 1024; ++t)
        ASSERT_EQ(a->data[t], b->data[t]);
    destroy_vec_fp32(a);
    destroy_vec_fp32(b);
}

// A point source, straight ahead or off axis, is shown by V3 and V4 at the
// same cell (within the half cell by which V3's directions sit off the grid).
TEST(KernelFacade, V3AndV4ShowAPointSourceAtTheSameCell)
{
    // x and y are fractions of the distance, so a source keeps its direction when D changes: the
    // second one sits at (0.06, -0.045, 0.5) and then at (0.12, -0.09, 1.0).
    struct Source { double x, y; int row, col; } sources[] = {{0.0, 0.0, 7, 5}, {0.12, -0.09, 9, 4}};
    for (const Source& s : sources) {
        for (double D : {0.5, 1.0}) {
            SCOPED_TRACE(std::to_string(s.x) + "," + std::to_string(s.y) + " at " + std::to_string(D));
            kt::Peak shown[2];
            for (int k = 0; k < 2; ++k) {
                // A new rig for each version keeps the results independent of the program switch,
                // which has its own tests.
                kt::KernelRig r;
                ASSERT_TRUE(r.start("[AcousticCameraParam]\nimage_correction_flag = 0\n[DOA]\nDOAVersionSelect = "
                                    + std::string(k == 0 ? "3" : "4") + "\n"));
                r.kernel.freqBandsManager()->updateBands({{20000, 40000, 4}});
                kt::pointSource(r.rig, s.x * D, s.y * D, D, r.bandTones(), r.audio, true);
                ASSERT_TRUE(r.kernel.readHeatMap(r.audio, r.map, nullptr, 0));
                shown[k] = kt::peakOf(r.map);
            }
            EXPECT_EQ(shown[0].row, s.row);
            EXPECT_EQ(shown[0].col, s.col);
            // Only V3 is held to the exact cell; V4 forms its map on a different grid and may land
            // one cell away.
            EXPECT_LE(std::abs(shown[0].row - shown[1].row), 1);
            EXPECT_LE(std::abs(shown[0].col - shown[1].col), 1);
        }
    }
}

// The pick-up direction is fixed by init: the point changes nothing.
TEST(KernelFacade, PickupIgnoresThePoint)
{
    // Two kernels are needed because the pick-up carries audio from one frame to the next; asking
    // one kernel for both points would compare different blocks.
    kt::KernelRig r;
    kt::KernelRig r2;
    ASSERT_TRUE(r.start(""));
    ASSERT_TRUE(r2.start(""));
    kt::planeWave(r.rig, kt::Dir{0.1, -0.2}, r.bandTones(), r.audio, true);
    vec_fp32* a = create_vec_fp32(1024);
    vec_fp32* b = create_vec_fp32(1024);
    for (int call = 0; call < 2; ++call) {
        ASSERT_TRUE(r.kernel.readPickedUpAudio(r.audio, a, {0.0f, 0, 0}));
        ASSERT_TRUE(r2.kernel.readPickedUpAudio(r.audio, b, {0.0f, 15, 11}));
    }
    float peak = 0.0f;
    for (int t = 0; t < 1024; ++t) {
        ASSERT_EQ(a->data[t], b->data[t]);
        peak = std::max(peak, std::fabs(a->data[t]));
    }
    // Two silent blocks would also be equal, so some real signal is required as well.
    EXPECT_GT(peak, 1.0f);
    destroy_vec_fp32(a);
    destroy_vec_fp32(b);
}

// Settings come from other threads while frames are analysed: a program
// switch replaces the beamformer under the kernel's lock, so every read in
// between still sees a whole one.
TEST(KernelFacade, ProgramSwitchWhileReading)
{
    kt::KernelRig r;
    ASSERT_TRUE(r.start("[AudioRecordingParam]\nchannel_num = 16\n"));
    r.kernel.freqBandsManager()->updateBands({{20000, 30000, 9}});
    // The rig inside r describes 128 microphones, while this kernel runs with 16. A second rig
    // supplies the matching layout and capture rows.
    kt::Rig rig16(16, 16, 12, "");
    // Bin 250 is 23437.5 Hz and lies inside the band set above.
    kt::planeWave(rig16, kt::Dir{0.1, 0.1}, {{250, 1.0, 0.0}}, r.audio, true);
    std::atomic<bool> done{false};
    std::thread switcher([&] {
        for (int k = 0; k < 12; ++k)
            r.kernel.setDoaProgram(DOAProgarm(k % 4));
        done = true;
    });
    int reads = 0;
    // The switches may finish before the first read, so at least three reads are made in any case.
    while (!done || reads < 3) {
        ASSERT_TRUE(r.kernel.readHeatMap(r.audio, r.map, nullptr, 0));
        // The level itself is not checked; the call is here to run against the switches as well.
        r.kernel.getPaWithTarget({0.0f, 3, 3});
        ++reads;
    }
    switcher.join();
    // The last switch uses k = 11, and 11 % 4 = 3 selects this program.
    EXPECT_EQ(r.kernel.getDoaProgram(), DOA_PROGRAM_V5_PROCESS4);
}
