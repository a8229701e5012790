#include "devices/imager/data/ir/qal_data_infrared_image_v1.h"
#include "devices/imager/data/ir/qal_infrared_picture_estimate.h"
#include "devices/imager/data/ir/qal_infrared_temperature_file.h"

#include "ir_fixture.h"
#include "testsupport/temp_dir.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPainter>

#include <limits>

using testsupport::TempDir;
using testsupport::writeFile;
using File = QALInfraredTemperatureFile;

namespace {


// A picture of `w` x `h` in one grey level, with patches of other levels.
QImage greyPicture(int w, int h, int level)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(qRgb(level, level, level));
    return img;
}

void savePng(const QImage& img, const QString& path) { ASSERT_TRUE(img.save(path, "PNG")); }

} // namespace

TEST(InfraredTemperatureFile, DecodesSignedBigEndianTenths)
{
    struct Case {
        unsigned char hi, lo;
        float degrees;
    } cases[] = {
        {0x01, 0x2C, 30.0f}, {0xFF, 0x9C, -10.0f}, {0x80, 0x00, -3276.8f},
        {0x7F, 0xFF, 3276.7f}, {0x00, 0xFD, 25.3f}, {0x00, 0x00, 0.0f},
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(File::decode(c.hi, c.lo), c.degrees) << int(c.hi) << " " << int(c.lo);
}

TEST(InfraredTemperatureFile, LayoutFollowsWholeFramesBeforeTheSizeThreshold)
{
    const qint64 frame384 = (384LL * 288 + 10) * 2;
    const qint64 frame160 = (160LL * 120 + 10) * 2; // 38420: below the threshold
    struct Case {
        qint64 size;
        int w, h;
        bool full;
    } cases[] = {
        {100000, 384, 288, false},           // fits neither layout: threshold
        {100001, 384, 288, true},            // fits neither layout: threshold
        {frame384, 384, 288, true},          // one full frame
        {3 * frame384, 384, 288, true},
        {70, 384, 288, false},               // five short frames
        {frame160, 160, 120, true},          // one small full frame, under the threshold
        {7143 * 14, 384, 288, false},        // a long header-only video, over the threshold
        {frame384 + 7, 384, 288, true},      // damaged: threshold
        {0, 384, 288, false},
        {2 * 7 * 2, 2, 2, false},            // 14 values fit both layouts: threshold
        {200002, 0, 0, true},                // unusable frame size: threshold
    };
    for (const auto& c : cases)
        EXPECT_EQ(File::isFullFrameLayout(c.size, c.w, c.h), c.full) << c.size << " " << c.w << "x" << c.h;
}

TEST(InfraredTemperatureFile, ReadsOneFrameAndThePastEndGivesTheLastWholeOne)
{
    TempDir dir;
    const QString path = dir.file("ir_temperature_data");
    // Five header-only frames; frame p has Tmax = p degrees.
    QByteArray bytes;
    for (int p = 0; p < 5; ++p)
        bytes += irfix::be16({0, 10, 20, qint16(p * 10), 30, 40, -5});
    ASSERT_EQ(bytes.size(), 70);
    ASSERT_TRUE(writeFile(path, bytes));

    EXPECT_EQ(*File::readBytes(path, 28, 14), bytes.mid(28, 14));
    EXPECT_EQ(*File::readBytes(path, 7 * 14, 14), bytes.mid(56, 14)) << "frame 7 of 5";
    EXPECT_EQ(*File::readBytes(path, 63, 14), bytes.mid(56, 14)) << "runs past the end";
    EXPECT_FALSE(File::readBytes(path, 0, 71)) << "shorter than one block";
    EXPECT_FALSE(File::readBytes(dir.file("absent"), 0, 14));

    // A file cut inside its last frame still gives a whole frame.
    ASSERT_TRUE(writeFile(path, bytes + QByteArray(5, '\x7f')));
    EXPECT_EQ(*File::readBytes(path, 9 * 14, 14), bytes.mid(56, 14));

    const auto frame = File::readHeaderFrame(path, 4, 3, 2);
    ASSERT_TRUE(frame);
    ASSERT_EQ(frame->size(), 4u * 3 + 10);
    EXPECT_FLOAT_EQ((*frame)[3], 2.0f);
    EXPECT_FLOAT_EQ((*frame)[6], -0.5f);
    EXPECT_EQ((*frame)[10], 0.0f) << "pixels wait for the picture";
}

TEST(InfraredTemperatureFile, FullFrameLayoutMapsOneToOneOntoTheBuffer)
{
    TempDir dir;
    const QString path = dir.file("ir_temperature_data");
    const int w = 6, h = 4;
    QByteArray bytes;
    for (int p = 0; p < 4; ++p) {
        std::vector<qint16> v = irfix::header(5, 3, p + 40, 0, 0, -1);
        for (int i = 0; i < w * h; ++i)
            v.push_back(qint16(p * 1000 + i));
        bytes += irfix::be16(v);
    }
    ASSERT_EQ(bytes.size(), 4 * File::fullFrameBytes(w, h));
    ASSERT_TRUE(writeFile(path, bytes));

    QALDataInfraredImageV1 ir;
    ASSERT_TRUE(ir.loadUvcCameraData8004(path, w, h, 3));
    const auto& b = *ir.datUvcList();
    ASSERT_EQ(b.size(), std::size_t(w * h + 10));
    EXPECT_FLOAT_EQ(b[3], 43.0f);
    EXPECT_FLOAT_EQ(b[10 + 2 * w + 5], 300.0f + 1.7f); // frame 3, pixel 17
    EXPECT_FLOAT_EQ(ir.findTemperature(h - 1, 0), 300.0f) << "view x 3 is row 0";

    ASSERT_TRUE(ir.loadUvcCameraData8004(path, w, h, 40));
    EXPECT_FLOAT_EQ((*ir.datUvcList())[3], 43.0f) << "past the end: the last frame";
}

TEST(InfraredTemperatureFile, FailuresLeaveThePartWithoutTemperaturesAndNeverThrow)
{
    TempDir dir;
    const QString data = dir.file("ir_temperature_data");
    const QString photo = dir.file("F_ir.jpg");
    savePng(greyPicture(8, 6, 100), photo);

    struct Case {
        const char* what;
        QByteArray file;
        QByteArray picture; // empty: keep the decodable photo
        bool fullFrame;
    } cases[] = {
        {"full frame shorter than one frame", QByteArray(100, '\0'), {}, true},
        {"header-only file shorter than one frame", QByteArray(13, '\0'), {}, false},
        {"undecodable picture", irfix::be16({0, 0, 0, 300, 0, 0, 100}), QByteArray(64, 'x'), false},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(writeFile(data, c.file));
        const QString picture = c.picture.isEmpty() ? photo : dir.file("bad.jpg");
        if (!c.picture.isEmpty()) {
            ASSERT_TRUE(writeFile(picture, c.picture));
        }
        QALDataInfraredImageV1 ir;
        ASSERT_TRUE(ir.setTemperatureFrame(std::vector<float>(8 * 6 + 10, 1.0f), 8, 6)) << "an earlier frame";
        ir.is8004 = c.fullFrame;
        EXPECT_FALSE(ir.loadUvcCameraImageData(data, picture, 8, 6)) << c.what;
        EXPECT_FALSE(ir.hasTemperatures()) << c.what;
        EXPECT_EQ(ir.findTemperature(0, 0), irfix::none) << c.what;
        EXPECT_FALSE(ir.findRectTemperature(0, 0, 5, 5).found) << c.what;
    }

    // A missing data file is no failure of the frame: nothing happens.
    QALDataInfraredImageV1 ir;
    EXPECT_FALSE(ir.loadUvcCameraImageData(dir.file("absent"), photo, 8, 6));
    EXPECT_FALSE(ir.loadUvcCameraData8004(dir.file("absent"), 8, 6));
    EXPECT_FALSE(ir.loadUvcCameraData8005(dir.file("absent"), 8, 6));
    // An unusable frame size is refused before anything is allocated.
    ASSERT_TRUE(writeFile(data, QByteArray(1000, '\0')));
    EXPECT_FALSE(ir.loadUvcCameraData8005(data, 100000, 100000));
    EXPECT_FALSE(ir.loadUvcCameraData8004(data, -3, 5));
}

TEST(InfraredTemperatureFile, PictureBrightnessMapsBetweenTheHeaderExtremes)
{
    const int w = 16, h = 8;
    // Max pixel at column 10, row 2 (bright 200); min at column 1, row 6 (dark 50).
    auto header = [&] {
        std::vector<float> b(w * h + 10, 0.0f);
        b[1] = 10.9f, b[2] = 2.0f, b[3] = 80.0f, b[4] = 1.0f, b[5] = 6.0f, b[6] = 20.0f;
        return b;
    };
    QImage img = greyPicture(w, h, 125);
    img.setPixel(10, 2, qRgb(200, 200, 200));
    img.setPixel(1, 6, qRgb(50, 50, 50));
    img.setPixel(0, 0, qRgb(255, 255, 255)); // brighter than the maximum's pixel
    img.setPixel(15, 7, qRgb(0, 0, 0));      // darker than the minimum's pixel
    auto b = header();
    QALInfraredPictureEstimate::estimate(img, b, w, h);
    auto at = [&](int row, int col) { return b[row * w + col + 10]; };
    EXPECT_FLOAT_EQ(at(2, 10), 80.0f);
    EXPECT_FLOAT_EQ(at(6, 1), 20.0f);
    EXPECT_FLOAT_EQ(at(3, 3), 50.0f) << "half way";
    EXPECT_FLOAT_EQ(at(0, 0), 80.0f);
    EXPECT_FLOAT_EQ(at(7, 15), 20.0f);

    // A flat picture gives Tmin everywhere.
    auto flat = header();
    QALInfraredPictureEstimate::estimate(greyPicture(w, h, 90), flat, w, h);
    for (int i = 10; i < w * h + 10; ++i)
        ASSERT_FLOAT_EQ(flat[i], 20.0f);

    // A picture of twice the size is scaled to the frame first.
    auto big = header();
    QALInfraredPictureEstimate::estimate(img.scaled(2 * w, 2 * h), big, w, h);
    EXPECT_NEAR(big[3 * w + 3 + 10], 50.0f, 0.01);
    EXPECT_FLOAT_EQ(big[2 * w + 10 + 10], 80.0f);

    // Header positions outside the frame are taken on its border.
    auto outside = header();
    outside[1] = 500.0f, outside[2] = -7.0f; // (15, 0)
    QImage edge = greyPicture(w, h, 125);
    edge.setPixel(15, 0, qRgb(200, 200, 200));
    edge.setPixel(1, 6, qRgb(50, 50, 50));
    QALInfraredPictureEstimate::estimate(edge, outside, w, h);
    EXPECT_FLOAT_EQ(outside[15 + 10], 80.0f);
    EXPECT_FLOAT_EQ(outside[3 * w + 3 + 10], 50.0f);

    EXPECT_DOUBLE_EQ(QALDataInfraredImageV1::color2y(qRgb(100, 200, 50)), 0.299 * 100 + 0.587 * 200 + 0.114 * 50);
}

TEST(InfraredTemperatureFile, VideoFramesTakeTheCaptureBesideTheDataFile)
{
    TempDir dir;
    // The folder's own name holds the data file's name.
    const QString folder = dir.file("ir_temperature_data_rec");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString data = folder + "/ir_temperature_data";
    QByteArray bytes;
    for (int p = 0; p < 3; ++p) // Tmax grows per second of video
        bytes += irfix::be16({0, 0, 0, qint16(300 + 100 * p), 10, 10, 100});
    ASSERT_TRUE(writeFile(data, bytes));
    QImage capture = greyPicture(4, 4, 0);
    capture.setPixel(0, 0, qRgb(255, 255, 255));
    savePng(capture, folder + "/ir_cut.jpg"); // content decides the format, not the name

    QALDataInfraredImageV1 ir;
    ASSERT_TRUE(ir.loadUvcCameraVideoData(data, 4, 4, 2));
    EXPECT_FLOAT_EQ((*ir.datUvcList())[3], 50.0f);
    EXPECT_FLOAT_EQ(ir.findTemperature(3, 0), 50.0f) << "the bright pixel (row 0, column 0)";
    EXPECT_FLOAT_EQ(ir.findTemperature(0, 3), 10.0f);

    // Without a capture the pixels stay 0 and the frame still loads.
    QFile::remove(folder + "/ir_cut.jpg");
    ASSERT_TRUE(ir.loadUvcCameraVideoData(data, 4, 4, 1));
    EXPECT_FLOAT_EQ((*ir.datUvcList())[3], 40.0f);
    EXPECT_EQ(ir.findTemperature(0, 0), 0.0);
}
