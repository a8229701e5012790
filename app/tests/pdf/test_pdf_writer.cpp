/*
 * Exports small report models to PDF and checks the return code, the drawing operations recorded
 * for the pages and the text of the finished file. Tests build their models with `page`, `texts`
 * and `model`, then pass a writer to `write`, which hands back result, pages and progress calls in
 * a `Written`. `findText` and `countOps` search those recorded pages, while `writerToolOutput`
 * lets outside PDF tools read the file itself. The fixture supplies a temporary folder and an
 * English locale, and tests for other languages switch after that. Tests that need an outside tool
 * are skipped where it is not installed.
 */
#include "pdf/qal_pdf.h"
#include "pdf/qal_pdf_v0.h"
#include "cfg/qal_config.h"
#include "utils/qal_language.h"
#include "utils/qal_language_type.h"

#include "testsupport/qt_wait.h"
#include "testsupport/temp_dir.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QDir>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <optional>

using namespace qalpdf;

namespace {

// A reader's output for the file, or nothing if it did not end. The tool
// runs aside: the window's thread turns meanwhile.
std::optional<QString> writerToolOutput(const QString& program, const QStringList& args)
{
    return testsupport::aside([&]() -> std::optional<QString> {
        QProcess tool;
        tool.start(program, args);
        // False stands for a timeout, but also for a tool that could not be started, so both give
        // nothing. The exit code is not looked at: a tool that ends with an error still yields
        // whatever it printed to standard output.
        if (!tool.waitForFinished(testsupport::hangBoundMs()))
            return std::nullopt;
        return QString::fromUtf8(tool.readAllStandardOutput());
    });
}

// Writes a one-coloured PNG and returns its path. The default 300 x 170 pixels match the width and
// height that the content tests give in their `Image` entries.
QString pngFile(const testsupport::TempDir& dir, const QString& name, QSize size = {300, 170})
{
    QImage image(size, QImage::Format_RGB32);
    // A new QImage holds uninitialised pixels, so it has to be filled before it is saved.
    image.fill(QColor(40, 120, 200));
    const QString path = dir.file(name);
    image.save(path, "PNG");
    return path;
}

// Reads keys and values as UTF-8, so they may be in any script. The strings are copied, so the
// pointers need to last only for the call; a temporary such as `toUtf8().constData()` in an
// argument is therefore enough.
QList<Text> texts(std::initializer_list<std::pair<const char*, const char*>> pairs)
{
    QList<Text> out;
    for (const auto& [k, v] : pairs)
        out << Text(QString::fromUtf8(k), QString::fromUtf8(v));
    return out;
}

// Puts the arguments in the order the tests find handy: the constructor itself wants pictures,
// tables, a string, texts and then the type.
TemplatePageList page(TemplatePageType type, QList<Text> text = {}, QList<Image> image = {}, QList<Table> table = {})
{
    return TemplatePageList(std::move(image), std::move(table), QString(), std::move(text), type);
}

// Header and footer texts are fixed here because tests look them up word for word. The logo switch
// and the logo path are separate, so a test can give a path and still leave the logo off.
QalWordInfo model(QList<TemplatePageList> pages, bool logo = false, const QString& logoPath = {})
{
    return QalWordInfo(Settings("", "Footer text", "Header text", "", logoPath, logo, "", ""), std::move(pages));
}

// Matches the whole text of one operation, not a part of it. A text that was broken over lines is
// thus not found, which some tests use on purpose. The pointer leads into `page.ops` and is good
// only while that page lives unchanged.
const DrawOp* findText(const PageOps& page, const QString& text)
{
    for (const DrawOp& op : page.ops)
        if (op.kind == DrawOp::Kind::text && op.text == text)
            return &op;
    return nullptr;
}

int countOps(const PageOps& page, DrawOp::Kind kind)
{
    return std::count_if(page.ops.begin(), page.ops.end(), [&](const DrawOp& op) { return op.kind == kind; });
}

// Runs a model through the writer and keeps the display lists.
struct Written {
    // 0 after a successful export, -1 after a failed one.
    int result = 0;
    QVector<PageOps> pages;
    // The progress reports in the order they came, as pairs of page index and page total.
    QList<QPair<int, int>> calls;
};

// The rvalue reference lets a test pass a writer built in place, and a `QalPdfV0` binds to it as
// well as a `QALPdf`. The pages are copied out because the writer is usually gone once the calling
// statement ends.
Written write(QALPdf&& pdf, const QString& path)
{
    // Has to come before the export, as the pages are collected while it runs and read back
    // afterwards.
    pdf.setKeepPages(true);
    Written w;
    w.result = pdf.saveToPdf(path, [&](int done, int total) { w.calls << qMakePair(done, total); });
    w.pages = pdf.pages();
    return w;
}

class PdfWriter : public ::testing::Test {
protected:
    void SetUp() override
    {
        QALLanguages::installTranslations();
        // The tests look for English labels such as "Valve Number". As this runs before each test,
        // a locale applied by one test does not carry over to the next.
        QALLanguages::applyLocale(QALLocale{"en", "US"});
    }
    // The framework builds a new fixture for each test, so equal file names such as `r.pdf` in
    // different tests do not meet.
    testsupport::TempDir dir;
};

TEST_F(PdfWriter, LongGasTableContinuesOnTheNextPageWithPageNumbersRunningOn)
{
    // Both tables get the same 60 rows. If the infrared table were drawn too, every row name would
    // turn up twice and the count of one per row below would fail.
    QList<QStringList> rows;
    for (int i = 0; i < 60; ++i)
        rows << QStringList{QString("gas-%1").arg(i), "asset", "id", "60.0", "1.2", "3.4", "5.6"};
    const QalWordInfo info = model({page(TemplatePageType::cover, texts({{"name", "Report"}})),
                                    page(TemplatePageType::overview, {}, {},
                                         {Table("table1", TemplatePageType::gas, rows, {}),
                                          Table("table2", TemplatePageType::ir, rows, {})})});
    const Written w = write(QALPdf(info), dir.file("r.pdf"));
    ASSERT_EQ(w.result, 0);
    // Guards the direct access to the third page further down.
    ASSERT_GE(w.pages.size(), 3);
    // Footer numbers run on through cover and overview.
    for (int i = 0; i < w.pages.size(); ++i)
        EXPECT_NE(findText(w.pages[i], QString::number(i + 1)), nullptr) << "page " << i + 1;
    // The rows are counted over both overview pages together, since where the break falls does not
    // matter, only that no row is lost or repeated there.
    const QString overview = w.pages[1].text() + "\n" + w.pages[2].text();
    EXPECT_TRUE(w.pages[1].text().contains("  Gas summary")) << w.pages[1].text().toStdString();
    // The continued table repeats its head row.
    EXPECT_EQ(w.pages[1].text().count("File name"), 1);
    EXPECT_EQ(w.pages[2].text().count("File name"), 1);
    EXPECT_TRUE(w.pages[1].text().contains("gas-0"));
    EXPECT_TRUE(w.pages.last().text().contains("gas-59"));
    // The line end in the search text keeps the names apart: without it, "gas-1" would also be
    // counted in "gas-10" to "gas-19".
    for (int i = 0; i < 60; ++i)
        EXPECT_EQ(overview.count(QString("gas-%1\n").arg(i)), 1) << i;
    // The infrared table has no overview columns and is skipped.
    EXPECT_EQ(w.pages.size(), 3);
}

TEST_F(PdfWriter, CallbackFollowsEveryPageAndAFailingPageKeepsTheOldFile)
{
    const QString target = dir.file("r.pdf");
    // Known old content shows whether the export replaced the file: afterwards it begins with the
    // PDF signature.
    testsupport::writeFile(target, "old report");
    QList<TemplatePageList> pages{page(TemplatePageType::cover), page(TemplatePageType::base),
                                  page(TemplatePageType::valve)};
    Written ok = write(QALPdf(model(pages)), target);
    EXPECT_EQ(ok.result, 0);
    // The first number is the zero-based index of the page just finished, so three pages give 0, 1
    // and 2, and there is no closing report of 3 out of 3.
    EXPECT_EQ(ok.calls, (QList<QPair<int, int>>{{0, 3}, {1, 3}, {2, 3}}));
    EXPECT_TRUE(testsupport::readFile(target).startsWith("%PDF"));

    // A picture path that exists but cannot be read fails the export.
    testsupport::writeFile(target, "old report");
    // A folder with a picture's name passes a test for existence but cannot be opened for reading
    // as a file.
    QDir(dir.path()).mkdir("folder.png");
    // The picture goes on the second page, so the first one still succeeds. That is why the failed
    // run reports exactly one step, index 0 of 3, and nothing for the page that broke off.
    pages[1].image << Image(170, "image1", dir.file("folder.png"), 300);
    Written failed = write(QALPdf(model(pages)), target);
    EXPECT_EQ(failed.result, -1);
    EXPECT_EQ(failed.calls, (QList<QPair<int, int>>{{0, 3}}));
    // The failure comes after a page was already done, and even so nothing of the unfinished
    // report may reach the target.
    EXPECT_EQ(testsupport::readFile(target), "old report");
}

TEST_F(PdfWriter, CoverPrintsMissingKeysAndLeavesTheLogoPlaceEmpty)
{
    // The page has a text for the label "报告时间" but none for "公司名称" or for the value "companyName",
    // so one export shows both the replaced label and the fallback to the key.
    const Written w = write(QALPdf(model({page(TemplatePageType::cover,
                                               texts({{"name", "Plant A"}, {"报告时间", "Report time"}}))})),
                            dir.file("r.pdf"));
    ASSERT_EQ(w.result, 0);
    ASSERT_EQ(w.pages.size(), 1);
    const PageOps& p = w.pages[0];
    EXPECT_NE(findText(p, "companyName"), nullptr);
    EXPECT_NE(findText(p, "Report time"), nullptr);
    EXPECT_NE(findText(p, "公司名称"), nullptr); // a label without a text prints its key
    const DrawOp* title = findText(p, "Plant A");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->style.size, 30);
    EXPECT_TRUE(title->style.bold);
    const DrawOp* header = findText(p, "Header text");
    // Asserted, not just expected, because the next check reads through the pointer.
    ASSERT_NE(header, nullptr);
    // Gap, no logo, gap: the title starts 60 pt below the header.
    EXPECT_NEAR(title->rect.top(), header->rect.bottom() + 60, 0.5);
    EXPECT_EQ(countOps(p, DrawOp::Kind::image), 0);
}

