// The lines of a report's texts: a table cell shows the lines its row was
// sized for, in every font and script, a number never parts inside, and
// words end where their script's dictionary ends them.

#include "pdf/layout/qal_pdf_layout.h"
#include "pdf/qal_report_text.h"

#include "testsupport/qt_wait.h"
#include "testsupport/temp_dir.h"

#include <QBuffer>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using namespace qalpdf;

namespace {

class TextLines : public ::testing::Test {
protected:
    void SetUp() override
    {
        buffer.open(QIODevice::WriteOnly);
        setUpWriter(writer, format);
    }

    static TableCell textCell(const QString& content, qreal flex = 1)
    {
        TableCell c;
        c.content = text(content, TextStyle{10});
        c.flex = flex;
        c.padding = Insets{4, 2, 4, 2};
        return c;
    }

    // The texts drawn, in drawing order.
    static QVector<DrawOp> textOpsOf(const QVector<DrawOp>& ops)
    {
        QVector<DrawOp> out;
        for (const DrawOp& op : ops)
            if (op.kind == DrawOp::Kind::text)
                out << op;
        return out;
    }

    // The y of a table's row rules, top to bottom.
    static QVector<qreal> rowRules(const QVector<DrawOp>& ops)
    {
        std::set<qreal> ys;
        for (const DrawOp& op : ops)
            if (op.kind == DrawOp::Kind::line && op.line.dy() == 0)
                ys.insert(op.line.y1());
        return QVector<qreal>(ys.begin(), ys.end());
    }

