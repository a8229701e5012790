/*
 * Stores a list of named byte arrays either as an uncompressed zip archive or as plain files under
 * a folder. Both functions walk the members in order, stop at the first one that fails and report
 * it as false. A failed archive is discarded, whereas files already written to a folder stay
 * there.
 */
#include "samplegen/sample_gen.h"

#include "testsupport/watchdog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <zip.h>

namespace samplegen {

bool writeZip(const QString& path, const Members& members)
{
    const testsupport::WatchdogPause own;
    int err = 0;
    zip_t* za = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!za)
        return false;
    // The device lists folders before their files.
    QSet<QString> folders;
    bool ok = true;
    for (const auto& [name, bytes] : members) {
        const int slash = name.lastIndexOf('/');
        // Only the direct parent gets an entry, once: a/b/c.txt adds a/b/ but not a/.
        if (slash > 0) {
            const QString folder = name.left(slash + 1);
            if (!folders.contains(folder)) {
                folders.insert(folder);
                ok = ok && zip_dir_add(za, folder.toUtf8().constData(), ZIP_FL_ENC_UTF_8) >= 0;
            }
        }
        zip_source_t* source = zip_source_buffer(za, bytes.constData(), zip_uint64_t(bytes.size()), 0);
        const zip_int64_t index =
            source ? zip_file_add(za, name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8) : -1;
        if (index < 0) {
            // libzip takes over the source only when the add succeeds, so after a failure it is
            // freed here.
            if (source)
                zip_source_free(source);
            ok = false;
            break;
        }
        zip_set_file_compression(za, zip_uint64_t(index), ZIP_CM_STORE, 0);
    }
    // The buffers are read here, while `members` is still alive.
    if (!ok) {
        zip_discard(za);
        return false;
    }
    // The archive is written to disk only now, so a full disk, for example, shows up in this
    // result.
    return zip_close(za) == 0;
}

bool writeMembers(const QString& folder, const Members& members)
{
    const testsupport::WatchdogPause own;
    for (const auto& [name, bytes] : members) {
        const QString path = folder + '/' + name;
        if (!QDir().mkpath(QFileInfo(path).path()))
            return false;
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            return false;
    }
    return true;
}

} // namespace samplegen
