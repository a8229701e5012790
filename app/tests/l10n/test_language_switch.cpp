/*
 * Checks that a language choice reaches translated texts, the locale of widgets, Qt's own strings
 * and the application font, in open windows as well as hidden ones. The language is one state for
 * the whole process, so tests first apply the language they start from. Locale, font and direct
 * lookups are read straight after a switch, while widgets re-read their texts from the event loop
 * and have to be waited for. The closing tests use real pop-ups and report cards, including
 * whether long German words fit.
 */
#include "cfg/qal_config.h"
#include "pages/homepage/qal_version_select_page.h"
#include "pages/workpage/report/card/qal_add_new_atlas_page.h"
#include "utils/modal_window/qal_error_list_msg_widget.h"
#include "utils/qal_language_type.h"
#include "utils/widget/qal_text.h"
#include "utils/qal_language.h"
#include "utils/qal_tr.h"
#include "utils/qal_translation_store.h"

#include "testsupport/qt_wait.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QEvent>
#include <QFontDatabase>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace {

// Creates the application on first use and hands out the same one afterwards, since Qt allows a
// single instance per process. It is never deleted, so no widget or font teardown runs while the
// program's statics are being destroyed.
QApplication& app()
{
    // QApplication keeps a reference to argc and uses argv for its whole life, so these must be
    // static and not locals of the first call.
    static int argc = 1;
    static char name[] = "app_l10n_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* instance = new QApplication(argc, argv);
    return *instance;
}

// An empty string stands for "no locale set", so a comparison fails with a readable difference
// instead of dereferencing an empty value.
QString currentKey()
{
    const auto locale = QALTranslationStore::instance().currentLocale();
    return locale ? locale->key() : QString();
}

// A window that re-reads its texts when the language changes, as every
// screen does.
class SaveDialog : public QWidget {
public:
    SaveDialog()
    {
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(m_label = new QLabel);
        // Runs after the label exists, because retranslate() writes to it. Using the same function
        // here and on a switch keeps the first texts and the later ones from drifting apart.
        retranslate();
    }
    QString labelText() const { return m_label->text(); }

protected:
    void changeEvent(QEvent* event) override
    {
        // Qt delivers LanguageChange to a widget after the translators change. Other change events
        // leave the texts alone and go on to the base class, as this one does too.
        if (event->type() == QEvent::LanguageChange)
            retranslate();
        QWidget::changeEvent(event);
    }

private:
    // The lookup happens at the time of the call, with the Chinese text as the key, so calling it
    // again after a switch is enough to get the new language.
    void retranslate()
    {
        setWindowTitle(qalTr("设置"));
        m_label->setText(qalTr("保存"));
    }
    QLabel* m_label = nullptr;
};

// Makes sure the application exists before the translations are installed, as both steps work on
// it. No language is reset between tests, which is why the tests apply their own.
class LanguageSwitch : public ::testing::Test {
protected:
    void SetUp() override
    {
        app();
        QALLanguages::installTranslations();
    }
};

TEST_F(LanguageSwitch, StartsInSimplifiedChineseWithEnglishFallback)
{
    // Before any language step the texts are the Chinese ones.
    QALLanguages::applyLocale(QALLocale{"zh", "CN"});
    // The key isn't necessarily the Chinese text shown: this one has a shorter form, while "保存"
    // comes back unchanged.
    EXPECT_EQ(qalTr("星期一"), "一");
    EXPECT_EQ(qalTr("保存"), "保存");
    EXPECT_EQ(qalTr("/kWh"), "/kWh");
    // Asserted because the next line dereferences it.
    ASSERT_TRUE(QALTranslationStore::instance().fallbackLocale());
    EXPECT_EQ(QALTranslationStore::instance().fallbackLocale()->key(), "en_US");
}

TEST_F(LanguageSwitch, OpenWindowFollowsTheLanguageAtRunTime)
{
    QALLanguages::applyLanguage(QALLanguageType::chineseSimplified);
    SaveDialog dialog;
    dialog.show();
    EXPECT_EQ(dialog.labelText(), "保存");

    // The return value is the language actually in use, which matches the request here because
    // Korean is supported.
    EXPECT_EQ(QALLanguages::applyLanguage(QALLanguageType::korean), QALLanguageType::korean);
    // Retranslation happens from the event loop, after the call returned.
    EXPECT_EQ(dialog.labelText(), "保存");
    // Runs the event loop until the label changes. Checking at once would still see the Chinese
    // text, as the line above shows.
    EXPECT_TRUE(testsupport::waitFor([&] { return dialog.labelText() == "저장"; })) << dialog.labelText().toStdString();
    EXPECT_EQ(dialog.windowTitle(), "설정");

    QALLanguages::applyLanguage(QALLanguageType::englishUS);
    EXPECT_TRUE(testsupport::waitFor([&] { return dialog.labelText() == "Save"; }));
    // The process default QLocale moves with the choice, so numbers and dates formatted through it
    // follow as well.
    EXPECT_EQ(QLocale().name(), "en_US");
}

