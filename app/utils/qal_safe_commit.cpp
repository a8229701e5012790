#include "utils/qal_safe_commit.h"

#include "utils/qal_hand_off.h"
#include "utils/qal_safe_file.h"

#include <QCoreApplication>
#include <QFutureWatcher>

namespace {

// What the worker found, read on the context's thread after the hand-back
// (not through the future's own store).
struct SafeCommitLanding {
    bool ok = false;
    QString why;
};

void safeCommitRun(QObject* context, std::function<void(SafeCommitLanding&)> work,
                   std::function<void(const SafeCommitLanding&)> done)
{
    if (!context)
        context = QCoreApplication::instance();
    auto landing = std::make_shared<SafeCommitLanding>();
    const QALHandOff back;
    auto* watcher = new QFutureWatcher<void>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, context,
                     [watcher, back, landing, done = std::move(done)] {
                         back.take();
                         watcher->deleteLater();
                         if (done)
                             done(*landing);
                     });
    watcher->setFuture(qalRunInPool([landing, work = std::move(work)] { work(*landing); }, back));
}

} // namespace

void QALSafeCommit::commit(std::shared_ptr<QALSafeFile> file, QObject* context, std::function<void(bool ok)> done)
{
    safeCommitRun(
        context, [file](SafeCommitLanding& landing) { landing.ok = file->commit(); },
        [done = std::move(done)](const SafeCommitLanding& landing) {
            if (done)
                done(landing.ok);
        });
}

void QALSafeCommit::save(const QString& target, QByteArray bytes, QObject* context,
                         std::function<void(bool ok, const QString& why)> done)
{
    safeCommitRun(
        context,
        [target, bytes = std::move(bytes)](SafeCommitLanding& landing) {
            landing.ok = QALSafeFile::save(target, bytes, &landing.why);
        },
        [done = std::move(done)](const SafeCommitLanding& landing) {
            if (done)
                done(landing.ok, landing.why);
        });
}
