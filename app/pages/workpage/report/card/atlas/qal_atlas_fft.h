/*
 * Gives both record types one chart through a template whose code differs only in the record it
 * reads. The watchers only mark the cached picture stale; buildPicture reads the record afresh
 * when the base class next needs a picture. The two concrete classes exist because Q_OBJECT does
 * not work in a class template.
 */
#pragma once

#include "charts/qal_fft_chart.h"
#include "devices/imager/data/qal_data_image_v1.h"
#include "devices/imager/data/v0/qal_data_image_v0.h"
#include "pages/workpage/report/card/atlas/qal_chart_widget.h"
#include "utils/qal_logger.h"

#include <QPointer>

// The FFT chart over a record of either generation: redrawn when its spectra
// or card mode change.
template <class Record>
class QALFFTWidgetT : public QALChartWidget {
public:
    explicit QALFFTWidgetT(Record& record, QWidget* parent = nullptr) : QALChartWidget(parent), m_record(&record)
    {
        record.fftDataList.watch(this, [this](const auto&) { invalidate(); });
        record.cardMode.watch(this, [this](const auto&) { invalidate(); });
    }

protected:
    QALChartPicture buildPicture(QSize size) override
    {
        QALLoggerManager::debug(QStringLiteral("FFT图谱重绘制"));
        if (!m_record)
            return QALFFTChart::picture({}, {size});
        const QALFFTInput in = QALFFTChart::input(*m_record);
        if (in.spectrum.isEmpty())
            QALLoggerManager::debug(QStringLiteral("计算FFT中"));
        return QALFFTChart::picture(in, {size});
    }

private:
    // Turns null when the record is destroyed, so a later repaint does not read a dead object.
    QPointer<Record> m_record;
};

class APP_EXPORT QALFFTWidget : public QALFFTWidgetT<QALDataImageV1> {
    Q_OBJECT
public:
    using QALFFTWidgetT::QALFFTWidgetT;
};

class APP_EXPORT QALFFTWidgetV0 : public QALFFTWidgetT<QALDataImageV0> {
    Q_OBJECT
public:
    using QALFFTWidgetT::QALFFTWidgetT;
};
