#pragma once

#include "app/app_export.h"
#include "data/qal_data_centre.h"

#include <QObject>

class QALDataImageV0;
class QALVideoPlayerCache;

// The first-generation data centre: measurement folders of a device's export
// folder, read in place. Registered as a service at start-up (to()).
//
// Identity: two exports can hold measurement folders of the same name (other
// device, other day), so a folder is the same measurement only when its
// canonical path is; the key is the folder's name without extension, with
// "#2", "#3"... appended when another folder of that name is imported.
class APP_EXPORT QALDataControllerV0 : public QObject, public QALDataCentre<QALDataImageV0> {
    Q_OBJECT
public:
    explicit QALDataControllerV0(QObject* parent = nullptr);
    ~QALDataControllerV0() override;

    static QALDataControllerV0* to();
    QALDataControllerV0* initConfig();

    // The players of first-generation videos are made and cached by the
    // second-generation controller; these act on that shared cache.
    QALVideoPlayerCache* videoPlayerMap() const;
    void disposeVideoPlayer(const QString& videoPath);
    void updateVideoPlayerState(const QString& videoPath);

protected:
    void runImport(const QString& path, ImportDone done) override;
    void takeSettingsFromFirstRecord(QALDataImageV0& record) override;
    void clearModified(QALDataImageV0& record) override;
    void releaseRecordFiles(QALDataImageV0&) override {}
    void releasePlayers(QALDataImageV0& record) override;
    void saveRecord(const RecordPtr& record, std::function<void(bool, const QString&)> done) override;
    bool sortAscendingInUse() const override;
    void appendViewItems(const RecordPtr&, QList<ViewItem>&) const override {}
    double leakRateInConfiguredUnit(const QALDataImageV0& record) const override;
    int gasTotalsRows() const override;
};
