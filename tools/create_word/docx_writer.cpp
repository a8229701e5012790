#include "docx_writer.h"

#include "docx_package.h"
#include "xml_tree.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QImageReader>
#include <QRegularExpression>
#include <QXmlStreamWriter>

#include <nlohmann/json.hpp>

#include <cmath>
#include <optional>
#include <stdexcept>

namespace createword {
namespace {

using Json = nlohmann::json;

constexpr int emuPerPixel = 9525;    // 96 dpi
constexpr int twipsPerCm = 567;
constexpr int a4Width = 11906;       // twips
constexpr int a4Height = 16838;
constexpr qint64 pictureLimit = 64ll << 20;

// ---- the model as read from word_info.json ----

struct ImageSpec {
    QString path;
    int width = 0;
    int height = 0;
};

struct CellSpec {
    QString text;
    QString color;
    int fontSize = 9;
    bool bold = false;
    int characterSpacing = 0;
    double spacingBefore = 0.0;
    double spacingAfter = 0.0;
    QString background;
    QString vertAlign;
};

struct TableSpec {
    QList<int> colWidths;
    QList<QList<CellSpec>> rows;
};

struct PageSpec {
    QString templatePath;
    QHash<QString, QString> texts;
    QHash<QString, ImageSpec> images;
    QHash<QString, TableSpec> tables;
};

struct Model {
    QString fontFamily, footer, header, outputPath, logoPath, tempPath;
    bool logoSwitch = false;
    double margins[4] = {1.91, 1.91, 2.54, 2.54}; // left, right, top, bottom
    QList<PageSpec> pages;
};

QString str(const Json& j, const char* key)
{
    const auto it = j.find(key);
    if (it == j.end() || it->is_null())
        return {};
    if (!it->is_string())
        throw std::runtime_error(std::string("\"") + key + "\" is not a text");
    return QString::fromStdString(it->get<std::string>());
}

template <typename T>
T num(const Json& j, const char* key, T fallback)
{
    const auto it = j.find(key);
    if (it == j.end() || it->is_null())
        return fallback;
    if (!it->is_number())
        throw std::runtime_error(std::string("\"") + key + "\" is not a number");
    const double v = it->get<double>();
    if (!std::isfinite(v))
        throw std::runtime_error(std::string("\"") + key + "\" is not finite");
    return static_cast<T>(v);
}

bool flag(const Json& j, const char* key)
{
    const auto it = j.find(key);
    return it != j.end() && it->is_boolean() && it->get<bool>();
}

const Json& arr(const Json& j, const char* key)
{
    static const Json empty = Json::array();
    const auto it = j.find(key);
    if (it == j.end() || it->is_null())
        return empty;
    if (!it->is_array())
        throw std::runtime_error(std::string("\"") + key + "\" is not a list");
    return *it;
}

const Json& obj(const Json& j, const char* key)
{
    static const Json empty = Json::object();
    const auto it = j.find(key);
    if (it == j.end() || it->is_null())
        return empty;
    if (!it->is_object())
        throw std::runtime_error(std::string("\"") + key + "\" is not an object");
    return *it;
}

Model readModel(const QByteArray& bytes)
{
    const Json root = Json::parse(bytes.constData(), bytes.constData() + bytes.size());
    if (!root.is_object())
        throw std::runtime_error("the model is not an object");
    Model m;
    const Json& s = obj(root, "settings");
    m.fontFamily = str(s, "fontFamily");
    m.footer = str(s, "footer");
    m.header = str(s, "header");
    m.outputPath = str(s, "outputPath");
    m.logoPath = str(s, "logoPath");
    m.tempPath = str(s, "tempPath");
    m.logoSwitch = flag(s, "logoSwitch");
    m.margins[0] = num(s, "pagePaddingLeft", 1.91);
    m.margins[1] = num(s, "pagePaddingRight", 1.91);
    m.margins[2] = num(s, "pagePaddingTop", 2.54);
    m.margins[3] = num(s, "pagePaddingBottom", 2.54);
    for (double& margin : m.margins)
        margin = std::clamp(margin, 0.0, 8.0);
    if (m.outputPath.isEmpty())
        throw std::runtime_error("the model names no output path");
    for (const Json& p : arr(root, "templatePageList")) {
        if (!p.is_object())
            throw std::runtime_error("a page is not an object");
        PageSpec page;
        page.templatePath = str(p, "templatePath");
        for (const Json& t : arr(p, "text")) {
            const QString key = str(t, "key");
            if (!page.texts.contains(key))
                page.texts.insert(key, str(t, "value"));
        }
        for (const Json& i : arr(p, "image"))
            page.images.insert(str(i, "key"), {str(i, "path"), num(i, "width", 0), num(i, "height", 0)});
        for (const Json& t : arr(p, "table")) {
            TableSpec table;
            const Json& v = obj(t, "value");
            for (const Json& w : arr(v, "colWidths")) {
                if (!w.is_number())
                    throw std::runtime_error("a column width is not a number");
                table.colWidths.append(std::clamp(w.get<int>(), 0, 30000));
            }
            for (const Json& r : arr(v, "rows")) {
                QList<CellSpec> row;
                for (const Json& c : arr(r, "cells")) {
                    const Json& contents = obj(c, "contents");
                    const Json& style = obj(contents, "style");
                    const Json& cellStyle = obj(c, "cellStyle");
                    CellSpec cell;
                    cell.text = str(contents, "text");
                    cell.color = str(style, "color");
                    cell.fontSize = std::clamp(num(style, "fontSize", 9), 1, 200);
                    cell.bold = flag(style, "bold");
                    cell.characterSpacing = std::clamp(num(style, "characterSpacing", 0), -50, 50);
                    cell.spacingBefore = std::clamp(num(style, "spacingBefore", 0.0), 0.0, 100.0);
                    cell.spacingAfter = std::clamp(num(style, "spacingAfter", 0.0), 0.0, 100.0);
                    cell.background = str(cellStyle, "backgroundColor");
                    cell.vertAlign = str(cellStyle, "vertAlign");
                    row.append(cell);
                }
                table.rows.append(row);
            }
            page.tables.insert(str(t, "key"), table);
        }
        m.pages.append(page);
    }
    return m;
}

// ---- element helpers ----

XmlNodePtr el(const QString& name, QList<QPair<QString, QString>> attributes = {}, QList<XmlNodePtr> children = {})
{
    auto n = std::make_shared<XmlNode>();
    n->name = name;
    n->attributes = std::move(attributes);
    n->children = std::move(children);
    return n;
}

XmlNodePtr textNode(const QString& text)
{
    auto n = std::make_shared<XmlNode>();
    n->text = text;
    return n;
}

XmlNodePtr val(const QString& name, const QString& value) { return el(name, {{QStringLiteral("w:val"), value}}); }

bool isHexColor(const QString& c)
{
    static const QRegularExpression re(QStringLiteral("^[0-9A-Fa-f]{6}$"));
    return re.match(c).hasMatch();
}

// Word picks a run's font by the script of its characters; name one for each
// script the report may carry so that no text falls back to a box font.
XmlNodePtr runFonts(const QString& text, const QString& family)
{
    bool hangul = false, kana = false, thai = false, khmer = false;
    for (const QChar ch : text) {
        const ushort u = ch.unicode();
        hangul |= (u >= 0xAC00 && u <= 0xD7AF) || (u >= 0x1100 && u <= 0x11FF) || (u >= 0x3130 && u <= 0x318F);
        kana |= u >= 0x3040 && u <= 0x30FF;
        thai |= u >= 0x0E00 && u <= 0x0E7F;
        khmer |= u >= 0x1780 && u <= 0x17FF;
    }
    QString eastAsia = family.isEmpty() ? QStringLiteral("SimSun") : family;
    if (hangul)
        eastAsia = QStringLiteral("Malgun Gothic");
    else if (kana)
        eastAsia = QStringLiteral("Yu Gothic");
    QString complex = family.isEmpty() ? QStringLiteral("Arial") : family;
    if (thai)
        complex = QStringLiteral("Leelawadee UI");
    else if (khmer)
        complex = QStringLiteral("Khmer UI");
    QList<QPair<QString, QString>> attrs{{QStringLiteral("w:ascii"), family.isEmpty() ? QStringLiteral("Arial") : family},
                                         {QStringLiteral("w:hAnsi"), family.isEmpty() ? QStringLiteral("Arial") : family},
                                         {QStringLiteral("w:eastAsia"), eastAsia},
                                         {QStringLiteral("w:cs"), complex}};
    if (thai || khmer)
        attrs.append({QStringLiteral("w:hint"), QStringLiteral("cs")});
    else if (hangul || kana || eastAsia == family)
        attrs.append({QStringLiteral("w:hint"), QStringLiteral("eastAsia")});
    return el(QStringLiteral("w:rFonts"), attrs);
}

// Text runs: line breaks of the value become w:br.
QList<XmlNodePtr> textChildren(const QString& text)
{
    QList<XmlNodePtr> out;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        if (i > 0)
            out.append(el(QStringLiteral("w:br")));
        QString line = lines[i];
        line.remove(QLatin1Char('\r'));
        out.append(el(QStringLiteral("w:t"), {{QStringLiteral("xml:space"), QStringLiteral("preserve")}}, {textNode(line)}));
    }
    return out;
}

struct Picture {
    QString part;  // "media/imageN.png"
    QSize size;    // pixels
};

class DocumentBuilder {
public:
    explicit DocumentBuilder(const Model& model) : m(model) {}

