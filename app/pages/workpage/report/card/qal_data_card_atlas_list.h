#pragma once

#include "app/app_export.h"
#include "pages/workpage/report/card/atlas/qal_atlas_fft.h"
#include "pages/workpage/report/card/atlas/qal_atlas_prpd.h"
#include "pages/workpage/report/card/atlas/qal_atlas_spectrogram.h"
#include "pages/workpage/report/card/atlas/qal_atlas_spectrogram_v0.h"
#include "pages/workpage/report/card/atlas/qal_atlas_waveform.h"
#include "pages/workpage/report/card/qal_atlas_choice.h"
#include "pages/workpage/report/card/qal_new_chart_card.h"

#include <QWidget>

#include <functional>
#include <memory>

class QALMarkFormWidget;
class QVBoxLayout;

// A tile of the chart list: white, rounded, the content across its width
// and a delete icon at the top right.
class APP_EXPORT QALAtlasCardBox : public QWidget {
    Q_OBJECT
public:
    QALAtlasCardBox(QWidget* content, std::function<void()> onDelete, bool showDelete = true, int height = 324,
                    QWidget* parent = nullptr);
    QWidget* content() const { return m_content; }
    QWidget* deleteIcon() const { return m_delete; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* m_content;
    QWidget* m_delete = nullptr;
};

// The tile of a mark photo (also used without the icon by the valve page).
class APP_EXPORT QALAtlasImageCardBox : public QALAtlasCardBox {
    Q_OBJECT
public:
    QALAtlasImageCardBox(QALMarkFormWidget* photo, std::function<void()> onDelete, bool showDelete = true,
                         int height = 324, QWidget* parent = nullptr);
};

// The charts and mark photos chosen for a record, at most three, closed by
// the add-chart tile while there is room. Rebuilds when a flag changes.
class APP_EXPORT QALAtlasListCardBase : public QWidget {
    Q_OBJECT
public:
    // The tiles shown: flag indexes and QALAtlasState::addTile.
    QList<int> tiles() const { return m_tiles; }
    QList<QALAtlasCardBox*> boxes() const;

protected:
    QALAtlasListCardBase(std::unique_ptr<QALAtlasRecord> record, int padding, QWidget* parent);
    virtual QWidget* chart(int index) = 0;
    virtual QWidget* addTile() = 0;
    void build();

private:
    void scheduleBuild();

    std::unique_ptr<QALAtlasRecord> m_record;
    QVBoxLayout* m_column;
    QList<int> m_tiles;
    bool m_pending = false;
};

// The list card of one generation: its record, its four charts in flag
// order and its add-chart tile.
template <class Record, class Waveform, class Spectrogram, class FFT, class PRPD, class AddTile>
class QALAtlasListCardT : public QALAtlasListCardBase {
public:
    explicit QALAtlasListCardT(Record& record, int padding = 20, QWidget* parent = nullptr) :
        QALAtlasListCardBase(std::make_unique<QALAtlasRecord>(record), padding, parent), m_r(record)
    {
        build();
    }

protected:
    QWidget* chart(int index) override
    {
        switch (index) {
        case 0:
            return new Waveform(m_r);
        case 1:
            return new Spectrogram(m_r);
        case 2:
            return new FFT(m_r);
        default:
            return new PRPD(m_r);
        }
    }
    QWidget* addTile() override { return new AddTile(m_r); }

private:
    Record& m_r;
};

class APP_EXPORT QALAtlasListCard
    : public QALAtlasListCardT<QALDataImageV1, QALWaveFormAtlas, QALSpectrogramWidget, QALFFTWidget, QALPRPDWidget,
                               QALNewAddAtlasCard> {
    Q_OBJECT
public:
    using QALAtlasListCardT::QALAtlasListCardT;
};

class APP_EXPORT QALAtlasListCardV0
    : public QALAtlasListCardT<QALDataImageV0, QALWaveFormAtlasV0, QALSpectrogramWidgetV0, QALFFTWidgetV0,
                               QALPRPDWidgetV0, QALNewAddAtlasCardV0> {
    Q_OBJECT
public:
    using QALAtlasListCardT::QALAtlasListCardT;
};

// The chart list card of a record (either generation).
APP_EXPORT QWidget* qalMakeChartListCard(QALBaseData* record, bool firstGeneration);
