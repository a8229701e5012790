/*
 * Checks the report pages by drawing them without a visible window and comparing their texts,
 * sizes and state with the records behind them. The contents tests put records into a data
 * controller, select and paginate them, then read the built blocks either directly or through a
 * page widget. The cover, card and detail page tests drive the real widgets with keys and direct
 * calls, and look at what reaches the record or the settings. The settings, factories and hooks
 * are shared by the whole process, so a test sets the values its expected texts depend on, and
 * several put the old ones back. Widget changes can arrive through posted events, which is why
 * event processing stands between many a change and its check.
 */
#include "cfg/qal_config.h"
#include "data/qal_data_controller.h"
#include "data/qal_data_controller_v0.h"
#include "devices/imager/data/v0/qal_data_image_v0.h"
#include "pages/workpage/report/card/qal_acoustics_imager_card.h"
#include "pages/workpage/report/card/qal_report_base_info_card.h"
#include "pages/workpage/report/card/qal_sound_max_db_select_box.h"
#include "pages/workpage/report/card/qal_image_infrared_card.h"
#include "pages/workpage/report/card/qal_result_card.h"
#include "pages/workpage/report/page/qal_acoustics_info_page.h"
#include "pages/workpage/report/page/qal_image_infrared_v1_table_page.h"
#include "pages/workpage/report/page/qal_infrared_info_page.h"
#include "pages/workpage/report/page/qal_valve_info_page.h"
#include "pages/workpage/report/style/qal_data_card_style.h"
#include "pages/workpage/report/style/qal_report_style.h"
#include "pages/workpage/report/style/qal_table_card_style.h"
#include "pages/workpage/report/page/qal_contents_model.h"
#include "pages/workpage/report/page/qal_image_content_page.h"
#include "pages/workpage/report/page/qal_report_home_page.h"
#include "utils/custom_toast/qal_overlay.h"
#include "utils/widget/qal_input_box.h"
#include "utils/widget/qal_select_scroll_box.h"

#include "page_fixture.h"
#include "testsupport/qt_wait.h"
#include "testsupport/temp_dir.h"

#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The area a page is drawn in, worked out from whole-page sizes less fixed amounts: 1358 by 1963
// pixels.
constexpr QSize kBody(1470 - 112, 2079 - 56 - 56 - 4);

// Showing the widget, though not on screen, makes it go through its layout and polish, and
// processing events lets posted layout requests finish before the picture is taken. The image is
// filled first because a new QImage holds undefined pixels, which would show wherever the widget
// paints nothing.
QImage renderOffscreen(QWidget& w, QSize size = kBody)
{
    w.resize(size);
    w.setAttribute(Qt::WA_DontShowOnScreen);
    w.show();
    QCoreApplication::processEvents();
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::white);
    w.render(&image);
    return image;
}

using RecordPtr = std::shared_ptr<QALDataImageV1>;

// Ownership moves from the fixture's pointer to a shared one, since the controller's map and the
// test both hold the record. The scene is set here because Centre::add files the record under the
// scene it has at that moment.
RecordPtr record(const QString& name, QALScenarioSceneModeType scene)
{
    RecordPtr r(bareRecord(name).release());
    r->scenarioMode.set(scene);
    return r;
}

// A data centre holding the records, all selected, paginated as the
// controller does.
struct Centre {
    QALDataController c;
    // The file name is the key in the map as well as in the selection, so records added to one
    // centre need different names.
    void add(const RecordPtr& r)
    {
        c.importedDataMap.update([&](auto& map) { map.insert(r->fileName, r); });
        c.selectedDataList.addScenarioSceneModeKey(r->scenarioMode(), r->fileName);
    }
    // Call this after the last add: the counts are taken here, and a record added later is not in
    // the pages already set. The array is indexed by the scene's integer value, 0 to 5, the order
    // qalPaginateContents is given them in.
    void paginate()
    {
        c.selectedDataList.updateOrderedList(true);
        std::array<int, 6> counts{};
        for (int s = 0; s < 6; ++s)
            counts[s] = int(c.selectedDataList.sceneList(QALScenarioSceneModeType(s))().size());
        c.contentsPages.set(qalPaginateContents(counts));
    }
    // The page index that build expects as its third argument; tests without gas records pass -1
    // instead.
    int gasPage() const { return c.getGasSum().gasPageIndex; }
};

} // namespace

