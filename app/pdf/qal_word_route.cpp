#include "pdf/qal_word_route.h"

#include "cfg/qal_config.h"
#include "data/qal_disk_space.h"
#include "devices/imager/data/qal_base_data.h"
#include "pdf/capture/qal_pdf_capture_page.h"
#include "pdf/capture/qal_pdf_capture_list.h"
#include "pdf/qal_word.h"
#include "pdf/qal_word_keys.h"
#include "utils/custom_toast/qal_toast_util.h"
#include "utils/qal_json.h"
#include "utils/qal_logger.h"
#include "utils/qal_safe_commit.h"
#include "utils/qal_run_in_pool.h"
#include "utils/qal_safe_file.h"
#include "utils/qal_tr.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <QScopeGuard>
#include <QSet>
#include <QStorageInfo>
#include <QTimer>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <sys/stat.h>
#include <unistd.h>

#include "pdf/qal_pdf.h"
#include "pdf/qal_pdf_v0.h"
#include "utils/custom_toast/qal_overlay.h"
#include "utils/picture/qal_picture_reader.h"

#include <memory>

namespace {

constexpr int lineLimit = 64 * 1024;

// Identity of the file at a path, to tell a newly written document from the
// one an earlier export left.
struct FileStamp {
    bool exists = false;
    ino_t inode = 0;
    long long mtimeNs = 0;
    long long size = 0;
    bool operator==(const FileStamp&) const = default;
};

FileStamp stampOf(const QString& path)
{
    struct stat st {};
    FileStamp s;
    if (::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode)) {
        s.exists = true;
        s.inode = st.st_ino;
        s.mtimeNs = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
        s.size = st.st_size;
    }
    return s;
}

// What the user calls a picture of the model: by its place on the page, and
// for a numbered one by the chart or the photo note it holds.
QString logoRole() { return qalTr(QStringLiteral("Logo")); }

QString pictureRole(const Image& image)
{
    namespace key = qal_word_key;
    if (image.key == QLatin1String(key::homeLogo))
        return logoRole();
    if (image.key == QLatin1String(key::sonogram))
        return qalTr(QStringLiteral("声学图像"));
    if (image.key == QLatin1String(key::irImage))
        return qalTr(QStringLiteral("红外图像"));
    if (image.key == QLatin1String(key::valveImage))
        return qalTr(QStringLiteral("阀门图片"));
    const QFileInfo file(image.path);
    const QString folder = file.dir().dirName();
    // "mark/mark2.jpg" is the second note; the first generation numbers
    // them from 02 ("tag/03.jpg").
    if (folder == QLatin1String("mark") || folder == QLatin1String("tag")) {
        const QString digits = file.completeBaseName().remove(QStringLiteral("mark"));
        bool isNumber = false;
        const int n = digits.toInt(&isNumber) - (folder == QLatin1String("tag") ? 1 : 0);
        const QString notes = qalTr(QStringLiteral("图片标记"));
        return isNumber && n > 0 ? notes + QLatin1Char(' ') + QString::number(n) : notes;
    }
    static const struct {
        QALCaptureKind kind;
        const char* words;
    } charts[] = {{QALCaptureKind::cloud, "声学图像"}, {QALCaptureKind::infrared, "红外图像"},
                  {QALCaptureKind::waveForm, "时域图"}, {QALCaptureKind::spectrogram, "时频图谱"},
                  {QALCaptureKind::fft, "FFT"},         {QALCaptureKind::prpd, "PRPD图谱"}};
    for (const auto& chart : charts)
        if (file.completeBaseName() == qalCaptureName(chart.kind))
            return qalTr(QString::fromUtf8(chart.words));
    return qalTr(QStringLiteral("图片"));
}

} // namespace

// Any case of the extension: "R.DOCX" typed into the save dialog means a Word
// document, and writing a PDF under a Word name would leave a file that Word
// refuses to open.
bool QALWordRoute::isWordTarget(const QString& path) { return path.endsWith(QLatin1String(".docx"), Qt::CaseInsensitive); }

