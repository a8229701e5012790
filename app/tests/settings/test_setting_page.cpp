/*
 * Drives the settings pages through their widgets and compares the page's pending state, the
 * stored QALConfig and the imported records. An edit goes from an input into page->state() and
 * reaches QALConfig and the records when the save button is clicked; deleting the page drops it. A
 * save that changes the work directory first has to get through one or two questions. SettingPage
 * adds the steps for opening, finding, changing tabs and saving to SettingsTest. The last tests
 * cover the page chosen by the dialog, the layout after a language change and the report of a
 * failed save.
 */
#include "settings_fixture.h"

#include "testsupport/qt_wait.h"

#include "pages/homepage/qal_app_bar_title_widget.h"
#include "pages/homepage/qal_setting_dialog.h"
#include "pages/homepage/setting/qal_user_setting_page.h"
#include "pages/homepage/setting/qal_user_setting_page_v0.h"
#include "pages/workpage/report/qal_report_tool_bar.h"
#include "utils/button/qal_elevated_button.h"
#include "utils/button/qal_icon_button.h"
#include "utils/qal_language_type.h"
#include "utils/qal_logger.h"
#include "utils/qal_tr.h"

#include <QFile>
#include <QRegularExpression>

namespace {

using Gas = QALScenarioSceneGasType;
using Currency = QALScenarioSceneGasCurrencyType;

} // namespace

// closed counts the calls of the callback given to the page, which tells a finished save (1) from
// one held back by a question (0).
class SettingPage : public SettingsTest {
protected:
    template <class Page = QALUserSettingPage>
    Page* open()
    {
        // A test may open a second page after deleting the first, so the count starts again.
        closed = 0;
        auto* page = new Page(904, 517, [this] { ++closed; }, &window);
        page->show();
        flush();
        return page;
    }
    template <class W = QWidget>
    static W* find(QALUserSettingPageBase* page, const QString& name)
    {
        // The search starts at tabContent(), so a test switches to the right tab first; the tab
        // and save buttons are looked up from the page itself. A missing widget fails the test
        // without stopping it, and the null is still returned.
        W* w = page->tabContent()->findChild<W*>(name);
        EXPECT_NE(w, nullptr) << name.toStdString();
        return w;
    }
    static void tab(QALUserSettingPageBase* page, int index)
    {
        // Tab buttons are named by index, so qalIndex() of either generation's tab enum leads to
        // the button.
        click(page->findChild<QWidget*>(QStringLiteral("tab_%1").arg(index)));
    }
    static void save(QALUserSettingPageBase* page) { click(page->findChild<QWidget*>("saveButton")); }

    int closed = 0;
};

// Edits fields on two tabs and goes back: the page has to show the edits from its pending state
// while QALConfig still holds the old values.
TEST_F(SettingPage, EditsWaitForSaveAndSurviveTabChanges)
{
    auto* page = open();
    ASSERT_EQ(page->size(), QSize(904, 517));
    pick(find<QALSelectScrollBox>(page, "languageSelect"), qalIndex(QALLanguageType::englishUS));
    enter(find<QALInputBox>(page, "pageHeaderInput"), "Header");
    tab(page, qalIndex(QALSettingEnumType::unit));
    pick(find<QALSelectScrollBox>(page, "distanceUnitSelect"), qalIndex(QALDistanceUnitType::ft));
    // Every leak-rate unit, where the first generation offers four.
    EXPECT_EQ(find<QALSelectScrollBox>(page, "leakUnitSelect")->items().size(),
              qalEnumCount<QALLeakQLeakRateUnitType>());
    tab(page, qalIndex(QALSettingEnumType::system));
    EXPECT_EQ(find<QALSelectScrollBox>(page, "languageSelect")->currentItem(),
              qalLanguageDisplayName(QALLanguageType::englishUS));
    EXPECT_EQ(find<QALInputBox>(page, "pageHeaderInput")->text(), "Header");
    EXPECT_EQ(QALConfig::language().get(), QALLanguageType::chineseSimplified);
    EXPECT_EQ(QALConfig::pageHeader().get(), "");
    EXPECT_EQ(QALConfig::distanceUnit().get(), QALDistanceUnitType::m);

    // Closed without "保存": nothing was written.
    delete page;
    EXPECT_EQ(QALConfig::pageHeader().get(), "");
    EXPECT_EQ(QALConfig::distanceUnit().get(), QALDistanceUnitType::m);

    page = open();
    // The second page starts from QALConfig, so the header typed into the deleted page is gone.
    EXPECT_EQ(find<QALInputBox>(page, "pageHeaderInput")->text(), "");
    enter(find<QALInputBox>(page, "pageFooterInput"), "Footer");
    pick(find<QALSelectScrollBox>(page, "logoSelect"), 0);
    save(page);
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(QALConfig::pageFooter().get(), "Footer");
    EXPECT_TRUE(QALConfig::logoSwitch().get());
    // The work directory did not change, so the save finishes without a question.
    EXPECT_FALSE(QALOverlay::hasGroup(QALToastUtil::smallConfirmGroupKey));
}

