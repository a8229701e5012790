/*
 * Builds reports from records with large numbers and long names in many languages, and fails when
 * a number is split or its column is too narrow. records() fills the sources; sweep() then renames
 * the records for each language, builds the models of both generations and checks the lines drawn
 * in the PDF. It gathers the pages into one Word document, whose tables are parsed and measured
 * with fonts. Two further tests read the text back with pdftotext, one of them after LibreOffice
 * has converted the Word document. The checks share sweepNumberPieces() as their notion of a
 * number.
 */
#include "report_fixture.h"

#include "docx_check.h"
#include "samplegen/sample_gen.h"

#include "testsupport/qt_wait.h"
#include "testsupport/watchdog.h"

#include "pdf/qal_pdf.h"
#include "pdf/qal_pdf_v0.h"
#include "pdf/qal_report_text.h"
#include "pdf/qal_word_v0.h"
#include "utils/qal_language.h"
#include "utils/qal_language_type.h"

#include <QFont>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QStandardPaths>
#include <QUrl>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <QXmlStreamReader>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace {

// A report of many pages and tables, its model built and written as Word.
constexpr testsupport::WaitBound kSweepWordBound = testsupport::buildBound().times(4);

// Names of 10 to 70 characters in four scripts, without digits: a name that
// breaks leaves no piece that reads as a number.
QString sweepName(int script, int length)
{
    static const QString alphabets[] = {
        QStringLiteral("Druckluftleitung_Kompressorstation_Nordhalle_Ventilblock_"),
        QString::fromUtf8("压缩空气管道北厅阀门组冷凝水排放器检查点法兰接口泄漏"),
        QString::fromUtf8("Трубопровод_сжатого_воздуха_компрессорной_станции_"),
        QString::fromUtf8("ท่อลมอัดของสถานีคอมเพรสเซอร์ห้องโถงเหนือ"),
    };
    // The script number wraps round the four alphabets, so callers may pass a running index: 5
    // picks the second one, Chinese.
    const QString& a = alphabets[script % 4];
    QString name;
    while (name.size() < length)
        name += a;
    // The length counts UTF-16 units. Cutting at any of them is fine here because none of the four
    // alphabets uses surrogate pairs; a new alphabet that does could be cut in half.
    name.truncate(length);
    // A Thai name does not end on a lone mark.
    while (!name.isEmpty() && name.back().isMark())
        name.chop(1);
    return name;
}

// The numbers of a text, alone and with their units up to a slash.
QStringList sweepNumberPieces(const QString& text)
{
    QStringList out;
    // The pieces come from the report's own splitter, not from a second definition in the test.
    // Those without a digit 0 to 9 are dropped, and a piece that occurs twice is listed once.
    const QALReportCellPieces p = qalReportCellPieces(text, false);
    for (const QString& piece : p.numbers + p.numberUnits)
        if (piece.contains(QRegularExpression(QStringLiteral("\\d"))) && !out.contains(piece))
            out << piece;
    return out;
}

// Every text of a model that a table or a field of a document prints.
QStringList sweepModelTexts(const QalWordInfo& info)
{
    QStringList out;
    for (const TemplatePageList& page : info.templatePageList) {
        for (const Text& t : page.text)
            out << t.value;
        for (const Table& table : page.table)
            for (const Row& row : table.value.rows)
                for (const Cell& cell : row.cells)
                    out << cell.contents.text;
    }
    return out;
}

// A piece found in lines joined by line ends, whole or with a line end
// anywhere inside: a match holding a line end is the piece broken.
QRegularExpression sweepPieceAcrossLines(const QString& piece)
{
    // The piece may not start inside a longer word or number: "5.3" is not found in "75.3",
    // because a digit stands before it.
    QString pattern = QStringLiteral("(?<![\\p{L}\\p{N}\\p{M}_.])");
    for (int i = 0; i < piece.size(); ++i) {
        // Between two characters blanks and one line end may stand, so "75" is found in "75" as
        // well as in "7", line end, "5". The caller tells the two apart by looking for the line
        // end in the match.
        if (i > 0)
            pattern += QStringLiteral("[ \\x{00A0}]*\\n?");
        // A blank of the piece is optional because a line break may have taken its place: "66.7
        // kW" is still found when "kW" starts the next line.
        pattern += piece[i].isSpace() ? QStringLiteral("[ \\x{00A0}]?") : QRegularExpression::escape(piece.mid(i, 1));
    }
    // A piece ending in a digit may not run on into another digit, so "75" is not found in "752".
    // back() needs a piece that is not empty, which sweepNumberPieces() ensures by asking for a
    // digit.
    if (piece.back().isDigit())
        pattern += QStringLiteral("(?![\\p{N}])");
    return QRegularExpression(pattern, QRegularExpression::UseUnicodePropertiesOption);
}

