#pragma once

#include "app/app_export.h"
#include "utils/qal_observable.h"

#include <QPointer>
#include <QWidget>

#include <optional>
#include <vector>

class QALDataImageV1;

// The rendered energy picture stretched over the layer (or the given size)
// and scaled about its centre by the display scale of the image scale.
class APP_EXPORT QALNeoImageWidget : public QWidget {
    Q_OBJECT
public:
    explicit QALNeoImageWidget(QALDataImageV1* record, std::optional<double> width = {},
                               std::optional<double> height = {}, QWidget* parent = nullptr);
    ~QALNeoImageWidget() override;

    // Draws the layer into `painter` over `rect` (the export draws it off
    // screen the same way).
    static void paintLayer(class QPainter& painter, const QRectF& rect, const QALDataImageV1& record);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QPointer<QALDataImageV1> m_record;
    std::vector<QALSubscription> m_watch;
};