// setText() on a QLineEdit does not emit editingFinished, so the text has not been handed over
// when save is clicked; the save has to take it from the field first.
TEST_F(SettingPage, AFieldBeingEditedIsTakenBySave)
{
    auto* page = open();
    auto* header = find<QALInputBox>(page, "pageHeaderInput");
    header->lineEdit()->setFocus();
    header->lineEdit()->setText("typed");
    save(page);
    EXPECT_EQ(QALConfig::pageHeader().get(), "typed");
}

// The reset is a pending edit like the others: the page shows the new language and logo at once,
// but the stored logo switch stays true until the save.
TEST_F(SettingPage, FactoryResetTouchesOnlyLanguageAndReportTexts)
{
    QALConfig::logoSwitch().set(true);
    QALConfig::pageHeader().set("h");
    auto* page = open();
    tab(page, qalIndex(QALSettingEnumType::unit));
    // A unit edited before the reset shows where the reset ends: ft is still pending afterwards,
    // and the save stores it.
    pick(find<QALSelectScrollBox>(page, "distanceUnitSelect"), qalIndex(QALDistanceUnitType::ft));
    tab(page, qalIndex(QALSettingEnumType::system));
    click(find(page, "resetButton"));
    EXPECT_EQ(find<QALSelectScrollBox>(page, "languageSelect")->currentItem(),
              qalLanguageDisplayName(QALLanguageType::useSystem));
    EXPECT_EQ(find<QALSelectScrollBox>(page, "logoSelect")->currentItem(), "否");
    EXPECT_EQ(page->state().distanceUnit, qalIndex(QALDistanceUnitType::ft));
    EXPECT_TRUE(QALConfig::logoSwitch().get());
    save(page);
    EXPECT_EQ(QALConfig::language().get(), QALLanguageType::useSystem);
    EXPECT_FALSE(QALConfig::logoSwitch().get());
    EXPECT_EQ(QALConfig::pageHeader().get(), "");
    EXPECT_EQ(QALConfig::distanceUnit().get(), QALDistanceUnitType::ft);
}

