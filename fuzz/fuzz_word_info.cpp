// "word_info.json", the report model the Word builder reads, built into a
// document. The model names every file the build touches, so each process
// works in one folder of its own holding the page templates and a few
// pictures; "@DIR@" in the input stands for that folder. A filter keeps the
// build from reading outside the folder or writing outside its "out"
// subfolder, whatever the input names. Besides the sanitizers' findings, the
// target stops on a success whose document is not a sound package, and on a
// temporary file left behind.
#include "docx_check.h"
#include "docx_writer.h"
#include "templates.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

QTemporaryDir* folder = nullptr;

QString dirPath() { return folder->path(); }
QString outPath() { return folder->filePath(QStringLiteral("out")); }

[[noreturn]] void fail(const QString& why)
{
    std::fprintf(stderr, "fuzz_word_info: %s\n", qPrintable(why));
    std::abort();
}

bool inside(const QString& path, const QString& root)
{
    if (path.isEmpty())
        return false;
    const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    return clean == root || clean.startsWith(root + QLatin1Char('/'));
}

bool mayUse(const QString& path, bool write) { return inside(path, write ? outPath() : dirPath()); }

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

bool writePicture(const QString& name, const char* format)
{
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(qRgb(30, 120, 200));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    return image.save(&buffer, format) && writeFile(folder->filePath(name), bytes);
}

// The model's output path as the build resolves it; empty when there is none.
QString outputPathOf(const QByteArray& json)
{
    const auto root = nlohmann::json::parse(json.constData(), json.constData() + json.size(), nullptr, false);
    if (!root.is_object() || !root.contains("settings") || !root["settings"].is_object())
        return {};
    const auto& settings = root["settings"];
    const auto it = settings.find("outputPath");
    if (it == settings.end() || !it->is_string())
        return {};
    return QDir::cleanPath(QFileInfo(QString::fromStdString(it->get<std::string>())).absoluteFilePath());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // The builder measures texts with fonts, as the program does.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    folder = new QTemporaryDir(QDir::temp().filePath(QStringLiteral("tarvik_fuzz_word_XXXXXX")));
    if (!folder->isValid() || !createword::writeTemplates(folder->filePath(QStringLiteral("tpl")), nullptr)
        || !writePicture(QStringLiteral("pic.png"), "PNG") || !writePicture(QStringLiteral("pic.jpg"), "JPG")
        || !writePicture(QStringLiteral("pic.bmp"), "BMP"))
        fail(QStringLiteral("cannot prepare the work folder"));
    std::atexit([] { delete folder; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QByteArray json(reinterpret_cast<const char*>(data), int(size));
    json.replace("@DIR@", dirPath().toUtf8());
    const QString model = folder->filePath(QStringLiteral("word_info.json"));
    QDir(outPath()).removeRecursively();
    if (!QDir().mkpath(outPath()) || !writeFile(model, json))
        return 0;

    const bool ok = createword::buildDocument(model, {}, nullptr, mayUse);

    // The document goes in place through ".<name>.<12 hex>.tmp" beside it.
    static const QRegularExpression temporary(QStringLiteral("^\\..*\\.[0-9a-f]{12}\\.tmp$"));
    const QString output = outputPathOf(json);
    QDirIterator it(outPath(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path != output && temporary.match(it.fileName()).hasMatch())
            fail(QStringLiteral("temporary file left: ") + path);
    }
    if (ok) {
        const auto doc = createword::checkDocx(output);
        if (!doc.ok())
            fail(QStringLiteral("a success wrote an unsound document: ") + doc.problems.join(QLatin1Char('\n')));
    }
    return 0;
}