TEST(ContentsPages, BlocksRowsAndTotalsFollowTheRecords)
{
    // The unit and currency appear in the expected texts, so they are fixed here rather than taken
    // from whatever an earlier test left.
    QALConfig::gasLeakageUnit().set(QALLeakQLeakRateUnitType::milliliterPerSeconds);
    QALConfig::currency().set(QALScenarioSceneGasCurrencyType::usd);
    Centre centre;
    auto base = record("B1", QALScenarioSceneModeType::base);
    auto power = record("P1", QALScenarioSceneModeType::power);
    auto air = record("G1", QALScenarioSceneModeType::gas);
    auto o2 = record("G2", QALScenarioSceneModeType::gas);
    // G2 gets another gas type so that its own emission cell shows a dash, while its 5 kg still
    // count in the total: 10 + 5 gives the 15.00 kg expected below.
    o2->gasType.set(QALScenarioSceneGasType(1));
    air->co2Emission.set(10);
    o2->co2Emission.set(5);
    air->economicLoss.set(2);
    for (const auto& r : {base, power, air, o2})
        centre.add(r);
    centre.paginate();
    // These values are set after pagination on purpose, as build reads the record's fields when it
    // is called. The selected index counts from 1, so 2 picks the second peak, 85.25, shown with
    // one decimal as 85.3 dB.
    base->multiPoints.set(QALScenarioMultiPointType::two);
    setPeaks(*base, {peakAt(90), peakAt(85.25)});
    base->selectedPointIndex.set(2);

    QList<QALContentsBlockModel> page = qal_contents::build(centre.c, 0, centre.gasPage());
    // One block for each scene in use: base, power, then gas. The size is asserted, not just
    // expected, because the lines below index into the list.
    ASSERT_EQ(page.size(), 3);
    EXPECT_TRUE(page[0].totals.isEmpty());
    EXPECT_EQ(page[0].rows[0][3], QStringLiteral("85.3 dB"));
    EXPECT_EQ(page[1].header.size(), 7);
    ASSERT_EQ(page[2].rows.size(), 2);
    EXPECT_TRUE(page[2].rows[1][6].startsWith(QStringLiteral("- kg"))); // not air or vacuum
    ASSERT_EQ(page[2].totals.size(), 1);
    ASSERT_EQ(page[2].totals[0].size(), 7);
    EXPECT_TRUE(page[2].totals[0][6].startsWith(QStringLiteral("15.00 kg")));
    EXPECT_TRUE(page[2].totals[0][5].startsWith(QStringLiteral("2.00$")));
    // A record edited after the page was built shows in cells and totals.
    air->economicLoss.set(4);
    // The returned list is a snapshot, so it has to be built again to see the edit. G2 has no loss
    // set, so the row and the total both go from 2.00 to 4.00.
    page = qal_contents::build(centre.c, 0, centre.gasPage());
    EXPECT_TRUE(page[2].rows[0][5].startsWith(QStringLiteral("4.00$")));
    EXPECT_TRUE(page[2].totals[0][5].startsWith(QStringLiteral("4.00$")));

    QALImageContentPage widget(0, centre.c.getGasSum(), &centre.c);
    const QImage shot = renderOffscreen(widget);
    EXPECT_FALSE(shot.isNull());
    // Hovering a data row highlights only that row.
    const auto boxes = widget.rowBoxes();
    // Block 1, row 0 is the power record. The box names row and block separately, while hoveredRow
    // gives the pair as block first, then row.
    const auto row = std::find_if(boxes.begin(), boxes.end(), [](const auto& b) { return b.row == 0 && b.block == 1; });
    ASSERT_NE(row, boxes.end());
    QTest::mouseMove(&widget, row->rect.center());
    // The event is also sent straight to the widget, so the hover handling runs at once and does
    // not depend on the platform delivering cursor moves to an off-screen window.
    QMouseEvent move(QEvent::MouseMove, row->rect.center(), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &move);
    EXPECT_EQ(widget.hoveredRow(), qMakePair(1, 0));
}

