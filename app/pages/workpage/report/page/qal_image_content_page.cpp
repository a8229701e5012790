/*
 * Paints the contents tables by hand and keeps them in step with the data. The templated page
 * subscribes to the page plan, the records and the settings; a change schedules a repaint, and
 * paintEvent rebuilds the whole model through buildModel before it draws. rowBoxes repeats the
 * same vertical layout for hit testing, so the two have to change together. The generations differ
 * only in overloads chosen by controller type, which say what to watch and which builder to call.
 */
#include "pages/workpage/report/page/qal_image_content_page.h"

#include "cfg/qal_config.h"
#include "data/qal_data_controller.h"
#include "data/qal_data_controller_v0.h"
#include "devices/imager/data/qal_data_image_v1.h"
#include "devices/imager/data/v0/qal_data_image_v0.h"

#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QTextLayout>

namespace {

const QColor kBorder(0xE5, 0xE5, 0xE5);
const QColor kHeaderGround(0xF0, 0xF0, 0xF0);
const QColor kHoverGround(0xF7, 0xF9, 0xFC);
const QColor kText(0x33, 0x33, 0x33);

// Sized in pixels because the rows have a fixed pixel height, while text sized in points would
// grow with the screen's resolution.
QFont pxFont(int px, int weight = QFont::Normal)
{
    QFont f;
    f.setPixelSize(px);
    f.setWeight(weight);
    return f;
}

// At most two lines, the second cut with an ellipsis.
void drawCell(QPainter& p, const QRect& cell, const QString& text, const QFont& font)
{
    // Insets of 4 px above and below leave 48 px of a 56 px row for the two lines.
    const QRect r = cell.adjusted(8, 4, -8, -4);
    const QFontMetrics fm(font);
    QTextLayout layout(text, font);
    layout.beginLayout();
    QStringList lines;
    while (lines.size() < 2) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // The width decides where the text breaks, so it has to be set before the next line is
        // created.
        line.setLineWidth(r.width());
        lines << text.mid(line.textStart(), line.textLength());
    }
    // This further line is created only to learn whether text is left over, which must happen
    // before endLayout.
    const bool more = layout.createLine().isValid();
    layout.endLayout();
    if (lines.size() == 2 && more)
        lines[1] = fm.elidedText(lines[1] + text.mid(text.indexOf(lines[1]) + lines[1].size()), Qt::ElideRight,
                                 r.width());
    else if (lines.size() == 1)
        lines[0] = fm.elidedText(lines[0], Qt::ElideRight, r.width());
    p.setFont(font);
    p.setPen(kText);
    const int h = fm.height() * int(lines.size());
    int y = r.top() + (r.height() - h) / 2;
    for (const QString& l : lines) {
        p.drawText(QRect(r.left(), y, r.width(), fm.height()), Qt::AlignLeft | Qt::AlignVCenter, l);
        y += fm.height();
    }
}

// The callbacks hold a bare view pointer, so the subscriptions belong in a vector the view itself
// owns. update() is enough, as painting rebuilds the model anyway.
void watchFields(std::vector<QALSubscription>& out, QALContentsTableView* view, auto&... fields)
{
    (out.push_back(fields.watch([view](const auto&) { view->update(); })), ...);
}

} // namespace

// ---- painted table ------------------------------------------------------------

