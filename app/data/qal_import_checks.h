#pragma once

#include "app/app_export.h"
#include "cfg/qal_common_type.h"
#include "utils/qal_import_result.h"

#include <QString>

// The file checks of the two imports, apart from the controllers so that
// they can run anywhere (they only read files).

// The members a second-generation measurement folder needs, in the order
// they are checked: ".thumbnail.jpg", name.wav, name.doa, then name_ccd.mp4
// for a video (name.mp4 present) or name_0.jpg and name_1.jpg for an image.
struct APP_EXPORT QALQdatFolderCheck {
    QALQdatFileImportErrorCode code = QALQdatFileImportErrorCode::ok;
    QALDataFileType type = QALDataFileType::image;
    QString missingPath; // the member that was missing
};
APP_EXPORT QALQdatFolderCheck qalCheckQdatFolder(const QString& folder, const QString& name);

// The "fileName" value of an info.json ("" when the key is missing or null).
// valid is false when the file cannot be read or holds no JSON object.
struct APP_EXPORT QALInfoFileName {
    bool valid = false;
    QString fileName;
    QString error;
};
APP_EXPORT QALInfoFileName qalReadInfoFileName(const QString& infoJsonPath);

// A first-generation measurement taken by a drone: a line of "info.dat" that
// starts, blanks aside, with "DJIType:". A file that is not UTF-8 text gives
// firstGeneration, with the reason in `error`.
APP_EXPORT QALDeviceType qalFirstGenerationDeviceType(const QString& infoDatPath, QString* error = nullptr);
