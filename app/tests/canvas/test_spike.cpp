// The report canvas rests on pages embedded as proxy widgets in a scaled
// graphics view. These checks hold that approach at 50, 100 and 200 %:
// typing, a select pop-up, painted overlays, a painted video frame and an
// off-screen render of a page.

#include "utils/videoPlayer/qal_video_frame_surface.h"
#include "testsupport/qt_try.h"

#include <QApplication>
#include <QAbstractItemView>
#include <QComboBox>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QLineEdit>
#include <QPainter>
#include <QTest>
#include <QVideoFrame>
#include <QVideoSurfaceFormat>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The two colours differ from each other, from the white page and from the black video background,
// so one sampled pixel tells which widget painted it.
const QColor kOverlay(255, 0, 0);
const QColor kVideo(0, 200, 0);

// A painted layer over the page, as the picture overlays of the cards are.
class Overlay : public QWidget {
public:
    using QWidget::QWidget;
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), kOverlay); }
};

// Paints the last frame of the sink, as the video forms do.
class FramePainter : public QWidget {
public:
    // The sink is borrowed, not owned. The widget keeps no frame of its own and asks the sink for
    // its image at each paint.
    explicit FramePainter(QALVideoFrameSurface* sink, QWidget* parent) : QWidget(parent), m_sink(sink)
    {
        // QWidget::update is overloaded, so qOverload<> is needed to choose the version without
        // arguments. It only schedules a repaint, so the new frame shows once events are
        // processed.
        connect(sink, &QALVideoFrameSurface::frameArrived, this, qOverload<>(&QWidget::update));
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), Qt::black);
        if (!m_sink->image().isNull())
            p.drawImage(rect(), m_sink->image());
    }

private:
    QALVideoFrameSurface* m_sink;
};

// Plain pointers without ownership. The widgets are children of root, and root passes to the
// graphics proxy once it is added to the scene.
struct Page {
    QWidget* root = nullptr;
    QLineEdit* edit = nullptr;
    QComboBox* combo = nullptr;
    Overlay* overlay = nullptr;
    FramePainter* video = nullptr;
};

// The positions set here are repeated as fixed pixels in the off-screen test: (700, 200) is the
// overlay's centre and (760, 490) the video's. Move them together.
Page makePage(QALVideoFrameSurface* sink)
{
    Page page;
    // Created without a parent, because a graphics scene embeds only top-level widgets.
    page.root = new QWidget;
    page.root->setFixedSize(1470, 2079);
    page.root->setAutoFillBackground(true);
    QPalette pal = page.root->palette();
    pal.setColor(QPalette::Window, Qt::white);
    page.root->setPalette(pal);
    page.edit = new QLineEdit(page.root);
    page.edit->setGeometry(100, 100, 300, 40);
    page.combo = new QComboBox(page.root);
    page.combo->addItems({"a", "b", "c"});
    page.combo->setGeometry(100, 200, 300, 40);
    page.overlay = new Overlay(page.root);
    page.overlay->setGeometry(600, 100, 200, 200);
    page.video = new FramePainter(sink, page.root);
    page.video->setGeometry(600, 400, 320, 180);
    return page;
}

class Spike : public ::testing::TestWithParam<double> {
protected:
    void SetUp() override
    {
        sink = std::make_unique<QALVideoFrameSurface>();
        page = makePage(sink.get());
        view = std::make_unique<QGraphicsView>();
        view->setScene(&scene);
        proxy = scene.addWidget(page.root);
        view->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        view->setTransform(QTransform::fromScale(scale(), scale()));
        view->resize(1700, 1300);
        view->show();
        // A fatal failure in SetUp makes gtest skip the test body, so no test clicks or grabs a
        // view that was never shown.
        ASSERT_TRUE(testsupport::waitForWindowExposed(view.get()));
    }
    double scale() const { return GetParam() / 100.0; }
    // Maps a point inside a widget to the page, then the scene, then the viewport. With the view
    // at its top left, the video centre (760, 490) lands at (1520, 980) at 200 %, still within the
    // 1700 x 1300 view.
    QPoint onView(const QWidget* w, QPoint inside) const
    {
        return view->mapFromScene(proxy->mapToScene(QPointF(w->mapTo(page.root, inside))));
    }
    QImage grabView()
    {
        // Repaints requested by a new frame are only queued, so they must run before the grab.
        QApplication::processEvents();
        return view->viewport()->grab().toImage();
    }

