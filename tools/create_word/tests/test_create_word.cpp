#include "docx_check.h"
#include "docx_writer.h"
#include "templates.h"

#include "testsupport/picture_craft.h"
#include "testsupport/qt_wait.h"
#include "testsupport/temp_dir.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>
#include <numeric>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using Json = nlohmann::ordered_json;
using createword::checkDocx;

QString program() { return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath() + "/create_word"; }

QByteArray pictureBytes(int w, int h, const char* format, QRgb color = qRgb(200, 40, 40))
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(color);
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, format);
    return out;
}

struct BuilderRun {
    int exitCode = 0;
    QProcess::ExitStatus status = QProcess::NormalExit;
    QString out, err;
};

BuilderRun runBuilder(const QStringList& args)
{
    QProcess p;
    p.start(program(), args);
    if (!p.waitForFinished(testsupport::hangBoundMs())) {
        // A run that never ends fails here, not as an exit code read from
        // a program still running.
        ADD_FAILURE() << "create_word did not end: " << args.join(' ').toStdString();
        p.kill();
        p.waitForFinished(testsupport::hangBoundMs());
        return {-1, QProcess::CrashExit, {}, {}};
    }
    return {p.exitCode(), p.exitStatus(), QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

Json text(const QString& key, const QString& value)
{
    Json t;
    t["value"] = value.toStdString();
    t["key"] = key.toStdString();
    return t;
}

Json image(const QString& path, int w, const QString& key, int h)
{
    Json i;
    i["path"] = path.toStdString();
    i["width"] = w;
    i["key"] = key.toStdString();
    i["height"] = h;
    return i;
}

Json cell(const QString& s, bool head)
{
    Json c;
    c["contents"]["style"] = {{"color", "333333"}, {"fontSize", 9}, {"bold", head}, {"characterSpacing", 1},
                              {"spacingBefore", head ? 3.0 : 0.0}, {"spacingAfter", head ? 3.0 : 0.0}};
    c["contents"]["text"] = s.toStdString();
    c["cellStyle"] = {{"backgroundColor", head ? "F7F7F7" : "FFFFFF"}, {"vertAlign", "TOP"}};
    return c;
}

class CreateWord : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(createword::writeTemplates(tpl(), nullptr));
        ASSERT_TRUE(testsupport::writeFile(dir.file("cloud.png"), pictureBytes(600, 340, "PNG")));
        // JPEG bytes behind a .png name, as an infrared capture may be.
        ASSERT_TRUE(testsupport::writeFile(dir.file("infrared.png"), pictureBytes(288, 384, "JPG")));
        ASSERT_TRUE(testsupport::writeFile(dir.file("chart.bmp"), pictureBytes(100, 50, "BMP")));
        ASSERT_TRUE(testsupport::writeFile(dir.file("broken.png"), QByteArray("\x89PNG\r\n\x1a\nnot really", 18)));
        // A few hundred bytes announcing 256 megapixels: more than a page's
        // photo may cost, so the export names it missing.
        ASSERT_TRUE(testsupport::writeFile(dir.file("huge.jpg"), craft::announcing(pictureBytes(64, 48, "JPG"), 16000, 16000)));
        ASSERT_TRUE(testsupport::writeFile(dir.file("foot.png"), pictureBytes(200, 40, "PNG", qRgb(0, 0, 255))));
        QDir().mkpath(dir.file("out"));
    }
    QString tpl() const { return dir.file("tpl"); }
    // An infrared page of one temperature row, with no picture.
    Json irPage() const
    {
        Json ir;
        ir["image"] = Json::array();
        ir["text"] = Json::array({text("目标温度", "Target"), text("temperature1", "36.6")});
        ir["templatePath"] = (tpl() + "/irPageTemplate.docx").toStdString();
        ir["table"] = Json::array();
        return ir;
    }

    Json model(const QString& output)
    {
        Json m;
        m["settings"] = {{"fontFamily", "宋体"},
                         {"footer", "Footer \"F\""},
                         {"outputPath", output.toStdString()},
                         {"logoPath", dir.file("foot.png").toStdString()},
                         {"tempPath", dir.file("wordTemp/").toStdString()},
                         {"header", "Header ภาษาไทย"},
                         {"logoSwitch", true},
                         {"pageBreakPath", ""},
                         {"pagePaddingLeft", 1.91},
                         {"pagePaddingRight", 1.91},
                         {"pagePaddingTop", 2.54},
                         {"pagePaddingBottom", 2.54},
                         {"libreOfficePath", "/nowhere"}};
        Json cover;
        cover["image"] = Json::array();
        cover["text"] = Json::array({text("概览", "Summary"), text("name", "Report <1> & \"quoted\""),
                                     text("reportAdvice", "line one\nline two"), text("companyName", "ស្វាគមន៍ 한국어 日本語"),
                                     text("deviceType", "漏气点 A-17 检查报告")});
        cover["templatePath"] = (tpl() + "/coverTemplate.docx").toStdString();
        cover["table"] = Json::array();
        Json overview;
        overview["image"] = Json::array();
        overview["text"] = Json::array({text("label1", "Gas summary")});
        overview["templatePath"] = (tpl() + "/overview.docx").toStdString();
        Json table;
        table["value"]["colWidths"] = {1900, 1900, 1380};
        table["value"]["rows"] = Json::array(
            {Json{{"cells", {cell("File name", true), cell("Asset", true), cell("Leak", true)}}},
             Json{{"cells", {cell("F1", false), cell("A1", false), cell("1.00 mL/s", false)}}},
             Json{{"cells", {cell("", false), cell("", false), cell("Total: 1.00", false)}}}});
        table["key"] = "table1";
        overview["table"] = Json::array({table});
        Json base;
        base["image"] = Json::array({image(dir.file("cloud.png"), 300, "sonogram", 170),
                                     image(dir.file("infrared.png"), 300, "image1", 150),
                                     image(dir.file("chart.bmp"), 300, "image2", 150),
                                     image(dir.file("broken.png"), 300, "image3", 150),
                                     image(dir.file("missing.png"), 300, "image4", 150),
                                     image(dir.file("huge.jpg"), 300, "image5", 150)});
        // A control character (from a device text) that XML cannot carry.
        base["text"] = Json::array({text("测试信息", "Test information"), text("fileName", "F1"), text("dB", "91.5"),
                                    text("weather", QString("sun") + QChar(0x01) + "ny")});
        base["templatePath"] = (tpl() + "/basePageTemplate.docx").toStdString();
        base["table"] = Json::array();
        m["templatePageList"] = Json::array({cover, overview, base});
        return m;
    }

    QString writeModel(const Json& m)
    {
        const QString path = dir.file("word_info.json");
        EXPECT_TRUE(testsupport::writeFile(path, QByteArray::fromStdString(m.dump())));
        return path;
    }

    testsupport::TempDir dir;
};

