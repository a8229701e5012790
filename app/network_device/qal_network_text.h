#pragma once

#include "app/app_export.h"

#include <QString>

// Checks and log forms for texts that arrive from a device on the network.
// Nothing a device sends is trusted: it may become a folder name, a URL part
// or a log line.
class APP_EXPORT QALNetworkText {
public:
    QALNetworkText() = delete;

    // A text fit for one log line: control characters escaped (\n, \x1b, ...)
    // and cut to `maxChars` with "..." appended.
    static QString logSafe(const QString& text, int maxChars = 512);

    // A name that may stand as one path component: not empty, not "." or "..",
    // no separator, colon, NUL or other control character, and at most
    // `maxBytes` bytes in UTF-8.
    static bool isPlainComponent(const QString& name, int maxBytes = 255);

    // Any control character (C0, DEL or C1).
    static bool hasControlCharacter(const QString& text);

    // Removes query and fragment of every http(s) URL in `text`, so that a
    // session id carried in a query never reaches the log.
    static QString stripUrlQueries(const QString& text);

    // True when `ip` is a literal IPv4 address in its canonical dotted form.
    static bool isIpv4Literal(const QString& ip);
};