// A cell's lines as a PDF page draws them: text ops one under another at
// the same left edge.
QList<QStringList> sweepPdfCells(const QVector<qalpdf::PageOps>& pages)
{
    QList<QStringList> cells;
    for (const qalpdf::PageOps& page : pages) {
        // Starts unset on each page, so a cell that goes on over a page break counts as two cells.
        std::optional<QRectF> last;
        for (const qalpdf::DrawOp& op : page.ops) {
            if (op.kind != qalpdf::DrawOp::Kind::text) {
                // Whatever is drawn between two texts ends the cell, even if the next text would
                // stand right below.
                last.reset();
                continue;
            }
            // The next line of a cell has the same left edge and starts where the last one ended.
            // After a text with left 50 and bottom 120, one at left 50 and top 120 joins it, while
            // one at left 50.5 opens a new cell.
            const bool under = last && std::abs(last->left() - op.rect.left()) < 0.01 &&
                               std::abs(last->bottom() - op.rect.top()) < 0.01;
            if (!under)
                cells << QStringList();
            // There is always a list to append to: the first text of a page finds no last
            // rectangle and has just opened one.
            cells.last() << op.text;
            last = op.rect;
        }
    }
    return cells;
}

// Tells whether a line holds a single letter together with its marks. Empty lines and lines
// starting with a digit or sign do not count, since those may well stand alone.
bool sweepOneCluster(const QString& line)
{
    const QString t = line.trimmed();
    if (t.isEmpty() || !t.at(0).isLetter())
        return false;
    QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, t);
    // The finder starts at 0, so the first boundary is the end of the first cluster. For "ab" that
    // is 1 of 2, hence false; for a letter with a combining accent it is 2 of 2, hence true.
    return clusters.toNextBoundary() == t.size();
}

// What a document's laid-out cells break: numbers (alone or from the unit
// they keep) and labels set one character a line.
QStringList sweepPdfFaults(const QVector<qalpdf::PageOps>& pages, const QStringList& pieces)
{
    QStringList faults;
    for (const QStringList& cell : sweepPdfCells(pages)) {
        const QString joined = cell.join(QLatin1Char('\n'));
        // A cell of one line cannot hold a break, so the costly matching is left out for it.
        if (cell.size() > 1) {
            // All matches in the cell are looked at, because the same piece can stand whole in one
            // place and broken in another; only a match with a line end in it is a fault.
            for (const QString& piece : pieces)
                for (auto it = sweepPieceAcrossLines(piece).globalMatch(joined); it.hasNext();)
                    if (const QString m = it.next().captured(); m.contains(QLatin1Char('\n')))
                        faults << QStringLiteral("\"%1\" broken: %2").arg(piece, cell.join(QStringLiteral(" / ")));
            // One such line is accepted, for instance a last letter left over from wrapping; from
            // two on the cell counts as set one character a line.
            if (std::count_if(cell.begin(), cell.end(), sweepOneCluster) > 1)
                faults << QStringLiteral("one character a line: %1").arg(cell.join(QStringLiteral(" / ")));
        }
    }
    return faults;
}

// A table of the Word document: its columns and its cells' texts and runs.
struct SweepWordTable {
    struct Cell {
        QString text;
        // Column and span count grid columns. The size is in half points, so 20 means 10 points,
        // and the spacing is in twips; both defaults hold when the cell's first run properties do
        // not name them.
        int column = 0, span = 1, halfPoints = 20, spacing = 0;
        bool bold = false;
    };
    QList<int> grid;
    // In twips like the grid; these stand until a w:tblCellMar gives other values.
    int marginLeft = 108, marginRight = 108;
    QList<Cell> cells;
};