TEST_F(PdfWriter, FooterCarriesTheLogoAtTheRightWhenSwitchedOn)
{
    const QString logo = pngFile(dir, "logo.png", {400, 50});
    for (bool on : {true, false}) {
        // The logo path is the same in both rounds, so the switch alone decides whether the
        // picture appears and where the footer text stands.
        const Written w = write(QALPdf(model({page(TemplatePageType::cover)}, on, logo)), dir.file("r.pdf"));
        ASSERT_EQ(w.result, 0);
        const PageOps& p = w.pages[0];
        const DrawOp* footer = findText(p, "Footer text");
        ASSERT_NE(footer, nullptr);
        const qreal areaLeft = PageFormat().area().left();
        if (on) {
            EXPECT_NEAR(footer->rect.left(), areaLeft, 0.5);
            ASSERT_EQ(countOps(p, DrawOp::Kind::image), 1);
            // The count checked just before makes sure that the search finds a picture and the
            // result may be dereferenced.
            const DrawOp& img = *std::find_if(p.ops.begin(), p.ops.end(),
                                              [](const DrawOp& op) { return op.kind == DrawOp::Kind::image; });
            EXPECT_NEAR(img.rect.right(), PageFormat().area().right(), 0.5);
            // The narrower limit is the width: 100 / 400 gives a scale of 0.25, and 50 x 0.25
            // gives the height of 12.5, so the proportions are kept.
            EXPECT_NEAR(img.rect.width(), 100, 0.5); // 400 x 50 fitted into 100 x 12.5
            EXPECT_NEAR(img.rect.height(), 12.5, 0.5);
        } else {
            EXPECT_GT(footer->rect.left(), areaLeft + 100); // centred
            EXPECT_EQ(countOps(p, DrawOp::Kind::image), 0);
        }
    }
}