TEST_F(CreateWord, WritesASoundDocumentWithTextsPicturesAndProgress)
{
    const QString output = dir.file("out/report.docx");
    const BuilderRun run = runBuilder({writeModel(model(output))});
    ASSERT_EQ(run.status, QProcess::NormalExit);
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, "mergeTemplates 1 3\nmergeTemplates 2 3\nmergeTemplates 3 3\n");

    const auto doc = checkDocx(output);
    ASSERT_TRUE(doc.ok()) << doc.problems.join("\n").toStdString();
    // A number keeps its unit through a no-break space.
    for (const char* expected : {"Summary", "Report <1> & \"quoted\"", "line one", "line two", "Gas summary",
                                 "File name", "Total: 1.00", "Test information", "91.5\u00A0dB", "ស្វាគមន៍ 한국어 日本語", "sunny"})
        EXPECT_TRUE(doc.documentText.contains(QString::fromUtf8(expected))) << expected;
    // A user's own text is written as typed: a number before a word of theirs
    // is no value with its unit.
    EXPECT_TRUE(doc.documentText.contains(QString::fromUtf8("漏气点 A-17 检查报告")));
    // Missing keys print themselves; overview sections the report lacks are left out.
    EXPECT_TRUE(doc.documentText.contains("assetName"));
    EXPECT_FALSE(doc.documentText.contains("label2"));
    EXPECT_FALSE(doc.documentText.contains("{{"));
    // Pictures are read as the application reads them: cloud and the JPEG
    // named .png are in; the BMP (neither JPEG nor PNG), the broken, the
    // missing and the oversized one are left out, each told with its reason.
    EXPECT_EQ(doc.pictures, 2);
    EXPECT_TRUE(run.err.contains("picture skipped: " + dir.file("chart.bmp") + ": ")) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("picture skipped: " + dir.file("huge.jpg") + ": ")) << run.err.toStdString();
    EXPECT_EQ(doc.pageBreaks, 2);
    int jpeg = 0, png = 0;
    for (auto it = doc.parts.begin(); it != doc.parts.end(); ++it) {
        if (!it.key().startsWith("word/media/"))
            continue;
        if (it.key().endsWith(".jpeg")) {
            ++jpeg;
            EXPECT_TRUE(it.value().startsWith("\xFF\xD8\xFF"));
        } else if (it.key().endsWith(".png")) {
            ++png;
            EXPECT_TRUE(it.value().startsWith("\x89PNG"));
        }
    }
    EXPECT_EQ(jpeg, 1);
    EXPECT_EQ(png, 2); // cloud and the footer logo
    EXPECT_TRUE(doc.parts.contains("word/_rels/footer1.xml.rels"));
    EXPECT_TRUE(doc.parts["word/header1.xml"].contains("ภาษาไทย"));
    EXPECT_TRUE(doc.parts["word/header1.xml"].contains("Leelawadee UI"));
    EXPECT_TRUE(doc.parts["word/document.xml"].contains("w:gridSpan w:val=\"2\""));
    EXPECT_TRUE(doc.parts["word/document.xml"].contains("w:fill=\"F7F7F7\""));
    EXPECT_TRUE(doc.parts["word/document.xml"].contains("w:pgMar w:top=\"1440\" w:right=\"1083\""));
    EXPECT_TRUE(doc.parts["word/document.xml"].contains("w:eastAsia=\"Malgun Gothic\""));
    // A picture keeps its ratio inside its box: 600x340 into 300x170.
    EXPECT_TRUE(doc.parts["word/document.xml"].contains(
        QStringLiteral("cx=\"%1\" cy=\"%2\"").arg(300 * 9525).arg(170 * 9525).toUtf8()));
    EXPECT_TRUE(QDir(dir.file("wordTemp")).exists());
    EXPECT_EQ(QDir(dir.file("out")).entryList(QDir::Files | QDir::Hidden), QStringList{"report.docx"});
}

// Paragraphs and table rows of a document.xml with their keep and repeat
// marks (a row keeps with the next when its cells' paragraphs do).
struct Layout {
    struct Block {
        QString text;
        bool keepNext = false, cantSplit = false, head = false;
    };
    QList<Block> paragraphs, rows;
};

Layout layoutOf(const QByteArray& xml)
{
    Layout out;
    QXmlStreamReader r(xml);
    QList<Layout::Block> open; // the row, then the paragraph, being read
    QList<bool> isRow;
    while (!r.atEnd()) {
        r.readNext();
        const QStringRef name = r.qualifiedName();
        if (r.isStartElement()) {
            if (name == QLatin1String("w:tr") || name == QLatin1String("w:p")) {
                open.append(Layout::Block{});
                isRow.append(name == QLatin1String("w:tr"));
            } else if (!open.isEmpty()) {
                if (name == QLatin1String("w:keepNext"))
                    open.last().keepNext = true;
                else if (name == QLatin1String("w:cantSplit"))
                    open.last().cantSplit = true;
                else if (name == QLatin1String("w:tblHeader"))
                    open.last().head = true;
                else if (name == QLatin1String("w:t")) {
                    const QString text = r.readElementText();
                    for (Layout::Block& b : open)
                        b.text += text;
                }
            }
        } else if (r.isEndElement() && (name == QLatin1String("w:tr") || name == QLatin1String("w:p"))) {
            const Layout::Block block = open.takeLast();
            (isRow.takeLast() ? out.rows : out.paragraphs).append(block);
            // A row keeps with the next one through its cells' paragraphs.
            if (name == QLatin1String("w:p") && block.keepNext && !isRow.isEmpty() && isRow.last())
                open.last().keepNext = true;
        }
    }
    return out;
}

// Word keeps the PDF's rules: a heading stays with what follows it, no row is
// split across pages, and a table's head row is repeated where it continues.
// A photo whose orientation tag turns it stands in the document as on the
// screen and in the PDF: embedded turned, whatever the word processor makes
// of the tag.
TEST_F(CreateWord, ATaggedPhotoIsEmbeddedTurned)
{
    // Orientation 6 (turn clockwise) in an Exif segment, Intel byte order.
    QByteArray tiff("II\x2a\0\x08\0\0\0\x01\0", 10);
    tiff += QByteArray("\x12\x01\x03\0\x01\0\0\0\x06\0\0\0", 12) + QByteArray(4, '\0');
    const QByteArray exif = QByteArray("Exif\0\0", 6) + tiff;
    const QByteArray plain = pictureBytes(600, 340, "JPG");
    const QByteArray tagged = plain.left(2) + QByteArray("\xFF\xE1", 2) + char((exif.size() + 2) >> 8) +
                              char((exif.size() + 2) & 0xFF) + exif + plain.mid(2);
    ASSERT_TRUE(testsupport::writeFile(dir.file("turned.jpg"), tagged));
    const QString output = dir.file("out/report.docx");
    Json m = model(output);
    m["templatePageList"][2]["image"] = Json::array({image(dir.file("turned.jpg"), 300, "sonogram", 170)});
    const BuilderRun run = runBuilder({writeModel(m)});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const auto doc = checkDocx(output);
    ASSERT_TRUE(doc.ok()) << doc.problems.join("\n").toStdString();
    QList<QSize> sizes;
    for (auto it = doc.parts.begin(); it != doc.parts.end(); ++it)
        if (it.key().startsWith("word/media/") && it.key().endsWith(".jpeg"))
            sizes << QImage::fromData(it.value()).size();
    EXPECT_EQ(sizes, QList<QSize>{QSize(340, 600)});
    // Fitted into its 300x170 box by the turned ratio, not the stored one.
    EXPECT_FALSE(doc.parts["word/document.xml"].contains(
        QStringLiteral("cx=\"%1\" cy=\"%2\"").arg(300 * 9525).arg(170 * 9525).toUtf8()));
}

TEST_F(CreateWord, HeadingsKeepWithTheirContentRowsNeverSplitHeadRowsRepeat)
{
    const QString output = dir.file("out/report.docx");
    Json m = model(output);
    m["templatePageList"].push_back(irPage());
    const BuilderRun run = runBuilder({writeModel(m)});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const auto doc = checkDocx(output);
    ASSERT_TRUE(doc.ok()) << doc.problems.join("\n").toStdString();
    const Layout layout = layoutOf(doc.parts["word/document.xml"]);

    for (const char* heading : {"Summary", "Gas summary", "Test information"}) {
        const auto it = std::find_if(layout.paragraphs.begin(), layout.paragraphs.end(),
                                     [&](const Layout::Block& b) { return b.text == QString::fromUtf8(heading); });
        ASSERT_NE(it, layout.paragraphs.end()) << heading;
        EXPECT_TRUE(it->keepNext) << heading;
    }
    const auto advice = std::find_if(layout.paragraphs.begin(), layout.paragraphs.end(),
                                     [](const Layout::Block& b) { return b.text.startsWith("line one"); });
    ASSERT_NE(advice, layout.paragraphs.end());
    EXPECT_FALSE(advice->keepNext) << "body text flows freely";

    ASSERT_FALSE(layout.rows.isEmpty());
    QStringList heads;
    for (const Layout::Block& row : layout.rows) {
        EXPECT_TRUE(row.cantSplit) << row.text.toStdString();
        if (row.head)
            heads << row.text;
    }
    // The overview table's and the temperature table's head rows only.
    EXPECT_EQ(heads, (QStringList{"File nameAssetLeak", "Target温度温升备注"}));
}

