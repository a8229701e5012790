// Texts as a user of another language reads them: labels in that language,
// long words never broken inside.

#include "tour_support.h"

#include "cfg/qal_config.h"
#include "data/qal_data_controller.h"
#include "devices/imager/data/qal_data_image_v1.h"
#include "pages/homepage/qal_app_bar_title_widget.h"
#include "pages/homepage/qal_home_page.h"
#include "pages/homepage/qal_version_select_page.h"
#include "pages/workpage/import/qal_datalist_list_view.h"
#include "pages/workpage/import/qal_datalist_page.h"
#include "pages/workpage/import/qal_datalist_preview_card.h"
#include "pages/workpage/import/qal_file_import_page.h"
#include "pages/workpage/report/card/qal_result_card.h"
#include "pages/workpage/report/page/qal_report_page_list_widget.h"
#include "pages/workpage/report/style/qal_report_style.h"
#include "utils/custom_toast/qal_overlay.h"
#include "utils/qal_navigator.h"
#include "utils/qal_tr.h"
#include "utils/qal_translation_store.h"
#include "utils/widget/qal_text.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

// Runs the whole program in a chosen language and checks the labels that a user would then read.
// Each test begins with start(), which must succeed before anything is opened or imported, then
// brings up one part of the window and looks up its labels by exact text through showing(). A
// screenshot closes each test, and TearDown() takes down what a test may leave open.
class TourTexts : public tour::Program {
protected:
    void TearDown() override
    {
        // googletest also runs TearDown() after a failed ASSERT, so the dialog goes even when a
        // test stops halfway.
        QALOverlay::removeGroup("settingDialog", false);
        tour::setSwitchedFrom({});
        tour::Program::TearDown();
    }

    void start(const QString& locale)
    {
        ASSERT_TRUE(tour::switchLanguage(locale)) << locale.toStdString();
        // Checked besides the switch's own result: under another locale, the text comparisons
        // below would fail for the wrong reason.
        ASSERT_EQ(QALTranslationStore::instance().currentLocale()->key(), locale);
        ASSERT_NO_FATAL_FAILURE(tour::chooseGeneration(false));
    }

    // Every shown text under `root` that reads `text`.
    static QList<QALText*> showing(QWidget* root, const QString& text)
    {
        QList<QALText*> out;
        // findChildren() searches all depths, and isVisible() is false under a hidden parent, so
        // labels on hidden pages do not count.
        for (QALText* t : root->findChildren<QALText*>())
            if (t->isVisible() && t->text() == text)
                out << t;
        return out;
    }
};

TEST_F(TourTexts, SettingsLogoLabelIsRussian)
{
    start(QStringLiteral("ru_RU"));
    // A fatal ASSERT inside start() leaves only start(), so the test has to stop itself here.
    ASSERT_FALSE(HasFatalFailure());
    QALAPPBarUserMenuButton::openSettings();
    ASSERT_TRUE(tour::waitFor([] { return tour::overlayShown("settingDialog"); }));
    ASSERT_TRUE(tour::settle());
    QWidget* settings = QALOverlay::groupContents("settingDialog").first();
    EXPECT_FALSE(showing(settings, QStringLiteral("Логотип")).isEmpty());
    // The Russian label alone would not rule out an untranslated one beside it, so the English
    // word must be absent too.
    EXPECT_TRUE(showing(settings, QStringLiteral("Logo")).isEmpty());
    tour::shot(window.get(), QStringLiteral("texts_settings_ru_RU"));
}

// The German "Reparaturempfehlungen" beside the repair advice field: lines
// break between words only; a word too long for its row is cut with an
// ellipsis and the whole text shows as tool tip.
TEST_F(TourTexts, GermanRepairAdviceIsNotBrokenInsideTheWord)
{
    start(QStringLiteral("de_DE"));
    ASSERT_FALSE(HasFatalFailure());
    QALDataController* centre = QALDataController::to();
    ASSERT_NE(centre, nullptr);
    const QStringList paths = tour::samples(false, dir.path() + "/samples");
    ASSERT_NO_FATAL_FAILURE(importSamples(*centre, paths));
    QALOverlay::removeGroup("QALErrorListMsg", false);

    // The first acoustic page, reached by a double click on its data card.
    const auto items = centre->getViewDataList();
    // Counts skipped entries as well, because the page number below is derived from the position
    // in the full list.
    int index = -1;
    for (int i = 0; i < items.size() && index < 0; ++i)
        if (items[i].displayType == QALDisplayType::none
            && items[i].data->scenarioMode() != QALScenarioSceneModeType::valve)
            index = i;
    ASSERT_GE(index, 0);
    QString key;
    const auto& map = centre->importedDataMap.get();
    // The view list yields a record but the cards are looked up by key, so the key is found by
    // comparing record pointers.
    for (const QString& k : map.keys())
        if (map.value(k).get() == items[index].data.get())
            key = k;
    auto* list = tour::find<QALDataListView>(window.get());
    ASSERT_NE(list, nullptr);
    list->scrollToKey(key);
    ASSERT_TRUE(tour::waitFor([&] { return list->cardOf(key) != nullptr; }));
    QALDataListPreviewCard* card = list->cardOf(key);
    ASSERT_NE(card, nullptr);
    // Contents pages and one more shift the record's page: index 2 with one contents page gives
    // page 4.
    const int page = index + int(centre->contentsPages.get().size()) + 1;
    QTest::mouseDClick(card, Qt::LeftButton, {}, card->rect().center());
    ASSERT_TRUE(tour::landedAt(*centre, page, QALConfig::getZoom()));
    ASSERT_TRUE(tour::settle());
    auto* pages = tour::find<QALReportPageListWiget>(window.get());
    ASSERT_NE(pages, nullptr);
    QALReportStyle* frame = pages->builtPage(page);
    ASSERT_NE(frame, nullptr);
    auto* result = frame->findChild<QALResultCard*>();
    ASSERT_NE(result, nullptr);

    const QString whole = qalTr(QStringLiteral("维修建议"));
    // Pins the translation, since the line check below is meant for this one long word.
    ASSERT_EQ(whole, QStringLiteral("Reparaturempfehlungen"));
    const QList<QALText*> labels = showing(result, whole);
    ASSERT_EQ(labels.size(), 1);
    QALText* label = labels.first();
    const QStringList lines = label->displayedLines();
    // "Reparaturempf…" passes, while "Reparatur" followed by "empfehlungen" fails on both lines.
    for (const QString& line : lines)
        EXPECT_TRUE(line == whole || line.endsWith(QChar(0x2026)))
            << "\"" << line.toStdString() << "\" of \"" << whole.toStdString() << "\"";
    // A row wide enough for the whole word needs no tool tip, so none is demanded then.
    if (label->isElided()) {
        EXPECT_EQ(label->toolTip(), whole);
    }
    tour::shot(window.get(), QStringLiteral("texts_result_de_DE"));
}

} // namespace
