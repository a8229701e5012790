// The report's tables as a reader gets them: words of narrow columns whole in
// the text layer, and a summary's totals row never alone on a page.

#include "pdf/qal_pdf.h"
#include "pdf/qal_word_keys.h"
#include "utils/qal_language.h"

#include "testsupport/qt_wait.h"
#include "testsupport/temp_dir.h"

#include <QCoreApplication>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <optional>

namespace {

namespace key = qal_word_key;

class PdfTables : public ::testing::Test {
protected:
    void SetUp() override
    {
        QALLanguages::installTranslations();
        QALLanguages::applyLocale(QALLocale{"en", "US"});
    }
    void TearDown() override { QALLanguages::applyLocale(QALLocale{"zh", "CN"}); }

    static QalWordInfo overview(const QList<Table>& tables)
    {
        return QalWordInfo(Settings("", "Footer", "Header", "", "", false, "", ""),
                           {TemplatePageList({}, {}, {}, {Text("name", "Report")}, TemplatePageType::cover),
                            TemplatePageList({}, tables, {}, {}, TemplatePageType::overview)});
    }

    // pdftotext's reading of a PDF (its layout kept), run aside: the window's
    // thread turns meanwhile. Nothing when the tool did not end.
    static std::optional<QString> pdfText(const QString& target)
    {
        return testsupport::aside([&]() -> std::optional<QString> {
            QProcess text;
            text.start("pdftotext", {"-layout", target, "-"});
            if (!text.waitForFinished(testsupport::hangBoundMs()))
                return std::nullopt;
            return QString::fromUtf8(text.readAllStandardOutput());
        });
    }