// A short table stays on one page: each of its rows but the last keeps with
// the next, the model's tables and the infrared page's comparison table
// alike; a long one runs on over pages, its rows free.
TEST_F(CreateWord, ShortTablesKeepTogetherLongOnesRunOn)
{
    const QString output = dir.file("out/report.docx");
    Json m = model(output);
    Json longTable;
    longTable["key"] = "table2";
    longTable["value"]["colWidths"] = {1900, 1900};
    longTable["value"]["rows"] = Json::array({Json{{"cells", {cell("Long", true), cell("Head", true)}}}});
    for (int i = 1; i <= 20; ++i)
        longTable["value"]["rows"].push_back(
            Json{{"cells", {cell(QString("L%1").arg(i), false), cell(QString("V%1").arg(i), false)}}});
    m["templatePageList"][1]["table"].push_back(longTable);
    m["templatePageList"][1]["text"].push_back(text("label2", "Long summary"));
    m["templatePageList"].push_back(irPage());
    const BuilderRun run = runBuilder({writeModel(m)});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const auto doc = checkDocx(output);
    ASSERT_TRUE(doc.ok()) << doc.problems.join("\n").toStdString();
    const QList<Layout::Block> rows = layoutOf(doc.parts["word/document.xml"]).rows;
    // The rows of the table whose head row reads `head`, in order.
    auto table = [&rows](const QString& head, int count) {
        const auto it = std::find_if(rows.begin(), rows.end(), [&](const Layout::Block& b) { return b.text == head; });
        EXPECT_NE(it, rows.end()) << head.toStdString();
        QList<Layout::Block> out;
        for (auto r = it; r != rows.end() && out.size() < count; ++r)
            out << *r;
        EXPECT_EQ(out.size(), count) << head.toStdString();
        return out;
    };
    auto keeps = [](const QList<Layout::Block>& table) {
        QList<bool> out;
        for (const Layout::Block& row : table)
            out << row.keepNext;
        return out;
    };
    EXPECT_EQ(keeps(table("File nameAssetLeak", 3)), (QList<bool>{true, true, false}));
    const QList<Layout::Block> temperatures = table("Target温度温升备注", 5);
    ASSERT_EQ(temperatures.size(), 5);
    EXPECT_TRUE(temperatures[1].text.contains("36.6"));
    EXPECT_EQ(keeps(temperatures), (QList<bool>{true, true, true, true, false}));
    EXPECT_FALSE(keeps(table("LongHead", 21)).contains(true));
}

// A long summary runs on over pages, but its totals row (its first cells
// empty) never stands alone under the repeated head: it keeps with the two
// rows above it.
TEST_F(CreateWord, ALongSummarysTotalsRowKeepsWithTheRowsAboveIt)
{
    const QString output = dir.file("out/report.docx");
    Json m = model(output);
    Json& rows = m["templatePageList"][1]["table"][0]["value"]["rows"];
    const Json total = rows.back();
    rows.erase(rows.size() - 1);
    for (int i = 2; i <= 20; ++i)
        rows.push_back(Json{{"cells", {cell(QString("F%1").arg(i), false), cell("A", false), cell("1.00 mL/s", false)}}});
    rows.push_back(total);
    const BuilderRun run = runBuilder({writeModel(m)});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const auto doc = checkDocx(output);
    ASSERT_TRUE(doc.ok()) << doc.problems.join("\n").toStdString();
    const QList<Layout::Block> all = layoutOf(doc.parts["word/document.xml"]).rows;
    const auto head = std::find_if(all.begin(), all.end(), [](const Layout::Block& b) { return b.text == "File nameAssetLeak"; });
    ASSERT_NE(head, all.end());
    const QList<Layout::Block> blocks = all.mid(int(head - all.begin()), 22);
    ASSERT_EQ(blocks.size(), 22);
    ASSERT_EQ(blocks.last().text, "Total: 1.00");
    QList<bool> keeps;
    for (const Layout::Block& row : blocks)
        keeps << row.keepNext;
    QList<bool> expected;
    for (int r = 0; r < 22; ++r)
        expected << (r == 19 || r == 20);
    EXPECT_EQ(keeps, expected);
}

// The widths of the grid columns of each table, in order.
QList<QList<int>> gridsOf(const QByteArray& xml)
{
    QList<QList<int>> grids;
    QXmlStreamReader r(xml);
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement() && r.qualifiedName() == QLatin1String("w:tblGrid"))
            grids.append(QList<int>());
        else if (r.isStartElement() && r.qualifiedName() == QLatin1String("w:gridCol"))
            grids.last() << r.attributes().value("w:w").toInt();
    }
    return grids;
}

// Columns take their widths from their words: a name or a head word longer
// than its column's share gets room from columns of short values, as in the
// PDF, so Word breaks no word inside; a table whose words all fit keeps the
// widths the report asked for, and the table its width.
double wordTwips(const QString& word, bool bold, int spacing, int points);

TEST_F(CreateWord, ColumnsMakeRoomForTheirWidestWords)
{
    const QString output = dir.file("out/report.docx");
    Json m = model(output);
    Json summary;
    summary["key"] = "table2";
    summary["value"]["colWidths"] = {1900, 1900, 1380, 1020, 1380, 1380, 1380};
    summary["value"]["rows"] = Json::array(
        {Json{{"cells", {cell("File name", true), cell("Asset name", true), cell("Asset ID", true),
                         cell("Sound pressure", true), cell("Leakage", true), cell("Economic loss", true),
                         cell("CO2 emissions", true)}}},
         Json{{"cells", {cell("VID_20240316_103002", false), cell("Compressor3", false), cell("7", false),
                         cell("60.0 dB", false), cell("1.2", false), cell("3.40", false), cell("0.56", false)}}}});
    m["templatePageList"][1]["table"].push_back(summary);
    m["templatePageList"][1]["text"].push_back(text("label2", "Gas summary"));
    const BuilderRun run = runBuilder({writeModel(m)});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const auto doc = checkDocx(output);
    ASSERT_TRUE(doc.ok()) << doc.problems.join("\n").toStdString();
    const QByteArray xml = doc.parts["word/document.xml"];
    const QList<QList<int>> grids = gridsOf(xml);
    EXPECT_TRUE(grids.contains(QList<int>{1900, 1900, 1380}));
    const auto seven = std::find_if(grids.begin(), grids.end(), [](const QList<int>& g) { return g.size() == 7; });
    ASSERT_NE(seven, grids.end());
    const QList<int> grid = *seven;
    // The table keeps its width (the asked widths shrunk into the text area).
    const int total = std::accumulate(grid.begin(), grid.end(), 0);
    EXPECT_LE(total, 11906 - 2 * 1083);
    EXPECT_GE(total, 11906 - 2 * 1083 - 7);
    // The file name keeps its word before the heads their line (at 9 pt with
    // half a point between letters and Word's cell margins, "pressure" in
    // bold breaks in 1020); every head keeps its words.
    const QList<QStringList> heads{{"File", "name"}, {"Asset", "name"},     {"Asset", "ID"}, {"Sound", "pressure"},
                                   {"Leakage"},      {"Economic", "loss"}, {"CO2", "emissions"}};
    EXPECT_GE(grid[0], wordTwips("VID_20240316_103002", false, 10, 9) + 2 * 72);
    for (int j = 0; j < 7; ++j)
        for (const QString& word : heads[j])
            EXPECT_GE(grid[j], wordTwips(word, true, 10, 9) + 2 * 72) << word.toStdString();
    EXPECT_GT(grid[3], 1020);
    EXPECT_LT(grid[2], 1380 * total / 10340) << "a column of short values gives room";
}

// The characters a letter spacing follows: marks sit on their letter.
int letters(const QString& word)
{
    int n = 0;
    for (const QChar c : word)
        n += c.isMark() ? 0 : 1;
    return n;
}

