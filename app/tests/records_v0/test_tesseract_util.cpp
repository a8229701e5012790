#include "devices/imager/data/qal_ocr_native.h"
#include "devices/imager/data/qal_tesseract_util.h"

#include "fake_tesseract.h"
#include "testsupport/temp_dir.h"

#include <QDir>
#include <QFont>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// A picture whose every pixel tells its own position, so the crop handed to
// the engine can be checked pixel by pixel.
QImage positionPicture(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB888);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixelColor(x, y, QColor(x % 256, y % 256, (x / 256) * 16 + y / 256));
    return img;
}

class TesseractFake : public ::testing::Test {
protected:
    FakeTess m_fake;
    FakeTesseractScope m_scope{&m_fake};
};

} // namespace

TEST(TesseractCrop, Table)
{
    const struct {
        int w, h;
        QRectF rect;
        QRect expected;
    } cases[] = {
        {1280, 720, QRectF(QPointF(617, 0), QPointF(721, 28)), QRect(617, 0, 104, 28)},
        {1280, 720, QRectF(QPointF(696, 57), QPointF(775, 72)), QRect(696, 57, 79, 15)},
        {1280, 720, QRectF(QPointF(1200, 700), QPointF(1400, 800)), QRect(1200, 700, 80, 20)}, // cut at the edges
        {1280, 720, QRectF(QPointF(1500, 900), QPointF(1600, 950)), QRect(1279, 719, 1, 1)},   // starts past them
        {600, 50, QRectF(QPointF(696, 57), QPointF(775, 72)), QRect(599, 49, 1, 1)},           // tiny photo
        {100, 100, QRectF(QPointF(10.5, 20.5), QPointF(30.4, 40.5)), QRect(11, 21, 20, 20)},   // halves away from 0
        {100, 100, QRectF(QPointF(-3, -3), QPointF(5, 5)), QRect(0, 0, 8, 8)},
        {100, 100, QRectF(QPointF(50, 50), QPointF(50, 50)), QRect(50, 50, 1, 1)},              // empty rectangle
    };
    for (const auto& c : cases)
        EXPECT_EQ(QALTesseractUtil::cropRect(c.w, c.h, c.rect), c.expected)
            << c.w << "x" << c.h << " " << c.rect.left() << "," << c.rect.top();
    EXPECT_FALSE(QALTesseractUtil::cropRect(0, 10, QRectF(0, 0, 5, 5)));
    EXPECT_FALSE(QALTesseractUtil::cropRect(10, 0, QRectF(0, 0, 5, 5)));
}

TEST_F(TesseractFake, InitOnceWhitelistEveryTime)
{
    ASSERT_TRUE(QALTesseractUtil::initOcr());
    ASSERT_TRUE(QALTesseractUtil::initOcr());
    EXPECT_EQ(m_fake.creates, 1);
    EXPECT_EQ(m_fake.language, "eng");
    EXPECT_EQ(m_fake.setVariableCalls, 2);
    EXPECT_EQ(m_fake.variables["tessedit_char_whitelist"], ".-0123456789dBN/A");
}

TEST_F(TesseractFake, FailedInitDeletesTheEngineAndRetries)
{
    m_fake.init2Result = -1;
    QString error;
    EXPECT_FALSE(QALTesseractUtil::initOcr(&error));
    EXPECT_EQ(m_fake.deletes, 1);
    EXPECT_FALSE(error.isEmpty());
    // Without an engine, reading gives no text rather than failing.
    EXPECT_EQ(QALTesseractUtil::ocrFromUiImage(positionPicture(10, 10)), QString());

    m_fake.init2Result = 0;
    EXPECT_TRUE(QALTesseractUtil::initOcr());
    EXPECT_EQ(m_fake.creates, 2);
}

TEST_F(TesseractFake, MissingLibraryOrFunctionFails)
{
    QALTesseractUtil::setLibraryFactoryForTesting([](QString* error) {
        *error = QStringLiteral("not installed");
        return std::unique_ptr<QALOcrNativeLibrary>();
    });
    QString error;
    EXPECT_FALSE(QALTesseractUtil::initOcr(&error));
    EXPECT_TRUE(error.contains("not installed"));

    QALTesseractUtil::setLibraryFactoryForTesting([](QString*) {
        return std::make_unique<QALOcrNativeLibrary>([](const char* name) -> void* {
            return std::string(name) == "TessBaseAPIInit2" ? nullptr : resolveFakeTesseract(name);
        });
    });
    EXPECT_FALSE(QALTesseractUtil::initOcr(&error));
    EXPECT_TRUE(error.contains("TessBaseAPIInit2"));
}