// A first-generation loss is in the currency of its record: the contents
// row and the total carry the record's label, as its test data card does,
// not the settings' label.
TEST(ContentsPages, FirstGenerationLossesCarryTheRecordsCurrency)
{
    // The label in the settings differs from the record's, so the text of the cell tells which of
    // the two was used.
    QALConfig::currencyLabel().set(QStringLiteral("CNY ¥"));
    QALDataControllerV0 c;
    // The paths point nowhere: the contents table is built from the record's fields, and no
    // picture has to exist.
    auto r = std::make_shared<QALDataImageV0>(QStringLiteral("G0"), QStringLiteral("/nonexistent/G0"),
                                              QStringLiteral("/nonexistent/G0"), QALDeviceType::firstGeneration,
                                              QALDataFileType::image);
    r->scenarioMode.set(QALScenarioSceneModeType::gas);
    r->currencyLabel.set(QStringLiteral("USD $"));
    r->economicLoss.set(3);
    c.importedDataMap.update([&](auto& map) { map.insert(r->fileName, r); });
    c.selectedDataList.addScenarioSceneModeKey(r->scenarioMode(), r->fileName);
    c.selectedDataList.updateOrderedList(true);
    // Pagination done by hand, as Centre wraps the other controller type: one gas record, zero for
    // the other scenes.
    std::array<int, 6> counts{};
    counts[int(QALScenarioSceneModeType::gas)] = 1;
    c.contentsPages.set(qalPaginateContents(counts));
    const QList<QALContentsBlockModel> page = qal_contents::buildV0(c, 0, c.getGasSum().gasPageIndex);
    ASSERT_EQ(page.size(), 1);
    ASSERT_EQ(page[0].rows.size(), 1);
    // The amount has two decimals and is followed directly by the label. In this table the loss is
    // in column 4, whereas the table of the newer records has it in column 5.
    EXPECT_TRUE(page[0].rows[0][4].startsWith(QStringLiteral("3.00USD $"))) << page[0].rows[0][4].toStdString();
    ASSERT_EQ(page[0].totals.size(), 1);
    EXPECT_TRUE(page[0].totals[0][4].startsWith(QStringLiteral("3.00USD $"))) << page[0].totals[0][4].toStdString();
}

namespace {

// Counts the paint events that reach one widget. As an event filter it sees them before the widget
// does, so the widget needs no change to be watched.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* w) { w->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            ++paints;
        // Returning false passes the event on; true would swallow it and the page would never
        // paint.
        return false;
    }
};

// Paints pending for `page` are done; counting starts afresh.
void settle(PaintCounter& counter)
{
    // Paints left over from the previous step are delivered before the reset, otherwise they would
    // be counted as a reaction to the next change.
    QCoreApplication::processEvents();
    counter.paints = 0;
}

// A contents page made before its record was selected shows the record and
// repaints when a field it shows changes, or a setting its cells follow.
template <class Page, class Controller, class Record, class ChangeSetting>
void expectPageFollows(const std::shared_ptr<Record>& r, ChangeSetting changeSetting)
{
    // The controller is declared before the page, which keeps a pointer to it, so it is destroyed
    // after the page.
    Controller c;
    Page page(0, c.getGasSum(), &c);
    // The first paint, of an empty page, happens before the counter is installed and so is not
    // counted.
    renderOffscreen(page);
    PaintCounter counter(&page);

    c.importedDataMap.update([&](auto& map) { map.insert(r->fileName, r); });
    c.selectedDataList.addScenarioSceneModeKey(r->scenarioMode(), r->fileName);
    c.selectedDataList.updateOrderedList(true);
    std::array<int, 6> counts{};
    counts[int(r->scenarioMode())] = 1;
    c.contentsPages.set(qalPaginateContents(counts));
    // Repaint requests wait in the event loop, so the count can be read only after the events are
    // processed.
    QCoreApplication::processEvents();
    EXPECT_GT(counter.paints, 0);
    ASSERT_EQ(page.model().size(), 1);
    // value() gives an empty default when a row or cell is missing, so a page that did not follow
    // fails the comparison instead of reading out of range.
    EXPECT_EQ(page.model()[0].rows.value(0).value(0), r->showName());

    settle(counter);
    // The record was selected after the page was made, so this passes only if the page began to
    // follow the record's fields at that later time.
    r->showName.set(QStringLiteral("renamed"));
    QCoreApplication::processEvents();
    EXPECT_GT(counter.paints, 0);
    EXPECT_EQ(page.model()[0].rows.value(0).value(0), QStringLiteral("renamed"));

    settle(counter);
    // The callback has to give the setting a value different from the current one, or there would
    // be no change to repaint for.
    changeSetting();
    QCoreApplication::processEvents();
    EXPECT_GT(counter.paints, 0);
}

} // namespace