TEST_F(LanguageSwitch, ChoiceAppliesItsOwnLocale)
{
    // The expected keys aren't uniform: Traditional Chinese is named by its script, zh_Hant, and
    // the others by their country.
    const struct {
        QALLanguageType choice;
        const char* locale;
    } cases[] = {
        {QALLanguageType::german, "de_DE"},
        {QALLanguageType::brazilian, "pt_BR"},
        {QALLanguageType::traditionalChinese, "zh_Hant"},
        {QALLanguageType::norwegian, "no_NO"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(QALLanguages::applyLanguage(c.choice), c.choice);
        EXPECT_EQ(currentKey(), c.locale);
    }
    // Brazilian has no column of its own and reads the Portuguese one.
    QALLanguages::applyLanguage(QALLanguageType::brazilian);
    EXPECT_EQ(qalTr("保存"), "Guardar");
}

// Maps the system's locale to a running language and a locale key, which can differ in detail. A
// supported language keeps its region, so fr_CA runs French as fr_CA. Swahili and Arabic fall back
// to en_US, Singapore Chinese to zh_CN, Taiwan and Hong Kong to zh_Hant, and both written forms of
// Norwegian to no_NO. A pt_BR system runs Portuguese, not the separate Brazilian choice.
TEST_F(LanguageSwitch, SystemLanguageRule)
{
    const struct {
        const char* system;
        QALLanguageType running;
        const char* locale;
    } cases[] = {
        {"fr_CA", QALLanguageType::french, "fr_CA"},
        {"en_GB", QALLanguageType::englishUS, "en_GB"},
        {"pt_BR", QALLanguageType::portuguese, "pt_BR"},
        {"sw_KE", QALLanguageType::englishUS, "en_US"},
        {"ar_AE", QALLanguageType::englishUS, "en_US"},
        {"zh_CN", QALLanguageType::chineseSimplified, "zh_CN"},
        {"zh_SG", QALLanguageType::chineseSimplified, "zh_CN"},
        {"zh_TW", QALLanguageType::traditionalChinese, "zh_Hant"},
        {"zh_HK", QALLanguageType::traditionalChinese, "zh_Hant"},
        {"nb_NO", QALLanguageType::norwegian, "no_NO"},
        {"nn_NO", QALLanguageType::norwegian, "no_NO"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(QALLanguages::useSystemLanguage(QLocale(c.system)), c.running) << c.system;
        EXPECT_EQ(currentKey(), c.locale) << c.system;
    }
    // The regional keys must still find texts: Canadian French reads the French ones and British
    // English the English ones.
    QALLanguages::useSystemLanguage(QLocale("fr_CA"));
    EXPECT_EQ(qalTr("保存"), "Enregistrer");
    QALLanguages::useSystemLanguage(QLocale("en_GB"));
    EXPECT_EQ(qalTr("保存"), "Save");
}

// Qt's own controls in an open window (a calendar's month names) take the
// new language's locale too.
TEST_F(LanguageSwitch, OpenWindowsTakeTheNewLocale)
{
    QALLanguages::applyLanguage(QALLanguageType::englishUS);
    QMainWindow window;
    auto* calendar = new QCalendarWidget;
    window.setCentralWidget(calendar);
    window.show();
    // Read without waiting, here and after the switches below: the locale is passed down to child
    // widgets during the call, unlike the translated texts.
    EXPECT_EQ(calendar->locale().name(), "en_US");
    QALLanguages::applyLanguage(QALLanguageType::russia);
    EXPECT_EQ(calendar->locale().name(), "ru_RU");
    EXPECT_EQ(calendar->locale().standaloneMonthName(12), QLocale("ru_RU").standaloneMonthName(12));
    // A locale a window was given on purpose stays.
    QWidget own;
    // An explicit setLocale marks the widget as having its own locale, so the switch from Russian
    // to English must leave it at de_DE. The calendar, checked last, shows that the switch did
    // take place.
    own.setLocale(QLocale("de_DE"));
    QALLanguages::applyLanguage(QALLanguageType::englishUS);
    EXPECT_EQ(own.locale().name(), "de_DE");
    EXPECT_EQ(calendar->locale().name(), "en_US");
}

TEST_F(LanguageSwitch, QtOwnTextsFollowTheLanguage)
{
    // Asks for a string from Qt's own catalogue by its context and source text. Without a
    // translation, translate() returns the source, "Cancel".
    const auto cancel = [] { return QCoreApplication::translate("QPlatformTheme", "Cancel"); };
    // The order matters. Khmer comes right after Traditional Chinese, so a Qt translator left
    // installed would show "取消" instead of "Cancel". Simplified Chinese then follows Khmer, so its
    // text must have been loaded afresh.
    const struct {
        QALLanguageType choice;
        const char* text;
    } cases[] = {
        {QALLanguageType::german, "Abbrechen"},
        {QALLanguageType::korean, "취소"},
        {QALLanguageType::traditionalChinese, "取消"},
        {QALLanguageType::khmer, "Cancel"}, // no Qt file: Qt's own English
        {QALLanguageType::chineseSimplified, "取消"},
    };
    for (const auto& c : cases) {
        QALLanguages::applyLanguage(c.choice);
        EXPECT_EQ(cancel(), QString::fromUtf8(c.text)) << qalEnumText(c.choice).toStdString();
    }
}

// Pages that are not shown (a hidden window, a page behind another in a
// stack) follow the language as well.
TEST_F(LanguageSwitch, HiddenPagesRetranslateToo)
{
    QALLanguages::applyLanguage(QALLanguageType::chineseSimplified);
    QMainWindow window;
    auto* stack = new QStackedWidget;
    // The first widget added becomes the current one, which puts the dialog behind it. The window
    // is never shown either, so the page is hidden twice over.
    stack->addWidget(new QLabel);
    auto* page = new SaveDialog;
    stack->addWidget(page);
    window.setCentralWidget(stack);
    QALLanguages::applyLanguage(QALLanguageType::englishUS);
    EXPECT_TRUE(testsupport::waitFor([&] { return page->labelText() == "Save"; })) << page->labelText().toStdString();
}

TEST_F(LanguageSwitch, VersionPageFollowsTheLanguage)
{
    QALLanguages::applyLanguage(QALLanguageType::chineseSimplified);
    QALVersionSelectPage page;
    // Found by object name, so renaming the button in the page breaks this lookup. The page stays
    // unshown, and its tooltip still has to follow.
    auto* close = page.findChild<QWidget*>("versionCloseButton");
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->toolTip(), "关闭");
    QALLanguages::applyLanguage(QALLanguageType::englishUS);
    EXPECT_TRUE(testsupport::waitFor([&] { return close->toolTip() == "Close"; })) << close->toolTip().toStdString();
}

// An empty family means the choice has no font of its own, as for German and the system setting.
// Applying such a choice must undo the font set by an earlier one.
TEST_F(LanguageSwitch, FontFollowsTheChoice)
{
    EXPECT_EQ(QALLanguages::localeFontFamily(QALLanguageType::chineseSimplified), "OPPOSans-R");
    EXPECT_EQ(QALLanguages::localeFontFamily(QALLanguageType::englishUS), "AtHaussAero-R");
    EXPECT_EQ(QALLanguages::localeFontFamily(QALLanguageType::korean), "NanumGothic");
    EXPECT_EQ(QALLanguages::localeFontFamily(QALLanguageType::useSystem), "");
    EXPECT_EQ(QALLanguages::localeFontFamily(QALLanguageType::german), "");

    // A choice without a font of its own gives the start font back.
    QALLanguages::applyLanguage(QALLanguageType::german);
    // Taken after German is applied, so it is the start font even if an earlier test left another
    // language's font in place.
    const QString startFamily = QApplication::font().family();
    // The Korean step depends on the fonts installed on the machine. Where this family is absent
    // it is skipped, and just the return to the start font is checked.
    if (QFontDatabase().families().contains("Noto Sans CJK KR")) {
        QALLanguages::applyLanguage(QALLanguageType::korean);
        EXPECT_EQ(QApplication::font().family(), "Noto Sans CJK KR");
    }
    QALLanguages::applyLanguage(QALLanguageType::german);
    EXPECT_EQ(QApplication::font().family(), startFamily);
}

} // namespace

