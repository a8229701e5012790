#include "utils/qal_safe_file.h"

#include "utils/qal_tr.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray encoded(const QString& path) { return QFile::encodeName(path); }

// The landing of a file written whole under the name `temp`: its bytes
// synced, the descriptor closed, the name `final` taken, the folder synced.
// `fd` is closed whatever happens; on failure `temp` is removed and the
// errno returned, else 0.
int landWritten(int fd, const QString& temp, const QString& final)
{
    int error = QALSafeFile::syncFunction()(fd);
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0 && ::rename(encoded(temp).constData(), encoded(final).constData()) != 0)
        error = errno;
    if (error != 0) {
        ::unlink(encoded(temp).constData());
        return error;
    }
    // The new name is on disk only once the folder is synced too.
    const int dir = ::open(encoded(QFileInfo(final).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return 0;
}

} // namespace

QALSafeFile::SyncFunction& QALSafeFile::syncFunction()
{
    static SyncFunction sync = [](int fd) { return ::fsync(fd) == 0 ? 0 : errno; };
    return sync;
}

QALSafeFile::QALSafeFile(const QString& target) : m_target(target) {}

QALSafeFile::~QALSafeFile() { cancel(); }

QString QALSafeFile::describe(int error, const QString& target)
{
    // Told to the user in the running language: the folder or the file, as
    // the system names them.
    const QString file = QDir::toNativeSeparators(target);
    const QString folder = QDir::toNativeSeparators(QFileInfo(target).absolutePath());
    switch (error) {
    case ENOSPC: return qalTr(QStringLiteral("磁盘空间不足：")) + folder;
    case EDQUOT: return qalTr(QStringLiteral("磁盘配额已用完：")) + folder;
    case EFBIG: return qalTr(QStringLiteral("文件过大：")) + file;
    case EACCES:
    case EPERM: return qalTr(QStringLiteral("没有写入权限：")) + file;
    case EROFS: return qalTr(QStringLiteral("磁盘为只读：")) + folder;
    case ENOENT:
    case ENOTDIR: return qalTr(QStringLiteral("文件夹不存在：")) + folder;
    default:
        return qalTr(QStringLiteral("无法写入：")) + file + QStringLiteral(" (")
               + QString::fromLocal8Bit(std::strerror(error)) + QStringLiteral(")");
    }
}

bool QALSafeFile::fail(int error)
{
    if (m_error == 0) {
        m_error = error;
        m_errorString = describe(error, m_target);
    }
    cancel();
    return false;
}

bool QALSafeFile::open()
{
    if (m_fd >= 0 || m_committed)
        return false;
    if (m_target.isEmpty() || QFileInfo(m_target).fileName().isEmpty())
        return fail(ENOENT);
    // Through a link the file it names is replaced, not the link.
    const QFileInfo link(m_target);
    m_final = link.isSymLink() ? link.symLinkTarget() : m_target;
    const QFileInfo info(m_final);
    // A new file gets the usual mode (the umask applies through open); one
    // that replaces a file keeps that file's mode.
    struct stat old {};
    const bool replaces = ::stat(encoded(m_final).constData(), &old) == 0;
    // The temporary name must fit where the target's does (255 bytes): a
    // long name gives up its end, cut at a character, to the suffix.
    constexpr int tempNameExtra = 15; // "." before, ".<8 hex digits>.part" after
    QString stem = info.fileName();
    while (stem.size() > 1 && encoded(stem).size() + tempNameExtra > 255)
        stem.chop(stem.size() >= 2 && stem.at(stem.size() - 1).isLowSurrogate() ? 2 : 1);
    for (int attempt = 0; attempt < 16 && m_fd < 0; ++attempt) {
        m_temp = info.absoluteDir().filePath(QStringLiteral(".%1.%2.part")
                                                 .arg(stem)
                                                 .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')));
        m_fd = ::open(encoded(m_temp).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (m_fd < 0 && errno != EEXIST) {
            const int e = errno;
            m_temp.clear();
            return fail(e);
        }
    }
    if (m_fd < 0) {
        m_temp.clear();
        return fail(EEXIST);
    }
    if (replaces && S_ISREG(old.st_mode))
        ::fchmod(m_fd, old.st_mode & 07777);
    return true;
}

bool QALSafeFile::write(const char* data, qint64 size)
{
    if (m_fd < 0)
        return m_error ? false : fail(EBADF);
    // A short count is no error by itself: the rest is written again, and the
    // next call then tells why the disk takes no more.
    while (size > 0) {
        const ssize_t n = ::write(m_fd, data, static_cast<size_t>(size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return fail(errno);
        }
        if (n == 0)
            return fail(EIO);
        data += n;
        size -= n;
    }
    return true;
}

bool QALSafeFile::commit()
{
    if (m_fd < 0)
        return m_error ? false : fail(EBADF);
    // Every byte was taken by write() or it failed: what is left to learn is
    // whether the disk keeps them.
    const int fd = m_fd;
    m_fd = -1;
    const int error = landWritten(fd, m_temp, m_final);
    m_temp.clear();
    if (error != 0)
        return fail(error);
    m_committed = true;
    return true;
}

void QALSafeFile::cancel()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_temp.isEmpty()) {
        ::unlink(encoded(m_temp).constData());
        m_temp.clear();
    }
}

bool QALSafeFile::save(const QString& target, const QByteArray& bytes, QString* why)
{
    QALSafeFile file(target);
    if (file.open() && file.write(bytes) && file.commit())
        return true;
    if (why)
        *why = file.errorString();
    return false;
}

bool QALSafeFile::save(const QString& target, const std::function<bool(QIODevice&)>& produce, QString* why)
{
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        if (!buffer.open(QIODevice::WriteOnly) || !produce || !produce(buffer)) {
            if (why)
                *why = QStringLiteral("not produced: %1").arg(target);
            return false;
        }
    }
    return save(target, bytes, why);
}

bool QALSafeFile::saveImage(const QString& target, const QImage& image, const char* format, int quality, QString* why)
{
    return save(target, [&](QIODevice& out) { return !image.isNull() && image.save(&out, format, quality); }, why);
}

bool QALSafeFile::replace(const QString& written, const QString& target, QString* why)
{
    const QFileInfo link(target);
    const QString final = link.isSymLink() ? link.symLinkTarget() : target;
    // Through a link, the reason names the place the file would have gone.
    const auto failed = [&](int error) {
        if (why)
            *why = describe(error, final);
        return false;
    };
    const int fd = ::open(encoded(written).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        const int e = errno;
        ::unlink(encoded(written).constData());
        return failed(e);
    }
    struct stat old {};
    if (::stat(encoded(final).constData(), &old) == 0 && S_ISREG(old.st_mode))
        ::fchmod(fd, old.st_mode & 07777);
    if (const int error = landWritten(fd, written, final))
        return failed(error);
    return true;
}