// Walks the document XML once and keeps what the width check needs: grid, margins and, for each
// cell, its place, text and type. The state variables say where the reader is, so an element such
// as w:sz or w:left is taken only in the context where it has the wanted meaning.
QList<SweepWordTable> sweepWordTables(const QByteArray& xml)
{
    QList<SweepWordTable> tables;
    QXmlStreamReader r(xml);
    int depth = 0;
    // Set only between a w:tc and its end, which keeps text and breaks outside cells from being
    // collected.
    SweepWordTable::Cell* cell = nullptr;
    bool inCellMar = false, inRunProps = false, firstRun = false;
    int column = 0;
    while (!r.atEnd()) {
        r.readNext();
        // The qualified name keeps its prefix, so the comparisons below rely on the document using
        // "w:" for the Word namespace.
        const QStringRef name = r.qualifiedName();
        if (r.isStartElement()) {
            const auto val = [&](const char* a) { return r.attributes().value(QLatin1String(a)).toString(); };
            if (name == QLatin1String("w:tbl")) {
                ++depth;
                tables << SweepWordTable();
            } else if (depth == 0) {
                continue;
            } else if (name == QLatin1String("w:gridCol")) {
                tables.last().grid << val("w:w").toInt();
            } else if (name == QLatin1String("w:tblCellMar")) {
                inCellMar = true;
            } else if (inCellMar && (name == QLatin1String("w:left") || name == QLatin1String("w:start"))) {
                tables.last().marginLeft = val("w:w").toInt();
            } else if (inCellMar && (name == QLatin1String("w:right") || name == QLatin1String("w:end"))) {
                tables.last().marginRight = val("w:w").toInt();
            } else if (name == QLatin1String("w:tr")) {
                column = 0;
            } else if (name == QLatin1String("w:tc")) {
                tables.last().cells << SweepWordTable::Cell();
                cell = &tables.last().cells.last();
                cell->column = column;
                // Size, weight and spacing are taken from the first w:rPr of the cell and stand
                // for its whole text; later ones are passed over.
                firstRun = true;
            } else if (cell && name == QLatin1String("w:gridSpan")) {
                cell->span = val("w:val").toInt();
            } else if (cell && name == QLatin1String("w:rPr")) {
                inRunProps = firstRun;
            } else if (cell && inRunProps && name == QLatin1String("w:sz")) {
                cell->halfPoints = val("w:val").toInt();
            } else if (cell && inRunProps && name == QLatin1String("w:b")) {
                // A bare w:b has no w:val, which reads as an empty string and counts as bold; "0"
                // and "false" switch it off.
                cell->bold = val("w:val") != QLatin1String("0") && val("w:val") != QLatin1String("false");
            } else if (cell && inRunProps && name == QLatin1String("w:spacing")) {
                // Paragraph properties have a w:spacing as well, for the room between lines and
                // without a w:val. Without the inRunProps test it would set the letter spacing to
                // 0.
                cell->spacing = val("w:val").toInt();
            } else if (cell && name == QLatin1String("w:t")) {
                // readElementText() moves the reader on to the end of w:t, so the loop goes on
                // with the element after it.
                cell->text += r.readElementText();
            } else if (cell && name == QLatin1String("w:br")) {
                cell->text += QLatin1Char('\n');
            } else if (cell && name == QLatin1String("w:tab")) {
                cell->text += QLatin1Char('\t');
            }
        } else if (r.isEndElement()) {
            if (name == QLatin1String("w:tbl")) {
                --depth;
            } else if (name == QLatin1String("w:tblCellMar")) {
                inCellMar = false;
            } else if (name == QLatin1String("w:rPr")) {
                if (inRunProps)
                    firstRun = false;
                inRunProps = false;
            } else if (name == QLatin1String("w:tc") && cell) {
                // Moves on by the span, not by one: after a cell at column 1 with span 2 the next
                // cell starts at column 3. A new row starts again at 0.
                column += cell->span;
                cell = nullptr;
            }
        }
    }
    return tables;
}

