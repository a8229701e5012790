#pragma once

#include "app/app_export.h"
#include "utils/qal_observable.h"
#include "utils/videoPlayer/qal_video_player_data.h"

#include <QPointer>
#include <QSlider>
#include <QTimer>
#include <QWidget>

#include <optional>

class QALText;
class QToolButton;

// The text a card shows for a failed player.
APP_EXPORT QString qalVideoErrorMessage(const std::optional<QString>& error);

// A 16:9 box with a spinner while a player loads; after it failed, the
// message alone.
class APP_EXPORT QALVideoLoadingWidget : public QWidget {
    Q_OBJECT
public:
    QALVideoLoadingWidget(int size, const QString& message, QWidget* parent = nullptr);
    // The player failed: the spinner stops and `message` says so.
    void showFailure(const QString& message);
    QString message() const { return m_message; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    int m_size;
    QString m_message;
    QALText* m_text;
    QTimer m_spin;
    int m_step = 0;
    bool m_failed = false;
};

// The current frame of a video, scaled about its centre by an observable
// factor. Frames are painted by us, so the picture can be drawn into any
// page or image.
class APP_EXPORT QALVideoPictureWidget : public QWidget {
    Q_OBJECT
public:
    QALVideoPictureWidget(QALVideoBackend* video, Observable<double>* scale, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QPointer<QALVideoBackend> m_video;
    Observable<double>* m_scale;
};

// Where the arrow keys and the end of a drag move video and audio. The audio
// follows on its own timeline: the offset plus the video target, within the
// file.
struct QALVideoSeekTargets {
    QALTimeSpan video;
    QALTimeSpan audio;
};
APP_EXPORT QALVideoSeekTargets qalDragEndTargets(QALTimeSpan duration, QALTimeSpan audioOffset,
                                                 QALTimeSpan audioDuration, double value);
// None when the key moves nothing (not an arrow, or already at that end).
APP_EXPORT std::optional<QALVideoSeekTargets> qalArrowTargets(int key, QALTimeSpan position, QALTimeSpan duration,
                                                              QALTimeSpan audioOffset, QALTimeSpan audioDuration);

// A measurement video with its audio inside a report card: the picture with
// an overlay, a control band (play, times, seek) and arrow-key steps. The
// card acquires its player when created (unless told to wait) and releases
// it when destroyed; in between it may let the player go and take it again.
class APP_EXPORT QALVideoPlayerCard : public QWidget {
    Q_OBJECT
public:
    struct Params {
        QString videoPath;
        QString audioPath;
        QALVideoPlayerData::OnProgress onProgress;
        double startProgress = 0.0;
        int startFrame = 0;
        // Shown on top of the picture at its size; the card takes it over.
        QWidget* overlay = nullptr;
        Observable<double>* videoScale = nullptr;
        // The measurement the video belongs to, handed to the provider.
        QObject* record = nullptr;
        QALVideoPlayerData::OnPause onPause;
        // The card waits for acquirePlayer() before it asks for a player.
        bool acquireLater = false;
    };

    static constexpr int arrowStepMs = 200;
    // The control band below the picture: 10 px margins around a 24 px row.
    static constexpr int bandHeight = 44;

    explicit QALVideoPlayerCard(Params params, QWidget* parent = nullptr);
    ~QALVideoPlayerCard() override;

    QALVideoPlayerData* player() const { return m_player; }
    // Asks for the player, unless the card holds it or has asked already.
    void acquirePlayer();
    // Where a player asked for from now on starts.
    void setStart(double progress, int frame)
    {
        m_params.startProgress = progress;
        m_params.startFrame = frame;
    }
    // Gives the player back and shows the loading box; a player that no
    // other view uses then is disposed at once, not after the idle delay.
    void releasePlayer();
    // The card holds a player or waits for one.
    bool wantsPlayer() const { return m_wanted; }
    // The loading box while there is no player view.
    QALVideoLoadingWidget* loadingWidget() const { return m_loading; }

    void togglePlay();
    void sliderMoving(double value);
    void sliderMoveEnded(double value);
    // True when the key was an arrow that the card acted on.
    bool handleKey(int key);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent*) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void received(QALVideoPlayerData* player, const QString& error);
    void buildPlayerView();
    void dropPlayerView();
    void refreshTimes();
    void layoutChildren();

    Params m_params;
    QPointer<QALVideoPlayerData> m_player;
    bool m_acquired = false;
    bool m_wanted = false;
    // Counts the requests, so that an answer to one given up is handed back.
    quint64 m_request = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    Observable<double> m_ownScale{1.0};

    QALVideoLoadingWidget* m_loading = nullptr;
    QWidget* m_view = nullptr;
    QALVideoPictureWidget* m_picture = nullptr;
    QWidget* m_band = nullptr;
    QToolButton* m_play = nullptr;
    QALText* m_position = nullptr;
    QALText* m_slash = nullptr;
    QALText* m_duration = nullptr;
    QSlider* m_slider = nullptr;
    bool m_dragging = false;
};