// Pop-ups that may be open at a switch: the chart choice's tiles and the
// error list's heading.
TEST_F(LanguageSwitch, OpenPopUpsFollowTheLanguage)
{
    QALLanguages::applyLanguage(QALLanguageType::englishUS);
    QALAtlasChooseCardBox chart(210, "时域图", "images/time_domain.png", true, false, true, {});
    QALAtlasChooseCardBox photo(210, "图片标记", {}, false, false, true, {});
    // The suffix is kept apart from the translated title: "-2" must survive the switch unchanged
    // behind the new Russian words.
    photo.setTitleSuffix("-2");
    QALErrorListMsgWidget list(904, 464, {}, "云图数据无法读取");
    auto* heading = list.findChild<QALText*>("heading");
    ASSERT_NE(heading, nullptr);
    chart.show();
    list.show();
    EXPECT_EQ(chart.title(), "Time domain");
    EXPECT_EQ(photo.title(), "Photo notes-2");
    EXPECT_EQ(heading->text(), "Cloud map data cannot be read");

    QALLanguages::applyLanguage(QALLanguageType::russia);
    // One wait serves the pop-ups together. Once the heading has changed, the tile titles are
    // expected to be there without further waiting, the unshown photo tile included.
    EXPECT_TRUE(testsupport::waitFor([&] { return heading->text() == "Не удаётся прочитать данные акустической карты"; }))
        << heading->text().toStdString();
    EXPECT_EQ(chart.title(), "Временная область");
    EXPECT_EQ(photo.title(), "Фотозаметки-2");
    // Returns to Chinese so that tests running later in this process don't inherit Russian.
    QALLanguages::applyLanguage(QALLanguageType::chineseSimplified);
}