// A text's width on one line as a reader sets it in the fonts the report
// stands on, in twips.
double sweepReaderTwips(const QString& text, int halfPoints, bool bold, int spacing)
{
    static const QStringList families{"Noto Sans", "Noto Sans CJK SC", "Noto Sans Thai", "Noto Sans Khmer"};
    QFont font;
    font.setFamily(families.first());
    font.setFamilies(families);
    // One pixel stands for one twip, so the measured width needs no conversion: 20 half points are
    // 10 points, or 200 twips, and give 200 pixels. The lower limit keeps the size above zero.
    font.setPixelSize(std::max(halfPoints, 2) * 10);
    font.setBold(bold);
    // Hinting would round glyph widths to the pixel grid, and the sum would no longer be the plain
    // width of the text.
    font.setHintingPreference(QFont::PreferNoHinting);
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (line.isValid())
        line.setLineWidth(1e9);
    layout.endLayout();
    int characters = 0;
    // Counts characters that take letter spacing: the second half of a surrogate pair and
    // combining marks add none.
    for (const QChar c : text)
        characters += (c.isLowSurrogate() || c.isMark()) ? 0 : 1;
    // Spacing is added by hand because the layout knows nothing of it: "75.3" with a spacing of 4
    // becomes 16 twips wider. A negative spacing counts as 0, so it never makes a text look
    // narrower than the font sets it.
    return (line.isValid() ? line.naturalTextWidth() : 0) + characters * std::max(spacing, 0);
}

// What a Word table gives too little room: a number (alone or with its unit
// up to a slash), or two characters of a short text of a script without
// blanks (one a line otherwise), wider than its column's room; a reader
// breaks what does not fit its line.
QStringList sweepWordFaults(const SweepWordTable& table)
{
    QStringList faults;
    for (const SweepWordTable::Cell& cell : table.cells) {
        // A cell reaching past the grid has no column widths to add up and is not judged.
        if (cell.column + cell.span > table.grid.size())
            continue;
        // The room is the width of the spanned columns less both margins: columns of 1000 and 1200
        // with margins of 108 leave 2200 - 216 = 1984 twips.
        int room = -table.marginLeft - table.marginRight;
        for (int j = cell.column; j < cell.column + cell.span; ++j)
            room += table.grid[j];
        QString text = cell.text;
        // Word joiners take no width and no-break blanks are as wide as plain ones, so both are
        // evened out before the text is cut into pieces; otherwise they would sit inside numbers
        // and units.
        text.remove(QChar(0x2060)).replace(QChar(0x00A0), QLatin1Char(' '));
        QStringList pieces = sweepNumberPieces(text);
        for (const QString& run : text.split(QRegularExpression(QStringLiteral("\\s")), Qt::SkipEmptyParts)) {
            bool withoutBlanks = false;
            for (const QChar c : run)
                withoutBlanks = withoutBlanks || qalReportWritesWithoutBlanks(c.script());
            // Each two clusters of a short run: a line holds two at least.
            QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, run);
            // Holds the cluster borders with 0 in front; the finder returns -1 after the last
            // border, which ends the loop.
            QList<int> ends{0};
            for (int at = clusters.toNextBoundary(); at > 0; at = clusters.toNextBoundary())
                ends << at;
            // The list has one entry more than there are clusters, so this takes runs of up to
            // six. Borders 0, 1, 2, 3 give the pairs 0 to 2 and 1 to 3; a run of a single cluster
            // gives none.
            if (withoutBlanks && ends.size() - 1 <= 6)
                for (int k = 0; k + 2 < ends.size(); ++k)
                    pieces << run.mid(ends[k], ends[k + 2] - ends[k]);
        }
        for (const QString& piece : pieces) {
            const double need = sweepReaderTwips(piece, cell.halfPoints, cell.bold, cell.spacing);
            // One twip of excess is let through, as the measured width is a fraction and the room
            // a whole number.
            if (need > room + 1)
                faults << QStringLiteral("\"%1\" needs %2 twips, its column has %3 (cell \"%4\")")
                              .arg(piece)
                              .arg(need, 0, 'f', 0)
                              .arg(room)
                              .arg(cell.text);
        }
    }
    return faults;
}

class ReportSweep : public ReportFixture {
protected:
    void SetUp() override
    {
        // Runs first because it sets the currency label to dollars, which the last line here
        // replaces with a sign outside ASCII.
        ReportFixture::SetUp();
        QALLanguages::installTranslations();
        QALConfig::currencyLabel().set(QString::fromUtf8("CNY ¥"));
    }
    void TearDown() override
    {
        // A sweep leaves its last language applied, so a fixed one is set before the next test
        // runs.
        QALLanguages::applyLocale({"zh", "CN"});
        ReportFixture::TearDown();
    }

