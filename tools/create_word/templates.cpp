/*
 * Generates the report's page templates in code, as WordprocessingML with placeholders in place of
 * texts, pictures and tables. A template is selected by its file name: documentFor compares the
 * name with the known template paths and drives a TemplateWriter, which streams the XML straight
 * into a byte array. The small helpers build placeholder strings and field rows, and scenePage
 * gives the sound scenes one common layout. Callers either take the bare document XML of one name
 * or have writeTemplates pack every listed name into a file of its own. No state is kept between
 * calls, so a name gives the same document each time.
 */
#include "templates.h"

#include "docx_package.h"
#include "pdf/qal_word_keys.h"

#include <QDir>
#include <QXmlStreamWriter>

#include <functional>

// Our page templates. A template is an ordinary Word document whose texts may
// hold placeholders "{{key}}" (replaced by the page's text of that key); a
// paragraph holding only "{{%image:key}}" or "{{%table:key}}" becomes that
// picture or table, and a paragraph holding a single placeholder whose key the
// page lacks is left out. Keep a placeholder inside one run when editing.

namespace createword {
namespace {

// One row of a two-column table. Both members are final cell text, so the braces of a placeholder
// are already in them.
struct Field {
    QString label; // placeholder of the label text
    QString value; // value text with placeholders
};

// Streams one document body in order, with no way back to earlier elements. The constructor leaves
// w:document and w:body open, so content calls must come between it and a single finish(). Each
// content method closes what it opened, which lets calls follow one another freely. The byte array
// belongs to the caller and must outlive the writer.
class TemplateWriter {
public:
    explicit TemplateWriter(QByteArray* out) : w(out)
    {
        w.writeStartDocument(QStringLiteral("1.0"), true);
        w.writeStartElement(QStringLiteral("w:document"));
        // The prefixes are declared as ordinary attributes because element names are passed as
        // ready-made "w:..." strings; the writer does no namespace handling of its own here.
        w.writeAttribute(QStringLiteral("xmlns:w"), nsW);
        w.writeAttribute(QStringLiteral("xmlns:r"), nsR);
        w.writeStartElement(QStringLiteral("w:body"));
    }
    void finish()
    {
        // The section properties must be the last child of the body, so nothing may be added after
        // this. Sizes are in twentieths of a point: 11906 by 16838 is A4 portrait.
        w.writeStartElement(QStringLiteral("w:sectPr"));
        w.writeEmptyElement(QStringLiteral("w:pgSz"));
        w.writeAttribute(QStringLiteral("w:w"), QStringLiteral("11906"));
        w.writeAttribute(QStringLiteral("w:h"), QStringLiteral("16838"));
        // Closes w:sectPr, not w:pgSz: an element from writeEmptyElement closes itself, and
        // attributes written right after it still belong to it. The same pattern holds throughout
        // this class.
        w.writeEndElement();
        w.writeEndElement(); // body
        w.writeEndElement(); // document
        w.writeEndDocument();
    }
    // `keepNext`: on the page of what follows it (a heading never stands
    // alone at a page foot).
    void paragraph(const QString& text, int halfPoints = 0, bool bold = false, const QString& align = {},
                   const QString& color = {}, bool keepNext = false)
    {
        w.writeStartElement(QStringLiteral("w:p"));
        // Bold and colour belong to the run, so they don't call for paragraph properties. The
        // children below follow the order the schema prescribes: keepNext, spacing, jc.
        if (!align.isEmpty() || halfPoints || keepNext) {
            w.writeStartElement(QStringLiteral("w:pPr"));
            if (keepNext)
                w.writeEmptyElement(QStringLiteral("w:keepNext"));
            // A size of 0 means the default size and also no extra spacing, which keeps table
            // cells compact. With a size, the paragraph gets 12 pt before and 6 pt after (240 and
            // 120 twentieths).
            if (halfPoints) {
                w.writeEmptyElement(QStringLiteral("w:spacing"));
                w.writeAttribute(QStringLiteral("w:before"), QStringLiteral("240"));
                w.writeAttribute(QStringLiteral("w:after"), QStringLiteral("120"));
            }
            if (!align.isEmpty()) {
                w.writeEmptyElement(QStringLiteral("w:jc"));
                w.writeAttribute(QStringLiteral("w:val"), align);
            }
            w.writeEndElement();
        }
        run(text, halfPoints, bold, color);
        w.writeEndElement();
    }
    // Sizes are in half-points, so 28 is 14 pt. The final true ties the heading to the paragraph
    // or table after it.
    void heading(const QString& text) { paragraph(text, 28, true, {}, QStringLiteral("1F4E79"), true); }
    void fields(const QList<Field>& rows)
    {
        // A short table of fields stays on one page when it fits there: no
        // page holds only its last rows. The widths of a template's table
        // are proportions: the builder gives each column the room of its
        // widest word in the page's language.
        grid({2600, 7100}, [&] {
            // Every row but the last is tied to its successor: with 5 rows, rows 0 to 3 are and
            // row 4 isn't. Tying the last one too would chain the table to whatever follows it.
            for (int i = 0; i < rows.size(); ++i)
                row({rows[i].label, rows[i].value}, {2600, 7100}, true, false, i + 1 < rows.size());
        });
    }
    // Writes the table's frame and calls `body` once, at the point where rows belong. `body`
    // should write nothing but rows, with the same widths as given here, since the grid columns
    // and the cells each state their own.
    void grid(const QList<int>& widths, const std::function<void()>& body)
    {
        w.writeStartElement(QStringLiteral("w:tbl"));
        w.writeStartElement(QStringLiteral("w:tblPr"));
        w.writeEmptyElement(QStringLiteral("w:tblW"));
        int sum = 0;
        for (int x : widths)
            sum += x;
        // Still lands on w:tblW, whose start tag stays open until the next element is written; no
        // element may come between the two. The field tables total 2600 + 7100 = 9700.
        w.writeAttribute(QStringLiteral("w:w"), QString::number(sum));
        w.writeAttribute(QStringLiteral("w:type"), QStringLiteral("dxa"));
        w.writeStartElement(QStringLiteral("w:tblBorders"));
        // The sides are listed in schema order. Border sizes are in eighths of a point, so 4 draws
        // a half-point line.
        for (const char* side : {"w:top", "w:left", "w:bottom", "w:right", "w:insideH", "w:insideV"}) {
            w.writeEmptyElement(QString::fromLatin1(side));
            w.writeAttribute(QStringLiteral("w:val"), QStringLiteral("single"));
            w.writeAttribute(QStringLiteral("w:sz"), QStringLiteral("4"));
            w.writeAttribute(QStringLiteral("w:space"), QStringLiteral("0"));
            w.writeAttribute(QStringLiteral("w:color"), QStringLiteral("D9D9D9"));
        }
        w.writeEndElement();
        // With a fixed layout Word takes the stated column widths instead of fitting the columns
        // to their contents.
        w.writeEmptyElement(QStringLiteral("w:tblLayout"));
        w.writeAttribute(QStringLiteral("w:type"), QStringLiteral("fixed"));
        w.writeEndElement(); // tblPr
        w.writeStartElement(QStringLiteral("w:tblGrid"));
        for (int x : widths) {
            w.writeEmptyElement(QStringLiteral("w:gridCol"));
            w.writeAttribute(QStringLiteral("w:w"), QString::number(x));
        }
        w.writeEndElement();
        body();
        w.writeEndElement(); // tbl
    }
    // A row is never split across pages; a head row is repeated on each page
    // its table continues on. `keepNext`: on the page of the row after it.
    void row(const QStringList& cells, const QList<int>& widths, bool firstShaded, bool head = false,
             bool keepNext = false)
    {
        w.writeStartElement(QStringLiteral("w:tr"));
        w.writeStartElement(QStringLiteral("w:trPr"));
        w.writeEmptyElement(QStringLiteral("w:cantSplit"));
        if (head)
            w.writeEmptyElement(QStringLiteral("w:tblHeader"));
        w.writeEndElement();
        // The cells decide the number of columns. A cell without a matching width gets 0 from
        // value(), where indexing with [] would be out of range.
        for (int i = 0; i < cells.size(); ++i) {
            w.writeStartElement(QStringLiteral("w:tc"));
            w.writeStartElement(QStringLiteral("w:tcPr"));
            w.writeEmptyElement(QStringLiteral("w:tcW"));
            w.writeAttribute(QStringLiteral("w:w"), QString::number(widths.value(i)));
            w.writeAttribute(QStringLiteral("w:type"), QStringLiteral("dxa"));
            // The shaded first cell is the label column; the same condition makes its text bold
            // below.
            if (firstShaded && i == 0) {
                w.writeEmptyElement(QStringLiteral("w:shd"));
                w.writeAttribute(QStringLiteral("w:val"), QStringLiteral("clear"));
                w.writeAttribute(QStringLiteral("w:color"), QStringLiteral("auto"));
                w.writeAttribute(QStringLiteral("w:fill"), QStringLiteral("F7F7F7"));
            }
            w.writeEndElement();
            // Word requires a paragraph in every cell, so one is written even for an empty text.
            // Keeping a row with the next is a paragraph property in Word, not a row property,
            // hence it is passed on to each cell.
            paragraph(cells[i], 0, firstShaded && i == 0, {}, {}, keepNext);
            w.writeEndElement();
        }
        w.writeEndElement();
    }

private:
    // Puts the whole text into one run, which is what keeps a placeholder in one piece. The
    // properties follow schema order: bold, colour, size.
    void run(const QString& text, int halfPoints, bool bold, const QString& color)
    {
        w.writeStartElement(QStringLiteral("w:r"));
        if (halfPoints || bold || !color.isEmpty()) {
            w.writeStartElement(QStringLiteral("w:rPr"));
            if (bold)
                w.writeEmptyElement(QStringLiteral("w:b"));
            if (!color.isEmpty()) {
                w.writeEmptyElement(QStringLiteral("w:color"));
                w.writeAttribute(QStringLiteral("w:val"), color);
            }
            if (halfPoints) {
                w.writeEmptyElement(QStringLiteral("w:sz"));
                w.writeAttribute(QStringLiteral("w:val"), QString::number(halfPoints));
            }
            w.writeEndElement();
        }
        w.writeStartElement(QStringLiteral("w:t"));
        // Without this attribute Word drops blanks at the start and end of the text.
        w.writeAttribute(QStringLiteral("xml:space"), QStringLiteral("preserve"));
        // Escapes markup characters such as & and <, so callers pass plain text.
        w.writeCharacters(text);
        w.writeEndElement();
        w.writeEndElement();
    }

