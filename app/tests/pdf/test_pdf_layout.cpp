// The layout kit's page breaks, checked on its display lists: long tables
// read well on every page, headings stay with what they head, short rows are
// not torn apart, and a picture that nearly fits stays on its page.

#include "pdf/layout/qal_pdf_layout.h"
#include "pdf/qal_column_widths.h"
#include "pdf/qal_report_text.h"

#include "testsupport/qt_wait.h"
#include "testsupport/temp_dir.h"

#include <QBuffer>
#include <QFontDatabase>
#include <QPdfWriter>
#include <QProcess>
#include <QStandardPaths>

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <memory>

using namespace qalpdf;

namespace {

class Layout : public ::testing::Test {
protected:
    void SetUp() override
    {
        buffer.open(QIODevice::WriteOnly);
        setUpWriter(writer, format);
    }

    // Pages without header and footer: the content area is the whole area.
    std::unique_ptr<Document> document() { return std::make_unique<Document>(ctx, format, nullptr, nullptr); }
    qreal areaHeight() const { return format.area().height(); }
    qreal width() const { return format.area().width(); }
    qreal heightOf(const ItemPtr& item) const { return item->measure(ctx, width()).height(); }

    // The texts a table draws when laid out `total` wide, in drawing order.
    static QStringList textsDrawn(const LayoutContext& fonts, const QVector<TableRow>& rows, qreal total)
    {
        const ItemPtr t = table(rows, Qt::gray, 0.5);
        QVector<DrawOp> out;
        t->paint(fonts, QRectF(QPointF(0, 0), t->measure(fonts, total)), out);
        QStringList shown;
        for (const DrawOp& op : out)
            if (op.kind == DrawOp::Kind::text)
                shown << op.text;
        return shown;
    }

    static TableCell cell(const QString& content)
    {
        TableCell c;
        c.content = text(content, TextStyle{10});
        c.flex = 1;
        c.padding = Insets{4, 2, 4, 2};
        return c;
    }
    static TableRow tableRow(const QStringList& cells)
    {
        TableRow r;
        for (const QString& c : cells)
            r << cell(c);
        return r;
    }
    // The number (from 1) of the page showing `text`; 0 when none does.
    static int pageOf(const Document& doc, const QString& text)
    {
        for (int i = 0; i < doc.pages().size(); ++i)
            for (const DrawOp& op : doc.pages()[i].ops)
                if (op.kind == DrawOp::Kind::text && op.text == text)
                    return i + 1;
        return 0;
    }
    static QVector<const DrawOp*> ops(const PageOps& page, DrawOp::Kind kind)
    {
        QVector<const DrawOp*> out;
        for (const DrawOp& op : page.ops)
            if (op.kind == kind)
                out << &op;
        return out;
    }

