#pragma once

#include "app/app_export.h"
#include "pdf/capture/qal_pdf_capture_list.h"
#include "utils/qal_awake_bound.h"
#include "utils/videoPlayer/qal_pdf_video_player.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

class QALBaseData;
class QALCapturePage;
class QALVideoBackend;

// One picture of the export: the file it goes to and how its drawn area is
// made. `make` builds the area when the item comes on screen and arranges
// its own trigger (a card's call-back, a loaded video...), which ends in
// saveToFile or _saveFile with the item's key.
struct APP_EXPORT QALCaptureItem {
    QString key;
    QString name;
    // The record's folder of export pictures in the work directory.
    QString dataDir;
    QALCaptureKind kind = QALCaptureKind::cloud;
    QPointer<QALBaseData> record;
    std::shared_ptr<QObject> hold;
    std::function<QWidget*(QALCapturePage& page, const QALCaptureItem& item)> make;
    // Starts, while the items before it are captured, what this item will
    // wait for (its video player); the answer holds it until the item has
    // taken it. Unset for an item that waits for nothing.
    std::function<std::shared_ptr<void>()> warm;

    QString path() const;
};

// The capture machinery shared by both device generations: one item on
// screen at a time, each captured with QWidget::render at one image pixel
// per layout pixel (whatever the screen), written through a temporary file;
// the progress moves 0..20; after the last item the report builder starts.
//
// An item that fails (a video or photo that cannot be read, a capture that
// cannot be written) is given up at once, and one whose trigger never comes
// after itemTimeoutMs() (counted while the window's thread was free: a window
// held by a long render is no silence of the item); either is logged, its old file removed, and named at
// the end of the export, which always reaches the builder. A target that
// cannot be written ends the export before anything is captured. Destroying
// the page (the dialog's group removed) stops the export without starting
// the builder.
class APP_EXPORT QALCapturePage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 750;
    static constexpr int kHeight = 436;

    // Upper bounds of the triggers' waits for a frame; a frame that is there
    // is captured at once. The other fields are kept for callers that set
    // them: the render and the temperatures are ready when they return.
    struct Timings {
        // A video's frame that did not come with its load is sought again
        // and waited for this long.
        int videoFrameMs = 10000;
        int videoRenderMs = 1500;
        int infraredReadyMs = 1000;
        int infraredFrameMs = 500;
        int infraredTemperatureMs = 100;
    };
    static Timings& timings();
    static int& itemTimeoutMs();

    explicit QALCapturePage(QWidget* parent = nullptr);
    ~QALCapturePage() override;

    // Builds the list and puts the first item on screen (queued).
    void start();
    // What runs after the last capture; the generation's report builder
    // unless replaced.
    void setFinish(std::function<void()> finish) { m_finish = std::move(finish); }

    const QList<QALCaptureItem>& items() const { return m_items; }
    int currentIndex() const { return m_index; }
    QWidget* currentArea() const { return m_current; }
    bool isFinished() const { return m_finished; }
    // Keys of items given up on (no file written).
    const QSet<QString>& skipped() const { return m_skipped; }
    // Files of the items given up on, in list order.
    QStringList failedCaptures() const;

    // ---- used by the items ----
    // The capturable area of `key` while its item is on screen.
    void registerArea(const QString& key, QWidget* area);
    QWidget* areaOf(const QString& key) const;
    // Creates the record's folder of export pictures, then captures
    // `name`.png there.
    void saveToFile(QALBaseData* record, const QString& key, const QString& name);
    void _saveFile(const QString& key, const QString& path);
    void updateProgress();
    // Gives the item of `key` up at once: its trigger cannot come (`why`
    // says what failed). Nothing when it is no longer the current item.
    void failItem(const QString& key, const QString& why);
    // Runs `step` after `ms` unless the item of `key` is gone by then.
    void after(const QString& key, int ms, std::function<void()> step);
    // Runs `step` once `video` shows a frame (on the next turn of the event
    // loop when it does already, or when there is no video); a frame not yet
    // there is sought again and waited for at most `maxMs`, then the item is
    // given up. Nothing when the item of `key` is gone by then. The pauses of
    // the triggers are upper bounds: the capture waits for what it needs, not
    // for the clock.
    void whenFrameShown(const QString& key, QALVideoBackend* video, int maxMs, std::function<void()> step);
    // True while the item of `key` is the one on screen.
    bool isCurrent(const QString& key) const;

    // An item of `kind` for `record`, captured into the record's folder of
    // export pictures; `make` still to be set.
    static QALCaptureItem itemFor(QALCaptureKind kind, QALBaseData& record, std::shared_ptr<QObject> hold);
    // The record's folder of export pictures in the work directory.
    static QString captureDirOf(const QALBaseData& record);

    // ---- areas shared by both generations ----
    // A "cloud" video: a box of the page's size holding the 16:9 player card
    // of `params`; `loaded` runs on the next turn after its video has loaded
    // (an open player reports loaded while the card is made).
    QWidget* videoCloud(const QALCaptureItem& item, QALPdfVideoPlayerCard::Params params,
                        std::function<void(QALPdfVideoPlayerCard& card)> loaded);
    // The warm-up of a "cloud" video's player: the player the card of
    // `params` will ask for, opened now and held until the answer is dropped.
    static std::function<std::shared_ptr<void>()> warmVideo(const QALPdfVideoPlayerCard::Params& params);
    // A chart card at its capture size, registered as the item's area.
    QWidget* chartArea(const QALCaptureItem& item, QWidget* card);
    // The call-back of a chart card: its picture saved under its name.
    std::function<void(QALBaseData* record, const QString& key, const QString& name)> saveCallBack();

    // ---- capture helpers ----
    // The area at its logical size, device pixel ratio 1, off screen too.
    static QImage captureArea(QWidget* area);
    // PNG through a temporary file beside the target.
    static bool writeImage(const QImage& image, const QString& path, const char* format, QString* error = nullptr);
    // Draws one frame of `area` where nobody may be looking (the page sits
    // under the dialog's panel): cards learn that they have been drawn.
    static void drawFrame(QWidget* area);

signals:
    void itemShown(int index);
    // An item given up, at once or after its time-out, and why.
    void itemFailed(int index, const QString& why);
    // The export ended before its first capture: its target cannot be written.
    void refused(const QString& why);
    void finished();

protected:
    virtual QList<QALCaptureItem> buildItems() = 0;
    // Hands over to the report builder; `failedCaptures` as failedCaptures().
    virtual void startBuilder(const QStringList& failedCaptures) = 0;
    // The document the export writes; checked before anything is captured.
    // A page without one (null) only captures.
    virtual QString exportTarget() const { return {}; }
    // _createForm: resets the export state and builds the list.
    QList<QALCaptureItem> _createForm();

private:
    void showCurrent();
    // Opens the player of the next item that waits for one, so that its
    // video loads while the items before it are captured.
    void warmNext();
    void skipCurrent();
    void giveUp(const QString& why);
    void finishOnce();

    QList<QALCaptureItem> m_items;
    int m_index = -1;
    QPointer<QWidget> m_current;
    QHash<QString, QPointer<QWidget>> m_areas;
    // Warm-ups by item index; at most the next one is held.
    QHash<int, std::shared_ptr<void>> m_warm;
    QSet<QString> m_skipped;
    QALAwakeBound m_watchdog;
    std::function<void()> m_finish;
    bool m_finished = false;
    bool m_started = false;
};
