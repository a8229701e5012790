/*
 * Checks how one frame of a recording becomes a picture with a list of peaks. renderDoaEngImage
 * picks the frame from the play position, passes the settings to the renderer, lets it draw into a
 * pixel buffer and converts the pixels. The first tests run on FakeDoa, whose shared state
 * supplies the data and records the calls, so they reset it before use. The later ones use the
 * real renderer, first on a single frame built in memory, then on a generated file opened by the
 * library's own reader, and last through a record and the shared renderer.
 */
#include "cfg/qal_config.h"
#include "devices/imager/data/qal_data_image_v1.h"
#include "devices/imager/data/qal_data_tools.h"
#include "native/qal_doa_native.h"

#include "fake_doa.h"
#include "../cfg/log_capture.h"

#include "testsupport/doa_fixture.h"
#include "testsupport/qt_wait.h"
#include "testsupport/temp_dir.h"

#include "QALDoaHandle/qal_doa_handle.h"

#include <QColor>
#include <QCoreApplication>
#include <QLibrary>

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(DoaPicture, FrameFollowsThePlayPosition)
{
    // The index is the progress times the last index, cut down to a whole number: 0.55 * 9 = 4.95
    // gives 4. Progress above 1 stays on the last frame, and no frames at all give -1.
    struct Case {
        int frames;
        double progress;
        int index;
    } cases[] = {{10, 0.55, 4}, {10, 1.0, 9}, {10, 0.0, 0}, {1, 0.7, 0}, {1, 1.0, 0}, {10, 1.5, 9}, {0, 0.5, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(doaFrameIndex(c.frames, c.progress), c.index) << c.frames << " " << c.progress;
}

TEST(DoaPicture, AppliesEverySettingInOrderBeforeRendering)
{
    FakeDoa::reset();
    FakeDoa& fake = FakeDoa::current();
    fake.imgRows = 600;
    fake.imgCols = 800;
    auto doa = FakeDoa::binding();
    // Its address serves as both the renderer and the reader handle; what counts is that neither
    // is null, since a null one ends the render early.
    int renderer = 0;

    QALDoaRenderSettings s;
    s.dynamicRange = 12;
    s.nephogramColor = QALScenarioNephogramColorType::gary;
    s.multiPoints = QALScenarioMultiPointType::three;
    // The renderer gets the threshold as a linear value, 10^((threshold - 131.5) / 20). So 131.5
    // arrives as 1, and the 71.5 used further down arrives as 10^-3 = 0.001.
    s.threshold = 131.5;
    s.zoomVal = 2;
    // With the focus off the radius below is sent as 0, while the picture size of 600 by 800 still
    // goes along.
    s.focusMode = false;
    s.focusWindowRadius = 150;
    s.focusOutSideShowEnable = true;
    const QALDoaRenderResult r = renderDoaEngImage(*doa, &renderer, {&renderer, 0.55}, s);
    ASSERT_TRUE(r.valid);
    EXPECT_EQ(fake.frameAsked, 4);
    // Comparing the whole list fixes the order as well as the calls: the settings must reach the
    // renderer before UpdateImagerRGB draws with them, and the buffer is given back after that.
    EXPECT_EQ(fake.calls, QStringList({"SetDynamic(12)", "SetPalletId(2)", "SetMultCursorEnable(1)", "SetCursorNum(3)",
                                       "SetMinPreSdLever(1)", "SetImageScale(2)", "SetRadius(0,600,800)",
                                       "SetIsImagerOutSideRadiusShow(1)", "UpdateImagerRGB", "destroyMat1dUint8"}));

    // No limit: several cursors off and the count left alone; the radius
    // reaches the renderer only with the focus on.
    fake.calls.clear();
    s.multiPoints = QALScenarioMultiPointType::unlimit;
    s.threshold = 71.5;
    s.focusMode = true;
    s.focusOutSideShowEnable = false;
    renderDoaEngImage(*doa, &renderer, {&renderer, 1.0}, s);
    // Skips the first two calls, which set the range and the palette. SetCursorNum is absent, so
    // the threshold follows directly on the cursor switch.
    EXPECT_EQ(fake.calls.mid(2, 5), QStringList({"SetMultCursorEnable(0)", "SetMinPreSdLever(0.001)",
                                                 "SetImageScale(2)", "SetRadius(150,600,800)",
                                                 "SetIsImagerOutSideRadiusShow(0)"}));
}

TEST(DoaPicture, KeepsAtMostSixPeaksAndConvertsPixels)
{
    FakeDoa::reset();
    FakeDoa& fake = FakeDoa::current();
    // Peak i has the value 0.1 * (i + 1), row i and column 2i. The first six are kept in their
    // order, so the last one left is i = 5 with 0.6 and column 10.
    for (int i = 0; i < 9; ++i)
        fake.peaks.push_back({0.1f * float(i + 1), i, 2 * i});
    fake.fill[0] = 10; // blue
    fake.fill[1] = 20; // green
    fake.fill[2] = 30; // red
    auto doa = FakeDoa::binding();
    int renderer = 0;
    QALDoaRenderResult r = renderDoaEngImage(*doa, &renderer, {&renderer, 0.0}, {});
    ASSERT_TRUE(r.valid);
    ASSERT_EQ(r.peaks.size(), 6);
    EXPECT_EQ(r.peaks[5].value, 0.6f);
    EXPECT_EQ(r.peaks[5].col, 10);
    ASSERT_EQ(r.image.size(), QSize(960, 600));
    EXPECT_EQ(r.image.format(), QImage::Format_RGBA8888);
    // The far corner shows that the conversion reaches the last pixel. Blue and red have changed
    // places, and a coloured pixel gets the fixed alpha 160.
    EXPECT_EQ(r.image.pixelColor(959, 599), QColor(30, 20, 10, 160));

    fake.peaks.clear();
    // A pixel whose three bytes are all zero counts as no colour and becomes fully transparent.
    fake.fill[0] = fake.fill[1] = fake.fill[2] = 0;
    r = renderDoaEngImage(*doa, &renderer, {&renderer, 0.0}, {});
    EXPECT_TRUE(r.peaks.isEmpty());
    EXPECT_EQ(r.image.pixelColor(0, 0).alpha(), 0);

    // The word of a coloured pixel, from the most significant byte: A0, b, g, r.
    const unsigned char bgr[6] = {10, 20, 30, 0, 0, 0};
    // Starts at 1 so that the zero expected in the second word must have been written by the
    // conversion.
    quint32 words[2] = {1, 1};
    doaConvertPixels(bgr, words, 2);
    // A0 is alpha 160, then 0A = 10 blue, 14 = 20 green and 1E = 30 red. On a little-endian
    // machine the bytes lie in memory as red, green, blue, alpha, the order Format_RGBA8888 needs.
    EXPECT_EQ(words[0], 0xA00A141Eu);
    EXPECT_EQ(words[1], 0u);
}

TEST(DoaPicture, StopsOnMissingDataAndSkipsAFailedBuffer)
{
    LogCapture log;
    FakeDoa::reset();
    FakeDoa& fake = FakeDoa::current();
    auto doa = FakeDoa::binding();
    int renderer = 0;

    EXPECT_FALSE(renderDoaEngImage(*doa, &renderer, {nullptr, 0.0}, {}).valid);
    EXPECT_TRUE(log.contains("doaResultHandle 为 null"));
    fake.frames = 0;
    EXPECT_FALSE(renderDoaEngImage(*doa, &renderer, {&renderer, 0.0}, {}).valid);
    EXPECT_TRUE(log.contains("DOA数据为空 0"));
    fake.frames = 3;
    fake.nullFrame = true;
    // With three frames, progress 0.5 gives 0.5 * 2 = 1, which is the index named in the log line.
    EXPECT_FALSE(renderDoaEngImage(*doa, &renderer, {&renderer, 0.5}, {}).valid);
    EXPECT_TRUE(log.contains("loadIndex=1/3"));
    fake.nullFrame = false;
    EXPECT_FALSE(renderDoaEngImage(*doa, nullptr, {&renderer, 0.5}, {}).valid);
    EXPECT_TRUE(log.contains("doaHandle 为 null"));
    EXPECT_TRUE(fake.calls.isEmpty()); // the renderer was not touched

    // A record without a reader logs the same line and keeps its picture.
    QALDataImageV1 record(QStringLiteral("F"), QStringLiteral("/nonexistent/F.qdat"), QStringLiteral("/nonexistent/F"),
                          QALDataFileType::image);
    // The same message was logged by the first check of this test, so the log must be emptied for
    // the next expectation to mean anything.
    log.clear();
    updateDoaEngImage(record);
    EXPECT_TRUE(log.contains("doaResultHandle 为 null"));
    EXPECT_TRUE(record.doaImage().isNull());

    fake.failBuffer = true;
    // Unlike the cases above, a failed pixel buffer does not empty the result: drawing is skipped
    // and a transparent picture of the full size comes back.
    const QALDoaRenderResult r = renderDoaEngImage(*doa, &renderer, {&renderer, 0.5}, {});
    EXPECT_TRUE(log.contains("创建云图图片内存对象出错"));
    EXPECT_FALSE(fake.calls.contains("UpdateImagerRGB"));
    EXPECT_EQ(r.image.size(), QSize(960, 600));
    EXPECT_EQ(r.image.pixelColor(480, 300).alpha(), 0);
}

// The real renderer on a frame made by the real library; only the reader is
// stood in for, by a table answering one frame.
struct RealFrame {
    QLibrary lib{QCoreApplication::applicationDirPath() + "/QALDoaHandle"};
    // Stays null when the library cannot be loaded, so a test must check it before use; the
    // destructor releases only a frame that was made.
    EngMapResult* frame = nullptr;
    decltype(&::releaseResultHandle) release = nullptr;

    RealFrame(const std::vector<fpoint2d>& blobs)
    {
        if (!lib.load())
            return;
        // decltype takes the signature from the library's header without calling the function, so
        // the address can come from the library loaded at run time.
        auto create = reinterpret_cast<decltype(&::createResultHandle)>(lib.resolve("createResultHandle"));
        auto map = reinterpret_cast<decltype(&::getResEngMap)>(lib.resolve("getResEngMap"));
        release = reinterpret_cast<decltype(&::releaseResultHandle)>(lib.resolve("releaseResultHandle"));
        // The map is 64 by 48, as the loops below fill it; 480 and 640 are the sizes that imgRows
        // and imgCols answer.
        frame = create(64, 48, 480, 640, 1024);
        mat2d_fp32* m = map(frame);
        for (int r = 0; r < 64; ++r)
            for (int c = 0; c < 48; ++c) {
                // A small floor keeps each cell above zero. On the scale of 20 * log10(v) + 131.5
                // it lies at 11.5, far below the threshold of 60 used with this frame.
                float v = 1e-6f;
                // Each source is a round bump that falls with distance: two cells away along a row
                // or column, exp(-4 / 8) leaves about 0.61 of its value.
                for (const fpoint2d& b : blobs)
                    v += b.value * std::exp(-((r - b.row) * (r - b.row) + (c - b.col) * (c - b.col)) / 8.0f);
                m->data[r][c] = v;
            }
    }
    ~RealFrame()
    {
        if (frame)
            release(frame);
    }
};

// The functions below are handed out as plain addresses and cannot capture anything, so the frame
// reaches them through this global. It must be set before rendering.
EngMapResult* g_frame = nullptr;
extern "C" {
int oneFrame(void*) { return 1; }
void* frameAt(void*, int i) { return i == 0 ? g_frame : nullptr; }
int imgRows(void*) { return 480; }
int imgCols(void*) { return 640; }
}

TEST(DoaPicture, OneSourceIsBrightestAtItsPlaceThroughTheRealRenderer)
{
    RealFrame real({{1e-2f, 20, 30}});
    ASSERT_NE(real.frame, nullptr) << real.lib.errorString().toStdString();
    g_frame = real.frame;
    auto library = QALDoaNativeLibrary::open();
    // Four reader exports are answered by the functions above and the other names by the real
    // library. The lambda refers to library, which therefore has to outlive doa; being declared
    // first ensures that.
    QALDoaNativeLibrary doa([&](const char* name) -> void* {
        const std::string n = name;
        if (n == "getResultFrame")
            return reinterpret_cast<void*>(&oneFrame);
        if (n == "getResultHandleFromIndex")
            return reinterpret_cast<void*>(&frameAt);
        if (n == "getImgRows")
            return reinterpret_cast<void*>(&imgRows);
        if (n == "getImgCols")
            return reinterpret_cast<void*>(&imgCols);
        return library->resolve(name);
    });
    void* renderer = doa.CreateDoaObject();
    ASSERT_NE(renderer, nullptr);
    ASSERT_EQ(doa.DoaObjectInit(renderer), 1);

    QALDoaRenderSettings s;
    s.dynamicRange = 10;
    s.threshold = 60;
    const QALDoaRenderResult r = renderDoaEngImage(doa, renderer, {&renderer, 0.0}, s);
    ASSERT_TRUE(r.valid);
    ASSERT_FALSE(r.peaks.isEmpty());
    EXPECT_EQ(r.peaks[0].row, 20);
    EXPECT_EQ(r.peaks[0].col, 30);
    EXPECT_NEAR(r.peaks[0].value, 1e-2f, 1e-4f);

    // Map rows run along the picture's width: the source sits near
    // x = 20.5 / 64 * 960, y = 30.5 / 48 * 600. The brightest red there (the
    // palette's top), transparent far from it.
    int bestX = -1, bestY = -1, best = -1;
    for (int y = 0; y < r.image.height(); ++y)
        for (int x = 0; x < r.image.width(); ++x) {
            const QColor c = r.image.pixelColor(x, y);
            // An opaque pixel scores -255 at the least, so -1000 keeps transparent ones out. As
            // best starts at -1, the position stays at -1 when no pixel scores 0 or more.
            const int score = c.alpha() ? c.red() * 2 - c.blue() : -1000;
            if (score > best) {
                best = score;
                bestX = x;
                bestY = y;
            }
        }
    // One map cell covers 960 / 64 = 15 by 600 / 48 = 12.5 pixels, so the tolerance of 25 is
    // roughly two cells.
    EXPECT_NEAR(bestX, 307, 25);
    EXPECT_NEAR(bestY, 381, 25);
    EXPECT_EQ(r.image.pixelColor(bestX, bestY).alpha(), 160);
    EXPECT_EQ(r.image.pixelColor(900, 20).alpha(), 0);
}

} // namespace

namespace {

// A generated .doa through the library's own reader and renderer: frame 0
// has one stored peak, frame 1 none (the renderer finds them), frame 2 nine.
class DoaFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testsupport::DoaFileSpec spec;
        testsupport::DoaFrameSpec one = testsupport::doaFrame(spec, {{1e-2f, 20, 30, 3}});
        one.peaks = {{1e-2f, 20, 30}};
        // The weaker source is listed first, so finding the stronger one at the head of the result
        // shows an order by strength and not by input.
        testsupport::DoaFrameSpec found = testsupport::doaFrame(spec, {{5e-3f, 45, 12, 3}, {2e-2f, 10, 40, 3}});
        testsupport::DoaFrameSpec nine = testsupport::doaFrame(spec, {{1e-2f, 32, 24, 3}});
        // Peak i has the value 0.01 / (i + 1), row i and column 2i, so the sixth and last one kept
        // is 0.01 / 6 at row 5, column 10.
        for (int i = 0; i < 9; ++i)
            nine.peaks.push_back({1e-2f / float(i + 1), i, 2 * i});
        spec.frames = {one, found, nine};
        ASSERT_TRUE(testsupport::writeDoaFile(dir.file("m.doa"), spec));

        ASSERT_TRUE(doa->isLoaded());
        reader = doa->createResultSerializeHandle(dir.file("m.doa"), dir.file("cache"));
        ASSERT_NE(reader, nullptr);
        // Opening goes on after the handle has been returned, so the frame count is read only once
        // the reader reports that it is complete.
        ASSERT_TRUE(testsupport::waitFor([&] { return doa->getIsOpenFileComplete(reader) == 1; }));
        ASSERT_EQ(doa->getResultFrame(reader), 3);
        renderer = doa->CreateDoaObject();
        ASSERT_EQ(doa->DoaObjectInit(renderer), 1);
    }
    // Runs before the members are destroyed, so the binding and the folder with the file still
    // exist when the reader is released.
    void TearDown() override { doa->destoryResultSerializeHandle(reader); }

    // With three frames, progress 0, 0.5 and 1 selects frames 0, 1 and 2.
    QALDoaRenderResult render(double progress)
    {
        QALDoaRenderSettings s;
        s.dynamicRange = 10;
        s.threshold = 60;
        s.multiPoints = QALScenarioMultiPointType::unlimit;
        return renderDoaEngImage(*doa, renderer, {reader, progress}, s);
    }

    testsupport::TempDir dir;
    std::unique_ptr<QALDoaNativeLibrary> doa = QALDoaNativeLibrary::open();
    void* reader = nullptr;
    void* renderer = nullptr;
};