TEST_F(PdfWriter, ContentPagesLayTheirSectionsOut)
{
    const QString photo = pngFile(dir, "photo.png");
    QList<Text> valveTexts = texts({{"valveSN", "V-7"}, {"pressure", "3.2"}});
    // The second picture of the base page names a file that does not exist. Such a picture is left
    // out and the export goes on, unlike one whose path exists but cannot be read.
    const QalWordInfo info = model({
        page(TemplatePageType::base, texts({{"dB", "61.5"}}),
             {Image(170, "image1", photo, 300), Image(170, "image2", dir.file("missing.png"), 300)}),
        page(TemplatePageType::valve, valveTexts),
        page(TemplatePageType::ir, texts({{"temperature1", "36.6"}})),
        page(TemplatePageType::power),
    });
    const Written w = write(QALPdf(info), dir.file("r.pdf"));
    ASSERT_EQ(w.result, 0);
    ASSERT_EQ(w.pages.size(), 4);

    // Base: one picture of 300/1.3 x 170/1.3 at the right edge.
    const PageOps& base = w.pages[0];
    ASSERT_EQ(countOps(base, DrawOp::Kind::image), 1);
    const DrawOp& img = *std::find_if(base.ops.begin(), base.ops.end(),
                                      [](const DrawOp& op) { return op.kind == DrawOp::Kind::image; });
    // 300 / 1.3 = 230.77 and 170 / 1.3 = 130.77. The tolerance is tight enough to tell this scale
    // from a nearby one.
    EXPECT_NEAR(img.rect.width(), 230.77, 0.05);
    EXPECT_NEAR(img.rect.height(), 130.77, 0.05);
    EXPECT_NEAR(img.rect.right(), PageFormat().area().right(), 0.5);
    EXPECT_NE(findText(base, "61.5"), nullptr);
    EXPECT_NE(findText(base, "aaaa"), nullptr); // severity without a text

    // Valve: the value cell is twice the label cell, no repair advice rows.
    const PageOps& valve = w.pages[1];
    const DrawOp* label = findText(valve, "Valve Number");
    const DrawOp* value = findText(valve, "V-7");
    ASSERT_TRUE(label && value);
    // The label and value columns share half of the content width in the ratio 1 to 2, so the
    // label takes a third of that half. With a half of 270, for example, the value would begin 90
    // to the right of the label.
    const qreal half = (PageFormat().area().width()) / 2;
    EXPECT_NEAR(value->rect.left() - label->rect.left(), half / 3, 0.5);
    // A missing text can show up as its key, as on the cover, so the search is for the keys: a
    // drawn advice row would give itself away by them.
    EXPECT_EQ(findText(valve, "fixAdvice"), nullptr);
    EXPECT_EQ(findText(valve, "textTag"), nullptr);

    // Infrared: the temperature table spans the content width below the halves.
    const PageOps& ir = w.pages[2];
    const DrawOp* head = findText(ir, "Target temp");
    const DrawOp* cell = findText(ir, "36.6");
    ASSERT_TRUE(head && cell);
    // Centres are compared because head and value differ in width. A quarter of the content width
    // between them is the step from one column to the next in a table of four equal columns.
    EXPECT_NEAR(cell->rect.center().x() - head->rect.center().x(), PageFormat().area().width() / 4, 1.5);
    const QColor headFill = QALPdf::getColor(0.9);
    // A fill counts as the head's background only if it has the head colour, lies behind the head
    // text and is 25 high. Colour alone could match some other area of the page.
    EXPECT_TRUE(std::any_of(ir.ops.begin(), ir.ops.end(), [&](const DrawOp& op) {
        return op.kind == DrawOp::Kind::fill && op.color == headFill && op.rect.contains(head->rect.center()) &&
               qAbs(op.rect.height() - 25) < 0.01;
    }));

    // Power: a missing discharge value prints its key in the unit column.
    EXPECT_NE(findText(w.pages[3], "dischargeValue"), nullptr);
}