TEST_F(TesseractFake, ImageFileCroppedAndTextReleased)
{
    testsupport::TempDir dir;
    const QString path = dir.file("photo.png");
    ASSERT_TRUE(positionPicture(1280, 720).save(path));
    ASSERT_TRUE(QALTesseractUtil::initOcr());

    EXPECT_EQ(QALTesseractUtil::ocr(path, QRectF(QPointF(617, 0), QPointF(721, 28))), QStringLiteral("75.3dB"));
    EXPECT_EQ(m_fake.width, 104);
    EXPECT_EQ(m_fake.height, 28);
    EXPECT_EQ(m_fake.bytesPerPixel, 4);
    EXPECT_EQ(m_fake.bytesPerLine, 4 * 104);
    // RGBA of the crop's first pixel and of its last one.
    const auto px = [&](int i) { return static_cast<unsigned char>(m_fake.pixels.at(i)); };
    EXPECT_EQ(px(0), 617 % 256);
    EXPECT_EQ(px(1), 0);
    EXPECT_EQ(px(2), 2 * 16);
    EXPECT_EQ(px(3), 255);
    const int last = m_fake.pixels.size() - 4;
    EXPECT_EQ(px(last), 720 % 256);
    EXPECT_EQ(px(last + 1), 27);
    EXPECT_EQ(m_fake.textsOut, 1);
    EXPECT_EQ(m_fake.textsFreed, 1);

    // Raw pixels take the same crop.
    const QImage rgba = positionPicture(200, 100).convertToFormat(QImage::Format_RGBA8888);
    const QByteArray bytes(reinterpret_cast<const char*>(rgba.constBits()), rgba.sizeInBytes());
    EXPECT_EQ(QALTesseractUtil::ocrFromUint8List(bytes, 200, 100, QRectF(QPointF(150, 90), QPointF(260, 130))),
              QStringLiteral("75.3dB"));
    EXPECT_EQ(m_fake.width, 50);
    EXPECT_EQ(m_fake.height, 10);
    EXPECT_EQ(px(0), 150);
    EXPECT_EQ(px(1), 90);
    EXPECT_EQ(QALTesseractUtil::ocrFromUint8List(bytes.left(100), 200, 100, QRectF(0, 0, 5, 5)), QString());
}

TEST_F(TesseractFake, FailuresGiveEmptyText)
{
    testsupport::TempDir dir;
    ASSERT_TRUE(QALTesseractUtil::initOcr());
    const QRectF rect(QPointF(0, 0), QPointF(10, 10));
    EXPECT_EQ(QALTesseractUtil::ocr(dir.file("missing.jpg"), rect), QString());
    EXPECT_EQ(QALTesseractUtil::ocr(QString(), rect), QString());
    ASSERT_TRUE(testsupport::writeFile(dir.file("broken.jpg"), "not a picture"));
    EXPECT_EQ(QALTesseractUtil::ocr(dir.file("broken.jpg"), rect), QString());

    const QString path = dir.file("p.png");
    ASSERT_TRUE(positionPicture(20, 20).save(path));
    m_fake.recognizeResult = -1;
    EXPECT_EQ(QALTesseractUtil::ocr(path, rect), QString());
    m_fake.recognizeResult = 0;
    m_fake.text = nullptr;
    EXPECT_EQ(QALTesseractUtil::ocr(path, rect), QString());
    // A library without the text release still gives the text.
    m_fake.text = "12.0dB";
    m_fake.hasDeleteText = false;
    EXPECT_EQ(QALTesseractUtil::ocr(path, rect), QStringLiteral("12.0dB"));
}

// A white picture with the level text "75.3dB" drawn black inside `where`.
void drawLevel(QImage& img, const QRect& where)
{
    img.fill(Qt::white);
    QPainter p(&img);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(40);
    p.setFont(font);
    p.setPen(Qt::black);
    p.drawText(where, Qt::AlignCenter, QStringLiteral("75.3dB"));
}

int threadsOfTheProcess()
{
    return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

// The installed engine and English data read a rendered level text, on the
// OCR thread alone: the library's own worker threads spin while they wait,
// which on a loaded machine makes a tiny picture take seconds.
// Once started those threads stay for the life of the process, so the count
// is taken in a fresh process (a child that runs this case alone): an earlier
// case of the executable that read real text would hide them.
TEST(TesseractReal, ReadsRenderedLevelOnOneThread)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto readAndCount = []() -> int {
        const auto fail = [](int code, const std::string& what) {
            std::fprintf(stderr, "%s\n", what.c_str());
            return code;
        };
        QALTesseractUtil::resetForTesting();
        QALTesseractUtil::setLibraryFactoryForTesting({});
        QString error;
        if (!QALTesseractUtil::initOcr(&error))
            return fail(2, "no engine: " + error.toStdString());

        // Counted around the first recognition of the process, on pixels that
        // need no conversion (Qt converts large pictures on threads of its own).
        QImage small(200, 60, QImage::Format_RGBA8888);
        drawLevel(small, small.rect());
        const QByteArray pixels(reinterpret_cast<const char*>(small.constBits()), small.sizeInBytes());
        const int threads = threadsOfTheProcess();
        const QString read = QALTesseractUtil::ocrFromUint8List(pixels, 200, 60, QRectF(0, 0, 200, 60));
        if (read != QStringLiteral("75.3dB"))
            return fail(3, "read \"" + read.toStdString() + "\"");
        if (threadsOfTheProcess() != threads)
            return fail(4, "the recognition started threads of its own: " + std::to_string(threads) + " -> " +
                               std::to_string(threadsOfTheProcess()));

        QImage img(1280, 720, QImage::Format_RGB32);
        drawLevel(img, QRect(400, 300, 400, 80));
        testsupport::TempDir dir;
        const QString path = dir.file("level.png");
        if (!img.save(path))
            return fail(5, "cannot write the picture");
        const QString fromFile = QALTesseractUtil::ocr(path, QRectF(QPointF(380, 290), QPointF(820, 390)));
        if (fromFile != QStringLiteral("75.3dB"))
            return fail(6, "read \"" + fromFile.toStdString() + "\" from the file");
        return 0;
    };
    EXPECT_EXIT(std::_Exit(readAndCount()), ::testing::ExitedWithCode(0), "");
}
