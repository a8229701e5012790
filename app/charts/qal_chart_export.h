#pragma once

// The charts of a record drawn off screen, as the report export captures
// them: the same picture models the views paint, computed from the record
// alone on the calling thread (audio slices come from the charts' store
// when a view has read them already).

#include "app/app_export.h"

#include <QImage>
#include <QSize>

class QALDataImageV0;
class QALDataImageV1;

inline constexpr QSize kQALChartExportSize{800, 800};

APP_EXPORT QImage qalRenderFFTChart(QALDataImageV1& record, QSize size = kQALChartExportSize);
APP_EXPORT QImage qalRenderFFTChart(QALDataImageV0& record, QSize size = kQALChartExportSize);
APP_EXPORT QImage qalRenderPRPDChart(QALDataImageV1& record, QSize size = kQALChartExportSize);
APP_EXPORT QImage qalRenderPRPDChart(QALDataImageV0& record, QSize size = kQALChartExportSize);
APP_EXPORT QImage qalRenderSpectrogramChart(QALDataImageV1& record, QSize size = kQALChartExportSize);
APP_EXPORT QImage qalRenderSpectrogramChart(QALDataImageV0& record, QSize size = kQALChartExportSize);
APP_EXPORT QImage qalRenderWaveformChart(QALDataImageV1& record, QSize size = kQALChartExportSize);
APP_EXPORT QImage qalRenderWaveformChart(QALDataImageV0& record, QSize size = kQALChartExportSize);
