#pragma once

#include "app/app_export.h"
#include "utils/qal_observable.h"

#include <QList>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <vector>

class QALDataImageV1;
class QPainter;

// One numbered peak label as drawn.
struct APP_EXPORT QALPeakLabel {
    int number = 0;
    QRectF box;
    QString levelText; // "90.0 dB"
    QString leakText;  // gas scene only
};

// The numbered labels of the reported peaks over a W x H picture, and the
// focus circle in focus mode. Passes every pointer event on.
class APP_EXPORT QALMaxSPLWidget : public QWidget {
    Q_OBJECT
public:
    QALMaxSPLWidget(double width, double height, QALDataImageV1* record, QWidget* parent = nullptr);
    ~QALMaxSPLWidget() override;

    // The labels of the record in a W x H layer.
    static QList<QALPeakLabel> labels(const QALDataImageV1& record, double W, double H);
    static void paintLayer(QPainter& painter, const QRectF& rect, const QALDataImageV1& record);
    QList<QALPeakLabel> labels() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QPointer<QALDataImageV1> m_record;
    std::vector<QALSubscription> m_watch;
};
