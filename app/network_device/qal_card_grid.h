#pragma once

#include "app/app_export.h"

#include <QMap>
#include <QScrollArea>

#include <functional>

// The tile grid of the network dialog: 6 columns of 16:13 cells, 14 apart
// and 14 from the edge. A cell's tile is made only when the cell comes near
// the view and dropped once it is far from it; with no cells the grid shows
// nothing.
class APP_EXPORT QALCardGrid : public QScrollArea {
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
    QRect cellRect(int index) const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void layoutCells();

    int m_count;
    Factory m_factory;
    QWidget* m_canvas;
    QMap<int, QWidget*> m_tiles;
};