    // Records of every scene of both generations, their numbers as large as
    // a plant's.
    void records()
    {
        using samplegen::Scene;
        int n = 0;
        for (Scene scene : {Scene::base, Scene::power, Scene::gas, Scene::mechanical, Scene::valve}) {
            // Gas comes twice, so its summary has two records to add up. The six records are S1
            // base, S2 power, S3 and S4 gas, S5 mechanical and S6 valve.
            for (int copy = 0; copy < (scene == Scene::gas ? 2 : 1); ++copy) {
                samplegen::SecondGenerationSpec spec;
                spec.fileName = QString("S%1").arg(++n);
                spec.scene = scene;
                if (scene == Scene::gas) {
                    spec.infoOverride["gasLeakage"] = "7440.0";
                    spec.infoOverride["gasWorkingHours"] = "7000.0";
                    spec.infoOverride["gasPrice"] = "4.37";
                    spec.infoOverride["gasEnergyCost"] = "2.61";
                    spec.infoOverride["gasSpecificPower"] = "66.7";
                }
                const QString folder = dir.file("records/" + spec.fileName);
                ASSERT_TRUE(samplegen::writeMembers(folder, samplegen::secondGenerationMembers(spec)));
                auto r = std::make_unique<QALDataImageV1>(spec.fileName, folder + ".qdat", folder,
                                                          QALDataFileType::image);
                QString error;
                ASSERT_TRUE(r->loadInfo(&error)) << error.toStdString();
                if (scene == Scene::gas) {
                    // Set after loadInfo(), so that the load cannot replace these values.
                    r->gasLeakage.set(6770.0);
                    r->electricityConsumption.set(42683.19);
                    r->economicLoss.set(5887.34);
                    r->co2Emission.set(25609.91);
                }
                // Taken before the move, which empties r. The lists hold plain pointers, and
                // m_records keeps the records alive for them.
                auto* raw = r.get();
                m_records.push_back(std::move(r));
                named << raw;
                switch (scene) {
                case Scene::base: src.base << raw; break;
                case Scene::power: src.power << raw; break;
                case Scene::gas: src.gas << raw; break;
                case Scene::mechanical: src.mechanical << raw; break;
                default: src.valve << raw; break;
                }
            }
        }
        // Waits until the loop has collected all gas records, since the totals are made from the
        // list as it stands.
        src.gasTotals = QALWord::gasTotalsOf(src.gas);
        using S = QALScenarioSceneModeType;
        src0.base << v0("B0", S::base);
        src0.power << v0("P0", S::power);
        named0 << src0.base << src0.power;
        // A long and a short amount share one column. The names become G0 and G1, as the list's
        // size is read before the record is appended.
        for (double loss : {42683.19, 90.46}) {
            QALDataImageV0* g = v0(QString("G%1").arg(src0.gas.size()), S::gas);
            g->gasType.set("nitrogen");
            g->gasLeakage.set(13530.0);
            g->currencyLabel.set(QString::fromUtf8("CNY ¥"));
            g->economicLoss.set(loss);
            g->co2Emission.set(25609.91);
            src0.gas << g;
            named0 << g;
        }
        src0.gasTotals = QALWordV0::gasTotalsOf(src0.gas);
    }

