#pragma once

// Readers of the files a first-generation device exports: the two INI files,
// the header, key lines and point rows of "info.dat", and the notes of the
// "tag" folder. Pure functions over bytes and text, so each format can be
// checked without a record; the record applies the results in its own order.

#include "app/app_export.h"
#include "devices/imager/data/v0/qal_image_point_v0.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

using QALIniSections = QMap<QString, QMap<QString, QString>>;

class APP_EXPORT QALDeviceFilesV0 {
public:
    // Strict decoders: nothing when a byte sequence is malformed or cut off,
    // instead of replacement characters that would pass as data.
    static std::optional<QString> decodeUtf8Strict(const QByteArray& bytes);
    static std::optional<QString> decodeGbkStrict(const QByteArray& bytes);

    // Lines split at "\n", "\r" or "\r\n"; a final line break adds no empty line.
    static QStringList splitLines(const QString& text);

    // The device's INI grammar: trimmed lines, "[name]" opens a section taken
    // as written (case and blanks kept), a pair needs exactly one "=" and is
    // trimmed on both sides, a later key replaces an earlier one. Only pairs of
    // the `collect` sections are kept; each of them is present in the result.
    static QALIniSections parseIni(const QStringList& lines, const QStringList& collect);

    // "itemInfo.ini": GBK, split at line feeds, sections "Electric", "GasLeak"
    // and "itemInfo". A file that cannot be read or decoded is logged and gives
    // the three sections empty.
    static QALIniSections readItemInfoIni(const QString& path);
    static QStringList itemInfoSections();

    // The currency label of a "LossUnit:" value; "CNY ¥" outside 0..14.
    static QString currencyLabel(long long lossUnit);

    // Time stamp of the header (yyyyMMddHHmmss, one unread character, then
    // milliseconds) as "yyyy-MM-dd HH:mm:ss.SSS". Out-of-range parts carry over
    // as in calendar arithmetic (month 13 is January of the next year),
    // computed without any time zone. Nothing, with `error` set, when the text
    // is too short or not numeric.
    static std::optional<QString> headerDateTime(const QString& field0, QString* error = nullptr);

    // The line count N that follows the first nine characters of the header's
    // second field; nothing when the field is missing, too short or no integer.
    static std::optional<long long> headerLineCount(const QStringList& headerFields);

    // Numbers of key lines and point rows: the usual decimal forms, blanks
    // around them ignored.
    static std::optional<double> parseDouble(const QString& text);
    static std::optional<long long> parseInt(const QString& text);

    enum class RowStatus { ok, tooFewColumns, gasColumnCount, badValue };
    struct RowResult {
        RowStatus status = RowStatus::ok;
        QALImagePointV0 point;
        QString error; // for badValue
    };
    // One TAB-separated point row: gas rows need exactly 11 values, others at
    // least 7 (the gas values are then 0).
    static RowResult parsePointRow(const QString& line, bool gasScene);

    struct TagNotes {
        bool listed = false;  // false: the folder could not be listed
        QString listError;
        int txtFileCount = 0; // ".txt" files found, read or not
        QStringList texts;    // trimmed, non-empty, in file-name order
        QStringList failed;   // "path, 错误: reason" of unreadable notes
    };
    // The ".txt" notes of a "tag" folder (not recursive, any letter case).
    static TagNotes readTagNotes(const QString& tagDir);
};
