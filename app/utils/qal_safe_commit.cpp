/*
 * Moves a file's landing onto a pooled thread and brings the outcome back to the context's thread.
 * The public calls meet in safeCommitRun, which gives qalRunInPool one closure that fills a
 * SafeCommitLanding and another that unpacks it for the caller. The closures hold their own copies
 * of the path, the maker and the shared file, so the caller's variables may go meanwhile.
 */
#include "utils/qal_safe_commit.h"

#include "utils/qal_run_in_pool.h"
#include "utils/qal_safe_file.h"

#include <QCoreApplication>

#include <exception>

namespace {

// What the worker found, read on the context's thread after the hand-back
// (not through the future's own store).
struct SafeCommitLanding {
    bool ok = false;
    QString why;
};

void safeCommitRun(QObject* context, std::function<SafeCommitLanding()> work,
                   std::function<void(const SafeCommitLanding&)> done)
{
    // ifGone is left at stillRun, so a context that goes early drops only `done`, not the write.
    qalRunInPool(std::move(work), context ? context : QCoreApplication::instance(), std::move(done));
}

} // namespace

void QALSafeCommit::commit(std::shared_ptr<QALSafeFile> file, QObject* context, std::function<void(bool ok)> done)
{
    // `why` stays empty here: the reason remains in the file object, which the closure shares with
    // the caller.
    safeCommitRun(
        context, [file] { return SafeCommitLanding{file->commit(), {}}; },
        [done = std::move(done)](const SafeCommitLanding& landing) {
            if (done)
                done(landing.ok);
        });
}

void QALSafeCommit::save(const QString& target, QByteArray bytes, QObject* context,
                         std::function<void(bool ok, const QString& why)> done)
{
    save(target, [bytes = std::move(bytes)] { return bytes; }, context, std::move(done));
}

void QALSafeCommit::save(const QString& target, std::function<QByteArray()> make, QObject* context,
                         std::function<void(bool ok, const QString& why)> done)
{
    safeCommitRun(
        context,
        [target, make = std::move(make)] {
            SafeCommitLanding landing;
            try {
                // With no `make` the content is empty, and the target is replaced by a file of 0
                // bytes.
                landing.ok = QALSafeFile::save(target, make ? make() : QByteArray(), &landing.why);
            } catch (const std::exception& e) {
                // Out of memory making a large document: told, not thrown
                // out of the pool.
                landing.why = QString::fromUtf8(e.what());
            }
            return landing;
        },
        [done = std::move(done)](const SafeCommitLanding& landing) {
            if (done)
                done(landing.ok, landing.why);
        });
}