std::optional<int> QALWordRoute::progressOf(long long done, long long total)
{
    if (total <= 0 || done < 0)
        return std::nullopt;
    const int p = static_cast<int>(static_cast<double>(done) / static_cast<double>(total) * 80.0 + 20.0);
    if (p >= 100)
        return 99;
    return std::max(p, 20);
}

void QALWordRoute::applyProgress(long long done, long long total)
{
    if (const auto p = progressOf(done, total))
        QALConfig::exportProgress().set(*p);
}

void QALWordRoute::handleOutputLine(const QString& line)
{
    QALLoggerManager::debug(QStringLiteral("stdout: ") + line);
    const QString trimmed = line.trimmed();
    if (!trimmed.startsWith(QLatin1String("mergeTemplates")))
        return;
    const QStringList pieces = trimmed.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (pieces.size() < 3)
        return;
    const auto done = qalParseStrictInt(pieces[1]);
    const auto total = qalParseStrictInt(pieces[2]);
    if (done && total)
        applyProgress(*done, *total);
}

void QALWordRoute::LineBuffer::feed(const QByteArray& chunk)
{
    m_pending += chunk;
    int start = 0;
    for (int nl = m_pending.indexOf('\n'); nl >= 0; nl = m_pending.indexOf('\n', start)) {
        QByteArray line = m_pending.mid(start, nl - start);
        if (line.endsWith('\r'))
            line.chop(1);
        m_onLine(QString::fromUtf8(line));
        start = nl + 1;
    }
    m_pending.remove(0, start);
    // A line that never ends must not grow without bound.
    if (m_pending.size() > lineLimit)
        finish();
}

void QALWordRoute::LineBuffer::finish()
{
    if (!m_pending.isEmpty())
        m_onLine(QString::fromUtf8(m_pending));
    m_pending.clear();
}

QALWordRoute::PdfWriter& QALWordRoute::pdfWriter()
{
    static PdfWriter writer = [](const QalWordInfo& info, qalpdf::DrawnDocument* document,
                                 const std::function<void(int, int)>& step, QString* why) {
        QALPdf pdf(info);
        const int result = pdf.drawPdf(document, step);
        if (result < 0 && why)
            *why = pdf.errorString();
        return result;
    };
    return writer;
}

QALWordRoute::PdfWriter& QALWordRoute::pdfWriterV0()
{
    static PdfWriter writer = [](const QalWordInfo& info, qalpdf::DrawnDocument* document,
                                 const std::function<void(int, int)>& step, QString* why) {
        QalPdfV0 pdf(info);
        const int result = pdf.drawPdf(document, step);
        if (result < 0 && why)
            *why = pdf.errorString();
        return result;
    };
    return writer;
}

QALWordRoute::Hooks& QALWordRoute::hooks()
{
    static Hooks h{[](const QString& text) { QALToastUtil::showText(text); },
                   [](const QString& groupKey) { QALOverlay::removeGroup(groupKey); }};
    return h;
}

int& QALWordRoute::wordTimeoutMs()
{
    static int ms = 10 * 60 * 1000;
    return ms;
}

QString& QALWordRoute::wordBuilderProgram()
{
    static QString program;
    return program;
}

QString QALWordRoute::resultMessage(bool ok, const QStringList& missing, const QString& why)
{
    if (!ok)
        return why.isEmpty() ? QStringLiteral("导出失败") : qalTr(QStringLiteral("导出失败")) + QStringLiteral(": ") + why;
    if (missing.isEmpty())
        return QStringLiteral("导出成功");
    constexpr int shown = 6;
    QStringList names = missing.mid(0, shown);
    if (missing.size() > shown)
        names << QStringLiteral("… (%1)").arg(missing.size());
    return qalTr(QStringLiteral("导出完成，缺少图片：")) + names.join(QStringLiteral(", "));
}