// How wide a word is set in the report's fonts at `points` (9 pt) with
// `spacing` twips (half a point) after each letter, in twips: the widest of
// the Latin and CJK text fonts, each falling back on the Thai and Khmer ones.
double wordTwips(const QString& word, bool bold, int spacing = 10, int points = 9)
{
    // Fonts need a font database: this program has no application of its
    // own, so the first measure makes one, off screen, for the rest of the run.
    if (!QCoreApplication::instance()) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "create_word_tests";
        static char* argv[] = {name, nullptr};
        new QGuiApplication(argc, argv);
    }
    // A report's tables repeat their labels: each word is measured once.
    static QHash<QString, double> measured;
    const QString key = word + QChar(0) + QString::number(points) + (bold ? 'b' : 'r');
    if (const auto it = measured.constFind(key); it != measured.constEnd())
        return *it + letters(word) * spacing;
    double widest = 0;
    for (const QString first : {"Noto Sans", "Noto Sans CJK SC"}) {
        QFont font;
        font.setFamilies({first, "Noto Sans Thai", "Noto Sans Khmer"});
        font.setPixelSize(points * 20);
        font.setBold(bold);
        font.setHintingPreference(QFont::PreferNoHinting);
        widest = std::max(widest, QFontMetricsF(font).horizontalAdvance(word));
    }
    measured.insert(key, widest);
    return widest + letters(word) * spacing;
}

// Each column is at least as wide as its widest word with its cells'
// margins (`need`); where one is not, no other column has more room than its
// own words take.
void expectColumnsHoldTheirWords(const QList<int>& grid, const QList<double>& need)
{
    // What a column may hold beyond its widest word: the builder's allowance
    // for a reader's rounding, and whole twips.
    constexpr int allowance = 25;
    ASSERT_EQ(grid.size(), need.size());
    for (int j = 0; j < grid.size(); ++j) {
        EXPECT_GE(grid[j], need[j]) << "column " << j << " breaks a word";
        if (grid[j] >= need[j])
            continue;
        for (int k = 0; k < grid.size(); ++k)
            EXPECT_LE(grid[k], need[k] + allowance)
                << "column " << j << " breaks a word (" << grid[j] << " < " << need[j] << ") while column " << k
                << " has room";
    }
}

// A table as the document sets it: its columns, its cells' margin and the
// space its runs put between letters (twips), and its cells.
struct SetTable {
    struct Cell {
        QString text;
        bool bold = false;
        int halfPoints = 20; // the document's default size
        int span = 1;
    };
    QList<int> grid;
    int margin = -1;
    int spacing = 0;
    QList<QList<Cell>> rows;
};

SetTable::Cell* lastCell(SetTable& table)
{
    return table.rows.isEmpty() || table.rows.last().isEmpty() ? nullptr : &table.rows.last().last();
}

QList<SetTable> tablesOf(const QByteArray& xml)
{
    QList<SetTable> tables;
    QXmlStreamReader r(xml);
    bool inMargins = false;
    bool inRun = false;
    bool inCell = false;
    while (!r.atEnd()) {
        r.readNext();
        const auto name = r.qualifiedName();
        if (r.isEndElement()) {
            inMargins = inMargins && name != QLatin1String("w:tblCellMar");
            inRun = inRun && name != QLatin1String("w:rPr");
            inCell = inCell && name != QLatin1String("w:tc");
            continue;
        }
        if (!r.isStartElement())
            continue;
        if (name == QLatin1String("w:tbl"))
            tables.append(SetTable());
        else if (tables.isEmpty())
            continue;
        else if (name == QLatin1String("w:tr"))
            tables.last().rows.append(QList<SetTable::Cell>());
        else if (name == QLatin1String("w:tc") && !tables.last().rows.isEmpty()) {
            tables.last().rows.last().append(SetTable::Cell());
            inCell = true;
        } else if (name == QLatin1String("w:gridSpan") && !tables.last().rows.isEmpty()
                 && !tables.last().rows.last().isEmpty())
            tables.last().rows.last().last().span = r.attributes().value("w:val").toInt();
        else if (name == QLatin1String("w:gridCol"))
            tables.last().grid << r.attributes().value("w:w").toInt();
        else if (name == QLatin1String("w:tblCellMar"))
            inMargins = true;
        else if (inMargins && name == QLatin1String("w:left"))
            tables.last().margin = r.attributes().value("w:w").toInt();
        else if (name == QLatin1String("w:rPr"))
            inRun = true;
        else if (inRun && name == QLatin1String("w:spacing"))
            tables.last().spacing = std::max(tables.last().spacing, r.attributes().value("w:val").toInt());
        else if (SetTable::Cell* cell = inCell ? lastCell(tables.last()) : nullptr) {
            if (inRun && name == QLatin1String("w:b"))
                cell->bold = true;
            else if (inRun && name == QLatin1String("w:sz"))
                cell->halfPoints = r.attributes().value("w:val").toInt();
            else if (name == QLatin1String("w:t"))
                cell->text += r.readElementText();
            else if (name == QLatin1String("w:br") || (name == QLatin1String("w:p") && !cell->text.isEmpty()))
                cell->text += '\n';
        }
    }
    return tables;
}

QStringList readerWords(const QString& text);