TEST_F(PdfWriter, OversizedTextAndBrokenPicturesDoNotFailTheExport)
{
    // This file can be opened but not decoded. The export must carry on without the picture,
    // whereas a path that cannot be read at all makes it fail.
    testsupport::writeFile(dir.file("broken.png"), "not a picture");
    QString advice;
    for (int i = 0; i < 400; ++i)
        advice += QString("Line %1 of a very long suggestion.\n").arg(i);
    const QalWordInfo info = model({
        page(TemplatePageType::cover, {Text("reportAdvice", advice)}),
        page(TemplatePageType::gas, {}, {Image(170, "image1", dir.file("broken.png"), 300)}),
    });
    const Written w = write(QALPdf(info), dir.file("r.pdf"));
    ASSERT_EQ(w.result, 0);
    // At least two pages for the 400 lines of the cover and one for the gas record after it.
    ASSERT_GE(w.pages.size(), 3);
    const QString all = [&] {
        QString s;
        for (const PageOps& p : w.pages)
            s += p.text() + "\n";
        return s;
    }();
    // The first and the last line together show that the text was neither cut at its start nor at
    // its end. The text of all pages is joined because the page of a line is not fixed.
    EXPECT_TRUE(all.contains("Line 0 of")) ;
    EXPECT_TRUE(all.contains("Line 399 of"));
    // The last page belongs to the gas record, the only one with a picture entry.
    EXPECT_EQ(countOps(w.pages.last(), DrawOp::Kind::image), 0);
}

// The line end after each page keeps the last text of one page from running into the first of the
// next, which could otherwise make up a match.
QString allText(const QVector<PageOps>& pages)
{
    QString s;
    for (const PageOps& p : pages)
        s += p.text() + "\n";
    return s;
}

