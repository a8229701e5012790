#pragma once

#include "app/app_export.h"
#include "utils/qal_import_result.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <stdexcept>

// The project file (".qproj"): the imported measurement files of one device
// generation and the report fields of the cover, as one JSON object.
struct APP_EXPORT QALProjectData {
    bool firstGeneration = false;
    QStringList importedFiles; // paths as the program uses them
    QString homePageLogoPath;
    bool logoSwitch = false;
    double logoScale = 1.0;
    QString reportTitle;
    QString companyName;
    QString testerName;
    QString suggestion;
    QString reportDate;
    QString devType;
    QString devVersion;

    // The report fields and generation as they stand in the settings.
    static QALProjectData fromConfig(const QStringList& importedFiles);
};

class APP_EXPORT QALProjectError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class APP_EXPORT QALProjectFile {
public:
    // The file's text: keys in their fixed order, two-space indentation.
    // Measurement paths inside the project's folder are written relative to
    // it, so that a project folder can be moved as a whole.
    static QByteArray toJson(const QALProjectData& data, const QString& projectPath);
    // Writes through a temporary file beside the target; throws on failure.
    static void write(const QString& projectPath, const QALProjectData& data);
    // The user's save: written off the window's thread, in turn with the
    // renames the project follows (see followMove), so that neither lands
    // over the other. The project is the current one from this call on, and
    // again the one before if the write fails; `done` runs on the window's
    // thread with whether the file landed and why not.
    static void save(const QString& projectPath, QALProjectData data,
                     std::function<void(bool ok, const QString& why)> done);

    struct Opened {
        bool firstGeneration = false;
        QStringList importPaths;              // to import, in the file's order
        QList<QALImportResult> refusedPaths;  // entries that may not be opened
    };
    // Reads the file and sets the report fields in the settings in their
    // fixed order; a value of the wrong type stops it (throws) with the
    // fields before it already set.
    static Opened readAndApply(const QString& projectPath);

    // The project last written or opened; "" before either.
    static QString current();
    static void forgetCurrent();
    // A measurement of the current project was saved under a new name: the
    // project names the new archive in its place, so that it opens with it.
    // The project is read, rewritten and landed off the window's thread, one
    // rename or save after the other, so that none writes over the one
    // before; `failed` hears why when the project lists the archive but
    // cannot be rewritten.
    static void followMove(const QString& from, const QString& to,
                           std::function<void(const QString& why)> failed = {});
    // Keeps the current project in step with every rename of a
    // second-generation measurement, for the life of the process.
    static void followArchiveMoves();
};
