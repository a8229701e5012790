#pragma once

// A small page-layout kit for reports: items (texts, gaps, boxes, rows,
// columns, tables, pictures) are measured and laid out into a display list per
// page, which is then drawn with QPainter onto a QPdfWriter. Units are PDF
// points (1/72 inch) throughout.

#include "app/app_export.h"
#include "pdf/layout/qal_pdf_text_layer.h"
#include "pdf/qal_column_widths.h"

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QLineF>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <memory>
#include <optional>

class QFont;
class QIODevice;
class QPaintDevice;
class QPdfWriter;

namespace qalpdf {

inline constexpr qreal kCm = 28.346456692913385;

struct TextStyle {
    qreal size = 10;
    bool bold = false;
    QColor color = Qt::black;
};

struct Insets {
    qreal left = 0;
    qreal top = 0;
    qreal right = 0;
    qreal bottom = 0;
    qreal horizontal() const { return left + right; }
    qreal vertical() const { return top + bottom; }
};

enum class Align { start, center, end, spaceBetween };

// One drawing instruction of a laid-out page.
struct DrawOp {
    enum class Kind { text, fill, line, image, clip, unclip };
    Kind kind = Kind::text;
    QRectF rect;      // text: the line's box; fill, image, clip: the area
    QLineF line;      // line: its ends
    qreal baseline = 0; // text: y of the baseline
    QString text;
    TextStyle style;
    QColor color;     // fill or line colour
    qreal lineWidth = 0;
    QImage image;
};

struct PageOps {
    QVector<DrawOp> ops;
    // Texts of the page in drawing order, joined by new lines (for checks).
    QString text() const;
};

// Fonts and the device whose metrics lay the texts out. The first family is
// the text font; the others are tried in order for glyphs it lacks.
class APP_EXPORT LayoutContext {
public:
    LayoutContext(QPaintDevice* device, QStringList families);
    QFont font(const TextStyle& style) const;
    QPaintDevice* device() const { return m_device; }
    const QStringList& families() const { return m_families; }

    // What a line of text measures in these fonts, kept for the context's
    // life: a table measures the same texts in many rows and at many widths.
    struct LineMetrics;
    struct LineCache;
    const std::shared_ptr<LineCache>& lineCache() const { return m_lineCache; }

private:
    QPaintDevice* m_device;
    QStringList m_families;
    std::shared_ptr<LineCache> m_lineCache;
};

class Item;
using ItemPtr = std::shared_ptr<const Item>;

class APP_EXPORT Item {
public:
    virtual ~Item() = default;
    // The size the item takes when at most maxWidth is available.
    virtual QSizeF measure(const LayoutContext& ctx, qreal maxWidth) const = 0;
    // Draws the item into rect (its width is the width given to measure).
    virtual void paint(const LayoutContext& ctx, const QRectF& rect, QVector<DrawOp>& out) const = 0;
    // Draws the item measured at `width` into `rect`, the size it took there
    // placed inside that width: it shows what it measured (a text the lines
    // it was measured with), however much narrower rect is.
    virtual void paintPlaced(const LayoutContext& ctx, const QRectF& rect, qreal width, QVector<DrawOp>& out) const
    {
        (void)width;
        paint(ctx, rect, out);
    }
    // Cuts the item so that head fits into height; false when it cannot be
    // cut there (nothing of it fits, or the item is not divisible).
    virtual bool split(const LayoutContext& ctx, qreal width, qreal height, ItemPtr& head,
                       ItemPtr& tail) const;
    // Share of the free space in a row (0: the item keeps its own width).
    virtual qreal flex() const { return 0; }
    // The narrowest width at which the item breaks no word inside; a table
    // gives its columns at least this much where others have room.
    virtual qreal minWidth(const LayoutContext&) const { return 0; }
    // What a table cell holding the item needs, rung by rung (QALTableRung),
    // its lines aside (the table measures those); `label`: a label's or a
    // header's. Unless told, its narrowest width at every rung.
    virtual QALColumnNeeds needs(const LayoutContext& ctx, bool label) const
    {
        (void)label;
        QALColumnNeeds n;
        n.at.fill(minWidth(ctx));
        return n;
    }
};

struct BoxSpec {
    std::optional<qreal> width;
    std::optional<qreal> height;
    Insets padding;
    std::optional<QColor> fill;
    std::optional<QColor> border;
    qreal borderWidth = 0.5;
    Qt::Alignment align = Qt::AlignLeft | Qt::AlignTop;
};

struct TableCell {
    ItemPtr content;
    qreal width = 0;   // asked width, used when no cell of the row has a flex factor
    qreal flex = 0;
    Insets padding;
    std::optional<QColor> fill;
    std::optional<qreal> height; // asked height (the row grows for taller content)
    Qt::Alignment align = Qt::AlignLeft | Qt::AlignTop;
    // A label: keeps its line while the table can give it, before a value
    // keeps its widest word (a table's head rows are labels too).
    bool label = false;
};
using TableRow = QVector<TableCell>;

APP_EXPORT ItemPtr gap(qreal width, qreal height);
APP_EXPORT ItemPtr empty();
APP_EXPORT ItemPtr text(const QString& text, const TextStyle& style);
APP_EXPORT ItemPtr box(ItemPtr child, const BoxSpec& spec);
APP_EXPORT ItemPtr flexible(qreal factor, ItemPtr child);
APP_EXPORT ItemPtr row(QVector<ItemPtr> children, Align main = Align::start,
                       Qt::Alignment cross = Qt::AlignTop, qreal spacing = 0);
APP_EXPORT ItemPtr column(QVector<ItemPtr> children, Qt::Alignment cross = Qt::AlignLeft,
                          qreal spacing = 0);
// Rows of cells under one border (lines of borderWidth in borderColor on the
// outer edges and between all rows and columns). A table fills the width it
// is given, its columns sharing it by one ranked order of what may break
// (qalTableColumnWidths: numbers never, then no other word, then labels and
// head rows keep their line, then the proportions their cells ask for); the
// columns keep their widths on every page. It divides
// between rows when it does not fit on a page, and cuts a row only where
// each cell's text keeps two lines on both sides. Its first `headRows` rows
// are its head: repeated on every page it continues on, and never left alone
// at a page foot. Its last `keptRows` rows (a totals row and the rows it
// sums up) go onto one page together.
APP_EXPORT ItemPtr table(QVector<TableRow> rows, QColor borderColor, qreal borderWidth = 0.5, int headRows = 0,
                         int keptRows = 0);
// A heading over its body that is never left alone at a page foot: it moves
// to the next page with the body unless the body's start fits below it.
APP_EXPORT ItemPtr headed(ItemPtr heading, ItemPtr body);

enum class Fit { stretch, contain };
// A picture decoded from encoded bytes; an empty item (with a warning in the
// log) when the bytes are not a picture.
APP_EXPORT ItemPtr picture(const QByteArray& encoded, qreal width, qreal height, Fit fit);
APP_EXPORT ItemPtr picture(const QImage& image, qreal width, qreal height, Fit fit);

// A document as the writer wrote it, with the pass that makes its text layer
// (Document::withTextLayer): seconds for a long report, so it runs where the
// window's thread does not wait for it.
struct DrawnDocument {
    QByteArray written;
    std::function<QByteArray(const QByteArray& written)> textLayer;
    QByteArray complete() const { return textLayer ? textLayer(written) : written; }
};

struct PageFormat {
    qreal width = 595.275590551181;
    qreal height = 841.8897637795275;
    qreal margin = 2 * kCm;
    QRectF area() const { return QRectF(margin, margin, width - 2 * margin, height - 2 * margin); }
};

// A document of laid-out pages. Header and footer are built per page from the
// page's number in the whole document, counted from 1.
class APP_EXPORT Document {
public:
    using PageItemFn = std::function<ItemPtr(int pageNumber)>;