// A content page whose pictures or texts outgrow the page goes on on the next
// pages: every picture and every row is there, nothing is clipped away, and
// every page names the record it shows.
TEST_F(PdfWriter, ContentTallerThanItsPageContinuesOnTheNextPages)
{
    const QString photo = pngFile(dir, "photo.png");
    QList<Image> eight;
    for (int i = 1; i <= 8; ++i)
        eight << Image(150, QString("image%1").arg(i), photo, 300);
    QString longText;
    // The sentence has 50 characters with its closing space, so 120 rounds reach 6000, well beyond
    // one page.
    while (longText.size() < 6000)
        longText += "A long fault analysis that wraps over many lines. ";
    // A marker that occurs once and comes last: if it is found, the whole analysis was drawn up to
    // its end.
    longText += "ENDOFANALYSIS";
    const QList<Text> results = texts({{"faultAnalysis", longText.toUtf8().constData()},
                                       {"fixAdvice", "ADVICEROW"}, {"textTag", "TAGROW"}});
    struct Case {
        const char* name;
        bool firstGeneration;
        QALLocale locale;
        TemplatePageList page;
        // The total over all pages of the record, not the number on one page.
        int pictures;
        // Texts that must occur somewhere in the record. The long text case puts its marker here,
        // and the rows after the analysis show that the layout goes on behind it.
        QStringList expected;
    };
    const Case cases[] = {
        {"eight pictures", false, {"en", "US"}, page(TemplatePageType::base, texts({{"fileName", "REC-8"}}), eight),
         8, {}},
        {"long text", false, {"en", "US"}, page(TemplatePageType::base, results), 0,
         {"ENDOFANALYSIS", "ADVICEROW", "TAGROW"}},
        {"first-generation gas in Russian", true, {"ru", "RU"},
         page(TemplatePageType::gas,
              texts({{"faultAnalysis", "Утечка у фланца"}, {"fixAdvice", "ADVICEROW"}, {"textTag", "TAGROW"},
                     {"leakCo2", "12.5"}, {"fileName", "REC-RU"}}),
              eight),
         8, {"ADVICEROW", "TAGROW", "12.5"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Applied before the export because the labels are drawn in the current language and their
        // lengths change the layout.
        QALLanguages::applyLocale(c.locale);
        const QalWordInfo info = model({c.page});
        const Written w = c.firstGeneration ? write(QalPdfV0(info), dir.file("r.pdf"))
                                            : write(QALPdf(info), dir.file("r.pdf"));
        ASSERT_EQ(w.result, 0);
        // Uses the writer's own lookup, not a fixed string, so the check also holds for the long
        // text case, whose record has no `fileName` text.
        const QString name = QALPdf::getTextString(c.page, "fileName");
        int pictures = 0;
        for (const PageOps& p : w.pages) {
            // Summed over the pages so that a picture lost at a break, or drawn again after it,
            // changes the total.
            pictures += countOps(p, DrawOp::Kind::image);
            EXPECT_NE(findText(p, name), nullptr) << "a page without its record's name";
            // Nothing is drawn below the content box.
            for (const DrawOp& op : p.ops) {
                if (op.kind == DrawOp::Kind::image) {
                    EXPECT_LE(op.rect.bottom(), PageFormat().area().bottom() + 0.5);
                }
            }
        }
        EXPECT_EQ(pictures, c.pictures);
        const QString all = allText(w.pages);
        for (const QString& e : c.expected)
            EXPECT_TRUE(all.contains(e)) << e.toStdString();
        // Makes sure the case really outgrows its page. On a single page the checks above would
        // say nothing about the continuation.
        EXPECT_GT(w.pages.size(), 1);
        // Header and footer on every page, the page numbers running on.
        for (int i = 0; i < w.pages.size(); ++i)
            EXPECT_NE(findText(w.pages[i], QString::number(i + 1)), nullptr) << i;
    }
}

// Control characters of user texts are dropped, not drawn as boxes.
TEST_F(PdfWriter, ControlCharactersOfUserTextsAreDropped)
{
    // U+0001 and U+007F are taken out without leaving a gap, so "sunny" comes out as one word. The
    // CR LF pair is treated as a line break and gives two separate texts, "line" and "break".
    const QalWordInfo info = model({page(
        TemplatePageType::base,
        {Text("weather", QString("sun") + QChar(0x01) + "ny" + QChar(0x7F)), Text("assetName", "line\r\nbreak")})});
    const Written w = write(QALPdf(info), dir.file("r.pdf"));
    ASSERT_EQ(w.result, 0);
    EXPECT_NE(findText(w.pages[0], "sunny"), nullptr);
    EXPECT_NE(findText(w.pages[0], "line"), nullptr);
    EXPECT_NE(findText(w.pages[0], "break"), nullptr);
    // The line ends are exempt because `allText` adds them itself. U+007F lies above this range;
    // for that character the exact match of "sunny" is the proof.
    for (const QChar ch : allText(w.pages))
        EXPECT_FALSE(ch.unicode() < 0x20 && ch != '\n') << int(ch.unicode());
}

TEST_F(PdfWriter, FirstGenerationWriterDiffersInTablesLogoAndOverview)
{
    const QString logo = pngFile(dir, "logo.png", {480, 150});
    QList<QStringList> baseRows{{"a", "b", "c", "d", "e"}};
    // Here the logo is a picture of the cover page called `homeLogo`, not the footer logo from the
    // settings. The base and machinery tables hold the same row, so only the repeated head would
    // give away a machinery table that was drawn.
    const QalWordInfo info = model({
        page(TemplatePageType::cover, {}, {Image(150, "homeLogo", logo, 480)}),
        page(TemplatePageType::overview, {}, {},
             {Table("table1", TemplatePageType::base, baseRows, {}),
              Table("table2", TemplatePageType::machinery, baseRows, {})}),
        page(TemplatePageType::gas, texts({{"leakage", "0.85"}, {"leakageUnit", "L/min"}, {"leakageLevel", "2.0"}})),
    });
    const Written w = write(QalPdfV0(info), dir.file("r.pdf"));
    ASSERT_EQ(w.result, 0);
    const auto logoOp = std::find_if(w.pages[0].ops.begin(), w.pages[0].ops.end(),
                                     [](const DrawOp& op) { return op.kind == DrawOp::Kind::image; });
    ASSERT_NE(logoOp, w.pages[0].ops.end());
    // 480 x 150 is scaled by 2/3 to 320 x 100, so both sides shrink alike.
    EXPECT_NEAR(logoOp->rect.width(), 320, 0.01);
    EXPECT_NEAR(logoOp->rect.height(), 100, 0.01);
    EXPECT_NE(findText(w.pages[1], "Fault Point Location"), nullptr);
    EXPECT_EQ(w.pages[1].text().count("File name"), 1); // the machinery table is skipped
    // This writer joins value and unit into one text, and puts "Lv." before the level in the same
    // way.
    EXPECT_NE(findText(w.pages[2], "0.85L/min"), nullptr);
    EXPECT_NE(findText(w.pages[2], "Lv.2.0"), nullptr) << w.pages[2].text().toStdString();
}

// The written file read back with poppler: text extractable, fonts embedded.
TEST_F(PdfWriter, WrittenFileCarriesEmbeddedFontsAndExtractableText)
{
    if (QStandardPaths::findExecutable("pdftotext").isEmpty())
        GTEST_SKIP() << "poppler-utils not installed";
    QALLanguages::applyLocale(QALLocale{"zh", "CN"});
    const QString target = dir.file("zh.pdf");
    // The title is Chinese while the company name mixes Thai and Korean, so the report has to
    // bring along glyphs for scripts beyond that of its own language.
    const QalWordInfo info = model({page(TemplatePageType::cover,
                                         texts({{"name", "变电站巡检报告"}, {"companyName", "ทดสอบ 한국어"}})),
                                    page(TemplatePageType::base, texts({{"fileName", "测试文件"}}))});
    // Passes an empty callback, so the export also has to work with nobody listening for progress.
    ASSERT_EQ(QALPdf(info).saveToPdf(target, {}), 0);
    const std::optional<QString> read = writerToolOutput("pdftotext", {"-layout", target, "-"});
    ASSERT_TRUE(read.has_value()) << "pdftotext did not end";
    const QString out = *read;
    EXPECT_TRUE(out.contains("变电站巡检报告")) << out.toStdString();
    EXPECT_TRUE(out.contains("ทดสอบ"));
    EXPECT_TRUE(out.contains("한국어"));
    // None of the given texts contains this one: it is a heading the writer adds in the current
    // language.
    EXPECT_TRUE(out.contains("测试信息"));
    const std::optional<QString> info2 = writerToolOutput("pdfinfo", {target});
    ASSERT_TRUE(info2.has_value()) << "pdfinfo did not end";
    EXPECT_TRUE(info2->contains(QRegularExpression("Pages:\\s+2")));
    const std::optional<QString> fonts = writerToolOutput("pdffonts", {target});
    ASSERT_TRUE(fonts.has_value()) << "pdffonts did not end";
    const QStringList lines = fonts->split('\n', Qt::SkipEmptyParts);
    // `pdffonts` prints a line of column names and a line of dashes first. More than two lines
    // therefore means at least one font, and without this check the loop below could pass without
    // looking at anything.
    ASSERT_GT(lines.size(), 2);
    // The pattern reads the columns from the right: object number and generation, then the Unicode
    // map, subset and embedded flags. A line ending in "yes yes yes 12 0" passes; one with "no" as
    // its embedded flag does not.
    for (int i = 2; i < lines.size(); ++i)
        EXPECT_TRUE(lines[i].contains(QRegularExpression("\\byes\\s+(yes|no)\\s+(yes|no)\\s+\\d+\\s+\\d+\\s*$")))
            << lines[i].toStdString();
}

// A record whose file name is longer than the value column: the name breaks,
// and the test information's labels beside it stay whole, on the page and as
// a reader reads it back.
TEST_F(PdfWriter, ALongFileNameBreaksBesideWholeLabels)
{
    if (QStandardPaths::findExecutable("pdftotext").isEmpty())
        GTEST_SKIP() << "poppler-utils not installed";
    QALLanguages::applyLocale(QALLocale{"zh", "CN"});
    const QString name = "Druckluftleitung_Kompressorstation_Nordhalle_1030.qdat";
    // Ties the test to a length that does not fit the column. A shortened name might fit, and
    // there would be no break left to check.
    ASSERT_EQ(name.size(), 54);
    const QString target = dir.file("long.pdf");
    const Written w = write(QALPdf(model({page(TemplatePageType::base,
                                                texts({{"fileName", name.toUtf8().constData()},
                                                       {"testTime", "2024-03-16 10:30:02"},
                                                       {"assetName", "压缩机"},
                                                       {"weather", "晴"}}))})),
                            target);
    ASSERT_EQ(w.result, 0);
    ASSERT_FALSE(w.pages.isEmpty());
    // The search wants the name as one operation, so finding nothing means that it was broken.
    EXPECT_EQ(findText(w.pages[0], name), nullptr) << "the name is not wider than its column";
    const std::optional<QString> read = writerToolOutput("pdftotext", {"-layout", target, "-"});
    ASSERT_TRUE(read.has_value()) << "pdftotext did not end";
    for (const char* label : {"文件名称", "测试时间", "资产名称", "天气说明"}) {
        // A label counts as whole on the page only if a single operation carries all of it. The
        // reader's text is checked as well, since a break in the name beside it could still tear
        // the label apart there.
        EXPECT_NE(findText(w.pages[0], QString::fromUtf8(label)), nullptr) << label << " broken on the page";
        EXPECT_TRUE(read->contains(QString::fromUtf8(label))) << label << " broken in:\n" << read->toStdString();
    }
}

} // namespace

namespace {

QString pdfText(const QString& path)
{
    // A tool that did not end gives an empty text, so the caller's `contains` checks fail with a
    // message and need no case of their own.
    return writerToolOutput("pdftotext", {"-layout", path, "-"}).value_or(QString());
}

// As MuPDF reads it: through the fonts' text maps, ActualText left aside.
QString mupdfText(const QString& path)
{
    // The dash after `-o` sends the text to standard output, the only place `writerToolOutput`
    // reads from.
    return writerToolOutput("mutool", {"draw", "-q", "-F", "txt", "-o", "-", path}).value_or(QString());
}

} // namespace

// The numbers of a report read back from its text layer in every report
// font: a CJK font's shaping of Latin digits must not leave glyphs that no
// character maps back to (copied or searched, "V123_base_vid" read
// "V _base_vid").
TEST_F(PdfWriter, NumbersStayInTheTextLayerWhateverTheReportFont)
{
    if (QStandardPaths::findExecutable("pdftotext").isEmpty())
        GTEST_SKIP() << "poppler-utils not installed";
    const QStringList numbers{"V123_base_vid", "VID_20240316_103001", "12.5 dB", "Sp1 36.5", "-40.0"};
    const struct {
        QALLanguageType language;
        QString words; // a text of the language beside the numbers
    } cases[] = {
        {QALLanguageType::thai, QString::fromUtf8("ทดสอบ")},
        {QALLanguageType::chineseSimplified, QString::fromUtf8("泄漏率")},
        {QALLanguageType::korean, QString::fromUtf8("한국어")},
        {QALLanguageType::khmer, QString()},
        {QALLanguageType::englishUS, QStringLiteral("Leak rate")},
    };
    // The setting is shared by the whole process and `SetUp` does not touch it, so the old value
    // is kept and put back at the end.
    const QALLanguageType before = QALConfig::runningLanguageType().get();
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.language));
        QALConfig::runningLanguageType().set(c.language);
        const QString target = dir.file(QStringLiteral("n%1.pdf").arg(int(c.language)));
        // All five numbers are placed: two stand alone in their field, one follows words of the
        // language and two share a field. Digits are thus shaped both by themselves and next to
        // another script.
        const QalWordInfo info = model({page(TemplatePageType::cover,
                                             {Text("name", numbers[0]), Text("companyName", c.words + " " + numbers[2])}),
                                        page(TemplatePageType::base,
                                             {Text("fileName", numbers[1]), Text("weather", numbers[3] + " " + numbers[4])})});
        ASSERT_EQ(QALPdf(info).saveToPdf(target, {}), 0);
        const QString out = pdfText(target);
        for (const QString& n : numbers) {
            EXPECT_TRUE(out.contains(n)) << n.toStdString() << " lost from:\n" << out.toStdString();
        }
        // An empty string is contained in any text, so the check would prove nothing for Khmer,
        // which has no words here.
        if (!c.words.isEmpty()) {
            EXPECT_TRUE(out.contains(c.words)) << c.words.toStdString() << " lost from:\n" << out.toStdString();
        }
    }
    QALConfig::runningLanguageType().set(before);
}

