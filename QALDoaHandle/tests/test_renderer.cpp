/*
 * Renders energy maps into an RGB picture through the DOA handle and checks both the pixels and
 * the values written back into the frame, such as maxima and peaks. Map rows run along the picture
 * width and map columns along its height, which pixelOf and the reference values follow. The
 * fixture sets up a 64 x 48 map and a 960 x 600 picture, and a derived fixture adds a zoom and a
 * radius. Settings stay in the handle and found peaks stay in the frame, so the order of setters
 * and renders within a test matters.
 */
#include "QALDoaHandle/qal_doa_handle.h"
#include "QALDoaHandle/qalblas.h"
#include "QALDoaHandle/qalengmapresult.h"
#include "QALDoaHandle/qalprivate.h"
#include "QALDoaHandle/qaldoalog.h"
#include "qaldoalog_p.h"

#include "testsupport/doa_fixture.h"
#include "testsupport/temp_dir.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QLoggingCategory>

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstring>
#include <functional>

namespace {

constexpr int W = 960, H = 600;
// The bytes in the order they stand in the picture. Values above the window maximum are clamped to
// this colour.
const cv::Vec3b kRainbowTop(47, 18, 62);

// Owns the result handle and releases it at the end of the scope. It must not be copied, because
// both copies would release the same handle.
struct Frame {
    EngMapResult* f;
    Frame(int rows, int cols, const std::function<float(int, int)>& value) : f(createResultHandle(rows, cols, 0, 0, 1024))
    {
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c)
                f->ResEngMap->data[r][c] = value(r, c);
    }
    ~Frame() { releaseResultHandle(f); }
};

class Renderer : public ::testing::Test {
protected:
    void SetUp() override
    {
        h = CreateDoaObject();
        ASSERT_EQ(DoaObjectInit(h, 64, 48, W, H), 1);
        // Three bytes for each pixel, so one picture row takes 2880 bytes.
        pic = createMat1dUint8(H, 3 * W);
    }
    void TearDown() override
    {
        destroyMat1dUint8(pic);
        ReleaseDoaObject(h);
    }
    void render(EngMapResult* frame) { DoaObjectUpdateImagerRGB(h, frame, pic); }
    cv::Vec3b px(int x, int y) const
    {
        // Pixels are packed row after row without padding: (0, 1) starts at byte 2880. Coordinates
        // are not checked, so x must stay below W and y below H.
        const unsigned char* p = pic->data + 3 * (y * W + x);
        return cv::Vec3b(p[0], p[1], p[2]);
    }
    bool black(int x, int y) const { return px(x, y) == cv::Vec3b(0, 0, 0); }
    // Picture pixel nearest to map cell (r, c).
    static cv::Point pixelOf(int r, int c) { return cv::Point((r * W + W / 2) / 64, (c * H + H / 2) / 48); }
    // Pure black stands for "not drawn", so this counts the pixels that lie inside a colour
    // window.
    int colouredCount() const
    {
        int n = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                n += black(x, y) ? 0 : 1;
        return n;
    }

    void* h = nullptr;
    mat1d_uint8* pic = nullptr;
};

std::vector<float> blobMap(const std::vector<testsupport::DoaBlob>& blobs)
{
    // The result is flat with 48 values for each row, which is why callers read it as map[r * 48 +
    // c].
    return testsupport::doaBlobMap(64, 48, blobs);
}