    bool build(const std::function<void(int, int)>& progress, QString* error);

private:
    // Pictures are decoded by content: the extension of a capture may lie.
    std::optional<Picture> picture(const QString& path)
    {
        if (auto it = m_pictures.find(path); it != m_pictures.end())
            return *it;
        std::optional<Picture> result;
        QFile file(path);
        if (!path.isEmpty() && file.open(QIODevice::ReadOnly) && file.size() <= pictureLimit) {
            QByteArray bytes = file.readAll();
            QString ext;
            if (bytes.startsWith("\x89PNG\r\n\x1a\n"))
                ext = QStringLiteral("png");
            else if (bytes.startsWith("\xFF\xD8\xFF"))
                ext = QStringLiteral("jpeg");
            QSize size;
            if (!ext.isEmpty()) {
                QBuffer buffer(&bytes);
                QImageReader reader(&buffer);
                size = reader.size();
            }
            if (!size.isValid() || size.isEmpty()) {
                // Another format, or a header we cannot size: decode and keep a PNG.
                const QImage image = QImage::fromData(bytes);
                bytes.clear();
                if (!image.isNull()) {
                    QBuffer buffer(&bytes);
                    buffer.open(QIODevice::WriteOnly);
                    image.save(&buffer, "PNG");
                    ext = QStringLiteral("png");
                    size = image.size();
                }
            }
            if (size.isValid() && !size.isEmpty() && !bytes.isEmpty()) {
                const QString part = QStringLiteral("media/image%1.%2").arg(m_media.size() + 1).arg(ext);
                m_media.append({QStringLiteral("word/") + part, bytes, true});
                result = Picture{part, size};
            }
        }
        if (!result)
            fprintf(stderr, "picture skipped: %s\n", qPrintable(path));
        m_pictures.insert(path, result);
        return result;
    }

