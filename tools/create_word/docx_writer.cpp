#include "docx_writer.h"

#include "docx_package.h"
#include "pdf/qal_column_widths.h"
#include "pdf/qal_report_text.h"
#include "utils/picture/qal_picture_reader.h"
#include "xml_tree.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QRegularExpression>
#include <QTextLayout>
#include <QXmlStreamWriter>

#include <nlohmann/json.hpp>

#include <cmath>
#include <algorithm>
#include <functional>
#include <limits>
#include <memory>
#include <numeric>
#include <optional>
#include <stdexcept>
#include <type_traits>

namespace createword {
namespace {

using Json = nlohmann::json;

constexpr int emuPerPixel = 9525;    // 96 dpi
constexpr int twipsPerCm = 567;
constexpr int a4Width = 11906;       // twips
constexpr int a4Height = 16838;
constexpr qint64 pictureLimit = 64ll << 20;
// The box of the footer logo, in pixels.
constexpr int footerLogoWidth = 160;
constexpr int footerLogoHeight = 32;
// A cell's margins left and right of its text (0.05 in: a summary's seven
// columns hold their words at 9 pt), written into every table so that no
// reader takes a default of its own.
constexpr int cellMarginTwips = 72;
// A table whose words cannot all fit with those margins and its letters
// spaced is set as the report's PDF sets its tables: letters unspaced, and if
// that is not enough, the PDF's cell margins (2.5 pt).
constexpr int tightCellMarginTwips = 50;
// Room for a reader's rounding beside a measured text, in twips.
constexpr int measureSlackTwips = 20;
// A totals row goes onto one page with this many rows above it.
constexpr int rowsKeptWithTotals = 2;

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
    // A label or a header: keeps its line while the table can give it.
    bool label = false;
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
    double v = it->get<double>();
    if (!std::isfinite(v))
        throw std::runtime_error(std::string("\"") + key + "\" is not finite");
    // Out of range is the caller's to clamp; the conversion must not overflow.
    if constexpr (std::is_integral_v<T>)
        v = std::clamp(v, double(std::numeric_limits<T>::min()), double(std::numeric_limits<T>::max()));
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
    m.footer = qalReportPrintable(str(s, "footer"));
    m.header = qalReportPrintable(str(s, "header"));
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
                page.texts.insert(key, qalReportPrintable(str(t, "value")));
        }
        for (const Json& i : arr(p, "image"))
            page.images.insert(str(i, "key"), {str(i, "path"), num(i, "width", 0), num(i, "height", 0)});
        for (const Json& t : arr(p, "table")) {
            TableSpec table;
            const Json& v = obj(t, "value");
            for (const Json& w : arr(v, "colWidths")) {
                if (!w.is_number())
                    throw std::runtime_error("a column width is not a number");
                table.colWidths.append(int(std::clamp(w.get<double>(), 0.0, 30000.0)));
            }
            for (const Json& r : arr(v, "rows")) {
                QList<CellSpec> row;
                for (const Json& c : arr(r, "cells")) {
                    const Json& contents = obj(c, "contents");
                    const Json& style = obj(contents, "style");
                    const Json& cellStyle = obj(c, "cellStyle");
                    CellSpec cell;
                    cell.text = qalReportPrintable(str(contents, "text"));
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

// Word picks a run's font by the script of its characters. The document
// default names the report's family for every slot; a run carrying Korean,
// Japanese kana, Thai or Khmer names a font of that script, so that no text
// falls back to a font without its glyphs. Null for any other run.
XmlNodePtr runFonts(const QString& text, const QString& family)
{
    bool hangul = false, kana = false, thai = false, khmer = false;
    for (const QChar ch : text) {
        const ushort u = ch.unicode();
        if (u < 0x0E00)
            continue;
        hangul |= (u >= 0xAC00 && u <= 0xD7AF) || (u >= 0x1100 && u <= 0x11FF) || (u >= 0x3130 && u <= 0x318F);
        kana |= u >= 0x3040 && u <= 0x30FF;
        thai |= u >= 0x0E00 && u <= 0x0E7F;
        khmer |= u >= 0x1780 && u <= 0x17FF;
    }
    if (!hangul && !kana && !thai && !khmer)
        return nullptr;
    const QString base = family.isEmpty() ? QStringLiteral("Arial") : family;
    QString eastAsia = base;
    if (hangul)
        eastAsia = QStringLiteral("Malgun Gothic");
    else if (kana)
        eastAsia = QStringLiteral("Yu Gothic");
    QString complex = base;
    if (thai)
        complex = QStringLiteral("Leelawadee UI");
    else if (khmer)
        complex = QStringLiteral("Khmer UI");
    QList<QPair<QString, QString>> attrs{{QStringLiteral("w:ascii"), base},
                                         {QStringLiteral("w:hAnsi"), base},
                                         {QStringLiteral("w:eastAsia"), eastAsia},
                                         {QStringLiteral("w:cs"), complex}};
    attrs.append({QStringLiteral("w:hint"), (thai || khmer) ? QStringLiteral("cs") : QStringLiteral("eastAsia")});
    return el(QStringLiteral("w:rFonts"), attrs);
}

// A run's text as the PDF lays it out: a number and its unit are one piece
// that a reader's line breaker does not divide (no-break spaces between them
// and inside a currency), except after a slash inside the unit, where the
// PDF too may break a unit that does not fit its line.
QString unitsKept(const QString& text) { return qalReportLaidText(text, QALReportKeep::unitAtSlash).text; }

// Text runs: line breaks of the value become w:br, tabs w:tab (inside a
// w:t a tab is only white space).
QList<XmlNodePtr> textChildren(const QString& text)
{
    QList<XmlNodePtr> out;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        if (i > 0)
            out.append(el(QStringLiteral("w:br")));
        QString line = lines[i];
        line.remove(QLatin1Char('\r'));
        const QStringList pieces = line.split(QLatin1Char('\t'));
        for (int j = 0; j < pieces.size(); ++j) {
            if (j > 0)
                out.append(el(QStringLiteral("w:tab")));
            if (!pieces[j].isEmpty() || pieces.size() == 1)
                out.append(el(QStringLiteral("w:t"), {{QStringLiteral("xml:space"), QStringLiteral("preserve")}},
                              {textNode(unitsKept(pieces[j]))}));
        }
    }
    return out;
}

// The families the report's PDF embeds, one a script: a word processor that
// lacks the family a document names sets the text in what it has, and these
// are what the report's own fonts stand on.
const QStringList& reportFamilies()
{
    static const QStringList families{QStringLiteral("Noto Sans"),        QStringLiteral("Noto Sans CJK SC"),
                                      QStringLiteral("Noto Sans CJK KR"), QStringLiteral("Noto Sans CJK JP"),
                                      QStringLiteral("Noto Sans Thai"),   QStringLiteral("Noto Sans Khmer")};
    return families;
}

// How wide a cell's text is set, measured with real fonts and shaping (Qt's
// text layout) and read as the PDF reads it (qalReportCellNeeds over the
// report's line breaker). Which font a reader takes for the family the
// document names is not ours to know: a text counts at its widest in that
// family and in the text fonts of the report's PDF, each followed by the
// others for the scripts it lacks. A reader without the fonts the runs name
// ("Microsoft YaHei", "Leelawadee UI") takes what its font configuration
// gives for them, here those same text fonts (LibreOffice draws a Thai
// summary in Noto Sans, Noto Sans Thai and Noto Sans CJK).
class TextMeasure {
public:
    explicit TextMeasure(const QString& family)
    {
        for (const QString& f : {family, reportFamilies()[0], reportFamilies()[1]})
            if (!f.isEmpty() && !m_firsts.contains(f))
                m_firsts << f;
    }

    // `spacingTwips` is added after every character (the run's w:spacing);
    // `margins` beside every need.
    QALColumnNeeds needs(const QString& text, int fontSizePt, bool bold, int spacingTwips, bool label, double margins)
    {
        return qalReportCellNeeds(text, label, margins, [&](const QString& piece) {
            return std::ceil(width(piece, fontSizePt, bold, spacingTwips));
        });
    }

private:
    double width(const QString& text, int fontSizePt, bool bold, int spacingTwips)
    {
        const QString trimmed = text.trimmed();
        if (trimmed.isEmpty())
            return 0;
        const QString key = trimmed + QChar(0) + QString::number(fontSizePt) + (bold ? u'b' : u'r');
        if (const auto it = m_cache.constFind(key); it != m_cache.constEnd())
            return *it + characters(trimmed) * std::max(spacingTwips, 0);
        // A font of one pixel a twip measures in twips.
        const int pixels = std::max(fontSizePt, 1) * 20;
        double widest = 0;
        if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
            // No fonts without a window system's font database (a builder run
            // inside another program): an em a character errs wide.
            widest = characters(trimmed) * double(pixels);
        } else {
            auto measured = [&](QFont font) {
                font.setPixelSize(pixels);
                font.setBold(bold);
                font.setHintingPreference(QFont::PreferNoHinting);
                QTextLayout layout(trimmed, font);
                QTextOption option;
                option.setWrapMode(QTextOption::NoWrap);
                layout.setTextOption(option);
                layout.beginLayout();
                QTextLine line = layout.createLine();
                if (line.isValid())
                    line.setLineWidth(1e9);
                layout.endLayout();
                if (line.isValid())
                    widest = std::max(widest, line.naturalTextWidth());
            };
            for (const QString& first : m_firsts) {
                QFont font;
                font.setFamily(first);
                font.setFamilies(QStringList{first} + reportFamilies());
                measured(font);
            }
        }
        m_cache.insert(key, widest);
        return widest + characters(trimmed) * std::max(spacingTwips, 0);
    }

    // The characters a letter spacing follows: marks sit on their letter.
    static int characters(const QString& text)
    {
        int n = 0;
        for (int i = 0; i < text.size(); ++i) {
            const QChar c = text[i];
            if (c.isLowSurrogate() || c.isMark())
                continue;
            ++n;
        }
        return n;
    }

    QStringList m_firsts;
    QHash<QString, double> m_cache;
};

// A picture as the document shows it, read by the application's picture
// reader under a page photo's budget, as the export's check of missing
// pictures reads it: a picture the reader refuses (another format, a header
// it cannot read, a size over the budget) is left out. A photo whose
// orientation tag turns it is embedded turned, as the screen and the PDF show
// it: a word processor may ignore the tag. A document carries what its page
// needs: a picture far larger than its box, or whose file holds far more
// bytes than its pixels take (a logo padded with comments), is embedded
// re-encoded at the size the page can use.
struct ShownPicture {
    QALPictureHeader header;
    QByteArray bytes; // what is embedded
    QSize size;       // shown pixels
};

// Pixels per box pixel (96 dpi) beyond which a picture is embedded smaller:
// well past what print needs.
constexpr int pixelsPerBoxPixel = 4;
// Bytes a picture's file may hold beyond its pixels at full depth (headers,
// colour profiles, small metadata) before it is re-encoded.
constexpr qint64 spareBytes = 256 * 1024;

ShownPicture shownPicture(QByteArray bytes, const QSize& box)
{
    const QALPictureBudget budget = QALPictureBudget::page();
    ShownPicture shown{QALPictureReader::header(bytes, budget), {}, {}};
    if (!shown.header.ok())
        return shown;
    const QSize full = shown.header.shownSize;
    QSize needed = full;
    if (!box.isEmpty()) {
        // A box as large as the document allows would overflow the scale.
        const auto scaled = [](int side) {
            return int(std::min<qint64>(qint64(side) * pixelsPerBoxPixel, std::numeric_limits<int>::max()));
        };
        const QSize most(scaled(box.width()), scaled(box.height()));
        if (full.width() > most.width() || full.height() > most.height())
            needed = full.scaled(most, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    }
    const qint64 lean = qint64(full.width()) * full.height() * 4 + spareBytes;
    if (needed == full && full == shown.header.size && bytes.size() <= lean) {
        shown.bytes = std::move(bytes);
        shown.size = full;
        return shown;
    }
    QImage image = QALPictureReader::decode(bytes, needed == full ? QSize() : needed, budget, &shown.header.refusal);
    if (!image.isNull() && (image.width() > needed.width() || image.height() > needed.height()))
        image = image.scaled(needed, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // A PNG stays a PNG (it may be transparent, or a flat drawing).
    const bool png = shown.header.kind == QALPictureHeader::Kind::png;
    QBuffer out(&shown.bytes);
    if (image.isNull() || !out.open(QIODevice::WriteOnly) || !image.save(&out, png ? "PNG" : "JPEG", png ? -1 : 92)) {
        if (shown.header.refusal.isEmpty())
            shown.header.refusal = QStringLiteral("cannot be re-encoded");
        shown.bytes.clear();
        return shown;
    }
    shown.size = image.size();
    return shown;
}

struct Picture {
    QString part;  // "media/imageN.png"
    QSize size;    // pixels
};

class DocumentBuilder {
public:
    DocumentBuilder(const Model& model, const PathFilter& mayUse) : m(model), m_mayUse(mayUse), m_measure(model.fontFamily) {}

    bool build(const std::function<void(int, int)>& progress, QString* error, int* osError);

private:
    // Pictures are told by content: the extension of a capture may lie.
    // A picture used twice is stored once, sized for its first box (with
    // room to spare, so a second box of another size shows it as well).
    std::optional<Picture> picture(const QString& path, const QSize& box)
    {
        if (auto it = m_pictures.find(path); it != m_pictures.end())
            return *it;

        std::optional<Picture> result;
        QString why = QStringLiteral("cannot be read");
        QFile file(path);
        if (!path.isEmpty() && mayRead(path) && file.open(QIODevice::ReadOnly) && file.size() <= pictureLimit) {
            ShownPicture shown = shownPicture(file.readAll(), box);
            why = shown.header.refusal;
            if (shown.header.ok() && !shown.size.isEmpty()) {
                const QString ext = shown.header.kind == QALPictureHeader::Kind::png ? QStringLiteral("png")
                                                                                      : QStringLiteral("jpeg");
                const QString part = QStringLiteral("media/image%1.%2").arg(m_media.size() + 1).arg(ext);
                m_media.append({QStringLiteral("word/") + part, std::move(shown.bytes), true});
                result = Picture{part, shown.size};
            }
        }
        if (!result)
            fprintf(stderr, "picture skipped: %s: %s\n", qPrintable(path), qPrintable(why));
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
        const auto pic = picture(spec.path, QSize(spec.width, spec.height));
        if (!pic)
            return nullptr;
        auto p = el(QStringLiteral("w:p"));
        if (pPr)
            p->children.append(std::make_shared<XmlNode>(*pPr));
        p->children.append(drawing(*pic, spec.width, spec.height, m_documentRels));
        return p;
    }

    // Leading empty cells of a data row are one cell: a totals row.
    static int leadingEmpty(const TableSpec& t, int r)
    {
        int span = 0;
        if (r > 0)
            while (span < t.rows[r].size() && t.rows[r][span].text.isEmpty())
                ++span;
        return span < 2 ? 0 : span;
    }

    static bool endsWithTotals(const TableSpec& t) { return t.rows.size() > 1 && leadingEmpty(t, t.rows.size() - 1) > 0; }

    // How a table is set: its columns, whether its letters keep the spacing
    // the model asks for, its cells' margins.
    struct TableSetting {
        QList<int> widths;
        bool letterSpacing = true;
        int cellMargin = cellMarginTwips;
    };

    // The model's widths as the proportions, the columns shared by the
    // report's one ranked order of what may break (qalTableColumnWidths), as
    // the PDF's tables are. A table whose words need more than its asked
    // width grows, up to the text area; one whose words need more than that
    // is set tighter, as the PDF sets its text, before any of them is broken.
    // The first `headRows` rows are headers: they keep their line as labels do.
    TableSetting contentWidths(const TableSpec& t, const QList<int>& asked, int total, int area, int headRows)
    {
        struct Needs {
            std::vector<QALColumnNeeds> columns;
            double words = 0;
        };
        const auto needs = [&](bool letterSpacing, int cellMargin) {
            Needs n;
            n.columns.assign(asked.size(), QALColumnNeeds{});
            const double beside = 2 * cellMargin + measureSlackTwips;
            for (int r = 0; r < t.rows.size(); ++r)
                for (int c = leadingEmpty(t, r); c < t.rows[r].size() && c < int(n.columns.size()); ++c) {
                    const CellSpec& cell = t.rows[r][c];
                    n.columns[c].widen(m_measure.needs(cell.text, cell.fontSize, cell.bold,
                                                       letterSpacing ? cell.characterSpacing * 10 : 0,
                                                       cell.label || r < headRows, beside));
                }
            for (const QALColumnNeeds& column : n.columns)
                n.words += column[QALTableRung::word];
            return n;
        };
        TableSetting setting;
        Needs n = needs(true, cellMarginTwips);
        for (const auto& [letterSpacing, cellMargin] :
             {std::pair{false, cellMarginTwips}, std::pair{false, tightCellMarginTwips}}) {
            if (n.words <= area)
                break;
            setting.letterSpacing = letterSpacing;
            setting.cellMargin = cellMargin;
            n = needs(letterSpacing, cellMargin);
        }
        if (n.words > total)
            total = std::max(total, int(std::min<double>(area, std::ceil(n.words))));
        const std::vector<double> weights(asked.begin(), asked.end());
        const std::vector<double> shared = qalTableColumnWidths(weights, n.columns, total);
        int used = 0;
        for (std::size_t c = 0; c < shared.size(); ++c) {
            setting.widths.append(c + 1 < shared.size() ? int(std::floor(shared[c])) : total - used);
            used += setting.widths.last();
        }
        return setting;
    }

    int textAreaTwips() const { return a4Width - int(std::lround((m.margins[0] + m.margins[1]) * twipsPerCm)); }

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
        const int area = textAreaTwips();
        qint64 sum = 0;
        for (int w : widths)
            sum += w;
        if (sum > area && sum > 0)
            for (int& w : widths)
                w = int(qint64(w) * area / sum);
        sum = 0;
        for (int w : widths)
            sum += w;
        const TableSetting setting = contentWidths(t, widths, int(sum), area, 1);
        widths = setting.widths;
        sum = std::accumulate(widths.begin(), widths.end(), qint64(0));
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
                           el(QStringLiteral("w:tblLayout"), {{QStringLiteral("w:type"), QStringLiteral("fixed")}}),
                           el(QStringLiteral("w:tblCellMar"), {},
                              {el(QStringLiteral("w:left"), {{QStringLiteral("w:w"), QString::number(setting.cellMargin)},
                                                            {QStringLiteral("w:type"), QStringLiteral("dxa")}}),
                               el(QStringLiteral("w:right"), {{QStringLiteral("w:w"), QString::number(setting.cellMargin)},
                                                             {QStringLiteral("w:type"), QStringLiteral("dxa")}})})})});
        auto grid = el(QStringLiteral("w:tblGrid"));
        for (int w : widths)
            grid->children.append(el(QStringLiteral("w:gridCol"), {{QStringLiteral("w:w"), QString::number(w)}}));
        tbl->children.append(grid);
        // A short table stays on one page when it fits there, so that no page
        // holds only its tail; a long one runs on, its head row repeated, and
        // its totals row with the rows above it.
        constexpr int keptRows = 15;
        const bool keepTogether = t.rows.size() <= keptRows;
        const int keptFrom = endsWithTotals(t) ? int(t.rows.size()) - 1 - rowsKeptWithTotals : int(t.rows.size());
        for (int r = 0; r < t.rows.size(); ++r) {
            const QList<CellSpec>& cells = t.rows[r];
            // Rows are never split across pages; the head row is repeated.
            auto trPr = el(QStringLiteral("w:trPr"), {}, {el(QStringLiteral("w:cantSplit"))});
            if (r == 0)
                trPr->children.append(el(QStringLiteral("w:tblHeader")));
            auto tr = el(QStringLiteral("w:tr"), {}, {trPr});
            // Leading empty cells of a data row (the totals row) are one cell.
            const int span = leadingEmpty(t, r);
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
                auto rPr = el(QStringLiteral("w:rPr"));
                if (auto fonts = runFonts(cell.text, m.fontFamily))
                    rPr->children.append(fonts);
                if (cell.bold)
                    rPr->children.append(el(QStringLiteral("w:b")));
                if (isHexColor(cell.color))
                    rPr->children.append(val(QStringLiteral("w:color"), cell.color));
                // Only spacing that widens is given up.
                if (cell.characterSpacing < 0 || (cell.characterSpacing > 0 && setting.letterSpacing))
                    rPr->children.append(val(QStringLiteral("w:spacing"), QString::number(cell.characterSpacing * 10)));
                rPr->children.append(val(QStringLiteral("w:sz"), QString::number(cell.fontSize * 2)));
                rPr->children.append(val(QStringLiteral("w:szCs"), QString::number(cell.fontSize * 2)));
                auto run = el(QStringLiteral("w:r"), {}, {rPr});
                run->children.append(textChildren(cell.text));
                auto pPr = el(QStringLiteral("w:pPr"));
                if ((keepTogether || r >= keptFrom) && r + 1 < t.rows.size())
                    pPr->children.append(el(QStringLiteral("w:keepNext")));
                pPr->children.append(el(QStringLiteral("w:spacing"),
                                        {{QStringLiteral("w:before"), QString::number(std::lround(cell.spacingBefore * 20))},
                                         {QStringLiteral("w:after"), QString::number(std::lround(cell.spacingAfter * 20))}}));
                auto p = el(QStringLiteral("w:p"), {}, {pPr, run});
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

    struct Paragraph {
        enum Kind { plain, image, table, label } kind = plain;
        QString key;
        const XmlNode* pPr = nullptr;
    };

    const Paragraph& paragraphKind(const XmlNode& node)
    {
        if (auto it = m_paragraphs.find(&node); it != m_paragraphs.end())
            return *it;
        static const QRegularExpression image(QStringLiteral("^\\{\\{%image:([^{}]+)\\}\\}$"));
        static const QRegularExpression table(QStringLiteral("^\\{\\{%table:([^{}]+)\\}\\}$"));
        static const QRegularExpression single(QStringLiteral("^\\{\\{(label[^{}%]*)\\}\\}$"));
        Paragraph p;
        for (const auto& c : node.children)
            if (c->name == QLatin1String("w:pPr"))
                p.pPr = c.get();
        const QString whole = node.runText().trimmed();
        if (const auto m = image.match(whole); m.hasMatch())
            p = {Paragraph::image, m.captured(1), p.pPr};
        else if (const auto m = table.match(whole); m.hasMatch())
            p = {Paragraph::table, m.captured(1), p.pPr};
        else if (const auto m = single.match(whole); m.hasMatch())
            p = {Paragraph::label, m.captured(1), p.pPr};
        return *m_paragraphs.insert(&node, p);
    }

    // The text of a template w:t with its placeholders filled.
    QString fill(const XmlNode& t, const PageSpec& page)
    {
        auto it = m_pieces.find(&t);
        if (it == m_pieces.end()) {
            QString text;
            for (const auto& c : t.children)
                if (c->isText())
                    text += c->text;
            static const QRegularExpression re(QStringLiteral("\\{\\{([^{}%]+)\\}\\}"));
            QList<QPair<bool, QString>> pieces;
            int last = 0;
            auto m = re.globalMatch(text);
            while (m.hasNext()) {
                const auto match = m.next();
                if (match.capturedStart() > last)
                    pieces.append({false, text.mid(last, match.capturedStart() - last)});
                pieces.append({true, match.captured(1)});
                last = match.capturedEnd();
            }
            if (last < text.size())
                pieces.append({false, text.mid(last)});
            it = m_pieces.insert(&t, pieces);
        }
        if (it->size() == 1 && !it->first().first)
            return it->first().second;
        QString out;
        for (const auto& [key, piece] : *it)
            // A key the page lacks prints itself, as the PDF writers do.
            out += key ? page.texts.value(piece, piece) : piece;
        return out;
    }

    // Text of a run; line breaks become w:br, tabs w:tab.
    static void writeText(XmlOut& w, const QString& text)
    {
        int start = 0;
        while (true) {
            const int nl = text.indexOf(QLatin1Char('\n'), start);
            QString line = text.mid(start, nl < 0 ? -1 : nl - start);
            line.remove(QLatin1Char('\r'));
            const QStringList pieces = line.split(QLatin1Char('\t'));
            for (int j = 0; j < pieces.size(); ++j) {
                if (j > 0)
                    w.writeEmptyElement(QStringLiteral("w:tab"));
                const QString piece = unitsKept(pieces[j]);
                if (piece.isEmpty() && pieces.size() > 1)
                    continue;
                w.writeStartElement(QStringLiteral("w:t"));
                // Word may drop blanks at the ends of a text, or doubled ones,
                // unless told to keep them.
                if (!piece.isEmpty()
                    && (piece.front().isSpace() || piece.back().isSpace() || piece.contains(QLatin1String("  "))))
                    w.writeAttribute(QStringLiteral("xml:space"), QStringLiteral("preserve"));
                w.writeCharacters(piece);
                w.writeEndElement();
            }
            if (nl < 0)
                break;
            w.writeEmptyElement(QStringLiteral("w:br"));
            start = nl + 1;
        }
    }

    static void writeRunFonts(XmlOut& w, const XmlNodePtr& fonts)
    {
        if (fonts)
            writeNode(w, *fonts);
    }

    // A run of the template with its placeholders filled; its text decides
    // the fonts it names.
    void emitRun(XmlOut& w, const XmlNode& run, const PageSpec& page)
    {
        QStringList texts;
        QString runText;
        for (const auto& c : run.children) {
            if (c->name != QLatin1String("w:t"))
                continue;
            texts.append(fill(*c, page));
            runText += texts.last();
        }
        writeStartOf(w, run);
        const XmlNodePtr fonts = runFonts(runText, m.fontFamily);
        bool fontsDone = !fonts;
        int t = 0;
        for (const auto& c : run.children) {
            if (c->name == QLatin1String("w:rPr")) {
                writeStartOf(w, *c);
                // w:rFonts comes first, after an optional style reference.
                int i = 0;
                if (!c->children.isEmpty() && c->children.first()->name == QLatin1String("w:rStyle"))
                    writeNode(w, *c->children[i++], true);
                writeRunFonts(w, fonts);
                fontsDone = true;
                for (; i < c->children.size(); ++i) {
                    const XmlNode& property = *c->children[i];
                    if (fonts && property.name == QLatin1String("w:rFonts"))
                        continue;
                    // Only spacing that widens is given up.
                    if (m_unspacedLetters && property.name == QLatin1String("w:spacing")
                        && property.attribute(QStringLiteral("w:val")).toInt() > 0)
                        continue;
                    writeNode(w, property, true);
                }
                w.writeEndElement();
                continue;
            }
            if (!fontsDone) {
                w.writeStartElement(QStringLiteral("w:rPr"));
                writeRunFonts(w, fonts);
                w.writeEndElement();
                fontsDone = true;
            }
            if (c->name == QLatin1String("w:t")) {
                writeText(w, texts[t++]);
            } else {
                writeNode(w, *c, true);
            }
        }
        w.writeEndElement();
    }

    static int gridSpan(const XmlNode& tc)
    {
        if (const XmlNode* tcPr = findChild(tc, QStringLiteral("w:tcPr")))
            if (const XmlNode* span = findChild(*tcPr, QStringLiteral("w:gridSpan")))
                return std::clamp(span->attribute(QStringLiteral("w:val")).toInt(), 1, 1000);
        return 1;
    }

    // What a template's cell shows on `page` and how, for measuring: its
    // runs' texts filled, each paragraph a line; the largest size, a bold run
    // and the widest letter spacing of its runs count for all of it.
    CellSpec templateCell(const XmlNode& tc, const PageSpec& page)
    {
        CellSpec cell;
        int halfPoints = 0;
        int spacingTwips = 0;
        QStringList lines;
        const std::function<void(const XmlNode&)> visit = [&](const XmlNode& node) {
            if (node.name != QLatin1String("w:r")) {
                for (const auto& c : node.children)
                    if (!c->isText())
                        visit(*c);
                return;
            }
            for (const auto& c : node.children) {
                if (c->name == QLatin1String("w:rPr")) {
                    for (const auto& property : c->children) {
                        const QString value = property->attribute(QStringLiteral("w:val"));
                        if (property->name == QLatin1String("w:b"))
                            cell.bold = cell.bold
                                        || !(value == QLatin1String("0") || value == QLatin1String("false")
                                             || value == QLatin1String("off"));
                        else if (property->name == QLatin1String("w:sz"))
                            halfPoints = std::max(halfPoints, value.toInt());
                        else if (property->name == QLatin1String("w:spacing"))
                            spacingTwips = std::max(spacingTwips, value.toInt());
                    }
                } else if (c->name == QLatin1String("w:t")) {
                    lines.last() += fill(*c, page);
                } else if (c->name == QLatin1String("w:br") || c->name == QLatin1String("w:cr")) {
                    lines.last() += QLatin1Char('\n');
                } else if (c->name == QLatin1String("w:tab")) {
                    lines.last() += QLatin1Char('\t');
                }
            }
        };
        for (const auto& p : tc.children)
            if (p->name == QLatin1String("w:p")) {
                lines.append(QString());
                visit(*p);
            }
        cell.text = lines.join(QLatin1Char('\n'));
        // The document's default size is 10 pt; half a point rounds up.
        cell.fontSize = halfPoints > 0 ? std::clamp((halfPoints + 1) / 2, 1, 200) : 10;
        cell.characterSpacing = std::clamp((spacingTwips + 9) / 10, 0, 50);
        return cell;
    }

    // A table of a template (a record's fields, the infrared page's
    // temperatures) is set as the model's tables are: its texts on this page
    // measured, its grid's widths the proportions, its columns widened to
    // their words, its cells' margins written; a value that breaks whatever
    // the labels give up leaves them their room. False for a table without a
    // grid, written as it stands.
    bool emitTable(XmlOut& w, const XmlNode& tbl, const PageSpec& page)
    {
        const XmlNode* gridNode = findChild(tbl, QStringLiteral("w:tblGrid"));
        QList<int> grid;
        if (gridNode)
            for (const auto& c : gridNode->children)
                if (c->name == QLatin1String("w:gridCol"))
                    grid << std::clamp(c->attribute(QStringLiteral("w:w")).toInt(), 0, 30000);
        if (grid.isEmpty())
            return false;
        TableSpec spec;
        spec.colWidths = grid;
        for (const auto& tr : tbl.children) {
            if (tr->name != QLatin1String("w:tr"))
                continue;
            QList<CellSpec> row;
            const XmlNode* trPr = findChild(*tr, QStringLiteral("w:trPr"));
            const bool headRow = trPr && findChild(*trPr, QStringLiteral("w:tblHeader"));
            for (const auto& tc : tr->children) {
                if (tc->name != QLatin1String("w:tc"))
                    continue;
                // A cell over several columns holds no one column's words.
                const int span = std::min(gridSpan(*tc), int(grid.size()));
                if (span > 1) {
                    for (int k = 0; k < span; ++k)
                        row.append(CellSpec());
                    continue;
                }
                CellSpec cell = templateCell(*tc, page);
                // The template's labels are its shaded cells and head rows.
                const XmlNode* tcPr = findChild(*tc, QStringLiteral("w:tcPr"));
                cell.label = headRow || (tcPr && findChild(*tcPr, QStringLiteral("w:shd")));
                row.append(cell);
            }
            spec.rows.append(row);
        }
        const int area = textAreaTwips();
        const qint64 asked = std::accumulate(grid.begin(), grid.end(), qint64(0));
        if (asked > area && asked > 0)
            for (int& width : grid)
                width = int(qint64(width) * area / asked);
        const TableSetting setting =
            contentWidths(spec, grid, std::accumulate(grid.begin(), grid.end(), 0), area, 0);
        const QList<int>& widths = setting.widths;
        const bool wasUnspaced = m_unspacedLetters;
        m_unspacedLetters = !setting.letterSpacing;

        writeStartOf(w, tbl);
        for (const auto& c : tbl.children) {
            if (c->name == QLatin1String("w:tblPr")) {
                writeTableProperties(w, *c, std::accumulate(widths.begin(), widths.end(), 0), setting.cellMargin);
            } else if (c->name == QLatin1String("w:tblGrid")) {
                w.writeStartElement(QStringLiteral("w:tblGrid"));
                for (int width : widths) {
                    w.writeEmptyElement(QStringLiteral("w:gridCol"));
                    w.writeAttribute(QStringLiteral("w:w"), QString::number(width));
                }
                w.writeEndElement();
            } else if (c->name == QLatin1String("w:tr")) {
                writeStartOf(w, *c);
                int col = 0;
                for (const auto& cellNode : c->children) {
                    if (cellNode->name != QLatin1String("w:tc")) {
                        emitNode(w, *cellNode, page);
                        continue;
                    }
                    const int span = gridSpan(*cellNode);
                    int width = 0;
                    for (int k = col; k < col + span && k < widths.size(); ++k)
                        width += widths[k];
                    col += span;
                    writeStartOf(w, *cellNode);
                    if (!findChild(*cellNode, QStringLiteral("w:tcPr"))) {
                        w.writeStartElement(QStringLiteral("w:tcPr"));
                        writeCellWidth(w, width);
                        w.writeEndElement();
                    }
                    for (const auto& part : cellNode->children) {
                        if (part->name == QLatin1String("w:tcPr"))
                            writeCellProperties(w, *part, width);
                        else
                            emitNode(w, *part, page);
                    }
                    w.writeEndElement();
                }
                w.writeEndElement();
            } else {
                emitNode(w, *c, page);
            }
        }
        w.writeEndElement();
        m_unspacedLetters = wasUnspaced;
        return true;
    }

    static void writeCellWidth(XmlOut& w, int width)
    {
        w.writeEmptyElement(QStringLiteral("w:tcW"));
        w.writeAttribute(QStringLiteral("w:w"), QString::number(width));
        w.writeAttribute(QStringLiteral("w:type"), QStringLiteral("dxa"));
    }

    // A template cell's properties with its measured width (0: a cell past
    // the grid keeps what it has).
    static void writeCellProperties(XmlOut& w, const XmlNode& tcPr, int width)
    {
        if (width <= 0) {
            writeNode(w, tcPr, true);
            return;
        }
        writeStartOf(w, tcPr);
        bool written = false;
        for (const auto& c : tcPr.children) {
            // Only a conditional format goes before the width.
            if (c->name == QLatin1String("w:cnfStyle")) {
                writeNode(w, *c, true);
                continue;
            }
            if (!written) {
                writeCellWidth(w, width);
                written = true;
            }
            if (c->name != QLatin1String("w:tcW"))
                writeNode(w, *c, true);
        }
        if (!written)
            writeCellWidth(w, width);
        w.writeEndElement();
    }

    // A template table's properties with its measured width and the cells'
    // margins it was measured with (in their place: after the layout,
    // before the look).
    static void writeTableProperties(XmlOut& w, const XmlNode& tblPr, int width, int cellMargin)
    {
        const XmlNode* old = findChild(tblPr, QStringLiteral("w:tblCellMar"));
        const auto side = [&](const char* name, bool measured) {
            const QString tag = QString::fromLatin1(name);
            if (measured) {
                w.writeEmptyElement(tag);
                w.writeAttribute(QStringLiteral("w:w"), QString::number(cellMargin));
                w.writeAttribute(QStringLiteral("w:type"), QStringLiteral("dxa"));
            } else if (const XmlNode* kept = old ? findChild(*old, tag) : nullptr) {
                writeNode(w, *kept, true);
            }
        };
        const auto margins = [&] {
            w.writeStartElement(QStringLiteral("w:tblCellMar"));
            side("w:top", false);
            side("w:left", true);
            side("w:bottom", false);
            side("w:right", true);
            w.writeEndElement();
        };
        writeStartOf(w, tblPr);
        bool marginsWritten = false;
        for (const auto& c : tblPr.children) {
            if (c->name == QLatin1String("w:tblCellMar"))
                continue;
            if (!marginsWritten
                && (c->name == QLatin1String("w:tblLook") || c->name == QLatin1String("w:tblCaption")
                    || c->name == QLatin1String("w:tblDescription"))) {
                margins();
                marginsWritten = true;
            }
            if (c->name == QLatin1String("w:tblW")) {
                w.writeEmptyElement(QStringLiteral("w:tblW"));
                w.writeAttribute(QStringLiteral("w:w"), QString::number(width));
                w.writeAttribute(QStringLiteral("w:type"), QStringLiteral("dxa"));
            } else {
                writeNode(w, *c, true);
            }
        }
        if (!marginsWritten)
            margins();
        w.writeEndElement();
    }

    void emitNode(XmlOut& w, const XmlNode& node, const PageSpec& page)
    {
        if (node.isText()) {
            w.writeCharacters(node.text);
            return;
        }
        if (node.name == QLatin1String("w:p")) {
            const Paragraph& kind = paragraphKind(node);
            if (kind.kind == Paragraph::image) {
                const auto it = page.images.find(kind.key);
                if (it != page.images.end())
                    if (auto p = imageParagraph(*it, kind.pPr))
                        writeNode(w, *p);
                return;
            }
            if (kind.kind == Paragraph::table) {
                const auto it = page.tables.find(kind.key);
                if (it != page.tables.end())
                    if (auto t = tableNode(*it))
                        writeNode(w, *t);
                return;
            }
            // An overview section the report does not have.
            if (kind.kind == Paragraph::label && !page.texts.contains(kind.key))
                return;
        }
        if (node.name == QLatin1String("w:r")) {
            emitRun(w, node, page);
            return;
        }
        if (node.name == QLatin1String("w:tbl") && emitTable(w, node, page))
            return;
        writeStartOf(w, node);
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
        if (!mayRead(path)) {
            if (error)
                *error = QStringLiteral("not allowed");
        } else if (readZipEntry(path, QStringLiteral("word/document.xml"), &xml, error)) {
            root = parseXml(xml, error);
        }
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

    // The page header: the report's, and on a record's pages the record's
    // name, so that every page its content runs onto names it.
    QByteArray headerXml(const QString& record = {}) const;
    // What the header of `page` names: "<label>: <file name>" of a record's
    // page, empty for the report's own pages.
    static QString recordLine(const PageSpec& page);
    // One section per page of the model: each starts on a new page and has
    // its own header relationship ("rIdHeader" for the report's pages).
    QStringList m_sectionHeaders;
    QByteArray footerXml(QList<Relationship>& rels);
    QByteArray stylesXml() const;
    bool documentXml(const std::function<void(int, int)>& progress, QByteArray* out, QString* error);

    bool mayRead(const QString& path) const { return !m_mayUse || m_mayUse(path, false); }
    bool mayWrite(const QString& path) const { return !m_mayUse || m_mayUse(path, true); }

    const Model& m;
    const PathFilter& m_mayUse;
    TextMeasure m_measure;
    QList<ZipEntry> m_media;
    QHash<QString, std::optional<Picture>> m_pictures;
    QHash<QString, XmlNodePtr> m_templates;
    QMap<QString, QString> m_rootAttributes;
    // What each template paragraph holds, found once.
    QHash<const XmlNode*, Paragraph> m_paragraphs;
    // The pieces of each template text: literal text and placeholder keys.
    QHash<const XmlNode*, QList<QPair<bool, QString>>> m_pieces;
    QList<Relationship> m_documentRels;
    int m_drawingId = 0;
    // Inside a template table set without its letter spacing.
    bool m_unspacedLetters = false;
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

void startPart(XmlOut& w, const QString& root)
{
    w.writeStartDocument();
    w.writeStartElement(root);
    w.writeAttribute(QStringLiteral("xmlns:w"), nsW);
    w.writeAttribute(QStringLiteral("xmlns:r"), nsR);
    w.writeAttribute(QStringLiteral("xmlns:wp"), nsWp);
    w.writeAttribute(QStringLiteral("xmlns:a"), nsA);
}

QString DocumentBuilder::recordLine(const PageSpec& page)
{
    const QString name = page.texts.value(QStringLiteral("fileName"));
    if (name.isEmpty())
        return {};
    const QString label = page.texts.value(QStringLiteral("文件名称"));
    return label.isEmpty() ? name : label + QStringLiteral(": ") + name;
}

QByteArray DocumentBuilder::headerXml(const QString& record) const
{
    XmlOut w;
    startPart(w, QStringLiteral("w:hdr"));
    QStringList lines{m.header};
    if (!record.isEmpty())
        lines << record;
    for (const QString& text : lines) {
        auto p = el(QStringLiteral("w:p"), {},
                    {el(QStringLiteral("w:pPr"), {},
                        {el(QStringLiteral("w:spacing"), {{QStringLiteral("w:after"), QStringLiteral("0")}}),
                         val(QStringLiteral("w:jc"), QStringLiteral("right"))})});
        if (!text.isEmpty()) {
            auto run = el(QStringLiteral("w:r"), {},
                          {el(QStringLiteral("w:rPr"), {}, {val(QStringLiteral("w:color"), QStringLiteral("808080")),
                                                            val(QStringLiteral("w:sz"), QStringLiteral("18"))})});
            if (auto fonts = runFonts(text, m.fontFamily))
                run->children.first()->children.prepend(fonts);
            run->children.append(textChildren(text));
            p->children.append(run);
        }
        writeNode(w, *p);
    }
    w.writeEndElement();
    w.writeEndDocument();
    return w.bytes();
}

QByteArray DocumentBuilder::footerXml(QList<Relationship>& rels)
{
    XmlOut w;
    startPart(w, QStringLiteral("w:ftr"));
    auto centred = [] {
        return el(QStringLiteral("w:p"), {}, {el(QStringLiteral("w:pPr"), {}, {val(QStringLiteral("w:jc"), QStringLiteral("center"))})});
    };
    if (m.logoSwitch)
        if (const auto pic = picture(m.logoPath, QSize(footerLogoWidth, footerLogoHeight))) {
            auto p = centred();
            p->children.append(drawing(*pic, footerLogoWidth, footerLogoHeight, rels));
            writeNode(w, *p);
        }
    auto p = centred();
    if (!m.footer.isEmpty()) {
        auto run = el(QStringLiteral("w:r"), {},
                      {el(QStringLiteral("w:rPr"), {}, {val(QStringLiteral("w:color"), QStringLiteral("808080")),
                                                        val(QStringLiteral("w:sz"), QStringLiteral("18"))})});
        if (auto fonts = runFonts(m.footer, m.fontFamily))
            run->children.first()->children.prepend(fonts);
        run->children.append(textChildren(m.footer + QStringLiteral("    ")));
        p->children.append(run);
    }
    p->children.append(el(QStringLiteral("w:fldSimple"), {{QStringLiteral("w:instr"), QStringLiteral(" PAGE ")}},
                          {el(QStringLiteral("w:r"), {}, {el(QStringLiteral("w:t"), {}, {textNode(QStringLiteral("1"))})})}));
    writeNode(w, *p);
    w.writeEndElement();
    w.writeEndDocument();
    return w.bytes();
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
    XmlOut w;
    w.reserve(1 << 20);
    w.writeStartDocument();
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
    auto cm = [](double v) { return QString::number(std::lround(v * twipsPerCm)); };
    // Each page of the model is a section of its own, starting on a new
    // page, whose header names its record: a record's content that runs onto
    // further pages is named on each of them.
    auto sectionOf = [&](const QString& headerId) {
        return el(QStringLiteral("w:sectPr"), {},
                   {el(QStringLiteral("w:headerReference"), {{QStringLiteral("w:type"), QStringLiteral("default")},
                                                             {QStringLiteral("r:id"), headerId}}),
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
    };
    const int total = m.pages.size();
    m_sectionHeaders.clear();
    for (int i = 0; i < total; ++i) {
        if (i > 0) {
            // The previous page's section ends here.
            w.writeStartElement(QStringLiteral("w:p"));
            w.writeStartElement(QStringLiteral("w:pPr"));
            writeNode(w, *sectionOf(m_sectionHeaders.last()));
            w.writeEndElement();
            w.writeEndElement();
        }
        m_sectionHeaders.append(recordLine(m.pages[i]).isEmpty() ? QStringLiteral("rIdHeader")
                                                                 : QStringLiteral("rIdHeaderP%1").arg(i + 1));
        for (const auto& c : bodies[i]->children)
            if (c->name != QLatin1String("w:sectPr") && !c->isText())
                emitNode(w, *c, m.pages[i]);
        if (progress)
            progress(i + 1, total);
    }
    if (total == 0)
        w.writeEmptyElement(QStringLiteral("w:p"));
    writeNode(w, *sectionOf(m_sectionHeaders.isEmpty() ? QStringLiteral("rIdHeader") : m_sectionHeaders.last()));
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndDocument();
    *bytes = w.bytes();
    return true;
}

bool DocumentBuilder::build(const std::function<void(int, int)>& progress, QString* error, int* osError)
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

    ContentTypes types = standardContentTypes(true);
    QList<ZipEntry> recordHeaders;
    for (int i = 0; i < m_sectionHeaders.size(); ++i) {
        if (m_sectionHeaders[i] == QLatin1String("rIdHeader"))
            continue;
        const QString part = QStringLiteral("header_p%1.xml").arg(i + 1);
        docRels.append({m_sectionHeaders[i], QStringLiteral("header"), part});
        types.overrides.append({QStringLiteral("/word/") + part,
                                QStringLiteral("application/vnd.openxmlformats-officedocument.wordprocessingml.header+xml")});
        recordHeaders.append({QStringLiteral("word/") + part, headerXml(recordLine(m.pages[i]))});
    }
    QList<ZipEntry> entries{
        {QStringLiteral("[Content_Types].xml"), contentTypesXml(types)},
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
    entries.append(recordHeaders);
    entries.append(m_media);

    if (!mayWrite(m.outputPath)) {
        if (error)
            *error = QStringLiteral("the output path is not allowed: %1").arg(m.outputPath);
        return false;
    }
    const QFileInfo target(m.outputPath);
    if (!target.absoluteDir().exists()) {
        if (error)
            *error = QStringLiteral("the output folder does not exist: %1").arg(target.absolutePath());
        return false;
    }
    if (!m.tempPath.isEmpty() && mayWrite(m.tempPath))
        QDir().mkpath(m.tempPath);
    return writeZip(m.outputPath, entries, error, osError);
}

} // namespace

bool buildDocument(const QString& jsonPath, const std::function<void(int, int)>& progress, QString* error,
                   const PathFilter& mayUse, int* osError)
{
    if (osError)
        *osError = 0;
    QFile file(jsonPath);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("cannot read %1").arg(jsonPath);
        return false;
    }
    try {
        const Model model = readModel(file.readAll());
        DocumentBuilder builder(model, mayUse);
        return builder.build(progress, error, osError);
    } catch (const std::exception& e) {
        if (error)
            *error = QStringLiteral("bad report model: %1").arg(QString::fromUtf8(e.what()));
        return false;
    }
}

} // namespace createword