#include "devices/imager/data/qal_data_image_v1.h"
#include "pages/workpage/report/card/qal_acoustics_imager_card.h"
#include "pages/workpage/report/card/qal_result_card.h"
#include "utils/widget/qal_select_box_icon.h"

#include <QTemporaryDir>

// German words are long ("Reparaturempfehlungen", "Regenbogen"): at the
// widths a report page gives its cards, the result card's labels and the
// image card's chips show them whole.
TEST_F(LanguageSwitch, GermanLabelsOfTheCardsShowWhole)
{
    QALLanguages::applyLanguage(QALLanguageType::german);
    QTemporaryDir dir;
    // Declared before the cards that are built on it, so it is destroyed after them. The temporary
    // folder in turn outlives the record.
    QALDataImageV1 record(QStringLiteral("F"), dir.filePath(QStringLiteral("F.qdat")), dir.path(),
                          QALDataFileType::image);
    // Picks the colour whose German name, "Regenbogen", is one of the long words to fit.
    record.nephogramColor.set(QALScenarioNephogramColorType::rainbow);
    QALResultCard result(record);
    QALAcousticsImagerCard image(&record, 36, 48);
    for (QWidget* card : {static_cast<QWidget*>(&result), static_cast<QWidget*>(&image)})
        card->setAttribute(Qt::WA_DontShowOnScreen);
    // The left and right columns of a page's body.
    for (int width : {540, 600}) {
        // The card gets its preferred height, so a label cut short can be put down to the width
        // under test.
        result.resize(width, result.sizeHint().height());
        result.show();
        QCoreApplication::processEvents();
        int labels = 0;
        for (QALText* label : result.findChildren<QALText*>()) {
            if (!label->isVisible())
                continue;
            ++labels;
            EXPECT_FALSE(label->isElided()) << label->text().toStdString() << " at " << width;
        }
        // Hidden labels are skipped above, so without this minimum the loop could pass having
        // checked nothing.
        EXPECT_GE(labels, 7);
    }
    for (int width : {740, 800}) {
        // The image card's height depends on its width, so it is worked out again for both widths.
        image.resize(width, image.heightForWidth(width));
        image.show();
        QCoreApplication::processEvents();
        const auto chips = image.findChildren<QALSelectBoxIcon*>();
        EXPECT_EQ(chips.size(), 2);
        for (QALSelectBoxIcon* chip : chips) {
            if (!chip->isVisible())
                continue;
            chip->grab(); // paints, and so tells whether its text was cut
            // The property carries the full text when a chip had to shorten it, so empty means
            // that the text was painted whole.
            EXPECT_TRUE(chip->property("qalElidedToolTip").toString().isEmpty())
                << chip->currentItem().toStdString() << " cut at " << width;
        }
    }
    QALLanguages::applyLanguage(QALLanguageType::chineseSimplified);
}
