/*
 * Runs the open, folder and save dialogs, shows import errors in a pop-up, decodes bytes of
 * uncertain encoding and tests time ranges. An open or folder pick takes its busy flag, shows the
 * loading overlay and opens the dialog; a PickerRun then feeds the chosen paths to the callback,
 * moving on when the callback calls the `done` it was given. The flags have no lock, so picks
 * belong on the GUI thread.
 */
#include "utils/qal_functions.h"

#include "utils/custom_toast/qal_toast_util.h"
#include "utils/dialogs/qal_file_dialogs.h"
#include "utils/modal_window/qal_error_list_msg_widget.h"
#include "utils/modal_window/qal_modal_win_widget.h"
#include "utils/qal_import_result.h"
#include "utils/qal_logger.h"
#include "utils/qal_service_locator.h"
#include "utils/qal_tr.h"

#include <QFileInfo>
#include <QTextCodec>

#include <memory>

namespace {

// Each kind of pick has its own flag: a second one of the same kind returns without calling its
// callback, while the other kind can still start.
bool s_openFileBusy = false;
bool s_directoryBusy = false;

// One run of a picker: hands the paths to the callback one after the other
// and releases the guard and the overlay exactly once, on every way out,
// at the latest when the last `done` is gone.
class PickerRun : public std::enable_shared_from_this<PickerRun> {
public:
    PickerRun(bool* guard, QALToastUtil::Closer closeLoading)
        : m_guard(guard), m_closeLoading(std::move(closeLoading))
    {
    }
    // Every `done` holds the run: a callback that drops its `done` without
    // calling it (an early return) ends the run here.
    ~PickerRun() { finish(); }

    void start(QStringList paths, QALFunctions::PathCallback callback, std::function<void(double)> onProgress)
    {
        m_paths = std::move(paths);
        m_callback = std::move(callback);
        m_onProgress = std::move(onProgress);
        next();
    }

    void finish()
    {
        if (m_finished)
            return;
        // Set before the closer runs, so that a call coming back in from there returns at once.
        m_finished = true;
        if (m_closeLoading)
            m_closeLoading();
        *m_guard = false;
    }

private:
    void next()
    {
        // A `done` kept by a callback may be called after an exception ended the run; it must not
        // start another path.
        if (m_finished)
            return;
        // An empty list, as from a cancelled dialog, also ends here, without a call to the
        // callback.
        if (m_index >= m_paths.size()) {
            finish();
            return;
        }
        // The index moves on before the callback runs, because a callback may call `done` at once
        // and re-enter next() before it returns.
        const int i = m_index++;
        // Once runPicker() returns, the `done` closures are what keeps the run alive.
        auto self = shared_from_this();
        auto called = std::make_shared<bool>(false);
        std::function<void()> done = [self, called] {
            // The flag is shared by all copies of this `done`, so a repeated call cannot advance
            // the run twice and have two paths in progress.
            if (std::exchange(*called, true))
                return;
            self->next();
        };
        try {
            // Reports the share of paths before this one: four paths give 0, 0.25, 0.5 and 0.75,
            // and 1 is not reported.
            if (m_onProgress)
                m_onProgress(double(i) / double(m_paths.size()));
            m_callback(m_paths[i], std::move(done));
        } catch (...) {
            // When callbacks are nested through a direct `done`, every level passes here; finish()
            // acts on the first pass alone.
            finish();
            throw;
        }
    }

    bool* m_guard;
    QALToastUtil::Closer m_closeLoading;
    QStringList m_paths;
    QALFunctions::PathCallback m_callback;
    std::function<void(double)> m_onProgress;
    int m_index = 0;
    bool m_finished = false;
};

// Opens the dialog under the guard and the overlay, then runs the paths.
void runPicker(bool* guard, const std::function<QStringList()>& dialog, QALFunctions::PathCallback callback,
               std::function<void(double)> onProgress)
{
    if (*guard)
        return;
    *guard = true;
    auto run = std::make_shared<PickerRun>(guard, QALToastUtil::showLoading());
    QStringList paths;
    try {
        paths = dialog();
    } catch (...) {
        run->finish();
        throw;
    }
    run->start(paths, std::move(callback), std::move(onProgress));
}

// Accepts the bytes only if they decode without loss. `out` may be written before a check fails,
// so use it only when the result is true.
bool decodeStrict(const char* codecName, const QByteArray& bytes, QString* out)
{
    QTextCodec* codec = QTextCodec::codecForName(codecName);
    if (!codec)
        return false;
    // Ignoring the header keeps a leading byte order mark in the text, so that the round trip
    // below can reproduce it.
    QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
    *out = codec->toUnicode(bytes.constData(), bytes.size(), &state);
    // Remaining characters mean that the input stops in the middle of a character.
    if (state.invalidChars != 0 || state.remainingChars != 0)
        return false;
    // Qt's GBK decoder counts nothing: it drops a cut-off lead byte and maps
    // undefined bytes to replacement or private-use characters. Such bytes
    // show up as a failed round trip or as those characters.
    for (const QChar c : *out) {
        // Correctly encoded text that really contains such characters is refused too.
        if (c == QChar::ReplacementCharacter || c.category() == QChar::Other_PrivateUse)
            return false;
    }
    return codec->fromUnicode(*out) == bytes;
}

} // namespace

