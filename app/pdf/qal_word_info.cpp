/*
 * Turns the report model into JSON text. Conversion runs top down: the root writes its settings
 * and pages, each page its images, texts and tables, and so on to the cell styles, with every
 * level building its own object from those its members return. Nothing is cached or changed on the
 * way, so a later edit of the model needs a new conversion. The two free functions at the end dump
 * the finished tree as UTF-8 bytes or as a QString.
 */
#include "pdf/qal_word_info.h"

#include "utils/qal_json.h"

namespace {

std::string s(const QString& text) { return text.toStdString(); }

// Works for any element type with a toJson() of its own and keeps the list's order.
template <typename T>
QALJson list(const QList<T>& items)
{
    // Starting from array() makes an empty list come out as [] instead of null.
    QALJson out = QALJson::array();
    for (const T& item : items)
        out.push_back(item.toJson());
    return out;
}

} // namespace

QALJson Style::toJson() const
{
    QALJson j = QALJson::object();
    j["color"] = s(color);
    j["fontSize"] = fontSize;
    j["bold"] = bold;
    j["characterSpacing"] = characterSpacing;
    j["spacingBefore"] = spacingBefore;
    j["spacingAfter"] = spacingAfter;
    return j;
}

QALJson CellStyle::toJson() const
{
    QALJson j = QALJson::object();
    j["backgroundColor"] = s(backgroundColor);
    j["vertAlign"] = s(vertAlign);
    return j;
}

QALJson Contents::toJson() const
{
    QALJson j = QALJson::object();
    j["style"] = style ? style->toJson() : QALJson::object();
    j["text"] = s(text);
    return j;
}

// A cell with neither style set still has both keys: "cellStyle" is {} and so is "style" inside
// "contents".
QALJson Cell::toJson() const
{
    QALJson j = QALJson::object();
    j["contents"] = contents.toJson();
    j["cellStyle"] = cellStyle ? cellStyle->toJson() : QALJson::object();
    return j;
}

QALJson Row::toJson() const
{
    QALJson j = QALJson::object();
    j["cells"] = list(cells);
    return j;
}

QALJson Value::toJson() const
{
    QALJson j = QALJson::object();
    // Plain ints have no toJson(), so list() cannot be used for the widths.
    QALJson widths = QALJson::array();
    for (int w : colWidths)
        widths.push_back(w);
    j["colWidths"] = widths;
    j["rows"] = list(rows);
    return j;
}

QALJson Table::toJson() const
{
    QALJson j = QALJson::object();
    j["value"] = value.toJson();
    j["key"] = s(key);
    return j;
}

QALJson Text::toJson() const
{
    QALJson j = QALJson::object();
    j["value"] = s(value);
    j["key"] = s(key);
    return j;
}

QALJson Image::toJson() const
{
    QALJson j = QALJson::object();
    j["path"] = s(path);
    j["width"] = width;
    j["key"] = s(key);
    j["height"] = height;
    return j;
}

QALJson TemplatePageList::toJson() const
{
    QALJson j = QALJson::object();
    j["image"] = list(image);
    j["text"] = list(text);
    j["templatePath"] = s(templatePath);
    j["table"] = list(table);
    return j;
}

// A text that is present but empty yields an empty QString, which differs from nullopt for a
// missing key.
std::optional<QString> TemplatePageList::textValue(const QString& key) const
{
    for (const Text& t : text)
        if (t.key == key)
            return t.value;
    return std::nullopt;
}

// The constructor with arguments takes neither pageBreakPath nor the paddings; unless assigned
// afterwards, they go out as "" and the defaults 1.91 and 2.54.
QALJson Settings::toJson() const
{
    QALJson j = QALJson::object();
    j["fontFamily"] = s(fontFamily);
    j["footer"] = s(footer);
    j["outputPath"] = s(outputPath);
    j["logoPath"] = s(logoPath);
    j["tempPath"] = s(tempPath);
    j["header"] = s(header);
    j["logoSwitch"] = logoSwitch;
    j["pageBreakPath"] = s(pageBreakPath);
    j["pagePaddingLeft"] = pagePaddingLeft;
    j["pagePaddingRight"] = pagePaddingRight;
    j["pagePaddingTop"] = pagePaddingTop;
    j["pagePaddingBottom"] = pagePaddingBottom;
    j["libreOfficePath"] = s(libreOfficePath);
    return j;
}

QALJson QalWordInfo::toJson() const
{
    QALJson j = QALJson::object();
    j["settings"] = settings.toJson();
    j["templatePageList"] = list(templatePageList);
    return j;
}

QByteArray qalWordInfoToJsonUtf8(const QalWordInfo& info)
{
    // Texts come from QString, so they are valid UTF-8; replace guards a lone
    // surrogate that QString may still carry.
    const std::string out = info.toJson().dump(-1, ' ', false, QALJson::error_handler_t::replace);
    // The explicit size avoids a scan for a terminator, and the bytes are copied, so the result
    // outlives `out`.
    return QByteArray(out.data(), static_cast<int>(out.size()));
}

QString qalWordInfoToJson(const QalWordInfo& info) { return QString::fromUtf8(qalWordInfoToJsonUtf8(info)); }
