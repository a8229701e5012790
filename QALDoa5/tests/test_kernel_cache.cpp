/*
 * Runs fresh beamformers against a temporary cache folder and judges by the map peak and the files
 * whether steering was loaded or rebuilt. The audio frame is synthesized once per rig, so later
 * peaks change only through the steering. The tests alter the files or the configuration between
 * runs.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <memory>

#include "QALDoa5/kernel/qaldoafreqbands.h"
#include "QALDoa5/kernel/qaldoaquantizev3.h"
#include "test_kernel_support.h"

namespace {

namespace fs = std::filesystem;

struct CacheRig {
    // Declared first and so destroyed last, after the members that use the folder.
    kt::TempFolder tmp;
    kt::Rig rig{16, 16, 12, ""};
    QALDoaFreqBands bands{1024, 96000};
    mat2d_fp32* frame = create_mat2d_fp32(16, 1024);
    mat2d_fp32* map = create_mat2d_fp32(16, 12);

    CacheRig()
    {
        rig.cacheFolder = tmp.folder();
        rig.cfg.thetaXYFactor = 1.0f;
        rig.bind();
        // 6000 to 7000 Hz covers bins 64 to 74, which are also the tones of the synthesized wave.
        bands.updateBands({{6000, 7000, 1}});
        std::vector<kt::Tone> tones = kt::bandTones(bands, 1.0, 0.1);
        kt::planeWave(rig, kt::cellDirection(4, 4, 16, 12, kt::halfAngleTerm(43), 1.0), tones, frame);
    }
    ~CacheRig()
    {
        destroy_mat2d_fp32(frame);
        destroy_mat2d_fp32(map);
    }
    float peakOfNewBeamformer()
    {
        // A new object holds no steering from an earlier call, so it must take it from disk or
        // build it.
        QALDoaQuantizeV3 v3;
        EXPECT_TRUE(v3.doaInit(&rig.cfg));
        std::vector<float> w = kt::rectangular(1024);
        v3.updateFFTWin(w.data(), 1024);
        EXPECT_TRUE(v3.executeDOA(frame, bands, map));
        return kt::peakOf(map).value;
    }
    std::string path(const std::string& name) const { return tmp.file(name); }
};

long long mtimeNs(const std::string& path)
{
    struct stat st {};
    stat(path.c_str(), &st);
    return (long long)st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
}

} // namespace

TEST(KernelCache, PairIsWrittenWithTheNamedLayoutAndReused)
{
    CacheRig r;
    const float built = r.peakOfNewBeamformer();
    ASSERT_GT(built, 0.1f);
    const std::string scale = r.path("QuantizeScaleParam_v3_16_12_16_43_1_96000.data");
    const std::string steer = r.path("QuantizeParam_v3_16_12_16_43_1_96000.data");
    ASSERT_TRUE(fs::exists(scale));
    ASSERT_TRUE(fs::exists(steer));
    // One float for each of the 513 bins, 2052 bytes. The steering file holds single bytes, two
    // per bin, channel and map cell.
    EXPECT_EQ(fs::file_size(scale), 513u * 4u);
    EXPECT_EQ(fs::file_size(steer), 513u * 2u * 16u * 16u * 12u);

    // A second beamformer of the same geometry reads the pair: zeroed
    // steering on disk gives a zero map.
    std::string zeros(fs::file_size(steer), '\0');
    kt::writeBytes(steer, zeros.data(), zeros.size());
    EXPECT_EQ(r.peakOfNewBeamformer(), 0.0f);

    // A pair whose check does not fit the configuration is rebuilt and
    // replaced, never loaded.
    r.rig.angles[0] += 0.1f;
    const float rebuilt = r.peakOfNewBeamformer();
    EXPECT_GT(rebuilt, 0.1f);
    EXPECT_NE(kt::slurp(steer), zeros);
    // The pair on disk now belongs to the shifted angle, so going back forces another rebuild.
    r.rig.angles[0] -= 0.1f;
    EXPECT_NEAR(r.peakOfNewBeamformer(), built, 0.05f * built);

    // Saving over a valid pair leaves it as it is.
    QALDoaQuantizeV3 v3;
    ASSERT_TRUE(v3.doaInit(&r.rig.cfg));
    // Taken after doaInit, so only a write by saveQuantizeParam itself can change it.
    const long long stamp = mtimeNs(steer);
    EXPECT_TRUE(v3.saveQuantizeParam());
    EXPECT_EQ(mtimeNs(steer), stamp);
}

TEST(KernelCache, FocusPairsHaveTheirOwnNamesAndShortFilesAreRebuilt)
{
    CacheRig r;
    r.rig.cfg.focusDistanceEn = true;
    r.rig.cfg.focusDistance = 0.5f;
    r.peakOfNewBeamformer();
    const std::string scale = r.path("QuantizeScaleParam_v3_fodis_0.5_16_12_16_43_1_96000.data");
    ASSERT_TRUE(fs::exists(scale));
    EXPECT_TRUE(fs::exists(r.path("QuantizeParam_v3_fodis_0.5_16_12_16_43_1_96000.data")));
    EXPECT_FALSE(fs::exists(r.path("QuantizeParam_v3_16_12_16_43_1_96000.data")));

    // Three bytes cannot hold 513 floats; the size must be back at 2052 after the next run.
    kt::writeBytes(scale, "abc", 3);
    EXPECT_GT(r.peakOfNewBeamformer(), 0.0f);
    EXPECT_EQ(fs::file_size(scale), 513u * 4u);
}

TEST(KernelCache, MissingFolderKeepsTheSteeringInMemory)
{
    CacheRig r;
    r.rig.cacheFolder = r.tmp.folder() + "absent/";
    // The folder name was replaced, so the configuration has to be bound again before use.
    r.rig.bind();
    EXPECT_GT(r.peakOfNewBeamformer(), 0.1f);
    EXPECT_FALSE(fs::exists(r.tmp.folder() + "absent"));
}
