#pragma once

#include "app/app_export.h"

#include <QByteArray>
#include <QString>

#include <functional>

class QIODevice;
class QImage;

// Writes a file so that it is told written only when every byte is on disk.
// The bytes go to a temporary file beside the target; each write() count is
// checked (the rest written again until the kernel refuses), and the file is
// synced before it is renamed over the target. Any failure removes the temporary file and keeps
// the old target. Libraries that write into a QIODevice for us (the PDF
// writer, Qt's image writers) may drop a short write unseen, so their output
// is produced in memory and handed over here. A file that is replaced keeps
// its mode; through a link, the file the link names is replaced.
class APP_EXPORT QALSafeFile {
public:
    explicit QALSafeFile(const QString& target);
    ~QALSafeFile(); // an uncommitted temporary file is removed
    QALSafeFile(const QALSafeFile&) = delete;
    QALSafeFile& operator=(const QALSafeFile&) = delete;

    bool open();
    // All of `size` bytes, or false.
    bool write(const char* data, qint64 size);
    bool write(const QByteArray& bytes) { return write(bytes.constData(), bytes.size()); }
    // Syncs and renames over the target. A large file is committed off the
    // window's thread (QALSafeCommit): once the writes are done, the file may
    // go to another thread for this.
    bool commit();
    void cancel();

    const QString& fileName() const { return m_target; }
    // errno of the first failure (0 when none).
    int error() const { return m_error; }
    // Why it failed, in the running language: describe(error(), target).
    QString errorString() const { return m_errorString; }

    // The whole file in one call; `why` receives the reason on failure.
    static bool save(const QString& target, const QByteArray& bytes, QString* why = nullptr);
    // `produce` writes the content into a memory buffer; false from it fails
    // the save (`why` then says "not produced").
    static bool save(const QString& target, const std::function<bool(QIODevice&)>& produce, QString* why = nullptr);
    // A picture encoded in memory, then saved as above.
    static bool saveImage(const QString& target, const QImage& image, const char* format, int quality = -1,
                          QString* why = nullptr);

    // A file that a library wrote whole beside `target` (e.g. an archive)
    // takes the target's place as commit() does: synced first, the target's
    // mode kept, through a link the file it names replaced. On failure
    // `written` is removed, the target kept and `why` says why.
    static bool replace(const QString& written, const QString& target, QString* why = nullptr);

    // The reason for an errno of a write to `target`, translated, naming the
    // folder or the file ("No space left on: /media/usb").
    static QString describe(int error, const QString& target);

    // How a written file's bytes reach the disk: 0, or the errno of the
    // failure. fsync by default; tests put a slow or failing drive in its
    // place. Set it only while no file is being committed.
    using SyncFunction = std::function<int(int fd)>;
    static SyncFunction& syncFunction();

private:
    bool fail(int error);

    QString m_target;
    QString m_final; // the target, or the file a link there names
    QString m_temp;
    int m_fd = -1;
    int m_error = 0;
    QString m_errorString;
    bool m_committed = false;
};