// Turns a linear value into a level, the reverse of the threshold conversion: 0.01 gives -40 +
// 131.5 = 91.5. The value must be above zero.
double level(const fpoint2d& p) { return 20.0 * std::log10(p.value) + 131.5; }

// Scans row by row and keeps the first of equal scores. A picture without opaque pixels gives the
// default point (0, 0).
QPoint brightest(const QImage& image)
{
    QPoint best;
    int score = -1000;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() && c.red() * 2 - c.blue() > score) {
                score = c.red() * 2 - c.blue();
                best = {x, y};
            }
        }
    return best;
}

TEST_F(DoaFileTest, OneSourceMapIsBrightestAtTheSourceWithItsStoredPeak)
{
    const QALDoaRenderResult r = render(0.0);
    ASSERT_TRUE(r.valid);
    ASSERT_EQ(r.peaks.size(), 1);
    EXPECT_EQ(r.peaks[0].row, 20);
    EXPECT_EQ(r.peaks[0].col, 30);
    EXPECT_NEAR(level(r.peaks[0]), 91.5, 0.01);
    const QPoint p = brightest(r.image);
    EXPECT_NEAR(p.x(), 307, 25);
    EXPECT_NEAR(p.y(), 381, 25);
}

TEST_F(DoaFileTest, PeaksAreFoundForAFrameWithoutAndCutToSix)
{
    QALDoaRenderResult r = render(0.5);
    ASSERT_EQ(r.frameIndex, 1);
    ASSERT_GE(r.peaks.size(), 2);
    EXPECT_EQ(r.peaks[0].row, 10); // the stronger source first
    EXPECT_EQ(r.peaks[0].col, 40);
    // About 97.5. The tolerance is wider than for a stored peak, because this one is found by the
    // renderer in the map.
    EXPECT_NEAR(level(r.peaks[0]), 20.0 * std::log10(2e-2) + 131.5, 0.5);

    r = render(1.0);
    ASSERT_EQ(r.frameIndex, 2);
    ASSERT_EQ(r.peaks.size(), 6);
    EXPECT_EQ(r.peaks[5].row, 5);
    EXPECT_EQ(r.peaks[5].col, 10);
    EXPECT_NEAR(r.peaks[5].value, 1e-2 / 6, 1e-8); // stored as text with six digits
}

} // namespace