    // Every language of `languages`: both generations' documents of the
    // records, their names varied by language, checked from the PDF's laid
    // lines and the Word document's columns. The Word document is written
    // once, of every language's pages.
    void sweep(const QList<QALLanguageType>& languages)
    {
        // An ASSERT inside records() leaves only records(); this check stops the sweep too, before
        // it works on half-filled sources.
        ASSERT_NO_FATAL_FAILURE(records());
        QalWordInfo word;
        int total = 0;
        for (QALLanguageType language : languages) {
            const QALLocale locale = QALLanguages::localeOf(language);
            SCOPED_TRACE(locale.languageCode.toStdString() + "_" + locale.countryCode.toStdString());
            // Has to come before buildModel(), so that the models are built in this language.
            QALLanguages::applyLocale(locale);
            // Each record a name of another script and length (10 to 70).
            const int seed = int(language);
            // The remainder is at most 60, which caps the length at 70. With seed 3 and i 2 the
            // script is 5 % 4 = 1 and the length 10 + (21 + 26) % 61 = 57.
            for (int i = 0; i < named.size(); ++i)
                named[i]->showName.set(sweepName(seed + i, 10 + (seed * 7 + i * 13) % 61));
            // Other factors give the first generation a different mix: with seed 3 and i 2 the
            // script is 6 % 4 = 2 and the length 10 + (33 + 34) % 61 = 16.
            for (int i = 0; i < named0.size(); ++i)
                named0[i]->showName.set(sweepName(seed + i + 1, 10 + (seed * 11 + i * 17) % 61));
            const QalWordInfo models[] = {QALWord::buildModel(src, QALWordLogo(), dir.file("sweep.pdf")),
                                          QALWordV0::buildModel(src0, QALWordLogo(), dir.file("sweep.pdf"))};
            for (int generation = 0; generation < 2; ++generation) {
                SCOPED_TRACE(generation == 0 ? "second generation" : "first generation");
                const QalWordInfo& model = models[generation];
                QStringList pieces;
                for (const QString& text : sweepModelTexts(model))
                    for (const QString& piece : sweepNumberPieces(text))
                        if (!pieces.contains(piece))
                            pieces << piece;
                // Without pieces to look for, the check below would pass on any document, so a
                // minimum is required.
                ASSERT_GE(pieces.size(), 10);
                const std::unique_ptr<QALPdf> pdf = generation == 0 ? std::make_unique<QALPdf>(model)
                                                                    : std::make_unique<QalPdfV0>(model);
                // Asked for before drawing, because the check reads the drawn operations from
                // pages() afterwards.
                pdf->setKeepPages(true);
                QByteArray bytes;
                {
                    const testsupport::WatchdogPause drawing;
                    ASSERT_EQ(pdf->drawPdf(&bytes, {}), 0) << pdf->errorString().toStdString();
                }
                const QStringList faults = sweepPdfFaults(pdf->pages(), pieces);
                EXPECT_TRUE(faults.isEmpty()) << "PDF:\n" << faults.join("\n").toStdString();
                // Empty in most tests; a test that wants the files fills it before it calls
                // sweep(). Language and generation in the name keep the files apart, and the
                // pieces are stored with the path for the later search.
                if (pdfFiles.contains(language)) {
                    writtenPdfs << std::pair{dir.file(QString("sweep_%1_%2.pdf").arg(seed).arg(generation)),
                                             pieces};
                    ASSERT_TRUE(testsupport::writeFile(writtenPdfs.last().first, bytes));
                }
                // The pages of all languages end up in one document, without their covers.
                for (const TemplatePageList& page : model.templatePageList)
                    if (page.pageType != TemplatePageType::cover)
                        word.templatePageList << page;
                ++total;
            }
        }
        // One Word document of every language's pages.
        const QString target = dir.file("out/sweep.docx");
        QDir().mkpath(dir.file("out"));
        // A model from an empty source supplies only the document settings; the pages are those
        // collected above.
        QalWordInfo first = QALWord::buildModel(QALWordSource(), QALWordLogo(), target);
        word.settings = first.settings;
        bool finished = false, ok = false;
        // The result arrives through the callback, so finished and ok are kept apart: a run that
        // never ends and a run that reports failure stop at different assertions.
        QALWordRoute::produce(word, target, {}, [&](bool result) {
            finished = true;
            ok = result;
        });
        ASSERT_TRUE(testsupport::waitFor([&] { return finished; }, kSweepWordBound));
        ASSERT_TRUE(ok);
        const auto doc = createword::checkDocx(target);
        ASSERT_TRUE(doc.ok()) << doc.problems.join("\n").toStdString();
        const QList<SweepWordTable> tables = sweepWordTables(doc.parts["word/document.xml"]);
        // At least three tables are expected of each model. This catches a parser that finds too
        // little, which would otherwise show up as a document without faults.
        ASSERT_GE(tables.size(), total * 3);
        QStringList faults;
        {
            const testsupport::WatchdogPause measuring;
            for (const SweepWordTable& t : tables)
                faults += sweepWordFaults(t);
        }
        EXPECT_TRUE(faults.isEmpty()) << "Word:\n" << faults.join("\n").toStdString();
    }