TEST_F(Renderer, WholePictureFollowsTheWindow)
{
    const std::vector<float> map = blobMap({{1e-2f, 20.0f, 30.0f, 4.0f}});
    Frame frame(64, 48, [&](int r, int c) { return map[r * 48 + c]; });
    // A marker value: without a radius the render must not write the second maximum.
    frame.f->maxSplExtern = {123.0f, 1, 2};
    frame.f->peaks.push_back({1e-2f, 20, 30, 0, 0, false});
    render(frame.f);

    const float median = 1e-5f; // the background covers far more than half the map
    // The reported maximum is taken after the median of the map has been subtracted, so it is
    // slightly below the height of the blob.
    EXPECT_NEAR(frame.f->maxSpl.value, map[20 * 48 + 30] - median, 1e-7f);
    EXPECT_EQ(frame.f->maxSpl.row, 20);
    EXPECT_EQ(frame.f->maxSpl.col, 30);
    EXPECT_EQ(frame.f->maxSplExtern.value, 123.0f); // untouched without a radius

    // Reproduce the values under every pixel and check the colour window.
    mat2d_fp32* work = create_mat2d_fp32(64, 48);
    mat2d_fp32* twice = create_mat2d_fp32(128, 96);
    mat1d_fp32* values = create_mat1d_fp32(H, W);
    // Repeats the steps of the render: subtract the median, double the map to 128 x 96, then
    // interpolate to picture size with rows and columns swapped. Other intermediate sizes would
    // give slightly different values and break the exact window test.
    for (int r = 0; r < 64; ++r)
        for (int c = 0; c < 48; ++c)
            work->data[r][c] = map[r * 48 + c] - QALBlas::median2D(frame.f->ResEngMap->data, 64, 48);
    QALPrivate::biLinearInterpol(work, twice);
    QALPrivate::biLinearInterpolTrans(twice, values);
    const float high = frame.f->maxSpl.value;
    // Three decibels as an amplitude ratio: 10^(-3/20) is about 0.708, so the window runs from
    // 0.708 of the maximum up to the maximum.
    const float low = high * static_cast<float>(std::pow(10.0, -0.15));
    int coloured = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const float v = values->data[y * W + x];
            // The lower limit itself is still black; colour starts strictly above it.
            if (v <= low) {
                ASSERT_TRUE(black(x, y)) << x << "," << y;
            } else {
                ++coloured;
            }
            if (v > high) {
                ASSERT_EQ(px(x, y), kRainbowTop);
            }
        }
    // The loop has shown that no pixel at or below the limit is coloured. Equal counts therefore
    // also prove that each pixel above it is coloured.
    EXPECT_EQ(colouredCount(), coloured);
    // Guards against an empty picture passing the comparison.
    EXPECT_GT(coloured, 1000);
    destroy_mat1d_fp32(values);
    destroy_mat2d_fp32(twice);
    destroy_mat2d_fp32(work);
}

TEST_F(Renderer, PeaksAreFoundOnceAndStored)
{
    const std::vector<float> map = blobMap({{1e-2f, 20.0f, 30.0f, 3.0f}, {3e-3f, 45.0f, 10.0f, 3.0f}});
    Frame frame(64, 48, [&](int r, int c) { return map[r * 48 + c]; });
    DoaObjectSetMinPreSdLever(h, 1e-4f);
    render(frame.f);
    // The minimum level of 1e-4 lies above the background of 1e-5 and below the weaker blob of
    // 3e-3, so exactly the two blobs qualify.
    ASSERT_EQ(getPeaksNum(frame.f), 2);
    EXPECT_EQ(getPeaksValue(frame.f, 0).row, 20);
    EXPECT_EQ(getPeaksValue(frame.f, 0).col, 30);
    EXPECT_EQ(getPeaksValue(frame.f, 1).row, 45);
    // A later render keeps them, even with another minimum level.
    DoaObjectSetMinPreSdLever(h, 5e-3f);
    render(frame.f);
    // The new minimum of 5e-3 is above the weaker blob. Two peaks can only remain because the
    // stored list is reused and not searched again.
    EXPECT_EQ(getPeaksNum(frame.f), 2);
}

TEST_F(Renderer, DynamicRangeAndMinimumLevel)
{
    // A map that rises linearly along the width: the coloured part is the top 3 dB.
    // A ramp has no peaks, so no level offset enters the window.
    Frame frame(64, 48, [](int r, int) { return static_cast<float>(r); });
    render(frame.f);
    ASSERT_EQ(getPeaksNum(frame.f), 0);
    const float high = 63.0f - 32.0f; // the upper median of 0..63 is 32
    const float low = high * std::pow(10.0f, -0.15f);
    for (int x = 0; x < W; x += 7) {
        // Maps the pixel centre to a map row, 15 pixels for each row, and subtracts the median.
        // The limit is 31 * 0.708 = 21.9, which is reached near x = 816.
        const double value = (x + 0.5) * 64.0 / W - 0.5 - 32.0;
        // Close to the limit rounding in the interpolation may decide either way. A margin of 0.1
        // is about 1.5 pixels on each side.
        if (std::fabs(value - low) < 0.1)
            continue;
        EXPECT_EQ(!black(x, 300), value > low) << x;
    }
    // A minimum level above the maximum leaves only what lies above the maximum (the extrapolated edge).
    DoaObjectSetMinPreSdLever(h, 31.2f);
    render(frame.f);
    EXPECT_TRUE(black(W / 2, 300));
    // The last pixel centre lies beyond the centre of row 63 and extrapolates to about 31.47,
    // above the minimum of 31.2. The middle of the picture is near -0.5 and stays black.
    EXPECT_EQ(px(W - 1, 300), kRainbowTop);
}

