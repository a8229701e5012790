#pragma once

#include "app/app_export.h"
#include "utils/qal_awake_bound.h"
#include "utils/qal_observable.h"
#include "utils/videoPlayer/qal_media_backend.h"

#include <QWidget>

#include <memory>

class QALIconButton;
class QALSliderWidget;
class QALText;

// One audio file in a 40 px line: play/pause, "mm:ss / mm:ss" and a seek
// slider. Each line owns its own player, which opens on the first press of
// play: building a page touches no media system. The length shown before
// that comes from the file's header, read off the window's thread. A press
// that finds no sound output, or a sound system that does not answer, tells
// the user so in words.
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
    QALText* timeLabel() const { return m_text; }

    // What the user is told when a press cannot play (source texts, shown
    // translated).
    static const QString noOutputText;
    static const QString noAnswerText;
    static const QString cannotPlayText;
    // Longest wait for the sound system after a press, counted while the
    // window's thread was free: a first start builds the media system's
    // caches, which takes seconds.
    static constexpr int answerTimeoutMs = 15000;
    void setAnswerTimeout(std::chrono::milliseconds bound) { m_answerTimeout = bound; }
    QALSliderWidget* slider() const { return m_slider; }

    // Slider value 0..100 of a position, in milliseconds; 0 while the length
    // is unknown.
    static int valueOf(QALTimeSpan position, QALTimeSpan duration);
    static QALTimeSpan targetOf(QALTimeSpan duration, double value);

private:
    void refresh();
    void seekTo(double value);
    void play();
    // The press could not play: the user is told, the next press tries again.
    void refuse(const QString& text);

    QString m_filePath;
    std::unique_ptr<QALAudioBackend> m_player;
    QALIconButton* m_button = nullptr;
    QALText* m_text = nullptr;
    QALSliderWidget* m_slider = nullptr;
    bool m_dragging = false;
    int m_soughtStep = -1; // the slider step of the last seek of this drag
    bool m_durationFromPlayer = false;
    // The sound output was found usable once; asked again until it is.
    bool m_outputFound = false;
    // A press waits for the sound system (the output's answer, then the
    // player's start); its serial tells a late answer from the current one.
    bool m_waiting = false;
    // Play was pressed and neither a pause nor the end came since.
    bool m_playAsked = false;
    int m_pressSerial = 0;
    std::chrono::milliseconds m_answerTimeout{answerTimeoutMs};
    QALAwakeBound m_answerBound;
};
