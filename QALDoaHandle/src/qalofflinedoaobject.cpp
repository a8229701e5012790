/*
 * Turns a frame's level map into a colour picture of three bytes per pixel. init sizes the mask
 * and row buffer and must come before rendering; setRadius and setImageScale keep the ellipse that
 * splits the picture into inside and outside. updateImagerRGB takes the lock and runs render,
 * which picks cursors and peaks, prepares a work copy of the map, finds its extremes, and colours
 * it row by row. The frame is also an output: its peaks and extremes are updated on the way.
 */
#include "QALDoaHandle/qalofflinedoaobject.h"

#include "QALDoaHandle/qalblas.h"
#include "QALDoaHandle/qaldoalog.h"
#include "QALDoaHandle/qalgaussianprocessregression.h"
#include "QALDoaHandle/qalprivate.h"
#include "qaldoalog_p.h"
#include "qalinterpolation_p.h"
#include "qalpalette_p.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

// Passed to predit as sigma and f when cursors are drawn as bumps.
constexpr float kCursorSpread = 2.4f;
constexpr float kCursorFloor = 3.1622778e-5f;

// Maps from create_mat2d_fp32 must go back through its counterpart, not through delete.
struct MapDeleter {
    void operator()(mat2d_fp32* m) const { destroy_mat2d_fp32(m); }
};
using MapPtr = std::unique_ptr<mat2d_fp32, MapDeleter>;

// A colour window; black when its top is not a positive number (a quiet
// inside after the median is taken off must not be painted at full level).
struct Window {
    float low = 0.0f;
    float high = 0.0f;
    // Black by default, so that render can use a plain Window{} for a side that is not shown.
    bool black = true;
};

// The lower edge lies dynamic decibels below high, but not below the minimum level shifted by
// offsetDb. With high 2, dynamic 3 and a tiny minimum, low is 2 x 0.708 = 1.416.
Window makeWindow(float high, float dynamic, float minLevel, float offsetDb)
{
    Window w;
    w.high = high;
    const float range = static_cast<float>(std::pow(10.0, -static_cast<double>(dynamic) * 0.05));
    const float floor = static_cast<float>(std::pow(10.0, static_cast<double>(offsetDb) * 0.05));
    w.low = std::max(high * range, minLevel * floor);
    // Written as a negation so that a NaN in high also ends up black.
    w.black = !(std::isfinite(high) && high > 0.0f) || std::isnan(w.low);
    return w;
}

// 20 lg(a) - 20 lg(b), or 0 when either is not a positive number.
float levelOffset(float a, float b)
{
    // Rejects zero, negative, NaN and infinite values before the logarithm. For 0.5 against 1 the
    // result is about -6.02 dB.
    if (!(a > 0.0f && b > 0.0f && std::isfinite(a) && std::isfinite(b)))
        return 0.0f;
    return 20.0f * std::log10(a) - 20.0f * std::log10(b);
}

const qalpalette::Palette& paletteOf(int id)
{
    switch (id) {
    case DOA_PALLET_IRON: return qalpalette::iron();
    case DOA_PALLET_GREY: return qalpalette::grey();
    // Rainbow also serves ids that are not known here.
    default: return qalpalette::rainbow();
    }
}

} // namespace

class QALOFFLineDoaObjectPrivate {
public:
    int pictureWidth = 640;
    int pictureHeight = 480;
    int mapRows = 640;
    int mapCols = 480;
    // Half-axes of the ellipse in picture pixels, set by setRadius and read by buildMasks and
    // render.
    float axisX = 0.0f;
    float axisY = 0.0f;
    int refWidth = 640;
    int refHeight = 480;
    // Forces setRadius to recompute although the radius is the same, after a change of zoom or
    // picture size.
    bool radiusDirty = false;
    // Zero or less means no radius: the whole picture then uses one window and the mask is not
    // read.
    float radius = -1.0f;
    float dynamic = 3.0f;
    float minPreSdLever = 1e-8f;
    int cursorNum = 1;
    bool multCursorEnable = false;
    bool isImagerOutSideRadiusShow = false;
    float imageScale = 1.0f;
    // 255 inside the radius ellipse, 0 outside; the outside mask is its complement.
    cv::Mat insideMask;
    // Render changes this copy, so the frame's own map stays as loaded. doubleMap holds it at
    // twice the size in both directions.
    MapPtr workMap;
    MapPtr doubleMap;
    int palletId = DOA_PALLET_RAINBOW;
    std::mutex lock;