    QALWordSource src;
    QALWordSourceV0 src0;
    // The same records as in src, in one list across the scenes, so that a loop can rename them by
    // index.
    QList<QALDataImageV1*> named;
    QList<QALDataImageV0*> named0;
    // Languages whose PDFs are also read back by pdftotext.
    QList<QALLanguageType> pdfFiles;
    QList<std::pair<QString, QStringList>> writtenPdfs;

private:
    // Owns the second generation's records; src and named only point to them. Those of the first
    // generation belong to ReportFixture.
    std::vector<std::unique_ptr<QALDataImageV1>> m_records;
};

using L = QALLanguageType;

// Each language group is a test with its own records and its own Word document. Eight languages
// make 16 models here, so the document must hold at least 48 tables.
TEST_F(ReportSweep, EveryNumberWholeInChineseEnglishAndTheEastAsianLanguages)
{
    sweep({L::chineseSimplified, L::englishUS, L::korean, L::japanese, L::traditionalChinese, L::vietnamese,
           L::thai, L::khmer});
}

TEST_F(ReportSweep, EveryNumberWholeInTheRomanceLanguages)
{
    sweep({L::french, L::italian, L::spanish, L::portuguese, L::brazilian, L::romanian});
}

TEST_F(ReportSweep, EveryNumberWholeInTheGermanicLanguages)
{
    sweep({L::german, L::swedish, L::dutch, L::norwegian, L::danish, L::turkish});
}

TEST_F(ReportSweep, EveryNumberWholeInTheSlavicLanguagesAndHungarian)
{
    sweep({L::russia, L::polish, L::bulgarian, L::czech, L::macedonian, L::hungarian});
}

// The PDFs of a few languages as a reader extracts their text: every number
// the laid lines hold whole is whole in what pdftotext reads.
TEST_F(ReportSweep, PdfTextReadsBackEveryNumberWhole)
{
    // Must be set before sweep(), which writes files only for the languages listed here.
    pdfFiles = {L::german, L::russia, L::thai, L::french};
    sweep(pdfFiles);
    // Four languages in two generations. The count also stops this test if the sweep broke off
    // early, as its assertions return only from sweep().
    ASSERT_EQ(writtenPdfs.size(), 8);
    for (const auto& [path, pieces] : writtenPdfs) {
        SCOPED_TRACE(path.toStdString());
        // The path is copied into a name of its own because a lambda in C++17 cannot capture a
        // structured binding directly.
        const std::optional<QString> text = testsupport::aside([p = path]() -> std::optional<QString> {
            QProcess tool;
            tool.start("pdftotext", {"-layout", p, "-"});
            // waitForFinished() is also false when the tool could not be started, so a missing
            // pdftotext ends here as well. The exit code means something only once the process has
            // finished.
            if (!tool.waitForFinished(testsupport::hangBoundMs()) || tool.exitCode() != 0)
                return std::nullopt;
            return QString::fromUtf8(tool.readAllStandardOutput());
        });
        ASSERT_TRUE(text.has_value()) << "pdftotext failed";
        for (const QString& piece : pieces) {
            if (piece.contains(QLatin1Char(' ')) || piece.endsWith(QLatin1Char('/')))
                continue; // a unit stands where -layout puts its column
            // Unlike sweepPieceAcrossLines() this allows nothing between the characters, so a
            // number split by a line end or a blank is not found.
            const QRegularExpression whole(QStringLiteral("(?<![\\p{L}\\p{N}\\p{M}_.])") + QRegularExpression::escape(piece) +
                                               QStringLiteral("(?![\\p{N}])"),
                                           QRegularExpression::UseUnicodePropertiesOption);
            EXPECT_TRUE(text->contains(whole)) << piece.toStdString() << " in\n" << text->toStdString();
        }
    }
}

