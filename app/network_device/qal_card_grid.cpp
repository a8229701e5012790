#include "network_device/qal_card_grid.h"

#include "utils/theme/qal_theme.h"

#include <QResizeEvent>
#include <QtMath>
#include <QScrollBar>

QALCardGrid::QALCardGrid(int count, Factory factory, QWidget* parent) :
    QScrollArea(parent), m_count(count), m_factory(std::move(factory)), m_canvas(new QWidget)
{
    setObjectName(QStringLiteral("QALCardGrid"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(false);
    setWidget(m_canvas);
    viewport()->setAutoFillBackground(false);
    m_canvas->setAutoFillBackground(false);
    QALTheme::applyScrollbarTheme(this);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { layoutCells(); });
}

void QALCardGrid::reset(int count)
{
    for (QWidget* w : std::as_const(m_tiles))
        delete w;
    m_tiles.clear();
    m_count = count;
    layoutCells();
}

QRect QALCardGrid::cellRect(int index) const
{
    const int width = viewport()->width();
    const double cell = qMax(1.0, (width - 2.0 * kGap - (kColumns - 1) * kGap) / kColumns);
    const double cellHeight = cell * 13.0 / 16.0;
    const int row = index / kColumns, column = index % kColumns;
    return QRect(qRound(kGap + column * (cell + kGap)), qRound(kGap + row * (cellHeight + kGap)), qFloor(cell),
                 qFloor(cellHeight));
}

void QALCardGrid::layoutCells()
{
    const int rows = (m_count + kColumns - 1) / kColumns;
    const int width = viewport()->width();
    const int height = rows == 0 ? 0 : cellRect((rows - 1) * kColumns).bottom() + 1 + kGap;
    m_canvas->resize(width, qMax(height, viewport()->height()));
    // Tiles are made as they come into view and kept up to a screen away
    // from it; the others go, so that an album of many thousand files keeps
    // a few screens of tiles.
    const int top = verticalScrollBar()->value();
    const int margin = viewport()->height();
    const int rowStep = qMax(1, cellRect(kColumns).top() - cellRect(0).top());
    const int firstRow = qMax(0, (top - margin) / rowStep);
    const int lastRow = qMin(rows - 1, (top + viewport()->height() + margin) / rowStep);
    const int first = firstRow * kColumns, last = qMin(m_count - 1, lastRow * kColumns + kColumns - 1);
    for (auto it = m_tiles.begin(); it != m_tiles.end();) {
        if (it.key() < first || it.key() > last || it.key() >= m_count) {
            // Later: the tile may be handling the event that scrolled.
            it.value()->hide();
            it.value()->deleteLater();
            it = m_tiles.erase(it);
        } else {
            ++it;
        }
    }
    const QRect visible(0, top, width, viewport()->height());
    for (int i = first; i <= last; ++i) {
        const QRect cell = cellRect(i);
        QWidget* tile = m_tiles.value(i);
        if (!tile) {
            if (!isVisible() || !cell.intersects(visible))
                continue;
            tile = m_factory(i, m_canvas);
            if (!tile)
                continue;
            m_tiles.insert(i, tile);
        }
        tile->setGeometry(cell);
        tile->show();
    }
}

void QALCardGrid::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    layoutCells();
}

void QALCardGrid::showEvent(QShowEvent* event)
{
    QScrollArea::showEvent(event);
    layoutCells();
}