namespace {

TEST(DoaRecordPicture, RecordGetsThePictureAndPeaksOfItsFrame)
{
    QALConfig::loadDoaLibrary(); // the shared renderer, set up as at start-up
    testsupport::TempDir dir;
    testsupport::DoaFileSpec spec;
    testsupport::DoaFrameSpec frame = testsupport::doaFrame(spec, {{1e-2f, 20, 30, 3}});
    frame.peaks = {{1e-2f, 20, 30}};
    spec.frames = {frame, frame};
    ASSERT_TRUE(testsupport::writeDoaFile(dir.file("F.doa"), spec));

    QALDataImageV1 record(QStringLiteral("F"), dir.file("F.qdat"), dir.path(), QALDataFileType::image);
    record.doaResultHandle = QALConfig::doa().createResultSerializeHandle(dir.file("F.doa"), dir.file("cache"));
    ASSERT_TRUE(testsupport::waitFor([&] { return QALConfig::doa().getIsOpenFileComplete(record.doaResultHandle) == 1; }));
    // updateDoaEngImage takes just the record, so the reader, the settings and the play position
    // all have to be stored in it beforehand.
    record.threshold.set(60);
    record.dynamicRange.set(10);
    record.playProgressValue.set(1.0);

    updateDoaEngImage(record);
    ASSERT_EQ(record.doaPeaksList().size(), 1);
    EXPECT_EQ(record.doaPeaksList()[0].row, 20);
    ASSERT_EQ(record.doaImage().size(), QSize(960, 600));
    const QPoint p = brightest(record.doaImage());
    EXPECT_NEAR(p.x(), 307, 25);
    EXPECT_NEAR(p.y(), 381, 25);
}

} // namespace