// The summaries of a German, Russian, Thai, Khmer, Chinese and English
// report: no column is narrower than a word of its head or its values (with
// the cells' margins) while another column has room beyond its own words.
// The words are a reader's: Thai and Khmer ones as ICU's dictionaries end
// them (a word processor breaks their lines by those), a unit, a file name.
// A table whose words cannot all fit at the asked letter spacing is set as
// the PDF sets it (letters unspaced, then narrower margins); the others keep
// what they ask for.
TEST_F(CreateWord, SummaryColumnsHoldTheirWordsWhileOthersHaveRoom)
{
    struct Summary {
        const char* language;
        QStringList heads;
        QList<QStringList> headWords; // per column
        QStringList values;           // the shared ones when empty
        QList<QStringList> valueWords;
        bool fits = true; // its words fit with the asked spacing and margins
        QList<int> colWidths{1900, 1216, 1216, 1216, 1216, 1216, 1216};
    };
    const QStringList values{"VID_20240316_103002", "Compressor 3", "A-17", "60.0 dB", "13.53K mL/s",
                             "11774.67$/ปี", "0.56 kg/ปี"};
    // A number keeps its unit, in every table.
    const QList<QStringList> valueWords{{"VID_20240316_103002"}, {"Compressor", "3"}, {"A-17"}, {"60.0 dB"},
                                        {"13.53K mL/s"}, {"11774.67$/ปี"}, {"0.56 kg/ปี"}};
    const QStringList germanGas{"Dateiname", "Anlagenname", "Anlagen-ID", "Schalldruck", "Leckrate",
                                "Wirtschaftlicher Verlust", "CO2-Emissionen"};
    const QList<QStringList> germanGasWords{{"Dateiname"}, {"Anlagenname"}, {"Anlagen-"}, {"Schalldruck"},
                                            {"Leckrate"}, {"Wirtschaftlicher"}, {"CO2-", "Emissionen"}};
    const QList<Summary> summaries{
        {"de", germanGas, germanGasWords, {}, {}, false},
        // The German gas summary as the report asks it: at the asked spacing
        // its words are wider than the text area.
        {"de",
         germanGas,
         germanGasWords,
         {"VID_20240316_103002", "Compressor 3", "A-003", "-- dB", "0.00 mL/s", "0.00$/Jahr", "0.00 kg/Jahr"},
         {{"VID_20240316_103002"}, {"Compressor", "3"}, {"A-003"}, {"--", "dB"}, {"0.00 mL/s"}, {"0.00$/Jahr"},
          {"0.00 kg/Jahr"}},
         false,
         {1900, 1900, 1380, 1020, 1380, 1380, 1380}},
        {"ru",
         {"Имя файла", "Название объекта", "ID объекта", "Звуковое давление", "Утечка", "Экономические потери",
          "Выбросы CO2"},
         {{"файла"}, {"Название", "объекта"}, {"объекта"}, {"Звуковое", "давление"}, {"Утечка"},
          {"Экономические", "потери"}, {"Выбросы"}},
         {},
         {},
         false},
        {"th",
         {"ชื่อไฟล์", "ชื่อสินทรัพย์", "รหัสสินทรัพย์", "ความดันเสียง", "ปริมาณการรั่วไหล", "ความสูญเสียทางเศรษฐกิจ",
          "การปล่อย CO2"},
         {{"ชื่อ", "ไฟล์"}, {"สินทรัพย์"}, {"รหัส", "สินทรัพย์"}, {"ความดัน", "เสียง"}, {"ปริมาณ", "รั่ว", "ไหล"},
          {"สูญ", "เสีย", "เศรษฐกิจ"}, {"ปล่อย", "CO2"}},
         {},
         {}},
        {"km",
         {"ឈ្មោះឯកសារ", "ឈ្មោះទ្រព្យសកម្ម", "លេខសម្គាល់ទ្រព្យសកម្ម", "សម្ពាធសំឡេង", "បរិមាណលេចធ្លាយ",
          "ការខាតបង់សេដ្ឋកិច្ច", "ការបញ្ចេញ CO2"},
         {{"ឈ្មោះ", "ឯកសារ"}, {"ឈ្មោះ", "ទ្រព្យសកម្ម"}, {"លេខ", "សម្គាល់", "ទ្រព្យសកម្ម"}, {"សម្ពាធ", "សំឡេង"},
          {"បរិមាណ", "លេច", "ធ្លាយ"}, {"ការខាតបង់", "សេដ្ឋកិច្ច"}, {"ការ", "បញ្ចេញ", "CO2"}},
         {},
         {}},
        // A power summary of short values asked narrow: it grows to its
        // heads' words.
        {"km",
         {"ឈ្មោះឯកសារ", "ឈ្មោះទ្រព្យសកម្ម", "លេខសម្គាល់ទ្រព្យសកម្ម", "លំដាប់ហ្វាស", "សម្ពាធសំឡេង", "កម្រិតធ្ងន់ធ្ងរ",
          "ត្រូវជួសជុលឬទេ?"},
         {{"ឈ្មោះ", "ឯកសារ"}, {"ឈ្មោះ", "ទ្រព្យសកម្ម"}, {"លេខ", "សម្គាល់", "ទ្រព្យសកម្ម"}, {}, {"សម្ពាធ", "សំឡេង"},
          {"កម្រិត", "ធ្ងន់ធ្ងរ"}, {"ត្រូវ", "ជួសជុល", "ឬទេ?"}},
         {"S1", "C3", "A-17", "A", "60.0 dB", "Low", "Yes"},
         {{"S1"}, {"C3"}, {"A-17"}, {"A"}, {"60.0 dB"}, {"Low"}, {"Yes"}},
         true,
         {800, 600, 600, 600, 600, 600, 600}},
        {"zh", {"文件名称", "资产名称", "资产ID", "声压", "泄漏量", "经济损失", "CO2排放"}, {{}, {}, {"ID"}, {}, {}, {}, {"CO2"}}, {}, {}},
        {"en",
         {"File name", "Asset name", "Asset ID", "Sound pressure", "Leakage", "Economic loss", "CO2 emissions"},
         {{"File"}, {"Asset"}, {"Asset"}, {"pressure"}, {"Leakage"}, {"Economic"}, {"emissions"}},
         {},
         {}},
    };
    // The summary page holds four tables.
    for (int first = 0; first < summaries.size(); first += 4) {
        const int last = std::min<int>(first + 4, summaries.size());
        const QString output = dir.file(QString("out/report%1.docx").arg(first));
        Json m = model(output);
        for (int i = first; i < last; ++i) {
            const QStringList& shown = summaries[i].values.isEmpty() ? values : summaries[i].values;
            Json table;
            table["key"] = QString("table%1").arg(i - first + 2).toStdString();
            for (int w : summaries[i].colWidths)
                table["value"]["colWidths"].push_back(w);
            Json head = Json::array();
            Json data = Json::array();
            for (int j = 0; j < 7; ++j) {
                head.push_back(cell(summaries[i].heads[j], true));
                data.push_back(cell(shown[j], false));
            }
            table["value"]["rows"] = Json::array({Json{{"cells", head}}, Json{{"cells", data}}});
            m["templatePageList"][1]["table"].push_back(table);
            m["templatePageList"][1]["text"].push_back(text(QString("label%1").arg(i - first + 2), summaries[i].language));
        }
        const BuilderRun run = runBuilder({writeModel(m)});
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        const auto doc = checkDocx(output);
        ASSERT_TRUE(doc.ok()) << doc.problems.join("\n").toStdString();
        QList<SetTable> tables;
        for (const SetTable& t : tablesOf(doc.parts["word/document.xml"]))
            if (t.grid.size() == 7)
                tables << t;
        ASSERT_EQ(tables.size(), last - first);
        for (int i = first; i < last; ++i) {
            SCOPED_TRACE(std::string(summaries[i].language) + " " + std::to_string(i));
            const SetTable& set = tables[i - first];
            const QList<int>& grid = set.grid;
            EXPECT_LE(std::accumulate(grid.begin(), grid.end(), 0), 11906 - 2 * 1083) << "inside the text area";
            // Every table says the cells' margins it was measured with; one
            // that fits keeps the asked spacing and margins.
            EXPECT_TRUE(set.margin == 72 || set.margin == 50) << set.margin;
            if (summaries[i].fits) {
                EXPECT_EQ(set.spacing, 10);
                EXPECT_EQ(set.margin, 72);
            }
            const QStringList& shown = summaries[i].values.isEmpty() ? values : summaries[i].values;
            const QList<QStringList>& shownWords = summaries[i].values.isEmpty() ? valueWords : summaries[i].valueWords;
            QList<double> need;
            for (int j = 0; j < 7; ++j) {
                double n = 0;
                for (const QString& w : shownWords[j])
                    n = std::max(n, wordTwips(w, false, set.spacing) + 2 * set.margin);
                for (const QString& w : summaries[i].headWords[j])
                    n = std::max(n, wordTwips(w, true, set.spacing) + 2 * set.margin);
                need << n;
            }
            // Each of these tables can hold all its words, set tighter where
            // it must.
            expectColumnsHoldTheirWords(grid, need);
            // Nor does a reader's line breaker part a number from its unit,
            // however narrow the column it is set in: the text, read as
            // written, is one word.
            ASSERT_EQ(set.rows.size(), 2);
            for (int j = 0; j < 7 && j < set.rows[1].size(); ++j) {
                QString written = set.rows[1][j].text;
                written.replace(QChar(0x00A0), ' ').remove(QChar(0x2060));
                EXPECT_EQ(written, shown[j]);
                // A unit breaks only after its slash.
                if (shownWords[j].size() == 1 && shownWords[j][0] == shown[j]) {
                    const QStringList read = readerWords(set.rows[1][j].text);
                    for (int k = 0; k + 1 < read.size(); ++k)
                        EXPECT_TRUE(read[k].endsWith('/'))
                            << shown[j].toStdString() << " broken in: " << read.join(" | ").toStdString();
                }
            }
        }
    }
}

