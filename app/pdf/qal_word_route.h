#pragma once

#include "app/app_export.h"
#include "pdf/layout/qal_pdf_layout.h"
#include "pdf/qal_word.h"
#include "pdf/qal_word_info.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

struct QALCaptureItem;

// The end of every export: the Word route (our Word builder as a separate
// process) or the PDF route, then the result toast, the progress and the
// closing of the export dialog. Shared by both device generations.
class APP_EXPORT QALWordRoute {
public:
    QALWordRoute() = delete;

    // A Word document for a ".docx" target, whatever its case.
    static bool isWordTarget(const QString& path);

    // Export progress of a (done, total) pair: 20 to 99; nothing for total 0.
    static std::optional<int> progressOf(long long done, long long total);
    static void applyProgress(long long done, long long total);
    // One complete line of the builder's output: logged, and a progress line
    // "mergeTemplates done total" moves the export progress.
    static void handleOutputLine(const QString& line);

    // Splits a byte stream into complete lines; the rest waits for the next
    // chunk or for finish(). Lines are decoded as UTF-8 with replacement.
    class APP_EXPORT LineBuffer {
    public:
        explicit LineBuffer(std::function<void(const QString&)> onLine) : m_onLine(std::move(onLine)) {}
        void feed(const QByteArray& chunk);
        void finish();

    private:
        std::function<void(const QString&)> m_onLine;
        QByteArray m_pending;
    };

    // The PDF writer of the PDF route: (model, the document drawn in memory,
    // progress(done, total), why) -> 0 or -1, with the reason of a failure in
    // `why`; the route makes the document's text layer and writes it to its
    // target off the window's thread. The PDF writers of both generations by
    // default; unset, the PDF route fails.
    using PdfWriter = std::function<int(const QalWordInfo&, qalpdf::DrawnDocument* document,
                                        const std::function<void(int, int)>&, QString* why)>;
    static PdfWriter& pdfWriter();
    static PdfWriter& pdfWriterV0();

    // What the end of an export shows and closes; tests replace them.
    struct Hooks {
        std::function<void(const QString&)> toast;
        std::function<void(const QString& groupKey)> removeGroup;
    };
    static Hooks& hooks();
    // The Word builder is ended after this long without finishing.
    static int& wordTimeoutMs();
    // The builder program; our create_word beside the program by default.
    static QString& wordBuilderProgram();

    // What stands in the way of writing `target`, in the user's language
    // as QALSafeFile tells it ("Permission denied: <file>", "Read-only drive:
    // <folder>", ...); nothing when it can be written. Checked before an export captures anything, so that a target
    // that cannot be written is told at once and not after every capture.
    static std::optional<QString> targetProblem(const QString& target);
    // Room an export of `items` may take: the document on the drive of its
    // target (every picture in it at about its encoded size, the records'
    // own pictures at their file sizes, and the text) and the captures in
    // the work folder, where they are written before the document is built.
    struct Room {
        qint64 document = 0;
        qint64 captures = 0;
    };
    static Room roomNeeded(const QList<QALCaptureItem>& items, bool word);
    // About what one capture of `item` takes as a PNG: photo-like pictures
    // (the acoustic cloud, the infrared picture) compress far less than the
    // flat charts.
    static qint64 captureBytes(const QALCaptureItem& item);
    // "No space left on: <folder> (Space needed: 12.3 MB, Free: 1.0 MB)" when
    // the drive of `target`, or that of the work folder, has less free room
    // than the export takes there (both on one drive: their sum); nothing
    // when there is enough or the room cannot be told. Checked before the
    // captures, like targetProblem.
    static std::optional<QString> roomProblem(const QString& target, const QList<QALCaptureItem>& items);

    // Produces the document of `info` at `target`, then ends the export.
    // Returns once the PDF is drawn (at once on the Word route); the
    // document's text layer is made and the file written off the window's
    // thread, and `done(ok)` runs after the end, on the event loop.
    // `failedCaptures` are the pictures whose capture failed; `leftOut` names
    // pictures that never reached the model (a cover logo that could not be
    // read), told first among the missing ones.
    static void produce(QalWordInfo info, const QString& target, const PdfWriter& pdf,
                        std::function<void(bool ok)> done = {}, const QStringList& failedCaptures = {},
                        const QStringList& leftOut = {});
    // produce(), once the missing pictures are known.
    static void produceMissing(QalWordInfo info, const QString& target, const PdfWriter& pdf,
                               std::function<void(bool ok)> done, const QStringList& missing);
    // The Word route alone: writes "word_info.json" into `workDir` and runs
    // the builder; `done(ok)` on the event loop. Success needs a normal exit
    // with code 0 and a document newly written at the target.
    static void runWordBuilder(const QalWordInfo& info, const QString& workDir,
                               std::function<void(bool ok, const QString& why)> done);
    // Ends the export with its message: "导出失败" (with `why` when known),
    // "导出成功", or, when pictures of the report are missing, a message that
    // names them.
    static void finishExport(bool ok, const QString& target, const QStringList& missing = {},
                             const QString& why = {});
    // Gives what the export freed back to the system (after finishExport).
    static void releaseFreedMemory();
    static QString resultMessage(bool ok, const QStringList& missing, const QString& why = {});
    // The pictures the model names that cannot be read (not captured, not
    // written, not decodable), or whose capture failed (a stand-in may have
    // been made in its place), in the user's words: "<record's shown name>
    // (<what the picture shows>)", the picture alone on the report's own
    // pages. The files are logged.
    static QStringList missingPictures(const QalWordInfo& info, const QStringList& failedCaptures = {});
    // Prepares the work directory by `plan` on a pooled thread, then, back
    // on the window's thread, builds the model with `build` and produces it
    // at `target`; a preparation or build that throws is logged and ends the
    // export as failed. A chosen cover logo left out is named at the end.
    static void buildAndProduce(const QString& target, QALWordWorkPlan plan,
                                std::function<QalWordInfo(const QALWordLogo&)> build, const PdfWriter& pdf,
                                const QStringList& failedCaptures = {});
};