TEST(ContentsPages, PagesFollowRecordsSelectedLaterAndTheirSettings)
{
    // The unit is shared with the other tests, so its value is kept and put back after the check.
    const QALLeakQPressureUnitType pressure = QALConfig::gasPressureUnit().get();
    // The new unit is chosen from the current one: 0 becomes 1, and anything else becomes 0. The
    // setting therefore changes whatever value the test started with.
    expectPageFollows<QALImageContentPage, QALDataController>(record("B1", QALScenarioSceneModeType::base), [] {
        QALConfig::gasPressureUnit().set(QALConfig::gasPressureUnit().get() == QALLeakQPressureUnitType(0)
                                             ? QALLeakQPressureUnitType(1)
                                             : QALLeakQPressureUnitType(0));
    });
    QALConfig::gasPressureUnit().set(pressure);

    const QALLeakQLeakRateUnitType leak = QALConfig::gasLeakageUnit().get();
    auto r0 = std::make_shared<QALDataImageV0>(QStringLiteral("B0"), QStringLiteral("/nonexistent/B0"),
                                               QStringLiteral("/nonexistent/B0"), QALDeviceType::firstGeneration,
                                               QALDataFileType::image);
    // The same check for the first-generation page and controller. The leakage unit is toggled
    // this time, in the same way, and restored below.
    expectPageFollows<QALImageContentPageV0, QALDataControllerV0>(r0, [] {
        QALConfig::gasLeakageUnit().set(QALConfig::gasLeakageUnit().get() == QALLeakQLeakRateUnitType(0)
                                            ? QALLeakQLeakRateUnitType(1)
                                            : QALLeakQLeakRateUnitType(0));
    });
    QALConfig::gasLeakageUnit().set(leak);
}

TEST(ContentsPages, FormattersAndPagination)
{
    QALConfig::gasLeakageUnit().set(QALLeakQLeakRateUnitType::milliliterPerSeconds);
    // Large rates are scaled with two decimals kept: 1234.5 / 1000 is 1.2345, shown as 1.23K, and
    // 2.5e6 becomes 2.50M.
    EXPECT_EQ(qal_contents::leakTotalCell(1234.5), QStringLiteral("1.23K mL/s"));
    EXPECT_EQ(qal_contents::leakTotalCell(2.5e6), QStringLiteral("2.50M mL/s"));
    // An emission total of zero is shown as a dash, not as 0.00.
    EXPECT_TRUE(qal_contents::co2TotalCell(0).startsWith(QStringLiteral("- kg")));
    QALConfig::gasPressureUnit().set(QALLeakQPressureUnitType::kpa);
    EXPECT_TRUE(qal_contents::valvePressureCell(12.34).startsWith(QStringLiteral("12.3")));

    Centre centre;
    // The names are padded to two digits, B00 to B31, so sorting by text and by number gives the
    // same order. With 32 records, 31 rows fill the first page and one is left for the second.
    for (int i = 0; i < 32; ++i)
        centre.add(record(QStringLiteral("B%1").arg(i, 2, 10, QLatin1Char('0')), QALScenarioSceneModeType::base));
    centre.paginate();
    ASSERT_EQ(centre.c.contentsPages().size(), 2);
    EXPECT_EQ(qal_contents::build(centre.c, 0, -1)[0].rows.size(), 31);
    const auto second = qal_contents::build(centre.c, 1, -1);
    ASSERT_EQ(second.size(), 1);
    EXPECT_EQ(second[0].rows.size(), 1);

    // A block reaching past the ordered list keeps its title only.
    centre.c.contentsPages.set({{QALContentsInfo{QALScenarioSceneModeType::base, 30, 5}}});
    // The ordered list has 32 entries, and 30 + 5 reaches 35, so the block cannot be filled. It
    // must still come back as a block, but with its table switched off.
    const auto broken = qal_contents::build(centre.c, 0, -1);
    ASSERT_EQ(broken.size(), 1);
    EXPECT_FALSE(broken[0].tableShown);

    Centre meters;
    meters.add(record("S1", QALScenarioSceneModeType::soundLevelMeter));
    meters.paginate();
    const auto slm = qal_contents::build(meters.c, 0, -1);
    // Sound level meter records also get a block, though one without a table header.
    ASSERT_EQ(slm.size(), 1);
    EXPECT_TRUE(slm[0].header.isEmpty());
}