    // An inline picture fitted into width x height pixels, keeping its ratio.
    XmlNodePtr drawing(const Picture& pic, int boxWidth, int boxHeight, QList<Relationship>& rels)
    {
        QString relId;
        for (const Relationship& r : rels)
            if (r.target == pic.part)
                relId = r.id;
        if (relId.isEmpty()) {
            relId = QStringLiteral("rIdImg%1").arg(rels.size() + 1);
            rels.append({relId, QStringLiteral("image"), pic.part});
        }
        double scale = 1.0;
        if (boxWidth > 0 && boxHeight > 0)
            scale = std::min(double(boxWidth) / pic.size.width(), double(boxHeight) / pic.size.height());
        const qint64 cx = std::max<qint64>(1, std::llround(pic.size.width() * scale * emuPerPixel));
        const qint64 cy = std::max<qint64>(1, std::llround(pic.size.height() * scale * emuPerPixel));
        const QString id = QString::number(++m_drawingId);
        const QString name = QStringLiteral("Picture ") + id;
        auto ext = [&](const QString& tag) {
            return el(tag, {{QStringLiteral("cx"), QString::number(cx)}, {QStringLiteral("cy"), QString::number(cy)}});
        };
        auto pic_ = el(
            QStringLiteral("pic:pic"), {{QStringLiteral("xmlns:pic"), nsPic}},
            {el(QStringLiteral("pic:nvPicPr"), {},
                {el(QStringLiteral("pic:cNvPr"), {{QStringLiteral("id"), id}, {QStringLiteral("name"), name}}),
                 el(QStringLiteral("pic:cNvPicPr"))}),
             el(QStringLiteral("pic:blipFill"), {},
                {el(QStringLiteral("a:blip"), {{QStringLiteral("r:embed"), relId}}),
                 el(QStringLiteral("a:stretch"), {}, {el(QStringLiteral("a:fillRect"))})}),
             el(QStringLiteral("pic:spPr"), {},
                {el(QStringLiteral("a:xfrm"), {},
                    {el(QStringLiteral("a:off"), {{QStringLiteral("x"), QStringLiteral("0")}, {QStringLiteral("y"), QStringLiteral("0")}}),
                     ext(QStringLiteral("a:ext"))}),
                 el(QStringLiteral("a:prstGeom"), {{QStringLiteral("prst"), QStringLiteral("rect")}},
                    {el(QStringLiteral("a:avLst"))})})});
        auto inlineNode = el(
            QStringLiteral("wp:inline"),
            {{QStringLiteral("distT"), QStringLiteral("0")}, {QStringLiteral("distB"), QStringLiteral("0")},
             {QStringLiteral("distL"), QStringLiteral("0")}, {QStringLiteral("distR"), QStringLiteral("0")}},
            {ext(QStringLiteral("wp:extent")),
             el(QStringLiteral("wp:docPr"), {{QStringLiteral("id"), id}, {QStringLiteral("name"), name}}),
             el(QStringLiteral("wp:cNvGraphicFramePr"), {},
                {el(QStringLiteral("a:graphicFrameLocks"), {{QStringLiteral("noChangeAspect"), QStringLiteral("1")}})}),
             el(QStringLiteral("a:graphic"), {},
                {el(QStringLiteral("a:graphicData"), {{QStringLiteral("uri"), nsPic}}, {pic_})})});
        return el(QStringLiteral("w:r"), {}, {el(QStringLiteral("w:drawing"), {}, {inlineNode})});
    }