// A label and value table whose value, a file name, is wider than the table:
// the name breaks, and the labels beside it, Chinese, Thai or German, keep
// their line; as the PDF sets its record pages.
TEST_F(CreateWord, LabelsBesideANameWiderThanTheirTableKeepTheirLine)
{
    const QString name = "Druckluftleitung_Kompressorstation_Nordhalle_Abschnitt_B_Messpunkt_Ventilblock_"
                         "Kondensatableiter_20240316_103002";
    const QList<QStringList> languages{
        {"文件名称", "测试时间", "资产名称", "天气说明"},
        {"ชื่อไฟล์", "เวลาทดสอบ", "ชื่อสินทรัพย์", "สภาพอากาศ"},
        {"Dateiname", "Prüfzeit", "Anlagenname", "Wetter"},
    };
    const QString output = dir.file("out/labels.docx");
    Json m = model(output);
    for (int i = 0; i < languages.size(); ++i) {
        Json table;
        table["key"] = QString("table%1").arg(i + 2).toStdString();
        table["value"]["colWidths"] = {2600, 7100};
        for (const QString& label : languages[i])
            table["value"]["rows"].push_back(
                Json{{"cells", {cell(label, false), cell(label == languages[i].first() ? name : "-", false)}}});
        m["templatePageList"][1]["table"].push_back(table);
        m["templatePageList"][1]["text"].push_back(text(QString("label%1").arg(i + 2), languages[i].first()));
    }
    const BuilderRun run = runBuilder({writeModel(m)});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const auto doc = checkDocx(output);
    ASSERT_TRUE(doc.ok()) << doc.problems.join("\n").toStdString();
    QList<SetTable> tables;
    for (const SetTable& t : tablesOf(doc.parts["word/document.xml"]))
        if (t.grid.size() == 2 && t.rows.value(0).value(1).text.startsWith("Druckluft"))
            tables << t;
    ASSERT_EQ(tables.size(), languages.size());
    for (int i = 0; i < languages.size(); ++i) {
        SCOPED_TRACE(languages[i].first().toStdString());
        const SetTable& set = tables[i];
        const int total = std::accumulate(set.grid.begin(), set.grid.end(), 0);
        ASSERT_GT(wordTwips(name, false, set.spacing), total) << "the name fits: nothing to show";
        for (const QString& label : languages[i])
            EXPECT_GE(set.grid[0], wordTwips(label, false, set.spacing) + 2 * set.margin)
                << label.toStdString() << " wraps in " << set.grid[0];
    }
}

// The words of a text that a reader's line breaker (ICU's, which word
// processors use) keeps whole, line by line.
QStringList readerWords(const QString& text)
{
    UErrorCode status = U_ZERO_ERROR;
    static const std::unique_ptr<icu::BreakIterator> breaker(
        icu::BreakIterator::createLineInstance(icu::Locale::getRoot(), status));
    QStringList words;
    if (!breaker)
        return words;
    for (const QString& line : text.split('\n')) {
        breaker->setText(icu::UnicodeString(reinterpret_cast<const UChar*>(line.utf16()), int32_t(line.size())));
        int32_t from = breaker->first();
        for (int32_t to = breaker->next(); to != icu::BreakIterator::DONE; from = to, to = breaker->next())
            if (const QString word = line.mid(from, to - from).trimmed(); !word.isEmpty())
                words << word;
    }
    return words;
}

// The application's translation table: its locales in order, and each key's
// text in each of them.
struct Translations {
    QStringList locales;
    QHash<QString, QHash<QString, QString>> rows;
};

Translations translations()
{
    QFileInfo source(QStringLiteral(__FILE__));
    if (!source.isAbsolute())
        source = QFileInfo(QCoreApplication::applicationDirPath() + "/../" + source.filePath());
    QFile file(source.absolutePath() + "/../../../app/utils/languages_build/translations.txt");
    Translations out;
    if (!file.open(QIODevice::ReadOnly))
        return out;
    const auto unescaped = [](const QString& value) {
        QString text;
        for (int i = 0; i < value.size(); ++i) {
            if (value[i] != '\\' || i + 1 == value.size()) {
                text += value[i];
                continue;
            }
            const QChar c = value[++i];
            text += c == 'n' ? QChar('\n') : c == 's' ? QChar(' ') : c == 't' ? QChar('\t') : c;
        }
        return text;
    };
    QString key;
    for (const QString& line : QString::fromUtf8(file.readAll()).split('\n')) {
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const int tab = line.indexOf('\t');
        if (tab < 0)
            continue;
        const QString head = line.left(tab), rest = line.mid(tab + 1);
        if (head == "locales")
            out.locales = rest.split('\t');
        else if (head == "key")
            key = unescaped(rest);
        else
            out.rows[key].insert(head, unescaped(rest));
    }
    return out;
}

// Every table of a record's pages in each of the application's languages
// (the cover's, a record's fields, the infrared temperatures) gives each
// column at least the room of its widest word, a label's as a value's, while
// another column has room beyond its own: Word breaks no label beside an
// empty column. The temperature rows are written as the model gives them.
TEST_F(CreateWord, RecordTablesHoldTheirWordsInEveryLanguage)
{
    const Translations table = translations();
    ASSERT_EQ(table.locales.size(), 26) << "the translation table is not where it was";
    ASSERT_EQ(readerWords("Anlagen-ID Wert"), (QStringList{"Anlagen-", "ID", "Wert"}));
    const QStringList templates{"coverTemplate.docx",         "powerPageTemplateV0.docx", "gasPageTemplateV0.docx",
                                "machineryPageTemplate.docx", "valvePageTemplate.docx",   "irPageTemplate.docx"};
    // The templates' labels: their placeholders of Chinese text.
    QStringList labels;
    static const QRegularExpression placeholder(QStringLiteral("\\{\\{([^{}%]+)\\}\\}"));
    for (const QString& name : templates)
        for (auto it = placeholder.globalMatch(QString::fromUtf8(createword::templateDocumentXml(name))); it.hasNext();)
            if (const QString key = it.next().captured(1); key.toUtf8().size() != key.size() && !labels.contains(key))
                labels << key;
    ASSERT_GE(labels.size(), 40);
    const QList<QStringList> temperatures{{"Sp1", "20.0°C", "+1.5°C", "Bearing"},
                                          {"Ar1 MAX", "35.2°C", "+16.7°C", "Housing"},
                                          {"Ar1 MIN", "18.5°C", "0.0°C", "Flange"},
                                          {"MAX", "41.9°C", "+23.4°C", "Frame"}};
    Json values = Json::array(
        // A file name longer than a line: it breaks, the labels beside it do not.
        {text("fileName", "Druckluftleitung_Kompressorstation_Nordhalle_Abschnitt_B_Messpunkt_Ventilblock_"
                              "Kondensatableiter_20240316_103002"),
         text("faultAnalysis", "The bearing housing leaks at its lower flange; the seal has hardened and the bolts "
                               "are loose, so the leak grows with the load of the compressor.")});
    for (int i = 0; i < temperatures.size(); ++i)
        for (int j = 0; j < 4; ++j)
            values.push_back(text(QString("%1%2").arg(QStringList{"targetTemperature", "temperature", "diff", "mark"}[j]).arg(i + 1),
                                  temperatures[i][j]));

    const QString output = dir.file("out/records.docx");
    Json m = model(output);
    m["templatePageList"] = Json::array();
    for (const QString& locale : table.locales)
        for (const QString& name : templates) {
            Json page;
            page["templatePath"] = (tpl() + "/" + name).toStdString();
            page["image"] = Json::array();
            page["table"] = Json::array();
            page["text"] = values;
            for (const QString& label : labels) {
                ASSERT_TRUE(table.rows.value(label).contains(locale)) << label.toStdString() << " " << locale.toStdString();
                page["text"].push_back(text(label, table.rows.value(label).value(locale)));
            }
            m["templatePageList"].push_back(page);
        }
    const BuilderRun run = runBuilder({writeModel(m)});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const auto doc = checkDocx(output);
    ASSERT_TRUE(doc.ok()) << doc.problems.join("\n").toStdString();
    const QList<SetTable> tables = tablesOf(doc.parts["word/document.xml"]);
    const int perLanguage = tables.size() / table.locales.size();
    ASSERT_EQ(perLanguage * table.locales.size(), tables.size());
    ASSERT_EQ(perLanguage, 17) << "a cover table, three tables a page and the infrared page's temperatures";

    int temperatureTables = 0;
    for (int i = 0; i < tables.size(); ++i) {
        const SetTable& set = tables[i];
        SCOPED_TRACE(QString("%1, table %2 (%3)")
                         .arg(table.locales[i / perLanguage])
                         .arg(i % perLanguage)
                         .arg(set.rows.value(0).value(0).text)
                         .toStdString());
        EXPECT_LE(std::accumulate(set.grid.begin(), set.grid.end(), 0), 11906 - 2 * 1083) << "inside the text area";
        EXPECT_TRUE(set.margin == 72 || set.margin == 50) << "the margins measured with, stated: " << set.margin;
        // A reader's own margins where the table states none.
        const int margin = set.margin < 0 ? 108 : set.margin;
        QList<double> need;
        for (int j = 0; j < set.grid.size(); ++j)
            need << 0.0;
        for (const QList<SetTable::Cell>& row : set.rows) {
            int column = 0;
            for (const SetTable::Cell& cell : row) {
                if (cell.span == 1 && column < need.size())
                    for (const QString& word : readerWords(cell.text))
                        need[column] = std::max(need[column], wordTwips(word, cell.bold, set.spacing, cell.halfPoints / 2)
                                                                  + 2 * margin);
                column += cell.span;
            }
        }
        const bool allFit = std::accumulate(need.begin(), need.end(), 0.0) <= 11906 - 2 * 1083;
        EXPECT_EQ(allFit, !set.rows.value(0).value(1).text.startsWith("Druckluftleitung"));
        if (allFit) {
            expectColumnsHoldTheirWords(set.grid, need);
        } else {
            // Only the file name breaks: whatever the labels gave up, it
            // would break, so they keep their words.
            const int widest = int(std::max_element(need.begin(), need.end()) - need.begin());
            for (int j = 0; j < need.size(); ++j) {
                if (j != widest) {
                    EXPECT_GE(set.grid[j], need[j]) << "column " << j << " breaks a word beside a longer one";
                }
            }
        }
        // Nor does a label wrap where its share of the table holds its line
        // ("File / name" beside a value that breaks anyway).
        if (set.grid.size() == 2) {
            double line = 0;
            for (const QList<SetTable::Cell>& row : set.rows)
                if (!row.isEmpty())
                    line = std::max(line, wordTwips(row[0].text, row[0].bold, set.spacing, row[0].halfPoints / 2) + 2 * margin);
            const double share = 2600.0 * std::accumulate(set.grid.begin(), set.grid.end(), 0) / 9700;
            EXPECT_GE(set.grid[0] + 2, std::min(line, share)) << "the labels wrap in less than their share";
        }
        if (set.grid.size() != 4)
            continue;
        ++temperatureTables;
        ASSERT_EQ(set.rows.size(), 5);
        for (int r = 1; r < 5; ++r) {
            QStringList cells;
            for (const SetTable::Cell& cell : set.rows[r])
                cells << cell.text;
            EXPECT_EQ(cells, temperatures[r - 1]) << "row " << r << ": " << cells.join(" | ").toStdString();
        }
    }
    EXPECT_EQ(temperatureTables, table.locales.size());
}

