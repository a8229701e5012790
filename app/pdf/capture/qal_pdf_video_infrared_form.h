#pragma once

#include "app/app_export.h"
#include "utils/qal_observable.h"
#include "utils/videoPlayer/qal_media_backend.h"

#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class IQALCachedVideoPlayer;
class QALDataImageV1;
class QALDataInfraredArea;
class QALDataInfraredSp;

// One still frame of a record's infrared video with its spots, areas and the
// global extremes, for the export capture. Opens the video at the saved
// position and reports ready once it shows its frame with its marks; also
// when the video cannot be opened. The marks' temperatures are the screen's,
// of the second the screen shows: only when no view has loaded that second
// does the form write that frame to "ir_cut.jpg" (from which the temperatures
// of a header-only frame are estimated), load its temperatures and recompute
// the marks. The frame and its marks are drawn by the screen's own infrared
// form, so the report shows what the screen shows.
class APP_EXPORT QALPdfVideoInfraredFormWidget : public QWidget {
    Q_OBJECT
public:
    QALPdfVideoInfraredFormWidget(const QString& videoPath, QALDataImageV1* dataImageV1,
                                  std::function<void()> callBack, QWidget* parent = nullptr);
    ~QALPdfVideoInfraredFormWidget() override;

    // How the form gets its player; the data controller's cache unless
    // replaced (tests). The answer may come later; null: no player.
    using PlayerSource = std::function<void(const QString& videoPath, QALDataImageV1* record, double start,
                                            std::function<void(std::shared_ptr<IQALCachedVideoPlayer>)> done)>;
    static PlayerSource& playerSource();
    // The player of the form for `videoPath`, opened now and held until the
    // answer is dropped, so that the form finds it ready.
    static std::function<std::shared_ptr<void>()> warm(const QString& videoPath, QALDataImageV1& record);

    const QString& videoPath() const { return m_videoPath; }
    QALVideoBackend* videoController() const { return m_video; }
    Observable<int> startFrame{0};

    void _initVideoPlayer();
    // Writes the shown frame to "ir_cut.jpg" at the record's frame size.
    bool _screenShotToFile();
    void _refreshTemperature();
    void updateSpTemperature(QALDataInfraredSp& spot);
    void updateAreaTemperature(QALDataInfraredArea& area);
    // Screen positions of an area's extremes after the quarter turn.
    static void calLocation(QALDataInfraredArea& area, int W, int H, double width, double height);
    // The temperature frame shown at `progress` of a video `durationUs` long:
    // the second the screen shows there.
    static int temperatureFrameOf(long long durationUs, double progress);
    // Drawn height of a frame W x H turned a quarter turn into `width`.
    static double drawnHeight(int W, int H, double width);
    // The record's video `frame` turned a quarter turn with its marks, drawn
    // `width` wide as the screen's infrared form draws it; the values are
    // shown unless the video plays.
    static QImage drawnFrame(QALDataImageV1& record, const QImage& frame, int width, bool playing);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void ready();
    // `step` once the video shows a frame, at the latest after `maxMs`.
    void whenFrameShown(int maxMs, std::function<void()> step);

    QString m_videoPath;
    QPointer<QALDataImageV1> m_record;
    std::function<void()> m_callBack;
    std::shared_ptr<IQALCachedVideoPlayer> m_player;
    QPointer<QALVideoBackend> m_video;
    bool m_called = false;
};