    QXmlStreamWriter w;
};

namespace key = qal_word_key;
namespace tmpl = qal_word_template;

QString ph(const QString& key) { return QStringLiteral("{{") + key + QStringLiteral("}}"); }
// "{{key}}" of each key, joined by blanks.
QString phs(std::initializer_list<const char*> keys)
{
    // Two keys "a" and "b" give "{{a}} {{b}}", the usual form for a value and its unit. Such a
    // paragraph holds more than one placeholder, so the rule that leaves out a paragraph with a
    // single missing key doesn't cover it.
    QStringList out;
    for (const char* k : keys)
        out << ph(QString::fromLatin1(k));
    return out.join(QLatin1Char(' '));
}
// The result must be the paragraph's entire text, or it doesn't count as a picture; the same goes
// for tablePh and tables.
QString imagePh(const QString& key) { return QStringLiteral("{{%image:") + key + QStringLiteral("}}"); }
QString tablePh(const QString& key) { return QStringLiteral("{{%table:") + key + QStringLiteral("}}"); }
// A row of `key`'s value, or of a text that already holds placeholders.
Field f(const char* label, const char* key) { return {ph(QString::fromUtf8(label)), ph(QString::fromLatin1(key))}; }
// Overload resolution picks the meaning: a const char* value is taken as a bare key and wrapped in
// braces, a QString is used as it stands. Labels are read as UTF-8 because they hold Chinese text,
// which itself serves as the placeholder key.
Field f(const char* label, const QString& value) { return {ph(QString::fromUtf8(label)), value}; }
// Keys of repeated items are the stem followed by a number; the loops in this file count from 1,
// so the third item's key ends in "3".
QString numbered(const char* stem, int n) { return QString::fromLatin1(stem) + QString::number(n); }

// The fault site row is added for the V0 scene pages alone; the other callers pass false.
QList<Field> testInfo(bool faultSite)
{
    QList<Field> out{f("文件名称", key::fileName), f("测试时间", key::testTime), f("资产名称", key::assetName),
                     f("资产ID", key::assetId), f("天气说明", key::weather)};
    if (faultSite)
        out.append(f("故障点位置", key::faultSite));
    return out;
}

// Without `advice` the last two rows, advice and text tag, are left off, as on the valve page.
QList<Field> analysis(bool advice)
{
    QList<Field> out{f("严重程度", key::severity), f("故障分析", key::faultAnalysis), f("故障处理", key::faultHandling),
                     f("是否维修", key::fix), f("维修优先级", key::fixPriority)};
    if (advice) {
        out.append(f("维修建议", key::fixAdvice));
        out.append(f("文本标记", key::textTag));
    }
    return out;
}

// Writes a fixed number of picture slots, each in a centred paragraph of its own so that the
// placeholder stands alone. A slot whose key the page lacks is left out by the rule at the top.
void images(TemplateWriter& t, int count)
{
    for (int i = 1; i <= count; ++i)
        t.paragraph(imagePh(numbered(key::imageRow, i)), 0, false, QStringLiteral("center"));
}

// A scene page: information, data (with the scene's rows), pictures, analysis.
void scenePage(TemplateWriter& t, bool v0, const QList<Field>& data)
{
    // Here `v0` affects only the fault site row. Any other difference between the generations must
    // already be in `data`, whose rows appear in the given order.
    t.heading(ph("测试信息"));
    t.fields(testInfo(v0));
    t.heading(ph("测试数据"));
    t.fields(data);
    t.paragraph(imagePh(key::sonogram), 0, false, QStringLiteral("center"));
    images(t, 8);
    t.heading(ph("结果分析"));
    t.fields(analysis(true));
}

// `name` is the bare file name, without the template folder. A name that matches no branch still
// yields a well-formed document, but one with an empty body, so a new template needs a branch here
// as well as an entry in templateNames.
QByteArray documentFor(const QString& name)
{
    QByteArray out;
    TemplateWriter t(&out);
    const bool v0 = name.contains(QLatin1String("V0"));
    // Strips the folder prefix from the path constant before comparing. sizeof counts the
    // terminating null, hence the -1: a folder "abc/" has size 5, and mid(4) leaves the file name.
    // This works only while `folder` is an array; for a pointer, sizeof would give the pointer's
    // size.
    auto is = [&name](const char* path) { return name == QLatin1String(path).mid(int(sizeof(tmpl::folder)) - 1); };
    // The first generation's value is the camera's own text, unit and all.
    const Field sound = v0 ? f("声压", key::dB) : f("声压", phs({key::dB}) + QStringLiteral(" dB"));
    if (is(tmpl::cover)) {
        t.paragraph(imagePh(key::homeLogo), 0, false, QStringLiteral("center"));
        t.paragraph(ph(key::name), 44, true, QStringLiteral("center"));
        t.heading(ph("概览"));
        t.fields({f("报告时间", key::reportTime), f("公司名称", key::companyName), f("设备型号", key::deviceType),
                  f("测试工程师", key::engineer), f("软件版本", key::softwareVersion)});
        t.heading(ph("报告建议"));
        t.paragraph(ph(key::reportAdvice));
    } else if (is(tmpl::overview)) {
        // Each numbered table gets its own heading from the label of the same number, and the
        // heading's keepNext holds the two together.
        for (int i = 1; i <= key::overviewTables; ++i) {
            t.heading(ph(numbered(key::overviewLabel, i)));
            t.paragraph(tablePh(numbered(key::overviewTable, i)));
        }
    } else if (is(tmpl::base) || is(tmpl::baseV0)) {
        scenePage(t, v0, {sound});
    } else if (is(tmpl::power) || is(tmpl::powerV0)) {
        QList<Field> data{sound, f("电压", phs({key::voltage, key::voltageUnit})), f("相序", key::phaseSequence),
                          f("放电类型", phs({key::dischargeType, key::dischargeValue}))};
        // The distance goes first on a V0 page, giving 5 rows, where the other has 4 and no
        // distance.
        if (v0)
            data.prepend(f("测试距离", phs({key::distance, key::distanceUnit})));
        scenePage(t, v0, data);
    } else if (is(tmpl::gas) || is(tmpl::gasV0)) {
        QList<Field> data{sound, f("测试距离", phs({key::distance, key::distanceUnit})), f("漏孔类型", key::leakType),
                          f("气体类型", key::gasType), f("气体压力", phs({key::gasPressure, key::gasPressureUnit}))};
        if (v0) {
            // The V0 page has 13 rows in all (5 + 5 + 3), the other 9 (5 + 1 + 3). The leakage
            // value reads "{{value}} {{unit}} (Lv.{{level}})"; the level appears on the V0 page
            // alone.
            data += {f("气体价值", phs({key::gasPrice, key::gasPriceUnit})),
                     f("比功率", phs({key::gasSpecificPower, key::gasSpecificPowerUnit})),
                     f("能源成本", phs({key::gasEnergyCost, key::gasEnergyCostUnit})),
                     f("工作时长", phs({key::gasWorkingHours, key::gasWorkingHoursUnit})),
                     f("泄漏量", phs({key::leakage, key::leakageUnit}) + QStringLiteral(" (Lv.")
                                     + phs({key::leakageLevel}) + QStringLiteral(")"))};
        } else {
            data.append(f("泄漏量", phs({key::leakage, key::leakageUnit})));
        }
        // These closing rows are common to both generations. Their energyCost key is a different
        // one from the gasEnergyCost of the V0 rows, so the two must not be swapped.
        data += {f("用电量", phs({key::energyCost, key::energyCostUnit})),
                 f("经济损失估算", phs({key::economicLoss, key::economicLossUnit})),
                 f("CO2排放", phs({key::leakCo2, key::leakCo2Unit}))};
        scenePage(t, v0, data);
    } else if (is(tmpl::machinery)) {
        scenePage(t, false, {sound, f("转速", phs({key::rotationalSpeed, key::speedUnit}))});
    } else if (is(tmpl::valve)) {
        // Built by hand instead of through scenePage because the layout differs: no sound value or
        // sonogram, a picture of its own, two picture slots instead of eight, and no advice rows.
        t.heading(ph("测试信息"));
        t.fields(testInfo(false));
        t.heading(ph("测试数据"));
        t.fields({f("阀门类型", key::valveType), f("阀门编号", key::valveSN), f("压力", key::pressure),
                  f("介质", key::medium), f("结果", key::result), f("位置说明", key::location)});
        t.paragraph(imagePh(key::valveImage), 0, false, QStringLiteral("center"));
        images(t, 2);
        t.heading(ph("结果分析"));
        t.fields(analysis(false));
    } else if (is(tmpl::ir)) {
        t.heading(ph("测试信息"));
        t.fields(testInfo(false));
        t.heading(ph("测试数据"));
        t.fields({f("发射率", key::emissivity), f("环境温度", phs({key::ambientTemperature, key::temperatureUnit}))});
        t.paragraph(imagePh(key::irImage), 0, false, QStringLiteral("center"));
        // A short table: kept on one page, like the others.
        const QList<int> widths{2400, 2400, 2000, 2900};
        // The head row and all data rows but the last are tied to the row after them. The widths
        // add up to 9700, the same total as the field tables. grid runs the lambda before it
        // returns, so capturing by reference is fine.
        t.grid(widths, [&] {
            t.row({ph("目标温度"), ph("温度"), ph("温升"), ph("备注")}, widths, false, true, true);
            for (int i = 1; i <= key::irRows; ++i)
                t.row({ph(numbered(key::targetTemperatureRow, i)), ph(numbered(key::temperatureRow, i)),
                       ph(numbered(key::diffRow, i)), ph(numbered(key::markRow, i))},
                      widths, false, false, i < key::irRows);
        });
        t.heading(ph("结果分析"));
        t.fields(analysis(true));
    }
    // Must run on every path before `out` is returned; without it the body and document elements
    // would stay open and the XML would not parse.
    t.finish();
    return out;
}

// Holds no time stamp, so this part has the same bytes in every template and on every call.
QByteArray coreXml()
{
    return QByteArrayLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
        "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
        "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:creator>Tarvik</dc:creator></cp:coreProperties>");
}

// Defines nothing beyond the default paragraph style. The look of the templates therefore comes
// from the direct formatting that TemplateWriter puts on paragraphs, runs and cells.
QByteArray stylesXml()
{
    return QByteArrayLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
        "<w:styles xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
        "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/></w:style>"
        "</w:styles>");
}

} // namespace

