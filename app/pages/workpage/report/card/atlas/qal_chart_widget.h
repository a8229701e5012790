#pragma once

#include "app/app_export.h"
#include "charts/qal_chart_picture.h"

#include <QWidget>

// A thin view over a chart's picture model: the subclass computes the model
// for the widget's size; this class keeps it until the size or the data
// change and paints it.
class APP_EXPORT QALChartWidget : public QWidget {
    Q_OBJECT
public:
    explicit QALChartWidget(QWidget* parent = nullptr);

    // The model for the current size, computed when out of date.
    const QALChartPicture& picture();

protected:
    virtual QALChartPicture buildPicture(QSize size) = 0;
    // The data changed: compute the model again and repaint.
    void invalidate();

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QALChartPicture m_picture;
    bool m_dirty = true;
};