IQALFileDialogs& QALFunctions::fileDialogs()
{
    // The lookup is repeated on each call, so an implementation registered later takes over from
    // the Qt dialogs.
    if (IQALFileDialogs* registered = QALServices::find<IQALFileDialogs>())
        return *registered;
    static QALQtFileDialogs qtDialogs;
    return qtDialogs;
}

void QALFunctions::openFilePicker(PathCallback callback, bool allowMultiple, const QStringList& extensions,
                                  std::function<void(double)> onProgress)
{
    runPicker(
        &s_openFileBusy,
        [&] {
            QStringList paths = fileDialogs().openFiles(QALToastUtil::host(), extensions, allowMultiple);
            // A single pick is cut to one path even if the dialog returns more; an empty list
            // stays empty.
            return allowMultiple ? paths : paths.mid(0, 1);
        },
        std::move(callback), allowMultiple ? std::move(onProgress) : std::function<void(double)>());
}

void QALFunctions::getDirectoryPath(PathCallback callback)
{
    runPicker(
        &s_directoryBusy,
        [] {
            const QString dir = fileDialogs().existingDirectory(QALToastUtil::host());
            // A cancelled dialog becomes an empty list, so the callback never sees an empty path.
            return dir.isEmpty() ? QStringList() : QStringList{dir};
        },
        std::move(callback), {});
}

QString QALFunctions::withExtension(const QString& path, const QString& extension)
{
    const QFileInfo info(path);
    const QString name = info.fileName();
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    // A dot at position 0 starts a hidden file's name, not an extension: ".notes" with "txt"
    // becomes ".notes.txt".
    if (dot > 0 && name.mid(dot + 1).compare(extension, Qt::CaseInsensitive) == 0)
        return path;
    // Whatever follows the last dot is replaced: "report.v2" with "pdf" becomes "report.pdf".
    const QString stem = dot > 0 ? name.left(dot) : name;
    return path.left(path.size() - name.size()) + stem + QLatin1Char('.') + extension;
}

QString QALFunctions::saveFilePicker(const QString& fileName, const QString& extension, const QString& title)
{
    IQALFileDialogs& dialogs = fileDialogs();
    QWidget* parent = QALToastUtil::host();
    const QString chosen = dialogs.saveFile(parent, qalTr(title), fileName, extension);
    if (chosen.isEmpty())
        return {};
    const QString path = withExtension(chosen, extension);
    // The dialog's own question covered the name as typed, not this one.
    if (path != chosen && QFileInfo::exists(path) && !dialogs.confirmOverwrite(parent, path))
        return {};
    return path;
}

void QALFunctions::showErrorListMsg(const QString& title, const QList<QALImportResult>& results)
{
    // The window needs its close handler before showModal() can return the closer. Both share this
    // slot, which is filled last and is empty until then.
    auto close = std::make_shared<QALToastUtil::Closer>();
    auto* list = new QALErrorListMsgWidget(904, 464, results, title);
    auto* window = new QALModalWinWidget(
        512, 904, 48,
        [close] {
            if (*close)
                (*close)();
        },
        QStringLiteral("错误"), list, false);
    // A key of its own, so that it never replaces another pop-up.
    *close = QALToastUtil::showModal(window, QStringLiteral("QALErrorListMsg"), 200);
}

QString QALFunctions::decodeOutput(const QByteArray& bytes)
{
    QString text;
    // UTF-8 goes first because its rules are stricter: many UTF-8 byte sequences also pass as GBK
    // and would come out as the wrong characters.
    if (decodeStrict("UTF-8", bytes, &text) || decodeStrict("GBK", bytes, &text))
        return text;
    QALLoggerManager::warning(QStringLiteral("输出含无效字符, 共 %1 字节").arg(bytes.size()));
    return QString::fromUtf8(bytes);
}

QString QALFunctions::decodeOutput(const QVariant& value)
{
    if (value.userType() == QMetaType::QByteArray)
        return decodeOutput(value.toByteArray());
    if (value.userType() == QMetaType::QVariantList) {
        QByteArray bytes;
        for (const QVariant& v : value.toList()) {
            const int type = v.userType();
            // Numeric strings and floating-point values convert to integers as well, so the type
            // is checked besides the range.
            const bool integral = type == QMetaType::Int || type == QMetaType::UInt || type == QMetaType::LongLong
                                  || type == QMetaType::ULongLong;
            const qlonglong b = v.toLongLong();
            // One unsuitable element means the list is not a byte list, and the bytes gathered so
            // far are dropped. A list of 72 and 105 passes and decodes to "Hi".
            if (!integral || b < 0 || b > 255)
                return value.toString();
            bytes.append(char(b));
        }
        return decodeOutput(bytes);
    }
    return value.toString();
}

bool QALFunctions::timeBetween(const QDateTime& time, const QDateTime& start, const QDateTime& end)
{
    QALLoggerManager::debug(QStringLiteral(" 输入的time  = ") + time.toString(Qt::ISODateWithMs) + QStringLiteral("   "));
    // Both ends are included, so a time equal to start or end counts as between.
    return !(time < start || time > end);
}
