#pragma once

#include "app/app_export.h"
#include "data/qal_data_centre.h"
#include "data/qal_video_player_cache.h"
#include "utils/qal_import_result.h"

#include <QMatrix4x4>
#include <QObject>

#include <deque>
#include <map>
#include <memory>

class QALDataImageV1;
class QALZipFile;

// The second-generation data centre: ".qdat" measurements unpacked into the
// work directory. Registered as a service at start-up (to()). It also holds
// the players of measurement videos of both generations.
class APP_EXPORT QALDataController : public QObject, public QALDataCentre<QALDataImageV1> {
    Q_OBJECT
public:
    explicit QALDataController(QObject* parent = nullptr);
    ~QALDataController() override;

    // The registered instance; null before start-up registered one.
    static QALDataController* to();

    // Empties the work directory and wires the watchers (start-up step 80).
    QALDataController* initConfig();

    // Zoom and pan of the report area, shared by the report pages.
    Observable<QMatrix4x4> reportTransformationController;

    // ---- import ----
    // Folder of the unpacked measurements inside the work directory.
    static QString recordsDir();
    // Folder where an archive is unpacked before its checks passed.
    static QString stagingDir();
    // The archiver that packs saved records.
    static QALZipFile& zipFileObj();
    // Reads a new record's files (loadInfo, all but the copy the player
    // plays, which the import makes off the window's thread); replaceable for
    // measuring the import's own steps. False, with the reason, refuses the
    // record.
    std::function<bool(QALDataImageV1& record, QString* error)> recordLoader;
    // The acoustic maps of imported records are read on the library's
    // threads while the import goes on, as many at once as the machine
    // takes (doaLoadLimit), and first rendered once the import is over, so
    // that a batch is not held up by them; the count of records still
    // waiting, reading or waiting for their render.
    Observable<int> pendingDoaLoads{0};
    // Reads at once: a few per core, and no more than the readers that a
    // quarter of the free memory holds (each doaReadCost); one at least.
    static int doaLoadLimit(int cores, qint64 freeBytes, qint64 bytesPerRead);
    // What one reader of a .doa file of that size holds while it reads: the
    // whole file in memory, and its frames in 16 MiB scratch files, of which
    // it makes one at least.
    static qint64 doaReadCost(qint64 doaFileBytes);
    // Told, once the maps of a batch are read, of the records whose map
    // cannot be read (path of the archive, with doaDataNotFound); by default
    // the error list shows them.
    std::function<void(const QList<QALImportResult>&)> onUnreadableMaps;
    // Told once, instead of naming each record, when no map can be read
    // because the signal-processing library is not there: the user's files
    // are not at fault. By default a toast says so.
    std::function<void()> onAnalysisUnavailable;

    // ---- video players ----
    QALVideoPlayerCache* videoPlayerMap = nullptr;
    const QSet<QString>& failedVideoFiles() const { return videoPlayerMap->failedVideoFiles(); }
    // The cached player of the video (and audio), made and opened on first
    // request; null (through `done`) for a path that failed before, a
    // missing or invalid file, or a player that cannot be opened.
    void createVideoPlayer(int startFrame, QALBaseData* record, std::function<void(double, int)> onProgress,
                           const QString& videoPath, const QString& audioPath, double startProgress,
                           QALVideoPlayerCache::Done done, QALVideoPauseCallback onPause = {});
    void _disposeVideoPlayer(const QString& videoPath);
    void updateVideoPlayerState(bool active, const QString& videoPath, const QString& audioPath = QString());

protected:
    void runImport(const QString& path, ImportDone done) override;
    void prefetch(const QString& path) override;
    void takeSettingsFromFirstRecord(QALDataImageV1& record) override;
    void takeGasSettings(QALDataImageV1& record) override;
    void clearModified(QALDataImageV1& record) override;
    void releaseRecordFiles(QALDataImageV1& record) override;
    void releasePlayers(QALDataImageV1& record) override;
    void saveRecord(const RecordPtr& record, std::function<void(bool, const QString&)> done) override;
    bool sortAscendingInUse() const override;
    void appendViewItems(const RecordPtr& record, QList<ViewItem>& items) const override;
    double leakRateInConfiguredUnit(const QALDataImageV1& record) const override;

private:
    void afterUnpack(const QString& path, const QString& name, const QString& staging, bool unpacked,
                     ImportDone done);
    // The checks that come before unpacking; ok when the archive may be
    // unpacked.
    QALQdatFileImportErrorCode checkBeforeUnpack(const QString& path, QString* logText) const;
    void unpack(const QString& path, std::function<void(const QString& staging, bool ok)> done);
    void releaseStaging(const QString& staging, const QString& stem);
    void queueDoaLoad(const RecordPtr& record);
    void pumpDoaLoads();
    void renderDoa(QALDataImageV1* record);
    void updatePendingDoaLoads();

    // An archive unpacked ahead of its import.
    struct Prefetched {
        QString staging;
        bool finished = false;
        bool ok = false;
        std::function<void(const QString&, bool)> waiter;
    };
    std::map<QString, std::shared_ptr<Prefetched>> m_prefetched;
    QString m_stagingSession;
    QSet<QString> m_stagingInUse;
    std::deque<std::weak_ptr<QALDataImageV1>> m_doaQueue;
    std::vector<QALDataImageV1*> m_doaRunning;
    qint64 m_doaBytesRunning = 0;
    std::map<QALDataImageV1*, qint64> m_doaBytes;
    std::vector<QALDataImageV1*> m_doaToRender;
    QList<QALImportResult> m_unreadableMaps;
    bool m_analysisMissing = false;
    bool m_analysisMissingTold = false;
};


#include "data/qal_data_controller_v0.h"