    // With a writer, each page is drawn as soon as it is complete, so that the
    // pictures of a long report are not all held at once; keepPages keeps the
    // display lists for inspection.
    Document(const LayoutContext& ctx, PageFormat format, PageItemFn header, PageItemFn footer,
             QPdfWriter* writer = nullptr, bool keepPages = true);
    ~Document();
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    // One page: header, the content in a box that takes the remaining height
    // with contentGap free above and below it, footer at the foot. Content
    // taller than its box goes on in the same box of following pages (rows
    // and columns are cut at one height, tables between or through rows; a
    // picture that nearly fits is drawn a little smaller; space at a cut is
    // dropped); only an indivisible item taller than the box is clipped (and
    // logged). `continued` heads the box on each following page, so that no
    // page shows a part of the content without saying whose it is.
    void addSinglePage(ItemPtr content, qreal contentGap, ItemPtr continued = nullptr);
    // Items one below the other over as many pages as they need; a divisible
    // item (table, text) continues on the next page, any other moves whole.
    void addFlowingPages(const QVector<ItemPtr>& items);

    // Draws what is left and closes the writer; false when drawing failed.
    bool finish();
    // What the writer wrote (after finish), its text layer made to read as
    // the texts drawn, whatever glyphs the fonts drew them with.
    QByteArray withTextLayer(const QByteArray& written) const;
    // The same as a pass of its own, for any thread (it holds what it needs).
    std::function<QByteArray(const QByteArray& written)> textLayer() const;

    int pageCount() const { return m_pageCount; }
    const QVector<PageOps>& pages() const { return m_pages; }
    const PageFormat& format() const { return m_format; }

private:
    struct Frame {
        qreal top = 0;
        qreal bottom = 0;
    };
    Frame startPage();
    void flushPage();

    const LayoutContext& m_ctx;
    PageFormat m_format;
    PageItemFn m_header;
    PageItemFn m_footer;
    QPdfWriter* m_writer;
    bool m_keepPages;
    std::unique_ptr<class QPainter> m_painter;
    PageOps m_current;
    bool m_open = false;
    bool m_failed = false;
    int m_pageCount = 0;
    QVector<PageOps> m_pages;
    QVector<PageSpans> m_spans; // of the pages drawn
};

// Draws one page's display list; `spans` takes its texts as drawn.
APP_EXPORT void drawPage(class QPainter& painter, const LayoutContext& ctx, const PageOps& page,
                         PageSpans* spans = nullptr);

// A PDF writer set up for the kit: A4, no margins of its own, 72 dpi.
APP_EXPORT void setUpWriter(QPdfWriter& writer, const PageFormat& format);

} // namespace qalpdf