    QALTransInterpolator interpolator;
    // One interpolated picture row; render also uses its length to tell that init has run for the
    // current width.
    std::vector<float> rowValues;

    bool radiusSet() const { return radius > 0.0f; }
    void buildMasks();
    void render(EngMapResult* frame, mat1d_uint8* picture);
};

void QALOFFLineDoaObjectPrivate::buildMasks()
{
    insideMask = cv::Mat::zeros(pictureHeight, pictureWidth, CV_8UC1);
    // Half-axes below 0 (a tiny radius or a large zoom) give an empty inside,
    // not an exception; absurd ones are limited before the conversion.
    const auto halfAxis = [&](float axis) {
        // The ellipse is drawn 2 pixels inside its axis: 100 gives 98, while 1.5 gives 0. For a
        // 640 x 480 picture the upper limit is 2560.
        const float a = axis - 2.0f;
        const float limit = 4.0f * static_cast<float>(std::max(pictureWidth, pictureHeight));
        return (a >= 0.0f) ? static_cast<int>(std::min(a, limit)) : 0;
    };
    const cv::Point centre(static_cast<int>(pictureWidth * 0.5f), static_cast<int>(pictureHeight * 0.5f));
    cv::ellipse(insideMask, centre, cv::Size(halfAxis(axisX), halfAxis(axisY)), 0.0, 0.0, 360.0, cv::Scalar(255),
                cv::FILLED, cv::LINE_8);
}

QALOFFLineDoaObject::QALOFFLineDoaObject() : d(new QALOFFLineDoaObjectPrivate) {}

QALOFFLineDoaObject::~QALOFFLineDoaObject()
{
    delete d;
}

int QALOFFLineDoaObject::init(int mapRows, int mapCols, int pictureWidth, int pictureHeight)
{
    // Sizes of zero or less leave the earlier value in place.
    if (mapRows > 0)
        d->mapRows = mapRows;
    if (mapCols > 0)
        d->mapCols = mapCols;
    if (pictureWidth > 0)
        d->pictureWidth = pictureWidth;
    if (pictureHeight > 0)
        d->pictureHeight = pictureHeight;
    // Without a radius the mask stays all outside, which does no harm because render reads it only
    // when a radius is set.
    d->insideMask = cv::Mat::zeros(d->pictureHeight, d->pictureWidth, CV_8UC1);
    d->rowValues.assign(static_cast<size_t>(d->pictureWidth), 0.0f);
    // A radius set before stays: its ellipse is drawn again for the picture
    // size, or the inside would render black.
    if (d->radius > 0.0f) {
        // Needed because setRadius returns early when it is given the radius it already has.
        d->radiusDirty = true;
        setRadius(d->radius, d->refWidth, d->refHeight);
    }
    initMessage();
    return 1;
}

