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
    const QRect r = cell.adjusted(8, 4, -8, -4);
    const QFontMetrics fm(font);
    QTextLayout layout(text, font);
    layout.beginLayout();
    QStringList lines;
    while (lines.size() < 2) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(r.width());
        lines << text.mid(line.textStart(), line.textLength());
    }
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

template <class Record>
void watchFields(std::vector<QALSubscription>& out, QALContentsTableView* view, Record& r, auto&... fields)
{
    (void)r;
    (out.push_back(fields.watch([view](const auto&) { view->update(); })), ...);
}

} // namespace

// ---- painted table ------------------------------------------------------------

QALContentsTableView::QALContentsTableView(QWidget* parent) : QWidget(parent)
{
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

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

QList<QALContentsTableView::RowBox> QALContentsTableView::rowBoxes() const
{
    QList<RowBox> out;
    int y = 0;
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
        if (!m.totals.isEmpty()) {
            out.append({b, int(m.rows.size()), QRect(0, y, width(), kUnit)});
            y += kUnit;
        }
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
        const int columns = std::max<int>(1, m.header.size());
        const double cw = double(width() - 1) / columns;
        const auto rowRect = [&](int yy) { return QRect(0, yy, width() - 1, kUnit); };
        const auto drawRow = [&](const QStringList& cells, const QColor& ground, const QFont& font,
                                 const QFont& firstBold, int boldIndex) {
            p.fillRect(rowRect(y), ground);
            for (int c = 0; c < m.header.size(); ++c) {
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
        if (!m.totals.isEmpty()) {
            const int label = int(m.totals.indexOf(QRegularExpression(QStringLiteral(".+:$"))));
            drawRow(m.totals, Qt::white, cell, bold, label);
        }
        // The outer frame of the table card.
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(kBorder);
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(0.5, top + 0.5, width() - 2, y - top - 1), 2, 2);
        p.setRenderHint(QPainter::Antialiasing, false);
    }
}

void QALContentsTableView::mouseMoveEvent(QMouseEvent* event)
{
    QPair<int, int> hover{-1, -1};
    for (const RowBox& box : rowBoxes()) {
        const int rows = box.block < m_model.size() ? int(m_model[box.block].rows.size()) : 0;
        if (box.row >= 0 && box.row < rows && box.rect.contains(event->pos()))
            hover = {box.block, box.row};
    }
    if (hover != m_hover) {
        m_hover = hover;
        update();
    }
}

void QALContentsTableView::leaveEvent(QEvent*)
{
    if (m_hover != qMakePair(-1, -1)) {
        m_hover = {-1, -1};
        update();
    }
}

// ---- second generation ----------------------------------------------------------

QALImageContentPage::QALImageContentPage(int pageIndex, const QALGasSum& gasSum, QALDataController* centre,
                                         QWidget* parent)
    : QALContentsTableView(parent), m_pageIndex(pageIndex), m_gasPageIndex(gasSum.gasPageIndex),
      m_centre(centre ? centre : QALDataController::to())
{
    if (!m_centre)
        return;
    const auto again = [this](const auto&) {
        watchRecords();
        invalidate();
    };
    m_pageWatch.push_back(m_centre->contentsPages.watch(again));
    m_pageWatch.push_back(m_centre->importedDataMap.watch(again));
    m_pageWatch.push_back(m_centre->selectedDataList.orderedList.watch(again));
    const auto repaint = [this](const auto&) { update(); };
    QALConfig::gasLeakageUnit().watch(this, repaint);
    QALConfig::currency().watch(this, repaint);
    QALConfig::currencyList().watch(this, repaint);
    QALConfig::gasPressureUnit().watch(this, repaint);
    watchRecords();
}

QALImageContentPage::~QALImageContentPage() = default;

void QALImageContentPage::watchRecords()
{
    m_recordWatch.clear();
    for (const QString& key : m_centre->selectedDataList.orderedList())
        if (const auto r = m_centre->recordOf(key))
            watchFields(m_recordWatch, this, *r, r->showName, r->assertName, r->assertId, r->doaPeaksList, r->threshold,
                        r->selectedPointIndex, r->multiPoints, r->focusMode, r->focusOutSideShowEnable, r->severity,
                        r->maintenanceRequired, r->phaseType, r->gasType, r->gasLeakage, r->economicLoss,
                        r->co2Emission, r->valveNo, r->valvePressure);
}

QList<QALContentsBlockModel> QALImageContentPage::buildModel() const
{
    return m_centre ? qal_contents::build(*m_centre, m_pageIndex, m_gasPageIndex) : QList<QALContentsBlockModel>{};
}

// ---- first generation -------------------------------------------------------------

QALImageContentPageV0::QALImageContentPageV0(int pageIndex, const QALGasSum& gasSum, QALDataControllerV0* centre,
                                             QWidget* parent)
    : QALContentsTableView(parent), m_pageIndex(pageIndex), m_gasPageIndex(gasSum.gasPageIndex),
      m_centre(centre ? centre : QALDataControllerV0::to())
{
    if (!m_centre)
        return;
    const auto again = [this](const auto&) {
        watchRecords();
        invalidate();
    };
    m_pageWatch.push_back(m_centre->contentsPages.watch(again));
    m_pageWatch.push_back(m_centre->importedDataMap.watch(again));
    m_pageWatch.push_back(m_centre->selectedDataList.orderedList.watch(again));
    const auto repaint = [this](const auto&) { update(); };
    QALConfig::gasLeakageUnit().watch(this, repaint);
    QALConfig::currencyLabel().watch(this, repaint);
    watchRecords();
}

QALImageContentPageV0::~QALImageContentPageV0() = default;

void QALImageContentPageV0::watchRecords()
{
    m_recordWatch.clear();
    for (const QString& key : m_centre->selectedDataList.orderedList())
        if (const auto r = m_centre->recordOf(key))
            watchFields(m_recordWatch, this, *r, r->showName, r->faultSite, r->maxdBSplash, r->severity,
                        r->maintenanceRequired, r->phaseType, r->gasLeakage, r->gasLeakageLevel, r->economicLoss,
                        r->co2Emission);
}

QList<QALContentsBlockModel> QALImageContentPageV0::buildModel() const
{
    return m_centre ? qal_contents::buildV0(*m_centre, m_pageIndex, m_gasPageIndex) : QList<QALContentsBlockModel>{};
}
