/*
 * Checks which tiles a record's atlas card shows and how users change them, first on plain state
 * objects and then on real widgets. The rule tests build a state by hand and compare the tile list
 * or the chooser's answers. The widget tests make a record in a temporary directory, set its
 * observable flags, and read the tiles after the event loop has run. Clicks on delete icons and on
 * the chooser's buttons are then checked against the record's own flags, which are the state that
 * card and chooser share. The last tests cover drawing a mark photo and the hover colours of the
 * add tile.
 */
#include "cards_fixture.h"

#include "pages/workpage/report/card/qal_add_new_atlas_page.h"
#include "testsupport/qt_try.h"
#include "testsupport/qt_wait.h"
#include "pages/workpage/report/card/qal_atlas_choice.h"
#include "pages/workpage/report/card/qal_data_card_atlas_list.h"
#include "pages/workpage/report/card/qal_markform.h"
#include "pages/workpage/report/card/qal_new_chart_card.h"
#include "utils/button/qal_elevated_button.h"

#include <gtest/gtest.h>

#include <QDir>

using namespace cards_test;

namespace {

// Stands in the expected lists for the add tile, which comes last while fewer than three tiles are
// chosen: {3, 4, A}, but {0, 1, 2} with no room for it.
constexpr int A = QALAtlasState::addTile;

// The flags are indexed by tile number, charts at 0 to 3 and photos from 4 up. The exists list is
// indexed by photo, so tile n looks at exists[n - 4]: tile 4 needs exists[0], and tile 8 needs a
// ninth flag and a fifth exists entry.
QALAtlasState state(bool power, QList<bool> flags, QList<bool> exists, bool firstGeneration = false,
                    bool video = true)
{
    QALAtlasState s;
    s.power = power;
    s.flags = flags;
    s.photoExists = exists;
    s.firstGeneration = firstGeneration;
    s.video = video;
    return s;
}

// Makes the parent folder first, because saving an image does not create one. A failed ASSERT
// leaves this helper alone, and the calling test carries on.
void writeJpeg(const QString& path, QSize size)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(path, "JPG"));
}

} // namespace