// The state keeps hours per year and the field shows them in the chosen unit with two decimals.
// 8761 / 12 is 730.083, shown as 730.08; taking that text back would give 730.08 * 12 = 8760.96,
// so unchanged text must leave the number alone.
TEST_F(SettingPage, WorkingHoursInTheChosenUnitWithoutDrift)
{
    QALConfig::workHour().set(8761);
    auto* page = open();
    tab(page, qalIndex(QALSettingEnumType::unit));
    EXPECT_EQ(find<QALInputBox>(page, "workHourInput")->text(), "8761.00");
    pick(find<QALSelectScrollBox>(page, "workHourUnitSelect"), 1);
    auto* hours = find<QALInputBox>(page, "workHourInput");
    EXPECT_EQ(hours->text(), "730.08");
    // Leaving the field with its own rounded text takes nothing.
    enter(hours, "730.08");
    EXPECT_DOUBLE_EQ(page->state().workHour, 8761);

    enter(find<QALInputBox>(page, "workHourInput"), ".");
    EXPECT_TRUE(toasts().contains("输入错误"));
    EXPECT_DOUBLE_EQ(page->state().workHour, 8761);
    EXPECT_EQ(find<QALInputBox>(page, "workHourInput")->text(), "730.08");
    enter(find<QALInputBox>(page, "workHourInput"), "800");
    // 800 * 12 = 9600 is more than the 8784 hours of a leap year, so the entry is refused.
    EXPECT_DOUBLE_EQ(page->state().workHour, 8761);

    // A field left by a change of tab is taken.
    auto* typing = find<QALInputBox>(page, "workHourInput");
    // Focus and setText() leave the edit unfinished, so the 2400 below, 200 * 12, comes from the
    // change of tab taking it.
    typing->lineEdit()->setFocus();
    typing->lineEdit()->setText("200");
    tab(page, qalIndex(QALSettingEnumType::system));
    EXPECT_DOUBLE_EQ(page->state().workHour, 2400);
    tab(page, qalIndex(QALSettingEnumType::unit));

    enter(find<QALInputBox>(page, "workHourInput"), "100");
    EXPECT_DOUBLE_EQ(page->state().workHour, 1200);
    // Pending 1200 and stored 8761 differ until the save, which writes the hours and their unit
    // together.
    EXPECT_DOUBLE_EQ(QALConfig::workHour().get(), 8761);
    save(page);
    EXPECT_DOUBLE_EQ(QALConfig::workHour().get(), 1200);
    EXPECT_EQ(QALConfig::gasWorkingHoursUnit().get(), QALScenarioSceneGasWorkingHoursUnitType::mouth);
}

// Gas prices are kept in USD and shown in the pending currency, so the expected texts follow from
// the pending rate and not from the stored one.
TEST_F(SettingPage, GasCardsKeepTheirEditsAndConvertWithPendingRates)
{
    auto* page = open();
    tab(page, qalIndex(QALSettingEnumType::gas));
    QWidget* air = find(page, "gasCard_air");
    QWidget* vacuum = find(page, "gasCard_vacuum");
    QWidget* o2 = find(page, "gasCard_o2");
    ASSERT_TRUE(air && vacuum && o2);
    // Which fields a card has depends on its gas: vacuum has an energy cost but no CO2 input, and
    // o2 has neither specific power nor energy cost. Cards share input names, so the search starts
    // at the card.
    EXPECT_NE(air->findChild<QWidget*>("co2Input"), nullptr);
    EXPECT_EQ(vacuum->findChild<QWidget*>("co2Input"), nullptr);
    EXPECT_NE(vacuum->findChild<QWidget*>("energyCostInput"), nullptr);
    EXPECT_EQ(o2->findChild<QWidget*>("specificPowerInput"), nullptr);
    EXPECT_EQ(o2->findChild<QWidget*>("energyCostInput"), nullptr);

    // 12 per minute is 0.20 per hour.
    pick(air->findChild<QALSelectScrollBox*>("specificPowerUnitSelect"), 1);
    // Fetched again after the pick, so that no pointer from before the change of unit is used.
    air = find(page, "gasCard_air");
    EXPECT_EQ(air->findChild<QALInputBox*>("specificPowerInput")->text(), "0.20");
    // The unit belongs to the page and not to one card: picked on the air card, it also turns
    // vacuum's 8 into 8 / 60 = 0.13.
    EXPECT_EQ(find(page, "gasCard_vacuum")->findChild<QALInputBox*>("specificPowerInput")->text(), "0.13");

    // 14.5 CNY at 7.25 per USD.
    enter(find(page, "gasCard_o2")->findChild<QALInputBox*>("gasPriceInput"), "14.5");
    // The state holds the amount in USD: 14.5 / 7.25 = 2.0.
    EXPECT_DOUBLE_EQ(page->state().gasConfig(Gas::o2).gasPrice, 2.0);
    pick(find<QALSelectScrollBox>(page, "gasTypeSelect"), qalIndex(Gas::n2));
    EXPECT_EQ(page->state().gasType, Gas::n2);
    EXPECT_DOUBLE_EQ(page->state().gasConfig(Gas::o2).gasPrice, 2.0);
    EXPECT_EQ(find(page, "gasCard_o2")->findChild<QALInputBox*>("gasPriceInput")->text(), "14.50");

    // A rate edited on the currency tab counts at once.
    tab(page, qalIndex(QALSettingEnumType::currency));
    // The USD price of 2.0 stays and its display follows the rate: 2.0 * 10 = 20.00. Typing 5 at
    // that rate then stores 5 / 10 = 0.5.
    enter(find<QALInputBox>(page, "rateInput"), "10");
    tab(page, qalIndex(QALSettingEnumType::gas));
    EXPECT_EQ(find(page, "gasCard_o2")->findChild<QALInputBox*>("gasPriceInput")->text(), "20.00");
    enter(find(page, "gasCard_o2")->findChild<QALInputBox*>("gasPriceInput"), "5");
    EXPECT_DOUBLE_EQ(page->state().gasConfig(Gas::o2).gasPrice, 0.5);
    enter(find(page, "gasCard_o2")->findChild<QALInputBox*>("gasPriceInput"), "1..");
    EXPECT_TRUE(toasts().contains("输入错误"));
    EXPECT_DOUBLE_EQ(page->state().gasConfig(Gas::o2).gasPrice, 0.5);

    // Nothing reached the stored list, which holds values of its own.
    EXPECT_DOUBLE_EQ(QALConfig::gasConfigList().get().at(qalIndex(Gas::o2)).gasPrice,
                     QALGasConfig::defaultFor(Gas::o2).gasPrice);
    // Destroying the page must not write either; the whole stored list is compared, not just o2.
    delete page;
    EXPECT_EQ(QALConfig::gasConfigList().get(), QALGasConfig::defaults());
}

