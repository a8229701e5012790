// Typing on the report at 1280x720 as a user does: notes that wrap keep the
// page answering, and Tab walks a page's fields in view, never into another
// record's.

#include "tour_support.h"

#include "cfg/qal_config.h"
#include "data/qal_data_controller.h"
#include "data/qal_data_controller_v0.h"
#include "data/qal_report_scroll_controller.h"
#include "devices/imager/data/qal_data_image_v1.h"
#include "devices/imager/data/v0/qal_data_image_v0.h"
#include "pages/homepage/qal_home_page.h"
#include "pages/homepage/qal_version_select_page.h"
#include "pages/workpage/import/qal_datalist_page.h"
#include "pages/workpage/report/card/qal_report_base_info_card.h"
#include "pages/workpage/report/card/qal_result_card.h"
#include "pages/workpage/report/page/qal_report_page_list_widget.h"
#include "pages/workpage/report/qal_report_tool_bar.h"
#include "pages/workpage/report/style/qal_report_style.h"
#include "utils/button/qal_elevated_button.h"
#include "utils/button/qal_icon_button.h"
#include "utils/custom_toast/qal_overlay.h"
#include "utils/custom_toast/qal_toast_util.h"
#include "utils/qal_json.h"
#include "utils/qal_navigator.h"
#include "utils/widget/qal_input_box.h"

#include <QApplication>
#include <QGraphicsProxyWidget>
#include <QLineEdit>
#include <QMap>
#include <QScrollBar>
#include <QSet>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>

#include "testsupport/temp_dir.h"
#include "testsupport/watchdog.h"

#include <gtest/gtest.h>

namespace {

// Wraps in a text box of a result card at 1280x720, and long enough to
// pass four lines.
const QString kNote = QStringLiteral("Die Flanschdichtung am Ventil ist undicht und Ol lauft an");
const QString kLongNote = QStringLiteral("Die Flanschdichtung am Ventil ist undicht und Ol lauft an der Leitung "
                                         "herab; Dichtung tauschen, Schrauben nachziehen, Flansch reinigen.");

class TourTyping : public tour::Program {
protected:
    void TearDown() override
    {
        QALConfig::setZoom(100);
        tour::Program::TearDown();
    }

    QALReportPageListWiget* pageList() const { return tour::find<QALReportPageListWiget>(window.get()); }

    template <class Centre>
    int detailPage(Centre& centre, const QALBaseData* record) const
    {
        return tour::detailPageOf(centre, record);
    }

    // The report stands on the page of `record`.
    template <class Centre>
    QALReportStyle* goTo(Centre& centre, const QALBaseData* record)
    {
        const int page = detailPage(centre, record);
        centre.jumpToRecord(record);
        if (page < 0 || !tour::landedAt(centre, page, QALConfig::getZoom()) || !tour::settle())
            return nullptr;
        return pageList()->builtPage(page);
    }

    QRect onView(QWidget* w) const
    {
        QGraphicsProxyWidget* proxy = w->window()->graphicsProxyWidget();
        if (!proxy)
            return {};
        const QRectF inTop(w->mapTo(w->window(), QPoint(0, 0)), w->size());
        return pageList()->mapFromScene(proxy->mapToScene(inTop)).boundingRect();
    }
    bool inView(QWidget* w) const { return pageList()->viewport()->rect().contains(onView(w)); }

    // The field that holds the keyboard on the report.
    QWidget* editing() const
    {
        for (int index : pageList()->builtPages()) {
            QGraphicsProxyWidget* proxy = pageList()->proxyOf(index);
            if (proxy && proxy->hasFocus() && proxy->widget())
                return proxy->widget()->focusWidget();
        }
        return nullptr;
    }

    // Scrolls so that `w` is in view, as a user does with the wheel, and
    // clicks it through the view: press and release.
    void clickOnView(QWidget* w)
    {
        QScrollBar* down = pageList()->verticalScrollBar();
        const QRect at = onView(w);
        const QRect view = pageList()->viewport()->rect();
        if (!view.contains(at))
            down->setValue(down->value() + at.center().y() - view.center().y());
        EXPECT_TRUE(tour::settle()) << "the report did not settle after a scroll";
        QApplication::setActiveWindow(window.get());
        const QPoint c = onView(w).center();
        QTest::mousePress(pageList()->viewport(), Qt::LeftButton, {}, c);
        QTest::mouseRelease(pageList()->viewport(), Qt::LeftButton, {}, c);
        EXPECT_TRUE(tour::deliverPosted());
    }

    // Keys go where the system sends them: the application's focus.
    static QWidget* keys() { return QApplication::focusWidget(); }