TEST(AtlasRules, TilesFor)
{
    const QList<bool> none{false, false, false, false};
    struct Case {
        const char* name;
        QALAtlasState s;
        QList<int> tiles;
    };
    // Tiles are taken in number order until there are three. With flags 2, 4, 5, 6 and 7 set and
    // the photos present, the result is {2, 4, 5}. Tile 3 also needs the power scene, a photo
    // needs its file, and the last case drops charts 0 and 1 because the record is not a video.
    const Case cases[] = {
        {"all charts in power", state(true, {true, true, true, true, false, false, false, false}, none),
         {0, 1, 2}},
        {"prpd and photo 1", state(true, {false, false, false, true, true, false, false, false}, {true, false, false, false}),
         {3, 4, A}},
        {"prpd outside power", state(false, {false, false, false, true, false, false, false, false}, none), {A}},
        {"missing photo skipped",
         state(false, {true, false, true, false, true, false, false, false}, {false, false, false, false}),
         {0, 2, A}},
        {"photos fill up to three",
         state(false, {false, false, true, false, true, true, true, true}, {true, true, true, true}), {2, 4, 5}},
        {"first generation photo has no charts",
         state(true, {true, true, false, false, false, false, false, false, true}, {false, false, false, false, true},
               true, false),
         {8, A}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.s.listTiles(), c.tiles) << c.name;
}

TEST(AtlasRules, ChooserLimitAndDisabledTiles)
{
    // Photo 1 ticked but its file is gone, plus two charts.
    QALAtlasChooserModel m(state(false, {true, true, false, true, true, false, false, false}, {false, true, true, true}));
    EXPECT_FALSE(m.ticked(3)) << "PRPD starts unticked outside power";
    EXPECT_FALSE(m.enabled(3));
    EXPECT_FALSE(m.enabled(4));
    EXPECT_EQ(m.count(), 2) << "a missing photo does not count";
    EXPECT_EQ(m.toggle(4), QALAtlasChooserModel::Change::ignored);
    // Two charts were ticked, so tile 2 makes three and tile 5 is refused. Unticking tile 1 brings
    // the count back to two, and tile 5 then fits.
    EXPECT_EQ(m.toggle(2), QALAtlasChooserModel::Change::applied);
    EXPECT_EQ(m.toggle(5), QALAtlasChooserModel::Change::refused);
    EXPECT_EQ(m.toggle(1), QALAtlasChooserModel::Change::applied);
    EXPECT_EQ(m.toggle(5), QALAtlasChooserModel::Change::applied);
    // The flags for tiles 3 and 4 went in as true and come out false: confirming clears a flag
    // whose tile is disabled.
    EXPECT_EQ(m.confirmed(), (QList<bool>{true, false, true, false, false, true, false, false}));

    // Three stale photo flags lock nothing.
    QALAtlasChooserModel stale(
        state(true, {false, false, false, false, true, true, true, false}, {false, false, false, false}));
    // Counting the three flags whose files are gone would reach the limit and refuse this tick.
    EXPECT_EQ(stale.toggle(0), QALAtlasChooserModel::Change::applied);
}

TEST(AtlasCards, ListCardShowsChosenTilesAndDeletes)
{
    TempDir dir;
    auto r = recordV1(dir, QALScenarioSceneModeType::power);
    writeJpeg(dir.file(QStringLiteral("mark/mark1.jpg")), QSize(40, 30));
    r->showPRPD.set(true);
    r->firstMarkPhoto.set(true);
    r->isModified = false;
    QALAtlasListCard card(*r);
    EXPECT_EQ(card.tiles(), (QList<int>{3, 4, A}));

    r->showFFT.set(true);
    // The card picks up a changed flag through the event loop, so the tiles are read after it has
    // run. FFT is tile 2 and goes in front of 3 and 4, which pushes out the add tile.
    QCoreApplication::processEvents();
    EXPECT_EQ(card.tiles(), (QList<int>{2, 3, 4}));
    auto boxes = card.boxes();
    ASSERT_EQ(boxes.size(), 3);
    show(card, 500);
    // Box 0 belongs to tile 2, so its delete icon must clear showFFT and nothing else; the add
    // tile then returns to the freed place.
    QTest::mouseClick(boxes.at(0)->deleteIcon(), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_FALSE(r->showFFT());
    EXPECT_EQ(card.tiles(), (QList<int>{3, 4, A}));
}

namespace {

// The class of each chart tile's content, in tile order.
QStringList chartClasses(const QALAtlasListCardBase& card)
{
    QStringList out;
    for (QALAtlasCardBox* box : card.boxes())
        out << QString::fromLatin1(box->content()->metaObject()->className());
    return out;
}

// Shows the charts `first`, and then `second`, of a power video record.
template <class Card, class Record>
void expectChartTiles(Record& r, const QStringList& first, const QStringList& second)
{
    // Three charts fill the card, so the waveform has to go before PRPD can appear. The same live
    // card must rebuild its contents, not just a newly made one.
    r.showWaveForm.set(true);
    r.showSpectrogram.set(true);
    r.showFFT.set(true);
    Card card(r);
    EXPECT_EQ(chartClasses(card), first);
    r.showWaveForm.set(false);
    r.showPRPD.set(true);
    QCoreApplication::processEvents();
    EXPECT_EQ(chartClasses(card), second);
}

} // namespace

TEST(AtlasCards, ListCardTilesHoldTheirGenerationsCharts)
{
    TempDir dir;
    auto r1 = recordV1(dir, QALScenarioSceneModeType::power);
    expectChartTiles<QALAtlasListCard>(*r1, {"QALWaveFormAtlas", "QALSpectrogramWidget", "QALFFTWidget"},
                                       {"QALSpectrogramWidget", "QALFFTWidget", "QALPRPDWidget"});
    auto r0 = recordV0(dir, QALScenarioSceneModeType::power);
    expectChartTiles<QALAtlasListCardV0>(*r0, {"QALWaveFormAtlasV0", "QALSpectrogramWidgetV0", "QALFFTWidgetV0"},
                                         {"QALSpectrogramWidgetV0", "QALFFTWidgetV0", "QALPRPDWidgetV0"});
}

TEST(AtlasCards, FirstGenerationFifthPhoto)
{
    TempDir dir;
    auto r = recordV0(dir, QALScenarioSceneModeType::base, QALDataFileType::image);
    writeJpeg(dir.file(QStringLiteral("tag/06.jpg")), QSize(30, 40));
    r->fifthMarkPhoto.set(true);
    // The flag is set on an image record, and no chart tile may come of it: the list below holds
    // tile 8 without tile 2.
    r->showFFT.set(true);
    QALAtlasListCardV0 card(*r);
    EXPECT_EQ(card.tiles(), (QList<int>{8, A}));
    show(card, 500);
    QTest::mouseClick(card.boxes().at(0)->deleteIcon(), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_FALSE(r->fifthMarkPhoto());
    EXPECT_EQ(card.tiles(), (QList<int>{A}));

    QALNewAtlasPageV0 chooser(452, 900, [] {}, *r);
    // The four chart tiles stay in the chooser of an image record but are disabled. The ninth tile
    // is the fifth photo.
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(chooser.tiles().at(i)->isTileEnabled());
    EXPECT_EQ(chooser.tiles().size(), 9);
}

TEST(AtlasCards, ChooserConfirmAndCancel)
{
    TempDir dir;
    auto r = recordV1(dir, QALScenarioSceneModeType::base);
    r->showPRPD.set(true);
    int closed = 0;
    {
        QALNewAtlasPage chooser(452, 900, [&closed] { ++closed; }, *r);
        show(chooser, 900);
        // The stored PRPD flag does not count outside the power scene, so all three clicks fit
        // within the limit. If it did count, tile 2 would be refused.
        for (int i : {0, 1, 2})
            QTest::mouseClick(chooser.tiles().at(i), Qt::LeftButton);
        EXPECT_TRUE(chooser.tiles().at(2)->ticked());
        QTest::mouseClick(chooser.cancelButton(), Qt::LeftButton);
    }
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(r->showWaveForm());
    EXPECT_TRUE(r->showPRPD());
    {
        // A new chooser starts from the record again, so the ticks cancelled above are gone and
        // one click on tile 0 turns the waveform on.
        QALNewAtlasPage chooser(452, 900, [&closed] { ++closed; }, *r);
        show(chooser, 900);
        QTest::mouseClick(chooser.tiles().at(0), Qt::LeftButton);
        QTest::mouseClick(chooser.confirmButton(), Qt::LeftButton);
    }
    EXPECT_EQ(closed, 2);
    EXPECT_TRUE(r->showWaveForm());
    EXPECT_FALSE(r->showPRPD()) << "PRPD outside power is stored false";
}

TEST(AtlasCards, MarkPhotoIsLetterboxedOrReplaced)
{
    TempDir dir;
    const QString tall = dir.file(QStringLiteral("tall.jpg"));
    writeJpeg(tall, QSize(1000, 2000));
    QALMarkFormWidget form(tall);
    form.resize(416, 216);
    // Read off the window's thread: the placeholder shows till it comes.
    EXPECT_TRUE(form.picture().isNull());
    // Turns the event loop until the picture arrives; reading it straight after construction gives
    // a null image.
    TRY_ASSERT_TRUE(!form.picture().isNull());
    const QImage decoded = form.picture();
    EXPECT_LE(decoded.height(), 200) << "decoded at the shown size";
    // The frame is the 416 by 216 form less 8 pixels on each side. The height limits the scale to
    // 200 / 2000 = 0.1, giving 100 by 200, and centring puts x at 8 + (400 - 100) / 2 = 158.
    const QRect fit = QALMarkFormWidget::fitRect(QSize(1000, 2000), QRect(8, 8, 400, 200));
    EXPECT_EQ(fit, QRect(158, 8, 100, 200));

    QImage shot(form.size(), QImage::Format_ARGB32);
    shot.fill(Qt::white);
    form.render(&shot);
    // The centre lies inside the photo and x = 40 lies left of 158, in the band. The limits are
    // loose because JPEG does not keep the red exact.
    EXPECT_GT(shot.pixelColor(208, 108).red(), 200);
    EXPECT_LT(shot.pixelColor(208, 108).green(), 60);
    EXPECT_GT(shot.pixelColor(40, 108).green(), 200) << "an empty band at the side";

    QALMarkFormWidget missing(dir.file(QStringLiteral("none.jpg")));
    missing.resize(200, 200);
    EXPECT_TRUE(missing.picture().isNull());
    QImage placeholder(missing.size(), QImage::Format_ARGB32);
    // No pixel is checked here; the point is that a form without a picture can still be drawn.
    missing.render(&placeholder);
}

TEST(AtlasCards, AddTileHoverAndCloseLeavesRecord)
{
    TempDir dir;
    auto r = recordV1(dir, QALScenarioSceneModeType::power);
    QALNewAddAtlasCard tile(*r);
    show(tile, 500);
    const QColor idle = tile.fillColour();
    QEvent enter(QEvent::Enter);
    // The events are sent straight to the tile, so the result does not depend on where the real
    // pointer is.
    QCoreApplication::sendEvent(&tile, &enter);
    EXPECT_NE(tile.fillColour(), idle);
    EXPECT_EQ(tile.outlineColour().alpha(), 255);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&tile, &leave);
    EXPECT_EQ(tile.fillColour(), idle);

    // Make sure the pop-up layer is ready, then open and close the chooser.
    pick(nullptr, -1);
    auto close = tile.open();
    QCoreApplication::processEvents();
    // Calls what open() returned to close the chooser without confirming, so neither flag may have
    // been set.
    close();
    QCoreApplication::processEvents();
    EXPECT_FALSE(r->showWaveForm());
    EXPECT_FALSE(r->showPRPD());
}