// The button leaves a request in the pending state, and the records change in the save. The first
// half therefore closes the page without saving and expects air untouched; the second half repeats
// the steps and saves.
TEST_F(SettingPage, ApplyToAllWaitsForSave)
{
    auto air = addV1("a", Gas::air);
    auto* page = open();
    tab(page, qalIndex(QALSettingEnumType::gas));
    pick(find<QALSelectScrollBox>(page, "gasTypeSelect"), qalIndex(Gas::h2));
    click(find(page, "applyAllButton"));
    EXPECT_EQ(air->gasType.get(), Gas::air);
    delete page;
    EXPECT_EQ(air->gasType.get(), Gas::air);
    EXPECT_FALSE(air->isModified);

    page = open();
    tab(page, qalIndex(QALSettingEnumType::gas));
    pick(find<QALSelectScrollBox>(page, "gasTypeSelect"), qalIndex(Gas::h2));
    click(find(page, "applyAllButton"));
    save(page);
    EXPECT_EQ(air->gasType.get(), Gas::h2);
    // The new type brings its own price; a type written alone would leave the record with air's
    // price.
    EXPECT_DOUBLE_EQ(air->gasPrice.get(), QALGasConfig::defaultFor(Gas::h2).gasPrice);
    EXPECT_EQ(QALConfig::gasType().get(), Gas::h2);
}

// The rates live in one pending list, and the select decides which of them the input edits.
TEST_F(SettingPage, RatesOneCurrencyAtATime)
{
    // Five entries stand for a stored list that is shorter than the list of currencies.
    QList<double> shortList = qalDefaultCurrencyRates().mid(0, 5);
    QALConfig::currencyList().set(shortList);
    auto* page = open();
    tab(page, qalIndex(QALSettingEnumType::currency));
    EXPECT_EQ(find<QALSelectScrollBox>(page, "currencySelect")->currentItem(), "CNY ¥");
    EXPECT_EQ(find<QALInputBox>(page, "rateInput")->text(), "7.25");
    // Converting back to USD divides by the rate, so zero is refused and the field shows 7.25
    // again.
    enter(find<QALInputBox>(page, "rateInput"), "0");
    EXPECT_TRUE(toasts().contains("输入错误"));
    EXPECT_EQ(find<QALInputBox>(page, "rateInput")->text(), "7.25");

    pick(find<QALSelectScrollBox>(page, "currencySelect"), qalIndex(Currency::eur));
    EXPECT_EQ(find<QALInputBox>(page, "rateInput")->text(), "0.92");
    // Four decimals must survive; rounding to two, as for prices, would turn 0.0123 into 0.01.
    enter(find<QALInputBox>(page, "rateInput"), "0.0123");
    pick(find<QALSelectScrollBox>(page, "currencySelect"), qalIndex(Currency::rmb));
    enter(find<QALInputBox>(page, "rateInput"), "7");
    pick(find<QALSelectScrollBox>(page, "currencySelect"), qalIndex(Currency::eur));
    EXPECT_EQ(find<QALInputBox>(page, "rateInput")->text(), "0.0123");
    pick(find<QALSelectScrollBox>(page, "currencySelect"), qalIndex(Currency::usd));
    // The rates are counted against USD, so its own rate cannot be edited.
    EXPECT_TRUE(find<QALInputBox>(page, "rateInput")->lineEdit()->isReadOnly());
    EXPECT_EQ(QALConfig::currencyList().get(), shortList);

    save(page);
    const QList<double> saved = QALConfig::currencyList().get();
    ASSERT_EQ(saved.size(), 19);
    EXPECT_DOUBLE_EQ(saved.at(qalIndex(Currency::rmb)), 7.0);
    EXPECT_DOUBLE_EQ(saved.at(qalIndex(Currency::eur)), 0.0123);
    // Index 18 was missing from the short list, so its 5.44 was filled in from the default rates.
    EXPECT_DOUBLE_EQ(saved.at(18), 5.44);
    // The select on this tab also decides which currency is saved, and usd was picked last.
    EXPECT_EQ(QALConfig::currency().get(), Currency::usd);
}

