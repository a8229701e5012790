// The report workspace as a user sees and uses it, in both generations: the
// image card's tools on the canvas, videos played from their card, jumps
// from the data cards, file names, the valve page.

#include "tour_support.h"

#include <samplegen/sample_gen.h>

#include "cfg/qal_config.h"
#include "data/qal_data_controller.h"
#include "data/qal_data_controller_v0.h"
#include "data/qal_report_scroll_controller.h"
#include "devices/imager/data/qal_data_image_v1.h"
#include "devices/imager/data/v0/qal_data_image_v0.h"
#include "pages/homepage/qal_home_page.h"
#include "pages/homepage/qal_version_select_page.h"
#include "pages/workpage/import/qal_datalist_list_view.h"
#include "pages/workpage/import/qal_datalist_page.h"
#include "pages/workpage/import/qal_datalist_tool_menu.h"
#include "pages/workpage/import/qal_datalist_preview_card.h"
#include "pages/workpage/import/qal_file_import_page.h"
#include "pages/workpage/report/card/qal_acoustics_imager_card.h"
#include "pages/workpage/report/card/qal_acoustics_imager_card_v0.h"
#include "pages/workpage/report/card/qal_new_chart_card.h"
#include "pages/workpage/report/card/qal_sound_max_db_select_box.h"
#include "pages/workpage/report/card/qal_report_base_info_card.h"
#include "pages/workpage/report/card/qal_report_card_logic.h"
#include "pages/workpage/report/card/qal_result_card.h"
#include "pages/workpage/report/card/testdata/qal_test_data_cards.h"
#include "pages/workpage/report/page/qal_report_page_list_widget.h"
#include "pages/workpage/report/qal_report_tool_bar.h"
#include "pages/workpage/report/card/qal_report_valve_card.h"
#include "pages/workpage/report/page/qal_valve_info_page.h"
#include "pages/workpage/report/style/qal_data_card_style.h"
#include "pages/workpage/report/style/qal_report_style.h"
#include "pages/workpage/report/style/qal_table_card_style.h"
#include "devices/imager/painter/qal_doa_render_queue.h"
#include "qal_start_up.h"
#include "utils/button/qal_elevated_button.h"
#include "utils/button/qal_icon_button.h"
#include "utils/custom_toast/qal_overlay.h"
#include "utils/custom_toast/qal_toast_util.h"
#include "utils/qal_navigator.h"
#include "utils/qal_tr.h"
#include "utils/tooltip/qal_tooltip.h"
#include "utils/qal_service_locator.h"
#include "utils/videoPlayer/qal_video_player.h"
#include "utils/videoPlayer/qal_video_player_data.h"
#include "utils/widget/qal_box_shadow.h"
#include "utils/widget/qal_datetime_range_picker.h"
#include "utils/widget/qal_input_box.h"
#include "utils/widget/qal_row_input_num_box.h"
#include "utils/widget/qal_text.h"
#include "widget/qal_label_rows.h"
#include "utils/widget/qal_select_box_base.h"
#include "utils/widget/qal_select_box_icon.h"
#include "utils/widget/qal_select_scroll_box.h"
#include "utils/widget/qal_slider_button.h"
#include "utils/widget/qal_slider_widget.h"

#include "testsupport/qt_geometry_print.h"
#include "testsupport/temp_dir.h"

#include <QApplication>
#include <QFileInfo>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QKeySequence>
#include <QLineEdit>
#include <QMainWindow>
#include <QMimeData>
#include <QPointer>
#include <QRectF>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSet>
#include <QTest>
#include <QToolButton>
#include <QUrl>

#include <gtest/gtest.h>

#include <cmath>

namespace {

const QColor kCanvas(0xF5, 0xF5, 0xF5);

// The share of pixels that differ between two pictures of one size.
double differing(const QImage& a, const QImage& b)
{
    if (a.size() != b.size() || a.isNull())
        return 1.0;
    const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
    qint64 n = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col)
            n += p[col] != q[col];
    }
    return double(n) / (double(x.width()) * x.height());
}

// Drags a slider's thumb from where it stands to `to`, as a user's pointer
// does: press, moves and release, in the slider's own coordinates.
void dragThumb(QALSliderWidget* slider, QPointF to)
{
    const QPointF from = slider->thumbCentre();
    const auto send = [slider](QEvent::Type type, QPointF at, Qt::MouseButton b, Qt::MouseButtons bs) {
        QMouseEvent e(type, at, slider->mapToGlobal(at.toPoint()), b, bs, Qt::NoModifier);
        QApplication::sendEvent(slider, &e);
    };
    send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, (from + to) / 2, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}

const QString kAttachedPopups = QStringLiteral("QALAttachedPopup");

// The pixels of `image`, a grab at the screen's scale, that hold `area`
// (logical units): every pixel it touches.
QRect inPixels(const QImage& image, const QRectF& area)
{
    const qreal s = image.devicePixelRatioF();
    return QRectF(area.topLeft() * s, area.size() * s).toAlignedRect();
}

// The share of the pixels of `pixels` (a part of `image`, in its pixels)
// that something is drawn on: neither the canvas nor white.
double drawnShare(const QImage& image, const QRect& pixels)
{
    int n = 0;
    const QRect inside = pixels.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QRgb c = image.pixel(x, y) & 0xFFFFFF;
            n += c != (kCanvas.rgb() & 0xFFFFFF) && c != 0xFFFFFF;
        }
    return inside.isEmpty() ? 0.0 : double(n) / (inside.width() * inside.height());
}

// The share of `area` (logical units, in the grab `image`) drawn on.
double drawnShare(const QImage& image, const QRectF& area)
{
    return drawnShare(image, inPixels(image, area));
}

class TourReport : public tour::Program {
protected:
    void SetUp() override
    {
        tour::Program::SetUp();
        if (HasFatalFailure())
            return;
    }
    void TearDown() override
    {
        QALConfig::setZoom(100);
        tour::Program::TearDown();
    }

    QString prefix() const
    {
        return QStringLiteral("Report") + QString::fromUtf8(::testing::UnitTest::GetInstance()->current_test_info()->name());
    }

    // The second generation's samples imported through the data panel, in a
    // window of `size` when one is given; `centre` stays null when the sample
    // set has none (the caller skips). A case that looks at the photos of a
    // few scenes names them in `only`: of the project's own samples it then
    // imports just those photos, as the set writes them (an import of the
    // whole set is the main case's work); given samples come in whole.
    void importSecondGeneration(QSize size, QALDataController** centre, QList<samplegen::Scene> only = {})
    {
        *centre = nullptr;
        if (size.isValid())
            window->resize(size);
        ASSERT_NO_FATAL_FAILURE(tour::chooseGeneration(false));
        QALDataController* c = QALDataController::to();
        ASSERT_NE(c, nullptr);
        QStringList paths;
        if (only.isEmpty() || tour::givenSamples()) {
            paths = samplesOf(false);
        } else {
            const QString folder = dir.path() + QStringLiteral("/photos");
            paths = testsupport::aside([&] {
                QStringList written;
                for (samplegen::Scene scene : only) {
                    samplegen::SecondGenerationSpec spec;
                    spec.scene = scene;
                    spec.fileName =
                        QStringLiteral("IMG_20240315_1020%1").arg(2 * int(scene), 2, 10, QLatin1Char('0'));
                    written << samplegen::writeSecondGeneration(folder, spec);
                }
                return written;
            });
            ASSERT_FALSE(paths.contains(QString())) << "a photo was not written";
        }
        if (paths.isEmpty())
            return;
        ASSERT_NO_FATAL_FAILURE(importSamples(*c, paths));
        ASSERT_EQ(c->importedLength(), paths.size());
        *centre = c;
    }

    // The first imported record of `scene`; null when there is none.
    static std::shared_ptr<QALDataImageV1> firstOf(QALDataController& centre, QALScenarioSceneModeType scene)
    {
        for (const auto& r : centre.importedDataMap.get().records())
            if (r->scenarioMode() == scene)
                return r;
        return nullptr;
    }

    QALReportPageListWiget* pageList() const { return tour::find<QALReportPageListWiget>(window.get()); }

    // The data card of `record`, the list scrolled to it as a user would.
    template <class Centre>
    QALDataListPreviewCard* dataCard(Centre& centre, const QALBaseData* record) const
    {
        auto* list = tour::find<QALDataListView>(window.get());
        if (!list)
            return nullptr;
        const auto& map = centre.importedDataMap.get();
        for (const QString& key : map.keys()) {
            if (map.value(key).get() != record)
                continue;
            list->scrollToKey(key);
            (void)tour::waitFor([&] { return list->cardOf(key) != nullptr; });
            return list->cardOf(key);
        }
        return nullptr;
    }

    // The report's index of the detail page of `record`.
    template <class Centre>
    int detailPage(Centre& centre, const QALBaseData* record) const
    {
        return tour::detailPageOf(centre, record);
    }

    // What the report's view shows now.
    QImage viewShot() const { return pageList()->viewport()->grab().toImage(); }

    // Where `w` (inside a page) is drawn in the view's viewport.
    QRect onView(QWidget* w) const
    {
        QALReportPageListWiget* list = pageList();
        QWidget* top = w->window();
        QGraphicsProxyWidget* proxy = top->graphicsProxyWidget();
        if (!proxy)
            return {};
        const QRectF inTop(w->mapTo(top, QPoint(0, 0)), w->size());
        return list->mapFromScene(proxy->mapToScene(inTop)).boundingRect();
    }

    // Where `w` (inside a page) is drawn in the view's viewport, unrounded.
    QRectF exactlyOnView(QWidget* w) const
    {
        QWidget* top = w->window();
        QGraphicsProxyWidget* proxy = top->graphicsProxyWidget();
        if (!proxy)
            return {};
        const QRectF inTop(w->mapTo(top, QPoint(0, 0)), w->size());
        return pageList()->viewportTransform().map(proxy->mapToScene(inTop)).boundingRect();
    }

    // Where a point of `w` (inside a page) is on the view's viewport.
    QPoint onView(QWidget* w, QPoint inW) const
    {
        QWidget* top = w->window();
        QGraphicsProxyWidget* proxy = top->graphicsProxyWidget();
        if (!proxy)
            return {};
        return pageList()->mapFromScene(proxy->mapToScene(QPointF(w->mapTo(top, inW))));
    }

    // A user's click on `w` through the report's view: the pointer comes
    // over it, then the press and the release, each an event of its own.
    void clickOnView(QWidget* w)
    {
        QPointer<QWidget> guard(w);
        reveal(w);
        ASSERT_FALSE(guard.isNull()) << "the page was built anew while it scrolled into view";
        QWidget* viewport = pageList()->viewport();
        const QPoint at = onView(w, w->rect().center());
        QMouseEvent move(QEvent::MouseMove, at, viewport->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
        QTest::mousePress(viewport, Qt::LeftButton, {}, at);
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, at);
    }