// Every text a report draws reads back from its text layer as it was
// written, in each script the reports are set in, by a reader that takes
// ActualText (poppler) and by one that reads only the fonts' text maps
// (MuPDF): no CJK radical for the ideograph whose glyph it shares (文 read
// back as U+2F42), no Thai mark or vowel moved by shaping left out (ปี read
// "ป"), no Khmer letter, subscript or vowel dropped or read in drawing order.
TEST_F(PdfWriter, TextLayerReadsBackEveryTextAsWritten)
{
    if (QStandardPaths::findExecutable("pdftotext").isEmpty())
        GTEST_SKIP() << "poppler-utils not installed";
    if (QStandardPaths::findExecutable("mutool").isEmpty())
        GTEST_SKIP() << "mupdf-tools not installed";
    const struct {
        QALLanguageType language;
        QString words;
    } cases[] = {
        {QALLanguageType::chineseSimplified, QString::fromUtf8("文件名称 气体 电力 阀门 目标温度 氏 无 用 工")},
        {QALLanguageType::korean, QString::fromUtf8("가스 누출 목표 온도")},
        {QALLanguageType::thai, QString::fromUtf8("kg/ปี น้ำมันรั่วไหล ผู้ตรวจสอบ")},
        {QALLanguageType::khmer, QString::fromUtf8("សីតុណ្ហភាព ការលេចធ្លាយ ម៉ាស៊ីន ស្ត្រី")},
        {QALLanguageType::englishUS, QStringLiteral("Sound pressure 61.5 dB")},
    };
    const QALLanguageType before = QALConfig::runningLanguageType().get();
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.language));
        QALConfig::runningLanguageType().set(c.language);
        const QString target = dir.file(QStringLiteral("t%1.pdf").arg(int(c.language)));
        const QalWordInfo info =
            model({page(TemplatePageType::cover, {Text("name", c.words), Text("companyName", "V123 " + c.words)}),
                   page(TemplatePageType::base, {Text("fileName", c.words), Text("dB", "61.5")}),
                   page(TemplatePageType::ir, {Text("temperature1", "36.6")})});
        // Keeps the drawn pages, because the list of texts to look for comes from them and not
        // only from the model. Labels and headings the writer adds are thereby checked too.
        const Written w = write(QALPdf(info), target);
        ASSERT_EQ(w.result, 0);
        // Both functions have the same signature, so the same checks run over the same file with
        // either reader.
        for (const auto& reader : {pdfText, mupdfText}) {
            const QString out = reader(target);
            SCOPED_TRACE(reader == pdfText ? "poppler" : "MuPDF");
            int checked = 0;
            for (const PageOps& p : w.pages) {
                for (const DrawOp& op : p.ops) {
                    // Works on a copy because `replace` changes the string in place. Tabs become
                    // spaces and the ends are trimmed, since a reader gives back plain spacing and
                    // not the characters used for layout.
                    const QString written = QString(op.text).replace('\t', ' ').trimmed();
                    if (op.kind != DrawOp::Kind::text || written.isEmpty())
                        continue;
                    ++checked;
                    EXPECT_TRUE(out.contains(written)) << written.toStdString() << " lost from:\n" << out.toStdString();
                }
            }
            // Keeps the loop from passing when hardly any text was recorded.
            EXPECT_GT(checked, 20);
            // The loop above compares the file only with what was drawn. This line ties it to the
            // text given in the model, in case that was already changed before drawing.
            EXPECT_TRUE(out.contains(c.words)) << out.toStdString();
            // The range U+2E80 to U+2FDF holds the CJK radicals, which look like ideographs but
            // are other characters, so a search for the ideograph misses them. U+FFFD marks a
            // glyph that could not be mapped back.
            EXPECT_FALSE(out.contains(QRegularExpression(QStringLiteral("[\\x{2E80}-\\x{2FDF}\\x{FFFD}]"))))
                << out.toStdString();
        }
    }
    QALConfig::runningLanguageType().set(before);
}