    XmlNodePtr imageParagraph(const ImageSpec& spec, const XmlNode* pPr)
    {
        const auto pic = picture(spec.path);
        if (!pic)
            return nullptr;
        auto p = el(QStringLiteral("w:p"));
        if (pPr)
            p->children.append(std::make_shared<XmlNode>(*pPr));
        p->children.append(drawing(*pic, spec.width, spec.height, m_documentRels));
        return p;
    }

    XmlNodePtr tableNode(const TableSpec& t)
    {
        int columns = t.colWidths.size();
        for (const auto& row : t.rows)
            columns = std::max<int>(columns, row.size());
        if (columns == 0)
            return nullptr;
        QList<int> widths = t.colWidths;
        while (widths.size() < columns)
            widths.append(1380);
        // Keep the table inside the text area.
        const int area = a4Width - int(std::lround((m.margins[0] + m.margins[1]) * twipsPerCm));
        qint64 sum = 0;
        for (int w : widths)
            sum += w;
        if (sum > area && sum > 0)
            for (int& w : widths)
                w = int(qint64(w) * area / sum);
        sum = 0;
        for (int w : widths)
            sum += w;
        QList<XmlNodePtr> borders;
        for (const char* side : {"w:top", "w:left", "w:bottom", "w:right", "w:insideH", "w:insideV"})
            borders.append(el(QString::fromLatin1(side), {{QStringLiteral("w:val"), QStringLiteral("single")},
                                                          {QStringLiteral("w:sz"), QStringLiteral("4")},
                                                          {QStringLiteral("w:space"), QStringLiteral("0")},
                                                          {QStringLiteral("w:color"), QStringLiteral("D9D9D9")}}));
        auto tbl = el(QStringLiteral("w:tbl"), {},
                      {el(QStringLiteral("w:tblPr"), {},
                          {el(QStringLiteral("w:tblW"), {{QStringLiteral("w:w"), QString::number(sum)},
                                                         {QStringLiteral("w:type"), QStringLiteral("dxa")}}),
                           el(QStringLiteral("w:tblBorders"), {}, borders),
                           el(QStringLiteral("w:tblLayout"), {{QStringLiteral("w:type"), QStringLiteral("fixed")}})})});
        auto grid = el(QStringLiteral("w:tblGrid"));
        for (int w : widths)
            grid->children.append(el(QStringLiteral("w:gridCol"), {{QStringLiteral("w:w"), QString::number(w)}}));
        tbl->children.append(grid);
        for (int r = 0; r < t.rows.size(); ++r) {
            const QList<CellSpec>& cells = t.rows[r];
            auto tr = el(QStringLiteral("w:tr"));
            if (r == 0)
                tr->children.append(el(QStringLiteral("w:trPr"), {}, {el(QStringLiteral("w:tblHeader"))}));
            // Leading empty cells of a data row (the totals row) are one cell.
            int span = 0;
            if (r > 0)
                while (span < cells.size() && cells[span].text.isEmpty())
                    ++span;
            if (span < 2)
                span = 0;
            int col = 0;
            for (int c = 0; c < cells.size() && col < columns; ++c) {
                const CellSpec& cell = cells[c];
                const int cellSpan = (span && c == 0) ? span : 1;
                if (span && c > 0 && c < span)
                    continue;
                int width = 0;
                for (int k = col; k < col + cellSpan && k < columns; ++k)
                    width += widths[k];
                auto tcPr = el(QStringLiteral("w:tcPr"), {},
                               {el(QStringLiteral("w:tcW"), {{QStringLiteral("w:w"), QString::number(width)},
                                                             {QStringLiteral("w:type"), QStringLiteral("dxa")}})});
                if (cellSpan > 1)
                    tcPr->children.append(val(QStringLiteral("w:gridSpan"), QString::number(cellSpan)));
                if (isHexColor(cell.background))
                    tcPr->children.append(el(QStringLiteral("w:shd"), {{QStringLiteral("w:val"), QStringLiteral("clear")},
                                                                     {QStringLiteral("w:color"), QStringLiteral("auto")},
                                                                     {QStringLiteral("w:fill"), cell.background}}));
                const QString align = cell.vertAlign.toLower();
                tcPr->children.append(val(QStringLiteral("w:vAlign"),
                                          align == QLatin1String("center") || align == QLatin1String("bottom")
                                              ? align
                                              : QStringLiteral("top")));
                auto rPr = el(QStringLiteral("w:rPr"), {}, {runFonts(cell.text, m.fontFamily)});
                if (cell.bold)
                    rPr->children.append(el(QStringLiteral("w:b")));
                if (isHexColor(cell.color))
                    rPr->children.append(val(QStringLiteral("w:color"), cell.color));
                if (cell.characterSpacing)
                    rPr->children.append(val(QStringLiteral("w:spacing"), QString::number(cell.characterSpacing * 10)));
                rPr->children.append(val(QStringLiteral("w:sz"), QString::number(cell.fontSize * 2)));
                rPr->children.append(val(QStringLiteral("w:szCs"), QString::number(cell.fontSize * 2)));
                auto run = el(QStringLiteral("w:r"), {}, {rPr});
                run->children.append(textChildren(cell.text));
                auto p = el(QStringLiteral("w:p"), {},
                            {el(QStringLiteral("w:pPr"), {},
                                {el(QStringLiteral("w:spacing"),
                                    {{QStringLiteral("w:before"), QString::number(std::lround(cell.spacingBefore * 20))},
                                     {QStringLiteral("w:after"), QString::number(std::lround(cell.spacingAfter * 20))}})}),
                             run});
                tr->children.append(el(QStringLiteral("w:tc"), {}, {tcPr, p}));
                col += cellSpan;
            }
            // Rows shorter than the grid get empty cells so the table stays rectangular.
            for (; col < columns; ++col)
                tr->children.append(el(QStringLiteral("w:tc"), {},
                                       {el(QStringLiteral("w:tcPr"), {},
                                           {el(QStringLiteral("w:tcW"), {{QStringLiteral("w:w"), QString::number(widths[col])},
                                                                         {QStringLiteral("w:type"), QStringLiteral("dxa")}})}),
                                        el(QStringLiteral("w:p"))}));
            tbl->children.append(tr);
        }
        return tbl;
    }

