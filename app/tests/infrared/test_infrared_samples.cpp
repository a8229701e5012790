/*
 * Loads generated infrared samples through QALDataImageV1 and compares the temperatures with those
 * of the spec they were written from. The load helper writes the files, runs loadInfo and waits
 * for the pixel estimate, so its callers start from a finished frame. A full-frame file stores a
 * value per pixel and is compared closely; a header-only file stores the extremes, and its pixels
 * are estimated from a picture, which needs wider tolerances. Further tests step through video
 * frames, damage the input files and import whole archives.
 */
#include "devices/imager/data/qal_data_image_v1.h"
#include "utils/qal_zip_file.h"

#include "samplegen/sample_infrared.h"
#include "testsupport/qt_wait.h"
#include "testsupport/temp_dir.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QDir>
#include <QFileInfo>

using namespace samplegen;

namespace {

// Members are destroyed in reverse order, so the record goes before the dir that holds its files.
struct Loaded {
    testsupport::TempDir dir;
    // The spec the files were generated from; the tests take their expected values from it.
    InfraredSpec ir;
    std::unique_ptr<QALDataImageV1> record;
    QString folder() const { return dir.file("F"); }
};

// Writes an infrared sample's files into a folder and loads its record as the
// import does.
std::unique_ptr<Loaded> load(Media media, InfraredLayout layout, bool withMarks = false)
{
    auto l = std::make_unique<Loaded>();
    SecondGenerationSpec spec;
    spec.fileName = "F";
    spec.media = media;
    spec.seconds = 1.0;
    l->ir.layout = layout;
    l->ir.frames = media == Media::video ? 4 : 1;
    l->ir.withMarks = withMarks;
    // EXPECT rather than ASSERT, because a fatal assertion returns without a value and can't be
    // used in a function that returns one.
    EXPECT_TRUE(writeMembers(l->folder(), infraredMembers(spec, l->ir)));
    // The F.qdat path is only handed over; this helper writes no archive there and the data comes
    // from the folder.
    l->record = std::make_unique<QALDataImageV1>("F", l->dir.file("F.qdat"), l->folder(),
                                                 media == Media::video ? QALDataFileType::video
                                                                       : QALDataFileType::image);
    EXPECT_TRUE(l->record->loadInfo());
    // The pixels of a header-only frame follow from the pictures' pool.
    EXPECT_TRUE(testsupport::waitFor([&] { return !l->record->infraredData.estimating(); }));
    return l;
}

// The temperature the views read at buffer pixel (row, col).
double at(const QALDataImageV1& r, int row, int col)
{
    // Views count x upwards from the bottom row, so the row is flipped and passed first: with 288
    // rows, row 0 becomes x = 287 and row 287 becomes x = 0.
    return r.infraredData.findTemperature(r.uvcCameraHeight() - 1 - row, col);
}

} // namespace

TEST(InfraredSamples, FullFramePhotoLoadsEveryPixelAndTheMarks)
{
    auto l = load(Media::image, InfraredLayout::fullFrame, true);
    const auto& r = *l->record;
    const auto& ir = r.infraredData;
    EXPECT_TRUE(r.uvcCameraConnected());
    EXPECT_TRUE(ir.is8004);
    ASSERT_TRUE(ir.hasTemperatures());
    for (auto [row, col] : {std::pair{0, 0}, {100, 200}, {240, 40}, {287, 383}, {150, 7}})
        EXPECT_NEAR(at(r, row, col), infraredPixelTemperature(l->ir, 0, row, col), 1e-4) << row << "," << col;
    // The extreme points hold frame positions, with the row in x and the column in y, not the
    // flipped x of the views.
    EXPECT_EQ(ir.globalArea->maxPoint.x, l->ir.maxRow);
    EXPECT_EQ(ir.globalArea->maxPoint.y, l->ir.maxCol);
    EXPECT_NEAR(ir.globalArea->maxPoint.temperature, l->ir.tMax, 1e-4);
    EXPECT_NEAR(ir.globalArea->minPoint.temperature, l->ir.tMin, 1e-4);

    ASSERT_EQ(ir.spList().size(), 1u);
    EXPECT_EQ(ir.itemList()[0]->temperature(), QStringLiteral("Ar1 MAX"));
    EXPECT_FALSE(r.isModified) << "loading is not an edit";
    // With 288 rows, buffer row 282 is view x = 5, so the temperature read belongs to the spot's
    // own position (5, 5).
    l->record->infraredData.addNewPoint(5, 5, at(r, 282, 5), r.uvcEmissivity());
    EXPECT_TRUE(r.isModified) << "a new spot marks the record";
}

TEST(InfraredSamples, HeaderOnlyPhotoEstimatesPixelsFromThePicture)
{
    auto l = load(Media::image, InfraredLayout::headerOnly);
    const auto& r = *l->record;
    EXPECT_FALSE(r.infraredData.is8004);
    ASSERT_TRUE(r.infraredData.hasTemperatures());
    const InfraredSpec& s = l->ir;
    EXPECT_NEAR(at(r, s.maxRow, s.maxCol), s.tMax, 0.05);
    EXPECT_NEAR(at(r, s.minRow, s.minCol), s.tMin, 0.05);
    // Expects the value of brightness 128 on a scale of 0 to 255, about 0.502 of the way up. With
    // extremes of 20 and 40 that would be about 30.04, accepted within 0.5.
    EXPECT_NEAR(at(r, 10, 300), s.tMin + 128.0 / 255.0 * (s.tMax - s.tMin), 0.5);
    EXPECT_TRUE(r.infraredData.spList().empty());
}

