/*
 * Builds table bodies for the overview pages as rows of text cells with a text style and a cell
 * style. Four styles exist, a head and a data variant of each kind, and the row maker hands the
 * same style objects to every cell it creates. The table function therefore decides the look of a
 * row only by which pair it passes.
 */
#include "pdf/qal_word_styles.h"

namespace {

// The head variant differs from the data one in being bold and in its spacing of 3.0 before and
// after.
std::shared_ptr<const Style> makeStyle(bool head)
{
    auto st = std::make_shared<Style>();
    st->color = QStringLiteral("333333");
    st->fontSize = 9;
    st->bold = head;
    st->characterSpacing = 1;
    st->spacingBefore = head ? 3.0 : 0.0;
    st->spacingAfter = head ? 3.0 : 0.0;
    return st;
}

std::shared_ptr<const CellStyle> makeCellStyle(bool head)
{
    auto st = std::make_shared<CellStyle>();
    st->backgroundColor = head ? QStringLiteral("F7F7F7") : QStringLiteral("FFFFFF");
    st->vertAlign = QStringLiteral("TOP");
    return st;
}

Row makeRow(const QStringList& texts, const std::shared_ptr<const Style>& style,
            const std::shared_ptr<const CellStyle>& cellStyle)
{
    Row row;
    for (const QString& text : texts) {
        Cell cell;
        cell.contents.style = style;
        cell.contents.text = text;
        cell.cellStyle = cellStyle;
        row.cells.append(cell);
    }
    return row;
}

} // namespace

const std::shared_ptr<const Style>& QALWordStyles::headTextStyle()
{
    // Made on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const std::shared_ptr<const Style> style = makeStyle(true);
    return style;
}

const std::shared_ptr<const Style>& QALWordStyles::dataTextStyle()
{
    static const std::shared_ptr<const Style> style = makeStyle(false);
    return style;
}

const std::shared_ptr<const CellStyle>& QALWordStyles::headCellStyle()
{
    static const std::shared_ptr<const CellStyle> style = makeCellStyle(true);
    return style;
}

const std::shared_ptr<const CellStyle>& QALWordStyles::dataCellStyle()
{
    static const std::shared_ptr<const CellStyle> style = makeCellStyle(false);
    return style;
}

// Rows are not padded or cut to the number of heads; the caller must supply matching lengths.
QList<Row> QALWordStyles::overViewTableData(const QStringList& heads, const QList<QStringList>& rows)
{
    QList<Row> out;
    out.append(makeRow(heads, headTextStyle(), headCellStyle()));
    for (const QStringList& row : rows)
        out.append(makeRow(row, dataTextStyle(), dataCellStyle()));
    return out;
}