// Lists the 11 templates by bare file name, cutting the folder off the same way as documentFor
// does; the two must agree or a name would match no branch.
QStringList templateNames()
{
    QStringList names;
    for (const char* path : {tmpl::cover, tmpl::overview, tmpl::base, tmpl::power, tmpl::gas, tmpl::machinery,
                             tmpl::valve, tmpl::ir, tmpl::baseV0, tmpl::powerV0, tmpl::gasV0})
        names << QString::fromLatin1(path).mid(int(sizeof(tmpl::folder)) - 1);
    return names;
}

// Gives the document part alone, without packing it or touching the disk.
QByteArray templateDocumentXml(const QString& name) { return documentFor(name); }

// Writes the templates one by one and stops at the first failure; those written before it stay in
// `dir`. `error` may be null for the folder check and is handed on to writeZip as it is. A folder
// that already exists is no error, since mkpath succeeds then.
bool writeTemplates(const QString& dir, QString* error)
{
    if (!QDir().mkpath(dir)) {
        if (error)
            *error = QStringLiteral("cannot create %1").arg(dir);
        return false;
    }
    for (const QString& name : templateNames()) {
        // The parts of a minimal Word package. Relationship targets are relative to the part that
        // owns them: "word/document.xml" from the package root, but plain "styles.xml" from the
        // document, which lies in word/. The core properties type is spelled out in full because
        // it belongs to the package namespace, unlike the two office document types given by short
        // name.
        const QList<ZipEntry> entries{
            {QStringLiteral("[Content_Types].xml"), contentTypesXml(standardContentTypes(false))},
            {QStringLiteral("_rels/.rels"),
             relationshipsXml({{QStringLiteral("rId1"), QStringLiteral("officeDocument"), QStringLiteral("word/document.xml")},
                               {QStringLiteral("rId2"),
                                QStringLiteral("http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties"),
                                QStringLiteral("docProps/core.xml")}})},
            {QStringLiteral("docProps/core.xml"), coreXml()},
            {QStringLiteral("word/document.xml"), documentFor(name)},
            {QStringLiteral("word/_rels/document.xml.rels"),
             relationshipsXml({{QStringLiteral("rId1"), QStringLiteral("styles"), QStringLiteral("styles.xml")}})},
            {QStringLiteral("word/styles.xml"), stylesXml()},
        };
        const QString target = QDir(dir).filePath(name);
        if (!writeZip(target, entries, error))
            return false;
    }
    return true;
}

} // namespace createword
