// Renders every card of this area, for every scene in both generations, into
// the build folder ("gallery/cards"), for review by eye.

#include "cards_fixture.h"

#include "pages/workpage/report/card/qal_add_new_atlas_page.h"
#include "pages/workpage/report/card/qal_data_card_atlas_list.h"
#include "pages/workpage/report/card/qal_result_card.h"
#include "pages/workpage/report/card/testdata/qal_test_data_cards.h"

#include <gtest/gtest.h>

#include <QDir>

using namespace cards_test;

namespace {

// The folder hangs off the test binary's place, not the working directory. mkpath also succeeds
// when the folder already exists, so save() can ask for it at each picture.
QString galleryDir()
{
    const QString dir = QCoreApplication::applicationDirPath() + "/../gallery/cards";
    QDir().mkpath(dir);
    return dir;
}

bool save(QWidget& w, int width, const QString& name)
{
    // The floor of 40 px keeps a card with a tiny or invalid size hint from giving an empty image:
    // a hint of 20 becomes 40.
    w.resize(width, qMax(40, w.sizeHint().height()));
    // Showing the card and running the event loop lets pending layout and resize events finish
    // before w.size() is read for the image.
    w.show();
    QCoreApplication::processEvents();
    QImage image(w.size(), QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, so what the card leaves unpainted would otherwise come
    // out as noise.
    image.fill(Qt::white);
    w.render(&image);
    w.hide();
    return image.save(galleryDir() + "/" + name + ".png");
}

} // namespace

TEST(Gallery, EveryCardForEveryScene)
{
    TempDir dir;
    const QALScenarioSceneModeType scenes[] = {QALScenarioSceneModeType::base, QALScenarioSceneModeType::power,
                                              QALScenarioSceneModeType::gas, QALScenarioSceneModeType::mechanical,
                                              QALScenarioSceneModeType::soundLevelMeter};
    // Five scenes, two generations and three cards make 30 pictures; the valve card and the two
    // choosers below add three.
    for (QALScenarioSceneModeType scene : scenes) {
        const QString s = qalEnumName(scene);
        auto r1 = recordV1(dir, scene);
        auto r0 = recordV0(dir, scene);
        r1->showFFT.set(true);
        r0->showWaveForm.set(true);
        for (bool first : {false, true}) {
            // The cast gives both branches the shared base type. The pointer is borrowed: r0 and
            // r1 live until the end of the scene's round, after the cards built on them are gone.
            QALBaseData* r = first ? static_cast<QALBaseData*>(r0.get()) : r1.get();
            const QString g = first ? QStringLiteral("v0_") : QStringLiteral("v1_");
            std::unique_ptr<QWidget> data(qalMakeTestDataCard(r, first));
            std::unique_ptr<QWidget> result(qalMakeResultCard(r, first));
            std::unique_ptr<QWidget> charts(qalMakeChartListCard(r, first));
            ASSERT_TRUE(data && result && charts);
            EXPECT_TRUE(save(*data, 600, g + s + "_test_data"));
            EXPECT_TRUE(save(*result, 600, g + s + "_result"));
            EXPECT_TRUE(save(*charts, 700, g + s + "_charts"));
        }
    }
    auto r = recordV1(dir, QALScenarioSceneModeType::power);
    QALValveResultCard valve(*r);
    EXPECT_TRUE(save(valve, 600, "v1_valve_result"));
    QALNewAtlasPage chooser(452, 900, [] {}, *r);
    EXPECT_TRUE(save(chooser, 900, "v1_chooser"));
    auto r0 = recordV0(dir, QALScenarioSceneModeType::power);
    QALNewAtlasPageV0 chooser0(452, 900, [] {}, *r0);
    EXPECT_TRUE(save(chooser0, 900, "v0_chooser"));
}