TEST(InfraredSamples, VideoFramesFollowThePlayPositionInBothLayouts)
{
    {
        auto l = load(Media::video, InfraredLayout::fullFrame);
        auto& r = *l->record;
        ASSERT_TRUE(r.infraredData.is8004);
        EXPECT_NEAR(at(r, 50, 50), infraredPixelTemperature(l->ir, 0, 50, 50), 1e-4);
        r.loadCurUvcCameraVideoData(2);
        EXPECT_NEAR(at(r, 50, 50), infraredPixelTemperature(l->ir, 2, 50, 50), 1e-4);
        // The video has four frames, so position 99 falls back to frame 3. Its header maximum, at
        // buffer index 3, lies 3 degrees above that of frame 0.
        r.loadCurUvcCameraVideoData(99);
        EXPECT_NEAR((*r.infraredData.datUvcList())[3], l->ir.tMax + 3, 1e-4) << "past the end: the last frame";
    }
    {
        auto l = load(Media::video, InfraredLayout::headerOnly);
        auto& r = *l->record;
        ASSERT_FALSE(r.infraredData.is8004);
        ASSERT_TRUE(r.infraredData.hasTemperatures());
        EXPECT_NEAR((*r.infraredData.datUvcList())[3], l->ir.tMax, 1e-4);
        // The view saves the current picture, then asks for the frame.
        QFile capture(l->folder() + "/ir_cut.jpg");
        ASSERT_TRUE(capture.open(QIODevice::WriteOnly));
        capture.write(infraredPicture(l->ir));
        // Closing flushes the picture to disk; the next call reads it to estimate the pixels, so
        // it has to be complete by then.
        capture.close();
        r.loadCurUvcCameraVideoData(1);
        // Frame 1 has both extremes one degree higher, which shows that its own header was
        // combined with the capture.
        EXPECT_NEAR(at(r, l->ir.maxRow, l->ir.maxCol), l->ir.tMax + 1, 0.05);
        EXPECT_NEAR(at(r, l->ir.minRow, l->ir.minCol), l->ir.tMin + 1, 0.05);
    }
}

TEST(InfraredSamples, BrokenInfraredFilesDoNotFailTheRecord)
{
    testsupport::TempDir dir;
    SecondGenerationSpec spec;
    spec.fileName = "F";
    spec.seconds = 1.0;
    InfraredSpec ir;
    ir.withMarks = true;
    Members m = infraredMembers(spec, ir);
    // Even a header-only frame takes 14 bytes, seven values of two bytes, so 13 bytes fit neither
    // layout.
    m["ir_temperature_data"] = m["ir_temperature_data"].left(13); // shorter than one frame
    // Valid JSON, but the spot has only a name and an x; it must be dropped, not loaded half
    // filled.
    m["ir_list_data.json"] = R"({"SpList":[{"name":"Sp1","x":12}]})";
    ASSERT_TRUE(writeMembers(dir.file("F"), m));
    QALDataImageV1 r("F", dir.file("F.qdat"), dir.file("F"), QALDataFileType::image);
    ASSERT_TRUE(r.loadInfo());
    EXPECT_TRUE(r.uvcCameraConnected());
    EXPECT_FALSE(r.infraredData.hasTemperatures());
    EXPECT_TRUE(r.infraredData.spList().empty());
    // Negative infinity means "no temperature"; 0 would be a valid reading.
    EXPECT_EQ(r.infraredData.findTemperature(0, 0), -std::numeric_limits<double>::infinity());
}

TEST(InfraredSamples, GeneratedArchivesImportWithTheirLayouts)
{
    testsupport::TempDir dir;
    const QStringList archives = generateInfraredSet(dir.file("samples"));
    // Has to stop the test on a mismatch, since the loop indexes fullFrame by archive.
    ASSERT_EQ(archives.size(), 4);
    ASSERT_TRUE(QDir().mkpath(dir.file("work")));
    // Follows the order in which the generator returns the archives; the loop also relies on it
    // when it takes the first two as photos.
    const bool fullFrame[] = {true, false, true, false}; // photo, photo, video, video
    for (int i = 0; i < archives.size(); ++i) {
        SCOPED_TRACE(archives[i].toStdString());
        ASSERT_TRUE(QALZipFile::unZipFile({archives[i], dir.file("work")}));
        const QString name = QFileInfo(archives[i]).completeBaseName();
        const QString folder = dir.file("work/" + name);
        QALDataImageV1 r(name, archives[i], folder, i < 2 ? QALDataFileType::image : QALDataFileType::video);
        ASSERT_TRUE(r.loadInfo());
        EXPECT_TRUE(r.uvcCameraConnected());
        EXPECT_EQ(r.infraredData.is8004, fullFrame[i]);
        ASSERT_TRUE(r.infraredData.hasTemperatures());
        // Nothing waits for the pixel estimate here, so only the header maximum is compared, which
        // is there without the picture.
        EXPECT_NEAR((*r.infraredData.datUvcList())[3], InfraredSpec{}.tMax, 1e-4);
        EXPECT_FALSE(r.isModified);
    }
}
