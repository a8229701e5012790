#include "ir_form_fixture.h"

#include "cfg/qal_config.h"
#include "devices/imager/painter/qal_image_infrared_form_widget.h"
#include "pages/workpage/report/card/qal_image_infrared_card.h"
#include "pages/workpage/report/page/qal_image_infrared_v1_table_page.h"
#include "pages/workpage/report/page/qal_infrared_info_page.h"
#include "pages/workpage/report/style/qal_data_card_style.h"
#include "pages/workpage/report/style/qal_report_style.h"
#include "pages/workpage/report/style/qal_table_card_style.h"
#include "utils/qal_enum.h"
#include "utils/qal_language.h"
#include "utils/qal_tr.h"
#include "utils/qal_translation_store.h"
#include "utils/theme/qal_assets.h"
#include "utils/widget/qal_input_box.h"
#include "utils/widget/qal_select_scroll_edit_box.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QImageReader>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include "testsupport/qt_try.h"
#include "testsupport/qt_wait.h"

#include <limits>

using namespace irpages;
using Table = QALImageInfraredV1TablePage;
using Unit = QALScenarioIRTempUnitType;

namespace {

const Table::SourceMap sources{{"MIN", 20.0}, {"Sp1", 30.2}, {"Sp2", std::numeric_limits<double>::infinity()},
                               {"Ar1 MAX", 55.5}};

} // namespace

