// The infrared labels as the user sees them: found in the painted picture, not
// in the layout's rectangles. A label box is the picture under black at 60 %;
// each must lie whole inside the picture, apart from the others, and with no
// mark (a cross, an area's frame) drawn through it. The screen's form and the
// export's capture show the same boxes.

#include "ir_form_fixture.h"

#include "../media/fake_provider.h"

#include "devices/imager/painter/qal_image_infrared_form_widget.h"
#include "devices/imager/painter/qal_infrared_overlay.h"
#include "devices/imager/painter/qal_video_infrared_form_widget.h"
#include "pdf/capture/qal_pdf_video_infrared_form.h"

#include "samplegen/sample_infrared.h"
#include "testsupport/qt_wait.h"
#include "testsupport/temp_dir.h"

#include <QHash>
#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <queue>

namespace {

struct PaintedLabel {
    QRect box;
    bool crossed = false; // a line runs through it, or a mark's colour shows in it
};

bool near(QRgb a, QRgb b, int tolerance = 3)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance
           && std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

int chroma(QRgb c)
{
    return std::max({qRed(c), qGreen(c), qBlue(c)}) - std::min({qRed(c), qGreen(c), qBlue(c)});
}

// The label boxes of a picture drawn over one flat colour.
QVector<PaintedLabel> paintedLabels(const QImage& painted)
{
    const QImage image = painted.convertToFormat(QImage::Format_RGB32);
    const int w = image.width(), h = image.height();
    QHash<QRgb, int> counts;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            ++counts[image.pixel(x, y) | 0xff000000u];
    QRgb ground = 0;
    int most = 0;
    for (auto it = counts.constBegin(); it != counts.constEnd(); ++it)
        if (it.value() > most) {
            most = it.value();
            ground = it.key();
        }
    const QRgb under = qRgb(qRound(qRed(ground) * 0.4), qRound(qGreen(ground) * 0.4), qRound(qBlue(ground) * 0.4));
    const auto isBox = [&](int x, int y) { return near(image.pixel(x, y), under); };
    // Over a grey picture every colour in a box belongs to a mark: the text is white.
    const bool greyGround = chroma(ground) < 8;

    QVector<PaintedLabel> out;
    QVector<bool> seen(w * h, false);
    for (int y0 = 0; y0 < h; ++y0) {
        for (int x0 = 0; x0 < w; ++x0) {
            if (seen[y0 * w + x0] || !isBox(x0, y0))
                continue;
            QRect box(x0, y0, 1, 1);
            int pixels = 0;
            std::queue<QPoint> todo;
            todo.push({x0, y0});
            seen[y0 * w + x0] = true;
            while (!todo.empty()) {
                const QPoint p = todo.front();
                todo.pop();
                ++pixels;
                box |= QRect(p, QSize(1, 1));
                for (const QPoint& n : {p + QPoint(1, 0), p - QPoint(1, 0), p + QPoint(0, 1), p - QPoint(0, 1)}) {
                    if (n.x() < 0 || n.y() < 0 || n.x() >= w || n.y() >= h || seen[n.y() * w + n.x()] || !isBox(n.x(), n.y()))
                        continue;
                    seen[n.y() * w + n.x()] = true;
                    todo.push(n);
                }
            }
            if (box.width() < 16 || box.height() < 12 || pixels < box.width() * box.height() / 4)
                continue; // a stray pixel run, no box
            PaintedLabel label{box, false};
            // Text never spans a whole row or column of its box: its padding
            // shows the box colour. A line drawn through the box does.
            for (int y = box.top() + 2; y <= box.bottom() - 2 && !label.crossed; ++y) {
                bool any = false;
                for (int x = box.left() + 3; x <= box.right() - 3 && !any; ++x)
                    any = isBox(x, y);
                label.crossed = !any;
            }
            for (int x = box.left() + 3; x <= box.right() - 3 && !label.crossed; ++x) {
                bool any = false;
                for (int y = box.top() + 2; y <= box.bottom() - 2 && !any; ++y)
                    any = isBox(x, y);
                label.crossed = !any;
            }
            for (int y = box.top() + 1; greyGround && y < box.bottom() && !label.crossed; ++y)
                for (int x = box.left() + 1; x < box.right() && !label.crossed; ++x)
                    label.crossed = chroma(image.pixel(x, y)) > 40;
            out << label;
        }
    }
    return out;
}

// Every label of `layout` is found whole and clear in the picture.
void expectClearLabels(const QImage& picture, const QVector<QRectF>& layout, const char* what)
{
    SCOPED_TRACE(what);
    const QVector<PaintedLabel> found = paintedLabels(picture);
    ASSERT_EQ(found.size(), layout.size()) << "labels cut away, or drawn over each other";
    for (const PaintedLabel& label : found) {
        const auto whole = std::any_of(layout.begin(), layout.end(), [&](const QRectF& r) {
            return std::abs(label.box.width() - r.width()) <= 3 && std::abs(label.box.height() - r.height()) <= 3;
        });
        EXPECT_TRUE(whole) << "a label cut to " << label.box.width() << " x " << label.box.height() << " at "
                           << label.box.x() << "," << label.box.y();
        EXPECT_FALSE(label.crossed) << "a mark drawn through the label at " << label.box.x() << "," << label.box.y();
    }
}

QImage rendered(QWidget& widget)
{
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    widget.render(&image);
    return image;
}

QVector<QRect> boxes(const QImage& picture)
{
    QVector<QRect> out;
    for (const PaintedLabel& l : paintedLabels(picture))
        out << l.box;
    std::sort(out.begin(), out.end(), [](const QRect& a, const QRect& b) {
        return std::make_pair(a.y(), a.x()) < std::make_pair(b.y(), b.x());
    });
    return out;
}

// A 3 s infrared video "F" of four frames with a spot and an area, written
// into `dir`.
bool writeMarkedVideo(const testsupport::TempDir& dir)
{
    samplegen::SecondGenerationSpec spec;
    spec.fileName = "F";
    spec.media = samplegen::Media::video;
    spec.seconds = 3.0;
    samplegen::InfraredSpec ir;
    ir.frames = 4;
    ir.withMarks = true;
    return samplegen::writeMembers(dir.file("F"), samplegen::infraredMembers(spec, ir));
}

} // namespace