    QString substitute(const QString& text, const PageSpec& page) const
    {
        static const QRegularExpression re(QStringLiteral("\\{\\{([^{}%]+)\\}\\}"));
        QString out;
        int last = 0;
        auto it = re.globalMatch(text);
        while (it.hasNext()) {
            const auto match = it.next();
            out += text.mid(last, match.capturedStart() - last);
            const QString key = match.captured(1);
            // A key the page lacks prints itself, as the PDF writers do.
            out += page.texts.value(key, key);
            last = match.capturedEnd();
        }
        out += text.mid(last);
        return out;
    }

    static void writeRunFonts(QXmlStreamWriter& w, const QString& text, const QString& family)
    {
        writeNode(w, *runFonts(text, family));
    }

    // A run of the template with its placeholders filled; its text decides
    // the fonts it names.
    void emitRun(QXmlStreamWriter& w, const XmlNode& run, const PageSpec& page)
    {
        QStringList texts;
        QString runText;
        for (const auto& c : run.children) {
            if (c->name != QLatin1String("w:t"))
                continue;
            QString text;
            for (const auto& t : c->children)
                if (t->isText())
                    text += t->text;
            texts.append(substitute(text, page));
            runText += texts.last();
        }
        w.writeStartElement(run.name);
        for (const auto& a : run.attributes)
            w.writeAttribute(a.first, a.second);
        bool fontsDone = runText.isEmpty();
        int t = 0;
        for (const auto& c : run.children) {
            if (c->name == QLatin1String("w:rPr")) {
                w.writeStartElement(c->name);
                for (const auto& a : c->attributes)
                    w.writeAttribute(a.first, a.second);
                // w:rFonts comes first, after an optional style reference.
                int i = 0;
                if (!c->children.isEmpty() && c->children.first()->name == QLatin1String("w:rStyle"))
                    writeNode(w, *c->children[i++]);
                if (!fontsDone)
                    writeRunFonts(w, runText, m.fontFamily);
                fontsDone = true;
                for (; i < c->children.size(); ++i)
                    if (c->children[i]->name != QLatin1String("w:rFonts"))
                        writeNode(w, *c->children[i]);
                w.writeEndElement();
                continue;
            }
            if (!fontsDone) {
                w.writeStartElement(QStringLiteral("w:rPr"));
                writeRunFonts(w, runText, m.fontFamily);
                w.writeEndElement();
                fontsDone = true;
            }
            if (c->name == QLatin1String("w:t")) {
                for (const auto& part : textChildren(texts[t++]))
                    writeNode(w, *part);
            } else {
                writeNode(w, *c);
            }
        }
        w.writeEndElement();
    }