    // Declared before the view and so destroyed after it. The scene owns the proxy, and with it
    // the embedded page.
    QGraphicsScene scene;
    std::unique_ptr<QALVideoFrameSurface> sink;
    std::unique_ptr<QGraphicsView> view;
    QGraphicsProxyWidget* proxy = nullptr;
    Page page;
};

TEST_P(Spike, TypingReachesTheLineEdit)
{
    // Both the click and the keys go to the viewport, not the line edit, so the test covers the
    // route through view, scene and proxy. The click comes first to give the field focus.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, onView(page.edit, QPoint(20, 20)));
    QTest::keyClicks(view->viewport(), "abc12");
    EXPECT_EQ(page.edit->text(), "abc12");
}

TEST_P(Spike, SelectPopupIsAnchoredThroughTheTransform)
{
    page.combo->showPopup();
    QApplication::processEvents();
    // The pop-up is embedded as its own proxy, so it scales with the view.
    QGraphicsProxyWidget* popup = nullptr;
    // The page's own proxy is skipped, so a visible proxy that remains is taken as the pop-up.
    for (QGraphicsItem* item : scene.items())
        if (auto* p = qgraphicsitem_cast<QGraphicsProxyWidget*>(item); p && p != proxy && p->isVisible())
            popup = p;
    ASSERT_NE(popup, nullptr);
    const QRectF popupOnView = view->mapFromScene(popup->sceneBoundingRect()).boundingRect();
    const QPoint comboTopLeft = onView(page.combo, QPoint(0, 0));
    // The tolerance allows 4 page pixels, scaled, plus 2 view pixels for rounding: 4 at 50 % and
    // 10 at 200 %.
    EXPECT_NEAR(popupOnView.left(), comboTopLeft.x(), 4 * scale() + 2);
    EXPECT_NEAR(popupOnView.width(), page.combo->width() * scale(), 4 * scale() + 2);
    // Choosing by keyboard lands in the combo box.
    QTest::keyClick(page.combo->view(), Qt::Key_Down);
    QTest::keyClick(page.combo->view(), Qt::Key_Return);
    QApplication::processEvents();
    // The box starts at its first entry, so one Down and Return select index 1.
    EXPECT_EQ(page.combo->currentIndex(), 1);
}

TEST_P(Spike, PaintedOverlayAndVideoFrameShowScaled)
{
    QImage frame(64, 36, QImage::Format_RGB32);
    frame.fill(kVideo);
    // A video surface must be started with a format before it is given frames. Size and pixel
    // format are taken to match the image.
    sink->start(QVideoSurfaceFormat(frame.size(), QVideoFrame::Format_RGB32));
    ASSERT_TRUE(sink->present(QVideoFrame(frame)));
    const QImage shot = grabView();
    const QPoint overlayCentre = onView(page.overlay, QPoint(100, 100));
    const QPoint videoCentre = onView(page.video, QPoint(160, 90));
    ASSERT_TRUE(shot.rect().contains(overlayCentre));
    ASSERT_TRUE(shot.rect().contains(videoCentre));
    EXPECT_EQ(shot.pixelColor(overlayCentre), kOverlay);
    EXPECT_EQ(shot.pixelColor(videoCentre), kVideo);
    // The overlay's right edge moves with the scale.
    const QPoint justOutside = onView(page.overlay, QPoint(200, 100)) + QPoint(2, 0);
    // Column 200 is already one past the overlay's last column, 199. The extra 2 view pixels keep
    // smoothing at the edge out of the sample.
    EXPECT_NE(shot.pixelColor(justOutside), kOverlay);
}

TEST_P(Spike, PageRendersOffScreenAtItsOwnSize)
{
    QImage frame(64, 36, QImage::Format_RGB32);
    frame.fill(kVideo);
    sink->start(QVideoSurfaceFormat(frame.size(), QVideoFrame::Format_RGB32));
    sink->present(QVideoFrame(frame));
    page.edit->setText("captured");
    QImage image(page.root->size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    // Renders the widget directly, without the view's transform, so the same pixel positions hold
    // at every zoom.
    page.root->render(&image);
    EXPECT_EQ(image.pixelColor(700, 200), kOverlay);
    EXPECT_EQ(image.pixelColor(760, 490), kVideo);
    EXPECT_EQ(image.pixelColor(1400, 2000), QColor(Qt::white));
}

// Percentages, which scale() divides by 100.
INSTANTIATE_TEST_SUITE_P(Zooms, Spike, ::testing::Values(50.0, 100.0, 200.0));

} // namespace