QALContentsTableView::QALContentsTableView(QWidget* parent) : QWidget(parent)
{
    // Without tracking, move events arrive only while a button is held, and the hover would not
    // follow the pointer.
    setMouseTracking(true);
    // The title bands are not filled in paintEvent, so the background behind them has to be
    // supplied by Qt.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

// The flag serves a rowBoxes call that comes before the next paint, which would otherwise use the
// old block and row counts.
void QALContentsTableView::invalidate()
{
    m_dirty = true;
    update();
}

QList<QALContentsBlockModel> QALContentsTableView::model() const
{
    // Cheap enough to recompute on every paint: at most 34 rows.
    m_model = buildModel();
    m_dirty = false;
    return m_model;
}

// A title takes 28 + 56 + 28 = 112 px. A first block with three rows and no totals thus has its
// header at 112 and rows at 168, 224 and 280, and the next block starts at 336.
QList<QALContentsTableView::RowBox> QALContentsTableView::rowBoxes() const
{
    QList<RowBox> out;
    int y = 0;
    // Uses the model of the last paint unless it was invalidated, so moving the pointer does not
    // format every cell again.
    const QList<QALContentsBlockModel> blocks = m_dirty ? model() : m_model;
    for (int b = 0; b < blocks.size(); ++b) {
        const QALContentsBlockModel& m = blocks[b];
        y += 2 * kTitleGap + kUnit;
        if (!m.tableShown)
            continue;
        out.append({b, -1, QRect(0, y, width(), kUnit)});
        y += kUnit;
        for (int r = 0; r < m.rows.size(); ++r, y += kUnit)
            out.append({b, r, QRect(0, y, width(), kUnit)});
        // Totals are numbered on from the last data row, which is how mouseMoveEvent tells them
        // apart.
        for (int t = 0; t < m.totals.size(); ++t, y += kUnit)
            out.append({b, int(m.rows.size()) + t, QRect(0, y, width(), kUnit)});
    }
    return out;
}

void QALContentsTableView::paintEvent(QPaintEvent*)
{
    const QList<QALContentsBlockModel> blocks = model();
    QPainter p(this);
    int y = 0;
    const QFont title = pxFont(20, QFont::DemiBold), cell = pxFont(16), bold = pxFont(16, QFont::DemiBold);
    for (int b = 0; b < blocks.size(); ++b) {
        const QALContentsBlockModel& m = blocks[b];
        y += kTitleGap;
        p.setFont(title);
        p.setPen(kText);
        p.drawText(QRect(0, y, width(), kUnit), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(title).elidedText(m.title, Qt::ElideRight, width()));
        y += kUnit + kTitleGap;
        if (!m.tableShown)
            continue;
        const int top = y;
        // A block without columns, such as a sound level meter's, would otherwise divide by zero.
        const int columns = std::max<int>(1, m.header.size());
        const double cw = double(width() - 1) / columns;
        const auto rowRect = [&](int yy) { return QRect(0, yy, width() - 1, kUnit); };
        const auto drawRow = [&](const QStringList& cells, const QColor& ground, const QFont& font,
                                 const QFont& firstBold, int boldIndex) {
            p.fillRect(rowRect(y), ground);
            for (int c = 0; c < m.header.size(); ++c) {
                // Both edges are truncated from the same products, so neighbours meet without
                // gaps: at width 1001 with seven columns the cells start at 0, 142, 285 and so on,
                // the first being 142 px wide and the second 143.
                const QRect r(int(c * cw), y, int((c + 1) * cw) - int(c * cw), kUnit);
                p.setPen(kBorder);
                p.drawRect(r);
                drawCell(p, r, c < cells.size() ? cells[c] : QString(), c == boldIndex ? firstBold : font);
            }
            y += kUnit;
        };
        drawRow(m.header, kHeaderGround, cell, cell, -1);
        for (int r = 0; r < m.rows.size(); ++r)
            drawRow(m.rows[r], m_hover == qMakePair(b, r) ? kHoverGround : QColor(Qt::white), cell, cell, -1);
        for (const QStringList& totals : m.totals) {
            // Finds the label by its closing colon. A further currency row has none, so the index
            // is -1 and no cell turns bold.
            const int label = int(totals.indexOf(QRegularExpression(QStringLiteral(".+:$"))));
            drawRow(totals, Qt::white, cell, bold, label);
        }
        // The outer frame of the table card.
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(kBorder);
        p.setBrush(Qt::NoBrush);
        // The half-pixel offset puts the one-pixel line on pixel centres, which keeps it sharp
        // under antialiasing; that is switched off again for the straight cell borders of the next
        // block.
        p.drawRoundedRect(QRectF(0.5, top + 0.5, width() - 2, y - top - 1), 2, 2);
        p.setRenderHint(QPainter::Antialiasing, false);
    }
}

void QALContentsTableView::mouseMoveEvent(QMouseEvent* event)
{
    QPair<int, int> hover{-1, -1};
    for (const RowBox& box : rowBoxes()) {
        // Header and totals boxes also come back from rowBoxes; the row range lets only data rows
        // be highlighted.
        const int rows = box.block < m_model.size() ? int(m_model[box.block].rows.size()) : 0;
        if (box.row >= 0 && box.row < rows && box.rect.contains(event->pos()))
            hover = {box.block, box.row};
    }
    if (hover != m_hover) {
        m_hover = hover;
        update();
    }
}

// No move event follows once the pointer is outside, so the last row would stay highlighted.
void QALContentsTableView::leaveEvent(QEvent*)
{
    if (m_hover != qMakePair(-1, -1)) {
        m_hover = {-1, -1};
        update();
    }
}

// ---- the generations -------------------------------------------------------------

namespace {

// The settings the cells show.
template <class Repaint>
void watchSettings(const QALDataController&, QObject* page, const Repaint& repaint)
{
    // The leak, loss and valve pressure cells read these when formatted. The unnamed controller
    // argument serves only to choose the overload.
    QALConfig::gasLeakageUnit().watch(page, repaint);
    QALConfig::currency().watch(page, repaint);
    QALConfig::currencyList().watch(page, repaint);
    QALConfig::gasPressureUnit().watch(page, repaint);
}

template <class Repaint>
void watchSettings(const QALDataControllerV0&, QObject* page, const Repaint& repaint)
{
    // The losses are in their records' own currencies.
    QALConfig::gasLeakageUnit().watch(page, repaint);
}

// The record fields the cells show.
void watchShownFields(std::vector<QALSubscription>& out, QALContentsTableView* view, QALDataImageV1& r)
{
    // Has to cover the observable fields that row() reads; one left out would change on screen
    // only at the next unrelated repaint.
    watchFields(out, view, r.showName, r.assertName, r.assertId, r.severity, r.maintenanceRequired, r.phaseType,
                r.gasType, r.gasLeakage, r.economicLoss, r.co2Emission, r.valveNo, r.valvePressure);
    // The sound pressure cell.
    r.forEachChosenPeakInput([&](auto& field) { watchFields(out, view, field); });
}

// currencyLabel is watched here because each loss is shown in its record's currency.
void watchShownFields(std::vector<QALSubscription>& out, QALContentsTableView* view, QALDataImageV0& r)
{
    watchFields(out, view, r.showName, r.faultSite, r.maxdBSplash, r.severity, r.maintenanceRequired, r.phaseType,
                r.gasLeakage, r.gasLeakageLevel, r.economicLoss, r.currencyLabel, r.co2Emission);
}

QList<QALContentsBlockModel> buildContents(const QALDataController& centre, int pageIndex, int gasPageIndex)
{
    return qal_contents::build(centre, pageIndex, gasPageIndex);
}

QList<QALContentsBlockModel> buildContents(const QALDataControllerV0& centre, int pageIndex, int gasPageIndex)
{
    return qal_contents::buildV0(centre, pageIndex, gasPageIndex);
}

} // namespace

// Of gasSum only the page index is kept, as the totals are computed from the records. If the
// registered controller is null as well, nothing is watched and the model stays empty. The
// controller is held as a bare pointer and must outlive the page.
template <class Centre>
QALImageContentPageT<Centre>::QALImageContentPageT(int pageIndex, const QALGasSum& gasSum, Centre* centre,
                                                   QWidget* parent)
    : QALContentsTableView(parent), m_pageIndex(pageIndex), m_gasPageIndex(gasSum.gasPageIndex),
      m_centre(centre ? centre : Centre::to())
{
    if (!m_centre)
        return;
    // The set of records may have changed, so their fields are subscribed to afresh before the
    // model is marked stale.
    const auto again = [this](const auto&) {
        watchRecords();
        invalidate();
    };
    m_pageWatch.push_back(m_centre->contentsPages.watch(again));
    m_pageWatch.push_back(m_centre->importedDataMap.watch(again));
    m_pageWatch.push_back(m_centre->selectedDataList.orderedList.watch(again));
    watchSettings(*m_centre, this, [this](const auto&) { update(); });
    watchRecords();
}

template <class Centre>
void QALImageContentPageT<Centre>::watchRecords()
{
    // Drops the earlier subscriptions first, or they would pile up with each change. The loop
    // takes the whole selection, not this page's slice, because the gas totals include records
    // listed on other pages.
    m_recordWatch.clear();
    for (const QString& key : m_centre->selectedDataList.orderedList())
        if (const auto r = m_centre->recordOf(key))
            watchShownFields(m_recordWatch, this, *r);
}

template <class Centre>
QList<QALContentsBlockModel> QALImageContentPageT<Centre>::buildModel() const
{
    return m_centre ? buildContents(*m_centre, m_pageIndex, m_gasPageIndex) : QList<QALContentsBlockModel>{};
}

// The member definitions are in this source file, so a further controller type would need its own
// instantiation here, along with overloads of watchSettings, watchShownFields and buildContents.
template class QALImageContentPageT<QALDataController>;
template class QALImageContentPageT<QALDataControllerV0>;

QALImageContentPage::QALImageContentPage(int pageIndex, const QALGasSum& gasSum, QALDataController* centre,
                                         QWidget* parent)
    : QALImageContentPageT(pageIndex, gasSum, centre, parent)
{
}

QALImageContentPage::~QALImageContentPage() = default;

QALImageContentPageV0::QALImageContentPageV0(int pageIndex, const QALGasSum& gasSum, QALDataControllerV0* centre,
                                             QWidget* parent)
    : QALImageContentPageT(pageIndex, gasSum, centre, parent)
{
}

QALImageContentPageV0::~QALImageContentPageV0() = default;