void QALOFFLineDoaObject::setDynamic(float dB) { d->dynamic = dB; }
float QALOFFLineDoaObject::getDynamic() const { return d->dynamic; }
void QALOFFLineDoaObject::setMinPreSdLever(float level) { d->minPreSdLever = level; }
float QALOFFLineDoaObject::getMinPreSdLever() const { return d->minPreSdLever; }
float QALOFFLineDoaObject::getRadius() const { return d->radius; }
void QALOFFLineDoaObject::setPalletId(DOA_PALLET_ID id) { d->palletId = id; }
DOA_PALLET_ID QALOFFLineDoaObject::getPalletId() const { return static_cast<DOA_PALLET_ID>(d->palletId); }
void QALOFFLineDoaObject::setCursorNum(int n) { d->cursorNum = n; }
int QALOFFLineDoaObject::getCursorNum() const { return d->cursorNum; }
void QALOFFLineDoaObject::setMultCursorEnable(bool on) { d->multCursorEnable = on; }
bool QALOFFLineDoaObject::getMultCursorEnable() const { return d->multCursorEnable; }
void QALOFFLineDoaObject::setIsImagerOutSideRadiusShow(bool on) { d->isImagerOutSideRadiusShow = on; }
bool QALOFFLineDoaObject::getIsImagerOutSideRadiusShow() const { return d->isImagerOutSideRadiusShow; }
float QALOFFLineDoaObject::getImageScale() const { return d->imageScale; }

void QALOFFLineDoaObject::setRadius(float radius, int refWidth, int refHeight)
{
    if (radius == d->radius && !d->radiusDirty)
        return;
    d->radiusDirty = false;
    // Zero, negative and NaN all switch the radius off and are stored as -1.
    if (!(radius > 0.0f)) {
        d->radius = -1.0f;
        return;
    }
    d->radius = radius;
    d->refWidth = refWidth;
    d->refHeight = refHeight;
    // The divisor starts again from 1 at zoom 2 and at zoom 4: zoom 1.5 gives 1.5, zoom 2 gives 1,
    // zoom 3 gives 1.5, zoom 4 gives 1 and zoom 8 gives 2.
    const float zoom = d->imageScale;
    float s = zoom;
    if (zoom >= 4.0f)
        s = (zoom - 4.0f) * 0.25f + 1.0f;
    else if (zoom >= 2.0f)
        s = (zoom - 2.0f) * 0.5f + 1.0f;
    // Scales the radius from the reference size to the picture. Radius 100 on a 640 reference and
    // a 640 picture with s = 1.5 gives a half-axis of about 66.7 pixels.
    d->axisX = static_cast<float>(d->pictureWidth) * radius / (static_cast<float>(refWidth) * s);
    d->axisY = radius * static_cast<float>(d->pictureHeight) / (s * static_cast<float>(refHeight));
    d->buildMasks();
}

void QALOFFLineDoaObject::setImageScale(float scale)
{
    // The application sets the zoom before every render: only a change redraws
    // the masks and is logged.
    if (scale == d->imageScale)
        return;
    d->radiusDirty = true;
    d->imageScale = scale;
    // With no radius set this merely clears the dirty flag; a radius set later picks up the new
    // zoom.
    setRadius(d->radius, d->refWidth, d->refHeight);
    qCDebug(lcDoaHandle).noquote() << "QALOFFLineDoaObject::setImageScale" << scale;
}

void QALOFFLineDoaObject::matcopy(mat2d_fp32* from, mat2d_fp32* to)
{
    // Copies row by row because it relies only on the row pointers. The target must be at least as
    // large as the source.
    for (int r = 0; r < from->rows; ++r)
        std::memcpy(to->data[r], from->data[r], sizeof(float) * static_cast<size_t>(from->cols));
}

void QALOFFLineDoaObject::updateImagerRGB(EngMapResult* frame, mat1d_uint8* picture)
{
    // Work maps, interpolator and row buffer are shared by all renders of this object, so only one
    // may run at a time.
    std::lock_guard<std::mutex> guard(d->lock);
    d->render(frame, picture);
}

