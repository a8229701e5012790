#include "network_device/qal_card_grid.h"

#include "utils/theme/qal_theme.h"

#include <QResizeEvent>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QtMath>

#include <climits>
#include <cmath>

QALCardGrid::QALCardGrid(int count, Factory factory, QWidget* parent) :
    QAbstractScrollArea(parent), m_count(qMax(0, count)), m_factory(std::move(factory))
{
    setObjectName(QStringLiteral("QALCardGrid"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    QALTheme::applyScrollbarTheme(this);
}

void QALCardGrid::reset(int count)
{
    for (QWidget* w : std::as_const(m_tiles))
        delete w;
    m_tiles.clear();
    m_count = qMax(0, count);
    layoutCells();
}

double QALCardGrid::cellWidth() const
{
    return qMax(1.0, (viewport()->width() - 2.0 * kGap - (kColumns - 1) * kGap) / kColumns);
}

double QALCardGrid::rowStep() const { return cellWidth() * 13.0 / 16.0 + kGap; }

QRect QALCardGrid::cellRect(int index) const
{
    const double cell = cellWidth();
    const double cellHeight = cell * 13.0 / 16.0;
    const int row = index / kColumns, column = index % kColumns;
    return QRect(qRound(kGap + column * (cell + kGap)), qRound(kGap + row * (cellHeight + kGap)), qFloor(cell),
                 qFloor(cellHeight));
}

qint64 QALCardGrid::contentHeight() const
{
    const qint64 rows = (qint64(m_count) + kColumns - 1) / kColumns;
    return rows == 0 ? 0 : qint64(std::llround(kGap + rows * rowStep()));
}

bool QALCardGrid::updateRange()
{
    const int viewHeight = viewport()->height();
    QScrollBar* bar = verticalScrollBar();
    bar->setPageStep(qMax(1, viewHeight));
    bar->setSingleStep(qMax(1, qRound(rowStep() / 3)));
    const int maximum = int(qBound<qint64>(0, contentHeight() - viewHeight, INT_MAX));
    if (bar->maximum() == maximum)
        return true;
    const int before = bar->value();
    bar->setRange(0, maximum);
    return bar->value() == before;
}

void QALCardGrid::layoutCells()
{
    // A shorter range moved the value, and the move laid out the tiles.
    if (updateRange())
        placeTiles();
}

void QALCardGrid::placeTiles()
{
    const int viewHeight = viewport()->height();
    QScrollBar* bar = verticalScrollBar();
    // Tiles are made as they come into view and kept up to a screen away
    // from it; the others go, so that an album of many thousand files keeps
    // a few screens of tiles. Rows are found with the exact step: a rounded
    // one drifts by a screen within a few thousand rows.
    const int rows = int((qint64(m_count) + kColumns - 1) / kColumns);
    const qint64 top = bar->value();
    const double step = rowStep();
    const int firstRow = int(qBound(0.0, std::floor((top - viewHeight - kGap) / step), double(qMax(0, rows - 1))));
    const int lastRow = int(qBound(-1.0, std::floor((top + 2.0 * viewHeight) / step), double(rows - 1)));
    const int first = firstRow * kColumns, last = qMin(m_count - 1, lastRow * kColumns + kColumns - 1);
    for (auto it = m_tiles.begin(); it != m_tiles.end();) {
        if (it.key() < first || it.key() > last) {
            // Later: the tile may be handling the event that scrolled.
            it.value()->hide();
            it.value()->deleteLater();
            it = m_tiles.erase(it);
        } else {
            ++it;
        }
    }
    const QRect visible(0, 0, viewport()->width(), viewHeight);
    for (int i = first; i <= last; ++i) {
        const QRect cell = cellRect(i).translated(0, int(-top));
        QWidget* tile = m_tiles.value(i);
        if (!tile) {
            if (!isVisible() || !cell.intersects(visible))
                continue;
            tile = m_factory(i, viewport());
            if (!tile)
                continue;
            m_tiles.insert(i, tile);
        }
        tile->setGeometry(cell);
        tile->show();
    }
}

void QALCardGrid::scrollContentsBy(int, int)
{
    // The resize's own moves (a range cut short, the top put back) neither
    // change the place nor make tiles where the view does not stay.
    if (m_resizing)
        return;
    m_topRow = (verticalScrollBar()->value() - kGap) / rowStep();
    layoutCells();
}

void QALCardGrid::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    {
        // A range that shows or hides the bar resizes again, inside this.
        const QScopedValueRollback<bool> resizing(m_resizing, true);
        updateRange();
        QScrollBar* bar = verticalScrollBar();
        const double top = m_topRow < 0 ? 0.0 : kGap + m_topRow * rowStep();
        bar->setValue(int(qBound<double>(bar->minimum(), std::round(top), bar->maximum())));
    }
    placeTiles();
}

void QALCardGrid::showEvent(QShowEvent* event)
{
    QAbstractScrollArea::showEvent(event);
    layoutCells();
}