// The picked path stays pending until the save, which asks before it switches folders, clears the
// imported records and empties the old folder.
TEST_F(SettingPage, WorkdirChangeAsksCleansOnlyOurFolderAndKeepsTheUsers)
{
    // One file inside the work folder and one of the user's outside it show whether the cleanup
    // stays within the work folder.
    ASSERT_TRUE(testsupport::writeFile(work() + "/records/x/info.json", "{}"));
    ASSERT_TRUE(testsupport::writeFile(dir.file("docs/letter.txt"), "mine"));
    auto record = addV1("a", Gas::air);
    auto* page = open();
    auto* field = find<QALInputBox>(page, "workdirField");
    EXPECT_TRUE(field->lineEdit()->isReadOnly());
    EXPECT_EQ(field->text(), work());

    // A cancelled dialog changes nothing.
    click(find(page, "workdirPickButton"));
    EXPECT_EQ(dialogs->asked, 1);
    EXPECT_EQ(page->state().chosenWorkdir, work());

    // docs already holds a user's file, so the page chooses a subfolder in it instead of docs
    // itself.
    dialogs->nextDirectory = dir.file("docs");
    click(find(page, "workdirPickButton"));
    const QString next = dir.file("docs/TarvikWork");
    EXPECT_EQ(page->state().chosenWorkdir, next);
    EXPECT_EQ(find<QALInputBox>(page, "workdirField")->text(), next);

    save(page);
    ASSERT_TRUE(questionTexts().contains("切换工作目录会清空当前工作区，\n是否继续?"));
    // Answering no keeps the page and its pending folder, so the next save asks again without a
    // new pick.
    click(questionButton("no"));
    EXPECT_EQ(closed, 0);
    EXPECT_EQ(QALConfig::workdirPath().get(), work());
    save(page);
    ASSERT_NE(questionButton("yes"), nullptr);
    click(questionButton("yes"));

    EXPECT_EQ(closed, 1);
    EXPECT_EQ(QALConfig::workdirPath().get(), next);
    // The subfolder did not exist before; the switch has created it and marked it as owned.
    EXPECT_TRUE(isOwnedDirectory(next));
    EXPECT_EQ(v1->importedLength(), 0);
    EXPECT_TRUE(QFile::exists(dir.file("docs/letter.txt")));
    // The old folder is emptied, not removed: the user may have chosen it.
    EXPECT_TRUE(isOwnedDirectory(work()));
    EXPECT_FALSE(QFile::exists(work() + "/records"));
}