// The cover's boxes of several lines show their hints while empty (the
// title's in its own 32 px bold), as the one-line boxes do.
TEST(CoverPage, EmptyBoxesShowTheirHints)
{
    // The title and the suggestion are emptied first, since their hints show only while there is
    // no text.
    QALConfig::reportTitle().set({});
    QALConfig::suggestion().set({});
    QALReportHomePage page;
    renderOffscreen(page);
    EXPECT_EQ(page.titleBox()->textEdit()->font().pixelSize(), 32);
    EXPECT_TRUE(page.titleBox()->textEdit()->font().bold());
    for (QALInputBox* box : {page.titleBox(), page.suggestionBox(), page.companyBox()}) {
        // Boxes of several lines draw their text on the viewport of the text edit; a one-line box
        // has no text edit, so its editor is grabbed itself.
        QWidget* editor = box->textEdit() ? box->textEdit()->viewport() : box->editor();
        const QImage shot = editor->grab().toImage();
        int inked = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                inked += qGray(shot.pixel(x, y)) < 235;
        EXPECT_GT(inked, 20) << box->editor()->metaObject()->className();
    }
}

TEST(CoverPage, LogoRulesAndFlows)
{
    // Test mode sends the standard locations to separate test folders, so the logo copied below
    // does not land in the user's own data.
    QStandardPaths::setTestModeEnabled(true);
    testsupport::TempDir dir;
    const QString png = dir.file("logo.png");
    QImage(40, 20, QImage::Format_RGB32).save(png);
    // An empty path and the built-in path both mean the built-in logo, an existing file is a file
    // logo, and a path to a missing file counts as no logo.
    EXPECT_EQ(getLogoType(""), LogoType::asset);
    EXPECT_EQ(getLogoType(qalBuiltInLogoPath()), LogoType::asset);
    EXPECT_EQ(getLogoType(png), LogoType::file);
    EXPECT_EQ(getLogoType(dir.file("gone.png")), LogoType::empty);
    EXPECT_EQ(getTitleMaxLength("zh"), 30);
    EXPECT_EQ(getTitleMaxLength("en"), 60);
    EXPECT_EQ(getSuggestionMaxLength("ja"), 500);
    EXPECT_EQ(getSuggestionMaxLength("fr"), 1000);

    QALReportHomePage page;
    renderOffscreen(page);
    _LogoHoverWrapper* box = page.logoBox();
    box->_deleteLogo();
    EXPECT_FALSE(box->logoShown());
    // Resetting clears the stored path, which stands for the built-in logo as checked above, and
    // turns on the switch that decides whether a logo is shown.
    box->_resetLogo();
    EXPECT_EQ(QALConfig::homePageLogoPath().get(), QString());
    EXPECT_TRUE(QALConfig::logoSwitch().get());

    // A picked logo is copied into the application's data.
    ASSERT_TRUE(_LogoHoverWrapper::takePickedLogo(png));
    const QString stored = QALConfig::homePageLogoPath().get();
    EXPECT_TRUE(stored.startsWith(_LogoHoverWrapper::logoStoreDir()));
    // The picked file is removed to prove that the stored path leads to a copy and not back to the
    // original.
    QFile::remove(png);
    EXPECT_EQ(getLogoType(stored), LogoType::file);
    // The picture is loaded on another thread, so the box shows it some turns of the event loop
    // later and the test has to wait.
    EXPECT_TRUE(testsupport::waitFor([box] { return box->logoShown(); })) << "read off the window's thread";
    // Implausibly large pictures and non-pictures are refused.
    const QString wide = dir.file("wide.png");
    // One pixel over the limit on one side is enough to be refused; the height of 2 and one bit
    // per pixel keep the file tiny.
    QImage(_LogoHoverWrapper::kMaxLogoSide + 1, 2, QImage::Format_Mono).save(wide);
    EXPECT_FALSE(_LogoHoverWrapper::takePickedLogo(wide));
    testsupport::writeFile(dir.file("fake.png"), "not a picture");
    EXPECT_FALSE(_LogoHoverWrapper::takePickedLogo(dir.file("fake.png")));
    // A refused pick leaves the earlier logo in place.
    EXPECT_EQ(QALConfig::homePageLogoPath().get(), stored);

    // A committed field is stored at once; a change elsewhere shows at once.
    QLineEdit* date = page.dateBox()->lineEdit();
    ASSERT_NE(date, nullptr);
    date->setFocus();
    date->setText(QStringLiteral("any text"));
    QTest::keyClick(date, Qt::Key_Return);
    EXPECT_EQ(QALConfig::reportDateStr().get(), QStringLiteral("any text"));
    QALConfig::companyName().set(QStringLiteral("From project"));
    EXPECT_EQ(page.companyBox()->text(), QStringLiteral("From project"));
}

