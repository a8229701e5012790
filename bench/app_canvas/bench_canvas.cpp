// The report canvas with 150 records at 100 % zoom beside the same number of
// bare 1470 x 2079 widgets as proxies in a view of the same scale:
// - Jump: the pages built after a jump far down the report (and the pages
//   left behind released);
// - ScrollStep: one scroll step and the view rendered into an image;
// - ScrollEndToEnd: built pages and resident memory while the report is
//   scrolled from end to end (both must stay flat).
// The ratio of each pair is what counts.

#include "cfg/qal_config.h"
#include "data/qal_data_controller.h"
#include "data/qal_report_scroll_controller.h"
#include "devices/imager/data/qal_data_image_v1.h"
#include "pages/workpage/report/page/qal_report_page_list_widget.h"
#include "pages/workpage/report/qal_report_page.h"
#include "utils/qal_logger.h"
#include "utils/qal_service_locator.h"

#include <QApplication>
#include <QDir>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "../common/bench_once.h"

#include <unistd.h>

#include <fstream>
#include <memory>

namespace {

constexpr int kRecords = 150;
const QSize kArea(1100, 900);

// The second field of statm is the resident size in memory pages, so with 4096-byte pages 25000
// becomes 100000 KB. Gives 0 if the file cannot be read.
long residentKb()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Deferred deletions are sent explicitly, since processEvents() alone does not run them outside an
// event loop. Objects dropped with deleteLater() are thus gone, and their cost counted, before a
// timed step ends.
void settle()
{
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// 150 selected records in a controller of their own and the report page.
struct Report {
    // Declared first and so destroyed last: the folder outlives the controller and the page.
    QTemporaryDir dir;
    // Read by the member initializer, before the constructor body points the setting at the
    // temporary folder.
    QString savedWorkdir = QALConfig::workdirPath().get();
    std::shared_ptr<QALDataController> controller;
    std::unique_ptr<QALReportPage> page;

    Report()
    {
        QALConfig::workdirPath().set(dir.filePath("work"));
        QALConfig::setZoom(100);
        controller = std::make_shared<QALDataController>();
        controller->initConfig();
        // The page is constructed without a controller argument, so the controller is registered
        // and filled before the page exists.
        QALServices::put(controller);
        for (int i = 0; i < kRecords; ++i) {
            // Padding to four digits makes text order match number order: IMG_0002 sorts before
            // IMG_0010.
            const QString key = QStringLiteral("IMG_%1").arg(i, 4, 10, QLatin1Char('0'));
            auto r = std::make_shared<QALDataImageV1>(key, dir.filePath(key + ".qdat"), dir.filePath(key),
                                                      QALDataFileType::image);
            // Cycles through the mode values 0 to 4, giving 30 of the 150 records each.
            r->scenarioMode.set(QALScenarioSceneModeType(i % 5));
            r->showName.set(key);
            QALDataList::setKeyOf(*r, key);
            controller->newDataMap.insert(key, r);
        }
        controller->refresh();
        page = std::make_unique<QALReportPage>();
        page->resize(kArea);
        page->show();
        settle();
    }
    ~Report()
    {
        page.reset();
        QALConfig::workdirPath().set(savedWorkdir);
    }
    QALReportPageListWiget* list() const { return page->pageList(); }
    // The 100 passed to pageOffset() must match the zoom set in the constructor, or the offset
    // would belong to another scale. Settling here puts the follow-up work inside the caller's
    // timing.
    void jump(int pageIndex)
    {
        controller->reportScrollController->jumpTo(controller->pageOffset(pageIndex, 100));
        settle();
    }
};

// Held by pointer so that main() can destroy the report before the QApplication; a plain static
// object would outlive it.
std::unique_ptr<Report>& reportHolder()
{
    static std::unique_ptr<Report> r;
    return r;
}

// Built on first use and then shared by the benchmarks, so each one inherits the scroll position
// the previous one left.
Report& report()
{
    if (!reportHolder())
        reportHolder() = std::make_unique<Report>();
    return *reportHolder();
}

// The same number of bare page-sized widgets in a view of the same size and
// scale, placed where the pages would be.
struct Bare {
    QGraphicsScene scene;
    QGraphicsView view;
    QList<QGraphicsProxyWidget*> proxies;

    Bare()
    {
        view.setScene(&scene);
        view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        QWidget* area = report().list();
        view.resize(area->size());
        // Copied once, so the report must already have its final scale when this is constructed.
        view.setTransform(report().list()->transform());
        // A fixed rectangle of 152 page heights, 316008 units, keeps the scroll range the same
        // whichever proxies exist.
        scene.setSceneRect(0, 0, 1470, 2079.0 * (kRecords + 2));
        view.show();
        settle();
    }
    // Replaces the proxies with `count` new ones starting at page `first`. The old ones are only
    // marked for deletion here and go in settle(), so both sets exist for a moment. Deleting a
    // proxy also deletes its widget.
    void build(int first, int count)
    {
        for (QGraphicsProxyWidget* p : proxies)
            p->deleteLater();
        proxies.clear();
        for (int i = first; i < first + count; ++i) {
            auto* w = new QWidget;
            w->setFixedSize(1470, 2079);
            w->setAutoFillBackground(true);
            QGraphicsProxyWidget* p = scene.addWidget(w);
            p->setPos(0, 2079.0 * i);
            proxies << p;
        }
        // Scroll bars count view pixels, so the scene position is multiplied by the vertical
        // scale: at 0.5, page 20 starts at 2079 * 20 * 0.5 = 20790.
        view.verticalScrollBar()->setValue(int(2079.0 * first * view.transform().m22()));
        settle();
    }
};

void BM_Jump(benchmark::State& state)
{
    Report& r = report();
    int target = 20;
    for (auto _ : state) {
        r.jump(target);
        // Alternating between two places 100 pages apart keeps later iterations from jumping to
        // where the view already is.
        target = target == 20 ? 120 : 20;
    }
    state.counters["builtPages"] = double(r.list()->builtPages().size());
}

void BM_Jump_BareBaseline(benchmark::State& state)
{
    Report& r = report();
    r.jump(20);
    // The baseline builds as many widgets as the report had built at page 20, and uses that count
    // for both targets.
    const int built = int(r.list()->builtPages().size());
    Bare bare;
    int target = 20;
    for (auto _ : state) {
        bare.build(target, built);
        target = target == 20 ? 120 : 20;
    }
    state.counters["builtPages"] = double(built);
}

// Callers pass an image of the viewport's size, so the picture is drawn unscaled.
void renderViewport(QGraphicsView& view, QImage& image)
{
    QPainter p(&image);
    view.render(&p, QRectF(image.rect()), view.viewport()->rect());
}

void BM_ScrollStep(benchmark::State& state)
{
    Report& r = report();
    r.jump(40);
    QImage image(r.list()->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    QScrollBar* bar = r.list()->verticalScrollBar();
    int step = 120;
    for (auto _ : state) {
        bar->setValue(bar->value() + step);
        // Going 120 forward and then 120 back keeps the view around page 40 however many
        // iterations run.
        step = -step;
        settle();
        renderViewport(*r.list(), image);
    }
}

void BM_ScrollStep_BareBaseline(benchmark::State& state)
{
    Report& r = report();
    r.jump(40);
    const QList<int> built = r.list()->builtPages();
    Bare bare;
    // Needs at least one built page, and takes the built pages as one run beginning at the first.
    bare.build(built.first(), int(built.size()));
    // build() leaves the view at the top of its first widget; copying the report's scroll value
    // makes both start from the same place.
    bare.view.verticalScrollBar()->setValue(r.list()->verticalScrollBar()->value());
    QImage image(bare.view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    QScrollBar* bar = bare.view.verticalScrollBar();
    int step = 120;
    for (auto _ : state) {
        bar->setValue(bar->value() + step);
        step = -step;
        settle();
        renderViewport(bare.view, image);
    }
}

// No scrolling and no settle() in the loop, so comparing with BM_ScrollStep shows what moving and
// event handling add.
void BM_RenderOnly(benchmark::State& state)
{
    Report& r = report();
    r.jump(40);
    QImage image(r.list()->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state)
        renderViewport(*r.list(), image);
}

void BM_RenderOnly_Bare(benchmark::State& state)
{
    Report& r = report();
    r.jump(40);
    const QList<int> built = r.list()->builtPages();
    Bare bare;
    bare.build(built.first(), int(built.size()));
    bare.view.verticalScrollBar()->setValue(r.list()->verticalScrollBar()->value());
    QImage image(bare.view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state)
        renderViewport(bare.view, image);
}

void BM_ScrollEndToEnd(benchmark::State& state)
{
    Report& r = report();
    long maxBuilt = 0;
    long growth = 0;
    for (auto _ : state) {
        r.jump(0);
        const long before = residentKb();
        // Starting the peak at the first reading keeps the growth from going below zero.
        long peak = before;
        QScrollBar* bar = r.list()->verticalScrollBar();
        // The maximum is read again on each pass, so a range that changes during the scroll is
        // followed. The page step must be above 0 for the loop to end.
        for (int v = 0; v <= bar->maximum(); v += bar->pageStep()) {
            bar->setValue(v);
            settle();
            maxBuilt = std::max<long>(maxBuilt, long(r.list()->builtPages().size()));
            peak = std::max(peak, residentKb());
        }
        r.jump(0);
        // Growth is that of the last iteration, while maxBuilt covers all of them.
        growth = peak - before;
    }
    state.counters["pages"] = double(r.list()->plan().pageCount());
    state.counters["maxBuiltPages"] = double(maxBuilt);
    state.counters["rssGrowthKB"] = double(growth);
}

} // namespace

BENCHMARK(BM_Jump)->Unit(benchmark::kMillisecond)->MinTime(tarvikMinTime(1.0));
BENCHMARK(BM_Jump_BareBaseline)->Unit(benchmark::kMillisecond)->MinTime(tarvikMinTime(1.0));
BENCHMARK(BM_ScrollStep)->Unit(benchmark::kMillisecond)->MinTime(tarvikMinTime(1.0));
BENCHMARK(BM_ScrollStep_BareBaseline)->Unit(benchmark::kMillisecond)->MinTime(tarvikMinTime(1.0));
BENCHMARK(BM_RenderOnly)->Unit(benchmark::kMillisecond)->MinTime(tarvikMinTime(1.0));
BENCHMARK(BM_RenderOnly_Bare)->Unit(benchmark::kMillisecond)->MinTime(tarvikMinTime(1.0));
BENCHMARK(BM_ScrollEndToEnd)->Unit(benchmark::kMillisecond)->Iterations(tarvikIterations(2));

int main(int argc, char** argv)
{
    // Must be set before the QApplication is constructed, which is when Qt picks its platform
    // plugin.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QALLoggerManager::setLogsDir(QDir::temp().filePath("tarvik-bench-logs"));
    QALLoggerManager::setConsoleSink([](const QString&) {});
    // Built up front so that the set-up is not timed in whichever benchmark runs first.
    report();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The report goes while the application still runs.
    reportHolder().reset();
    return 0;
}
