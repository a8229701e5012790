// The data list panel holding 300 imported records, built and scrolled from
// top to bottom offscreen, next to the same number of plain QLabels of the
// cards' height in a scroll area built and scrolled the same way (the same
// distance in the same number of frames); the ratio is what counts. Warm:
// the previews were decoded before (as when the list is rebuilt); cold:
// every preview is decoded again.

#include "cfg/qal_config.h"
#include "data/qal_data_controller.h"
#include "data/qal_data_list.h"
#include "devices/imager/data/qal_data_image_v1.h"
#include "pages/workpage/import/qal_datalist_imported.h"
#include "pages/workpage/import/qal_datalist_list_view.h"
#include "pages/workpage/import/qal_datalist_page.h"
#include "pages/workpage/import/qal_datalist_thumbnail_cache.h"
#include "utils/qal_logger.h"
#include "utils/qal_service_locator.h"

#include "samplegen/sample_gen.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include "../common/bench_once.h"
#include "../common/bench_widgets_main.h"

#include <memory>

namespace {

constexpr int kRecords = 300;
constexpr int kHeight = 900;

// 300 records as an import leaves them: each with its folder and preview
// picture, merged into the controller.
struct Workspace {
    QTemporaryDir dir;
    std::shared_ptr<QALDataController> controller;

    Workspace()
    {
        QALServices::resetForTesting();
        QALConfig::workdirPath().set(dir.filePath("work"));
        controller = std::make_shared<QALDataController>();
        controller->initConfig();
        QALServices::put(controller);
        const QALScenarioSceneModeType scenes[] = {QALScenarioSceneModeType::base, QALScenarioSceneModeType::power,
                                                   QALScenarioSceneModeType::gas,
                                                   QALScenarioSceneModeType::mechanical};
        for (int i = 0; i < kRecords; ++i) {
            const QString key = QStringLiteral("IMG_20240315_%1").arg(i, 4, 10, QLatin1Char('0'));
            const QString folder = dir.filePath(key);
            QDir().mkpath(folder);
            QFile thumb(folder + QStringLiteral("/.thumbnail.jpg"));
            thumb.open(QIODevice::WriteOnly);
            thumb.write(samplegen::picture(320, 180, key));
            thumb.close();
            auto r = std::make_shared<QALDataImageV1>(key, dir.filePath(key + ".qdat"), folder, QALDataFileType::image);
            r->scenarioMode.set(scenes[i % 4]);
            r->showName.set(key);
            QALDataList::setKeyOf(*r, key);
            controller->newDataMap.insert(key, r);
        }
        controller->refresh();
    }
    ~Workspace()
    {
        controller.reset();
        QALServices::resetForTesting();
    }
};

Workspace& workspace()
{
    static Workspace ws;
    return ws;
}

// Renders the scroll area's viewport at each page from top to bottom.
void scrollThrough(QAbstractScrollArea* area, QImage& frame)
{
    QScrollBar* bar = area->verticalScrollBar();
    for (int value = 0;; value += area->viewport()->height()) {
        bar->setValue(std::min(value, bar->maximum()));
        QCoreApplication::processEvents();
        frame.fill(Qt::white);
        QPainter p(&frame);
        area->viewport()->render(&p);
        if (value >= bar->maximum())
            break;
    }
}

void runPanel(benchmark::State& state, bool coldThumbnails)
{
    workspace();
    QImage frame(340, kHeight, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        if (coldThumbnails) {
            state.PauseTiming();
            QALThumbnailCache::clear();
            state.ResumeTiming();
        }
        auto panel = std::make_unique<QALImportedDataListWidget>();
        panel->resize(340, kHeight);
        panel->show();
        QCoreApplication::processEvents();
        {
            QPainter p(&frame);
            panel->render(&p);
        }
        auto* area = qobject_cast<QALImportedDataArea*>(panel->currentArea());
        if (!area || area->listView()->keys().size() != kRecords) {
            state.SkipWithError("panel without the records");
            return;
        }
        scrollThrough(area->listView(), frame);
        panel.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}

void BM_PanelBuildAndScroll300(benchmark::State& state)
{
    runPanel(state, false);
}

// Every thumbnail decoded again in each round.
void BM_PanelBuildAndScroll300Cold(benchmark::State& state)
{
    runPanel(state, true);
}

void BM_PlainLabels300(benchmark::State& state)
{
    QImage frame(340, kHeight, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        auto area = std::make_unique<QScrollArea>();
        area->resize(340, kHeight);
        auto* body = new QWidget;
        auto* column = new QVBoxLayout(body);
        // Rows as tall as the cards' rows, so that both scroll the same
        // distance in the same number of frames.
        column->setSpacing(QALDataListView::kRowPitch - 104);
        column->setContentsMargins(0, 0, 0, 0);
        for (int i = 0; i < kRecords; ++i) {
            auto* label = new QLabel(QStringLiteral("IMG_20240315_%1").arg(i, 4, 10, QLatin1Char('0')));
            label->setFixedHeight(104);
            column->addWidget(label);
        }
        area->setWidget(body);
        area->show();
        QCoreApplication::processEvents();
        {
            QPainter p(&frame);
            area->render(&p);
        }
        scrollThrough(area.get(), frame);
        area.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}

} // namespace

BENCHMARK(BM_PlainLabels300)->Unit(benchmark::kMillisecond)->MinTime(tarvikMinTime(1.0));
BENCHMARK(BM_PanelBuildAndScroll300)->Unit(benchmark::kMillisecond)->MinTime(tarvikMinTime(1.0));
BENCHMARK(BM_PanelBuildAndScroll300Cold)->Unit(benchmark::kMillisecond)->MinTime(tarvikMinTime(1.0));

int main(int argc, char** argv) { return tarvikWidgetsBenchMain(argc, argv); }
