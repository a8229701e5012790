// A ".qproj" project file, opened the way the home page opens one: its report
// fields go into the settings, which persist into an in-memory store (never
// the user's own), and its measurement list is checked but not imported. The
// project lies in a folder of its own. Besides the sanitizers' findings, the
// target stops on a relative entry that leaves the project's folder, and on a
// field stored in a form that does not load back as the same value.
#include "cfg/qal_config.h"
#include "cfg/qal_config_registry.h"
#include "fuzz_app_init.h"
#include "pages/homepage/project/qal_project_file.h"
#include "utils/qal_json.h"
#include "utils/registry/qal_memory_settings_backend.h"
#include "utils/registry/qal_windows_registry.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <tuple>

namespace {

QTemporaryDir* root = nullptr;

[[noreturn]] void fail(const QString& why)
{
    std::fprintf(stderr, "fuzz_project_file: %s\n", qPrintable(why));
    std::abort();
}

QString folder() { return root->filePath(QStringLiteral("project")); }

// The absolute entries of the list, as they may be handed on.
QSet<QString> absoluteEntries(const uint8_t* data, size_t size)
{
    QSet<QString> out;
    const QALJson obj = QALJson::parse(data, data + size, nullptr, false);
    if (!obj.is_object())
        return out;
    const auto files = obj.find("importedFiles");
    if (files == obj.end() || !files->is_array())
        return out;
    for (const QALJson& entry : *files)
        if (entry.is_string()) {
            const QString text = QString::fromStdString(entry.get<std::string>());
            if (QDir::isAbsolutePath(text))
                out << QDir::cleanPath(text);
        }
    return out;
}

auto reportFields()
{
    return std::make_tuple(QALConfig::reportTitle().get(), QALConfig::companyName().get(),
                           QALConfig::testerName().get(), QALConfig::suggestion().get(),
                           QALConfig::homePageLogoPath().get(), QALConfig::logoSwitch().get(),
                           QALConfig::logoScale().get());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzzAppInit(argc, argv);
    QALWindowsRegistry::setBackend(std::make_shared<QALMemorySettingsBackend>());
    QALConfig::registerWorker();
    root = new QTemporaryDir(QDir::temp().filePath(QStringLiteral("tarvik_fuzz_project_XXXXXX")));
    if (!root->isValid() || !QDir(root->path()).mkdir(QStringLiteral("project")))
        fail(QStringLiteral("cannot make the project folder"));
    std::atexit([] { delete root; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString path = QDir(folder()).filePath(QStringLiteral("site.qproj"));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(reinterpret_cast<const char*>(data), qint64(size)) != qint64(size))
            return 0;
    }
    QALProjectFile::Opened opened;
    bool read = true;
    try {
        opened = QALProjectFile::readAndApply(path);
    } catch (const QALProjectError&) {
        read = false;
    }

    // What was set, whole or in part, is what the next start loads.
    const auto applied = reportFields();
    QALConfig::loadFromRegistry();
    if (reportFields() != applied)
        fail(QStringLiteral("a report field does not load back as it was set"));

    if (!read)
        return 0;
    const QSet<QString> absolute = absoluteEntries(data, size);
    for (const QString& entry : opened.importPaths) {
        const QString clean = QDir::cleanPath(entry);
        if (clean != folder() && !clean.startsWith(folder() + QLatin1Char('/')) && !absolute.contains(clean))
            fail(QStringLiteral("entry outside the project's folder: ") + entry);
    }
    return 0;
}