TEST(InfoCard, NameFilterChecksAndCommits)
{
    QWidget host;
    QALOverlay::setHost(&host);
    auto r = bareRecord("F");
    r->dateTime.set(QStringLiteral("2024-05-06T07:08:09"));
    // The provider's list includes the record's own name beside a foreign one; the card checks a
    // typed name against it when the name is committed.
    QALReportBaseInfoCard::setOtherNamesProvider([] { return QStringList{"F", "Other"}; });
    QALReportBaseInfoCard card(r.get(), 40, 20);
    renderOffscreen(card, QSize(560, 400));
    QLineEdit* name = card.nameBox()->lineEdit();
    name->setFocus();
    name->clear();
    // Typed key by key so that the filter sees each character: the space and the slash are
    // dropped, leaving abcd.
    QTest::keyClicks(name, QStringLiteral("ab c/d"));
    EXPECT_EQ(name->text(), QStringLiteral("abcd"));
    QTest::keyClick(name, Qt::Key_Return);
    EXPECT_EQ(r->showName(), QStringLiteral("abcd"));
    name->setText(QStringLiteral("Other"));
    QTest::keyClick(name, Qt::Key_Return);
    EXPECT_EQ(r->showName(), QStringLiteral("abcd")); // duplicate refused and put back
    EXPECT_EQ(name->text(), QStringLiteral("abcd"));
    // Text set by the program may exceed the typing limit; on commit the 40 characters are cut to
    // 15.
    name->setText(QString(40, 'x'));
    QTest::keyClick(name, Qt::Key_Return);
    EXPECT_EQ(r->showName(), QString(15, 'x'));
    // The provider and the overlay host are static and outlive the test, so both are cleared
    // before the local host widget goes away.
    QALReportBaseInfoCard::setOtherNamesProvider({});
    QALOverlay::setHost(nullptr);
}

// A device name is longer than what may be typed: showing the card, or
// passing through its box, keeps it and leaves the record unmodified.
TEST(InfoCard, StoredNameLongerThanTheTypingLimitIsKept)
{
    QWidget host;
    QALOverlay::setHost(&host);
    // 19 characters, four more than the 15 a typed name is cut to.
    const QString stored = QStringLiteral("IMG_20240315_102000");
    auto r = bareRecord(stored);
    r->showName.set(stored);
    // Cleared after the name is set, so that a raised flag at the end can only come from the card.
    r->isModified = false;
    QALReportBaseInfoCard card(r.get(), 40, 20);
    renderOffscreen(card, QSize(560, 400));
    QLineEdit* name = card.nameBox()->lineEdit();
    EXPECT_EQ(name->text(), stored);
    // Entering, leaving and pressing Return take the ways by which a name can be committed. With
    // the text unchanged, none may shorten the name or mark the record as modified.
    name->setFocus();
    name->clearFocus();
    QTest::keyClick(name, Qt::Key_Return);
    EXPECT_EQ(r->showName(), stored);
    EXPECT_FALSE(r->isModified);
    QALOverlay::setHost(nullptr);
}

