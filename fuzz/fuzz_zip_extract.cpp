// Unpacking a ".qdat" archive into the work folder. Besides the sanitizers'
// findings, the target stops on an entry written outside the record's folder,
// a link left behind, or a folder kept after a failed unpack.
#include "fuzz_app_init.h"
#include "utils/qal_zip_file.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzzAppInit(argc, argv);
    return 0;
}

namespace {

[[noreturn]] void fail(const QString& why)
{
    std::fprintf(stderr, "fuzz_zip_extract: %s\n", qPrintable(why));
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QTemporaryDir root;
    if (!root.isValid())
        return 0;
    const QString archive = root.filePath(QStringLiteral("ABC.qdat"));
    const QString target = root.filePath(QStringLiteral("work"));
    if (!QDir(root.path()).mkdir(QStringLiteral("work")))
        return 0;
    {
        QFile f(archive);
        if (!f.open(QIODevice::WriteOnly) || f.write(reinterpret_cast<const char*>(data), qint64(size)) != qint64(size))
            return 0;
    }
    const bool ok = QALZipFile::unZipFile({archive, target});
    const QString folder = target + QStringLiteral("/ABC");

    // Nothing beside the archive and the target folder.
    QDirIterator top(root.path(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (top.hasNext()) {
        const QString path = top.next();
        if (path != archive && path != target)
            fail(QStringLiteral("written outside the target: ") + path);
    }
    // Nothing in the target but the record's folder, and no links in it.
    QDirIterator inTarget(target, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                          QDirIterator::Subdirectories);
    while (inTarget.hasNext()) {
        const QString path = inTarget.next();
        if (path != folder && !path.startsWith(folder + QLatin1Char('/')))
            fail(QStringLiteral("written beside the record's folder: ") + path);
        if (QFileInfo(path).isSymLink())
            fail(QStringLiteral("link unpacked: ") + path);
    }
    if (!ok && QFileInfo::exists(folder))
        fail(QStringLiteral("folder kept after a failed unpack"));
    return 0;
}