    // Clicks each control through the view and sees its list or pop-up
    // open; then closes it again.
    // `controls` finds them as the page holds them now: scrolling may build
    // a page anew.
    void everyBoxOpens(const std::function<QList<QWidget*>()>& controls, double zoom)
    {
        const int n = int(controls().size());
        for (int i = 0; i < n; ++i) {
            if (QWidget* w = controls().value(i))
                reveal(w);
            QWidget* control = controls().value(i);
            ASSERT_NE(control, nullptr);
            const std::string what = std::string(control->metaObject()->className()) + " at "
                                     + std::to_string(int(zoom)) + " %";
            QWidget* shown = nullptr;
            const auto open = [&] {
                if (auto* box = qobject_cast<QALSelectBoxBase*>(control))
                    shown = box->isOpen() ? box->popup() : nullptr;
                else if (auto* slider = qobject_cast<QALSliderButton*>(control))
                    shown = slider->isOpen() ? slider->popup() : nullptr;
                else if (QALOverlay::hasGroup(QStringLiteral("settingDialog")))
                    shown = QALOverlay::groupContents(QStringLiteral("settingDialog")).value(0);
                return shown && shown->isVisible();
            };
            clickOnView(control);
            EXPECT_TRUE(tour::waitFor(open)) << what << " did not open";
            if (shown && shown->isVisible()) {
                // The list opens at the box, not somewhere else on the screen.
                const QRect box(pageList()->viewport()->mapToGlobal(onView(control).topLeft()), onView(control).size());
                const QRect list(shown->mapToGlobal(QPoint(0, 0)), shown->size());
                // (Near the window's edge it is moved up to stay whole.)
                if (qobject_cast<QALSelectBoxBase*>(control) || qobject_cast<QALSliderButton*>(control)) {
                    EXPECT_TRUE(list.left() <= box.right() && list.right() >= box.left()) << what;
                }
            }
            QALOverlay::removeGroup(kAttachedPopups, false);
            QALOverlay::removeGroup(QStringLiteral("settingDialog"), false);
            ASSERT_TRUE(tour::waitFor([&] {
                auto* box = qobject_cast<QALSelectBoxBase*>(control);
                auto* slider = qobject_cast<QALSliderButton*>(control);
                return !(box && box->isOpen()) && !(slider && slider->isOpen())
                       && !QALOverlay::hasGroup(kAttachedPopups);
            })) << what;
        }
    }

    // The select boxes and slider buttons of the image card, the result
    // card and the test data card of a detail page, and the add-chart tile.
    static QList<QWidget*> boxesOf(QWidget* page)
    {
        QList<QWidget*> out;
        for (QWidget* w : page->findChildren<QWidget*>()) {
            if (!w->isVisible())
                continue;
            if (qobject_cast<QALSelectBoxBase*>(w) || qobject_cast<QALSliderButton*>(w)
                || qobject_cast<QALNewAddAtlasCardBase*>(w))
                out << w;
        }
        return out;
    }

    // The lists of detail page `index` as the page list holds it now
    // (scrolling may build it anew): its select boxes and slider buttons.
    QList<QWidget*> listsOfPage(int index) const
    {
        QALReportStyle* f = pageList()->builtPage(index);
        QList<QWidget*> out;
        for (QWidget* w : f ? boxesOf(f->page()) : QList<QWidget*>())
            if (qobject_cast<QALSelectBoxBase*>(w) || qobject_cast<QALSliderButton*>(w))
                out << w;
        return out;
    }

    // The open pop-up of a select box or slider button, or null.
    static QWidget* openListOf(QWidget* w)
    {
        if (auto* box = qobject_cast<QALSelectBoxBase*>(w))
            return box->isOpen() && box->popup() && box->popup()->isVisible() ? box->popup() : nullptr;
        auto* slider = qobject_cast<QALSliderButton*>(w);
        return slider && slider->isOpen() && slider->popup() && slider->popup()->isVisible() ? slider->popup()
                                                                                             : nullptr;
    }

    // The picture of the image card as the view shows it now.
    QImage pictureOnView(QWidget* picture) const
    {
        const QRect at = onView(picture).intersected(pageList()->viewport()->rect());
        const QImage shot = viewShot();
        return shot.copy(inPixels(shot, at));
    }

    // Every card of the page at `index` lies inside the page's body, and
    // its left column starts at `left` (in the frame; the first call
    // returns it).
    int cardsInsideTheBody(int index, int left, const QString& what)
    {
        QALReportStyle* frame = pageList()->builtPage(index);
        if (!frame)
            return left;
        QWidget* page = frame->page();
        const QRect body(QALReportStyle::kInset, 0, QALReportStyle::kBodyWidth, frame->height());
        EXPECT_TRUE(body.contains(QRect(page->mapTo(frame, QPoint(0, 0)), page->size())))
            << what.toStdString() << ": page " << page->width() << " wide";
        int first = frame->width();
        for (QWidget* w : page->findChildren<QWidget*>()) {
            if (!w->isVisible() || !(qobject_cast<QALDataCardStyle*>(w) || qobject_cast<QALTableCardStyle*>(w)))
                continue;
            const QRect at(w->mapTo(frame, QPoint(0, 0)), w->size());
            EXPECT_TRUE(body.contains(at)) << what.toStdString() << ": a card reaches " << at.right() << " of "
                                           << body.right();
            first = std::min(first, at.left());
        }
        if (left >= 0) {
            EXPECT_EQ(first, left) << what.toStdString() << ": the left column";
        }
        return first;
    }

    // Where the keys a user types go now: on the canvas, the focus of the
    // page whose proxy has the scene's focus.
    QWidget* keyHolder() const
    {
        QWidget* f = QApplication::focusWidget();
        if (f == pageList() || f == pageList()->viewport()) {
            auto* proxy = qgraphicsitem_cast<QGraphicsProxyWidget*>(pageList()->scene()->focusItem());
            return proxy && proxy->widget() ? proxy->widget()->focusWidget() : nullptr;
        }
        return f;
    }

    // A key as the system delivers it: to the active window.
    bool pressKey(int key, Qt::KeyboardModifiers modifiers = {})
    {
        QApplication::setActiveWindow(window.get());
        QTest::keyClick(window->windowHandle(), Qt::Key(key), modifiers);
        return tour::settle();
    }