QStringList QALWordRoute::missingPictures(const QalWordInfo& info, const QStringList& failedCaptures)
{
    QStringList failed;
    for (const QString& path : failedCaptures)
        failed << QDir::cleanPath(path);
    QStringList missing;
    QStringList files;
    for (const TemplatePageList& page : info.templatePageList) {
        QString name;
        for (const Text& t : page.text)
            if (t.key == QLatin1String(qal_word_key::fileName))
                name = t.value;
        for (const Image& image : page.image) {
            if (!image.path.isEmpty() && QALPictureReader::headerOfFile(image.path, QALPictureBudget::page()).ok() &&
                !failed.contains(QDir::cleanPath(image.path)))
                continue;
            // The record by the name it is shown under, the picture by what
            // it shows; the files go to the log.
            const QString role = pictureRole(image);
            missing << (name.isEmpty() ? role : name + QStringLiteral(" (") + role + QLatin1Char(')'));
            files << image.path;
        }
    }
    if (!files.isEmpty())
        QALLoggerManager::info(QStringLiteral("缺少的图片文件: ") + files.join(QStringLiteral(", ")));
    return missing;
}

std::optional<QString> QALWordRoute::targetProblem(const QString& target)
{
    // Told as the writer itself would tell it, in the user's language.
    if (target.isEmpty())
        return QALSafeFile::describe(ENOENT, target);
    const QFileInfo info(target);
    // An existing target is opened for writing without changing it; a new
    // one needs a file of its own in the folder (the document is written
    // beside it first and renamed into place).
    if (info.exists() || info.isSymLink()) {
        const int fd = ::open(QFile::encodeName(target).constData(), O_WRONLY | O_CLOEXEC);
        if (fd < 0)
            return QALSafeFile::describe(errno, target);
        ::close(fd);
    }
    QByteArray probe = QFile::encodeName(QDir(info.absolutePath()).filePath(QStringLiteral(".tarvik-export-XXXXXX")));
    const int fd = ::mkostemp(probe.data(), O_CLOEXEC);
    if (fd < 0)
        return QALSafeFile::describe(errno, target);
    ::close(fd);
    ::unlink(probe.constData());
    return std::nullopt;
}

qint64 QALWordRoute::captureBytes(const QALCaptureItem& item)
{
    // Rough PNG sizes per layout pixel, on the generous side: a cloud over a
    // camera photo or an infrared picture is photo-like, a chart is mostly
    // flat colour.
    const bool photoLike = item.kind == QALCaptureKind::cloud || item.kind == QALCaptureKind::infrared;
    const qint64 pixels = qint64(QALCapturePage::kWidth) * QALCapturePage::kHeight;
    return photoLike ? pixels / 3 : pixels / 8;
}

namespace {

// The pictures a record puts into its report as they are, besides the
// captures: its mark photos, at their size on disk. Bounded: a folder is read
// only so far.
qint64 wordRouteRecordPictureBytes(const QString& dataDir)
{
    const QString marks = QDir(dataDir).filePath(QStringLiteral("mark"));
    constexpr int entryLimit = 256;
    qint64 bytes = 0;
    QDirIterator it(marks, {QStringLiteral("*.jpg"), QStringLiteral("*.jpeg"), QStringLiteral("*.png")},
                    QDir::Files | QDir::NoSymLinks);
    for (int n = 0; n < entryLimit && it.hasNext(); ++n) {
        it.next();
        bytes += it.fileInfo().size();
    }
    return bytes;
}

// The drive that holds `path` (or its nearest existing parent); empty when
// that cannot be told.
QString wordRouteDriveOf(const QString& path)
{
    QFileInfo info(QDir::cleanPath(QDir(path).absolutePath()));
    while (!info.exists()) {
        const QString parent = info.absolutePath();
        if (parent == info.absoluteFilePath())
            return {};
        info = QFileInfo(parent);
    }
    const QStorageInfo storage(info.absoluteFilePath());
    return storage.isValid() ? storage.rootPath() : QString();
}

QString wordRouteSizeText(qint64 bytes)
{
    return QLocale().formattedDataSize(std::max<qint64>(bytes, 0), 1, QLocale::DataSizeTraditionalFormat);
}

} // namespace

