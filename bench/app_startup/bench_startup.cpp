// Start-up of the program, from process start to the version page, against
// the sum of the pauses the start-up chain prescribes between its steps.
// The ratio is what counts: everything above 1 is work the user waits for.

#include "qal_start_up.h"

#include "testsupport/qt_wait.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "../common/bench_once.h"

namespace {

constexpr int kPauseMs = 300;
const QByteArray kVersionPageLine = " 启动加载项准备完毕, 全屏显示应用主界面 ";

double prescribedSeconds() { return QALStartUp::steps().size() * kPauseMs / 1000.0; }

// One start of the program in folders of its own; seconds until the version
// page opens, or a negative value when it never does.
double startOnce(const QString& program)
{
    QTemporaryDir home;
    QDir().mkpath(home.filePath("runtime"));
    QFile::setPermissions(home.filePath("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_DATA_HOME", home.filePath("data"));
    env.insert("XDG_CONFIG_HOME", home.filePath("config"));
    env.insert("XDG_RUNTIME_DIR", home.filePath("runtime"));
    if (!env.contains("DISPLAY"))
        env.insert("QT_QPA_PLATFORM", "offscreen");
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer t;
    t.start();
    p.start(program, QStringList());
    QByteArray out;
    double seconds = -1.0;
    // The bound only ends a start that hangs; output wakes the read at once.
    const qint64 boundMs = testsupport::buildBound().ms();
    while (t.elapsed() < boundMs && p.state() != QProcess::NotRunning) {
        p.waitForReadyRead(int(boundMs - t.elapsed()));
        out += p.readAll();
        if (out.contains(kVersionPageLine)) {
            seconds = t.nsecsElapsed() / 1e9;
            break;
        }
    }
    p.kill();
    p.waitForFinished(testsupport::hangBoundMs());
    return seconds;
}

void BM_StartUpToVersionPage(benchmark::State& state)
{
    const QString program = QCoreApplication::applicationDirPath() + "/tarvik";
    double total = 0.0;
    for (auto _ : state) {
        const double s = startOnce(program);
        if (s < 0) {
            state.SkipWithError("the version page never opened");
            return;
        }
        state.SetIterationTime(s);
        total += s;
    }
    state.counters["pauses_s"] = prescribedSeconds();
    state.counters["ratio"] = total / state.iterations() / prescribedSeconds();
}
BENCHMARK(BM_StartUpToVersionPage)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(tarvikIterations(5));

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
