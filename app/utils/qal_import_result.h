#pragma once

#include "cfg/qal_common_type.h"

#include <QString>

// One failed import: the file and why it was refused.
struct QALImportResult {
    QString filePath;
    QALQdatFileImportErrorCode code = QALQdatFileImportErrorCode::unknown;

    bool operator==(const QALImportResult& o) const { return filePath == o.filePath && code == o.code; }
};