QALWordRoute::Room QALWordRoute::roomNeeded(const QList<QALCaptureItem>& items, bool word)
{
    // The text and tables of a record's pages, and the report's own pages
    // and embedded fonts, generously: a Word document's markup is larger.
    const qint64 perRecordText = word ? 64 * 1024 : 32 * 1024;
    constexpr qint64 reportText = 1024 * 1024;
    Room room;
    room.document = reportText;
    QSet<const QALBaseData*> records;
    for (const QALCaptureItem& item : items) {
        const qint64 capture = captureBytes(item);
        room.captures += capture;
        room.document += capture;
        const QALBaseData* record = item.record.data();
        if (record && !records.contains(record)) {
            records.insert(record);
            room.document += perRecordText + wordRouteRecordPictureBytes(record->dataDir);
        }
    }
    return room;
}

std::optional<QString> QALWordRoute::roomProblem(const QString& target, const QList<QALCaptureItem>& items)
{
    const Room room = roomNeeded(items, isWordTarget(target));
    const QString folder = QFileInfo(target).absolutePath();
    const QString work = QALWord::workDir();
    const IQALDiskSpace& disk = IQALDiskSpace::current();
    auto problem = [](const QString& where, qint64 needed, qint64 free) -> std::optional<QString> {
        if (free < 0 || free >= needed)
            return std::nullopt;
        return qalTr(QStringLiteral("磁盘空间不足：")) + QDir::toNativeSeparators(where) + QStringLiteral(" (")
               + qalTr(QStringLiteral("所需空间：")) + wordRouteSizeText(needed) + QStringLiteral(", ")
               + qalTr(QStringLiteral("可用空间：")) + wordRouteSizeText(free) + QStringLiteral(")");
    };
    const QString drive = wordRouteDriveOf(folder);
    if (!drive.isEmpty() && drive == wordRouteDriveOf(work))
        return problem(folder, room.document + room.captures, disk.freeBytes(folder));
    if (auto why = problem(work, room.captures, disk.freeBytes(work)))
        return why;
    return problem(folder, room.document, disk.freeBytes(folder));
}

void QALWordRoute::releaseFreedMemory()
{
#if defined(__GLIBC__)
    // An export decodes, draws and encodes pictures by the hundred, on the
    // window's thread and the pool's; what it freed stays with the
    // allocator's arenas, scattered among what is still in use, and the next
    // export's pictures rarely fit the gaps: each export would leave the
    // process larger. Given back to the system, off the window's thread.
    qalRunInPool([] { malloc_trim(0); });
#endif
}

void QALWordRoute::finishExport(bool ok, const QString& target, const QStringList& missing, const QString& why)
{
    const QString message = resultMessage(ok, missing, why);
    if (!missing.isEmpty())
        QALLoggerManager::warning(QStringLiteral("导出缺少图片: ") + missing.join(QStringLiteral(", ")));
    if (hooks().toast)
        hooks().toast(message);
    QALConfig::exportProgress().set(100);
    if (hooks().removeGroup)
        hooks().removeGroup(QStringLiteral("exportPDFDialogGroupKey"));
    if (ok)
        QALLoggerManager::info(QStringLiteral("导出完成 ") + target);
    else
        QALLoggerManager::error(QStringLiteral("导出失败 ") + target + (why.isEmpty() ? QString() : QStringLiteral(": ") + why));
    QALConfig::exportProgress().set(0);
    releaseFreedMemory();
}