// A plateau over the middle of the map: with radius 100 in a 640 x 480 reference
// and zoom 3, the ellipse in the 960 x 600 picture has half-axes 98 and 81.
class RendererRadius : public Renderer {
protected:
    void SetUp() override
    {
        // Comes first because it creates the handle that the two setters need.
        Renderer::SetUp();
        DoaObjectSetImageScale(h, 3.0f);
        DoaObjectSetRadius(h, 100, 640, 480);
    }
    // Covers x 240 to 720 and y 150 to 450 in the picture, so the whole ellipse lies on level
    // ground. It fills a quarter of the cells, which keeps the median at 0 and the plateau at 1.
    static float plateau(int r, int c) { return (r >= 16 && r < 48 && c >= 12 && c < 36) ? 1.0f : 0.0f; }
    static cv::Mat expectedEllipse()
    {
        cv::Mat m = cv::Mat::zeros(H, W, CV_8UC1);
        // The tests compare pixel by pixel, so the reference must be a filled 8-connected OpenCV
        // ellipse; another line type would change the rim.
        cv::ellipse(m, cv::Point(480, 300), cv::Size(98, 81), 0, 0, 360, cv::Scalar(255), cv::FILLED, cv::LINE_8);
        return m;
    }
};

TEST_F(RendererRadius, InsideOnly)
{
    EXPECT_EQ(DoaObjectGetRadius(h), 100);
    Frame frame(64, 48, plateau);
    render(frame.f);
    const cv::Mat ellipse = expectedEllipse();
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            ASSERT_EQ(!black(x, y), ellipse.at<uint8_t>(y, x) != 0) << x << "," << y;
    EXPECT_EQ(frame.f->maxSpl.value, 1.0f);
    // With a radius the second maximum is written as well, even though the outside is not shown.
    // The plateau reaches beyond the ellipse, so it is also 1.
    EXPECT_EQ(frame.f->maxSplExtern.value, 1.0f);

    // The same radius with another reference changes nothing.
    DoaObjectSetRadius(h, 100, 1920, 1080);
    render(frame.f);
    // This pixel is 97 right of the centre, just within the half-axis of 98.
    EXPECT_FALSE(black(480 + 97, 300));
    // Radius 0 removes it: the whole plateau is coloured.
    DoaObjectSetRadius(h, 0, 640, 480);
    // A switched-off radius reads back as -1, not as the 0 that was set.
    EXPECT_EQ(DoaObjectGetRadius(h), -1);
    render(frame.f);
    // At x = 630 the pixel is outside the former ellipse but still on the plateau, so only the
    // removal of the radius can colour it.
    EXPECT_FALSE(black(480 + 150, 300));
}

TEST_F(RendererRadius, ASecondInitKeepsTheRadius)
{
    Frame frame(64, 48, plateau);
    // Initialising again with the same sizes must keep the radius and still give a usable mask,
    // which the pixel comparison below confirms.
    ASSERT_EQ(DoaObjectInit(h, 64, 48, W, H), 1);
    EXPECT_EQ(DoaObjectGetRadius(h), 100);
    render(frame.f);
    const cv::Mat ellipse = expectedEllipse();
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            ASSERT_EQ(!black(x, y), ellipse.at<uint8_t>(y, x) != 0) << x << "," << y;
}