// A document carries what its pages need of a picture: a logo padded with
// megabytes of comments, or a photo of many times its box's pixels, is
// re-encoded; a lean picture goes in as it is.
TEST_F(CreateWord, PicturesCarryWhatTheirPagesNeed)
{
    QByteArray padded = pictureBytes(600, 240, "JPG");
    QByteArray comments;
    for (int i = 0; i < 100; ++i)
        comments += QByteArray("\xFF\xFE\xFF\xFF", 4) + QByteArray(0xFFFD, char('A' + i % 26));
    padded.insert(2, comments);
    ASSERT_GT(padded.size(), 6 << 20);
    ASSERT_TRUE(testsupport::writeFile(dir.file("logo.jpg"), padded));
    ASSERT_TRUE(testsupport::writeFile(dir.file("photo.jpg"), pictureBytes(3000, 1700, "JPG")));
    const QString output = dir.file("out/report.docx");
    Json m = model(output);
    m["templatePageList"][0]["image"] = Json::array({image(dir.file("logo.jpg"), 500, "homeLogo", 200)});
    m["templatePageList"][2]["image"] = Json::array({image(dir.file("cloud.png"), 300, "sonogram", 170),
                                                     image(dir.file("photo.jpg"), 300, "image1", 170)});
    const BuilderRun run = runBuilder({writeModel(m)});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const auto doc = checkDocx(output);
    ASSERT_TRUE(doc.ok()) << doc.problems.join("\n").toStdString();
    EXPECT_LT(QFileInfo(output).size(), 1 << 20);
    QList<QSize> jpegs;
    int lean = 0;
    for (auto it = doc.parts.begin(); it != doc.parts.end(); ++it) {
        if (!it.key().startsWith("word/media/"))
            continue;
        if (it.key().endsWith(".jpeg"))
            jpegs << QImage::fromData(it.value()).size();
        lean += it.value() == testsupport::readFile(dir.file("cloud.png")) ? 1 : 0;
    }
    std::sort(jpegs.begin(), jpegs.end(), [](QSize a, QSize b) { return a.width() < b.width(); });
    ASSERT_EQ(jpegs.size(), 2);
    EXPECT_EQ(jpegs[0], QSize(600, 240)) << "the logo keeps its pixels";
    EXPECT_LE(jpegs[1].width(), 1200);
    EXPECT_GE(jpegs[1].width(), 600);
    EXPECT_EQ(lean, 1);
    // Shown as before: the logo fitted into its box.
    EXPECT_TRUE(doc.parts["word/document.xml"].contains(
        QStringLiteral("cx=\"%1\" cy=\"%2\"").arg(500 * 9525).arg(200 * 9525).toUtf8()));
}

// Each page of the model is a section of the document: its text, the
// header relationship it names and how it starts.
struct Section {
    QString text, headerId, type;
};

QList<Section> sectionsOf(const QByteArray& xml)
{
    QList<Section> out;
    Section current;
    QXmlStreamReader r(xml);
    bool inSection = false;
    while (!r.atEnd()) {
        r.readNext();
        if (!r.isStartElement()) {
            if (r.isEndElement() && r.qualifiedName() == QLatin1String("w:sectPr")) {
                out.append(current);
                current = {};
                inSection = false;
            }
            continue;
        }
        const QStringRef name = r.qualifiedName();
        if (name == QLatin1String("w:sectPr"))
            inSection = true;
        else if (inSection && name == QLatin1String("w:headerReference"))
            for (const auto& a : r.attributes())
                if (a.qualifiedName() == QLatin1String("r:id"))
                    current.headerId = a.value().toString();
        if (inSection && name == QLatin1String("w:type"))
            current.type = r.attributes().value(QLatin1String("w:val")).toString();
        if (name == QLatin1String("w:t"))
            current.text += r.readElementText();
    }
    return out;
}

QMap<QString, QString> relationshipTargets(const QByteArray& rels)
{
    QMap<QString, QString> out;
    QXmlStreamReader r(rels);
    while (!r.atEnd())
        if (r.readNext() == QXmlStreamReader::StartElement && r.name() == QLatin1String("Relationship"))
            out.insert(r.attributes().value("Id").toString(), r.attributes().value("Target").toString());
    return out;
}

