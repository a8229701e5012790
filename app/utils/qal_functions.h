#pragma once

#include "app/app_export.h"
#include "utils/qal_import_result.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

class IQALFileDialogs;

// Operations the screens share: the file dialogs with their guards, the
// error-list window and the decoding of outside programs' output.
class APP_EXPORT QALFunctions {
public:
    // Receives one chosen path; calls `done` (once) when its work is over,
    // at once or later from the event loop.
    using PathCallback = std::function<void(const QString& path, std::function<void()> done)>;

    // Open-file dialog under the loading overlay. Ignored while an earlier
    // one or the work started from it runs. Each chosen file goes to
    // `callback` in turn, the next one after the previous `done`; with
    // multiple selection `onProgress` gets i / n before the i-th file. An
    // error thrown by the dialog or the callback closes the overlay, clears
    // the guard and is thrown on.
    static void openFilePicker(PathCallback callback, bool allowMultiple, const QStringList& extensions,
                               std::function<void(double)> onProgress = {});
    // Folder dialog, with its own guard and the same rules.
    static void getDirectoryPath(PathCallback callback);
    // The path to save to with its extension set to `extension`, or "" when
    // cancelled (or when the user refuses to replace the adjusted name).
    // `title` is the dialog's title before translation.
    static QString saveFilePicker(const QString& fileName, const QString& extension,
                                  const QString& title = QStringLiteral("保存报告"));
    // The save path rule: an existing extension of the file name is replaced
    // by `extension` (kept when it already is that one, in any case), a
    // missing one added.
    static QString withExtension(const QString& path, const QString& extension);

    static void showErrorListMsg(const QString& title, const QList<QALImportResult>& results);

    // Output bytes of an outside program as text: UTF-8 when the bytes are
    // valid UTF-8, else GBK (programs made for the Chinese code page); bytes
    // valid in neither are logged and shown as replacement characters.
    static QString decodeOutput(const QByteArray& bytes);
    // A byte array or a list of byte values is decoded; anything else gives
    // its text form.
    static QString decodeOutput(const QVariant& value);

    // Both ends included.
    static bool timeBetween(const QDateTime& time, const QDateTime& start, const QDateTime& end);

    // The dialogs in use: the registered IQALFileDialogs service, else Qt's.
    static IQALFileDialogs& fileDialogs();
};