TEST_F(RendererRadius, OutsideHasItsOwnWindow)
{
    DoaObjectSetIsImagerOutSideRadiusShow(h, 1);
    EXPECT_EQ(DoaObjectGetIsImagerOutSideRadiusShow(h), 1);
    // A louder source outside the ellipse: outside, the plateau falls below its window.
    Frame frame(64, 48, [](int r, int c) { return (r >= 3 && r <= 5 && c >= 3 && c <= 5) ? 4.0f : plateau(r, c); });
    render(frame.f);
    // The outside window follows from its own maximum: 4 * 0.708 = 2.83, so the plateau value of 1
    // is black there, while inside the ellipse the same 1 is the maximum.
    EXPECT_EQ(frame.f->maxSplExtern.value, 4.0f);
    // Nine cells share the value 4; the first one in row order is reported.
    EXPECT_EQ(frame.f->maxSplExtern.row, 3);
    const cv::Mat ellipse = expectedEllipse();
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            if (ellipse.at<uint8_t>(y, x)) {
                ASSERT_FALSE(black(x, y)) << x << "," << y;
            } else if (x > 200 && y > 150) { // away from the loud source
                ASSERT_TRUE(black(x, y)) << x << "," << y;
            }
    // Cell (4, 4) maps to x = (4 * 960 + 480) / 64 = 67 and y = (4 * 600 + 300) / 48 = 56, inside
    // the loud block.
    const cv::Point loud = pixelOf(4, 4);
    EXPECT_EQ(px(loud.x, loud.y), kRainbowTop);
}

TEST_F(RendererRadius, QuietInsideStaysBlack)
{
    // After the median is taken off, the inside maximum is 0: no full-level colour.
    DoaObjectSetIsImagerOutSideRadiusShow(h, 1);
    // The corner has 64 of 3072 cells, so the median is 1. That leaves 0 inside the ellipse and 4
    // in the corner; with a maximum of 0 both window limits are 0, and a value equal to the lower
    // limit is black.
    Frame frame(64, 48, [](int r, int c) { return (r < 8 && c < 8) ? 5.0f : 1.0f; });
    render(frame.f);
    EXPECT_EQ(frame.f->maxSpl.value, 0.0f);
    EXPECT_TRUE(black(480, 300));
    const cv::Point loud = pixelOf(3, 3);
    EXPECT_FALSE(black(loud.x, loud.y));
}

TEST_F(Renderer, MultipleCursorsDrawBumpsAtTheFirstPeaks)
{
    // The map is flat, so whatever is drawn must come from the peak list below.
    Frame frame(64, 48, [](int, int) { return 1e-5f; });
    const int rows[] = {10, 30, 50, 10, 50}, cols[] = {10, 10, 10, 38, 38};
    // The levels fall from 1e-2 to 6e-3 in steps of 1e-3, so the list is ordered from loud to
    // quiet and a cut by count or by level removes entries from the end.
    for (int i = 0; i < 5; ++i)
        frame.f->peaks.push_back({1e-2f - 1e-3f * i, rows[i], cols[i], 0, 0, false});
    frame.f->firstPointInRadius = true;
    DoaObjectSetMultCursorEnable(h, 2); // only 1 switches it on
    EXPECT_EQ(DoaObjectGetMultCursorEnable(h), 0);
    DoaObjectSetMultCursorEnable(h, 1);
    DoaObjectSetCursorNum(h, 3);
    render(frame.f);
    for (int i = 0; i < 5; ++i) {
        const cv::Point p = pixelOf(rows[i], cols[i]);
        EXPECT_EQ(!black(p.x, p.y), i < 4) << i; // cursorNum plus one for firstPointInRadius
    }
    // In this mode the picture is built from bumps of height 1, so the maximum is about 1 and not
    // the measured 1e-2.
    EXPECT_NEAR(frame.f->maxSpl.value, 1.0f, 1e-3f);

    // A peak below the minimum level is no sample.
    DoaObjectSetMinPreSdLever(h, 7.5e-3f);
    // Four cursors are still allowed, but the fourth level of 7e-3 is below 7.5e-3, so three bumps
    // remain.
    render(frame.f);
    for (int i = 0; i < 5; ++i) {
        const cv::Point p = pixelOf(rows[i], cols[i]);
        EXPECT_EQ(!black(p.x, p.y), i < 3) << i;
    }
}