void QALWordRoute::runWordBuilder(const QalWordInfo& info, const QString& workDir,
                                  std::function<void(bool ok, const QString& why)> done)
{
    auto fail = [&](const QString& why) {
        QALLoggerManager::error(QStringLiteral("Word 导出失败: ") + why);
        QTimer::singleShot(0, [done, why] { done(false, why); });
    };
    const QString target = info.settings.outputPath;
    if (!QDir().mkpath(QDir(workDir).filePath(QStringLiteral("wordTemp"))))
        return fail(QStringLiteral("cannot create wordTemp"));
    const QString jsonPath = QDir(workDir).filePath(QStringLiteral("word_info.json"));
    QString why;
    if (!QALSafeFile::save(jsonPath, qalWordInfoToJsonUtf8(info), &why))
        return fail(why);

    // The callbacks are given in the constructor: clang 14 misplaces a
    // lambda that captures this in a local class's member initialiser.
    struct State {
        State()
            : out([](const QString& line) { handleOutputLine(line); })
            , err([this](const QString& line) { readError(line); })
        {
        }
        void readError(const QString& line)
        {
            QALLoggerManager::error(QStringLiteral("stderr: ") + line);
            // The builder's last word on standard error says why it failed;
            // a failed write of the document comes as the system's error
            // number, worded here in the user's language.
            if (line.startsWith(QLatin1String("create_word: ")))
                reason = line.mid(13).trimmed();
            else if (line.startsWith(QLatin1String("create_word-errno: ")))
                writeError = qalParseStrictInt(line.mid(19).trimmed()).value_or(0);
        }
        QProcess process;
        QTimer timeout;
        QElapsedTimer clock;
        LineBuffer out;
        LineBuffer err;
        QString reason;
        long long writeError = 0;
        FileStamp before;
        bool finished = false;
    };
    auto state = std::make_shared<State>();
    state->before = stampOf(target);
    auto end = [state, done, target](bool ok) {
        if (state->finished)
            return;
        state->finished = true;
        state->timeout.stop();
        state->out.feed(state->process.readAllStandardOutput());
        state->err.feed(state->process.readAllStandardError());
        state->out.finish();
        state->err.finish();
        QObject::disconnect(&state->process, nullptr, nullptr, nullptr);
        QObject::disconnect(&state->timeout, nullptr, nullptr, nullptr);
        if (state->process.state() != QProcess::NotRunning) {
            state->process.kill();
            state->process.waitForFinished(5000);
        }
        // Keep the process object alive until its own signal has returned.
        QTimer::singleShot(0, [state] {});
        QString why = state->reason;
        if (state->writeError > 0 && state->writeError < 4096)
            why = QALSafeFile::describe(int(state->writeError), target);
        done(ok, ok ? QString() : why);
    };
    QObject::connect(&state->process, &QProcess::readyReadStandardOutput, [s = state.get()] {
        s->out.feed(s->process.readAllStandardOutput());
    });
    QObject::connect(&state->process, &QProcess::readyReadStandardError, [s = state.get()] {
        s->err.feed(s->process.readAllStandardError());
    });
    QObject::connect(&state->process, qOverload<int, QProcess::ExitStatus>(&QProcess::finished),
                     [s = state.get(), end, target](int code, QProcess::ExitStatus status) {
                         QALLoggerManager::debug(QStringLiteral("退出代码:") + QString::number(code)
                                                 + QStringLiteral(" , 耗时:") + QString::number(s->clock.elapsed()));
                         bool ok = status == QProcess::NormalExit && code == 0;
                         if (ok) {
                             const FileStamp after = stampOf(target);
                             if (!after.exists || after == s->before) {
                                 QALLoggerManager::error(QStringLiteral("Word 生成程序未写出文档: ") + target);
                                 ok = false;
                             }
                         }
                         end(ok);
                     });
    QObject::connect(&state->process, &QProcess::errorOccurred, [end](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) {
            QALLoggerManager::error(QStringLiteral("Word 生成程序无法启动"));
            end(false);
        }
    });
    state->timeout.setSingleShot(true);
    QObject::connect(&state->timeout, &QTimer::timeout, [end] {
        QALLoggerManager::error(QStringLiteral("Word 生成程序超时"));
        end(false);
    });
    const QString program = wordBuilderProgram().isEmpty() ? QALWord::wordBuilderPath() : wordBuilderProgram();
    state->clock.start();
    state->timeout.start(wordTimeoutMs());
    state->process.start(program, {jsonPath});
}

void QALWordRoute::produce(QalWordInfo info, const QString& target, const PdfWriter& pdf,
                           std::function<void(bool ok)> done, const QStringList& failedCaptures,
                           const QStringList& leftOut)
{
    // The pictures the document will lack are told by their headers, read on
    // the pictures' pool, never on the window's thread.
    auto model = std::make_shared<QalWordInfo>(std::move(info));
    qalRunInPool(
        QALPictureReader::pool(), [model, failedCaptures] { return missingPictures(*model, failedCaptures); }, qApp,
        [model, target, pdf, done = std::move(done), leftOut](const QStringList& missing) {
            produceMissing(std::move(*model), target, pdf, done, leftOut + missing);
        });
}

