/*
 * Exercises the correction of maps and points, and the copying of audio into frames, directly on
 * QALDoaKernelPrivate. Offsets in the ini are in fine pixels, ten to a map cell by default. The
 * correction grid is generated after the configuration is loaded and the frames are allocated, and
 * the remap then reads through it.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "kernel/qaldoakernel_p.h"
#include "test_kernel_support.h"

namespace {

struct CorrectionRig {
    kt::TempFolder tmp;
    QALDoaKernelPrivate k;
    mat2d_fp32* raw = create_mat2d_fp32(16, 12);
    mat2d_fp32* out = create_mat2d_fp32(16, 12);

    explicit CorrectionRig(const std::string& extra = "")
    {
        const std::string path = tmp.file("k.ini");
        // The extra text lands inside the camera section, so bare keys such as rx1 belong to it;
        // text for another section must bring its own header.
        std::ofstream(path) << "[AcousticCameraParam]\nimage_resolution_row = 16\nimage_resolution_col = 12\n"
                            << extra;
        EXPECT_EQ(k.config.load(path.c_str()), QALDoaCamConfig::Status::Ok);
        k.frameSize = k.cfg()->frameSize;
        EXPECT_TRUE(k.allocateFrames(k.cfg()->channelNum, k.frameSize, 16, 12));
        std::mt19937 gen(3);
        std::uniform_real_distribution<float> u(0.0f, 1.0f);
        for (int i = 0; i < 16; ++i)
            for (int j = 0; j < 12; ++j)
                raw->data[i][j] = u(gen);
        k.generateCordinateFor(k.cfg()->doaVersion);
    }
    ~CorrectionRig()
    {
        destroy_mat2d_fp32(raw);
        destroy_mat2d_fp32(out);
    }
};

} // namespace

TEST(KernelCorrection, DefaultCoefficientsLeaveMapsAndPointsAlone)
{
    CorrectionRig r;
    ASSERT_EQ(r.k.cfg()->imageCorrectionFlag, 1);
    r.k.DoCodCor2D(r.raw, r.out);
    // Exact equality holds because identity coefficients put each sample on a cell, with nothing
    // to blend.
    for (int i = 0; i < 16; ++i)
        for (int j = 0; j < 12; ++j)
            ASSERT_EQ(r.out->data[i][j], r.raw->data[i][j]);
    // The initializer order is value, row, column; the value passes through unchanged.
    const fpoint2d p = r.k.DoPointCorCod2D({2.5f, 7, 3});
    EXPECT_EQ(p.row, 7);
    EXPECT_EQ(p.col, 3);
    EXPECT_EQ(p.value, 2.5f);
}

// One cell up and half a cell right: the first row and the last column read
// beyond the map and get its edge, not a scaled copy of it.
TEST(KernelCorrection, RemapClampsToTheMap)
{
    // Cell (5, 3) becomes the mean of raw cells (4, 3) and (4, 4). Column 11 would read at 11.5,
    // so it takes column 11 in full.
    CorrectionRig r("rx1 = -10\nry1 = 5\n");
    r.k.DoCodCor2D(r.raw, r.out);
    for (int i = 0; i < 16; ++i) {
        const int src = std::max(i - 1, 0);
        for (int j = 0; j < 11; ++j)
            ASSERT_FLOAT_EQ(r.out->data[i][j], 0.5f * (r.raw->data[src][j] + r.raw->data[src][j + 1])) << i << j;
        ASSERT_FLOAT_EQ(r.out->data[i][11], r.raw->data[src][11]);
    }
    // Points far outside are kept inside the map.
    const fpoint2d p = r.k.DoPointCorCod2D({0.0f, 0, 11});
    EXPECT_EQ(p.row, 0);
    EXPECT_EQ(p.col, 11);
}

TEST(KernelCorrection, PointCorrectionTruncatesTowardZero)
{
    // An offset of -7 gives row -0.7, which becomes 0. With 9, row 3 moves to 3.9 and stays 3,
    // where rounding would give 4.
    CorrectionRig minus("rx1 = -7\n");
    EXPECT_EQ(minus.k.DoPointCorCod2D({0.0f, 0, 0}).row, 0);
    CorrectionRig plus("rx1 = 9\n");
    EXPECT_EQ(plus.k.DoPointCorCod2D({0.0f, 3, 0}).row, 3);
}

// The radial table of programs 4 and 54 stays a mild warp of the map.
TEST(KernelCorrection, RadialTableStaysNearTheIdentity)
{
    CorrectionRig r("[DOA]\nDOAVersionSelect = 54\n");
    // The grid stores two floats per cell, row first and then column, with the cells row by row.
    const float* g = r.k.cordinateGrid->data;
    for (int i = 0; i < 16; ++i)
        for (int j = 0; j < 12; ++j) {
            ASSERT_NEAR(g[2 * (i * 12 + j)], float(i), 1.5f);
            ASSERT_NEAR(g[2 * (i * 12 + j) + 1], float(j), 1.5f);
        }
}

TEST(KernelCorrection, FramesTakeCaptureRowsAndPickupFramesRotate)
{
    kt::TempFolder tmp;
    QALDoaKernelPrivate k;
    const std::string path = tmp.file("k.ini");
    std::ofstream(path) << "[AudioRecordingParam]\nchannel_num = 64\n[AcousticCameraParam]\n"
                           "image_resolution_row = 16\nimage_resolution_col = 12\n";
    ASSERT_EQ(k.config.load(path.c_str()), QALDoaCamConfig::Status::Ok);
    k.frameSize = 1024;
    ASSERT_TRUE(k.allocateFrames(64, 1024, 16, 12));
    // With 64 channels, microphone m reads capture row 2 * m. The highest is 126, so 127 rows are
    // the least that fit.
    mat2d_fp32* audio = create_mat2d_fp32(127, 1024);
    EXPECT_TRUE(k.audioFits(audio));
    mat2d_fp32* tooFew = create_mat2d_fp32(126, 1024);
    EXPECT_FALSE(k.audioFits(tooFew));
    destroy_mat2d_fp32(tooFew);
    for (int r = 0; r < 127; ++r)
        audio->data[r][5] = float(r);
    k.pushDoaAudioFrame(audio);
    // Channel 10 takes capture row 20, whose samples were filled with 20.
    EXPECT_EQ(k.doaFrame->data[10][5], 20.0f);

    mat2d_fp32* seen[4];
    // Three frames take turns: the fourth call returns the first frame again and overwrites it,
    // while the two before it keep their contents. A caller can thus use a returned frame until
    // the third call after it. The frames stay with the kernel; the test frees only its own audio.
    for (int call = 0; call < 4; ++call) {
        audio->data[0][0] = float(call + 1);
        seen[call] = k.pushPickUpAudioFrame(audio);
    }
    EXPECT_NE(seen[0], seen[1]);
    EXPECT_NE(seen[1], seen[2]);
    EXPECT_EQ(seen[3], seen[0]);
    EXPECT_EQ(seen[1]->data[0][0], 2.0f);
    EXPECT_EQ(seen[2]->data[0][0], 3.0f);
    EXPECT_EQ(seen[3]->data[0][0], 4.0f);
    destroy_mat2d_fp32(audio);
}
