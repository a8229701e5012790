#pragma once

#include "app/app_export.h"
#include "utils/qal_observable.h"
#include "utils/videoPlayer/qal_media_backend.h"

#include <QWidget>

#include <memory>

class QALIconButton;
class QALSliderWidget;
class QALText;

// One audio file in a 40 px line: play/pause, "mm:ss / mm:ss" and a seek
// slider. Each line owns its own player.
class APP_EXPORT QALAudioPlayer : public QWidget {
    Q_OBJECT
public:
    QALAudioPlayer(const QString& filePath, int height, double width, QWidget* parent = nullptr);
    ~QALAudioPlayer() override;

    Observable<QALTimeSpan> duration{QALTimeSpan(0)};
    Observable<QALTimeSpan> position{QALTimeSpan(0)};
    Observable<QALAudioPlayerState> state{QALAudioPlayerState::stopped};

    QALAudioBackend* audioPlayer() const { return m_player.get(); }
    QString timeText() const;
    int sliderValue() const;

    void togglePlay();
    // The player follows the thumb while it is dragged, one seek per step
    // of the slider's 0..100 scale.
    void sliderMoving(double value);
    void sliderReleased(double value);

    QALIconButton* playButton() const { return m_button; }
    QALSliderWidget* slider() const { return m_slider; }

    // Slider value 0..100 of a position, in milliseconds; 0 while the length
    // is unknown.
    static int valueOf(QALTimeSpan position, QALTimeSpan duration);
    static QALTimeSpan targetOf(QALTimeSpan duration, double value);

private:
    void refresh();
    void seekTo(double value);

    QString m_filePath;
    std::unique_ptr<QALAudioBackend> m_player;
    QALIconButton* m_button = nullptr;
    QALText* m_text = nullptr;
    QALSliderWidget* m_slider = nullptr;
    bool m_dragging = false;
    int m_soughtStep = -1; // the slider step of the last seek of this drag
};
