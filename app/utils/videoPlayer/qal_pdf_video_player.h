#pragma once

#include "app/app_export.h"
#include "utils/videoPlayer/qal_video_player.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

// The video picture without controls and without audio, for the picture
// capture of an export page. Reports through onLoaded when the picture shows,
// or through onFailed, with the failure text, when the video cannot be shown.
class APP_EXPORT QALPdfVideoPlayerCard : public QWidget {
    Q_OBJECT
public:
    struct Params {
        QString videoPath;
        std::function<void(double)> onLoaded;
        std::function<void(const QString& message)> onFailed;
        double startProgress = 0.0;
        int startFrame = 0;
        QWidget* overlay = nullptr;
        // The measurement the video belongs to, handed to the provider.
        QObject* record = nullptr;
    };

    explicit QALPdfVideoPlayerCard(Params params, QWidget* parent = nullptr);
    ~QALPdfVideoPlayerCard() override;

    QALVideoPlayerData* player() const { return m_player; }
    QALVideoLoadingWidget* loadingWidget() const { return m_loading; }
    // The last error text.
    std::optional<QString> message() const { return m_message; }

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    void received(QALVideoPlayerData* player, const QString& error);

    Params m_params;
    QPointer<QALVideoPlayerData> m_player;
    bool m_acquired = false;
    std::optional<QString> m_message;
    QALVideoLoadingWidget* m_loading = nullptr;
    QALVideoPictureWidget* m_picture = nullptr;
    Observable<double> m_scale{1.0};
};