TEST(IrTable, InitStr)
{
    struct Case {
        QString text;
        Unit unit;
        QString shown;
    };
    const Case cases[] = {
        {"Sp1", Unit::c, "Sp1 30.2°C"},
        {"Sp1", Unit::f, "Sp1 86.4°F"},
        {"20.0", Unit::c, "20.0°C"},
        {"20.0", Unit::f, "68.0°F"},
        {"", Unit::c, ""},
        {"MAX", Unit::c, "MAX"}, // not a source while the marks are hidden
        {"hot", Unit::c, "hot"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Table::initStr(sources, c.text, c.unit), c.shown) << c.text.toStdString();
}

TEST(IrTable, DiffTemp)
{
    struct Case {
        QString target, temperature;
        Unit unit;
        QString rise;
    };
    const Case cases[] = {
        {"Sp1", "MIN", Unit::c, "10.2°C"},
        {"Sp1", "MIN", Unit::f, "18.4°F"},
        {"Sp1", "MIN", Unit::k, "10.2K"},
        {"20.0", "Ar1 MAX", Unit::c, "-35.5°C"},
        {"Sp1", "", Unit::c, ""},
        {"Ar2 MAX", "MIN", Unit::c, ""},
        {"Sp2", "MIN", Unit::c, ""}, // non-finite source
        {"inf", "MIN", Unit::c, ""},
        {"hot", "MIN", Unit::c, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Table::diffTemp(sources, c.target, c.temperature, c.unit), c.rise)
            << c.target.toStdString() << " - " << c.temperature.toStdString();
}

// Rises that round to zero read "0.0" whatever their sign; the rest keep it.
TEST(IrTable, RiseNearZeroHasNoSign)
{
    struct Case {
        double target, temperature;
        Unit unit;
        QString rise;
    };
    const Case cases[] = {
        {20.0, 20.0, Unit::c, "0.0°C"},          {20.0, 20.0 + 1e-9, Unit::c, "0.0°C"},
        {20.0, 20.04, Unit::c, "0.0°C"},         {20.04, 20.0, Unit::c, "0.0°C"},
        {20.0, 20.05, Unit::c, "-0.1°C"},        {20.05, 20.0, Unit::c, "0.1°C"},
        {21.25, 0.0, Unit::c, "21.3°C"},         {0.0, 21.25, Unit::c, "-21.3°C"},
        {20.0, 20.02, Unit::f, "0.0°F"},         {20.0, 20.02, Unit::k, "0.0K"},
        {-40.0, -40.0 + 1e-12, Unit::f, "0.0°F"},
    };
    for (const auto& c : cases) {
        const QString target = QString::number(c.target, 'g', 17), temperature = QString::number(c.temperature, 'g', 17);
        EXPECT_EQ(Table::diffTemp(sources, target, temperature, c.unit), c.rise)
            << target.toStdString() << " - " << temperature.toStdString();
        // A source name gives the same as its number.
        EXPECT_EQ(Table::diffTemp({{"A", c.target}, {"B", c.temperature}}, "A", "B", c.unit), c.rise);
    }
}

TEST(IrTable, TypedNumbersAreStoredInCelsius)
{
    EXPECT_EQ(Table::typedText(68.0, Unit::f), "20.0");
    EXPECT_EQ(Table::typedText(20.0, Unit::c), "20.0");
    EXPECT_EQ(Table::typedText(21.25, Unit::c), "21.25");
    EXPECT_EQ(Table::typedText(std::nullopt, Unit::c), "");
}

TEST(IrTable, RowsFollowTheRecord)
{
    UnitGuard guard;
    QALConfig::temperatureUnit().set(Unit::c);
    IrRecord r;
    r.ir().addNewPoint(100, 150, 30.2, 0.95);
    r.ir().showGlobalMaxMin.set(true);
    r.ir().calculateMaxMinArea();
    ASSERT_EQ(r.ir().itemList().size(), 4u);
    const auto item = r.ir().itemList().front();
    item->targetTemperature.set("Sp1");
    item->temperature.set("20.0");
    Table table(r.record.get(), 1374);
    table.rebuildNow();
    EXPECT_EQ(table.cellText(0, 0), "目标温度");
    EXPECT_EQ(table.cellText(1, 0), "Sp1 30.2°C");
    EXPECT_EQ(table.cellText(1, 2), "10.2°C");

    QALConfig::temperatureUnit().set(Unit::f);
    TRY_ASSERT_EQ(table.cellText(1, 2), "18.4°F");
    // The number inputs of the rebuilt rows name the new unit.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const auto boxes = table.findChildren<QALSelectScrollEditBox*>();
    ASSERT_FALSE(boxes.isEmpty());
    for (const QALSelectScrollEditBox* box : boxes)
        EXPECT_EQ(box->inputUnit(), "°F");

    // Switching the global marks off empties the MAX and MIN references.
    item->temperature.set("MIN");
    QALImageInfraredCard card(nullptr, r.record.get(), nullptr);
    card.maxMinButton()->click();
    EXPECT_FALSE(r.ir().showGlobalMaxMin());
    EXPECT_EQ(item->temperature(), "");
    TRY_ASSERT_EQ(table.cellText(1, 2), "");

    // Deleting the spot clears its reference.
    r.ir().selectPoint(r.ir().spList().front());
    r.ir().deleteSelected();
    EXPECT_EQ(item->targetTemperature(), "");
}

// A video's other second retakes the temperatures in place. A remark being
// typed, as a user types it on the canvas, stays through a retake that reads
// the same, text and caret alike; a retake that reads otherwise rebuilds the
// rows.
TEST(IrTable, ARemarkBeingTypedOutlastsARetakeOfTheSameTemperatures)
{
    UnitGuard guard;
    QALConfig::temperatureUnit().set(Unit::c);
    IrRecord r;
    r.ir().addNewPoint(100, 150, 30.2, 0.95);
    ASSERT_FALSE(r.ir().itemList().empty());
    const auto item = r.ir().itemList().front();
    item->targetTemperature.set("Sp1");
    item->temperature.set("20.0");
    auto* table = new Table(r.record.get(), 1374);
    QGraphicsScene scene;
    QGraphicsProxyWidget* proxy = scene.addWidget(table);
    QGraphicsView view(&scene);
    view.resize(1400, 400);
    view.show();
    view.activateWindow();
    ASSERT_TRUE(testsupport::waitForWindowActive(&view));
    ASSERT_EQ(table->cellText(1, 0), "Sp1 30.2°C");

    // The first row's remark, chosen and typed through the view.
    const QList<QALInputBox*> remarks = table->findChildren<QALInputBox*>();
    ASSERT_FALSE(remarks.isEmpty());
    const QPointer<QALInputBox> remark = remarks.first();
    QLineEdit* edit = remark->lineEdit();
    const QPointF inTable = edit->mapTo(table, edit->rect().center());
    const QPoint onView = view.mapFromScene(proxy->mapToScene(inTable));
    QTest::mousePress(view.viewport(), Qt::LeftButton, {}, onView);
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, onView);
    QTest::keyClicks(view.viewport(), "leak");
    QTest::keyClick(view.viewport(), Qt::Key_Left);
    ASSERT_EQ(edit->text(), "leak");
    ASSERT_EQ(edit->cursorPosition(), 3);
    ASSERT_EQ(table->focusWidget(), edit);

    // The same temperatures taken again: the field, its text, caret and keys stay.
    r.ir().temperaturesRetaken();
    const auto typing = [&] {
        return remark && edit->text() == "leak" && edit->cursorPosition() == 3 && table->focusWidget() == edit;
    };
    EXPECT_TRUE(testsupport::holdsFor(std::chrono::milliseconds(200), typing)) << "the remark being typed was lost";
    ASSERT_TRUE(remark);
    QTest::keyClicks(view.viewport(), "s");
    EXPECT_EQ(edit->text(), "leask");

    // Other temperatures: the rows are built from them anew.
    r.ir().spList().front()->temperature.set("31.0");
    r.ir().temperaturesRetaken();
    TRY_ASSERT_EQ(table->cellText(1, 0), "Sp1 31.0°C");
    EXPECT_EQ(table->cellText(1, 2), "11.0°C");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(remark) << "the rows were not built anew";
}

// The infrared page of a German report names the temperature unit as every
// other page writes it after a temperature.
TEST(IrTable, GermanTemperatureUnitsAreTheSymbols)
{
    QALLanguages::installTranslations();
    qalSetTranslator([](const QString& s) { return QALTranslationStore::instance().translate(s); });
    QALLanguages::applyLocale(QALLocale{"de", "DE"});
    for (Unit u : {Unit::c, Unit::f})
        EXPECT_EQ(qalLabelTr(u).toStdString(), qalTempUnitSymbol(u).toStdString());
    QALLanguages::applyLocale(QALLocale{"zh", "CN"});
    qalSetTranslator({});
}

TEST(IrCard, ToolRowSetsTheModeAndCapturesOnlyWhenTheMarksGoOn)
{
    IrRecord r;
    int shown = 0;
    QALImageInfraredCard card(nullptr, r.record.get(), [&] { ++shown; });
    card.rectButton()->click();
    EXPECT_EQ(r.ir().cursorMode(), 2);
    EXPECT_TRUE(card.rectButton()->isActive());
    EXPECT_FALSE(card.cursorButton()->isActive());
    card.pointButton()->click();
    EXPECT_EQ(r.ir().cursorMode(), 1);
    card.maxMinButton()->click();
    EXPECT_TRUE(r.ir().showGlobalMaxMin());
    EXPECT_EQ(shown, 1);
    card.maxMinButton()->click();
    EXPECT_EQ(shown, 1);
}

// Each tool shows the picture of its state and of the pointer over it, and
// every one of those pictures is drawn.
TEST(IrCard, ToolsShowThePictureOfTheirState)
{
    IrRecord r;
    QALImageInfraredCard card(nullptr, r.record.get(), nullptr);
    const auto hover = [](QWidget* w, bool in) {
        QEvent e(in ? QEvent::Enter : QEvent::Leave);
        QApplication::sendEvent(w, &e);
    };
    // Drawn on the black card: bright dots where the picture is.
    const auto drawn = [](QWidget* w) {
        QImage shot(w->size(), QImage::Format_RGB32);
        shot.fill(Qt::black);
        w->render(&shot, QPoint(), QRegion(), QWidget::DrawChildren);
        int n = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                n += qGray(shot.pixel(x, y)) > 60;
        return n;
    };
    r.ir().cursorMode.set(1);
    r.ir().showGlobalMaxMin.set(false);
    struct Case {
        QALInfraredToolButton* button;
        bool in;
        const char* picture;
    };
    for (const Case& c : {Case{card.cursorButton(), false, "images/cursor_select_uncheck.png"},
                          Case{card.cursorButton(), true, "images/cursor_select_checked.png"},
                          Case{card.pointButton(), false, "images/cursor_point_checked.png"},
                          Case{card.rectButton(), false, "images/cursor_rect_uncheck.png"},
                          Case{card.maxMinButton(), false, "images/global_show_maxmin_off_out.png"},
                          Case{card.maxMinButton(), true, "images/global_show_maxmin_off_in.png"}}) {
        hover(c.button, c.in);
        EXPECT_EQ(c.button->pictureName(), QString::fromLatin1(c.picture));
        EXPECT_FALSE(QALAssets::resolve(c.picture).isEmpty()) << c.picture;
        EXPECT_GT(drawn(c.button), 20) << c.picture;
        hover(c.button, false);
    }
    r.ir().showGlobalMaxMin.set(true);
    EXPECT_EQ(card.maxMinButton()->pictureName(), "images/global_show_maxmin_on_out.png");
    hover(card.maxMinButton(), true);
    EXPECT_EQ(card.maxMinButton()->pictureName(), "images/global_show_maxmin_on_in.png");
    EXPECT_GT(drawn(card.maxMinButton()), 20);
}

TEST(IrCard, AmbientTemperatureInTheConfiguredUnit)
{
    UnitGuard guard;
    IrRecord r;
    r.record->uvcAmbientTemperature.set(20);
    QALConfig::temperatureUnit().set(Unit::f);
    QALImageV1InfraredTestData data(r.record.get());
    EXPECT_EQ(data.ambientText(), "68.0°F");
    EXPECT_EQ(data.emissivityText(), "0.95");
}

TEST(IrPage, CapturesOffScreenAndReplacesThePicture)
{
    IrRecord r;
    QDir().mkpath(r.record->dataDir);
    QALInfraredInfoPage page(r.record.get(), 3);
    ASSERT_FALSE(page.isVisible());
    EXPECT_LE(page.sizeHint().width(), QALReportStyle::kBodyWidth); // it fills its frame's body
    auto* form = qobject_cast<QALImageInfraredFormWidget*>(page.form());
    ASSERT_NE(form, nullptr);
    const QSize formSize = form->size();
    EXPECT_EQ(formSize.height(), qRound(formSize.width() * 384.0 / 288));
    // The photo (none here) settles off the window's thread, and the form is
    // captured for it: on a busy machine that capture may come at any time of
    // the steps below, unless they wait for it.
    ASSERT_TRUE(testsupport::waitFor([&] { return !form->photoPending(); }));
    ASSERT_TRUE(testsupport::waitFor([&] { return QFileInfo::exists(page.capturePath()); }));
    QFile::remove(page.capturePath());

    // A spot added with the pointer captures 100 ms later.
    r.ir().cursorMode.set(1);
    click(form, {200, 300});
    ASSERT_EQ(r.ir().spList().size(), 1u);
    ASSERT_TRUE(testsupport::waitFor([&] { return QFileInfo::exists(page.capturePath()); }));
    EXPECT_EQ(QImageReader(page.capturePath()).format(), "png");
    EXPECT_EQ(QImage(page.capturePath()).size(), formSize);

    // The global marks captured 200 ms after they are switched on.
    QFile::remove(page.capturePath());
    testsupport::Stopwatch clock;
    clock.start();
    page.card()->maxMinButton()->click();
    EXPECT_FALSE(QFileInfo::exists(page.capturePath()));
    EXPECT_TRUE(testsupport::waitFor([&] { return QFileInfo::exists(page.capturePath()); }));
    // A busy machine only makes the wait longer: the lower bound holds.
    EXPECT_GE(clock.ms(), 150) << "captured before the marks were drawn";
    EXPECT_FALSE(page.grab().isNull());
}

TEST(IrPage, AFailedCaptureKeepsTheOldPicture)
{
    IrRecord r;
    // No data folder: nothing can be written, nothing is lost.
    QALInfraredInfoPage page(r.record.get(), 3);
    EXPECT_FALSE(page.captureToFile());
}

// The infrared page's left column is laid out as on the other pages: the
// titled report cards, their rows clear of the title bar and the edges.
TEST(IrPage, LeftColumnUsesTheReportCards)
{
    IrRecord r;
    QALInfraredInfoPage page(r.record.get(), 3);
    page.setAttribute(Qt::WA_DontShowOnScreen);
    page.show();
    QCoreApplication::processEvents();
    const auto cards = page.findChildren<QALDataCardStyle*>();
    ASSERT_EQ(cards.size(), 3);
    for (QALDataCardStyle* card : cards) {
        if (!card->child())
            continue;
        const QRect child = card->child()->geometry();
        EXPECT_GE(child.top(), card->titleRect().bottom() + 24) << card->title().toStdString();
        EXPECT_GE(child.left(), card->inset()) << card->title().toStdString();
        EXPECT_LE(child.right(), card->width() - card->inset()) << card->title().toStdString();
    }
    // The comparison table sits in the table card, inside the page's body.
    auto* frame = qobject_cast<QALTableCardStyle*>(page.table()->parentWidget());
    ASSERT_NE(frame, nullptr);
    EXPECT_LE(frame->width(), QALReportStyle::kBodyWidth);
    EXPECT_EQ(page.table()->width(), frame->width() - 2 * QALCardFrame::kShadow);
}
