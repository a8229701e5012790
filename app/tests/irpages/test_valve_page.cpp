/*
 * Drives the valve page and its cards through their public widgets and checks both what they show
 * and what ends up in the record. A test builds a record from the fixture, sets the fields it
 * needs, creates a card or page on it, and then types into the line edits as a user would. Typed
 * text goes through the field's limits and reaches the record on Return, so expectations read the
 * record back. The unit setting, the name check and the result card factory outlive a test, so the
 * tests that change them put them back.
 */
#include "ir_form_fixture.h"

#include "cfg/qal_config.h"
#include "pages/workpage/report/card/qal_report_valve_card.h"
#include "pages/workpage/report/card/qal_result_card.h"
#include "pages/workpage/report/page/qal_valve_info_page.h"
#include "pages/workpage/report/style/qal_data_card_style.h"
#include "pages/workpage/report/style/qal_table_card_style.h"
#include "pages/workpage/report/style/qal_report_style.h"
#include "utils/widget/qal_text.h"
#include "utils/widget/qal_input_box.h"
#include "utils/widget/qal_row_input_num_box.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QLineEdit>
#include <QTest>

using namespace irpages;

namespace {

// Remembers the pressure unit when constructed and writes it back when destroyed, which also
// happens if the test fails halfway. It must be created before the test sets its own unit, or it
// would save that one instead.
struct PressureGuard {
    QALLeakQPressureUnitType saved = QALConfig::gasPressureUnit()();
    ~PressureGuard() { QALConfig::gasPressureUnit().set(saved); }
};

// Replaces the field's text by real key presses, so input filters and length limits act on it as
// they do for a user, then commits with Return. With an empty text just the clearing and the
// Return remain, which is how the tests empty a field.
void typeAndCommit(QLineEdit* edit, const QString& text)
{
    edit->clear();
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
}

} // namespace

// Photos 1, 3 and 4 exist on disk and number 2 is left out. The list must skip the gap and stop
// after two photos, giving the table picture, mark1 and mark3, with mark4 dropped.
TEST(ValvePage, PicturesAreTheTableAndTheFirstTwoMarkPhotos)
{
    IrRecord r;
    QDir().mkpath(r.record->dataDir + "/mark");
    QImage img(40, 30, QImage::Format_RGB32);
    img.fill(Qt::red);
    for (int n : {1, 3, 4})
        ASSERT_TRUE(img.save(r.record->dataDir + QStringLiteral("/mark/mark%1.jpg").arg(n)));
    const QStringList paths = QALImageValveCard::picturePaths(*r.record);
    // Asserted rather than expected, because the lines below index up to paths[2].
    ASSERT_EQ(paths.size(), 3);
    EXPECT_EQ(paths[0], r.record->getValveImagePath());
    EXPECT_TRUE(paths[1].endsWith("mark/mark1.jpg"));
    EXPECT_TRUE(paths[2].endsWith("mark/mark3.jpg"));

    // The table picture is missing: the page still renders, with a placeholder.
    QALValveInfoPage page(r.record.get(), 2);
    EXPECT_LE(page.sizeHint().width(), QALReportStyle::kBodyWidth); // it fills its frame's body
    EXPECT_EQ(page.pictures()->shownPaths(), paths);
    EXPECT_FALSE(page.grab().isNull());
}

// Filtering removes the space, slash and colon, so "a b/c:d" is stored as "abcd". The second entry
// is 20 characters long and is cut to its first 15.
TEST(ValvePage, FileNameIsFilteredCutAndChecked)
{
    IrRecord r;
    r.record->showName.set("valve-1");
    QALReportValveCard card(r.record.get(), 500);
    auto* edit = card.nameBox()->lineEdit();
    typeAndCommit(edit, "a b/c:d");
    EXPECT_EQ(r.record->showName(), "abcd");
    typeAndCommit(edit, "abcdefghij0123456789");
    EXPECT_EQ(r.record->showName(), "abcdefghij01234");

    // An emptied name, or one the shared check refuses, keeps the old one.
    typeAndCommit(edit, "");
    EXPECT_EQ(r.record->showName(), "abcdefghij01234");
    // The check is static, shared by the cards. A non-empty return is the reason for refusing the
    // name, an empty one accepts it. It is cleared right after the typing so that it can't reach
    // later tests.
    QALReportValveCard::setShowNameCheck([](QALDataImageV1*, const QString& name) {
        return name == "taken" ? QStringLiteral("已存在") : QString();
    });
    typeAndCommit(edit, "taken");
    QALReportValveCard::setShowNameCheck(nullptr);
    EXPECT_EQ(r.record->showName(), "abcdefghij01234");
    // The field itself goes back to the kept name too, instead of leaving the refused "taken" on
    // show.
    EXPECT_EQ(edit->text(), "abcdefghij01234");
}

