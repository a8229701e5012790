#pragma once

#include "app/app_export.h"
#include "utils/qal_observable.h"

#include <QImage>
#include <QPointer>
#include <QRectF>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QALDataImageV0;
class QALVideoBackend;
class QALVideoPlayerCard;
class QALVisibilityWatch;

// The picture card of a first-generation measurement: two read-only values
// above the device's own photo or video. Each pause of the video reads the
// maximum level printed in the paused frame (on a worker) into the record.
// A video's player is held only while the card is in sight: it goes as soon
// as no more than a tenth of the player shows, and is taken again a moment
// after more comes back.
class APP_EXPORT QALAcousticsImagerCardV0 : public QWidget {
    Q_OBJECT
public:
    QALAcousticsImagerCardV0(QALDataImageV0* record, double controlHeight, double rowHeight,
                             QWidget* parent = nullptr);
    ~QALAcousticsImagerCardV0() override;

    using OcrFn = std::function<QString(const QByteArray& rgba, int width, int height, const QRectF& rect)>;
    // Test hook: another recogniser (null: the OCR library).
    static void setOcrForTesting(OcrFn fn);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;
    QSize sizeHint() const override;

    QWidget* toolRow() const { return m_tools; }
    QALVideoPlayerCard* videoCard() const { return m_video; }
    QALVisibilityWatch* visibilityWatch() const { return m_watchSight; }
    // More than this share of the player shown keeps it.
    static constexpr double kShownShare = 0.1;
    // The wait before a player that came back into sight is taken again.
    static constexpr int kComeBackMs = 100;
    QString dynamicText() const;
    QString frequencyText() const;

    // Reads the level from a paused frame; the result arrives later on the
    // event loop. Returns the run's id (0 when nothing was started).
    quint64 readLevel(const QImage& frame);
    quint64 lastApplied() const { return m_applied; }
    // Waits for the runs started so far (tests).
    void waitForOcr();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void onPause(QALVideoBackend* video);
    void sightChanged(double fraction);
    void takePlayer();
    void buildTools();

    QPointer<QALDataImageV0> m_record;
    double m_controlHeight;
    double m_rowHeight;
    QWidget* m_tools = nullptr;
    QWidget* m_picture = nullptr;
    QALVideoPlayerCard* m_video = nullptr;
    QALVisibilityWatch* m_watchSight = nullptr;
    QTimer* m_comeBack = nullptr;
    bool m_seen = false;
    quint64 m_nextOcr = 0;
    quint64 m_applied = 0;
    int m_running = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    std::vector<QALSubscription> m_watch;
};
