/*
 * Loads small ini files into QALDoaCamConfig and checks the defaults, the status of refused
 * values, the built-in microphone layouts and the binary microphone and calibration files. Values
 * absent from the ini keep their defaults, so a case names just the keys it is about. The files
 * are written to a temporary folder, and results are read back through cfg().
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <numbers>

#include "kernel/qaldoacamconfig.h"
#include "test_kernel_support.h"

namespace {

using Status = QALDoaCamConfig::Status;

std::string writeIni(const kt::TempFolder& tmp, const std::string& text)
{
    const std::string path = tmp.file("kernel.ini");
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // caller loads it. A second call in the same folder replaces the file.
    std::ofstream(path) << text;
    return path;
}

} // namespace

TEST(KernelConfig, EmptyFileGivesTheDefaults)
{
    kt::TempFolder tmp;
    QALDoaCamConfig config;
    ASSERT_EQ(config.load(writeIni(tmp, "").c_str()), Status::Ok);
    const StCamCfg& c = *config.cfg();
    EXPECT_EQ(c.doaVersion, 3);
    EXPECT_EQ(c.sampleRate, 96000);
    EXPECT_EQ(c.frameSize, 1024);
    EXPECT_EQ(c.channelNum, 128);
    EXPECT_EQ(c.imgRows, 64);
    EXPECT_EQ(c.imgCols, 48);
    EXPECT_EQ(c.imgFac, 10);
    EXPECT_EQ(c.angleDomain, 43);
    EXPECT_FLOAT_EQ(c.thetaXYFactor, 1.3f);
    EXPECT_EQ(c.imageCorrectionFlag, 1);
    EXPECT_EQ(c.rotateMode, 1);
    // Correction on, but with identity coefficients.
    EXPECT_EQ(c.cordinate.rx1, 0.0f);
    EXPECT_EQ(c.cordinate.rx2, 0.0f);
    // The row takes its factor from rx3 but the column takes its factor from ry2, so the two ones
    // stand at different positions; rx1 and ry1 are offsets.
    EXPECT_EQ(c.cordinate.rx3, 1.0f);
    EXPECT_EQ(c.cordinate.ry1, 0.0f);
    EXPECT_EQ(c.cordinate.ry2, 1.0f);
    EXPECT_EQ(c.cordinate.ry3, 0.0f);
    EXPECT_FLOAT_EQ(c.focusDistance, 1.0f);
    EXPECT_FALSE(c.focusDistanceEn);
    EXPECT_EQ(c.distanceMeasureRow, 11.0f);
    EXPECT_EQ(c.distanceMeasureCol, 11.0f);
    EXPECT_TRUE(c.readFromFile);
    EXPECT_TRUE(c.autoSave);
    EXPECT_FALSE(c.freqAverage);
    EXPECT_FLOAT_EQ(c.viewMargin, 0.126f);
    EXPECT_TRUE(c.gprPeakFlag);
    EXPECT_EQ(c.micFile, nullptr);
    EXPECT_STREQ(c.cacheFolder, "/sdcard/workdir/");
    for (int m = 0; m < 128; ++m)
        ASSERT_EQ(c.micChannel[m], m);
    // A frame of 1024 samples has 1024 / 2 + 1 = 513 bins, each with a neutral factor.
    for (int b = 0; b < 513; ++b)
        ASSERT_EQ(c.micSenCalibration[b], 1.0f);
}

TEST(KernelConfig, FileVariants)
{
    // The expected frame size follows the sample rate: 96000 gives 1024, 192000 gives 2048 and
    // 208000 gives 2080. A refused rate leaves it at 0, while a refused channel count or geometry
    // still reports 1024, because the rate has been accepted by then.
    struct Case {
        const char* ini;
        Status status;
        int frameSize;
    } cases[] = {
        {"[AudioRecordingParam]\nsample_frequency = 208000\n", Status::Ok, 2080},
        {"[AudioRecordingParam]\nsample_frequency = 192000\n", Status::Ok, 2048},
        {"[AudioRecordingParam]\nsample_frequency = 44100\n", Status::BadSampleRate, 0},
        {"[AudioRecordingParam]\nchannel_num = 32\n", Status::BadChannelCount, 1024},
        {"[AcousticCameraParam]\nimage_thetaXY_factor = 0\n", Status::BadGeometry, 1024},
        {"[AcousticCameraParam]\nsection_factor = 0\n", Status::BadGeometry, 1024},
        {"[AcousticCameraParam]\nimage_resolution_row = 0\n", Status::BadGeometry, 1024},
        {"[AcousticCameraParam]\nimage_resolution_row = 2000\nimage_resolution_col = 2000\n", Status::BadGeometry,
         1024},
        {"[AcousticCameraParam]\nfocus_distance = -1\n", Status::BadGeometry, 1024},
        {"[QuantizeiParam]\ncacheFolder = /tmp/steer\n", Status::Ok, 1024},
    };
    for (const Case& c : cases) {
        kt::TempFolder tmp;
        QALDoaCamConfig config;
        EXPECT_EQ(config.load(writeIni(tmp, c.ini).c_str()), c.status) << c.ini;
        EXPECT_EQ(config.cfg()->frameSize, c.frameSize) << c.ini;
        // Loading alone does not set ready, whatever the status.
        EXPECT_EQ(config.cfg()->ready, 0);
        if (c.status == Status::Ok) {
            // The last bin of the frame, 1040 for 2080 samples, so the default factors must reach
            // past the 513 of the default frame.
            EXPECT_EQ(config.cfg()->micSenCalibration[c.frameSize / 2], 1.0f);
        }
    }
    QALDoaCamConfig config;
    EXPECT_EQ(config.load("/nonexistent/kernel.ini"), Status::FileMissing);
    kt::TempFolder tmp;
    // The same object loads properly after a failed attempt. The folder comes back with a closing
    // slash, which lets file names be appended directly.
    ASSERT_EQ(config.load(writeIni(tmp, "[QuantizeiParam]\ncacheFolder = /tmp/steer\n").c_str()), Status::Ok);
    EXPECT_STREQ(config.cfg()->cacheFolder, "/tmp/steer/");
}

TEST(KernelConfig, BuiltInLayouts)
{
    const double pi = std::numbers::pi;
    int rows[208];
    float ang[208], rad[208];
    ASSERT_TRUE(QALDoaCamConfig::builtInLayout(128, rows, ang, rad));
    EXPECT_FLOAT_EQ(ang[0], 0.0f);
    EXPECT_FLOAT_EQ(rad[0], 0.0171f);
    // 0.8976 is 2 * pi / 7. Index 17 is also where the radius changes from 0.0171 to 0.0242.
    EXPECT_NEAR(ang[17], 0.8976f, 1e-4f);
    EXPECT_FLOAT_EQ(rad[17], 0.0242f);
    EXPECT_NEAR(ang[119], 1.3963f, 1e-4f);
    EXPECT_FLOAT_EQ(rad[119], 0.01f);
    // Angles lie above -pi and up to pi. The upper bound is cast because float(pi) is slightly
    // larger than the double, and a microphone exactly at pi would fail against the uncast value.
    for (int m = 0; m < 128; ++m)
        ASSERT_TRUE(ang[m] > -pi && ang[m] <= float(pi)) << m;

    ASSERT_TRUE(QALDoaCamConfig::builtInLayout(64, rows, ang, rad));
    for (int m = 0; m < 64; ++m)
        ASSERT_EQ(rows[m], 2 * m);
    // This layout takes every second microphone of the 128, so its number 1 is number 2 there, two
    // steps of 2 * pi / 17 round the first ring.
    EXPECT_FLOAT_EQ(ang[1], float(2 * 2 * pi / 17));
    EXPECT_FLOAT_EQ(rad[1], 0.0171f);

    ASSERT_TRUE(QALDoaCamConfig::builtInLayout(8, rows, ang, rad));
    EXPECT_FLOAT_EQ(ang[4], float(pi));
    EXPECT_FLOAT_EQ(rad[4], 0.025f);

    ASSERT_TRUE(QALDoaCamConfig::builtInLayout(48, rows, ang, rad));
    EXPECT_EQ(rows[8], 19);
    EXPECT_EQ(rows[47], 126);
    ASSERT_TRUE(QALDoaCamConfig::builtInLayout(36, rows, ang, rad));
    EXPECT_EQ(rows[0], 3);
    EXPECT_EQ(rows[35], 124);
    int r128[128];
    float a128[128], d128[128];
    QALDoaCamConfig::builtInLayout(128, r128, a128, d128);
    // The smaller layout reuses positions of the full one, so the angles must match exactly, not
    // just closely.
    EXPECT_EQ(ang[34], a128[119]);
    EXPECT_FALSE(QALDoaCamConfig::builtInLayout(32, rows, ang, rad));
}

TEST(KernelConfig, MicrophoneAndCalibrationFiles)
{
    kt::TempFolder tmp;
    std::vector<int32_t> rows(128);
    std::vector<float> angles(128), radii(128), calib(513);
    for (int m = 0; m < 128; ++m) {
        // Reversed rows differ from the default order, which shows that the file was used.
        rows[size_t(m)] = 127 - m;
        angles[size_t(m)] = 0.01f * m;
        radii[size_t(m)] = 0.001f * m;
    }
    for (int b = 0; b < 513; ++b)
        calib[size_t(b)] = 0.5f + b;
    {
        std::ofstream f(tmp.file("mics.bin"), std::ios::binary);
        // The file has no header: 128 row numbers, then 128 angles, then 128 radii, four bytes
        // each, 1536 bytes in all.
        f.write(reinterpret_cast<const char*>(rows.data()), 512);
        f.write(reinterpret_cast<const char*>(angles.data()), 512);
        f.write(reinterpret_cast<const char*>(radii.data()), 512);
    }
    kt::writeBytes(tmp.file("calib.bin"), calib.data(), 2052);
    const std::string ini = "[MicParam]\nMicFile = " + tmp.file("mics.bin") + "\nMicSenCalibrationFile = "
                            + tmp.file("calib.bin") + "\n";
    QALDoaCamConfig config;
    ASSERT_EQ(config.load(writeIni(tmp, ini).c_str()), Status::Ok);
    const StCamCfg& c = *config.cfg();
    EXPECT_EQ(c.micChannel[0], 127);
    EXPECT_FLOAT_EQ(c.micAngle[5], 0.05f);
    EXPECT_FLOAT_EQ(c.micRadius[127], 0.127f);
    EXPECT_FLOAT_EQ(c.micSenCalibration[512], 512.5f);
    EXPECT_EQ(config.maxCaptureRow(), 127);

    // A shorter calibration file replaces the leading factors only.
    std::vector<float> twos(10, 2.0f);
    kt::writeBytes(tmp.file("calib.bin"), twos.data(), 40);
    // Reads the path kept from the last load again. Ten floats replace factors 0 to 9, and factor
    // 10 keeps its earlier 10.5.
    ASSERT_TRUE(config.readCalibration());
    EXPECT_EQ(config.cfg()->micSenCalibration[9], 2.0f);
    EXPECT_FLOAT_EQ(config.cfg()->micSenCalibration[10], 10.5f);

    // A negative capture row would read before the caller's audio.
    rows[3] = -1;
    kt::writeBytes(tmp.file("mics.bin"), rows.data(), 512);
    ASSERT_EQ(config.load(writeIni(tmp, ini).c_str()), Status::Ok);
    // The first file gave microphone 3 row 124; 3 is its row in the default layout.
    EXPECT_EQ(config.cfg()->micChannel[3], 3);
}