TEST(MaxDbSelectBox, ItemsFollowTheReportedPeaks)
{
    QWidget host;
    auto r = bareRecord();
    r->threshold.set(80);
    auto* box = new QALSoundMaxDbSelectBox(200, 40, r.get(), &host);
    EXPECT_FALSE(box->hasItems());
    // In this mode one item is offered although there are three peaks.
    r->multiPoints.set(QALScenarioMultiPointType::unlimit);
    setPeaks(*r, {peakAt(90), peakAt(88), peakAt(86)});
    EXPECT_EQ(QALSoundMaxDbSelectBox::items(*r), QStringList{"1"});
    // Three points are allowed, and showing the outside of the focus adds one more: four items out
    // of five peaks.
    r->multiPoints.set(QALScenarioMultiPointType::three);
    r->focusMode.set(true);
    r->focusOutSideShowEnable.set(true);
    setPeaks(*r, {peakAt(90), peakAt(89), peakAt(88), peakAt(87), peakAt(86)});
    EXPECT_EQ(box->box()->items().size(), 4);
    // Without focus the limit is three again, but there are just two peaks, so the list has two
    // items.
    r->focusMode.set(false);
    setPeaks(*r, {peakAt(90), peakAt(89)});
    EXPECT_EQ(box->box()->items(), (QStringList{"1", "2"}));
    // An index outside the list is brought to its nearest end: with two items, 5 shows the last
    // and 0 the first.
    r->selectedPointIndex.set(5);
    EXPECT_EQ(box->box()->currentItem(), QStringLiteral("2"));
    r->selectedPointIndex.set(0);
    EXPECT_EQ(box->box()->currentItem(), QStringLiteral("1"));
    // choose takes a position counted from 0, while the record's index counts from 1, so position
    // 1 is stored as 2.
    box->choose(1);
    EXPECT_EQ(r->selectedPointIndex(), 2);
    EXPECT_TRUE(box->hasItems());
}

TEST(InfoPage, EveryScenePlacesItsCardsInTheColumns)
{
    for (int s = 0; s < 5; ++s) {
        auto r = bareRecord();
        r->scenarioMode.set(QALScenarioSceneModeType(s));
        QALAcousticsInfoPage page(r.get(), 1);
        renderOffscreen(page);
        // The columns share the width 45 to 55, a ratio of about 0.818; the tolerance leaves room
        // for whole-pixel widths.
        EXPECT_NEAR(double(page.leftColumn()->width()) / page.rightColumn()->width(), 45.0 / 55, 0.02);
        for (const char* slot : {QALAcousticsInfoPage::kTestDataSlot, QALAcousticsInfoPage::kResultSlot,
                                 QALAcousticsInfoPage::kChartListSlot})
            EXPECT_NE(page.findChild<QWidget*>(QString::fromLatin1(slot)), nullptr) << slot;
        EXPECT_NE(page.findChild<QALReportBaseInfoCard*>(), nullptr);
        auto* card = page.findChild<QALAcousticsImagerCard*>();
        ASSERT_NE(card, nullptr);
        // The picture keeps a 16:9 shape: a card 640 wide would have a picture area 360 high.
        EXPECT_NEAR(card->pictureArea()->height(), card->width() * 9.0 / 16, 1.5);
    }
}