TEST_F(SettingPage, UnusableFoldersAreRefused)
{
    // Both candidates are taken here: full holds a user's file, and so does the subfolder that
    // would be used in its place.
    ASSERT_TRUE(testsupport::writeFile(dir.file("full/a.txt"), "mine"));
    ASSERT_TRUE(testsupport::writeFile(dir.file("full/TarvikWork/b.txt"), "mine"));
    auto* page = open();
    // The second folder lies inside the current work directory. A change empties that directory,
    // and the new folder would go with it.
    for (const QString& folder : {dir.file("full"), work() + "/inside"}) {
        dialogs->nextDirectory = folder;
        click(find(page, "workdirPickButton"));
        EXPECT_TRUE(toasts().contains("该文件夹不能用作工作目录")) << folder.toStdString();
        EXPECT_EQ(page->state().chosenWorkdir, work());
    }
    // The same folder spelt another way is no change.
    dialogs->nextDirectory = work() + "/";
    // If the trailing slash counted as another folder, the save would ask and then clear the
    // workspace for nothing.
    click(find(page, "workdirPickButton"));
    save(page);
    EXPECT_FALSE(QALOverlay::hasGroup(QALToastUtil::smallConfirmGroupKey));
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(QALConfig::workdirPath().get(), work());
}

// Two questions follow each other: the first is about clearing the workspace, the second about
// saving the modified record. The switch waits for both answers.
TEST_F(SettingPage, ModifiedRecordsAreOfferedBeforeTheWorkspaceGoes)
{
    auto record = addV1("a", Gas::air);
    record->isModified = true;
    auto* page = open();
    dialogs->nextDirectory = dir.file("other");
    click(find(page, "workdirPickButton"));
    save(page);
    click(questionButton("yes"));
    ASSERT_TRUE(questionTexts().contains("数据文件已经修改,是否需要保存?"));
    // Closing that question abandons the change.
    click(questionButton("close"));
    EXPECT_FALSE(QALOverlay::hasGroup(QALToastUtil::smallConfirmGroupKey));
    EXPECT_EQ(v1->importedLength(), 1);
    EXPECT_EQ(QALConfig::workdirPath().get(), work());
    EXPECT_EQ(closed, 0);

    // "否" drops the edits and goes on.
    save(page);
    // The abandoned change is still pending, so both questions return without another pick.
    click(questionButton("yes"));
    click(questionButton("no"));
    EXPECT_EQ(v1->importedLength(), 0);
    EXPECT_EQ(QALConfig::workdirPath().get(), dir.file("other"));
    EXPECT_EQ(closed, 1);
}

TEST_F(SettingPage, AFailedCleanupIsReportedAfterTheChange)
{
    // workdirCleaner() gives access to a function shared by the pages. The original is kept and
    // put back, or later tests would run with the failing one.
    auto saved = QALUserSettingPageBase::workdirCleaner();
    QALUserSettingPageBase::workdirCleaner() = [](const QString&) { return false; };
    auto* page = open();
    dialogs->nextDirectory = dir.file("other");
    click(find(page, "workdirPickButton"));
    save(page);
    click(questionButton("yes"));
    // Restored before the checks, because a failed ASSERT leaves the test at once and skips what
    // follows it.
    QALUserSettingPageBase::workdirCleaner() = saved;
    // A failed cleanup does not undo the new path or keep the page open.
    EXPECT_EQ(QALConfig::workdirPath().get(), dir.file("other"));
    EXPECT_EQ(closed, 1);
    ASSERT_FALSE(toasts().isEmpty());
    // The toast ends with the old folder, the one that was not emptied.
    EXPECT_TRUE(toasts().last().endsWith(": " + work()));
}