    // The field of the page of `from` after (or before) it, as the page's
    // tab chain runs.
    static QWidget* tabNeighbour(QWidget* from, bool next)
    {
        QWidget* top = from->window();
        for (QWidget* w = from;;) {
            w = next ? w->nextInFocusChain() : w->previousInFocusChain();
            if (!w || w == from)
                return nullptr;
            if (w != top && top->isAncestorOf(w) && w->isEnabled() && w->isVisibleTo(top)
                && (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && !w->focusProxy())
                return w;
        }
    }

    // A field on a page holds the keyboard: its page's proxy has the scene's
    // focus and the field is its page's focus widget.
    static bool editing(QWidget* field)
    {
        QGraphicsProxyWidget* proxy = field->window()->graphicsProxyWidget();
        return proxy && proxy->hasFocus() && field->window()->focusWidget() == field;
    }

    // Scrolls the report, as a user would at a high zoom, so that `w` is in
    // view.
    void reveal(QWidget* w) const
    {
        QScrollBar* across = pageList()->horizontalScrollBar();
        const QRect at = onView(w);
        const QRect view = pageList()->viewport()->rect();
        if (at.left() < view.left() || at.right() > view.right())
            across->setValue(across->value() + at.center().x() - view.center().x());
        QScrollBar* down = pageList()->verticalScrollBar();
        if (at.top() < view.top() || at.bottom() > view.bottom())
            down->setValue(down->value() + at.center().y() - view.center().y());
        EXPECT_TRUE(tour::settle()) << "the report did not settle after a scroll";
    }

    // Double-clicks the data card of `record` and waits for the jump to end:
    // the report stands on the record's page and shows it.
    template <class Centre>
    void jumpTo(Centre& centre, const QALBaseData* record, double zoom)
    {
        const int page = detailPage(centre, record);
        ASSERT_GE(page, 0);
        QALDataListPreviewCard* card = dataCard(centre, record);
        ASSERT_NE(card, nullptr);
        QTest::mouseDClick(card, Qt::LeftButton, {}, card->rect().center());
        ASSERT_TRUE(tour::landedAt(centre, page, zoom));
        ASSERT_TRUE(tour::settle());
        QALReportStyle* frame = pageList()->builtPage(page);
        ASSERT_NE(frame, nullptr) << "page " << page << " not built";
        EXPECT_FALSE(frame->isBlank()) << "page " << page << " blank at " << zoom;
        // Nothing on a page relies on a graphics effect: the proxy would not draw it.
        for (QWidget* w : frame->findChildren<QWidget*>())
            EXPECT_EQ(w->graphicsEffect(), nullptr) << w->metaObject()->className() << " on page " << page;
        const QRect shown = onView(frame).intersected(pageList()->viewport()->rect());
        EXPECT_GT(drawnShare(viewShot(), QRectF(shown)), 1.0 / 50)
            << "page " << page << " not painted at " << zoom;
    }

    // Every tool of the image card on the page of `record` is drawn.
    template <class Card>
    void toolsAreDrawn(Card* card, double zoom)
    {
        ASSERT_NE(card, nullptr);
        const auto tools = card->toolRow()->template findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
        int visible = 0;
        if (!tools.isEmpty())
            reveal(card->toolRow());
        const QImage shot = viewShot();
        for (QWidget* tool : tools) {
            if (!tool->isVisible())
                continue;
            ++visible;
            const QRect at = onView(tool);
            ASSERT_TRUE(pageList()->viewport()->rect().contains(at))
                << tool->metaObject()->className() << " " << zoom << " at " << at.x() << "," << at.y() << " "
                << at.width() << "x" << at.height() << " in " << pageList()->viewport()->width() << "x"
                << pageList()->viewport()->height();
            // The dark faces cover most of their box.
            EXPECT_GT(drawnShare(shot, QRectF(at)), 0.5)
                << tool->metaObject()->className() << " at " << zoom;
        }
        const int expected = std::is_same_v<Card, QALAcousticsImagerCard> ? 5 : 2;
        EXPECT_EQ(visible, expected);
    }

    // The photo or video stands flush with the card's left and right edges,
    // and the photo is drawn from the first column on.
    template <class Card>
    void pictureFillsTheCard(Card* card, bool video)
    {
        QWidget* picture = nullptr;
        for (QWidget* w : card->template findChildren<QWidget*>())
            if (w->isVisible() && (video ? qobject_cast<QALVideoPictureWidget*>(w) != nullptr
                                         : w->parentWidget() == card && w != card->toolRow()))
                picture = w;
        ASSERT_NE(picture, nullptr);
        const QRect at(picture->mapTo(card, QPoint(0, 0)), picture->size());
        EXPECT_EQ(at.left(), 0);
        EXPECT_EQ(at.width(), card->width());
        if (video)
            return;
        reveal(picture);
        const QRectF shown = exactlyOnView(picture);
        const QImage shot = viewShot();
        // The first two columns of pixels wholly inside the picture, at the
        // screen's scale, fractional ones too.
        const QRect rows = inPixels(shot, shown.adjusted(0, 4, 0, -4));
        const int first = int(std::ceil(shown.left() * shot.devicePixelRatioF() - 1e-6));
        EXPECT_GT(drawnShare(shot, QRect(first, rows.top(), 2, rows.height())), 0.9)
            << "the photo leaves a strip on the left, from pixel " << first << " at a scale of "
            << shot.devicePixelRatioF();
    }

    // The play button of the card's player is on screen; a click on it
    // through the view plays the video: seen playing, and moving from where
    // it stood (a clip at its end starts again from the start). A short clip
    // may play to its end before the test looks, on a busy machine: what
    // was seen while it played counts.
    void playFromTheCard(QALVideoPlayerCard* video, double zoom)
    {
        ASSERT_NE(video, nullptr);
        ASSERT_TRUE(tour::waitFor([&] { return video->player() != nullptr; }, tour::kPlayerOpenBound));
        auto* play = video->findChild<QToolButton*>();
        ASSERT_NE(play, nullptr);
        reveal(play);
        const QRect at = onView(play);
        ASSERT_TRUE(pageList()->viewport()->rect().contains(at)) << "play button off the view at " << zoom;
        EXPECT_GT(drawnShare(viewShot(), QRectF(at)), 0.0) << zoom;
        QALVideoPlayerData* player = video->player();
        const QALTimeSpan before = player->position.get();
        bool playing = false, moved = false;
        const QALSubscription playWatch = player->isPlaying.watch([&](const bool& p) { playing = playing || p; });
        const QALSubscription moveWatch = player->position.watch([&](const QALTimeSpan& p) {
            moved = moved || (player->isPlaying.get() && p != before && p > QALTimeSpan(0));
        });
        clickOnView(play);
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_TRUE(tour::waitFor([&] { return playing && moved; }))
            << "at " << zoom << " %: " << (playing ? "played" : "never played") << ", "
            << (moved ? "moved" : "never moved") << " from " << before.count() << " us";
        QString seen;
        testsupport::Stopwatch clock;
        clock.start();
        // What the player went through after the click, for a failure's message.
        const QALSubscription trail = player->isPlaying.watch([&](const bool& p) {
            seen += QStringLiteral(" %1@%2ms/%3us")
                        .arg(p ? "play" : "stop")
                        .arg(clock.ms())
                        .arg(player->position.get().count());
        });
        if (player->isPlaying.get())
            clickOnView(play);
        // Paused, or (ended just before the click, started again by it)
        // played to its end: the next click plays again either way.
        EXPECT_TRUE(tour::waitFor([&] { return !player->isPlaying.get(); }))
            << zoom << ":" << qPrintable(seen) << ", now at " << player->position.get().count() << " of "
            << player->duration.get().count() << " us";
        EXPECT_TRUE(tour::settle());
    }

    // The path tool -> record -> render queue -> picture: each tool used on
    // the canvas has the record's map rendered anew, and the new map differs
    // (the whole picture area would not do: the peak label beside the map
    // repaints on any change); set back, the first map and picture return.
    void toolsChangeThePicture(QALDataController& centre, const std::shared_ptr<QALDataImageV1>& r)
    {
        jumpTo(centre, r.get(), 100.0);
        ASSERT_FALSE(HasFatalFailure());
        const int index = detailPage(centre, r.get());
        // The card and its tools as the page holds them now (a change may
        // build them anew).
        const auto card = [&]() -> QALAcousticsImagerCard* {
            QALReportStyle* frame = pageList()->builtPage(index);
            return frame ? frame->findChild<QALAcousticsImagerCard*>() : nullptr;
        };
        const auto tool = [&](int n) -> QWidget* {
            QALAcousticsImagerCard* c = card();
            if (!c)
                return nullptr;
            QList<QWidget*> shown;
            for (QWidget* t : c->toolRow()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
                if (t->isVisible())
                    shown << t;
            return shown.value(n);
        };
        // Left to right: dynamic range, palette, frequency band, points, threshold.
        const auto dynamic = [&] { return qobject_cast<QALSliderButton*>(tool(0)); };
        const auto palette = [&] { return qobject_cast<QALSelectBoxIcon*>(tool(1)); };
        const auto points = [&] { return qobject_cast<QALSelectBoxIcon*>(tool(3)); };
        const auto threshold = [&] { return qobject_cast<QALSliderButton*>(tool(4)); };
        ASSERT_TRUE(dynamic() && palette() && points() && threshold());
        QALDoaRenderQueue& queue = QALDoaRenderQueue::instance();
        const auto idle = [&] { return !queue.busy(); };
        const auto shot = [&] {
            QALAcousticsImagerCard* c = card();
            if (!c)
                return QImage();
            reveal(c->pictureArea());
            return pictureOnView(c->pictureArea());
        };
        ASSERT_TRUE(tour::waitFor(idle));
        ASSERT_TRUE(tour::settle());
        const QImage first = shot();
        ASSERT_FALSE(first.isNull());
        const QImage firstMap = r->doaImage();
        ASSERT_FALSE(firstMap.isNull()) << "no map rendered for the record";
        quint64 rendered = queue.lastApplied(r.get());
        QImage map = firstMap;
        const auto changed = [&](const char* what) {
            EXPECT_TRUE(tour::waitFor([&] { return queue.lastApplied(r.get()) > rendered && idle(); }))
                << what << " had the record's map not rendered anew";
            EXPECT_TRUE(r->doaImage() != map) << what << " left the rendered map as it was";
            rendered = queue.lastApplied(r.get());
            map = r->doaImage();
        };

        // Picks item `n` of a box's list, opened by a click on the canvas.
        const auto pick = [&](const std::function<QALSelectBoxBase*()>& find, int n) {
            // A change before may have the tool row rebuilt on the next turn.
            ASSERT_TRUE(tour::deliverPosted());
            ASSERT_NE(find(), nullptr);
            reveal(find());
            QALSelectBoxBase* box = find();
            ASSERT_NE(box, nullptr);
            clickOnView(box);
            ASSERT_FALSE(HasFatalFailure());
            ASSERT_TRUE(tour::waitFor([&] { return box->isOpen() && box->popup() && box->popup()->isVisible(); }));
            auto* list = qobject_cast<QALSelectListPopup*>(box->popup());
            ASSERT_NE(list, nullptr);
            QWidget* row = list->row(n);
            ASSERT_NE(row, nullptr);
            QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
            ASSERT_TRUE(tour::waitFor([&] { return !QALOverlay::hasGroup(kAttachedPopups); }));
        };
        // Moves a slider button's slider, opened by a click on the canvas,
        // to the point `at` gives for it.
        const auto slide = [&](const std::function<QALSliderButton*()>& find,
                               const std::function<QPointF(QALSliderWidget*)>& at) {
            ASSERT_TRUE(tour::deliverPosted());
            ASSERT_NE(find(), nullptr);
            reveal(find());
            QALSliderButton* button = find();
            ASSERT_NE(button, nullptr);
            clickOnView(button);
            ASSERT_FALSE(HasFatalFailure());
            ASSERT_TRUE(tour::waitFor([&] { return button->isOpen() && button->popupSlider(); }));
            QPointer<QALSliderWidget> slider = button->popupSlider();
            ASSERT_TRUE(tour::settle());
            dragThumb(slider, at(slider));
            QALOverlay::removeGroup(kAttachedPopups, false);
            ASSERT_TRUE(tour::waitFor([&] { return !QALOverlay::hasGroup(kAttachedPopups); }));
        };

        const QString paletteBefore = palette()->currentItem();
        const int paletteIndex = int(palette()->items().indexOf(paletteBefore));
        const QString pointsBefore = points()->currentItem();
        const int pointsIndex = int(points()->items().indexOf(pointsBefore));
        const double dynamicBefore = r->dynamicRange(), thresholdBefore = r->threshold();
        QPointF dynamicAt, thresholdAt;

        pick(palette, paletteIndex == 0 ? 1 : 0);
        changed("the palette");
        slide(dynamic, [&](QALSliderWidget* s) {
            dynamicAt = s->thumbCentre();
            return QPointF(dynamicAt.x(), s->height() * 0.2);
        });
        EXPECT_NE(r->dynamicRange(), dynamicBefore);
        changed("the dynamic range");
        // The number of points shapes the map only where it has more than one
        // peak to show.
        const qsizetype peaks = r->doaPeaksAvailableList().size();
        const bool severalPeaks = peaks > 1;
        if (severalPeaks) {
            pick(points, pointsIndex == 0 ? 1 : 0);
            changed("the number of points");
        } else {
            tour::skipped(QStringLiteral("%1 shows %2 peak(s): the number of points left unchecked")
                              .arg(r->fileName)
                              .arg(peaks));
        }
        slide(threshold, [&](QALSliderWidget* s) {
            thresholdAt = s->thumbCentre();
            return QPointF(thresholdAt.x(), s->height() * 0.1);
        });
        EXPECT_NE(r->threshold(), thresholdBefore);
        changed("the threshold");
        tour::shot(window.get(), prefix() + QStringLiteral("_tools_changed"));

        // Everything back as it was: the first picture again.
        pick(palette, paletteIndex);
        slide(dynamic, [&](QALSliderWidget*) { return dynamicAt; });
        slide(threshold, [&](QALSliderWidget*) { return thresholdAt; });
        if (severalPeaks)
            pick(points, pointsIndex);
        ASSERT_TRUE(palette() && points()) << "the record's tools left the view";
        EXPECT_EQ(palette()->currentItem(), paletteBefore);
        EXPECT_EQ(points()->currentItem(), pointsBefore);
        EXPECT_EQ(r->dynamicRange(), dynamicBefore);
        EXPECT_EQ(r->threshold(), thresholdBefore);
        ASSERT_TRUE(tour::waitFor(idle));
        EXPECT_TRUE(r->doaImage() == firstMap) << "set back, the rendered map differs";
        EXPECT_TRUE(tour::waitFor([&] { return differing(shot(), first) < 0.001; }))
            << "set back, the picture differs in " << differing(shot(), first) * 100 << " %";
        tour::shot(window.get(), prefix() + QStringLiteral("_tools_back"));
    }

    // The first generation's tools only show the device's values: a click
    // on them through the canvas opens nothing and leaves the picture.
    void readOnlyToolsKeepThePicture(QALDataControllerV0& centre, const std::shared_ptr<QALDataImageV0>& r)
    {
        jumpTo(centre, r.get(), 100.0);
        ASSERT_FALSE(HasFatalFailure());
        auto* card = pageList()->builtPage(detailPage(centre, r.get()))->findChild<QALAcousticsImagerCardV0*>();
        ASSERT_NE(card, nullptr);
        QWidget* picture = nullptr;
        for (QWidget* w : card->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            if (w->isVisible() && w != card->toolRow())
                picture = w;
        ASSERT_NE(picture, nullptr);
        reveal(card);
        const QImage first = pictureOnView(picture);
        for (QWidget* tool : card->toolRow()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (!tool->isVisible())
                continue;
            clickOnView(tool);
            ASSERT_TRUE(tour::settle());
            EXPECT_FALSE(QALOverlay::hasGroup(kAttachedPopups)) << tool->metaObject()->className();
        }
        reveal(card);
        EXPECT_LT(differing(pictureOnView(picture), first), 0.001);
    }

    // At every zoom: a photo and a video record, reached by double-click,
    // with all their tools drawn; the video plays from its card. Then ten
    // double-clicks in a row, photos and videos mixed.
    template <class Card, class Centre, class Records>
    void visitTheCards(Centre& centre, const Records& photos, const Records& videos)
    {
        // Samples of one kind only are visited as far as they go.
        if (photos.isEmpty() || videos.isEmpty())
            tour::skipped(photos.isEmpty() ? "no photo in the samples: no photo card visited"
                                           : "no video in the samples: no video card visited");
        Records firsts;
        for (const Records* list : {&photos, &videos})
            if (!list->isEmpty())
                firsts << list->first();
        if (firsts.isEmpty())
            return;
        for (double zoom : {50.0, 100.0, 200.0}) {
            QALConfig::setZoom(zoom);
            ASSERT_TRUE(tour::settle());
            for (const auto& r : firsts) {
                jumpTo(centre, r.get(), zoom);
                ASSERT_FALSE(HasFatalFailure());
                QALReportStyle* frame = pageList()->builtPage(detailPage(centre, r.get()));
                auto* card = frame->template findChild<Card*>();
                ASSERT_NE(card, nullptr);
                toolsAreDrawn(card, zoom);
                if (!photos.isEmpty() && r == photos.first()) {
                    // Every box on the page opens when clicked on the canvas.
                    const int pageIndex = detailPage(centre, r.get());
                    const auto find = [this, pageIndex] {
                        QALReportStyle* f = pageList()->builtPage(pageIndex);
                        return f ? boxesOf(f->page()) : QList<QWidget*>();
                    };
                    const QList<QWidget*> boxes = find();
                    const auto count = [&](auto* kind) {
                        using Kind = std::remove_pointer_t<decltype(kind)>;
                        return std::count_if(boxes.begin(), boxes.end(),
                                             [](QWidget* w) { return qobject_cast<Kind*>(w) != nullptr; });
                    };
                    if constexpr (std::is_same_v<Card, QALAcousticsImagerCard>) {
                        EXPECT_EQ(count((QALSliderButton*)nullptr), 2); // dynamic range, threshold
                        EXPECT_EQ(count((QALSelectBoxIcon*)nullptr), 2); // palette, points
                        // Severity, Repair?, Repair priority and the sound-pressure point.
                        EXPECT_GE(count((QALSelectBoxBase*)nullptr), 2 + 4);
                        EXPECT_NE(frame->findChild<QALSoundMaxDbSelectBox*>(), nullptr);
                    } else {
                        EXPECT_GE(count((QALSelectBoxBase*)nullptr), 3);
                        EXPECT_EQ(count((QALNewAddAtlasCardBase*)nullptr), 1) << "add-chart tile";
                    }
                    everyBoxOpens(find, zoom);
                    ASSERT_FALSE(HasFatalFailure());
                }
                if (r->dataFileType == QALDataFileType::video)
                    playFromTheCard(card->videoCard(), zoom);
                pictureFillsTheCard(card, r->dataFileType == QALDataFileType::video);
                tour::shot(window.get(), prefix() + QStringLiteral("_%1_%2").arg(int(zoom)).arg(r->fileName));
            }
        }
        QALConfig::setZoom(100);
        ASSERT_TRUE(tour::settle());
        for (int i = 0; i < 10; ++i) {
            const auto& list = (i % 2 && !videos.isEmpty()) || photos.isEmpty() ? videos : photos;
            jumpTo(centre, list[(i / 2) % list.size()].get(), 100.0);
            ASSERT_FALSE(HasFatalFailure());
        }
    }
};

TEST_F(TourReport, SecondGeneration)
{
    QALDataController* centre = nullptr;
    ASSERT_NO_FATAL_FAILURE(importSecondGeneration(QSize(), &centre));
    if (!centre)
        GTEST_SKIP();

    const auto records = centre->importedDataMap.get().records();
    QList<std::shared_ptr<QALDataImageV1>> photos, videos, valves;
    for (const auto& r : records) {
        if (r->scenarioMode() == QALScenarioSceneModeType::valve)
            valves << r;
        else if (r->dataFileType == QALDataFileType::video)
            videos << r;
        else
            photos << r;
    }
    visitTheCards<QALAcousticsImagerCard>(*centre, photos, videos);
    ASSERT_FALSE(HasFatalFailure());
    if (!photos.isEmpty()) {
        toolsChangeThePicture(*centre, photos.first());
        ASSERT_FALSE(HasFatalFailure());
    }

    // A device name longer than what may be typed (19 characters on the
    // project's samples) survives a pass through its box and a save.
    std::shared_ptr<QALDataImageV1> named;
    for (const auto& r : photos)
        if (!named && r->showName().size() > 15)
            named = r;
    if (!named) {
        tour::skipped("no photo named longer than 15 characters in the samples: no long name kept");
    } else {
        const QString name = named->showName();
        jumpTo(*centre, named.get(), 100.0);
        ASSERT_FALSE(HasFatalFailure());
        auto* info = pageList()->builtPage(detailPage(*centre, named.get()))->findChild<QALReportBaseInfoCard*>();
        ASSERT_NE(info, nullptr);
        QLineEdit* box = info->nameBox()->lineEdit();
        EXPECT_EQ(box->text(), name);
        QApplication::setActiveWindow(window.get()); // focus goes only to the active window
        reveal(box);
        QTest::mouseClick(pageList()->viewport(), Qt::LeftButton, {}, onView(box).center());
        EXPECT_TRUE(tour::waitFor([&] { return editing(box); }));
        QTest::mouseClick(pageList()->viewport(), Qt::LeftButton, {}, QPoint(4, 4)); // the grey canvas
        EXPECT_TRUE(tour::waitFor([&] { return !editing(box); }));
        EXPECT_EQ(named->showName(), name);
        EXPECT_EQ(box->text(), name);
        named->isModified = true; // saved with the others all the same
        bool saved = false;
        centre->saveImportedModified([&](QList<QALSaveFailure> failures) { saved = failures.isEmpty(); });
        ASSERT_TRUE(tour::waitFor([&] { return saved; }, tour::kSaveBound));
        EXPECT_TRUE(QFileInfo::exists(named->originalPath));
        EXPECT_EQ(QFileInfo(named->originalPath).completeBaseName(), name);
        EXPECT_FALSE(QFileInfo::exists(QFileInfo(named->originalPath).absolutePath() + "/" + name.left(15) + ".qdat"));

        // Typed keys never make the name longer; an edit of it keeps at most 15.
        jumpTo(*centre, named.get(), 100.0);
        ASSERT_FALSE(HasFatalFailure());
        info = pageList()->builtPage(detailPage(*centre, named.get()))->findChild<QALReportBaseInfoCard*>();
        ASSERT_NE(info, nullptr);
        box = info->nameBox()->lineEdit();
        reveal(box);
        QTest::mouseClick(pageList()->viewport(), Qt::LeftButton, {}, onView(box).center());
        ASSERT_TRUE(tour::waitFor([&] { return editing(box); }));
        QWidget* keys = pageList()->viewport();
        QTest::keyClick(keys, Qt::Key_End);
        QTest::keyClicks(keys, "X");
        EXPECT_EQ(box->text(), name);
        for (int i = 0; i < name.size() - 14; ++i)
            QTest::keyClick(keys, Qt::Key_Backspace);
        QTest::keyClicks(keys, "AB");
        EXPECT_EQ(box->text(), name.left(14) + "A");
        QTest::mouseClick(pageList()->viewport(), Qt::LeftButton, {}, QPoint(4, 4));
        EXPECT_TRUE(tour::waitFor([&] { return named->showName() == name.left(14) + "A"; }));
        EXPECT_EQ(box->text(), name.left(14) + "A");
    }

    // A valve record's page lies inside its frame as the acoustic page does,
    // at every zoom; its assessment boxes open on the canvas.
    if (valves.isEmpty()) {
        tour::skipped("no second-generation valve record in the samples: no valve page edited");
        return;
    }
    // The acoustic page whose left column the valve page lines up with.
    const auto acoustic = named ? named : (photos.isEmpty() ? nullptr : photos.first());
    const auto valve = valves.first();
    for (double zoom : {50.0, 100.0, 200.0}) {
        QALConfig::setZoom(zoom);
        ASSERT_TRUE(tour::settle());
        int left = -1;
        if (acoustic) {
            jumpTo(*centre, acoustic.get(), zoom);
            ASSERT_FALSE(HasFatalFailure());
            left = cardsInsideTheBody(detailPage(*centre, acoustic.get()), -1, "acoustic page");
        }
        jumpTo(*centre, valve.get(), zoom);
        ASSERT_FALSE(HasFatalFailure());
        cardsInsideTheBody(detailPage(*centre, valve.get()), left, QStringLiteral("valve page at %1").arg(zoom));
        const int valveIndex = detailPage(*centre, valve.get());
        const auto valveBoxes = [&] {
            QALReportStyle* f = pageList()->builtPage(valveIndex);
            auto* p = f ? f->findChild<QALValveInfoPage*>() : nullptr;
            return p ? boxesOf(p->resultCard()) : QList<QWidget*>();
        };
        EXPECT_EQ(valveBoxes().size(), 3); // Severity, Repair?, Repair priority
        everyBoxOpens(valveBoxes, zoom);
        ASSERT_FALSE(HasFatalFailure());
        auto* valvePage = pageList()->builtPage(valveIndex)->findChild<QALValveInfoPage*>();
        ASSERT_NE(valvePage, nullptr);
        reveal(valvePage->pictures());
        tour::shot(window.get(), prefix() + QStringLiteral("_valve_%1").arg(int(zoom)));
    }
    QALConfig::setZoom(100);
    ASSERT_TRUE(tour::settle());

    // A valve record's page carries the valve assessment, and edits reach it.
    jumpTo(*centre, valve.get(), 100.0);
    ASSERT_FALSE(HasFatalFailure());
    auto* page = pageList()->builtPage(detailPage(*centre, valve.get()))->findChild<QALValveInfoPage*>();
    ASSERT_NE(page, nullptr);
    auto* result = qobject_cast<QALValveResultCard*>(page->resultCard());
    ASSERT_NE(result, nullptr);
    QPlainTextEdit* analysis = result->inputAt(0)->textEdit();
    ASSERT_NE(analysis, nullptr);
    reveal(analysis);
    QTest::mouseClick(pageList()->viewport(), Qt::LeftButton, {}, onView(analysis).center());
    ASSERT_TRUE(tour::waitFor([&] { return editing(analysis); }));
    QTest::keyClicks(analysis, "seal worn");
    QTest::mouseClick(pageList()->viewport(), Qt::LeftButton, {}, QPoint(4, 4));
    EXPECT_TRUE(tour::waitFor([&] { return valve->valveFaultAnalysis() == "seal worn"; }));
    tour::shot(window.get(), prefix() + "_valve");
}

TEST_F(TourReport, FirstGeneration)
{
    ASSERT_NO_FATAL_FAILURE(tour::chooseGeneration(true));
    QALDataControllerV0* centre = QALDataControllerV0::to();
    ASSERT_NE(centre, nullptr);
    const QStringList paths = samplesOf(true);
    if (paths.isEmpty())
        GTEST_SKIP();
    ASSERT_NO_FATAL_FAILURE(importSamples(*centre, paths));
    ASSERT_EQ(centre->importedLength(), paths.size());
    QList<std::shared_ptr<QALDataImageV0>> photos, videos;
    for (const auto& r : centre->importedDataMap.get().records())
        (r->dataFileType == QALDataFileType::video ? videos : photos) << r;

    visitTheCards<QALAcousticsImagerCardV0>(*centre, photos, videos);
    ASSERT_FALSE(HasFatalFailure());
    if (!photos.isEmpty())
        readOnlyToolsKeepThePicture(*centre, photos.first());
}

// In a small window the report fits its pages to the area: the lists of its
// boxes are scaled with the page, so each opens under its own box, as wide
// as it is drawn, and the image card's tools tell their chosen value whole.
TEST_F(TourReport, PopupsFollowTheFittedPageInASmallWindow)
{
    QALDataController* centre = nullptr;
    ASSERT_NO_FATAL_FAILURE(
        importSecondGeneration(QSize(1280, 720), &centre, {samplegen::Scene::base, samplegen::Scene::valve}));
    if (!centre)
        GTEST_SKIP();
    std::shared_ptr<QALDataImageV1> valve, photo;
    for (const auto& r : centre->importedDataMap.get().records()) {
        if (r->scenarioMode() == QALScenarioSceneModeType::valve)
            valve = valve ? valve : r;
        else if (r->dataFileType == QALDataFileType::image)
            photo = photo ? photo : r;
    }

    if (photo) {
        jumpTo(*centre, photo.get(), 100.0);
        ASSERT_FALSE(HasFatalFailure());
        auto* card = pageList()->builtPage(detailPage(*centre, photo.get()))->findChild<QALAcousticsImagerCard*>();
        ASSERT_NE(card, nullptr);
        QStringList tips;
        for (QALSelectBoxIcon* box : card->toolRow()->findChildren<QALSelectBoxIcon*>())
            tips << QALTooltip::of(box)->text();
        EXPECT_EQ(tips, (QStringList{qalTr("声像颜色") + ": " + qalTr(qalLabel(photo->nephogramColor())),
                                     qalTr("成像点数") + ": "
                                         + qalTr(qal_card::pointsText(photo->multiPoints(), photo->multiPointsEnable()))}));
    } else {
        tour::skipped("no second-generation photo in the samples: no tool tips read");
    }

    if (!valve) {
        tour::skipped("no second-generation valve record in the samples: no valve lists opened");
        return;
    }
    const int index = detailPage(*centre, valve.get());
    const auto valveBoxes = [&] {
        QALReportStyle* f = pageList()->builtPage(index);
        auto* p = f ? f->findChild<QALValveInfoPage*>() : nullptr;
        QList<QALSelectBoxBase*> out;
        for (QWidget* w : p ? boxesOf(p->resultCard()) : QList<QWidget*>())
            if (auto* box = qobject_cast<QALSelectBoxBase*>(w))
                out << box;
        return out;
    };
    for (double zoom : {100.0, 200.0}) {
        QALConfig::setZoom(zoom);
        ASSERT_TRUE(tour::settle());
        jumpTo(*centre, valve.get(), zoom);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_FALSE(valveBoxes().isEmpty());
        const double scale = onView(valveBoxes().first()).width() / double(valveBoxes().first()->width());
        EXPECT_LT(scale, zoom / 100.0 - 0.05) << "the page is not fitted to the small window";
        for (int i = 0; i < valveBoxes().size(); ++i) {
            QALSelectBoxBase* box = valveBoxes().value(i);
            ASSERT_NE(box, nullptr);
            const std::string what = box->currentItem().toStdString() + " at " + std::to_string(int(zoom)) + " %";
            // Near the top of the view, so that the list has room below it
            // (near the window's foot it would move up to stay whole).
            QScrollBar* down = pageList()->verticalScrollBar();
            down->setValue(down->value() + onView(box).top() - 40);
            ASSERT_TRUE(tour::settle());
            box = valveBoxes().value(i);
            ASSERT_NE(box, nullptr) << what;
            clickOnView(box);
            ASSERT_TRUE(tour::waitFor([&] { return box->isOpen() && box->popup() && box->popup()->isVisible(); }))
                << what;
            ASSERT_TRUE(tour::settle()) << what; // the list's fade-in
            const QRect drawn(pageList()->viewport()->mapToGlobal(onView(box).topLeft()), onView(box).size());
            const QRect list(box->popup()->mapToGlobal(QPoint(0, 0)), box->popup()->size());
            EXPECT_NEAR(list.left(), drawn.left(), 1) << what;
            EXPECT_NEAR(list.width(), drawn.width(), 2) << what;
            // Right under the box: never over it, at most 2 px below it.
            EXPECT_GE(list.top(), drawn.bottom() + 1) << what;
            EXPECT_LE(list.top(), drawn.bottom() + 3) << what;
            if (i == 0)
                tour::shot(window.get(), prefix() + QStringLiteral("_severity_list_%1").arg(int(zoom)));
            QALOverlay::removeGroup(kAttachedPopups, false);
            ASSERT_TRUE(tour::waitFor([&] { return !box->isOpen() && !QALOverlay::hasGroup(kAttachedPopups); }))
                << what;
        }
    }
}

// In a 1280 x 720 window, at every zoom: each list on the photo's page (the
// image card's tools, the sound-pressure point, the result and test data
// boxes) opens right under its box as drawn, at least as wide, with rows and
// text at the box's drawn scale, and shows its texts whole or with a tip.
TEST_F(TourReport, EveryListOnThePageOpensUnderItsBoxAtItsScale)
{
    QALDataController* centre = nullptr;
    ASSERT_NO_FATAL_FAILURE(importSecondGeneration(QSize(1280, 720), &centre, {samplegen::Scene::base}));
    if (!centre)
        GTEST_SKIP();
    std::shared_ptr<QALDataImageV1> photo;
    for (const auto& r : centre->importedDataMap.get().records())
        if (!photo && r->scenarioMode() != QALScenarioSceneModeType::valve && r->dataFileType == QALDataFileType::image
            && !r->doaPeaksAvailableList().isEmpty())
            photo = r;
    if (!photo) {
        tour::skipped("no second-generation photo with a peak in the samples: no page lists opened");
        return;
    }
    const int index = detailPage(*centre, photo.get());
    const auto controls = [&] { return listsOfPage(index); };
    const auto isOpen = [](QWidget* w) { return openListOf(w); };
    for (double zoom : {50.0, 100.0, 200.0}) {
        QALConfig::setZoom(zoom);
        ASSERT_TRUE(tour::settle());
        jumpTo(*centre, photo.get(), zoom);
        ASSERT_FALSE(HasFatalFailure());
        const int n = int(controls().size());
        // Palette, points, dynamic range, threshold, the sound-pressure point,
        // three result boxes at least.
        EXPECT_GE(n, 8) << zoom;
        bool soundSeen = false;
        QSet<QString> shotKinds;
        for (int i = 0; i < n; ++i) {
            QWidget* control = controls().value(i);
            ASSERT_NE(control, nullptr);
            reveal(control);
            // Near the top of the view, so that the list has room below it.
            QScrollBar* down = pageList()->verticalScrollBar();
            down->setValue(down->value() + onView(control).top() - 40);
            ASSERT_TRUE(tour::settle());
            control = controls().value(i);
            ASSERT_NE(control, nullptr);
            const bool sound = control->parentWidget() && qobject_cast<QALSoundMaxDbSelectBox*>(control->parentWidget());
            soundSeen = soundSeen || sound;
            const std::string what = std::string(sound ? "sound-pressure box" : control->metaObject()->className())
                                     + " " + std::to_string(i) + " at " + std::to_string(int(zoom)) + " %";
            clickOnView(control);
            ASSERT_FALSE(HasFatalFailure());
            ASSERT_TRUE(tour::waitFor([&] { return isOpen(control) != nullptr; })) << what;
            ASSERT_TRUE(tour::settle()) << what; // the fade-in
            QWidget* shown = isOpen(control);
            ASSERT_NE(shown, nullptr) << what;
            QRect drawn(pageList()->viewport()->mapToGlobal(onView(control).topLeft()), onView(control).size());
            const QRect list(shown->mapToGlobal(QPoint(0, 0)), shown->size());
            const double scale = onView(control).width() / double(control->width());
            // The dark boxes paint their shadow at their foot: the box is their face.
            if (qobject_cast<QALSelectBoxIcon*>(control) || qobject_cast<QALSliderButton*>(control))
                drawn.setBottom(drawn.bottom() - int(std::lround(QALBoxShadow::kBelow * scale)));
            EXPECT_NEAR(list.left(), drawn.left(), 1) << what;
            EXPECT_GE(list.width(), drawn.width() - 1) << what;
            // Right under the box: never over it, at most 2 px below it.
            const int gap = list.top() - drawn.bottom() - 1;
            EXPECT_GE(gap, 0) << what;
            EXPECT_LE(gap, 2) << what;
            EXPECT_TRUE(tour::cutTexts(shown).isEmpty()) << what << ": " << tour::cutTexts(shown).join("; ").toStdString();
            if (auto* items = qobject_cast<QALSelectListPopup*>(shown)) {
                auto* row = qobject_cast<QALElevatedButton*>(items->row(0));
                ASSERT_NE(row, nullptr) << what;
                EXPECT_NEAR(row->height(), 40 * scale, 1.0) << what;
                const double font = qobject_cast<QALSelectBoxIcon*>(control) ? 18 : 16;
                EXPECT_NEAR(row->options().textStyle.pixelSize, font * scale, 1.0) << what;
                // Short lists are as tall as their rows.
                if (items->rowCount() <= 5) {
                    EXPECT_EQ(items->height(), items->rowCount() * row->height()) << what;
                }
                // The dark lists show all their rows whole, without scrolling.
                if (qobject_cast<QALSelectBoxIcon*>(control)) {
                    EXPECT_EQ(items->verticalScrollBar()->maximum(), 0) << what << ": the list scrolls";
                    for (int r = 0; r < items->rowCount(); ++r) {
                        QWidget* each = items->row(r);
                        const QRect at(each->mapTo(items->viewport(), QPoint(0, 0)), each->size());
                        EXPECT_TRUE(items->viewport()->rect().contains(at))
                            << what << ": row " << r << " at " << at.y() << "-" << at.bottom() << " cut in "
                            << items->viewport()->height();
                    }
                }
            } else if (QWidget* scaleLabels = shown->findChild<QWidget*>(QStringLiteral("scale"))) {
                // The slider's scale lies whole inside its card.
                EXPECT_TRUE(shown->rect().contains(QRect(scaleLabels->mapTo(shown, QPoint(0, 0)), scaleLabels->size())))
                    << what;
            }
            // One picture per kind of list and zoom.
            const QString kind = sound ? QStringLiteral("sound") : QString::fromLatin1(control->metaObject()->className());
            if (!shotKinds.contains(kind)) {
                shotKinds << kind;
                tour::shot(window.get(), prefix() + QStringLiteral("_%1_%2").arg(int(zoom)).arg(kind));
            }
            QALOverlay::removeGroup(kAttachedPopups, false);
            ASSERT_TRUE(tour::waitFor([&] { return isOpen(control) == nullptr && !QALOverlay::hasGroup(kAttachedPopups); }))
                << what;
        }
        EXPECT_TRUE(soundSeen) << "no sound-pressure box on the page at " << zoom;
    }
}

// At 1280 x 720 and 200 %, a power record's page scrolled so that each of its
// lists' boxes stands at the foot of the view: the list has no room below
// and opens above its box, whole, never over it (nor over the row above).
TEST_F(TourReport, ListsAtTheWindowsFootOpenAboveTheirBox)
{
    QALDataController* centre = nullptr;
    ASSERT_NO_FATAL_FAILURE(importSecondGeneration(QSize(1280, 720), &centre, {samplegen::Scene::power}));
    if (!centre)
        GTEST_SKIP();
    const auto power = firstOf(*centre, QALScenarioSceneModeType::power);
    if (!power) {
        tour::skipped("no second-generation power record in the samples: no lists opened at the window's foot");
        return;
    }
    const int index = detailPage(*centre, power.get());
    const auto controls = [&] { return listsOfPage(index); };
    const auto isOpen = [](QWidget* w) { return openListOf(w); };
    const double zoom = 200.0;
    QALConfig::setZoom(zoom);
    ASSERT_TRUE(tour::settle());
    jumpTo(*centre, power.get(), zoom);
    ASSERT_FALSE(HasFatalFailure());
    const int n = int(controls().size());
    EXPECT_GE(n, 3) << "the power page's lists";
    int above = 0;
    bool phaseShot = false;
    for (int i = 0; i < n; ++i) {
        QWidget* control = controls().value(i);
        ASSERT_NE(control, nullptr);
        reveal(control);
        // The box's foot at the view's foot, as a user scrolls to it.
        QScrollBar* down = pageList()->verticalScrollBar();
        down->setValue(down->value() + onView(control).bottom() - (pageList()->viewport()->height() - 6));
        ASSERT_TRUE(tour::settle());
        control = controls().value(i);
        ASSERT_NE(control, nullptr);
        const QString item = qobject_cast<QALSelectBoxBase*>(control)
                                 ? qobject_cast<QALSelectBoxBase*>(control)->currentItem()
                                 : QStringLiteral("slider");
        const std::string what = std::string(control->metaObject()->className()) + " " + std::to_string(i) + " ("
                                 + item.toStdString() + ")";
        const QRect view(pageList()->viewport()->mapToGlobal(QPoint(0, 0)), pageList()->viewport()->size());
        const QRect drawn(pageList()->viewport()->mapToGlobal(onView(control).topLeft()), onView(control).size());
        if (!view.contains(drawn)) {
            ADD_FAILURE() << what << ": the box cannot be shown whole";
            continue;
        }
        clickOnView(control);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(tour::waitFor([&] { return isOpen(control) != nullptr; })) << what;
        ASSERT_TRUE(tour::settle()) << what; // the fade-in
        QWidget* shown = isOpen(control);
        ASSERT_NE(shown, nullptr) << what;
        const QRect list(shown->mapToGlobal(QPoint(0, 0)), shown->size());
        const QRect windowRect(window->mapToGlobal(QPoint(0, 0)), window->size());
        EXPECT_TRUE(windowRect.contains(list)) << what << ": the list leaves the window";
        EXPECT_FALSE(list.intersects(drawn)) << what << ": the list at " << list.y() << "-" << list.bottom()
                                             << " covers its box at " << drawn.y() << "-" << drawn.bottom();
        if (list.top() > drawn.bottom()) {
            // Below only where it fits whole under the box.
            EXPECT_LE(list.top() - drawn.bottom() - 1, 2) << what;
        } else {
            ++above;
            const int gap = drawn.top() - list.bottom() - 1;
            EXPECT_GE(gap, 0) << what;
            EXPECT_LE(gap, 2) << what << ": the list stands off its box";
        }
        EXPECT_NEAR(list.left(), drawn.left(), 1) << what;
        if (!phaseShot && item.endsWith(QStringLiteral("相"))) {
            phaseShot = true;
            tour::shot(window.get(), prefix() + QStringLiteral("_phase_sequence"));
        } else if (i == 0) {
            tour::shot(window.get(), prefix() + QStringLiteral("_first"));
        }
        QALOverlay::removeGroup(kAttachedPopups, false);
        ASSERT_TRUE(
            tour::waitFor([&] { return isOpen(control) == nullptr && !QALOverlay::hasGroup(kAttachedPopups); }))
            << what;
    }
    // At the view's foot at 200 % no list of the page fits under its box.
    EXPECT_EQ(above, n) << "lists opened above their box";
}

// A power record's page at 1280 x 720 (100 %): the user picks a discharge
// type in the card's list on the canvas. The card shows the pick with the
// share shown before it, the record is marked as edited, and the pick is
// still shown when the page is built anew after a trip to another record.
TEST_F(TourReport, ADischargeTypePickStaysOnThePowerCard)
{
    using T = QALScenarioScenePowerPRPDType;
    QALDataController* centre = nullptr;
    ASSERT_NO_FATAL_FAILURE(importSecondGeneration(QSize(1280, 720), &centre,
                                                   {samplegen::Scene::base, samplegen::Scene::power}));
    if (!centre)
        GTEST_SKIP();
    const auto power = firstOf(*centre, QALScenarioSceneModeType::power);
    const auto other = firstOf(*centre, QALScenarioSceneModeType::base);
    if (!power || !other) {
        tour::skipped("no second-generation power and base records in the samples: no discharge type picked");
        return;
    }
    const int index = detailPage(*centre, power.get());
    const auto card = [&]() -> QALImageV1PowerTestData* {
        QALReportStyle* frame = pageList()->builtPage(index);
        return frame ? frame->findChild<QALImageV1PowerTestData*>() : nullptr;
    };
    // The card's discharge type list, and the share beside it.
    const auto typeBox = [&]() -> QALSelectBoxBase* {
        QALImageV1PowerTestData* c = card();
        for (QALSelectBoxBase* box : c ? c->findChildren<QALSelectBoxBase*>() : QList<QALSelectBoxBase*>())
            if (box->items().size() == 4 && box->items().contains(qalLabel(T::suspension)))
                return box;
        return nullptr;
    };
    const auto share = [&]() -> QString {
        QALImageV1PowerTestData* c = card();
        const auto lines = c ? c->findChildren<QALTextRowLine*>() : QList<QALTextRowLine*>();
        const auto texts = lines.isEmpty() ? QList<QALText*>() : lines.last()->valueBox()->findChildren<QALText*>();
        return texts.isEmpty() ? QString() : texts.first()->sourceText();
    };
    ASSERT_NO_FATAL_FAILURE(jumpTo(*centre, power.get(), 100.0));
    QALSelectBoxBase* box = typeBox();
    ASSERT_NE(box, nullptr);
    const QString shareBefore = share();
    EXPECT_TRUE(shareBefore.endsWith('%')) << shareBefore.toStdString();
    const T picked = box->currentItem() == qalLabel(T::suspension) ? T::corona : T::suspension;
    power->isModified = false;

    ASSERT_NO_FATAL_FAILURE(clickOnView(box));
    ASSERT_TRUE(tour::waitFor([&] { return openListOf(box) != nullptr; }));
    ASSERT_TRUE(tour::settle()); // the fade-in
    auto* list = qobject_cast<QALSelectListPopup*>(box->popup());
    ASSERT_NE(list, nullptr);
    QWidget* row = list->row(int(box->items().indexOf(qalLabel(picked))));
    ASSERT_NE(row, nullptr);
    QTest::mousePress(row, Qt::LeftButton, {}, row->rect().center());
    QTest::mouseRelease(row, Qt::LeftButton, {}, row->rect().center());
    ASSERT_TRUE(tour::waitFor([&] { return !QALOverlay::hasGroup(kAttachedPopups); }));
    ASSERT_TRUE(tour::settle());
    ASSERT_NE(typeBox(), nullptr);
    EXPECT_EQ(typeBox()->currentItem(), qalLabel(picked));
    EXPECT_EQ(share(), shareBefore);
    EXPECT_TRUE(power->isModified);
    EXPECT_EQ(power->prpdChoice().value_or(QALPRPDChoice{}).type, picked);
    tour::shot(window.get(), prefix());

    ASSERT_NO_FATAL_FAILURE(jumpTo(*centre, other.get(), 100.0));
    ASSERT_NO_FATAL_FAILURE(jumpTo(*centre, power.get(), 100.0));
    ASSERT_NE(typeBox(), nullptr);
    EXPECT_EQ(typeBox()->currentItem(), qalLabel(picked));
    EXPECT_EQ(share(), shareBefore);
}

// The data list's time filter opens the date-time range picker: its
// buttons and the time boxes' arrows are the kit's; a picture of each.
TEST_F(TourReport, TimeFilterPickerIsDrawnWithTheKit)
{
    QALDataController* centre = nullptr;
    ASSERT_NO_FATAL_FAILURE(importSecondGeneration(QSize(1280, 720), &centre));
    if (!centre)
        GTEST_SKIP();
    auto* bar = tour::find<QALDataListToolMenuWidget>(window.get());
    ASSERT_NE(bar, nullptr);
    QWidget* button = bar->timeFilterButton();
    QTest::mousePress(button, Qt::LeftButton, {}, button->rect().center());
    QTest::mouseRelease(button, Qt::LeftButton, {}, button->rect().center());
    ASSERT_TRUE(tour::waitFor([] { return tour::overlayShown(QALDataListToolMenuWidget::dateTimeGroupKey); }));
    auto* picker = window->findChild<QALDateTimeRangePicker*>();
    ASSERT_NE(picker, nullptr);
    tour::shot(window.get(), prefix() + QStringLiteral("_picker"));
    QALTimePickBox* box = picker->startBox();
    QTest::mousePress(box, Qt::LeftButton, {}, box->rect().center());
    QTest::mouseRelease(box, Qt::LeftButton, {}, box->rect().center());
    ASSERT_TRUE(tour::waitFor([&] { return box->popup() && box->popup()->isVisible(); }));
    ASSERT_TRUE(tour::settle());
    tour::shot(box->popup(), prefix() + QStringLiteral("_time_wheels"));
    tour::shot(picker, prefix() + QStringLiteral("_picker_open_box"));
    box->cancelPopup();
    ASSERT_TRUE(tour::waitFor([&] { return !box->popup() || !box->popup()->isVisible(); }));
    QALElevatedButton* cancel = nullptr; // the picker's own, not the wheels'
    for (auto* b : picker->findChildren<QALElevatedButton*>(QStringLiteral("取消")))
        if (b->isVisible() && b->window() == window.get())
            cancel = b;
    ASSERT_NE(cancel, nullptr);
    QTest::mousePress(cancel, Qt::LeftButton, {}, cancel->rect().center());
    QTest::mouseRelease(cancel, Qt::LeftButton, {}, cancel->rect().center());
    EXPECT_TRUE(tour::waitFor([] { return !QALOverlay::hasGroup(QALDataListToolMenuWidget::dateTimeGroupKey); }));
}

// The pointer resting on a tool leaves its icon drawn: the tool bar's
// buttons, the image card's tools and the video's play button, each reached
// by a pointer that moves onto it (through the report's view for what lies on
// a page) and then grabbed.
TEST_F(TourReport, ToolsKeepTheirIconUnderThePointer)
{
    QALDataController* centre = nullptr;
    ASSERT_NO_FATAL_FAILURE(importSecondGeneration(QSize(1280, 720), &centre));
    if (!centre)
        GTEST_SKIP();

    // Dots of `area` in `image` that stand out from the colour at `background`.
    const auto standingOut = [](const QImage& image, const QRect& area, QPoint background) {
        const QImage x = image.convertToFormat(QImage::Format_RGB32);
        const int bg = qGray(x.pixel(background));
        int n = 0;
        const QRect inside = area.intersected(x.rect());
        for (int y = inside.top(); y <= inside.bottom(); ++y)
            for (int col = inside.left(); col <= inside.right(); ++col)
                n += std::abs(qGray(x.pixel(col, y)) - bg) > 60;
        return n;
    };

    // The tool bar: a pointer that comes onto each button.
    auto* bar = tour::find<QALReportToolBar>(window.get());
    ASSERT_NE(bar, nullptr);
    for (QALIconButton* button : {bar->pdfButton(), bar->wordButton(), bar->saveButton()}) {
        ASSERT_NE(button, nullptr);
        QTest::mouseMove(window.get(), button->mapTo(window.get(), button->rect().center()));
        ASSERT_TRUE(tour::waitFor([&] { return button->isHovered(); })) << button->toolTip().toStdString();
        const QImage shot = button->grab().toImage();
        EXPECT_GT(standingOut(shot, shot.rect(), QPoint(0, 0)), 20)
            << "no icon under the pointer: " << button->currentImage().toStdString();
    }
    QTest::mouseMove(window.get(), QPoint(window->width() / 2, 2));

    std::shared_ptr<QALDataImageV1> photo, video;
    for (const auto& r : centre->importedDataMap.get().records()) {
        if (r->scenarioMode() == QALScenarioSceneModeType::valve)
            continue;
        auto& slot = r->dataFileType == QALDataFileType::video ? video : photo;
        slot = slot ? slot : r;
    }
    // Moves the pointer to `at` on the report's view, as the window system
    // reports it to the viewport.
    const auto moveOnView = [&](QPoint at) {
        QWidget* viewport = pageList()->viewport();
        QMouseEvent move(QEvent::MouseMove, at, viewport->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
        EXPECT_TRUE(tour::settle());
    };
    const auto pointAt = [&](QWidget* w, QPoint inW) {
        reveal(w);
        moveOnView(onView(w, inW));
    };
    for (double zoom : {50.0, 100.0, 200.0}) {
        QALConfig::setZoom(zoom);
        ASSERT_TRUE(tour::settle());
        if (photo) {
            jumpTo(*centre, photo.get(), zoom);
            ASSERT_FALSE(HasFatalFailure());
            const int index = detailPage(*centre, photo.get());
            const auto card = [&] {
                QALReportStyle* f = pageList()->builtPage(index);
                return f ? f->findChild<QALAcousticsImagerCard*>() : nullptr;
            };
            ASSERT_NE(card(), nullptr);
            const int n = int(card()->toolRow()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).size());
            for (int i = 0; i < n; ++i) {
                QWidget* tool = card()->toolRow()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).value(i);
                QRect icon;
                if (auto* box = qobject_cast<QALSelectBoxIcon*>(tool))
                    icon = box->iconRect();
                else if (auto* slider = qobject_cast<QALSliderButton*>(tool))
                    icon = slider->iconRect();
                if (!tool || !tool->isVisible() || icon.isEmpty())
                    continue;
                const std::string what = std::string(tool->metaObject()->className()) + " " + std::to_string(i)
                                         + " at " + std::to_string(int(zoom)) + " %";
                pointAt(tool, tool->rect().center());
                ASSERT_TRUE(tour::waitFor([&] { return tool->underMouse(); })) << what;
                const QImage shot = tool->grab().toImage();
                // Face colour beside the icon's top-left corner.
                EXPECT_GT(standingOut(shot, icon, icon.topLeft() - QPoint(4, 0)), 12) << what;
            }
            moveOnView(QPoint(4, 4));
        }
        if (video) {
            jumpTo(*centre, video.get(), zoom);
            ASSERT_FALSE(HasFatalFailure());
            const int index = detailPage(*centre, video.get());
            QALReportStyle* frame = pageList()->builtPage(index);
            ASSERT_NE(frame, nullptr);
            auto* card = frame->findChild<QALAcousticsImagerCard*>();
            ASSERT_NE(card, nullptr);
            ASSERT_TRUE(tour::waitFor([&] { return card->videoCard()->player() != nullptr; }, tour::kPlayerOpenBound));
            auto* play = card->videoCard()->findChild<QToolButton*>();
            ASSERT_NE(play, nullptr);
            reveal(play);
            const QImage atRest = play->grab().toImage();
            ASSERT_GT(standingOut(atRest, atRest.rect(), QPoint(0, 0)), 40) << "no play icon at " << zoom;
            pointAt(play, play->rect().center());
            ASSERT_TRUE(tour::waitFor([&] { return play->underMouse(); })) << zoom;
            // The button has no look of its own for the pointer: the icon
            // stays as it was.
            EXPECT_LT(differing(play->grab().toImage(), atRest), 0.05) << "the play icon changes under the pointer at "
                                                                         << zoom;
            tour::shot(window.get(), prefix() + QStringLiteral("_play_%1").arg(int(zoom)));
            moveOnView(QPoint(4, 4));
        }
    }
    if (!photo || !video)
        tour::skipped("no second-generation photo or video in the samples: their tools left unchecked");
}

} // namespace

// A base record's page at 1280 x 720 and 1920 x 1080, the result rows in
// view: a pick in a list ("Repair?", "Repair priority"), then Escape, leaves
// the report where the user put it, at 100 and 200 %; Escape on an open list
// closes it and keeps the value.
TEST_F(TourReport, APickInAListThenEscapeLeavesTheReportWhereItIs)
{
    QALDataController* centre = nullptr;
    ASSERT_NO_FATAL_FAILURE(importSecondGeneration(QSize(1280, 720), &centre, {samplegen::Scene::base}));
    if (!centre)
        GTEST_SKIP();
    const auto base = firstOf(*centre, QALScenarioSceneModeType::base);
    if (!base) {
        tour::skipped("no second-generation base record in the samples: no list picked on its page");
        return;
    }
    // In the run's language (TARVIK_TOUR_LANGUAGE), when one is given.
    if (!tour::language().isEmpty()) {
        ASSERT_TRUE(tour::switchLanguage(tour::language()));
    }
    const int index = detailPage(*centre, base.get());
    const auto boxOf = [&](int select) -> QALSelectBoxBase* {
        QALReportStyle* frame = pageList()->builtPage(index);
        auto* card = frame ? frame->findChild<QALResultCardBase*>() : nullptr;
        return card ? card->selectAt(select) : nullptr;
    };
    const auto where = [&] {
        return QPoint(pageList()->horizontalScrollBar()->value(), pageList()->verticalScrollBar()->value());
    };
    const auto escape = [&] {
        QApplication::setActiveWindow(window.get());
        QTest::keyClick(window->windowHandle(), Qt::Key_Escape);
        return tour::settle();
    };
    // "Repair?" and "Repair priority": the second and third lists of the card.
    struct Step {
        QSize window;
        double zoom;
        int select;
    };
    for (const Step& step : {Step{{1280, 720}, 100.0, 1}, Step{{1280, 720}, 200.0, 2}, Step{{1920, 1080}, 100.0, 2},
                             Step{{1920, 1080}, 200.0, 1}}) {
        const double zoom = step.zoom;
        const int select = step.select;
        const std::string what = std::to_string(step.window.width()) + "x" + std::to_string(step.window.height())
                                 + " at " + std::to_string(int(zoom)) + " %";
        window->resize(step.window);
        QALConfig::setZoom(zoom);
        ASSERT_TRUE(tour::settle());
        ASSERT_NO_FATAL_FAILURE(jumpTo(*centre, base.get(), zoom));
        QALSelectBoxBase* box = boxOf(select);
        ASSERT_NE(box, nullptr) << what;
        // The row in the middle of the view, as a user scrolls to it.
        reveal(box);
        QScrollBar* down = pageList()->verticalScrollBar();
        down->setValue(down->value() + onView(box).center().y() - pageList()->viewport()->height() / 2);
        ASSERT_TRUE(tour::settle());
        const QPoint standing = where();

        ASSERT_NO_FATAL_FAILURE(clickOnView(box));
        ASSERT_TRUE(tour::waitFor([&] { return openListOf(box) != nullptr; })) << what;
        ASSERT_TRUE(tour::settle());
        auto* list = qobject_cast<QALSelectListPopup*>(box->popup());
        ASSERT_NE(list, nullptr) << what;
        const QStringList items = box->items();
        int pick = 0;
        while (pick < items.size() && items[pick] == box->currentItem())
            ++pick;
        ASSERT_LT(pick, items.size()) << what;
        QWidget* row = list->row(pick);
        QTest::mousePress(row, Qt::LeftButton, {}, row->rect().center());
        QTest::mouseRelease(row, Qt::LeftButton, {}, row->rect().center());
        ASSERT_TRUE(tour::waitFor([&] { return !QALOverlay::hasGroup(kAttachedPopups); })) << what;
        ASSERT_TRUE(tour::settle());
        EXPECT_EQ(box->currentItem(), items[pick]) << what;
        EXPECT_EQ(where(), standing) << what << ": the pick moved the report";

        ASSERT_TRUE(escape());
        EXPECT_EQ(where(), standing) << what << ": Escape after the pick moved the report";
        box = boxOf(select);
        ASSERT_NE(box, nullptr) << what << ": the page went";
        EXPECT_TRUE(pageList()->viewport()->rect().contains(onView(box))) << what << ": the row left the view";
        tour::shot(window.get(), prefix() + QStringLiteral("_%1x%2_%3")
                                               .arg(step.window.width())
                                               .arg(step.window.height())
                                               .arg(int(zoom)));

        // Escape on the open list: it closes, and the value stays.
        ASSERT_NO_FATAL_FAILURE(clickOnView(box));
        ASSERT_TRUE(tour::waitFor([&] { return openListOf(box) != nullptr; })) << what;
        ASSERT_TRUE(tour::settle());
        ASSERT_TRUE(escape());
        EXPECT_FALSE(QALOverlay::hasGroup(kAttachedPopups)) << what << ": Escape left the list open";
        EXPECT_FALSE(box->isOpen()) << what;
        EXPECT_EQ(box->currentItem(), items[pick]) << what;
        EXPECT_EQ(where(), standing) << what << ": closing the list moved the report";
    }
}

// A power record's page among three records, at 1280 x 720 (100 %) and
// 1920 x 1080 (200 %): after "Repair?" closes, by a pick, Enter or Escape,
// whatever held the keyboard before (nothing, a text field, a number box),
// the focus is on the box; Tab and Shift+Tab go to the page's next and
// previous field, and a letter typed then reaches no other record.
TEST_F(TourReport, KeysAfterAListStayOnItsPage)
{
    QALDataController* centre = nullptr;
    ASSERT_NO_FATAL_FAILURE(importSecondGeneration(
        QSize(1280, 720), &centre, {samplegen::Scene::base, samplegen::Scene::power, samplegen::Scene::gas}));
    if (!centre)
        GTEST_SKIP();
    const auto records = centre->importedDataMap.get().records();
    ASSERT_GE(records.size(), 3);
    const auto power = firstOf(*centre, QALScenarioSceneModeType::power);
    if (!power) {
        tour::skipped("no second-generation power record in the samples: no list closed on its page");
        return;
    }
    // What a key that strayed could change in a record.
    const auto fieldsOf = [](const QALDataImageV1& r) {
        return QStringList{r.showName(),   r.faultAnalysis(), r.faultHanding(), r.maintenanceSuggestion(),
                           r.description(), QString::number(r.voltage())};
    };
    QMap<const QALDataImageV1*, QStringList> untouched;
    for (const auto& r : records)
        untouched.insert(r.get(), fieldsOf(*r));
    const QString powerName = power->showName();

    const int index = detailPage(*centre, power.get());
    const auto page = [&]() -> QALReportStyle* { return pageList()->builtPage(index); };
    const auto card = [&]() -> QALResultCardBase* {
        QALReportStyle* f = page();
        return f ? f->findChild<QALResultCardBase*>() : nullptr;
    };
    struct Size {
        QSize window;
        double zoom;
    };
    enum class Before { nothing, text, number };
    enum class Close { pick, enter, escape };
    for (const Size& size : {Size{{1280, 720}, 100.0}, Size{{1920, 1080}, 200.0}}) {
        window->resize(size.window);
        QALConfig::setZoom(size.zoom);
        ASSERT_TRUE(tour::settle());
        ASSERT_NO_FATAL_FAILURE(jumpTo(*centre, power.get(), size.zoom));
        for (Before before : {Before::nothing, Before::text, Before::number})
            for (Close close : {Close::pick, Close::enter, Close::escape})
                for (int key : {int(Qt::Key_Tab), int(Qt::Key_Backtab), int(Qt::Key_Z)}) {
                    const std::string what = std::to_string(size.window.width()) + "x"
                                             + std::to_string(size.window.height()) + " focus before "
                                             + std::to_string(int(before)) + ", closed " + std::to_string(int(close))
                                             + ", key " + QKeySequence(key).toString().toStdString();
                    QALResultCardBase* c = card();
                    ASSERT_NE(c, nullptr) << what;
                    QWidget* first = nullptr;
                    if (before == Before::text)
                        first = c->inputAt(1)->editor(); // "Fault action"
                    else if (before == Before::number)
                        first = page()->findChild<QALRowInputNumBox*>()->lineEdit(); // "Voltage"
                    else
                        first = c->findChild<QALText*>(); // a row's label: no field
                    ASSERT_NE(first, nullptr) << what;
                    ASSERT_NO_FATAL_FAILURE(clickOnView(first));
                    ASSERT_TRUE(tour::settle()) << what;
                    if (before != Before::nothing) {
                        ASSERT_TRUE(tour::waitFor([&] { return keyHolder() == first; })) << what;
                    }

                    QALSelectBoxBase* box = card()->selectAt(1); // "Repair?"
                    ASSERT_NO_FATAL_FAILURE(clickOnView(box));
                    ASSERT_TRUE(tour::waitFor([&] { return openListOf(box) != nullptr; })) << what;
                    ASSERT_TRUE(tour::settle()) << what;
                    if (close == Close::pick) {
                        auto* list = qobject_cast<QALSelectListPopup*>(box->popup());
                        ASSERT_NE(list, nullptr) << what;
                        const int pick = box->items().indexOf(box->currentItem()) == 0 ? 1 : 0;
                        QWidget* row = list->row(pick);
                        QTest::mousePress(row, Qt::LeftButton, {}, row->rect().center());
                        QTest::mouseRelease(row, Qt::LeftButton, {}, row->rect().center());
                    } else {
                        ASSERT_TRUE(pressKey(close == Close::enter ? Qt::Key_Return : Qt::Key_Escape)) << what;
                    }
                    ASSERT_TRUE(tour::waitFor([&] { return !QALOverlay::hasGroup(kAttachedPopups); }))
                        << what << ": the list stayed open";
                    ASSERT_TRUE(tour::settle()) << what;
                    box = card()->selectAt(1);
                    EXPECT_FALSE(box->isOpen()) << what;
                    EXPECT_EQ(keyHolder(), box) << what << ": the focus is not on the list's box";

                    QWidget* expected = key == Qt::Key_Z ? box : tabNeighbour(box, key == Qt::Key_Tab);
                    ASSERT_NE(expected, nullptr) << what;
                    ASSERT_TRUE(pressKey(key, key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier)) << what;
                    QWidget* now = keyHolder();
                    ASSERT_NE(now, nullptr) << what << ": the key left no field focused";
                    EXPECT_EQ(now->window(), static_cast<QWidget*>(page())) << what << ": the focus left the page";
                    EXPECT_EQ(now, expected) << what << ": the focus went to a "
                                             << now->metaObject()->className();
                    // And what is typed next goes there, or nowhere.
                    if (key != Qt::Key_Z) {
                        ASSERT_TRUE(pressKey(Qt::Key_Z)) << what;
                    }
                    // Leaving the field commits it.
                    ASSERT_NO_FATAL_FAILURE(clickOnView(card()->findChild<QALText*>()));
                    ASSERT_TRUE(tour::settle()) << what;
                    for (const auto& r : records) {
                        if (r != power) {
                            ASSERT_EQ(fieldsOf(*r), untouched.value(r.get()))
                                << what << ": record " << r->showName().toStdString() << " changed";
                        }
                    }
                    ASSERT_EQ(power->showName(), powerName) << what;
                }
        tour::shot(window.get(), prefix() + QStringLiteral("_%1x%2").arg(size.window.width()).arg(size.window.height()));
    }
}

// 1280 x 720, a base record's result rows: Tab from "Fault action" on to
// "Repair suggestions", whose editor shows just inside the view's foot while
// the foot of its frame is under it: the field comes whole into view, frame
// and all.
TEST_F(TourReport, TabBringsAFieldInWithItsFrame)
{
    QALDataController* centre = nullptr;
    ASSERT_NO_FATAL_FAILURE(importSecondGeneration(QSize(1280, 720), &centre, {samplegen::Scene::base}));
    if (!centre)
        GTEST_SKIP();
    const auto base = firstOf(*centre, QALScenarioSceneModeType::base);
    if (!base) {
        tour::skipped("no second-generation base record in the samples: no Tab on its page");
        return;
    }
    ASSERT_NO_FATAL_FAILURE(jumpTo(*centre, base.get(), 100.0));
    const int index = detailPage(*centre, base.get());
    const auto card = [&]() -> QALResultCardBase* {
        QALReportStyle* f = pageList()->builtPage(index);
        return f ? f->findChild<QALResultCardBase*>() : nullptr;
    };
    ASSERT_NE(card(), nullptr);
    QWidget* fault = card()->inputAt(1)->editor(); // "Fault action"
    QALInputBox* suggestions = card()->inputAt(2); // "Repair suggestions"
    QWidget* target = suggestions->editor();
    QWidget* frame = QALInputBox::frameOf(target);
    ASSERT_NE(frame, target);
    ASSERT_NO_FATAL_FAILURE(clickOnView(fault));
    ASSERT_TRUE(tour::waitFor([&] { return keyHolder() == fault; }));
    QWidget* before = tabNeighbour(target, false);
    ASSERT_NE(before, nullptr);
    for (int step = 0; step < 6 && keyHolder() != before; ++step)
        ASSERT_TRUE(pressKey(Qt::Key_Tab));
    ASSERT_EQ(keyHolder(), before);

    // As a user's wheel leaves it: the editor 2 px above the view's foot.
    QScrollBar* down = pageList()->verticalScrollBar();
    const QRect view = pageList()->viewport()->rect();
    down->setValue(down->value() + onView(target).bottom() - (view.bottom() - 2));
    ASSERT_TRUE(tour::settle());
    ASSERT_TRUE(view.contains(onView(target)));
    ASSERT_FALSE(view.contains(onView(frame))) << "the frame's foot shows already";

    ASSERT_TRUE(pressKey(Qt::Key_Tab));
    ASSERT_EQ(keyHolder(), target);
    EXPECT_TRUE(view.contains(onView(frame))) << "the frame ends at " << onView(frame).bottom() << " under "
                                              << view.bottom();
    tour::shot(window.get(), prefix());
}
