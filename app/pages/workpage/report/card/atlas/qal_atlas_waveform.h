/*
 * Reads a slice of the record's audio through a loader and paints it, with one template serving
 * both record types. Every watched change goes through refresh, which derives a request from the
 * record, hands it to the loader and marks the picture stale. The loader's callback marks it stale
 * again, and buildPicture combines the newest request with the last samples received. The concrete
 * classes carry Q_OBJECT, which a class template cannot.
 */
#pragma once

#include "charts/qal_waveform_chart.h"
#include "devices/imager/data/qal_data_image_v1.h"
#include "devices/imager/data/v0/qal_data_image_v0.h"
#include "pages/workpage/report/card/atlas/qal_chart_duration_menu.h"
#include "pages/workpage/report/card/atlas/qal_chart_widget.h"
#include "utils/qal_logger.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPointer>

#include <type_traits>

// The waveform chart over a record, read from its audio on a worker. A
// second-generation chart follows the scene, the mains frequency and, in the
// power scene, the duration mode (its right-click menu); a first-generation
// one shows one second at the play position.
template <class Record>
class QALWaveFormAtlasT : public QALChartWidget {
public:
    // Settles at compile time which fields are watched and whether a right click opens a menu.
    static constexpr bool kFirstGeneration = std::is_same_v<Record, QALDataImageV0>;

    explicit QALWaveFormAtlasT(Record& record, QWidget* parent = nullptr)
        : QALChartWidget(parent), m_record(&record), m_loader(this, &qalReadAudioSlice, [this] { invalidate(); })
    {
        auto onChange = [this](const auto&) { refresh(); };
        // The branch not taken is never instantiated, so a first-generation record need not have
        // the fields named only in the other one.
        if constexpr (kFirstGeneration) {
            record.playProgressValue.watch(this, onChange);
            record.cardMode.watch(this, onChange);
        } else {
            record.scenarioMode.watch(this, onChange);
            record.cardMode.watch(this, onChange);
            record.playProgressValue.watch(this, onChange);
            record.powerACFrequency.watch(this, onChange);
            QALWaveformChart::waveDurationMode().watch(this, onChange);
        }
        // Asks for the first slice without waiting for a field to change.
        refresh();
    }

    bool isLoading() const { return m_loader.isRunning(); }
    void waitForLoaded()
    {
        // Handling the posted events may start another request, so the state is tested again after
        // each round.
        while (m_loader.isRunning()) {
            m_loader.waitForFinished();
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }

protected:
    QALChartPicture buildPicture(QSize size) override
    {
        QALWaveformInput in;
        in.sampleRate = qalAcquisitionCardSamplesInfo(m_request.card).sampleRate;
        in.durationMs = m_request.durationMs;
        in.firstGeneration = kFirstGeneration;
        // Until the new slice arrives these are the samples of an earlier request, drawn with the
        // new rate and duration and marked as pending below.
        if (m_loader.value())
            in.samples = *m_loader.value();
        in.pending = !m_loader.isCurrent();
        if (m_loader.isCurrent()) {
            if (in.samples.isEmpty())
                QALLoggerManager::debug(QStringLiteral("计算waveform中"));
            else if (!kFirstGeneration && in.samples.size() == 1)
                QALLoggerManager::debug(QStringLiteral("采样点数过少: duration=") +
                                        QALWaveformChart::durationText(std::chrono::milliseconds(m_request.durationMs)) +
                                        QStringLiteral(", 点数=") + QString::number(in.samples.size()));
        }
        return QALWaveformChart::picture(in, size);
    }

    void mousePressEvent(QMouseEvent* event) override
    {
        if constexpr (!kFirstGeneration) {
            if (event->button() == Qt::RightButton && m_record &&
                m_record->scenarioMode() == QALScenarioSceneModeType::power) {
                const int chosen =
                    qalExecDurationMenu(this, event->globalPos(), QALWaveformChart::waveDurationMode().get(), 24);
                // Mode 0 is a valid choice, so only the -1 of a dismissed menu is ignored. Setting
                // the mode runs refresh through the watcher.
                if (chosen >= 0)
                    QALWaveformChart::waveDurationMode().set(chosen);
                return;
            }
        }
        QALChartWidget::mousePressEvent(event);
    }

private:
    void refresh()
    {
        // With the record destroyed, the last request and samples stay on screen.
        if (!m_record)
            return;
        m_request = QALWaveformChart::sliceRequest(*m_record);
        m_loader.request(m_request);
        invalidate();
    }

    QPointer<Record> m_record;
    QALAudioSliceRequest m_request;
    QALChartSliceLoader<QVector<float>> m_loader;
};

class APP_EXPORT QALWaveFormAtlas : public QALWaveFormAtlasT<QALDataImageV1> {
    Q_OBJECT
public:
    using QALWaveFormAtlasT::QALWaveFormAtlasT;
};

class APP_EXPORT QALWaveFormAtlasV0 : public QALWaveFormAtlasT<QALDataImageV0> {
    Q_OBJECT
public:
    using QALWaveFormAtlasT::QALWaveFormAtlasT;
};