    QBuffer buffer;
    QPdfWriter writer{&buffer};
    PageFormat format;
    LayoutContext ctx{&writer, {QStringLiteral("Noto Sans")}};
};

TEST_F(Layout, AContinuedTableRepeatsItsHeadRow)
{
    QVector<TableRow> rows{tableRow({"Name", "Value"})};
    for (int i = 0; i < 120; ++i)
        rows << tableRow({QString("row %1").arg(i), "x"});
    auto doc = document();
    doc->addFlowingPages({table(rows, Qt::gray, 0.5, 1)});
    doc->finish();
    ASSERT_GE(doc->pageCount(), 3);
    for (const PageOps& page : doc->pages()) {
        const auto texts = ops(page, DrawOp::Kind::text);
        ASSERT_GE(texts.size(), 4);
        EXPECT_EQ(texts[0]->text, "Name");
        EXPECT_EQ(texts[1]->text, "Value");
        EXPECT_EQ(page.text().count("Name"), 1);
    }
    QString all;
    for (const PageOps& page : doc->pages())
        all += page.text() + "\n";
    for (int i = 0; i < 120; ++i)
        EXPECT_EQ(all.count(QString("row %1\n").arg(i)), 1) << i;
}

// A page with room for a table's heading, or its heading and head row, but
// not for a first data row: both go to the next page with the table.
TEST_F(Layout, AHeadingOrHeadRowIsNeverAloneAtAPageFoot)
{
    const ItemPtr title = text("Gas summary", TextStyle{12, true});
    const QVector<TableRow> rows{tableRow({"Name", "Value"}), tableRow({"first", "1"}), tableRow({"second", "2"})};
    const qreal headRow = heightOf(table({rows[0]}, Qt::gray));
    const qreal dataRow = heightOf(table({rows[1]}, Qt::gray));
    struct Case {
        const char* what;
        qreal room;
    };
    for (const Case& c : {Case{"room for the heading", heightOf(title) + headRow / 2},
                          Case{"room for the heading and head row", heightOf(title) + headRow + dataRow / 2}}) {
        SCOPED_TRACE(c.what);
        auto doc = document();
        doc->addFlowingPages({gap(0, areaHeight() - c.room), headed(title, table(rows, Qt::gray, 0.5, 1))});
        doc->finish();
        ASSERT_EQ(doc->pageCount(), 2);
        EXPECT_EQ(pageOf(*doc, "Gas summary"), 2);
        EXPECT_EQ(pageOf(*doc, "Name"), 2);
        EXPECT_EQ(pageOf(*doc, "first"), 2);
    }
    // Room for the heading, the head row and a first row: the table starts
    // there and goes on, head row again, on the next page.
    auto doc = document();
    doc->addFlowingPages({gap(0, areaHeight() - heightOf(title) - headRow - dataRow * 1.5),
                          headed(title, table(rows, Qt::gray, 0.5, 1))});
    doc->finish();
    ASSERT_EQ(doc->pageCount(), 2);
    EXPECT_EQ(pageOf(*doc, "Gas summary"), 1);
    EXPECT_EQ(pageOf(*doc, "first"), 1);
    EXPECT_EQ(pageOf(*doc, "second"), 2);
    EXPECT_EQ(doc->pages()[1].text().count("Name"), 1);
}

// Rows of two lines fill several pages: none is cut at a page foot. A row of
// a long note is cut, two lines at least on each side.
TEST_F(Layout, AShortRowMovesWholeALongOneIsCut)
{
    QVector<TableRow> rows;
    for (int i = 0; i < 80; ++i)
        rows << tableRow({QString("a%1\nb%1").arg(i), QString("value %1").arg(i)});
    auto doc = document();
    doc->addFlowingPages({table(rows, Qt::gray)});
    doc->finish();
    ASSERT_GE(doc->pageCount(), 2);
    for (int i = 0; i < 80; ++i)
        EXPECT_EQ(pageOf(*doc, QString("a%1").arg(i)), pageOf(*doc, QString("b%1").arg(i))) << "row " << i;

    QStringList lines;
    for (int i = 0; i < 40; ++i)
        lines << QString("note line %1").arg(i);
    const qreal lineHeight = heightOf(text("x", TextStyle{10}));
    auto note = document();
    note->addFlowingPages({gap(0, areaHeight() - 10 * lineHeight), table({tableRow({"Advice", lines.join('\n')})}, Qt::gray)});
    note->finish();
    ASSERT_EQ(note->pageCount(), 2);
    EXPECT_EQ(pageOf(*note, "Advice"), 1);
    EXPECT_EQ(pageOf(*note, "note line 1"), 1);
    EXPECT_EQ(pageOf(*note, "note line 39"), 2);
    EXPECT_EQ(pageOf(*note, "note line 38"), 2);
}

// A column of pictures with a gap after each, as the report's pages have it,
// beside a short text, on one page.
TEST_F(Layout, APictureThatNearlyFitsStaysOnItsPage)
{
    QImage image(60, 40, QImage::Format_RGB32);
    image.fill(Qt::blue);
    struct Case {
        const char* what;
        qreal overflow; // share of the last picture that does not fit
        int pages;
    };
    for (const Case& c : {Case{"a few points short", 0.04, 1}, Case{"half of it short", 0.5, 2}}) {
        SCOPED_TRACE(c.what);
        // Five pictures and their gaps; the last misses the foot by `overflow`.
        const qreal p = (areaHeight() - 4 * 10) / (5 - c.overflow);
        QVector<ItemPtr> pictures;
        for (int i = 0; i < 5; ++i)
            pictures << picture(image, 200, p, Fit::stretch) << gap(0, 10);
        auto doc = document();
        doc->addSinglePage(row({flexible(1, text("Test information", TextStyle{10})),
                                flexible(1, column(pictures, Qt::AlignRight))}),
                           0);
        doc->finish();
        ASSERT_EQ(doc->pageCount(), c.pages);
        EXPECT_EQ(ops(doc->pages()[0], DrawOp::Kind::image).size(), c.pages == 1 ? 5 : 4);
        if (c.pages == 1) {
            const DrawOp* last = ops(doc->pages()[0], DrawOp::Kind::image).last();
            EXPECT_LE(last->rect.bottom(), format.area().bottom() + 0.01);
            // Smaller, its proportions kept.
            EXPECT_GT(last->rect.height(), p * 0.9);
            EXPECT_NEAR(last->rect.width() / last->rect.height(), 200 / p, 0.01);
        } else {
            EXPECT_EQ(ops(doc->pages()[1], DrawOp::Kind::image).size(), 1);
        }
    }
    // Space after the last picture does not make a page of its own.
    QVector<ItemPtr> pictures;
    for (int i = 0; i < 3; ++i)
        pictures << picture(image, 200, (areaHeight() - 20) / 3, Fit::stretch) << gap(0, 10);
    auto doc = document();
    doc->addSinglePage(row({flexible(1, text("x", TextStyle{10})), flexible(1, column(pictures))}), 0);
    doc->finish();
    EXPECT_EQ(doc->pageCount(), 1);
}

// A column's needs, rung by rung: its widest number, number with unit (cut
// after a slash), word, label's line and line.
QALColumnNeeds needsOf(double number, double numberUnit, double word, double labelLine, double line)
{
    QALColumnNeeds n;
    n.at = {number, numberUnit, 0, word, labelLine, line};
    return n;
}

// The ranked order a report table's width is shared by: numbers first, then
// numbers with their units, then every word, then labels' lines, then every
// line, then the designed proportions; at the first rung that does not fit a
// fair cap over what each lacks, and nothing a lower rung gave taken back. A
// column whose need is more than all the room left gives way to the others.
TEST(ColumnWidths, TheTableClimbsOneRankedOrder)
{
    struct Case {
        const char* what;
        std::vector<double> weights;
        std::vector<QALColumnNeeds> needs;
        double total;
        std::vector<double> widths;
    };
    const QALColumnNeeds small = needsOf(10, 10, 20, 0, 30);
    const QALColumnNeeds none{};
    const Case cases[] = {
        {"every line fits: the proportions", {2, 1, 1}, {small, small, small}, 400, {200, 100, 100}},
        {"a line longer than its share, by weight", {1, 1, 1, 1}, {needsOf(0, 0, 0, 0, 160), none, none, none}, 400,
         {160, 80, 80, 80}},
        // German record page: a long label beside a number; the label wraps
        // between its words, the number stays whole on its line.
        {"a long label beside a number", {80, 160}, {needsOf(0, 0, 75, 190, 190), needsOf(52, 52, 52, 0, 60)}, 241,
         {181, 60}},
        // A ten-character name beside a label that cannot keep its line:
        // the name keeps its word.
        {"a short name beside a long label", {1, 1}, {needsOf(0, 0, 50, 150, 150), needsOf(0, 0, 80, 0, 80)}, 200,
         {120, 80}},
        // Labels beside a name longer than the table: the name breaks in its
        // own cell, the labels keep their line.
        {"labels beside a name longer than the table", {80, 160},
         {needsOf(0, 0, 60, 95, 95), needsOf(40, 40, 350, 0, 350)}, 241, {95, 146}},
        // The summary of a long name: the leak and the loss keep their units.
        {"units beside a name longer than the table", {1, 1, 1},
         {needsOf(0, 0, 300, 40, 300), needsOf(30, 50, 55, 45, 60), needsOf(40, 60, 60, 50, 70)}, 200, {70, 60, 70}},
        // Room for the numbers, not for both units: each unit is cut as
        // fairly as the room allows, none falls back to its number alone.
        {"two units in too little room", {1, 1, 1}, {needsOf(30, 50, 50, 0, 50), needsOf(30, 50, 50, 0, 50), none},
         90, {45, 45, 0}},
        // Not even the numbers fit: the widest is cut, the others whole.
        {"numbers wider than the table", {1, 1, 1},
         {needsOf(60, 60, 60, 0, 60), needsOf(100, 100, 100, 0, 100), needsOf(0, 0, 50, 0, 50)}, 120, {60, 60, 0}},
        {"no weights", {0, 0}, {none, none}, 100, {50, 50}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<double> widths = qalTableColumnWidths(c.weights, c.needs, c.total);
        ASSERT_EQ(widths.size(), c.widths.size());
        for (std::size_t j = 0; j < widths.size(); ++j)
            EXPECT_NEAR(widths[j], c.widths[j], 1e-9) << j;
        double sum = 0;
        for (double w : widths)
            sum += w;
        EXPECT_NEAR(sum, c.total, 1e-9);
    }
}

// A record page's table as it is laid out (its labels beside names of 20 to
// 70 characters in five scripts), in five languages: beside a name that
// breaks every label on one line; a name that fits stays whole, its labels
// wrap between their words if they must.
TEST_F(Layout, RecordLabelsKeepTheirLineBesideNamesOfAnyLength)
{
    const LayoutContext fonts(&writer, {"Noto Sans", "Noto Sans CJK SC", "Noto Sans Thai", "Noto Sans Khmer"});
    const QList<QStringList> languages{
        {"文件名称", "测试时间", "资产名称", "资产ID", "天气说明"},
        {"Имя файла", "Время испытания", "Название объекта", "ID объекта", "Погода"},
        {"ชื่อไฟล์", "เวลาทดสอบ", "ชื่อสินทรัพย์", "รหัสสินทรัพย์", "สภาพอากาศ"},
        {"ឈ្មោះឯកសារ", "ពេលវេលាតេស្ត", "ឈ្មោះទ្រព្យសកម្ម", "លេខសម្គាល់ទ្រព្យសកម្ម", "អាកាសធាតុ"},
        {"Dateiname", "Prüfzeit", "Anlagenname", "Anlagen-ID", "Wetter"},
    };
    const QStringList stems{
        "Reparaturpruefung_base_Halle3_Nordseite_Abschnitt_B_Kompressor_07_Ventil",
        "Druckluftverteilerstationsueberwachungsmessungsprotokollauswertungsergebnis",
        "压缩空气管道泄漏检测北区第三车间东侧阀门组二号支路测试记录文件名称示例长文本内容补充说明部分第二段第三段第四段第五段第六段第七段第八段第九段第十段",
        "การตรวจสอบการรั่วไหลของท่ออากาศอัดในโรงงานฝั่งเหนืออาคารสามวาล์วหมายเลขเจ็ดส่วนที่สอง",
        "Проверкаутечкисжатоговоздухавсеверномцехетретьегокорпусаклапансемь_отчет",
    };
    const qreal total = 241; // half the text area, as the record page sets it
    for (const QStringList& labels : languages)
        for (const QString& stem : stems)
            for (const int length : {20, 36, 37, 40, 43, 44, 54, 62, 69, 70}) {
                const QString name = stem.left(length);
                SCOPED_TRACE((labels.first() + " beside " + name).toStdString());
                QVector<TableRow> rows;
                for (const QString& label : labels) {
                    TableCell l = cell(label);
                    l.flex = 0;
                    l.width = 80;
                    l.padding = Insets{2.5, 2, 2.5, 2};
                    l.label = true;
                    TableCell v = cell(label == labels.first() ? name : "2024-03-16 10:30:02");
                    v.flex = 0;
                    v.width = 160;
                    v.padding = l.padding;
                    rows << TableRow{l, v};
                }
                const QStringList shown = textsDrawn(fonts, rows, total);
                // A name that breaks anyway leaves every label its line; one
                // that fits keeps its word, and a label then wraps between
                // its words, never inside one.
                const bool nameBroken = !shown.contains(name);
                for (const QString& label : labels) {
                    if (nameBroken || shown.contains(label)) {
                        EXPECT_TRUE(shown.contains(label)) << label.toStdString() << " broken: "
                                                           << shown.join(" | ").toStdString();
                        continue;
                    }
                    const QStringList words = qalReportUnbrokenPieces(label, QALReportKeep::whole, qalReportLineBreaks);
                    const int at = shown.indexOf(QRegularExpression("^" + QRegularExpression::escape(words.first())));
                    ASSERT_GE(at, 0) << label.toStdString() << " in " << shown.join(" | ").toStdString();
                    QString joined;
                    for (int k = at; k < shown.size() && joined.size() < label.size(); ++k) {
                        QString line = shown[k];
                        for (const QString& word : words)
                            if (line.startsWith(word))
                                line.remove(0, word.size());
                        EXPECT_TRUE(line.trimmed().isEmpty() || words.contains(line.trimmed()))
                            << label.toStdString() << " broken inside a word: " << shown.join(" | ").toStdString();
                        joined += shown[k];
                    }
                    EXPECT_EQ(joined, label);
                }
                // A number keeps whole beside them.
                EXPECT_TRUE(shown.contains("2024-03-16 10:30:02")) << shown.join(" | ").toStdString();
            }
}

// A label and value table as a record page has it, its labels in Chinese,
// Thai or German beside a file name wider than the table: each label on one
// line, the name broken.
TEST_F(Layout, LabelsBesideANameWiderThanTheirTableKeepTheirLine)
{
    const LayoutContext fonts(&writer, {"Noto Sans", "Noto Sans CJK SC", "Noto Sans Thai"});
    const QString name = "Druckluftleitung_Kompressorstation_Nordhalle_20240316_1030";
    const QList<QStringList> languages{
        {QString::fromUtf8("文件名称"), QString::fromUtf8("测试时间"), QString::fromUtf8("资产名称"),
         QString::fromUtf8("天气说明")},
        {QString::fromUtf8("ชื่อไฟล์"), QString::fromUtf8("เวลาทดสอบ"), QString::fromUtf8("ชื่อสินทรัพย์"),
         QString::fromUtf8("สภาพอากาศ")},
        {"Dateiname", QString::fromUtf8("Prüfzeit"), "Anlagenname", "Wetter"},
    };
    const qreal total = 270;
    ASSERT_GT(text(name, TextStyle{10})->measure(fonts, 1e6).width(), total);
    for (const QStringList& labels : languages) {
        SCOPED_TRACE(labels.first().toStdString());
        QVector<TableRow> rows;
        for (const QString& label : labels) {
            TableCell l = cell(label);
            TableCell v = cell(label == labels.first() ? name : "-");
            v.flex = 2;
            rows << TableRow{l, v};
        }
        const QStringList shown = textsDrawn(fonts, rows, total);
        for (const QString& label : labels)
            EXPECT_TRUE(shown.contains(label)) << label.toStdString() << " broken: " << shown.join(" | ").toStdString();
        // The name's first line beside the first label.
        ASSERT_GE(shown.size(), 2);
        EXPECT_TRUE(name.startsWith(shown[1]) && shown[1].size() < name.size()) << shown.join(" | ").toStdString();
    }
}

// The pieces a line of a report is never broken inside: words by their
// script's rules (Thai from Qt's dictionary; Khmer, for which Qt has none,
// by clusters), a number with its unit, a file name.
TEST(ReportText, PiecesKeepWordsAndNumbersWithTheirUnits)
{
    struct Case {
        QString line;
        QStringList pieces;
    };
    const Case cases[] = {
        {"13.53K mL/s", {"13.53K mL/s"}},
        {"Total: 101.51K mL/s", {"Total:", "101.51K mL/s"}},
        {"11774.67$/ปี", {"11774.67$/ปี"}},
        {"0.56 kg/Year", {"0.56 kg/Year"}},
        {"Compressor 3", {"Compressor", "3"}},
        {"VID_20240316_103002", {"VID_20240316_103002"}},
        {"Reparatur nötig?", {"Reparatur", "nötig?"}},
        {"ชื่อไฟล์", {"ชื่อ", "ไฟล์"}},
        {"ការបញ្ចេញ CO2", {"កា", "រ", "ប", "ញ្ចេ", "ញ", "CO2"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(qalReportUnbrokenPieces(c.line), c.pieces) << c.line.toStdString();
    // A table with no room for both parts them at the blank, never in the
    // unit's words; a unit breaks only after its slash.
    EXPECT_EQ(qalReportUnbrokenPieces("0.56 kg/Year", QALReportKeep::unitApart), QStringList({"0.56", "kg/", "Year"}));
    EXPECT_EQ(qalReportUnbrokenPieces("90.46CNY ¥/Year"), QStringList{"90.46CNY ¥/Year"});
    // The line breaker itself finds no place inside what the laid text keeps
    // (a number, a unit's piece), whichever way it keeps the unit, and every
    // number of the text is kept.
    for (const QALReportKeep keep : {QALReportKeep::whole, QALReportKeep::unitAtSlash, QALReportKeep::unitApart}) {
        for (const QString& line : {QString("0.56 kg/Year"), QString("3.40$/Year"), QString::fromUtf8("11774.67$/ปี"),
                                    QString::fromUtf8("90.46CNY ¥/Year"), QString("Stromverbrauch 42683.19"),
                                    QString("2.1 kW/(m³/min)")}) {
            const QALReportLaidText laid = qalReportLaidText(line, keep);
            const QVector<int> breaks = qalReportLineBreaks(laid.text);
            ASSERT_FALSE(breaks.isEmpty());
            for (const int at : breaks)
                EXPECT_FALSE(laid.keeps(at)) << line.toStdString() << " breaks at " << at;
            EXPECT_FALSE(laid.numbers.isEmpty()) << line.toStdString();
            for (const auto& number : laid.numbers)
                for (int at = number.first + 1; at < number.second; ++at)
                    EXPECT_TRUE(laid.keeps(at)) << line.toStdString();
        }
    }
    // A cell read by what may break in it: its numbers, its numbers with
    // their units cut after a slash, its words (a short label in a script
    // without blanks whole), its lines.
    struct Cell {
        QString text;
        bool label;
        QStringList numbers, numberUnits, words;
    };
    const Cell cells[] = {
        {"13.53K mL/s", false, {"13.53K"}, {"13.53K mL/", "s"}, {"13.53K mL/s"}},
        {"90.46CNY ¥/Year", false, {"90.46"}, {"90.46CNY ¥/", "Year"}, {"90.46CNY ¥/Year"}},
        {"42683.19", false, {"42683.19"}, {"42683.19"}, {"42683.19"}},
        {"V0_VID_GAS", false, {}, {}, {"V0_VID_GAS"}},
        {"Schätzung des Verlusts", true, {}, {}, {"Schätzung", "des", "Verlusts"}},
        {"文件名称", true, {}, {}, {"文", "件", "名", "称", "文件名称"}},
        {"ชื่อไฟล์", true, {}, {}, {"ชื่อ", "ไฟล์", "ชื่อไฟล์"}},
        {"ชื่อสินทรัพย์", true, {}, {}, {"ชื่อ", "สินทรัพย์"}},
    };
    for (const Cell& c : cells) {
        SCOPED_TRACE(c.text.toStdString());
        const QALReportCellPieces p = qalReportCellPieces(c.text, c.label);
        EXPECT_EQ(p.numbers, c.numbers);
        EXPECT_EQ(p.numberUnits, c.numberUnits);
        EXPECT_EQ(p.words, c.words);
        EXPECT_EQ(p.lines, QStringList{c.text});
    }
    // Only the units the program writes join their number: a user's words
    // after a number are laid as typed.
    for (const QString& typed : {QString("漏气点 A-17 检查报告"), QString("Halle 3 Nord"), QString("Pumpe 2 defekt")})
        EXPECT_EQ(qalReportLaidText(typed).text, typed) << typed.toStdString();
    for (const QString& value : {QString("25609.91 kg/ปี"), QString("120 kPa"), QString("28.0 °C"), QString("1.5 rpm"),
                                 QString("2.1 kW/(m³/min)")})
        EXPECT_NE(qalReportLaidText(value).text, value) << value.toStdString();
    // What a line shows is the text as written.
    const QALReportLaidText laid = qalReportLaidText("a 13.53K mL/s b");
    EXPECT_NE(laid.text, "a 13.53K mL/s b");
    EXPECT_EQ(laid.written("a 13.53K mL/s b", 0, laid.text.size()), "a 13.53K mL/s b");
}

// A line too narrow for a number with its unit parts them at the blank; one
// with room keeps them together however the text around them wraps.
TEST_F(Layout, ANumberKeepsItsUnitWhereTheLineHasRoom)
{
    const TextStyle style{10};
    const qreal unit = text("kg/Year", style)->measure(ctx, 1000).width();
    const qreal both = text("0.56 kg/Year", style)->measure(ctx, 1000).width();
    auto linesAt = [&](const QString& s, qreal w) {
        QVector<DrawOp> out;
        text(s, style)->paint(ctx, QRectF(0, 0, w, 100), out);
        QStringList lines;
        for (const DrawOp& op : out)
            lines << op.text.trimmed();
        return lines;
    };
    const qreal head = text("0.56 kg/", style)->measure(ctx, 1000).width();
    // The unit breaks after its slash before it parts from its number.
    EXPECT_EQ(linesAt("0.56 kg/Year", (head + both) / 2), QStringList({"0.56 kg/", "Year"}));
    EXPECT_EQ(linesAt("0.56 kg/Year", (unit + head) / 2), QStringList({"0.56", "kg/Year"}));
    EXPECT_EQ(linesAt("Total: 0.56 kg/Year", both + 1), QStringList({"Total:", "0.56 kg/Year"}));
    // Narrower than the unit itself: its words and the number stay whole
    // all the same.
    EXPECT_EQ(linesAt("0.56 kg/Year", unit * 0.6), QStringList({"0.56", "kg/", "Year"}));
    EXPECT_EQ(linesAt("11774.67$/Year", unit * 0.6), QStringList({"11774.67$/", "Year"}));
    EXPECT_EQ(linesAt("42683.19", unit * 0.6), QStringList({"42683.19"}));
}

// A word longer than its column's share is not broken while the table has
// room; the columns stay where they are on every page a table runs on.
TEST_F(Layout, ColumnsTakeRoomForTheirWordsAndKeepItOnEveryPage)
{
    const QString name = "VID_20240316_103002";
    QVector<TableRow> rows{tableRow({"Name", "A", "B", "C", "D", "E"})};
    for (int i = 0; i < 80; ++i)
        rows << tableRow({i == 70 ? name : QString("r%1").arg(i), "1", "2", "3", "4", "5"});
    auto doc = document();
    doc->addFlowingPages({row({flexible(1, table(rows, Qt::gray, 0.5, 1)), gap(width() - 300, 0)})});
    doc->finish();
    ASSERT_GE(doc->pageCount(), 2);
    EXPECT_GT(pageOf(*doc, name), 1);
    // The column lines of each page, left to right.
    auto columnLines = [&](int page) {
        QList<int> xs;
        for (const DrawOp* op : ops(doc->pages()[page], DrawOp::Kind::line))
            if (op->line.dx() == 0 && !xs.contains(qRound(op->line.x1() * 100)))
                xs << qRound(op->line.x1() * 100);
        std::sort(xs.begin(), xs.end());
        return xs;
    };
    EXPECT_EQ(columnLines(0), columnLines(1));
    ASSERT_EQ(columnLines(0).size(), 7);
    // The name column is wider than its sixth of 300 pt, by its word.
    const qreal nameColumn = (columnLines(0)[1] - columnLines(0)[0]) / 100.0;
    EXPECT_GT(nameColumn, 60);
    EXPECT_GE(nameColumn, text(name, TextStyle{10})->measure(ctx, 1000).width() + 8);
}

// A table's kept rows (a totals row and the rows above it) never start a
// page without each other, wherever the page ends.
TEST_F(Layout, KeptRowsGoOnTogether)
{
    QVector<TableRow> rows{tableRow({"Name", "Value"})};
    for (int i = 0; i < 6; ++i)
        rows << tableRow({QString("row %1").arg(i), "x"});
    rows << tableRow({"Total", "6"});
    const qreal rowHeight = heightOf(table({rows[1]}, Qt::gray));
    for (int shift = 0; shift < 8; ++shift) {
        SCOPED_TRACE(shift);
        auto doc = document();
        doc->addFlowingPages({gap(0, areaHeight() - rowHeight * (1.5 + shift)), table(rows, Qt::gray, 0.5, 1, 3)});
        doc->finish();
        EXPECT_EQ(pageOf(*doc, "Total"), pageOf(*doc, "row 5"));
        EXPECT_EQ(pageOf(*doc, "Total"), pageOf(*doc, "row 4"));
    }
}

} // namespace

namespace {

QString readBack(const QByteArray& pdf, const QString& program = QStringLiteral("pdftotext"))
{
    testsupport::TempDir dir;
    const QString path = dir.file("t.pdf");
    testsupport::writeFile(path, pdf);
    // The tool runs aside: the window's thread turns meanwhile.
    return testsupport::aside([&] {
        QProcess text;
        if (program == QLatin1String("mutool"))
            text.start("mutool", {"draw", "-q", "-F", "txt", "-o", "-", path});
        else
            text.start(program, {path, "-"});
        if (!text.waitForFinished(testsupport::hangBoundMs()))
            return QString();
        return QString::fromUtf8(text.readAllStandardOutput());
    });
}

} // namespace

// A font drawn bold by a second, offset pass (no bold face of its own): the
// writer keeps the second pass out of the text layer with an empty span of
// its own, which must not take the text's span with it.
TEST_F(Layout, TextOfASynthesizedBoldFontReadsBackOnce)
{
    if (QStandardPaths::findExecutable("pdftotext").isEmpty())
        GTEST_SKIP() << "poppler-utils not installed";
    if (!QFontDatabase().families().contains(QStringLiteral("Noto Sans Coptic")))
        GTEST_SKIP() << "no font without a bold face";
    const QString coptic = QString::fromUtf8("ⲁⲃⲅⲇ");
    LayoutContext copticCtx{&writer, {QStringLiteral("Noto Sans Coptic")}};
    Document doc(copticCtx, format, nullptr, nullptr, &writer);
    doc.addFlowingPages({text(coptic, TextStyle{12, true})});
    ASSERT_TRUE(doc.finish());
    buffer.close();
    const QString out = readBack(doc.withTextLayer(buffer.data()));
    EXPECT_EQ(out.count(coptic), 1) << out.toStdString();
}

// The fonts' text maps name what each glyph was drawn for, for readers that
// go by them alone (MuPDF): an ideograph and the radical drawn with the same
// glyph each read as itself, a cluster that shaping reordered, split or
// merged reads in the order written, and a mark adds no gap and no stray
// character.
TEST_F(Layout, FontsTextMapsNameWhatEachGlyphWasDrawnFor)
{
    if (QStandardPaths::findExecutable("pdftotext").isEmpty() || QStandardPaths::findExecutable("mutool").isEmpty())
        GTEST_SKIP() << "poppler-utils or mupdf-tools not installed";
    const struct {
        const char* family;
        QString text;
    } cases[] = {
        {"Noto Sans CJK SC", QString::fromUtf8("文件 ⽂ 文 气体 ⽓ 电力 ⼒")},
        {"Noto Sans Khmer", QString::fromUtf8("កើ ស្ត្រី ការលេចធ្លាយ សីតុណ្ហភាព ម៉ាស៊ីន")},
        {"Noto Sans Thai", QString::fromUtf8("น้ำมันรั่วไหล ปี ผู้ตรวจสอบ")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.family);
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        QPdfWriter pdf(&out);
        setUpWriter(pdf, format);
        LayoutContext scriptCtx{&pdf, {QString::fromLatin1(c.family)}};
        Document doc(scriptCtx, format, nullptr, nullptr, &pdf);
        doc.addFlowingPages({text(c.text, TextStyle{12})});
        ASSERT_TRUE(doc.finish());
        out.close();
        const QByteArray written = doc.withTextLayer(out.data());
        for (const QString& program : {QStringLiteral("pdftotext"), QStringLiteral("mutool")}) {
            const QString read = readBack(written, program);
            EXPECT_EQ(read.trimmed(), c.text) << program.toStdString();
        }
    }
}

// What the text layer cannot place is left as the writer wrote it, and said:
// a document it cannot read, or a page whose text items are not the texts
// drawn on it.
TEST_F(Layout, TextLayerLeavesWhatItCannotPlaceAsWritten)
{
    Document doc(ctx, format, nullptr, nullptr, &writer);
    doc.addFlowingPages({text("Leak rate 12.5 dB", TextStyle{10}), text("Valve", TextStyle{10})});
    ASSERT_TRUE(doc.finish());
    buffer.close();
    const QByteArray written = buffer.data();
    bool complete = false;
    ASSERT_NE(doc.withTextLayer(written), written);

    const QVector<PageSpans> one{{{1, "Leak rate 12.5 dB", {}}, {1, "Valve", {}}}};
    const struct {
        const char* name;
        QByteArray pdf;
        QVector<PageSpans> pages;
    } cases[] = {
        {"not a PDF", "%PDF-1.4\nstartxref\n9\n%%EOF\n", one},
        {"cut short", written.left(written.size() - 40), one},
        {"no cross-reference table", QByteArray(written).replace("xref\n0 ", "xref\n1 "), one},
        {"an item more than written", written, {{{1, "Leak rate 12.5 dB", {}}, {2, "Valve", {}}}}},
        {"a page more than written", written, {one[0], {{1, "Other", {}}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QString why;
        complete = true;
        EXPECT_EQ(withActualText(c.pdf, c.pages, &complete, &why), c.pdf);
        EXPECT_FALSE(complete);
        EXPECT_FALSE(why.isEmpty());
    }
    // The spans as drawn place every item.
    complete = false;
    EXPECT_NE(withActualText(written, one, &complete), written);
    EXPECT_TRUE(complete);
}
