/*
 * Runs external programs without blocking and lists the machine's network adapters, each behind an
 * interface. The two current() functions return the implementation registered with the service
 * locator, or else a built-in one. The result of a run is delivered through the event loop, so the
 * calling thread needs a running one.
 */
#include "setting/qal_network_platform.h"

#include "utils/qal_service_locator.h"

#include <QNetworkInterface>
#include <QProcess>
#include <QTimer>

#include <memory>

namespace {

class QProcessRunner : public IQALProcessRunner {
public:
    void run(const QString& program, const QStringList& arguments, int timeoutMs, Done done) override
    {
        struct State {
            QProcess process;
            QTimer timer;
            QALProcessResult result;
            Done done;
            bool answered = false;
        };
        auto state = std::make_shared<State>();
        state->done = std::move(done);
        // The state holds itself until the answer, then lets go from the loop.
        auto keep = std::make_shared<std::shared_ptr<State>>(state);
        // Several paths can end a run, and `answered` lets only the first through. The callback is
        // posted because the handlers run inside signals of the process, which is destroyed with
        // the state. Emptying `keep` breaks the cycle in which the state's connections hold the
        // state.
        const auto answer = [s = state.get(), keep] {
            if (s->answered)
                return;
            s->answered = true;
            s->timer.stop();
            QTimer::singleShot(0, [keep] {
                auto held = std::exchange(*keep, {});
                if (held->done)
                    held->done(held->result);
            });
        };
        state->timer.setSingleShot(true);
        // The time-out does not answer itself: the killed program finishes, and that handler
        // answers, keeping the error text set here.
        QObject::connect(&state->timer, &QTimer::timeout, [s = state.get()] {
            s->result.timedOut = true;
            s->result.error = QStringLiteral("timed out");
            s->process.kill();
        });
        QObject::connect(&state->process, &QProcess::errorOccurred, [s = state.get(), answer](QProcess::ProcessError e) {
            // A failed start is answered here because no finished signal follows it; a crash does
            // lead to one.
            if (e == QProcess::FailedToStart) {
                s->result.started = false;
                s->result.error = s->process.errorString();
                answer();
            }
        });
        QObject::connect(&state->process, qOverload<int, QProcess::ExitStatus>(&QProcess::finished),
                         [s = state.get(), answer](int code, QProcess::ExitStatus status) {
                             s->result.standardOutput = s->process.readAllStandardOutput();
                             s->result.standardError = s->process.readAllStandardError();
                             // The exit code means nothing after a crash or a kill, so -1 stands
                             // in its place.
                             s->result.exitCode = status == QProcess::NormalExit ? code : -1;
                             if (status != QProcess::NormalExit && s->result.error.isEmpty())
                                 s->result.error = s->process.errorString();
                             answer();
                         });
        state->result.started = true;
        state->process.start(program, arguments, QIODevice::ReadOnly);
        // Starting can fail before start() returns. If the error handler has already answered,
        // this block is skipped and the timer below is not started either.
        if (state->process.state() == QProcess::NotRunning && !state->answered) {
            state->result.started = false;
            if (state->result.error.isEmpty())
                state->result.error = state->process.errorString();
            answer();
            return;
        }
        if (!state->answered)
            state->timer.start(timeoutMs);
    }
};

class SystemInterfaces : public IQALNetworkInterfaces {
public:
    QList<QALNetworkAdapterInfo> interfaces() const override
    {
        QList<QALNetworkAdapterInfo> out;
        for (const QNetworkInterface& i : QNetworkInterface::allInterfaces()) {
            QALNetworkAdapterInfo a;
            a.name = i.name();
            a.description = i.humanReadableName();
            a.ethernet = i.type() == QNetworkInterface::Ethernet;
            a.up = i.flags().testFlag(QNetworkInterface::IsUp);
            a.running = i.flags().testFlag(QNetworkInterface::IsRunning);
            // Either the flag or the type is enough to mark an adapter as loopback.
            a.loopback = i.flags().testFlag(QNetworkInterface::IsLoopBack) || i.type() == QNetworkInterface::Loopback;
            out.append(a);
        }
        return out;
    }
};

} // namespace

IQALProcessRunner& IQALProcessRunner::current()
{
    // The lookup is repeated on each call, so an implementation registered later takes over from
    // the built-in one.
    if (auto* r = QALServices::find<IQALProcessRunner>())
        return *r;
    static QProcessRunner runner;
    return runner;
}

const IQALNetworkInterfaces& IQALNetworkInterfaces::current()
{
    if (auto* r = QALServices::find<IQALNetworkInterfaces>())
        return *r;
    static SystemInterfaces system;
    return system;
}