TEST_F(Renderer, MultipleCursorsWithARadius)
{
    Frame frame(64, 48, [](int r, int c) { return (r == 32 && c == 24) ? 1e-2f : 1e-5f; });
    // The second peak is far out in the corner, outside the radius, so it gives no bump while the
    // outside is hidden.
    frame.f->peaks = {{1e-2f, 32, 24, 0, 0, false}, {5e-3f, 5, 5, 0, 0, false}};
    DoaObjectSetMultCursorEnable(h, 1);
    DoaObjectSetCursorNum(h, 3);
    DoaObjectSetRadius(h, 200, 640, 480);
    // Outside hidden: one sample, a smooth bump at the centre.
    render(frame.f);
    EXPECT_NEAR(frame.f->maxSpl.value, 1.0f, 1e-3f);
    // Versions 78-88 (also 9078-9088) with a radius render the measured map.
    frame.f->fileVersion = 9080;
    render(frame.f);
    // The measured peak less the median is 9.99e-3, against 1 for the drawn bumps, so the maximum
    // tells which of the two ways was taken.
    EXPECT_NEAR(frame.f->maxSpl.value, 1e-2f - 1e-5f, 1e-6f);
}

TEST_F(Renderer, SettingsRoundTrip)
{
    DoaObjectSetDynamic(h, 6.0f);
    EXPECT_EQ(DoaObjectGetDynamic(h), 6.0f);
    DoaObjectSetPalletId(h, 2);
    EXPECT_EQ(DoaObjectGetPalletId(h), 2);
    DoaObjectSetCursorNum(h, 5);
    EXPECT_EQ(DoaObjectGetCursorNum(h), 5);
    DoaObjectSetImageScale(h, 1.5f);
    EXPECT_EQ(DoaObjectGetImageScale(h), 1.5f);
    DoaObjectSetRadius(h, 120, 640, 480);
    EXPECT_EQ(DoaObjectGetRadius(h), 120);
    // No test step has set this level, so the value is the default after initialisation.
    EXPECT_FLOAT_EQ(DoaObjectGetMinPreSdLever(h), 1e-8f);
}

TEST_F(Renderer, SameZoomIsNotLoggedAgain)
{
    testsupport::TempDir dir;
    // The log directory and the filter rules apply to the whole process, so both are put back or
    // switched off at the end for the tests that follow.
    const QString previous = logDirectory();
    setLogFolder(dir.path().toUtf8().constData());
    QLoggingCategory::setFilterRules(QStringLiteral("qaldoahandle.debug=true"));
    // Called after the folder and the filter rules are in place, so that the messages of this test
    // land in the temporary directory.
    initLogging();
    DoaObjectSetRadius(h, 100, 640, 480);
    DoaObjectSetImageScale(h, 3.0f);
    DoaObjectSetImageScale(h, 3.0f);
    DoaObjectSetImageScale(h, 2.0f);
    const QByteArray log = testsupport::readFile(qaldoalog::fileFor(QDate::currentDate()));
    // The value 3 was set twice and must appear once; the change to 2 is logged again.
    EXPECT_EQ(log.count("QALOFFLineDoaObject::setImageScale 3"), 1);
    EXPECT_EQ(log.count("QALOFFLineDoaObject::setImageScale 2"), 1);
    QLoggingCategory::setFilterRules(QStringLiteral("qaldoahandle*.debug=false"));
    // Has to happen before the temporary directory goes out of scope, or logging would still point
    // to a removed folder.
    setLogDirectory(previous);
}

TEST_F(Renderer, PalettesBySetting)
{
    // A 3 x 3 plateau: the picture reaches its value around the middle cell.
    Frame frame(64, 48, [](int r, int c) { return (std::abs(r - 32) <= 1 && std::abs(c - 24) <= 1) ? 1.0f : 0.0f; });
    frame.f->peaks.push_back({1.0f, 32, 24, 0, 0, false});
    const cv::Point centre = pixelOf(32, 24);
    // Palettes 1 and 2 both end in white. The id 7 gives the same top colour as 0.
    const std::pair<int, cv::Vec3b> cases[] = {{0, kRainbowTop}, {1, {255, 255, 255}}, {2, {255, 255, 255}},
                                               {7, kRainbowTop}};
    for (const auto& [id, top] : cases) {
        DoaObjectSetPalletId(h, id);
        render(frame.f);
        EXPECT_EQ(px(centre.x, centre.y), top) << id;
    }
}