void QALOFFLineDoaObjectPrivate::render(EngMapResult* frame, mat1d_uint8* picture)
{
    const int W = pictureWidth, H = pictureHeight;
    // Columns count bytes, so a picture 640 wide needs 1920. On a mismatch the picture is left
    // untouched.
    if (!picture || !picture->data || picture->rows != H || picture->cols != 3 * W) {
        qCWarning(lcDoaHandle) << "picture of" << (picture ? picture->rows : 0) << "x"
                               << (picture ? picture->cols : 0) << "bytes does not fit" << H << "x" << 3 * W;
        return;
    }
    if (insideMask.rows != H || insideMask.cols != W || static_cast<int>(rowValues.size()) != W) {
        qCWarning(lcDoaHandle) << "render before init";
        return;
    }
    const mat2d_fp32* map = frame ? frame->ResEngMap : nullptr;
    if (!map || !map->data || map->rows < 2 || map->cols < 2) {
        qCWarning(lcDoaHandle) << "frame without a map of at least 2 x 2 cells";
        // A frame that cannot be drawn gives a black picture rather than leaving the previous one
        // standing.
        std::memset(picture->data, 0, static_cast<size_t>(H) * 3 * W);
        return;
    }
    const int rows = map->rows, cols = map->cols;

    // 1. Cursor count.
    int n = cursorNum;
    // With cursorNum 2 and firstPointInRadius set, 3 cursors are drawn, but just 1 when a radius
    // is set and its outside is hidden.
    if (multCursorEnable && cursorNum > 0) {
        if (frame->firstPointInRadius)
            n += 1;
        if (radiusSet() && !isImagerOutSideRadiusShow)
            n = 1;
    }
    // Versions above 9000 are treated like the number without that offset, so 9080 counts as 80.
    // Within the range tested below, a set radius turns the cursors off and the map itself is
    // drawn.
    int version = frame->fileVersion;
    if (version > 9000)
        version -= 9000;
    if (radiusSet() && version >= 78 && version <= 88)
        n = 0;

    // 2. Peaks: found once, stored in the frame.
    std::vector<fpoint2d> peaks;
    // Later renders of the frame reuse the stored peaks. A changed minimum level does not repeat
    // the search, but the sample step below still applies the current one.
    if (frame->peaks.empty()) {
        QALPrivate::findpeaks(frame->ResEngMap, rows, cols, minPreSdLever, peaks);
        for (const fpoint2d& p : peaks) {
            TargetPoint t;
            t.value = p.value;
            t.row = p.row;
            t.col = p.col;
            frame->peaks.push_back(t);
        }
    } else {
        peaks.reserve(frame->peaks.size());
        for (const TargetPoint& t : frame->peaks)
            peaks.push_back(fpoint2d{t.value, t.row, t.col});
    }

    // 3. Cursor samples.
    std::vector<fpoint2d> samples;
    // Takes the first n peaks and skips those below the minimum level without replacing them. The
    // value 1 gives all samples equal weight.
    for (int i = 0; i < n && i < static_cast<int>(peaks.size()); ++i)
        if (peaks[i].value >= minPreSdLever)
            samples.push_back(fpoint2d{1.0f, peaks[i].row, peaks[i].col});

    // 4. Work maps follow the frame's size: one renderer serves every file.
    if (!workMap || workMap->rows != rows || workMap->cols != cols) {
        workMap.reset(create_mat2d_fp32(rows, cols));
        doubleMap.reset(create_mat2d_fp32(2 * rows, 2 * cols));
        // Both maps are dropped together. A work map left alone would pass the size test next
        // time, with no double map behind it.
        if (!workMap || !doubleMap) {
            workMap.reset();
            doubleMap.reset();
            qCWarning(lcDoaHandle) << "no memory for the work maps";
            return;
        }
    }
    mat2d_fp32* work = workMap.get();
    // The steps below overwrite this copy, so a second render starts afresh and does not take the
    // median off twice.
    QALOFFLineDoaObject::matcopy(frame->ResEngMap, work);

    // 5. Multiple cursors: smooth bumps at the samples replace the map.
    const bool multiCursor = n > 0 && multCursorEnable;
    if (multiCursor)
        qaldoahandle::QALGaussianProcessRegression::predit(samples, work, kCursorSpread, kCursorFloor);

    // 6. Extremes, median, level offsets. The ellipse in map cells follows the frame's own size.
    const bool withRadius = radiusSet();
    // Map rows run along the picture's width. With 320 rows, a 640 wide picture and a half-axis of
    // 100 pixels, the ellipse spans 50 cells from its centre.
    const float axisRows = static_cast<float>(rows) * axisX / static_cast<float>(W);
    const float axisCols = axisY * static_cast<float>(cols) / static_cast<float>(H);
    if (withRadius) {
        // Results go straight into the frame. Without a radius only maxSpl and minSpl are renewed.
        QALPrivate::findMaxMinWithEllipse(work, axisRows, axisCols, frame->maxSpl, frame->minSpl);
        QALPrivate::findMaxMinWithOutEllipse(work, axisRows, axisCols, frame->maxSplExtern, frame->minSplExtern);
    } else {
        QALPrivate::findMaxMin(work, frame->maxSpl, frame->minSpl);
    }
    const float m = QALBlas::median2D(work->data, rows, cols);
    if (m != 0.0f) {
        for (int r = 0; r < rows; ++r) {
            float* row = work->data[r];
            for (int c = 0; c < cols; ++c)
                row[c] -= m;
        }
        // The extremes were found before the subtraction and must shift with the map: a maximum of
        // 5 with a median of 2 becomes 3.
        frame->maxSpl.value -= m;
        frame->minSpl.value -= m;
        if (withRadius) {
            frame->maxSplExtern.value -= m;
            frame->minSplExtern.value -= m;
        }
    }
    float L = 0.0f, M = 0.0f;
    if (!peaks.empty() && !multiCursor) {
        // Measures how far the maximum now lies from the first peak's stored value, so that the
        // minimum level moves with it. A peak of 1 and a maximum of 0.5 give -6 dB, which halves
        // the minimum level. With multiple cursors the offset stays 0.
        L = levelOffset(frame->maxSpl.value, peaks[0].value);
        if (withRadius)
            M = levelOffset(frame->maxSplExtern.value, peaks[0].value);
    }

    // 7.-9. Interpolation and colouring, one picture row at a time.
    QALPrivate::biLinearInterpol(work, doubleMap.get());
    // Must follow the filling of doubleMap and precede the row calls; it also discards lines
    // cached from the last frame.
    interpolator.prepare(doubleMap.get(), H, W);
    const Window inside = makeWindow(frame->maxSpl.value, dynamic, minPreSdLever, L);
    const Window outside = withRadius && isImagerOutSideRadiusShow
                               ? makeWindow(frame->maxSplExtern.value, dynamic, minPreSdLever, M)
                               : Window{};
    const qalpalette::Palette& palette = paletteOf(palletId);
    float* values = rowValues.data();
    const size_t rowBytes = static_cast<size_t>(3) * W;
    for (int y = 0; y < H; ++y) {
        uint8_t* out = picture->data + static_cast<size_t>(y) * rowBytes;
        // Clearing the row first means that pixels skipped below come out black.
        std::memset(out, 0, rowBytes);
        if (!withRadius) {
            if (inside.black)
                continue;
            interpolator.row(y, values);
            qalpalette::colourRow(values, W, inside.low, inside.high, palette, out);
            continue;
        }
        // Saves the interpolation when neither side would be painted.
        if (inside.black && outside.black)
            continue;
        interpolator.row(y, values);
        // Every pixel takes the window of the side of the ellipse it lies on.
        const uint8_t* mask = insideMask.ptr<uint8_t>(y);
        // Handles the row in runs of equal mask value. If columns 220 to 420 of 640 are inside,
        // the runs start at 0, 220 and 421, and colourRow is called at most three times.
        for (int x = 0; x < W;) {
            const bool in = mask[x] != 0;
            int end = x + 1;
            while (end < W && (mask[end] != 0) == in)
                ++end;
            const Window& w = in ? inside : outside;
            if (!w.black)
                qalpalette::colourRow(values + x, end - x, w.low, w.high, palette, out + 3 * static_cast<size_t>(x));
            x = end;
        }
    }
}