    // Types `text` word by word into the focused field; after each word the
    // window answers within a second and its box no longer moves.
    void typeWordByWord(QALInputBox* box, const QString& text, const std::string& what)
    {
        for (const QString& word : text.split(QLatin1Char(' '))) {
            ASSERT_NE(keys(), nullptr);
            QTest::keyClicks(keys(), word + QLatin1Char(' '));
            ASSERT_TRUE(tour::deliverPosted()) << what << ": the window stopped answering after \""
                                               << word.toStdString() << "\"";
            const int height = box->height();
            ASSERT_TRUE(tour::deliverPosted(4)) << what;
            ASSERT_EQ(box->height(), height) << what << ": still resizing after \"" << word.toStdString() << "\"";
        }
    }

    // Clicks into each text box of the page's result card and types a note
    // that wraps, then one past four lines.
    void typeIntoEveryNote(QALReportStyle* frame, const QString& what)
    {
        ASSERT_NE(frame, nullptr) << what.toStdString();
        auto* card = frame->findChild<QALResultCardBase*>();
        ASSERT_NE(card, nullptr) << what.toStdString();
        int boxes = 0;
        for (int i = 0; i < card->rowCount(); ++i) {
            QPointer<QALInputBox> box = card->inputAt(i);
            if (!box || !box->textEdit())
                continue;
            ++boxes;
            const std::string where = what.toStdString() + " box " + std::to_string(i);
            clickOnView(box->textEdit());
            ASSERT_TRUE(tour::waitFor([&] { return editing() == box->textEdit(); })) << where;
            QTest::keyClick(keys(), Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(keys(), Qt::Key_Delete);
            ASSERT_NO_FATAL_FAILURE(typeWordByWord(box, kNote, where));
            ASSERT_NO_FATAL_FAILURE(typeWordByWord(box, kLongNote, where));
            ASSERT_FALSE(box.isNull()) << where;
            EXPECT_TRUE(inView(box->textEdit())) << where;
        }
        EXPECT_GE(boxes, 2) << what.toStdString();
        tour::shot(window.get(), QStringLiteral("TourTyping_") + what);
        // Leaving the field commits it.
        QTest::mouseClick(pageList()->viewport(), Qt::LeftButton, {}, QPoint(4, 4));
        ASSERT_TRUE(tour::settle());
    }
};

} // namespace

TEST_F(TourTyping, NotesThatWrapKeepThePageAnswering)
{
    window->resize(1280, 720);
    ASSERT_NO_FATAL_FAILURE(tour::chooseGeneration(false));
    QALDataController* centre = QALDataController::to();
    ASSERT_NE(centre, nullptr);
    const QStringList paths = samplesOf(false);
    if (paths.isEmpty())
        GTEST_SKIP();
    ASSERT_NO_FATAL_FAILURE(importSamples(*centre, paths));
    std::shared_ptr<QALDataImageV1> base, valve;
    for (const auto& r : centre->importedDataMap.get().records()) {
        if (!valve && r->scenarioMode() == QALScenarioSceneModeType::valve)
            valve = r;
        if (!base && r->scenarioMode() == QALScenarioSceneModeType::base)
            base = r;
    }
    if (!base)
        tour::skipped("no second-generation base record in the samples: no base notes typed");
    else
        ASSERT_NO_FATAL_FAILURE(typeIntoEveryNote(goTo(*centre, base.get()), "base"));
    if (!valve)
        tour::skipped("no second-generation valve record in the samples: no valve notes typed");
    else
        ASSERT_NO_FATAL_FAILURE(typeIntoEveryNote(goTo(*centre, valve.get()), "valve"));

}

TEST_F(TourTyping, FirstGenerationNotesKeepThePageAnswering)
{
    window->resize(1280, 720);
    ASSERT_NO_FATAL_FAILURE(tour::chooseGeneration(true));
    QALDataControllerV0* v0 = QALDataControllerV0::to();
    ASSERT_NE(v0, nullptr);
    const QStringList folders = samplesOf(true);
    if (folders.isEmpty())
        GTEST_SKIP();
    ASSERT_NO_FATAL_FAILURE(importSamples(*v0, folders));
    const auto records = v0->importedDataMap.get().records();
    ASSERT_FALSE(records.isEmpty());
    ASSERT_NO_FATAL_FAILURE(typeIntoEveryNote(goTo(*v0, records.first().get()), "first_generation"));
}

// First generation, a video record's page at 1280x720: from "Fault Point
// Location", Tab visits every field of the page, each in view with the caret
// after its text, and comes round to the page's first field; what is typed
// lands in the focused field only, never in another record's name.
TEST_F(TourTyping, TabWalksThePageInView)
{
    window->resize(1280, 720);
    ASSERT_NO_FATAL_FAILURE(tour::chooseGeneration(true));
    QALDataControllerV0* centre = QALDataControllerV0::to();
    ASSERT_NE(centre, nullptr);
    const QStringList folders = samplesOf(true);
    if (folders.isEmpty())
        GTEST_SKIP();
    ASSERT_NO_FATAL_FAILURE(importSamples(*centre, folders));
    const auto records = centre->importedDataMap.get().records();
    std::shared_ptr<QALDataImageV0> video;
    for (const auto& r : records)
        if (!video && r->dataFileType == QALDataFileType::video)
            video = r;
    if (!video) {
        tour::skipped("no first-generation video in the samples: no Tab walk");
        return;
    }
    QMap<const QALBaseData*, QString> names;
    for (const auto& r : records)
        names.insert(r.get(), r->showName());

    QALReportStyle* frame = goTo(*centre, video.get());
    ASSERT_NE(frame, nullptr);
    const int index = frame->pageIndex();
    auto* info = frame->findChild<QALReportBaseInfoCardV0*>();
    ASSERT_NE(info, nullptr);
    QLineEdit* site = info->faultSiteBox()->lineEdit();
    ASSERT_NE(site, nullptr);
    clickOnView(site);
    ASSERT_TRUE(tour::waitFor([&] { return editing() == site; }));
    ASSERT_FALSE(video->isModified) << "the page changed the record before any edit";
    QTest::keyClick(keys(), Qt::Key_End);
    QTest::keyClicks(keys(), "qq");
    EXPECT_TRUE(site->text().endsWith(QStringLiteral("qq")));
    ASSERT_TRUE(tour::deliverPosted());

    // Every field the page can focus, counted on the page itself.
    int fields = 0;
    for (QWidget* w : frame->findChildren<QWidget*>())
        fields += w->isVisibleTo(frame) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus
                  && !w->focusProxy();
    ASSERT_GT(fields, 1);
    QSet<QWidget*> visited;
    QWidget* afterFirst = nullptr;
    for (int step = 1; step <= fields + 1; ++step) {
        QTest::keyClick(keys(), Qt::Key_Tab);
        ASSERT_TRUE(tour::settle());
        QWidget* now = editing();
        ASSERT_NE(now, nullptr) << "after " << step << " Tab";
        ASSERT_EQ(now->window(), static_cast<QWidget*>(pageList()->builtPage(index)))
            << "after " << step << " Tab the focus left the record's page";
        EXPECT_TRUE(inView(now)) << "after " << step << " Tab: " << now->metaObject()->className() << " at "
                                 << onView(now).y() << " in " << pageList()->viewport()->height();
        // The caret after the field's text, nothing selected: the next key
        // adds to the text, never replaces it.
        if (auto* line = qobject_cast<QLineEdit*>(now)) {
            EXPECT_FALSE(line->hasSelectedText()) << "after " << step << " Tab: \"" << line->text().toStdString()
                                                  << "\" selected";
            EXPECT_EQ(line->cursorPosition(), line->text().size()) << "after " << step << " Tab";
        } else if (auto* text = qobject_cast<QPlainTextEdit*>(now)) {
            EXPECT_TRUE(text->textCursor().atEnd() && !text->textCursor().hasSelection())
                << "after " << step << " Tab: the caret at " << text->textCursor().position() << " of "
                << text->toPlainText().size();
        }
        visited.insert(now);
        if (step == 1)
            afterFirst = now;
        if (step == 5)
            tour::shot(window.get(), QStringLiteral("TourTyping_tab5"));
    }
    EXPECT_EQ(visited.size(), fields);
    // Once round the page: back on the field the first Tab went to.
    EXPECT_EQ(editing(), afterFirst) << "Tab did not go round the page";
    // Leaving commits; no other record's name changed, this one's site did.
    QTest::mouseClick(pageList()->viewport(), Qt::LeftButton, {}, QPoint(4, 4));
    ASSERT_TRUE(tour::settle());
    for (const auto& r : records)
        EXPECT_EQ(r->showName(), names.value(r.get())) << r->showName().toStdString();
    EXPECT_TRUE(video->faultSite().endsWith(QStringLiteral("qq")));

    // The location alone is the record's change: the tool bar's save writes
    // it into the folder's own mark file.
    EXPECT_TRUE(video->isModified);
    auto* bar = tour::find<QALReportToolBar>(window.get());
    ASSERT_NE(bar, nullptr);
    tour::click(bar->saveButton());
    ASSERT_TRUE(tour::waitFor([&] { return !video->isModified && !QALOverlay::hasGroup(QALToastUtil::loadingGroupKey); },
                              tour::kSaveBound));
    const testsupport::WatchdogPause own;
    const QByteArray mark = testsupport::readFile(video->dataDir + QStringLiteral("/mark/mark.json"));
    const QALJson saved = QALJson::parse(mark.constData(), mark.constData() + mark.size(), nullptr, false);
    ASSERT_TRUE(saved.is_object()) << mark.toStdString();
    EXPECT_EQ(QString::fromStdString(saved.value("faultSite", std::string())), video->faultSite());
}