// Currency and CO2 coefficient are pending together: the first half drops both by deleting the
// page, the second half saves both.
TEST_F(SettingPage, FirstGenerationSavesCurrencyLabelAndCoefficientTogether)
{
    // Stored in advance and not edited later, so the save has to keep ccm although the select
    // lists four units and not the whole enum.
    QALConfig::gasLeakageUnit().set(QALLeakQLeakRateUnitType::ccm);
    auto gas = addV0("g", QALScenarioSceneModeType::gas);
    auto* page = open<QALUserSettingPageV0>();
    EXPECT_EQ(page->findChildren<QALElevatedButton*>(QRegularExpression("^tab_")).size(), 2);
    tab(page, qalIndex(QALSettingEnumTypeV0::unit));
    auto* leak = find<QALSelectScrollBox>(page, "leakUnitSelect");
    EXPECT_EQ(leak->items().size(), 4);
    EXPECT_EQ(leak->currentItem(), "CCM");
    // Searched directly, because find() would fail the test on the null expected here.
    EXPECT_EQ(page->tabContent()->findChild<QWidget*>("workHourInput"), nullptr);

    pick(find<QALSelectScrollBox>(page, "currencyUnitSelect"), qalIndex(Currency::eur));
    enter(find<QALInputBox>(page, "co2Input"), "1..");
    EXPECT_TRUE(toasts().contains("输入错误"));
    enter(find<QALInputBox>(page, "co2Input"), "1.5");
    EXPECT_EQ(QALConfig::currencyLabel().get(), "CNY ¥");
    EXPECT_DOUBLE_EQ(QALConfig::gasCo2Coefficient().get(), 0.6);
    delete page;
    EXPECT_EQ(QALConfig::currencyLabel().get(), "CNY ¥");
    EXPECT_DOUBLE_EQ(QALConfig::gasCo2Coefficient().get(), 0.6);

    page = open<QALUserSettingPageV0>();
    tab(page, qalIndex(QALSettingEnumTypeV0::unit));
    pick(find<QALSelectScrollBox>(page, "currencyUnitSelect"), qalIndex(Currency::eur));
    enter(find<QALInputBox>(page, "co2Input"), "1.5");
    save(page);
    const QString eur = QALUserSettingModel::currencyText(qalIndex(Currency::eur));
    EXPECT_EQ(QALConfig::currencyLabel().get(), eur);
    EXPECT_EQ(QALConfig::currency().get(), Currency::eur);
    EXPECT_DOUBLE_EQ(QALConfig::gasCo2Coefficient().get(), 1.5);
    EXPECT_EQ(QALConfig::gasLeakageUnit().get(), QALLeakQLeakRateUnitType::ccm);
    // The record's amounts stay in its camera's currency.
    EXPECT_EQ(gas->currencyLabel.get(), QStringLiteral("$"));
}

// One dialog serves both generations; the analysis type stored before it opens decides which page
// it holds.
TEST_F(SettingPage, TheMenuOpensThePageOfTheGenerationInUse)
{
    for (QALAnalysisType type : {QALAnalysisType::v1, QALAnalysisType::v0}) {
        QALConfig::analysisType().set(type);
        QALSettingDialog::open();
        flush();
        const auto windows = QALOverlay::groupContents("settingDialog");
        ASSERT_EQ(windows.size(), 1);
        const bool v0Page = windows.first()->findChild<QALUserSettingPageV0*>() != nullptr;
        const bool v1Page = windows.first()->findChild<QALUserSettingPage*>() != nullptr;
        EXPECT_EQ(v0Page, type == QALAnalysisType::v0);
        EXPECT_EQ(v1Page, type == QALAnalysisType::v1);
        // Save closes the window.
        click(windows.first()->findChild<QWidget*>("saveButton"));
        EXPECT_FALSE(QALOverlay::hasGroup("settingDialog"));
    }
}

// A switch of the language while the window is open lays the open tab out
// again: a longer "应用全部" takes its room from the gas select, and the row
// stays within the window, with no sideways scrolling.
TEST_F(SettingPage, OpenTabMakesRoomForALongerTranslation)
{
    auto* page = open();
    tab(page, qalIndex(QALSettingEnumType::gas));
    // This one text changes and the others pass through, so the new width comes from this button
    // alone.
    qalSetTranslator([](const QString& s) { return s == "应用全部" ? QStringLiteral("Auf alle anwenden") : s; });
    // qalSetTranslator() is given a function and not a QTranslator, so the test sends the
    // LanguageChange event to the page itself.
    QEvent change(QEvent::LanguageChange);
    QApplication::sendEvent(page, &change);
    flush();
    auto* button = find<QALElevatedButton>(page, "applyAllButton");
    auto* select = find<QALSelectScrollBox>(page, "gasTypeSelect");
    ASSERT_TRUE(button && select);
    EXPECT_FALSE(button->isElided());
    EXPECT_GT(button->width(), 116);
    // The sum stays at 754 + 116 = 870, so what the button gains the select loses: a button of 150
    // leaves it 720.
    EXPECT_EQ(select->width() + button->width(), 754 + 116);
    QWidget* viewport = page->tabContent()->parentWidget();
    // QRect::right() is left + width - 1, so the last column inside the viewport is
    // viewport->width() - 1.
    EXPECT_LE(QRect(button->mapTo(viewport, QPoint(0, 0)), button->size()).right(), viewport->width() - 1);
    // The translator is shared by the whole process, so it is cleared for the tests that follow.
    qalSetTranslator({});
}