    testsupport::TempDir dir;
};

// Names and words longer than their column's share of the table, with other
// columns holding short values that can give room.
TEST_F(PdfTables, WordsOfNarrowColumnsComeBackWhole)
{
    if (QStandardPaths::findExecutable("pdftotext").isEmpty())
        GTEST_SKIP() << "poppler-utils not installed";
    const QStringList words{"VID_20240316_103002", "R03_valve_image", "Compressor3", "Druckluftverteilerstation"};
    const QList<Table> tables{
        Table("table1", TemplatePageType::base, {{words[0], words[2], "id-1", "60.0 dB", "Low", "No"}}, {}),
        Table("table2", TemplatePageType::power,
              {{words[1], words[2], "Compressor3-Compressor3", "A Phase", "55.1 dB", "Low", "Yes"}}, {}),
        Table("table3", TemplatePageType::gas,
              {{words[0], words[2], "id-7", "60.0 dB", "1.2 mL/s", "3.40$/Year", "0.56 kg/Year"}}, {}),
        Table("table4", TemplatePageType::valve, {{words[1], "Ball Valve", words[3], "120 kPa", "Gas", "No Leakage"}},
              {})};
    const QString target = dir.file("tables.pdf");
    ASSERT_EQ(QALPdf(overview(tables)).saveToPdf(target, {}), 0);
    const std::optional<QString> read = pdfText(target);
    ASSERT_TRUE(read.has_value()) << "pdftotext did not end";
    const QString out = *read;
    for (const QString& word : words + QStringList{"pressure", "emissions", "Economic"})
        EXPECT_TRUE(out.contains(word)) << word.toStdString() << " broken in:\n" << out.toStdString();
}

// The gas summary: every value keeps the cell's margin on both sides and a
// number stays with its unit, also beside file names too long for any column
// (which break); a name that fits keeps its word before a header its line,
// and where all fit every header and value keeps its line.
TEST_F(PdfTables, CellsKeepTheirMarginsAndShortValuesTheirLine)
{
    for (const QString& name : {QString("IMG_20240316_10300"), QString("IMG_"),
                                QString("Druckluftleitung_Kompressorstation_Nordhalle_Abschnitt_B_")}) {
        SCOPED_TRACE(name.toStdString());
        QList<QStringList> rows;
        for (int i = 0; i < 6; ++i)
            rows << QStringList{name + QString::number(i), "Compressor 3", "A-1", "60.0 dB", "13.53K mL/s",
                                "11774.67$/ปี", "0.56 kg/Year"};
        rows << QStringList{"", "", "", "Total:", "101.51K mL/s", "70648.02$/ปี", "3.36 kg/Year"};
        QALPdf pdf(overview({Table("table1", TemplatePageType::gas, rows, {})}));
        pdf.setKeepPages(true);
        QByteArray bytes;
        ASSERT_EQ(pdf.drawPdf(&bytes, {}), 0);
        QSet<QString> whole{"60.0 dB", "13.53K mL/s", "11774.67$/ปี", "101.51K mL/s", "70648.02$/ปี", "0.56 kg/Year"};
        // A name that fits keeps its word before the headers their line.
        if (name.size() < 20)
            whole << name + "0";
        if (name.size() < 8)
            whole << "Compressor 3" << "Sound pressure" << "Economic loss" << "CO2 emissions";
        QSet<QString> seen;
        QString text;
        for (const qalpdf::PageOps& page : pdf.pages()) {
            text += page.text();
            // The table's column rules, and how far down they run.
            QList<qreal> rules;
            qreal top = 1e9, bottom = -1e9;
            for (const qalpdf::DrawOp& op : page.ops)
                if (op.kind == qalpdf::DrawOp::Kind::line && op.line.dx() == 0) {
                    if (!rules.contains(op.line.x1()))
                        rules << op.line.x1();
                    top = std::min({top, op.line.y1(), op.line.y2()});
                    bottom = std::max({bottom, op.line.y1(), op.line.y2()});
                }
            std::sort(rules.begin(), rules.end());
            for (const qalpdf::DrawOp& op : page.ops) {
                if (op.kind != qalpdf::DrawOp::Kind::text || op.rect.top() < top || op.rect.bottom() > bottom)
                    continue;
                seen << op.text;
                const auto right = std::lower_bound(rules.begin(), rules.end(), op.rect.right());
                ASSERT_TRUE(right != rules.end() && right != rules.begin()) << op.text.toStdString();
                EXPECT_GE(op.rect.left() - *(right - 1), 2.5 - 0.01) << op.text.toStdString();
                EXPECT_GE(*right - op.rect.right(), 2.5 - 0.01) << op.text.toStdString();
            }
        }
        for (const QString& value : whole)
            EXPECT_TRUE(seen.contains(value)) << value.toStdString() << " not on one line in:\n" << text.toStdString();
        if (name.size() >= 20) {
            EXPECT_FALSE(seen.contains(name + "0")) << "the names fit: nothing to show";
        }
    }
}

// However many records the gas summary holds, its totals row is on the page
// of the last records it sums up, never alone under the repeated head.
TEST_F(PdfTables, GasTotalsRowGoesWithTheLastRecords)
{
    bool ranOver = false;
    for (int n = 15; n <= 60; ++n) {
        SCOPED_TRACE(n);
        QList<QStringList> rows;
        for (int i = 0; i < n; ++i)
            rows << QStringList{QString("gas-%1").arg(i), "asset", "id", "60.0 dB", "1.2 mL/s", "3.40$/Year", "5.6 kg/Year"};
        rows << QStringList{"", "", "", "Total:", "30.0 mL/s", "85.00$/Year", "140.00 kg/Year"};
        QALPdf pdf(overview({Table("table1", TemplatePageType::gas, rows, {})}));
        pdf.setKeepPages(true);
        QByteArray bytes;
        ASSERT_EQ(pdf.drawPdf(&bytes, {}), 0);
        // Forty-six documents in a row: the window's thread comes back
        // between them, as it does between a user's exports.
        QCoreApplication::processEvents();
        const QVector<qalpdf::PageOps>& pages = pdf.pages();
        ranOver = ranOver || pages.size() > 2;
        for (const qalpdf::PageOps& page : pages) {
            const QString t = page.text();
            if (!t.contains("Total:"))
                continue;
            EXPECT_TRUE(t.contains(QString("gas-%1\n").arg(n - 1)));
            EXPECT_TRUE(t.contains(QString("gas-%1\n").arg(n - 2)));
        }
    }
    EXPECT_TRUE(ranOver) << "no summary ran over a page";
}

// A record page and a summary read back as a reader gets them: beside a name
// that fits the table and one that does not, every label and header of the
// record in Chinese and Russian, and of a Chinese summary, on one line.
TEST_F(PdfTables, LabelsBesideANameThatFitsComeBackOnOneLine)
{
    if (QStandardPaths::findExecutable("pdftotext").isEmpty())
        GTEST_SKIP() << "poppler-utils not installed";
    struct Case {
        QALLocale locale;
        QString name;
        QStringList labels, heads;
    };
    const QStringList zh{"文件名称", "测试时间", "资产名称", "天气说明", "严重程度", "是否维修"};
    const QStringList ru{"Время испытания", "Название объекта", "Степень серьёзности"};
    const QStringList zhHeads{"文件名称", "资产名称", "严重程度", "是否维修"};
    // A Russian summary's headers need more than its width: some wrap there.
    const QStringList ruHeads;
    const Case cases[] = {
        {QALLocale{"zh", "CN"}, "Reparaturpruefung_base_Halle3_Nordsei_40", zh, zhHeads},
        {QALLocale{"zh", "CN"}, "Druckluftverteilerstationsueberwachungsmessungsprotokoll_2024", zh, zhHeads},
        {QALLocale{"ru", "RU"}, "Druckluftverteilerstationsueberwachungsmessungsprotokoll_2024", ru, ruHeads},
        {QALLocale{"ru", "RU"}, "Reparaturpruefung_base_Halle3_Nordseite_Abschnitt_B_Kompressor_07_", ru, ruHeads},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.locale.key() + " " + c.name).toStdString());
        QALLanguages::applyLocale(c.locale);
        const QList<Text> texts{Text(key::fileName, c.name), Text(key::testTime, "2024-03-16 10:30:02"),
                                Text(key::assetName, "Kompressor 7"), Text(key::assetId, "A-17"),
                                Text(key::weather, "-")};
        const QalWordInfo info(
            Settings("", "Footer", "Header", "", "", false, "", ""),
            {TemplatePageList({}, {}, {}, {Text("name", "Report")}, TemplatePageType::cover),
             TemplatePageList({},
                              {Table("table1", TemplatePageType::machinery,
                                     {{c.name, "Kompressor 7", "A-17", "60.0 dB", "Low", "No"}}, {})},
                              {}, {}, TemplatePageType::overview),
             TemplatePageList({}, {}, {}, texts, TemplatePageType::machinery)});
        const QString target = dir.file("labels.pdf");
        ASSERT_EQ(QALPdf(info).saveToPdf(target, {}), 0);
        const std::optional<QString> read = pdfText(target);
        ASSERT_TRUE(read.has_value()) << "pdftotext did not end";
        // The summary's headers are the record's labels too: both whole.
        for (const QString& label : c.labels)
            EXPECT_GE(read->count(label), c.heads.contains(label) ? 2 : 1)
                << label.toStdString() << " broken in:\n" << read->toStdString();
    }
}

} // namespace