// Marks at the edges, areas around the hottest and the coldest pixel, and the
// global extremes: on the screen and in the capture, at the export's and the
// screen's sizes.
TEST(IrLabelPictures, PhotoLabelsArePaintedWholeApartAndClear)
{
    irpages::IrRecord r;
    auto addArea = [&](QALInfraredRect rect) {
        r.ir().addNewArea(rect, r.ir().findRectTemperature(int(rect.left), int(rect.top), int(rect.right),
                                                             int(rect.bottom)));
    };
    addArea({0, 150, 12, 180});
    addArea({260, 0, 288, 30});
    addArea({120, 360, 150, 384});
    r.ir().addNewPoint(4, 376, 40, 0.95);
    r.ir().showGlobalMaxMin.set(true);
    ASSERT_EQ(r.ir().areaList().size(), 3u);

    QALImageInfraredFormWidget form(QString(), r.record.get(), {});
    for (const int width : {327, 576, 790}) {
        SCOPED_TRACE(width);
        form.resize(width, form.heightForWidth(width));
        irpages::hover(&form, QPointF(-100, -100)); // no read-out
        const QVector<QRectF> layout = form.labelRects();
        expectClearLabels(rendered(form), layout, "screen");
        expectClearLabels(form.capture(), layout, "capture");
    }
}

// A recorded video with its spot, its area and the global extremes: the
// export's capture shows the labels where the screen does, whole and clear.
TEST(IrLabelPictures, VideoCaptureShowsTheScreensLabels)
{
    ProviderScope scope;
    scope.provider->videoDuration = 3s;
    testsupport::TempDir dir;
    ASSERT_TRUE(writeMarkedVideo(dir));
    QALDataImageV1 record("F", dir.file("F.qdat"), dir.file("F"), QALDataFileType::video);
    ASSERT_TRUE(record.loadInfo());
    record.infraredData.showGlobalMaxMin.set(true);

    QImage frame(64, 36, QImage::Format_RGB32);
    frame.fill(QColor(0x40, 0x40, 0x40));
    for (const int width : {327, 576, 790}) {
        SCOPED_TRACE(width);
        QALVideoInfraredFormWidget screen(record.getInfraredVideo(), &record, width, scope.provider.get());
        ASSERT_TRUE(testsupport::waitFor([&] { return screen.loadedSecond() >= 0; })) << "no second loaded";
        QALImageInfraredFormWidget& view = *screen.view();
        irpages::hover(&view, QPointF(-100, -100));
        const QVector<QRectF> layout = view.labelRects();
        ASSERT_GE(layout.size(), 5) << "spot, area name and extremes, global extremes";
        const QImage onScreen = rendered(view);
        const QImage captured = QALPdfVideoInfraredFormWidget::drawnFrame(record, frame, width, false);
        expectClearLabels(onScreen, layout, "screen");
        expectClearLabels(captured, layout, "capture");
        const QVector<QRect> shown = boxes(onScreen), exported = boxes(captured);
        ASSERT_EQ(exported.size(), shown.size());
        for (int i = 0; i < shown.size(); ++i) {
            const QPoint d = exported[i].topLeft() - shown[i].topLeft();
            EXPECT_LE(d.manhattanLength(), 2) << "the capture places a label elsewhere: " << exported[i].x() << ","
                                              << exported[i].y() << " against " << shown[i].x() << "," << shown[i].y();
        }
    }
}