// The three places that save the modified records (the title bar's close,
// the settings' change of the work directory, the report's tool bar) tell a
// failed save in the same words, translated alike, and log it alike.
TEST_F(SettingPage, SaveFailuresAreToldAlikeWherever)
{
    // Every translated piece is marked, so a text translated another way shows.
    qalSetTranslator([](const QString& s) { return QStringLiteral("<") + s + QStringLiteral(">"); });
    testsupport::TempDir logs;
    QStringList logLines;
    // Log files go to a temporary folder, and the sink collects the lines for comparison.
    QALLoggerManager::setLogsDir(logs.path());
    QALLoggerManager::setConsoleSink([&](const QString& line) { logLines << line; });
    // A first-generation record whose folder is gone: its save fails, every time.
    auto bad = addV0("bad", QALScenarioSceneModeType::base);
    // Marked as modified so that all three paths find something to save.
    bad->isModified = true;
    QWidget closing;
    closing.show();

    const std::pair<const char*, std::function<void()>> paths[] = {
        {"title bar",
         [&] {
             // The close asks about saving first; as the save fails, the window has to stay open,
             // which is checked at the end.
             QALAPPBarTitleWidget::requestClose(&closing, true);
             click(questionButton("yes"));
         }},
        {"settings",
         [&] {
             auto* page = open<QALUserSettingPageV0>();
             dialogs->nextDirectory = dir.file("other");
             click(page->findChild<QWidget*>("workdirPickButton"));
             save(page);
             // The first yes accepts clearing the workspace, the second asks for the modified
             // record to be saved.
             click(questionButton("yes"));
             click(questionButton("yes"));
         }},
        {"tool bar", [&] { QALReportToolBar::_saveButtonClick(true); }},
    };
    QStringList shown;
    QStringList logged;
    for (const auto& [name, run] : paths) {
        // Toasts of the path before are removed, or the count of one below would include them.
        QALOverlay::removeGroup(QALToastUtil::toastGroupKey, false);
        flush();
        logLines.clear();
        run();
        ASSERT_TRUE(testsupport::waitFor([] { return QALOverlay::groupSize(QALToastUtil::toastGroupKey) > 0; }))
            << name;
        ASSERT_EQ(QALOverlay::groupSize(QALToastUtil::toastGroupKey), 1) << name;
        shown << QALOverlay::groupContents(QALToastUtil::toastGroupKey).first()->findChild<QALText*>()->text();
        QStringList failures;
        // Lines are cut to start at the failure words, so whatever a log line has in front of them
        // stays out of the comparison.
        for (const QString& line : logLines)
            if (line.contains(QStringLiteral("保存失败")))
                failures << line.mid(line.indexOf(QStringLiteral("保存失败")));
        ASSERT_EQ(failures.size(), 1) << name << ": " << logLines.join('\n').toStdString();
        logged << failures.first();
        // A failed save must keep the flag, or the edits would pass for saved; the next path also
        // needs it to try again.
        EXPECT_TRUE(bad->isModified) << name;
    }
    // The sink refers to the local logLines, so it has to be gone before the test returns.
    QALLoggerManager::setConsoleSink({});
    QALLoggerManager::setLogsDir(QString());
    qalSetTranslator({});

    EXPECT_TRUE(closing.isVisible());
    // The marks enclose the fixed words and not the record's name, so the name is added after the
    // translation.
    EXPECT_TRUE(shown[0].contains("<保存失败：>bad")) << shown[0].toStdString();
    EXPECT_EQ(shown[1], shown[0]);
    EXPECT_EQ(shown[2], shown[0]);
    EXPECT_TRUE(logged[0].contains("bad")) << logged[0].toStdString();
    EXPECT_EQ(logged[1], logged[0]);
    EXPECT_EQ(logged[2], logged[0]);
}
