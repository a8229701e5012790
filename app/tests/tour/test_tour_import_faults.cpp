// The tour of what an import tells the user beyond its codes: archives whose
// acoustic map cannot be read are named in the error list once the maps of
// the batch are read, and a video whose clip does not play says so on its
// report page.

#include "tour_support.h"

#include "cfg/qal_config.h"
#include "data/qal_data_controller.h"
#include "data/qal_report_scroll_controller.h"
#include "pages/homepage/qal_home_page.h"
#include "pages/homepage/qal_version_select_page.h"
#include "pages/workpage/import/qal_datalist_page.h"
#include "pages/workpage/import/qal_file_import_page.h"
#include "pages/workpage/report/page/qal_report_page_list_widget.h"
#include "qal_start_up.h"
#include "samplegen/sample_gen.h"
#include "utils/custom_toast/qal_overlay.h"
#include "utils/custom_toast/qal_toast_util.h"
#include "utils/modal_window/qal_error_list_msg_widget.h"
#include "utils/qal_constant.h"
#include "utils/qal_navigator.h"
#include "utils/qal_service_locator.h"
#include "utils/videoPlayer/qal_video_player.h"
#include "utils/widget/qal_text.h"

#include "testsupport/temp_dir.h"

#include <QApplication>
#include <QGraphicsProxyWidget>
#include <QMainWindow>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The program up to the second generation's home page, in a window of the
// tour's size; taken down with the object.
class SecondGenerationProgram {
public:
    SecondGenerationProgram()
    {
        setTarvikBaseDirPath(dir.path());
        QALServices::put<IQALFileDialogs>(dialogs);
        window->resize(1440, 900);
        QALStartUp::buildRoot(window.get());
        window->show();
        QALStartUp::onWindowReady(window.get(), 0);
    }
    ~SecondGenerationProgram()
    {
        window.reset();
        QALServices::releaseAll();
        setTarvikBaseDirPath({});
    }

    // On the home page with the data centre; a failed step is reported.
    void start()
    {
        ASSERT_TRUE(tour::waitFor([] { return qobject_cast<QALVersionSelectPage*>(QALNavigator::current()); }));
        ASSERT_NO_FATAL_FAILURE(tour::chooseGeneration(false));
        centre = QALDataController::to();
        ASSERT_NE(centre, nullptr);
    }

    // Writes each measurement's members as an archive and imports them as a
    // user does: the panel's area, the picker, the local tile.
    void importArchives(const std::map<QString, samplegen::Members>& measurements)
    {
        QStringList paths;
        QDir().mkpath(dir.path() + "/in");
        for (const auto& [name, members] : measurements) {
            paths << dir.path() + "/in/" + name + ".qdat";
            ASSERT_TRUE(samplegen::writeZip(paths.last(), members));
        }
        auto* panel = tour::find<QALImportedDataListWidget>(window.get());
        ASSERT_NE(panel, nullptr);
        QTest::mouseClick(panel->currentArea(), Qt::LeftButton, {}, panel->currentArea()->rect().center());
        const auto pickers = QALOverlay::groupContents(QALFileImportPickerDialog::groupKey);
        ASSERT_EQ(pickers.size(), 1);
        ASSERT_TRUE(tour::waitFor([] { return tour::overlayShown(QALFileImportPickerDialog::groupKey); }));
        dialogs->nextOpen = paths;
        QWidget* local = pickers.first()->findChild<QWidget*>("从本地导入");
        ASSERT_NE(local, nullptr);
        QTest::mouseClick(local, Qt::LeftButton, {}, local->rect().center());
        ASSERT_TRUE(tour::waitFor(
            [&] {
                return centre->importedLength() == int(paths.size()) && !centre->isBatchRunning() &&
                       centre->pendingDoaLoads.get() == 0;
            },
            tour::kSampleSetBound));
    }

    testsupport::TempDir dir;
    std::shared_ptr<tour::ScriptedDialogs> dialogs = std::make_shared<tour::ScriptedDialogs>();
    std::unique_ptr<QMainWindow> window = std::make_unique<QMainWindow>();
    QALDataController* centre = nullptr;
};

samplegen::Members measurement(const QString& name, samplegen::Media media = samplegen::Media::image)
{
    samplegen::SecondGenerationSpec s;
    s.fileName = name;
    s.media = media;
    s.seconds = 0.2;
    s.frames = 2;
    return samplegen::secondGenerationMembers(s);
}

