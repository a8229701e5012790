#pragma once

#include "app/app_export.h"
#include "utils/qal_observable.h"
#include "utils/videoPlayer/qal_media_backend.h"

#include <QSlider>
#include <QWidget>

#include <memory>

class QALText;
class QToolButton;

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
    // The thumb follows a drag; the player seeks when it is let go.
    void sliderMoving(double value);
    void sliderReleased(double value);

    // Slider value 0..100 of a position, in milliseconds; 0 while the length
    // is unknown.
    static int valueOf(QALTimeSpan position, QALTimeSpan duration);
    static QALTimeSpan targetOf(QALTimeSpan duration, double value);

private:
    void refresh();

    QString m_filePath;
    std::unique_ptr<QALAudioBackend> m_player;
    QToolButton* m_button = nullptr;
    QALText* m_text = nullptr;
    QSlider* m_slider = nullptr;
    bool m_dragging = false;
};
