#pragma once

#include "app/app_export.h"

#include <QAbstractScrollArea>
#include <QMap>

#include <functional>

// The tile grid of the network dialog: 6 columns of 16:13 cells, 14 apart
// and 14 from the edge. A cell's tile is made only when the cell comes near
// the view and dropped once it is far from it; with no cells the grid shows
// nothing. The grid is virtual: tiles sit in the viewport at their place
// less the scroll offset, so an album of any length needs no widget as tall
// as its rows (Qt caps a widget's height at 16777215).
class APP_EXPORT QALCardGrid : public QAbstractScrollArea {
    Q_OBJECT
public:
    using Factory = std::function<QWidget*(int index, QWidget* parent)>;
    static constexpr int kColumns = 6;
    static constexpr int kGap = 14;

    QALCardGrid(int count, Factory factory, QWidget* parent = nullptr);

    // Starts again with `count` cells (the tiles made so far are dropped).
    void reset(int count);
    int count() const { return m_count; }
    // Tiles alive, by index.
    QWidget* tile(int index) const { return m_tiles.value(index); }
    int madeTiles() const { return m_tiles.size(); }
    // A cell in the grid's own coordinates (0 at the top of the first row).
    QRect cellRect(int index) const;
    // The height of all rows with their gaps.
    qint64 contentHeight() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    double cellWidth() const;
    double rowStep() const;
    void layoutCells();
    // Sets the bar's steps and range for the view's size; false when that
    // moved the bar.
    bool updateRange();
    void placeTiles();

    int m_count;
    // Where the view's top lies, in rows from the top of the first row (2.5:
    // half way down the third row; below zero: the top of the grid). A
    // resize changes the rows' height and keeps this, so the photos in view
    // stay in view.
    double m_topRow = -1;
    bool m_resizing = false;
    Factory m_factory;
    QMap<int, QWidget*> m_tiles;
};