// A tool changed on the card has its row rebuilt for the new texts: at no
// turn of the loop does the row show fewer tools than before.
TEST(InfoPage, TheToolRowIsNeverShownEmpty)
{
    auto r = bareRecord();
    r->scenarioMode.set(QALScenarioSceneModeType::base);
    QALAcousticsInfoPage page(r.get(), 1);
    renderOffscreen(page);
    auto* card = page.findChild<QALAcousticsImagerCard*>();
    ASSERT_NE(card, nullptr);
    // Counts direct children alone, as the parts inside a tool would inflate the number, and
    // leaves out tools that exist but are hidden.
    const auto shownTools = [&] {
        int n = 0;
        for (QWidget* t : card->toolRow()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            n += t->isVisible() ? 1 : 0;
        return n;
    };
    const int before = shownTools();
    // With no tools at first, the comparisons below would hold without proving anything.
    ASSERT_GT(before, 0);
    // The colour is switched to whichever of the two it is not, so the value really changes and
    // the row is rebuilt.
    r->nephogramColor.set(r->nephogramColor() == QALScenarioNephogramColorType::rainbow
                              ? QALScenarioNephogramColorType::ironRed
                              : QALScenarioNephogramColorType::rainbow);
    // The rebuild alone, as the first of the turns that follow delivers it.
    QCoreApplication::sendPostedEvents(card, QEvent::MetaCall);
    // At this point the card's queued calls have run, but its other posted events, such as layout
    // requests, have not. New tools that waited for those to become visible would be missing from
    // the count.
    EXPECT_EQ(shownTools(), before);
    QCoreApplication::processEvents();
    EXPECT_EQ(shownTools(), before);
}

// Every detail page fills the body of its page frame as the acoustic page
// does: the page stays inside the body, its cards inside the page (nothing
// cut on the right), and its left column starts where the acoustic page's
// does.
TEST(DetailPages, FillTheBodyOfTheirFrameAndLineUp)
{
    // Takes the hooks in force when it is created and puts them back in its destructor, which also
    // runs when a failed ASSERT leaves the test early. The card factories are set back to null.
    struct Restore {
        QALAcousticsInfoPage::Hooks hooks = QALAcousticsInfoPage::hooks();
        ~Restore()
        {
            QALAcousticsInfoPage::setHooks(hooks);
            QALValveInfoPage::setResultCardFactory(nullptr);
            QALInfraredInfoPage::setCardFactories(nullptr, nullptr);
        }
    } restore;
    QALAcousticsInfoPage::Hooks hooks;
    hooks.dataCard = [](QWidget* child, const QString& title) -> QWidget* { return new QALDataCardStyle(child, title); };
    hooks.tableCard = [](QWidget* child) -> QWidget* { return new QALTableCardStyle(child); };
    QALAcousticsInfoPage::setHooks(hooks);
    QALValveInfoPage::setResultCardFactory([](QALDataImageV1* r) -> QWidget* { return new QALValveResultCard(*r); });
    QALInfraredInfoPage::setCardFactories(
        [](QALDataImageV1* r) -> QWidget* { return new QALReportBaseInfoCard(r, 40, 20); },
        [](QALDataImageV1* r) -> QWidget* { return qalMakeResultCard(r, false); });

    auto r = bareRecord();
    // Functions rather than finished widgets, so that each page is made in its own turn of the
    // loop. The acoustic page has to stay first, because the others are measured against it.
    const std::pair<const char*, std::function<QWidget*()>> pages[] = {
        {"acoustic", [&] { return new QALAcousticsInfoPage(r.get(), 1); }},
        {"valve", [&] { return new QALValveInfoPage(r.get(), 1); }},
        {"infrared", [&] { return new QALInfraredInfoPage(r.get(), 1); }},
    };
    int acousticLeft = -1;
    for (const auto& [name, make] : pages) {
        QWidget* page = make();
        // The cast gives the null pointer a definite type for the constructor. Building the frame
        // also puts the page inside it, which mapTo below relies on, as it needs an ancestor of
        // the page.
        QALReportStyle frame(page, 3, static_cast<Observable<bool>*>(nullptr));
        frame.setAttribute(Qt::WA_DontShowOnScreen);
        frame.show();
        QCoreApplication::processEvents();
        const QRect body(QALReportStyle::kInset, 0, QALReportStyle::kBodyWidth, frame.height());
        EXPECT_TRUE(body.contains(QRect(page->mapTo(&frame, QPoint(0, 0)), page->size())))
            << name << " is " << page->width() << " wide";
        QList<QWidget*> cards;
        // The pages nest their cards at different depths, so all descendants are searched and the
        // card types picked out.
        for (QWidget* w : page->findChildren<QWidget*>())
            if (qobject_cast<QALDataCardStyle*>(w) || qobject_cast<QALTableCardStyle*>(w)
                || qobject_cast<QALImageInfraredCard*>(w) || qobject_cast<QALImageInfraredV1TablePage*>(w))
                cards << w;
        ASSERT_GE(cards.size(), 4) << name;
        // Starts at the page's full width so that the first card inside the page replaces it; the
        // smallest left edge is where the left column begins.
        int left = page->width();
        for (QWidget* card : cards) {
            const QRect at(card->mapTo(page, QPoint(0, 0)), card->size());
            EXPECT_TRUE(page->rect().contains(at)) << name << ": card at " << at.x() << ", " << at.right();
            left = std::min(left, at.left());
        }
        // Still -1 on the first turn, when the acoustic page sets the reference; the valve and
        // infrared pages must then match it to the pixel.
        if (acousticLeft < 0)
            acousticLeft = left;
        EXPECT_EQ(left, acousticLeft) << name;
    }
}
