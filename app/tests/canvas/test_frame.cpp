// The page frame and the two card styles.

#include "canvas_fixture.h"

#include "pages/workpage/report/style/qal_data_card_style.h"
#include "pages/workpage/report/style/qal_report_footer.h"
#include "pages/workpage/report/style/qal_report_header.h"
#include "pages/workpage/report/style/qal_report_style.h"
#include "pages/workpage/report/style/qal_table_card_style.h"

#include <QVBoxLayout>

namespace {

using FrameTest = CanvasTest;

TEST_F(FrameTest, HeaderFooterAndPageNumber)
{
    // The index counts from 0 and the footer prints it plus one, so index 0 reads "1"; in the logo
    // test below, index 4 reads "5".
    QALReportStyle cover(new QWidget, 0);
    cover.show();
    EXPECT_EQ(cover.size(), QSize(1470, 2079));
    EXPECT_EQ(cover.footer()->pageNumberText(), "1");
    EXPECT_TRUE(cover.header()->shownText().isEmpty());
    EXPECT_TRUE(cover.footer()->shownFooterLines().isEmpty());
    // The header leaves 56 px free on both sides: 1470 - 112 = 1358.
    EXPECT_EQ(cover.header()->width(), 1470 - 2 * 56);
    // The 4 px gap closes the page: the page's last rows are grey.
    const QImage image = cover.grab().toImage();
    // Row 2077 lies within the last four rows, 2075 to 2078; row 1000 falls in the white body.
    EXPECT_EQ(image.pixelColor(700, 2077), QColor(0xF5, 0xF5, 0xF5));
    EXPECT_EQ(image.pixelColor(700, 1000), QColor(Qt::white));

    // The text is set after the cover was built, so the header has to follow the setting by
    // itself. 400 letters are more than it can show, which forces the ellipsis.
    QALConfig::pageHeader().set(QString(400, QChar('H')));
    const QString shown = cover.header()->shownText();
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    // The shown text, measured as a single line, may take two header widths at most: 2 * 1358 =
    // 2716 px.
    EXPECT_LE(cover.header()->fontMetrics().horizontalAdvance(shown), cover.header()->width() * 2);

    QALConfig::pageFooter().set("first line\nsecond line\nthird line");
    const QStringList lines = cover.footer()->shownFooterLines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], "first line");
    EXPECT_EQ(lines[1], "second line");
    // With no line break in it, this text has to be wrapped to give two lines, and it still may
    // not give a third.
    QALConfig::pageFooter().set(QString(300, QChar('w')));
    EXPECT_EQ(cover.footer()->shownFooterLines().size(), 2);
}

TEST_F(FrameTest, LogoSwitchReachesEveryFooter)
{
    // The build copies the assets beside the program; a missing logo is its fault.
    ASSERT_FALSE(QALReportFooter::logo().isNull()) << "footer logo asset not beside the test program";
    QALReportStyle a(new QWidget, 3), b(new QWidget, 4);
    EXPECT_FALSE(a.footer()->logoShown());
    QALConfig::logoSwitch().set(true);
    EXPECT_TRUE(a.footer()->logoShown());
    EXPECT_TRUE(b.footer()->logoShown());
    EXPECT_EQ(b.footer()->pageNumberText(), "5");
    QALConfig::logoSwitch().set(false);
    EXPECT_FALSE(b.footer()->logoShown());
}

TEST_F(FrameTest, BodyBlanksWhileJumpingInEitherGeneration)
{
    for (bool firstGeneration : {false, true}) {
        // Set before the page is built, so that the page is made under the same generation whose
        // flag is switched below.
        QALConfig::analysisType().set(firstGeneration ? QALAnalysisType::v0 : QALAnalysisType::v1);
        Observable<bool>& jumping = firstGeneration ? v0->isJumpingToData : v1->isJumpingToData;
        auto* body = new QWidget;
        QALReportStyle page(body, 2);
        EXPECT_FALSE(page.isBlank());
        jumping.set(true);
        EXPECT_TRUE(page.isBlank());
        EXPECT_EQ(page.page(), body); // the page survives the jump
        jumping.set(false);
        EXPECT_FALSE(page.isBlank());
    }
}

TEST_F(FrameTest, DataCardInsetsFollowItsWidth)
{
    QWidget column;
    auto* layout = new QVBoxLayout(&column);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* child = new QWidget;
    child->setMinimumHeight(100);
    auto* card = new QALDataCardStyle(child, QStringLiteral("测试信息"));
    layout->addWidget(card);
    // The shadow takes room on both sides inside the widget, so the extra width leaves a visible
    // card of exactly 1000 px.
    column.resize(1000 + 2 * QALCardFrame::kShadow, 400);
    column.show();
    QApplication::processEvents();
    EXPECT_EQ(card->inset(), 30);
    EXPECT_EQ(child->geometry().left() - QALCardFrame::kShadow, 30);
    EXPECT_EQ(child->geometry().width(), 1000 - 60);
    // Below the card's visible top come the 56 px title and a 24 px gap, so the child starts at
    // 80.
    EXPECT_EQ(child->geometry().top() - QALCardFrame::kShadow, 56 + 24);
    EXPECT_EQ(card->titleRect().height(), 56);
    const QImage image = card->grab().toImage();
    EXPECT_EQ(image.pixelColor(500, QALCardFrame::kShadow + 5), QColor(0xF5, 0xF5, 0xF5));

    QALTableCardStyle table(new QWidget, 300);
    // The limit of 300 applies to the visible card; the widget may be wider by the shadow on both
    // sides.
    EXPECT_EQ(table.maximumWidth(), 300 + 2 * QALCardFrame::kShadow);
}

} // namespace
