#include "templates.h"

#include "docx_package.h"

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

struct Field {
    QString label; // placeholder of the label text
    QString value; // value text with placeholders
};

class TemplateWriter {
public:
    explicit TemplateWriter(QByteArray* out) : w(out)
    {
        w.writeStartDocument(QStringLiteral("1.0"), true);
        w.writeStartElement(QStringLiteral("w:document"));
        w.writeAttribute(QStringLiteral("xmlns:w"), nsW);
        w.writeAttribute(QStringLiteral("xmlns:r"), nsR);
        w.writeStartElement(QStringLiteral("w:body"));
    }
    void finish()
    {
        w.writeStartElement(QStringLiteral("w:sectPr"));
        w.writeEmptyElement(QStringLiteral("w:pgSz"));
        w.writeAttribute(QStringLiteral("w:w"), QStringLiteral("11906"));
        w.writeAttribute(QStringLiteral("w:h"), QStringLiteral("16838"));
        w.writeEndElement();
        w.writeEndElement(); // body
        w.writeEndElement(); // document
        w.writeEndDocument();
    }
    void paragraph(const QString& text, int halfPoints = 0, bool bold = false, const QString& align = {},
                   const QString& color = {})
    {
        w.writeStartElement(QStringLiteral("w:p"));
        if (!align.isEmpty() || halfPoints) {
            w.writeStartElement(QStringLiteral("w:pPr"));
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
    void heading(const QString& text) { paragraph(text, 28, true, {}, QStringLiteral("1F4E79")); }
    void fields(const QList<Field>& rows)
    {
        grid({2600, 7100}, [&] {
            for (const Field& f : rows)
                row({f.label, f.value}, {2600, 7100}, true);
        });
    }
    void grid(const QList<int>& widths, const std::function<void()>& body)
    {
        w.writeStartElement(QStringLiteral("w:tbl"));
        w.writeStartElement(QStringLiteral("w:tblPr"));
        w.writeEmptyElement(QStringLiteral("w:tblW"));
        int sum = 0;
        for (int x : widths)
            sum += x;
        w.writeAttribute(QStringLiteral("w:w"), QString::number(sum));
        w.writeAttribute(QStringLiteral("w:type"), QStringLiteral("dxa"));
        w.writeStartElement(QStringLiteral("w:tblBorders"));
        for (const char* side : {"w:top", "w:left", "w:bottom", "w:right", "w:insideH", "w:insideV"}) {
            w.writeEmptyElement(QString::fromLatin1(side));
            w.writeAttribute(QStringLiteral("w:val"), QStringLiteral("single"));
            w.writeAttribute(QStringLiteral("w:sz"), QStringLiteral("4"));
            w.writeAttribute(QStringLiteral("w:space"), QStringLiteral("0"));
            w.writeAttribute(QStringLiteral("w:color"), QStringLiteral("D9D9D9"));
        }
        w.writeEndElement();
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
    void row(const QStringList& cells, const QList<int>& widths, bool firstShaded)
    {
        w.writeStartElement(QStringLiteral("w:tr"));
        for (int i = 0; i < cells.size(); ++i) {
            w.writeStartElement(QStringLiteral("w:tc"));
            w.writeStartElement(QStringLiteral("w:tcPr"));
            w.writeEmptyElement(QStringLiteral("w:tcW"));
            w.writeAttribute(QStringLiteral("w:w"), QString::number(widths.value(i)));
            w.writeAttribute(QStringLiteral("w:type"), QStringLiteral("dxa"));
            if (firstShaded && i == 0) {
                w.writeEmptyElement(QStringLiteral("w:shd"));
                w.writeAttribute(QStringLiteral("w:val"), QStringLiteral("clear"));
                w.writeAttribute(QStringLiteral("w:color"), QStringLiteral("auto"));
                w.writeAttribute(QStringLiteral("w:fill"), QStringLiteral("F7F7F7"));
            }
            w.writeEndElement();
            paragraph(cells[i], 0, firstShaded && i == 0);
            w.writeEndElement();
        }
        w.writeEndElement();
    }

private:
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
        w.writeAttribute(QStringLiteral("xml:space"), QStringLiteral("preserve"));
        w.writeCharacters(text);
        w.writeEndElement();
        w.writeEndElement();
    }

    QXmlStreamWriter w;
};

QString ph(const QString& key) { return QStringLiteral("{{") + key + QStringLiteral("}}"); }
// `value` is a key, or a text that already holds placeholders.
Field f(const char* label, const char* value)
{
    const QString v = QString::fromUtf8(value);
    return {ph(QString::fromUtf8(label)), v.contains(QLatin1String("{{")) ? v : ph(v)};
}

QList<Field> testInfo(bool faultSite)
{
    QList<Field> out{f("文件名称", "fileName"), f("测试时间", "testTime"), f("资产名称", "assetName"),
                     f("资产ID", "assetId"), f("天气说明", "weather")};
    if (faultSite)
        out.append(f("故障点位置", "faultSite"));
    return out;
}

QList<Field> analysis(bool advice)
{
    QList<Field> out{f("严重程度", "aaaa"), f("故障分析", "faultAnalysis"), f("故障处理", "faultHandling"),
                     f("是否维修", "fix"), f("维修优先级", "fixPriority")};
    if (advice) {
        out.append(f("维修建议", "fixAdvice"));
        out.append(f("文本标记", "textTag"));
    }
    return out;
}

void images(TemplateWriter& t, int count)
{
    for (int i = 1; i <= count; ++i)
        t.paragraph(QStringLiteral("{{%image:image%1}}").arg(i), 0, false, QStringLiteral("center"));
}

// A scene page: information, data (with the scene's rows), pictures, analysis.
void scenePage(TemplateWriter& t, bool v0, const QList<Field>& data)
{
    t.heading(ph("测试信息"));
    t.fields(testInfo(v0));
    t.heading(ph("测试数据"));
    t.fields(data);
    t.paragraph(QStringLiteral("{{%image:sonogram}}"), 0, false, QStringLiteral("center"));
    images(t, 8);
    t.heading(ph("结果分析"));
    t.fields(analysis(true));
}

QByteArray documentFor(const QString& name)
{
    QByteArray out;
    TemplateWriter t(&out);
    const bool v0 = name.contains(QLatin1String("V0"));
    // The first generation's value is the camera's own text, unit and all.
    const Field sound = v0 ? f("声压", "dB") : f("声压", "{{dB}} dB");
    if (name == QLatin1String("coverTemplate.docx")) {
        t.paragraph(QStringLiteral("{{%image:homeLogo}}"), 0, false, QStringLiteral("center"));
        t.paragraph(ph("name"), 44, true, QStringLiteral("center"));
        t.heading(ph("概览"));
        t.fields({f("报告时间", "reportTime"), f("公司名称", "companyName"), f("设备型号", "deviceType"),
                  f("测试工程师", "engineer"), f("软件版本", "softwareVersion")});
        t.heading(ph("报告建议"));
        t.paragraph(ph("reportAdvice"));
    } else if (name == QLatin1String("overview.docx")) {
        for (int i = 1; i <= 5; ++i) {
            t.heading(ph(QStringLiteral("label%1").arg(i)));
            t.paragraph(QStringLiteral("{{%table:table%1}}").arg(i));
        }
    } else if (name.startsWith(QLatin1String("basePageTemplate"))) {
        scenePage(t, v0, {sound});
    } else if (name.startsWith(QLatin1String("powerPageTemplate"))) {
        QList<Field> data{sound, f("电压", "{{voltage}} {{voltageUnit}}"), f("相序", "phaseSequence"),
                          f("放电类型", "{{dischargeType}} {{dischargeValue}}")};
        if (v0)
            data.prepend(f("测试距离", "{{distance}} {{distanceUnit}}"));
        scenePage(t, v0, data);
    } else if (name.startsWith(QLatin1String("gasPageTemplate"))) {
        QList<Field> data{sound, f("测试距离", "{{distance}} {{distanceUnit}}"), f("漏孔类型", "leakType"),
                          f("气体类型", "gasType"), f("气体压力", "{{gasPressure}} {{gasPressureUnit}}")};
        if (v0) {
            data += {f("气体价值", "{{gasPrice}} {{gasPriceUnit}}"),
                     f("比功率", "{{gasSpecificPower}} {{gasSpecificPowerUnit}}"),
                     f("能源成本", "{{gasEnergyCost}} {{gasEnergyCostUnit}}"),
                     f("工作时长", "{{gasWorkingHours}} {{gasWorkingHoursUnit}}"),
                     f("泄漏量", "{{leakage}} {{leakageUnit}} (Lv.{{leakageLevel}})")};
        } else {
            data.append(f("泄漏量", "{{leakage}} {{leakageUnit}}"));
        }
        data += {f("用电量", "{{energyCost}} {{energyCostUnit}}"),
                 f("经济损失估算", "{{economicLoss}} {{economicLossUnit}}"),
                 f("CO2排放", "{{leakCo2}} {{leakCo2Unit}}")};
        scenePage(t, v0, data);
    } else if (name == QLatin1String("machineryPageTemplate.docx")) {
        scenePage(t, false, {sound, f("转速", "{{rotationalSpeed}} {{speedUnit}}")});
    } else if (name == QLatin1String("valvePageTemplate.docx")) {
        t.heading(ph("测试信息"));
        t.fields(testInfo(false));
        t.heading(ph("测试数据"));
        t.fields({f("阀门类型", "valveType"), f("阀门编号", "valveSN"), f("压力", "pressure"), f("介质", "medium"),
                  f("结果", "result"), f("位置说明", "location")});
        t.paragraph(QStringLiteral("{{%image:valveImage}}"), 0, false, QStringLiteral("center"));
        images(t, 2);
        t.heading(ph("结果分析"));
        t.fields(analysis(false));
    } else if (name == QLatin1String("irPageTemplate.docx")) {
        t.heading(ph("测试信息"));
        t.fields(testInfo(false));
        t.heading(ph("测试数据"));
        t.fields({f("发射率", "emissivity"), f("环境温度", "{{ambientTemperature}} {{temperatureUnit}}")});
        t.paragraph(QStringLiteral("{{%image:irImage}}"), 0, false, QStringLiteral("center"));
        const QList<int> widths{2400, 2400, 2000, 2900};
        t.grid(widths, [&] {
            t.row({ph("目标温度"), ph("温度"), ph("温升"), ph("备注")}, widths, false);
            for (int i = 1; i <= 4; ++i)
                t.row({ph(QStringLiteral("targetTemperature%1").arg(i)), ph(QStringLiteral("temperature%1").arg(i)),
                       ph(QStringLiteral("diff%1").arg(i)), ph(QStringLiteral("mark%1").arg(i))},
                      widths, false);
        });
        t.heading(ph("结果分析"));
        t.fields(analysis(true));
    }
    t.finish();
    return out;
}

QByteArray coreXml()
{
    return QByteArrayLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
        "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
        "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:creator>Tarvik</dc:creator></cp:coreProperties>");
}

QByteArray stylesXml()
{
    return QByteArrayLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
        "<w:styles xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
        "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/></w:style>"
        "</w:styles>");
}

} // namespace

QStringList templateNames()
{
    return {QStringLiteral("coverTemplate.docx"),        QStringLiteral("overview.docx"),
            QStringLiteral("basePageTemplate.docx"),     QStringLiteral("powerPageTemplate.docx"),
            QStringLiteral("gasPageTemplate.docx"),      QStringLiteral("machineryPageTemplate.docx"),
            QStringLiteral("valvePageTemplate.docx"),    QStringLiteral("irPageTemplate.docx"),
            QStringLiteral("basePageTemplateV0.docx"),   QStringLiteral("powerPageTemplateV0.docx"),
            QStringLiteral("gasPageTemplateV0.docx")};
}

QByteArray templateDocumentXml(const QString& name) { return documentFor(name); }

bool writeTemplates(const QString& dir, QString* error)
{
    if (!QDir().mkpath(dir)) {
        if (error)
            *error = QStringLiteral("cannot create %1").arg(dir);
        return false;
    }
    for (const QString& name : templateNames()) {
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
        const QString temp = tempPathBeside(target);
        if (!writeZip(temp, entries, error) || !replaceFile(temp, target, error))
            return false;
    }
    return true;
}

} // namespace createword
