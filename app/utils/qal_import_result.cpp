/*
 * Gives the two limit codes the number shown with their label; other codes give an empty string.
 */
#include "utils/qal_import_result.h"

QString qalImportErrorDetail(QALQdatFileImportErrorCode code)
{
    switch (code) {
    case QALQdatFileImportErrorCode::imgDataExceeded: return QStringLiteral("100");
    case QALQdatFileImportErrorCode::videoDataExceeded: return QStringLiteral("50");
    default: return QString();
    }
}
