#pragma once

#include "app/app_export.h"
#include "cfg/qal_common_type.h"
#include "utils/qal_observable.h"

#include <QObject>
#include <QString>

#include <optional>

// What every measurement record has, whatever its device generation: names and
// folders, generation and file kind, scene, selection and filter flags, and
// the paths of its audio files. The screens, filters and players use only
// this part.
class APP_EXPORT QALBaseData : public QObject {
    Q_OBJECT
public:
    QALBaseData(const QString& fileName, const QString& originalPath, const QString& dataDir,
                QALDeviceType deviceType, QALDataFileType dataFileType, QObject* parent = nullptr);
    ~QALBaseData() override;

    // Base name shared by the measurement's files ("F.wav", "F.doa", ...).
    QString fileName;
    // Where the record was imported from: the archive (second generation) or
    // the measurement folder (first generation).
    QString originalPath;
    // The folder that holds the measurement's files.
    QString dataDir;
    QALDeviceType deviceType;
    QALDataFileType dataFileType;

    Observable<QALScenarioSceneModeType> scenarioMode{QALScenarioSceneModeType::base};
    Observable<bool> isSelected{true};
    Observable<bool> isSceneVisible{true};
    Observable<bool> isFilterVisible{true};
    // Seconds by which the audio is longer than the video; the video player
    // sets it once it knows both durations.
    double audioVideoOffset = 1.0;
    // Maximum level as recognised in first-generation pictures.
    Observable<QString> maxdBSplash{QStringLiteral("N/A")};
    // Width of the first-generation camera photo.
    int imageWidth = 0;

    // dataDir joined with fileName, without extension.
    QString getFullName() const;
    // The recorded audio, and the copy the application plays. Second
    // generation: "F.wav" and "F_new.wav" in the data folder, whether they
    // exist or not. First generation: the first existing file of the "wav"
    // folder in the order of each getter; "" when there is none. A missing
    // "wav" folder is looked at again on the next call; any other result is
    // kept for the life of the record.
    QString wavFullName();
    QString newWavFullName();

    // `folder` joined with `name` by "/", without doubling a separator.
    static QString joinPath(const QString& folder, const QString& name);
    // True for a non-empty name that stays inside its folder: no "/" or "\",
    // not "." or "..", no NUL, no drive prefix. Names of measurements come
    // from files and from the user, and become paths.
    static bool isPlainFileName(const QString& name);

private:
    QString firstGenerationWav(const char* const* order, int count, std::optional<QString>& cache);

    std::optional<QString> _wavFullName;
    std::optional<QString> _newWavFullName;
};