    QBuffer buffer;
    QPdfWriter writer{&buffer};
    PageFormat format;
};

// Where each of `lines` ends in their text joined: a line ends inside none of
// the numbers of `written`.
void expectNoNumberSplit(const QString& written, const QStringList& lines)
{
    static const QRegularExpression number(
        QStringLiteral("(?<![\\p{L}\\p{N}_.])\\d+(?:[.,]\\d+)*[kKMGT]?"),
        QRegularExpression::UseUnicodePropertiesOption);
    int end = 0;
    for (const QString& line : lines) {
        end += line.size();
        for (auto it = number.globalMatch(written); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            EXPECT_FALSE(m.capturedStart() < end && end < m.capturedEnd())
                << m.captured().toStdString() << " parted in: " << lines.join(" | ").toStdString();
        }
    }
}

// A value in a summary's cell, over the next row's value: at every width of
// its column, and at the widths its own lines take (where the cell's box is
// exactly as wide as a line), the cell draws the lines its row was sized for,
// all of them inside the row, nothing lost and no number parted. In the
// fonts and scripts a report is set in.
TEST_F(TextLines, ACellDrawsTheLinesItsRowWasSizedFor)
{
    const struct {
        QStringList families;
        QString text;
    } cases[] = {
        {{"Noto Sans"}, "6.77K mL/s"},
        {{"Noto Sans"}, QString::fromUtf8("Итого: 40.60K mL/s")},
        {{"Noto Sans"}, "Leckrate 1.234,56 kg/Jahr"},
        {{"Noto Sans CJK SC", "Noto Sans"}, QString::fromUtf8("泄漏率 6.77K mL/s")},
        {{"Noto Sans Thai", "Noto Sans"}, QString::fromUtf8("11774.67$/ปี อัตราการรั่วไหล 6.77K mL/s")},
        {{"Noto Sans Khmer", "Noto Sans"}, QString::fromUtf8("ឈ្មោះទ្រព្យសកម្ម 6.77K mL/s")},
        {{"Noto Sans", "Noto Sans Arabic"}, QString::fromUtf8("معدل التسرب 6.77K mL/s")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const LayoutContext ctx(&writer, c.families);
        const ItemPtr value = text(c.text, TextStyle{10});
        // As narrow as a line that parts a number from its unit.
        qreal narrowest = 0;
        for (const QString& piece : qalReportUnbrokenPieces(c.text, QALReportKeep::unitApart, qalReportLineBreaks))
            narrowest = std::max(narrowest, text(piece, TextStyle{10})->measure(ctx, 1e6).width());
        const qreal widest = value->measure(ctx, 1e6).width();
        ASSERT_GT(narrowest, 0);
        ASSERT_GE(widest, narrowest);
        // Widths from the widest piece to the whole text, and at each the
        // width of the widest line (a box just as wide as the text drawn).
        QVector<qreal> widths;
        for (int k = 0; k <= 8; ++k) {
            const qreal w = narrowest + (widest - narrowest) * k / 8;
            QVector<DrawOp> alone;
            text(c.text, TextStyle{10})->paint(ctx, QRectF(0, 0, w, 1000), alone);
            qreal drawn = 0;
            for (const DrawOp& op : textOpsOf(alone))
                drawn = std::max(drawn, op.rect.width());
            widths << w << drawn;
        }
        for (const qreal inner : widths) {
            SCOPED_TRACE(inner);
            BoxSpec spec;
            spec.width = inner + 8;
            const ItemPtr summary =
                box(table({{textCell(c.text)}, {textCell("40.60K")}}, Qt::gray, 0.5), spec);
            const QSizeF size = summary->measure(ctx, 1000);
            QVector<DrawOp> ops;
            summary->paint(ctx, QRectF(QPointF(10, 10), size), ops);
            const QVector<qreal> rules = rowRules(ops);
            ASSERT_EQ(rules.size(), 3);
            QStringList lines;
            int below = 0;
            for (const DrawOp& op : textOpsOf(ops)) {
                if (op.text == "40.60K") {
                    ++below;
                    continue;
                }
                lines << op.text;
                EXPECT_GE(op.rect.top(), rules[0] - 0.01) << op.text.toStdString();
                EXPECT_LE(op.rect.bottom(), rules[1] + 0.01) << op.text.toStdString() << " drawn below its row";
                EXPECT_LE(op.rect.right(), 10 + inner + 4 + 0.01) << op.text.toStdString() << " wider than its cell";
            }
            EXPECT_EQ(below, 1);
            EXPECT_EQ(lines.join(QString()), c.text);
            expectNoNumberSplit(c.text, lines);
        }
    }
}

// A Khmer label beside a long value, in a column narrower than the label:
// its lines end between words (name / asset), never inside one
// ("ឈ្មោះទ្រព្យសក" / "ម្ម"), and the column is given room for its widest word.
TEST_F(TextLines, AKhmerLabelBreaksBetweenItsWords)
{
    const LayoutContext ctx(&writer, {"Noto Sans Khmer", "Noto Sans"});
    const QString label = QString::fromUtf8("ឈ្មោះទ្រព្យសកម្ម");
    const QStringList words{QString::fromUtf8("ឈ្មោះ"), QString::fromUtf8("ទ្រព្យ"), QString::fromUtf8("សកម្ម")};
    // A value too long for one line beside it.
    const QString value = "Compressor hall 3, north wall, second valve from the left, checked twice a year";
    const qreal whole = text(label, TextStyle{10})->measure(ctx, 1e6).width();
    for (const qreal share : {0.35, 0.5, 0.65, 0.8, 0.95}) {
        SCOPED_TRACE(share);
        // The table leaves the label a share of what its line needs beyond
        // its widest word, the value its widest word.
        qreal widestWord = 0;
        for (const QString& w : qalReportUnbrokenPieces(label, QALReportKeep::whole, qalReportLineBreaks))
            widestWord = std::max(widestWord, text(w, TextStyle{10})->measure(ctx, 1e6).width());
        const qreal labelColumn = widestWord + (whole - widestWord) * share + 8;
        const qreal valueColumn = text("Compressor", TextStyle{10})->measure(ctx, 1e6).width() + 8;
        QVector<DrawOp> ops;
        table({{textCell(label, labelColumn), textCell(value, valueColumn)}}, Qt::gray)
            ->paint(ctx, QRectF(0, 0, labelColumn + valueColumn, 400), ops);
        qreal between = 1e9; // the rule between the columns
        for (const DrawOp& op : ops)
            if (op.kind == DrawOp::Kind::line && op.line.dx() == 0 && op.line.x1() > 1)
                between = std::min(between, op.line.x1());
        QStringList lines;
        for (const DrawOp& op : textOpsOf(ops))
            if (op.rect.left() < between)
                lines << op.text;
        ASSERT_EQ(lines.join(QString()), label);
        // Each line is whole words, in order.
        int word = 0;
        for (const QString& line : lines) {
            QString rest = line;
            while (!rest.isEmpty() && word < words.size() && rest.startsWith(words[word]))
                rest.remove(0, words[word++].size());
            EXPECT_TRUE(rest.isEmpty()) << "a word broken inside: " << lines.join(" / ").toStdString();
        }
        EXPECT_EQ(word, words.size());
        EXPECT_GT(lines.size(), 1) << "the label was given room for all of it";
    }
}

// What a reader makes of `pdf`: poppler (which takes ActualText) or MuPDF
// (which reads the fonts' text maps alone), without the marks poppler sets
// around a line written right to left.
QString readAsText(const QByteArray& pdf, const QString& reader)
{
    return testsupport::aside([pdf, reader] {
        testsupport::TempDir dir;
        const QString path = dir.file("read.pdf");
        testsupport::writeFile(path, pdf);
        QProcess text;
        if (reader == QLatin1String("mutool"))
            text.start("mutool", {"draw", "-q", "-F", "txt", "-o", "-", path});
        else
            text.start(reader, {path, "-"});
        if (!text.waitForFinished(testsupport::hangBoundMs()))
            return QString();
        return QString::fromUtf8(text.readAllStandardOutput())
            .remove(QRegularExpression(QStringLiteral("[\\x{202A}-\\x{202E}\\x{200E}\\x{200F}]")))
            .trimmed();
    });
}

// Names typed in Arabic, alone and beside a value, in the report's fonts
// (Arabic from the system's fall-back): every reader finds them as typed,
// not turned round (a ligature's letters neither) and not in presentation
// forms. (Where a line starts
// left to right, poppler orders its words by the script most of its letters
// are in: each part reads as typed.)
TEST_F(TextLines, ArabicReadsBackAsTyped)
{
    if (QStandardPaths::findExecutable("pdftotext").isEmpty() || QStandardPaths::findExecutable("mutool").isEmpty())
        GTEST_SKIP() << "poppler-utils or mupdf-tools not installed";
    const struct {
        QString typed;
        QStringList found;
        qreal points = 12;
    } cases[] = {
        {QString::fromUtf8("خالد العتيبي"), {QString::fromUtf8("خالد العتيبي")}},
        // Lam-alef ligatures, at a label's size and a value's.
        {QString::fromUtf8("علاء سلامة"), {QString::fromUtf8("علاء سلامة")}},
        {QString::fromUtf8("علاء سلامة"), {QString::fromUtf8("علاء سلامة")}, 10},
        {QString::fromUtf8("معدل التسرب 6.77K mL/s"), {QString::fromUtf8("معدل التسرب 6.77K mL/s")}},
        {QString::fromUtf8("Pump 3 محطة الضخ"), {"Pump 3", QString::fromUtf8("محطة الضخ")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        QPdfWriter pdf(&out);
        setUpWriter(pdf, format);
        const LayoutContext ctx(&pdf, {"Noto Sans", "Noto Sans CJK SC", "Noto Sans Thai", "Noto Sans Khmer"});
        Document doc(ctx, format, nullptr, nullptr, &pdf);
        doc.addFlowingPages({text(c.typed, TextStyle{c.points})});
        ASSERT_TRUE(doc.finish());
        out.close();
        const QByteArray written = doc.withTextLayer(out.data());
        for (const QString& reader : {QStringLiteral("pdftotext"), QStringLiteral("mutool")}) {
            const QString read = readAsText(written, reader);
            for (const QString& part : c.found)
                EXPECT_TRUE(read.contains(part)) << reader.toStdString() << " read: " << read.toStdString();
        }
    }
}

} // namespace
