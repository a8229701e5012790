#pragma once

#include "app/app_export.h"
#include "devices/imager/painter/qal_image_infrared_form_widget.h"
#include "utils/videoPlayer/qal_media_backend.h"
#include "utils/videoPlayer/qal_video_player_data.h"

#include <QPointer>
#include <QString>
#include <QWidget>

class QALDataImageV1;
class QALVideoPlayerProvider;
class QALInfraredVideoView;
class QAbstractButton;
class QSlider;
class QLabel;

// The infrared video of a record with the spots and areas of the photo form.
// Temperatures belong to one frame of the temperature file per whole second:
// pausing and the slider snap to whole seconds, and each paused position
// writes the shown frame as "ir_cut.jpg", loads the temperatures of that
// second and recomputes every spot and area.
class APP_EXPORT QALVideoInfraredFormWidget : public QWidget {
    Q_OBJECT
public:
    QALVideoInfraredFormWidget(const QString& videoPath, QALDataImageV1* record, int width,
                               QALVideoPlayerProvider* provider = nullptr, QWidget* parent = nullptr);
    ~QALVideoInfraredFormWidget() override;

    // The duration rounded up to a whole second; parts of a millisecond ignored.
    static QALTimeSpan roundUpToNearestSecond(QALTimeSpan t);
    // Where a pause or a slider move lands: the next whole second, never past
    // the last whole second of the video.
    static QALTimeSpan snapTarget(QALTimeSpan t, QALTimeSpan duration);
    // The second whose temperatures belong to the position.
    static int secondOf(QALTimeSpan position);

    // The picture with its overlays, where spots and areas are edited.
    QALImageInfraredFormWidget* view() const;
    QAbstractButton* playButton() const { return m_play; }
    QSlider* slider() const { return m_slider; }
    QString timeText() const;
    QString messageText() const;
    bool hasPlayer() const { return m_player != nullptr; }
    bool temperaturesReady() const { return m_ready; }
    bool isPlaying() const { return m_playing; }
    QALTimeSpan position() const { return m_position; }
    // The loaded second, -1 before the first load.
    int loadedSecond() const { return m_loadedSecond; }
    QString cutPath() const;

    void togglePlay();
    void sliderMoved(int value);
    // Recomputes every temperature from the loaded frame.
    void refreshTemperature();

private:
    void onProgress(double progress);
    void syncState();
    void loadShownSecond(int sequence);
    bool screenShotToFile();
    bool writeThumbnail();
    void showMessage(const QString& text);

    QString m_videoPath;
    QPointer<QALDataImageV1> m_record;
    QALVideoPlayerProvider* m_provider = nullptr;
    QPointer<QALVideoPlayerData> m_player;
    QALInfraredVideoView* m_view = nullptr;
    QAbstractButton* m_play = nullptr;
    QSlider* m_slider = nullptr;
    QLabel* m_time = nullptr;
    QLabel* m_message = nullptr;
    QString m_messageSource; // the message's source text
    bool m_ready = true;
    bool m_playing = false;
    QALTimeSpan m_position{0};
    QALTimeSpan m_duration{std::chrono::seconds(1)};
    int m_sequence = 0;
    int m_loadedSecond = -1;
};