// Whatever page a record's pictures or tables run onto, it names the record:
// each record is a section of its own whose header carries its name, so every
// page of it does; the report's own pages keep the report's header. A short
// table keeps its rows together, so no page holds only its tail.
TEST_F(CreateWord, EveryPageOfARecordNamesTheRecord)
{
    const QString output = dir.file("out/report.docx");
    Json m = model(output);
    const Json cover = m["templatePageList"][0], overview = m["templatePageList"][1];
    auto record = [&](const QString& name, int pictures) {
        Json page = m["templatePageList"][2];
        page["text"] = Json::array({text("文件名称", "File name"), text("fileName", name), text("aaaa", "High")});
        page["image"] = Json::array({image(dir.file("cloud.png"), 600, "sonogram", 340)});
        for (int i = 1; i <= pictures; ++i)
            page["image"].push_back(image(dir.file("cloud.png"), 600, QString("image%1").arg(i), 340));
        return page;
    };
    // A record long enough to run over several pages, then a short one.
    m["templatePageList"] = Json::array({cover, overview, record("LONG-1", 8), record("SHORT-2", 1)});
    const BuilderRun run = runBuilder({writeModel(m)});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const auto doc = checkDocx(output);
    ASSERT_TRUE(doc.ok()) << doc.problems.join("\n").toStdString();
    EXPECT_EQ(doc.pageBreaks, 3);

    const QList<Section> sections = sectionsOf(doc.parts["word/document.xml"]);
    const auto targets = relationshipTargets(doc.parts["word/_rels/document.xml.rels"]);
    ASSERT_EQ(sections.size(), 4);
    const QStringList names{"", "", "LONG-1", "SHORT-2"};
    for (int i = 0; i < sections.size(); ++i) {
        SCOPED_TRACE(i);
        // Every section starts on a page of its own.
        EXPECT_TRUE(sections[i].type.isEmpty() || sections[i].type == "nextPage") << sections[i].type.toStdString();
        const QString header = targets.value(sections[i].headerId);
        ASSERT_FALSE(header.isEmpty()) << sections[i].headerId.toStdString();
        const QByteArray headerXml = doc.parts["word/" + header];
        EXPECT_TRUE(headerXml.contains("ภาษาไทย")) << "the report's header stays";
        if (names[i].isEmpty()) {
            EXPECT_EQ(header, "header1.xml");
            continue;
        }
        EXPECT_TRUE(sections[i].text.contains(names[i]));
        EXPECT_TRUE(headerXml.contains(("File name: " + names[i]).toUtf8())) << headerXml.toStdString();
        for (const QString& other : names)
            if (!other.isEmpty() && other != names[i]) {
                EXPECT_FALSE(headerXml.contains(other.toUtf8()));
            }
    }

    // The analysis table's rows keep with the next one, but its last row.
    const Layout layout = layoutOf(doc.parts["word/document.xml"]);
    auto paragraph = [&](const QString& text) {
        return std::find_if(layout.paragraphs.begin(), layout.paragraphs.end(),
                            [&](const Layout::Block& b) { return b.text == text; });
    };
    ASSERT_NE(paragraph("严重程度"), layout.paragraphs.end());
    EXPECT_TRUE(paragraph("严重程度")->keepNext);
    ASSERT_NE(paragraph("High"), layout.paragraphs.end());
    EXPECT_TRUE(paragraph("High")->keepNext);
    ASSERT_NE(paragraph("文本标记"), layout.paragraphs.end());
    EXPECT_FALSE(paragraph("文本标记")->keepNext);
}

TEST_F(CreateWord, FailuresExitBelowZeroAndKeepTheOldDocument)
{
    const QString output = dir.file("out/report.docx");
    ASSERT_TRUE(testsupport::writeFile(output, "old"));
    Json badTemplate = model(output);
    badTemplate["templatePageList"][1]["templatePath"] = dir.file("tpl/none.docx").toStdString();
    Json badType = model(output);
    badType["settings"]["header"] = 5;

    struct Case {
        const char* name;
        QStringList args;
    };
    const QList<Case> cases{
        {"no argument", {}},
        {"two arguments", {"a", "b"}},
        {"missing model", {dir.file("none.json")}},
        {"not JSON", {[&] { testsupport::writeFile(dir.file("x.json"), "{oops"); return dir.file("x.json"); }()}},
        {"missing template", {writeModel(badTemplate)}},
        {"wrong type", {writeModel(badType)}},
        {"missing folder", {writeModel(model(dir.file("nowhere/report.docx")))}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BuilderRun run = runBuilder(c.args);
        EXPECT_EQ(run.exitCode, 255);
        EXPECT_FALSE(run.err.isEmpty());
        EXPECT_EQ(testsupport::readFile(output), QByteArray("old"));
        EXPECT_EQ(QDir(dir.file("out")).entryList(QDir::Files | QDir::Hidden), QStringList{"report.docx"});
    }
    // A document that cannot be written is told by its error number too, for
    // the application to word in its user's language.
    const BuilderRun denied = runBuilder({writeModel(model("/sys/report.docx"))});
    EXPECT_EQ(denied.exitCode, 255);
    EXPECT_TRUE(denied.err.contains("create_word-errno: 13\n")) << denied.err.toStdString();
    EXPECT_TRUE(denied.err.endsWith("\n") && denied.err.contains("\ncreate_word: ")) << denied.err.toStdString();
    // A good run replaces it.
    EXPECT_EQ(runBuilder({writeModel(model(output))}).exitCode, 0);
    EXPECT_TRUE(checkDocx(output).ok());
}

TEST_F(CreateWord, APathFilterConfinesWhatTheBuildReadsAndWrites)
{
    const QString output = dir.file("out/report.docx");
    const QString json = writeModel(model(output));
    QStringList seen;
    const auto only = [&](std::function<bool(const QString&, bool)> allow) {
        return [&seen, allow](const QString& path, bool write) {
            seen << QStringLiteral("%1 %2").arg(write ? "w" : "r", QFileInfo(path).fileName());
            return allow(path, write);
        };
    };
    QString error;
    // A refused picture is left out as a missing one would be.
    ASSERT_TRUE(createword::buildDocument(json, {}, &error, only([](const QString& path, bool) {
        return !path.endsWith("cloud.png");
    }))) << error.toStdString();
    EXPECT_EQ(checkDocx(output).pictures, 1);
    for (const char* expected : {"r coverTemplate.docx", "r cloud.png", "r foot.png", "w report.docx"})
        EXPECT_TRUE(seen.contains(expected)) << expected;

    // A refused template or output fails the build and writes nothing.
    ASSERT_TRUE(QFile::remove(output));
    EXPECT_FALSE(createword::buildDocument(json, {}, &error, only([](const QString& path, bool) {
        return !path.endsWith("overview.docx");
    })));
    EXPECT_FALSE(createword::buildDocument(json, {}, &error, only([](const QString&, bool write) { return !write; })));
    EXPECT_TRUE(QDir(dir.file("out")).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(CreateWord, NumbersBeyondTheirRangeAreClampedNotWrapped)
{
    const QString output = dir.file("out/report.docx");
    Json m = model(output);
    Json& table = m["templatePageList"][1]["table"][0]["value"];
    table["colWidths"] = {1e300};
    table["rows"] = Json::array({Json{{"cells", {cell("wide", true)}}}});
    table["rows"][0]["cells"][0]["contents"]["style"]["fontSize"] = 1e300;
    table["rows"][0]["cells"][0]["contents"]["style"]["characterSpacing"] = -1e300;
    m["templatePageList"][2]["image"][0]["width"] = 1e300;
    m["templatePageList"][2]["image"][0]["height"] = 4e9;
    const BuilderRun run = runBuilder({writeModel(m)});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const auto doc = checkDocx(output);
    ASSERT_TRUE(doc.ok()) << doc.problems.join("\n").toStdString();
    const QByteArray xml = doc.parts["word/document.xml"];
    // The largest of each: the whole text width, 200 pt, -50 pt spacing.
    EXPECT_TRUE(xml.contains("<w:gridCol w:w=\"9740\"/>"));
    EXPECT_TRUE(xml.contains("<w:sz w:val=\"400\"/>"));
    EXPECT_TRUE(xml.contains("<w:spacing w:val=\"-500\"/>"));
    EXPECT_EQ(doc.pictures, 2);
}

TEST_F(CreateWord, EveryTemplateIsASoundPackage)
{
    for (const QString& name : createword::templateNames()) {
        SCOPED_TRACE(name.toStdString());
        const auto doc = checkDocx(tpl() + "/" + name);
        EXPECT_TRUE(doc.ok()) << doc.problems.join("\n").toStdString();
    }
}

TEST(DocxCheck, FindsBrokenPackages)
{
    testsupport::TempDir dir;
    EXPECT_FALSE(checkDocx(dir.file("none.docx")).ok());
    ASSERT_TRUE(testsupport::writeFile(dir.file("text.docx"), "plain text"));
    EXPECT_FALSE(checkDocx(dir.file("text.docx")).ok());
}

} // namespace