namespace {

// A long report's model is tens of thousands of small texts and cells:
// freeing them takes the window's thread long enough to be seen. Its last
// reference goes to the pool, which frees it there. A plain pointer: the
// pool runs a copy of the task, and a shared pointer left in the caller's
// copy could be the last one when the pool's copy lets go first.
void wordRouteFreeAside(QalWordInfo&& info)
{
    auto* held = new QalWordInfo(std::move(info));
    qalRunInPool([held] { delete held; });
}

} // namespace

void QALWordRoute::produceMissing(QalWordInfo info, const QString& target, const PdfWriter& pdf,
                                  std::function<void(bool ok)> done, const QStringList& missing)
{
    const auto freeModel = qScopeGuard([&info] { wordRouteFreeAside(std::move(info)); });
    if (isWordTarget(target)) {
        runWordBuilder(info, QALWord::workDir(), [target, done, missing](bool ok, const QString& why) {
            finishExport(ok, target, missing, why);
            if (done)
                done(ok);
        });
        return;
    }
    int result = -1;
    QString why;
    qalpdf::DrawnDocument document;
    if (pdf) {
        try {
            result = pdf(
                info, &document,
                [](int index, int total) {
                    applyProgress(index, total);
                    // Page by page on the event loop: between pages the window
                    // repaints (the dialog's progress moves) and timers run; user
                    // input waits for the end, so nothing re-enters the export.
                    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
                },
                &why);
        } catch (const std::exception& e) {
            why = QString::fromUtf8(e.what());
            QALLoggerManager::error(QStringLiteral("PDF 导出失败: ") + why);
        }
    } else {
        QALLoggerManager::error(QStringLiteral("PDF 导出不可用"));
    }
    if (result < 0) {
        finishExport(false, target, missing, why);
        if (done)
            done(false);
        return;
    }
    // The text layer of a long report and the sync of a large document take
    // seconds: both run off the window's thread, and the export ends with
    // their outcome.
    QALSafeCommit::save(
        target, [document = std::move(document)] { return document.complete(); }, nullptr,
        [target, missing, done](bool ok, const QString& why) {
            finishExport(ok, target, missing, why);
            if (done)
                done(ok);
        });
}

void QALWordRoute::buildAndProduce(const QString& target, QALWordWorkPlan plan,
                                   std::function<QalWordInfo(const QALWordLogo&)> build, const PdfWriter& pdf,
                                   const QStringList& failedCaptures)
{
    struct Prepared {
        QALWordLogo logo;
        std::optional<QString> failure;
    };
    // The logo's decode, the turned photos and the files' syncs take their
    // time on a slow drive or with large pictures; the model reads the
    // records, which live on the window's thread.
    qalRunInPool(
        [plan = std::move(plan)] {
            Prepared prepared;
            try {
                prepared.logo = QALWord::prepareWorkDirectory(plan);
            } catch (const std::exception& e) {
                prepared.failure = QString::fromUtf8(e.what());
            }
            return prepared;
        },
        qApp,
        [target, build = std::move(build), pdf, failedCaptures](const Prepared& prepared) {
            QalWordInfo info;
            try {
                if (prepared.failure)
                    throw std::runtime_error(prepared.failure->toStdString());
                info = build(prepared.logo);
            } catch (const std::exception& e) {
                QALLoggerManager::error(QStringLiteral("报告生成失败: ") + QString::fromUtf8(e.what()));
                finishExport(false, target);
                return;
            }
            QStringList leftOut;
            if (!prepared.logo.leftOut.isEmpty()) {
                QALLoggerManager::info(QStringLiteral("缺少的图片文件: ") + prepared.logo.leftOut);
                leftOut << logoRole();
            }
            produce(std::move(info), target, pdf, {}, failedCaptures, leftOut);
        });
}