// The capture of a recorded video whose area has its maximum at the frame's
// corner, by the picture's edge, at the export's and the screen's widths:
// each temperature stands nearer to its own cross than to any other, so
// that no reader takes the minimum's value for the maximum's.
TEST(IrLabelPictures, VideoCaptureShowsEachTemperatureByItsOwnCross)
{
    ProviderScope scope;
    scope.provider->videoDuration = 3s;
    testsupport::TempDir dir;
    ASSERT_TRUE(writeMarkedVideo(dir)); // the area's maximum lies at its frame's lower left corner
    QALDataImageV1 record("F", dir.file("F.qdat"), dir.file("F"), QALDataFileType::video);
    ASSERT_TRUE(record.loadInfo());
    auto& data = record.infraredData;
    data.showGlobalMaxMin.set(true);

    QImage frame(64, 36, QImage::Format_RGB32);
    frame.fill(QColor(0x40, 0x40, 0x40));
    for (const int width : {327, 576, 790}) {
        SCOPED_TRACE(width);
        QALVideoInfraredFormWidget screen(record.getInfraredVideo(), &record, width, scope.provider.get());
        ASSERT_TRUE(testsupport::waitFor([&] { return screen.loadedSecond() >= 0; })) << "no second loaded";
        QALImageInfraredFormWidget& view = *screen.view();
        irpages::hover(&view, QPointF(-100, -100));
        const QVector<QRectF> layout = view.labelRects();
        const QImage captured = QALPdfVideoInfraredFormWidget::drawnFrame(record, frame, width, false);
        ASSERT_EQ(data.areaList().size(), 1u);
        const QALDataInfraredArea& area = *data.areaList().front();
        // Labels in drawing order: the spot's, the area's name, its maximum,
        // its minimum, the global maximum, the global minimum.
        ASSERT_EQ(layout.size(), int(data.spList().size()) + 5);
        struct Value {
            const char* what;
            const TemperaturePoint& point;
            QRgb colour;
        };
        const Value values[] = {{"area maximum", area.maxPoint, qal_ir_style::maxColor().rgb()},
                                {"area minimum", area.minPoint, qal_ir_style::minColor().rgb()},
                                {"global maximum", data.globalArea->maxPoint, qal_ir_style::maxColor().rgb()},
                                {"global minimum", data.globalArea->minPoint, qal_ir_style::minColor().rgb()}};
        // The crosses as painted: every value's and the spot's.
        QVector<QPointF> crosses;
        for (const Value& v : values) {
            const QPointF c(v.point.dx + 2, v.point.dy + 2);
            // Its right arm (or its left one at the picture's edge).
            const QPoint arm = QPointF(c.x() + 8 < width ? c.x() + 8 : c.x() - 8, c.y()).toPoint();
            bool shown = false;
            for (int dy = -2; dy <= 2 && !shown; ++dy)
                for (int dx = -2; dx <= 2 && !shown; ++dx)
                    shown = captured.rect().contains(arm + QPoint(dx, dy))
                            && near(captured.pixel(arm + QPoint(dx, dy)), v.colour, 40);
            EXPECT_TRUE(shown) << v.what << ": no cross painted at " << c.x() << "," << c.y();
            crosses << c;
        }
        for (const auto& spot : data.spList())
            crosses << QPointF(spot->x * width / record.uvcCameraHeight(),
                               spot->y * QALPdfVideoInfraredFormWidget::drawnHeight(record.uvcCameraWidth(),
                                                                                    record.uvcCameraHeight(), width)
                                   / record.uvcCameraWidth());
        const QVector<QRect> painted = boxes(captured);
        const auto reach = [](const QRectF& r, QPointF p) {
            return std::hypot(std::max({r.left() - p.x(), 0.0, p.x() - r.right()}),
                              std::max({r.top() - p.y(), 0.0, p.y() - r.bottom()}));
        };
        for (int i = 0; i < 4; ++i) {
            const QRectF label = layout[int(data.spList().size()) + 1 + i];
            const auto shown = std::find_if(painted.begin(), painted.end(), [&](const QRect& b) {
                return (b.topLeft() - label.topLeft().toPoint()).manhattanLength() <= 3;
            });
            ASSERT_NE(shown, painted.end()) << values[i].what << ": its label is not painted where it is laid out";
            const QRectF box(*shown);
            const QPointF own = crosses[i];
            const double mine = reach(box, own);
            EXPECT_LE(mine, 40.0) << values[i].what << ": its label stands " << mine << " px from its cross";
            for (int j = 0; j < crosses.size(); ++j) {
                const QPointF other = crosses[j];
                if (j == i || std::hypot(other.x() - own.x(), other.y() - own.y()) < 6)
                    continue; // the same place: a label by one is by both
                EXPECT_LT(mine, reach(box, other))
                    << values[i].what << "'s label at " << box.x() << "," << box.y() << " stands nearer the cross at "
                    << other.x() << "," << other.y() << " than its own at " << own.x() << "," << own.y();
            }
        }
    }
}