    void emitNode(QXmlStreamWriter& w, const XmlNode& node, const PageSpec& page)
    {
        if (node.isText()) {
            w.writeCharacters(node.text);
            return;
        }
        if (node.name == QLatin1String("w:p")) {
            const QString whole = node.runText().trimmed();
            if (whole.startsWith(QLatin1String("{{")) && whole.endsWith(QLatin1String("}}"))) {
                static const QRegularExpression image(QStringLiteral("^\\{\\{%image:([^{}]+)\\}\\}$"));
                static const QRegularExpression table(QStringLiteral("^\\{\\{%table:([^{}]+)\\}\\}$"));
                static const QRegularExpression single(QStringLiteral("^\\{\\{([^{}%]+)\\}\\}$"));
                const XmlNode* pPr = nullptr;
                for (const auto& c : node.children)
                    if (c->name == QLatin1String("w:pPr"))
                        pPr = c.get();
                if (const auto mi = image.match(whole); mi.hasMatch()) {
                    const auto it = page.images.find(mi.captured(1));
                    if (it != page.images.end())
                        if (auto p = imageParagraph(*it, pPr))
                            writeNode(w, *p);
                    return;
                }
                if (const auto mt = table.match(whole); mt.hasMatch()) {
                    const auto it = page.tables.find(mt.captured(1));
                    if (it != page.tables.end())
                        if (auto t = tableNode(*it))
                            writeNode(w, *t);
                    return;
                }
                if (const auto ms = single.match(whole); ms.hasMatch() && !page.texts.contains(ms.captured(1))
                    && ms.captured(1).startsWith(QLatin1String("label")))
                    return; // an overview section the report does not have
            }
        }
        if (node.name == QLatin1String("w:r")) {
            emitRun(w, node, page);
            return;
        }
        w.writeStartElement(node.name);
        for (const auto& a : node.attributes)
            w.writeAttribute(a.first, a.second);
        for (const auto& c : node.children)
            emitNode(w, *c, page);
        w.writeEndElement();
    }

    const XmlNode* templateBody(const QString& path, QString* error)
    {
        if (auto it = m_templates.find(path); it != m_templates.end())
            return it->get() ? findChild(**it, QStringLiteral("w:body")) : nullptr;
        QByteArray xml;
        XmlNodePtr root;
        if (readZipEntry(path, QStringLiteral("word/document.xml"), &xml, error))
            root = parseXml(xml, error);
        m_templates.insert(path, root);
        if (!root)
            return nullptr;
        for (const auto& a : root->attributes)
            if ((a.first.startsWith(QLatin1String("xmlns:")) || a.first == QLatin1String("mc:Ignorable"))
                && !m_rootAttributes.contains(a.first))
                m_rootAttributes.insert(a.first, a.second);
        return findChild(*root, QStringLiteral("w:body"));
    }

    static const XmlNode* findChild(const XmlNode& node, const QString& name)
    {
        for (const auto& c : node.children)
            if (c->name == name)
                return c.get();
        return nullptr;
    }

    QByteArray headerXml() const;
    QByteArray footerXml(QList<Relationship>& rels);
    QByteArray stylesXml() const;
    bool documentXml(const std::function<void(int, int)>& progress, QByteArray* out, QString* error);