TEST(TourImportFaults, RecordsWithoutAReadableMapAreNamed)
{
    SecondGenerationProgram program;
    ASSERT_NO_FATAL_FAILURE(program.start());
    // One good measurement and one whose .doa is garbage.
    samplegen::Members broken = measurement("Broken");
    broken["Broken.doa"] = QByteArray(4096, 'j');
    ASSERT_NO_FATAL_FAILURE(program.importArchives({{"Good", measurement("Good")}, {"Broken", broken}}));
    QMainWindow* window = program.window.get();
    ASSERT_TRUE(tour::waitFor([] { return tour::overlayShown("QALErrorListMsg"); }));
    const auto lists = QALOverlay::groupContents("QALErrorListMsg");
    ASSERT_EQ(lists.size(), 1);
    auto* table = lists.first()->findChild<QTableWidget*>();
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->rowCount(), 1);
    QString row;
    for (int c = 0; c < table->columnCount(); ++c)
        if (table->item(0, c))
            row += table->item(0, c)->text() + " ";
    EXPECT_TRUE(row.contains("Broken.qdat")) << row.toStdString();
    EXPECT_FALSE(row.contains("Good.qdat")) << row.toStdString();
    tour::shot(window, "ImportFaults_01_unreadable_maps");
    QALOverlay::removeGroup("QALErrorListMsg", false);
}

TEST(TourImportFaults, AVideoWhoseClipDoesNotPlaySaysSo)
{
    SecondGenerationProgram program;
    ASSERT_NO_FATAL_FAILURE(program.start());
    // The clips keep their container's signature but lose their index: the
    // file looks like a video and no player can read it.
    samplegen::Members m = measurement("Unplayable", samplegen::Media::video);
    for (const QString& clip : QStringList{"Unplayable.mp4", "Unplayable_ccd.mp4"})
        m[clip] = m[clip].left(m[clip].size() / 2);
    ASSERT_NO_FATAL_FAILURE(program.importArchives({{"Unplayable", m}}));
    QALDataController& centre = *program.centre;

    QALVideoPlayerCard* card = nullptr;
    const int firstDetail = centre.contentsPages.get().isEmpty() ? 0 : int(centre.contentsPages.get().size()) + 1;
    centre.reportScrollController->jumpTo(centre.pageOffset(firstDetail, 100));
    ASSERT_TRUE(tour::waitFor(
        [&] {
            // The report's pages live in a graphics scene, not under the window.
            for (QWidget* w : QApplication::allWidgets())
                if (auto* c = qobject_cast<QALVideoPlayerCard*>(w))
                    if (c->isVisible() && c->loadingWidget()->isVisible() &&
                        c->loadingWidget()->message() == QStringLiteral("加载失败"))
                        card = c;
            return card != nullptr;
        },
        tour::kPlayerOpenBound));
    ASSERT_TRUE(tour::settle());
    tour::shot(program.window.get(), "ImportFaults_02_unplayable_video");

    // What the user sees: the failure text, white on a dark ground, where
    // the card is drawn in the report's view.
    auto* list = tour::find<QALReportPageListWiget>(program.window.get());
    ASSERT_NE(list, nullptr);
    auto* text = card->loadingWidget()->findChild<QALText*>();
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->isVisible());
    EXPECT_FALSE(text->isElided());
    QWidget* top = text->window();
    QGraphicsProxyWidget* proxy = top->graphicsProxyWidget();
    ASSERT_NE(proxy, nullptr);
    const QRect onView =
        list->mapFromScene(proxy->mapToScene(QRectF(text->mapTo(top, QPoint(0, 0)), text->size()))).boundingRect();
    const QImage view = list->viewport()->grab().toImage();
    ASSERT_TRUE(view.rect().contains(onView)) << "the failure is off the view";
    int dark = 0, light = 0, all = 0;
    for (int y = onView.top(); y <= onView.bottom(); ++y)
        for (int x = onView.left(); x <= onView.right(); ++x, ++all) {
            const int l = qGray(view.pixel(x, y));
            dark += l < 80;
            light += l > 200;
        }
    EXPECT_GT(dark, all / 2) << "the ground behind the failure text is not dark";
    EXPECT_GT(light, 20) << "no light text drawn on it";
}

} // namespace