TEST(ValvePage, LocationTypingIsLimitedAndTimeFormatted)
{
    IrRecord r;
    r.record->dateTime.set("2026-03-04T05:06:07");
    QALReportValveCard card(r.record.get(), 500);
    EXPECT_EQ(card.timeText(), "2026-03-04 05:06:07");
    // Twelve characters are typed and ten stay, so "AB" is lost both on screen and in the record.
    typeAndCommit(card.locationBox()->lineEdit(), "0123456789AB");
    EXPECT_EQ(card.locationBox()->lineEdit()->text(), "0123456789");
    EXPECT_EQ(r.record->valveLocation(), "0123456789");
}

TEST(ValvePage, ValveNumberLimitByLanguage)
{
    EXPECT_EQ(QALImageV1ValveTestData::valveNoLimit("zh"), 15);
    EXPECT_EQ(QALImageV1ValveTestData::valveNoLimit("ja"), 15);
    EXPECT_EQ(QALImageV1ValveTestData::valveNoLimit("ko"), 15);
    EXPECT_EQ(QALImageV1ValveTestData::valveNoLimit("en"), 30);
}

// The record holds the pressure in kPa whatever unit is shown: 689.4757 kPa reads as 100 psi, and
// -2.5 typed as psi is stored as about -17.24 kPa.
TEST(ValvePage, PressureShownInTheSettingUnitAndRevertsWhenEmptied)
{
    PressureGuard guard;
    QALConfig::gasPressureUnit().set(QALLeakQPressureUnitType::psi);
    IrRecord r;
    r.record->valvePressure.set(689.4757294604437); // 100 psi
    r.record->valveType = QALValveType::gate;
    r.record->valveTestResultType = QALValveResultStatus::unNormal;
    QALImageV1ValveTestData data(r.record.get(), 500);
    auto* edit = data.pressureBox()->lineEdit();
    EXPECT_EQ(data.pressureUnitText(), "PSI");
    // The value may stand in the field as text or as its placeholder, and both are accepted.
    // Comparing the parsed number leaves the count of decimals open.
    EXPECT_EQ(QALRowInputNumBox::parse(edit->text().isEmpty() ? edit->placeholderText() : edit->text()), 100.0);

    typeAndCommit(edit, "-2.5");
    EXPECT_NEAR(r.record->valvePressure(), -2.5 * 6.894757294604437, 1e-9);
    typeAndCommit(edit, "");
    EXPECT_NEAR(r.record->valvePressure(), -2.5 * 6.894757294604437, 1e-9);

    // The card built under psi is kept, so its unit text has to follow the setting without being
    // rebuilt.
    QALConfig::gasPressureUnit().set(QALLeakQPressureUnitType::kpa);
    EXPECT_EQ(data.pressureUnitText(), "kPa");
    EXPECT_EQ(data.rowText("阀门类型"), "闸阀");
    EXPECT_EQ(data.rowText("结果"), "有泄漏");
}

// The valve page looks like the other report pages: titled report cards,
// dark labels, every control inside its card, the valve assessment in the
// result card, a stored location shown whole.
TEST(ValvePage, CardsMatchTheOtherPages)
{
    IrRecord r;
    r.record->valveLocation.set("Hall 3, row 12");
    // The factory is needed only while the page is being constructed, so it is reset at once and
    // doesn't leak into other tests.
    QALValveInfoPage::setResultCardFactory([](QALDataImageV1* record) { return new QALValveResultCard(*record); });
    QALValveInfoPage page(r.record.get(), 2);
    QALValveInfoPage::setResultCardFactory(nullptr);
    page.setAttribute(Qt::WA_DontShowOnScreen);
    page.show();
    // Lets pending layout work finish, since the geometry checks below need the final positions.
    QCoreApplication::processEvents();

    EXPECT_EQ(page.infoCard()->locationBox()->text(), "Hall 3, row 12");
    ASSERT_NE(qobject_cast<QALValveResultCard*>(page.resultCard()), nullptr);
    const auto cards = page.findChildren<QALDataCardStyle*>();
    ASSERT_EQ(cards.size(), 3);
    for (QALDataCardStyle* card : cards) {
        const QRectF inside = QALCardFrame::cardRect(card->rect());
        for (QWidget* control : card->findChildren<QWidget*>()) {
            if (!control->isVisible() || !(qobject_cast<QALInputBox*>(control) || qobject_cast<QALText*>(control)
                                           || qobject_cast<QALRowInputNumBox*>(control)))
                continue;
            // Moves the control's rectangle into the card's coordinates, the same ones cardRect
            // works in. A control nested several widgets deep would otherwise be compared at its
            // position in its direct parent.
            const QRect at(control->mapTo(card, QPoint(0, 0)), control->size());
            EXPECT_TRUE(inside.contains(at)) << card->title().toStdString() << " "
                                             << control->metaObject()->className();
        }
        for (QALText* label : card->child()->findChildren<QALText*>()) {
            if (!label->isVisible())
                continue;
            EXPECT_EQ(label->textStyle().color.rgb(), QColor(0x33, 0x33, 0x33).rgb()) << label->text().toStdString();
        }
    }
    EXPECT_NE(page.findChild<QALTableCardStyle*>(), nullptr);
}