// The Thai and German gas summaries of the Word report, both generations,
// as LibreOffice draws them, read back by pdftotext: every number whole,
// with its unit up to a slash, on one line.
TEST_F(ReportSweep, LibreOfficeDrawsTheGasSummariesWhole)
{
    ASSERT_NO_FATAL_FAILURE(records());
    const QString soffice = QStandardPaths::findExecutable("soffice");
    ASSERT_FALSE(soffice.isEmpty()) << "LibreOffice (libreoffice-writer-nogui) is not installed";
    QDir().mkpath(dir.file("out"));
    for (const QALLocale& locale : {QALLocale{"th", "TH"}, QALLocale{"de", "DE"}}) {
        SCOPED_TRACE(locale.key().toStdString());
        QALLanguages::applyLocale(locale);
        // Odd records get a short name with a digit and underscores in it, even ones a long name
        // in a changing script.
        for (int i = 0; i < named.size(); ++i)
            named[i]->showName.set(i % 2 ? QStringLiteral("V0_VID_GAS") : sweepName(i, 24));
        for (int i = 0; i < named0.size(); ++i)
            named0[i]->showName.set(i % 2 ? QStringLiteral("V0_VID_GAS") : sweepName(i + 3, 40));
        const QString target = dir.file("out/gas_" + locale.languageCode + ".docx");
        QalWordInfo word = QALWord::buildModel(QALWordSource(), QALWordLogo(), target);
        // Keeps the settings of the empty model and drops its pages; only the summaries picked
        // below are written.
        word.templatePageList.clear();
        QStringList pieces;
        for (const QalWordInfo& model : {QALWord::buildModel(src, QALWordLogo(), target),
                                         QALWordV0::buildModel(src0, QALWordLogo(), target)})
            for (const TemplatePageList& page : model.templatePageList) {
                // Of each model only the overview pages go into the document, and of those only
                // the gas tables supply numbers to look for.
                if (page.pageType != TemplatePageType::overview)
                    continue;
                word.templatePageList << page;
                for (const Table& table : page.table)
                    if (table.sceneType == TemplatePageType::gas)
                        for (const Row& row : table.value.rows)
                            for (const Cell& cell : row.cells)
                                for (const QString& piece : sweepNumberPieces(cell.contents.text))
                                    if (!pieces.contains(piece))
                                        pieces << piece;
            }
        // One overview page from each generation.
        ASSERT_EQ(word.templatePageList.size(), 2);
        ASSERT_GE(pieces.size(), 8);
        bool finished = false, ok = false;
        QALWordRoute::produce(word, target, {}, [&](bool result) {
            finished = true;
            ok = result;
        });
        ASSERT_TRUE(testsupport::waitFor([&] { return finished; }, kSweepWordBound));
        ASSERT_TRUE(ok);
        const QString outDir = dir.file("out/lo_" + locale.languageCode);
        // LibreOffice gets a profile of its own in the temporary directory, so the user's settings
        // and an instance already running do not interfere. The option takes a URL, not a plain
        // path.
        const QString profile = QUrl::fromLocalFile(dir.file("profile")).toString();
        const std::optional<QString> text = testsupport::aside([=]() -> std::optional<QString> {
            QProcess convert;
            convert.start(soffice, {"--headless", "--norestore", "-env:UserInstallation=" + profile, "--convert-to",
                                    "pdf", "--outdir", outDir, target});
            if (!convert.waitForFinished(int(kSweepWordBound.ms())) || convert.exitCode() != 0)
                return std::nullopt;
            QProcess read;
            // The converter names its output after the input, so gas_th.docx becomes gas_th.pdf in
            // the output directory.
            read.start("pdftotext", {"-layout", outDir + "/gas_" + locale.languageCode + ".pdf", "-"});
            if (!read.waitForFinished(testsupport::hangBoundMs()) || read.exitCode() != 0)
                return std::nullopt;
            return QString::fromUtf8(read.readAllStandardOutput());
        });
        ASSERT_TRUE(text.has_value()) << "LibreOffice or pdftotext failed";
        for (const QString& piece : pieces) {
            QString pattern = QStringLiteral("(?<![\\p{L}\\p{N}\\p{M}_.])");
            // A blank may be plain or no-break but not a line end: "66.7 kW" is found on one line
            // and missed when the unit slips to the next.
            for (const QChar c : piece)
                pattern += c.isSpace() ? QStringLiteral("[ \\x{00A0}]") : QRegularExpression::escape(QString(c));
            // Only a piece ending in a digit needs this guard; one ending in a unit or a slash may
            // be followed by anything.
            if (piece.back().isDigit())
                pattern += QStringLiteral("(?![\\p{N}])");
            const QRegularExpression whole(pattern, QRegularExpression::UseUnicodePropertiesOption);
            EXPECT_TRUE(text->contains(whole)) << piece.toStdString() << " in\n" << text->toStdString();
        }
    }
}

} // namespace
