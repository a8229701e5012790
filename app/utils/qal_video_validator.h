#pragma once

#include "app/app_export.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

struct QALVideoValidationResult {
    std::optional<QString> errorMessage;
    bool isValid = false;
};

// Checks a video file before a player is made for it: present, not empty, a
// known extension, and the signature of that container at its start.
class APP_EXPORT QALVideoValidator {
public:
    static const QStringList& supportedExtensions();

    // Never fails: every problem is an invalid result with a user text.
    static QALVideoValidationResult validateVideoFile(const QString& path);
    // Four lines for the log: name, format, size in MB, path.
    static QString getFileInfo(const QString& path);

    // Lower-cased last dot and what follows; "" when the name has no dot.
    static QString extensionOf(const QString& path);
    // True when `head` (the file's first bytes) fits `extension`.
    static bool headerMatches(const QByteArray& head, const QString& extension);

private:
    static bool _checkFileHeader(const QString& path, const QString& extension);
};