    const Model& m;
    QList<ZipEntry> m_media;
    QHash<QString, std::optional<Picture>> m_pictures;
    QHash<QString, XmlNodePtr> m_templates;
    QMap<QString, QString> m_rootAttributes;
    QList<Relationship> m_documentRels;
    int m_drawingId = 0;
};

// A part written into a QString carries no encoding in its declaration;
// Office reads UTF-8 without one, but name it all the same.
QByteArray utf8Part(const QString& xml)
{
    QByteArray bytes = xml.toUtf8();
    const QByteArray head = "<?xml version=\"1.0\"";
    if (bytes.startsWith(head) && !bytes.left(bytes.indexOf("?>")).contains("encoding"))
        bytes.insert(head.size(), " encoding=\"UTF-8\"");
    return bytes;
}

void startPart(QXmlStreamWriter& w, const QString& root)
{
    w.writeStartDocument(QStringLiteral("1.0"), true);
    w.writeStartElement(root);
    w.writeAttribute(QStringLiteral("xmlns:w"), nsW);
    w.writeAttribute(QStringLiteral("xmlns:r"), nsR);
    w.writeAttribute(QStringLiteral("xmlns:wp"), nsWp);
    w.writeAttribute(QStringLiteral("xmlns:a"), nsA);
}

QByteArray DocumentBuilder::headerXml() const
{
    QString out;
    QXmlStreamWriter w(&out);
    startPart(w, QStringLiteral("w:hdr"));
    auto p = el(QStringLiteral("w:p"), {}, {el(QStringLiteral("w:pPr"), {}, {val(QStringLiteral("w:jc"), QStringLiteral("right"))})});
    if (!m.header.isEmpty()) {
        auto run = el(QStringLiteral("w:r"), {},
                      {el(QStringLiteral("w:rPr"), {}, {runFonts(m.header, m.fontFamily), val(QStringLiteral("w:color"), QStringLiteral("808080")),
                                                        val(QStringLiteral("w:sz"), QStringLiteral("18"))})});
        run->children.append(textChildren(m.header));
        p->children.append(run);
    }
    writeNode(w, *p);
    w.writeEndElement();
    w.writeEndDocument();
    return utf8Part(out);
}

QByteArray DocumentBuilder::footerXml(QList<Relationship>& rels)
{
    QString out;
    QXmlStreamWriter w(&out);
    startPart(w, QStringLiteral("w:ftr"));
    auto centred = [] {
        return el(QStringLiteral("w:p"), {}, {el(QStringLiteral("w:pPr"), {}, {val(QStringLiteral("w:jc"), QStringLiteral("center"))})});
    };
    if (m.logoSwitch)
        if (const auto pic = picture(m.logoPath)) {
            auto p = centred();
            p->children.append(drawing(*pic, 160, 32, rels));
            writeNode(w, *p);
        }
    auto p = centred();
    if (!m.footer.isEmpty()) {
        auto run = el(QStringLiteral("w:r"), {},
                      {el(QStringLiteral("w:rPr"), {}, {runFonts(m.footer, m.fontFamily), val(QStringLiteral("w:color"), QStringLiteral("808080")),
                                                        val(QStringLiteral("w:sz"), QStringLiteral("18"))})});
        run->children.append(textChildren(m.footer + QStringLiteral("    ")));
        p->children.append(run);
    }
    p->children.append(el(QStringLiteral("w:fldSimple"), {{QStringLiteral("w:instr"), QStringLiteral(" PAGE ")}},
                          {el(QStringLiteral("w:r"), {}, {el(QStringLiteral("w:t"), {}, {textNode(QStringLiteral("1"))})})}));
    writeNode(w, *p);
    w.writeEndElement();
    w.writeEndDocument();
    return utf8Part(out);
}

QByteArray DocumentBuilder::stylesXml() const
{
    QString out;
    QXmlStreamWriter w(&out);
    w.writeStartDocument(QStringLiteral("1.0"), true);
    w.writeStartElement(QStringLiteral("w:styles"));
    w.writeAttribute(QStringLiteral("xmlns:w"), nsW);
    const QString family = m.fontFamily.isEmpty() ? QStringLiteral("Arial") : m.fontFamily;
    auto defaults = el(
        QStringLiteral("w:docDefaults"), {},
        {el(QStringLiteral("w:rPrDefault"), {},
            {el(QStringLiteral("w:rPr"), {},
                {el(QStringLiteral("w:rFonts"), {{QStringLiteral("w:ascii"), family}, {QStringLiteral("w:hAnsi"), family},
                                                 {QStringLiteral("w:eastAsia"), family}, {QStringLiteral("w:cs"), family}}),
                 val(QStringLiteral("w:sz"), QStringLiteral("20")), val(QStringLiteral("w:szCs"), QStringLiteral("20")),
                 el(QStringLiteral("w:lang"), {{QStringLiteral("w:val"), QStringLiteral("en-US")},
                                               {QStringLiteral("w:eastAsia"), QStringLiteral("zh-CN")}})})}),
         el(QStringLiteral("w:pPrDefault"), {},
            {el(QStringLiteral("w:pPr"), {},
                {el(QStringLiteral("w:spacing"), {{QStringLiteral("w:after"), QStringLiteral("60")}})})})});
    writeNode(w, *defaults);
    auto normal = el(QStringLiteral("w:style"), {{QStringLiteral("w:type"), QStringLiteral("paragraph")},
                                                 {QStringLiteral("w:default"), QStringLiteral("1")},
                                                 {QStringLiteral("w:styleId"), QStringLiteral("Normal")}},
                     {val(QStringLiteral("w:name"), QStringLiteral("Normal"))});
    writeNode(w, *normal);
    w.writeEndElement();
    w.writeEndDocument();
    return utf8Part(out);
}

bool DocumentBuilder::documentXml(const std::function<void(int, int)>& progress, QByteArray* bytes, QString* error)
{
    // Every template first: their namespace declarations go on the root.
    QList<const XmlNode*> bodies;
    for (const PageSpec& page : m.pages) {
        QString why;
        const XmlNode* tpl = templateBody(page.templatePath, &why);
        if (!tpl) {
            if (error)
                *error = QStringLiteral("template %1: %2").arg(page.templatePath, why);
            return false;
        }
        bodies.append(tpl);
    }
    QString out;
    QXmlStreamWriter w(&out);
    w.writeStartDocument(QStringLiteral("1.0"), true);
    w.writeStartElement(QStringLiteral("w:document"));
    QMap<QString, QString> attrs = m_rootAttributes;
    attrs.insert(QStringLiteral("xmlns:w"), nsW);
    attrs.insert(QStringLiteral("xmlns:r"), nsR);
    attrs.insert(QStringLiteral("xmlns:wp"), nsWp);
    attrs.insert(QStringLiteral("xmlns:a"), nsA);
    attrs.insert(QStringLiteral("xmlns:pic"), nsPic);
    for (auto it = attrs.begin(); it != attrs.end(); ++it)
        w.writeAttribute(it.key(), it.value());
    w.writeStartElement(QStringLiteral("w:body"));
    const int total = m.pages.size();
    for (int i = 0; i < total; ++i) {
        if (i > 0) {
            w.writeStartElement(QStringLiteral("w:p"));
            w.writeStartElement(QStringLiteral("w:r"));
            w.writeEmptyElement(QStringLiteral("w:br"));
            w.writeAttribute(QStringLiteral("w:type"), QStringLiteral("page"));
            w.writeEndElement();
            w.writeEndElement();
        }
        for (const auto& c : bodies[i]->children)
            if (c->name != QLatin1String("w:sectPr") && !c->isText())
                emitNode(w, *c, m.pages[i]);
        if (progress)
            progress(i + 1, total);
    }
    if (total == 0)
        w.writeEmptyElement(QStringLiteral("w:p"));
    auto cm = [](double v) { return QString::number(std::lround(v * twipsPerCm)); };
    auto sect = el(QStringLiteral("w:sectPr"), {},
                   {el(QStringLiteral("w:headerReference"), {{QStringLiteral("w:type"), QStringLiteral("default")},
                                                             {QStringLiteral("r:id"), QStringLiteral("rIdHeader")}}),
                    el(QStringLiteral("w:footerReference"), {{QStringLiteral("w:type"), QStringLiteral("default")},
                                                             {QStringLiteral("r:id"), QStringLiteral("rIdFooter")}}),
                    el(QStringLiteral("w:pgSz"), {{QStringLiteral("w:w"), QString::number(a4Width)},
                                                  {QStringLiteral("w:h"), QString::number(a4Height)}}),
                    el(QStringLiteral("w:pgMar"), {{QStringLiteral("w:top"), cm(m.margins[2])},
                                                   {QStringLiteral("w:right"), cm(m.margins[1])},
                                                   {QStringLiteral("w:bottom"), cm(m.margins[3])},
                                                   {QStringLiteral("w:left"), cm(m.margins[0])},
                                                   {QStringLiteral("w:header"), QStringLiteral("708")},
                                                   {QStringLiteral("w:footer"), QStringLiteral("708")},
                                                   {QStringLiteral("w:gutter"), QStringLiteral("0")}})});
    writeNode(w, *sect);
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndDocument();
    *bytes = utf8Part(out);
    return true;
}

bool DocumentBuilder::build(const std::function<void(int, int)>& progress, QString* error)
{
    QByteArray document;
    if (!documentXml(progress, &document, error))
        return false;

    QList<Relationship> footerRels;
    const QByteArray footer = footerXml(footerRels);
    QList<Relationship> docRels = m_documentRels;
    docRels.append({QStringLiteral("rIdStyles"), QStringLiteral("styles"), QStringLiteral("styles.xml")});
    docRels.append({QStringLiteral("rIdHeader"), QStringLiteral("header"), QStringLiteral("header1.xml")});
    docRels.append({QStringLiteral("rIdFooter"), QStringLiteral("footer"), QStringLiteral("footer1.xml")});

    QList<ZipEntry> entries{
        {QStringLiteral("[Content_Types].xml"), contentTypesXml(standardContentTypes(true))},
        {QStringLiteral("_rels/.rels"),
         relationshipsXml({{QStringLiteral("rId1"), QStringLiteral("officeDocument"), QStringLiteral("word/document.xml")},
                           {QStringLiteral("rId2"),
                            QStringLiteral("http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties"),
                            QStringLiteral("docProps/core.xml")}})},
        {QStringLiteral("docProps/core.xml"),
         QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
                           "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
                           "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:creator>Tarvik</dc:creator></cp:coreProperties>")},
        {QStringLiteral("word/document.xml"), document},
        {QStringLiteral("word/_rels/document.xml.rels"), relationshipsXml(docRels)},
        {QStringLiteral("word/styles.xml"), stylesXml()},
        {QStringLiteral("word/header1.xml"), headerXml()},
        {QStringLiteral("word/footer1.xml"), footer},
    };
    if (!footerRels.isEmpty())
        entries.append({QStringLiteral("word/_rels/footer1.xml.rels"), relationshipsXml(footerRels)});
    entries.append(m_media);

    const QFileInfo target(m.outputPath);
    if (!target.absoluteDir().exists()) {
        if (error)
            *error = QStringLiteral("the output folder does not exist: %1").arg(target.absolutePath());
        return false;
    }
    if (!m.tempPath.isEmpty())
        QDir().mkpath(m.tempPath);
    const QString temp = tempPathBeside(m.outputPath);
    return writeZip(temp, entries, error) && replaceFile(temp, m.outputPath, error);
}

} // namespace

bool buildDocument(const QString& jsonPath, const std::function<void(int, int)>& progress, QString* error)
{
    QFile file(jsonPath);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("cannot read %1").arg(jsonPath);
        return false;
    }
    try {
        const Model model = readModel(file.readAll());
        DocumentBuilder builder(model);
        return builder.build(progress, error);
    } catch (const std::exception& e) {
        if (error)
            *error = QStringLiteral("bad report model: %1").arg(QString::fromUtf8(e.what()));
        return false;
    }
}

} // namespace createword