// Byte-exact regression net over three settings.
TEST_F(Renderer, Checksums)
{
    const std::vector<float> map = blobMap({{1e-2f, 20.0f, 30.0f, 4.0f}, {4e-3f, 50.0f, 8.0f, 2.5f}});
    const auto checksum = [&] {
        uint64_t hash = 1469598103934665603ull;
        // Folds in the bytes one after another with wrapping 64-bit arithmetic, so the position of
        // a byte counts as well as its value.
        for (int i = 0; i < H * 3 * W; ++i)
            hash = (hash ^ pic->data[i]) * 1099511628211ull;
        return hash;
    };
    Frame a(64, 48, [&](int r, int c) { return map[r * 48 + c]; });
    render(a.f);
    const uint64_t plain = checksum();
    // The settings add up: the second picture has palette 1, 10 dB and the radius, and the third
    // keeps all of these and adds the cursors. The peaks found by the first render stay in the
    // frame too, so another order would give other sums.
    DoaObjectSetPalletId(h, 1);
    DoaObjectSetDynamic(h, 10.0f);
    DoaObjectSetRadius(h, 150, 640, 480);
    DoaObjectSetIsImagerOutSideRadiusShow(h, 1);
    render(a.f);
    const uint64_t radius = checksum();
    DoaObjectSetMultCursorEnable(h, 1);
    DoaObjectSetCursorNum(h, 5);
    render(a.f);
    const uint64_t cursors = checksum();
    EXPECT_EQ(plain, 3199648896906574463ull);
    EXPECT_EQ(radius, 1753361596818394478ull);
    EXPECT_EQ(cursors, 8222950513327743344ull);
}

TEST_F(Renderer, PictureOfAnotherSizeIsLeftAlone)
{
    Frame frame(64, 48, [](int r, int) { return static_cast<float>(r); });
    mat1d_uint8* small = createMat1dUint8(480, 3 * 640);
    // A fill of 7 makes writes visible. The first and the last byte are checked, as the picture
    // size does not match the 960 x 600 of the initialisation.
    std::memset(small->data, 7, 480 * 3 * 640);
    DoaObjectUpdateImagerRGB(h, frame.f, small);
    EXPECT_EQ(small->data[0], 7);
    EXPECT_EQ(small->data[480 * 3 * 640 - 1], 7);
    destroyMat1dUint8(small);
}

// Faults that would write outside a buffer; also run under AddressSanitizer.
TEST_F(Renderer, DoaHostileLargerMapAfterSmaller)
{
    Frame small(64, 48, [](int r, int) { return static_cast<float>(r); });
    Frame large(128, 96, [](int r, int) { return static_cast<float>(r); });
    Frame tiny(1, 1, [](int, int) { return 1.0f; });
    // The small map must come first, so that the larger one meets working buffers made for 64 x 48
    // and has to enlarge them.
    render(small.f);
    render(large.f);
    // The ramp is highest in its last row; 127 shows that the larger map was read to its end.
    EXPECT_EQ(large.f->maxSpl.row, 127);
    EXPECT_FALSE(black(W - 1, 300));
    render(tiny.f); // too small to interpolate: black, no crash
    EXPECT_TRUE(black(W - 1, 300));
    // The handle must still work after a map that could not be drawn.
    render(small.f);
    EXPECT_FALSE(black(W - 1, 300));
}

TEST_F(Renderer, DoaHostileSettings)
{
    // The NaN sits in the middle of the map, where it reaches both the median and the
    // interpolation.
    Frame frame(64, 48, [](int r, int c) { return (r == 32 && c == 24) ? NAN : static_cast<float>(r); });
    // Half-axes below zero, an infinite one, a second init: no exception, no overrun.
    DoaObjectSetRadius(h, 1, 1920, 1080);
    render(frame.f);
    EXPECT_TRUE(black(480, 300));
    DoaObjectSetRadius(h, 5, 0, 0);
    render(frame.f);
    DoaObjectSetImageScale(h, 1e-30f);
    render(frame.f);
    // A map size of 0 x 0 is accepted here, and the picture size changes to 320 x 200, which needs
    // rows of 960 bytes.
    ASSERT_EQ(DoaObjectInit(h, 0, 0, 320, 200), 1);
    render(frame.f); // the 960 x 600 picture no longer fits: left alone
    mat1d_uint8* small = createMat1dUint8(200, 960);
    DoaObjectUpdateImagerRGB(h, frame.f, small);
    destroyMat1dUint8(small);
    // A missing frame or picture must make the call return without drawing.
    DoaObjectUpdateImagerRGB(h, nullptr, pic);
    DoaObjectUpdateImagerRGB(h, frame.f, nullptr);
}

} // namespace
