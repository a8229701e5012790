/*
 * Drives the video cards through a fake provider, which hands out players and records acquires,
 * releases, seeks and play states for the checks. Most tests build a fixture, make a card, look up
 * the provider entry for the same video and audio paths and compare what the card did with what
 * the entry recorded. Pure helpers for error texts, drag targets and arrow steps are checked with
 * tables of cases. The later tests grab pixels, measure layout at several widths and scroll a card
 * through a graphics view to follow when its player is taken and given back.
 */
#include "fake_provider.h"

#include "utils/qal_language.h"
#include "utils/qal_tr.h"
#include "utils/qal_translation_store.h"
#include "utils/videoPlayer/qal_pdf_video_player.h"
#include "utils/videoPlayer/qal_video_player.h"
#include "utils/widget/qal_text.h"

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Members are built in this order: the provider reference needs the scope to exist already. Tests
// declare their cards after the fixture, so the cards are destroyed first, while the provider and
// the pause counter are still alive.
struct CardFixture {
    ProviderScope scope;
    FakeProvider& provider = *scope.provider;
    QTemporaryDir dir;
    int pauses = 0;

    CardFixture()
    {
        // The audio path points at a real file in the temporary directory, set and written before
        // a card can ask for a player. The file is closed when the constructor ends and goes away
        // with the directory.
        provider.audioFile = dir.filePath(QStringLiteral("F.wav"));
        QFile f(provider.audioFile);
        f.open(QIODevice::WriteOnly);
        f.write("RIFF");
    }

    std::unique_ptr<QALVideoPlayerCard> card(const QString& video = QStringLiteral("/v/a.mp4"),
                                             const QString& audio = QStringLiteral("/v/a.wav"))
    {
        QALVideoPlayerCard::Params p;
        p.videoPath = video;
        p.audioPath = audio;
        // The callback holds the fixture's address, so the fixture must not be moved or destroyed
        // while a card made here can still call it.
        p.onPause = [this](QALVideoBackend*) { ++pauses; };
        auto c = std::make_unique<QALVideoPlayerCard>(p);
        c->resize(640, c->heightForWidth(640));
        c->show();
        return c;
    }
    // Looks the entry up by indexing with the same key parts the card was given, so call it after
    // a card with these two paths has been made. The defaults match those of card().
    FakeProvider::Entry& entry(const QString& video = QStringLiteral("/v/a.mp4"),
                               const QString& audio = QStringLiteral("/v/a.wav"))
    {
        return provider.players[FakeProvider::key(video, audio)];
    }
};

QString ms(QALTimeSpan t)
{
    // The span counts microseconds, so 1200000 becomes "1200". The division drops any part of a
    // millisecond.
    return QString::number(t.count() / 1000);
}

} // namespace

TEST(VideoCards, ErrorMessageTableFirstMatchWins)
{
    // The second input contains two known phrases and must give the text of the format one, which
    // fixes the order of the lookup. A missing error has its own text, and an error that matches
    // nothing comes back unchanged.
    const std::pair<std::optional<QString>, QString> cases[] = {
        {std::nullopt, "未知错误"},
        {QString("视频格式不支持 and 视频加载失败"), "视频格式不支持，请检查文件是否为有效的MP4格式"},
        {QString("视频文件格式不支持或文件损坏"), "视频文件可能损坏或格式不支持"},
        {QString("视频加载失败: Exception: x"), "视频加载失败，请检查文件是否存在"},
        {QString("gst says media open error"), "视频文件无法打开，可能格式不支持或文件损坏"},
        {QString("something else"), "something else"},
    };
    for (const auto& [error, text] : cases)
        EXPECT_EQ(qalVideoErrorMessage(error), text);
}

TEST(VideoCards, EachCardAcquiresOnceAndReleasesOnce)
{
    CardFixture fx;
    auto first = fx.card();
    auto& e = fx.entry();
    ASSERT_TRUE(e.player);
    EXPECT_EQ(first->player(), e.player.get());
    EXPECT_EQ(e.player->useCount.get(), 1);
    auto second = fx.card();
    EXPECT_EQ(e.player->useCount.get(), 2);
    first.reset();
    second.reset();
    EXPECT_EQ(e.player->useCount.get(), 0);
    // The count has already dropped to zero here; a further card for the same paths must bring the
    // same entry back to one use, not start a second player. The last check then balances acquires
    // and releases over all three cards.
    auto third = fx.card();
    EXPECT_EQ(e.player->useCount.get(), 1);
    third.reset();
    EXPECT_EQ(e.player->useCount.get(), 0);
    EXPECT_EQ(fx.provider.acquires, fx.provider.releases);
}

TEST(VideoCards, CardGoneBeforeTheAnswerGivesTheUseBack)
{
    CardFixture fx;
    // With deferred set, the provider queues its answer in pending instead of giving it at once.
    // The card is destroyed before the queued answer runs, so the answer finds no card and the use
    // it carries must be returned.
    fx.provider.deferred = true;
    fx.card().reset();
    ASSERT_EQ(fx.provider.pending.size(), 1u);
    fx.provider.pending[0]();
    EXPECT_EQ(fx.entry().player->useCount.get(), 0);
}

TEST(VideoCards, ReleasedCardsCallbacksGoQuiet)
{
    CardFixture fx;
    auto c = fx.card();
    // The raw pointer stays usable after the card is gone because the provider entry still holds
    // the player. The player's own onPause is still set as well, so calling it shows that it no
    // longer reaches the fixture's counter.
    QALVideoPlayerData* p = c->player();
    c.reset();
    ASSERT_TRUE(p->onPause);
    p->onPause(nullptr);
    EXPECT_EQ(fx.pauses, 0);
}

TEST(VideoCards, FailedPlayerShowsLoadFailed)
{
    CardFixture fx;
    fx.provider.failing << QStringLiteral("/v/bad.mp4");
    auto c = fx.card(QStringLiteral("/v/bad.mp4"));
    EXPECT_EQ(c->player(), nullptr);
    EXPECT_EQ(c->loadingWidget()->message(), QStringLiteral("加载失败"));
    // The white text must stand on a dark ground to be seen on the card.
    auto* text = c->loadingWidget()->findChild<QALText*>();
    ASSERT_NE(text, nullptr);
    const QImage shot = c->grab().toImage();
    // The label is nested inside the card, so its corner is mapped to card coordinates before the
    // grabbed image is read there. The loops include bottom() and right(), which in a QRect are
    // the last row and column inside it.
    const QRect area(text->mapTo(c.get(), QPoint(0, 0)), text->size());
    int dark = 0, light = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            dark += qGray(shot.pixel(x, y)) < 80;
            light += qGray(shot.pixel(x, y)) > 200;
        }
    // More than half of the label's area must be dark and more than 20 pixels light: a light
    // ground fails the first check, and text that is missing or dark fails the second.
    EXPECT_GT(dark, area.width() * area.height() / 2);
    EXPECT_GT(light, 20);
    c.reset();
    // A failed open hands out no player, so destroying the card has nothing to release.
    EXPECT_EQ(fx.provider.releases, 0);
}

// An open that took too long is no broken file: both cards say so, in the
// user's language.
TEST(VideoCards, AnOpenThatTookTooLongIsToldAsSuch)
{
    CardFixture fx;
    fx.provider.failing << QStringLiteral("/v/slow.mp4");
    fx.provider.failure = QALVideoPlayerData::openTimedOutText;
    QALLanguages::installTranslations();
    qalSetTranslator([](const QString& s) { return QALTranslationStore::instance().translate(s); });
    // Translator and locale are global to the process. The guard puts them back even when an
    // ASSERT leaves the test early, so later tests still see the Chinese texts. The cards below
    // are declared after it and are gone before it runs.
    const auto restore = qScopeGuard([] {
        QALLanguages::applyLocale(QALLocale{"zh", "CN"});
        qalSetTranslator({});
    });
    QALLanguages::applyLocale(QALLocale{"en", "US"});

    auto c = fx.card(QStringLiteral("/v/slow.mp4"));
    EXPECT_EQ(c->player(), nullptr);
    // The message keeps its untranslated source text; the translation happens only in the label,
    // which is why the two are compared with different strings.
    EXPECT_EQ(c->loadingWidget()->message(), QALVideoPlayerData::openTimedOutText);
    auto* text = c->loadingWidget()->findChild<QALText*>();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text().toStdString(), "The video took too long to open");

    QALPdfVideoPlayerCard::Params p;
    p.videoPath = QStringLiteral("/v/slow.mp4");
    QALPdfVideoPlayerCard pdf(p);
    EXPECT_EQ(pdf.message(), QALVideoPlayerData::openTimedOutText);
}

TEST(VideoCards, PlayAtTheEndRestartsVideoAndAudio)
{
    CardFixture fx;
    auto c = fx.card();
    auto& e = fx.entry();
    e.video->moveTo(10s);
    EXPECT_EQ(fx.pauses, 1); // the end
    fx.pauses = 0;
    // Earlier seeks are dropped so that the checks below see only those caused by togglePlay.
    e.audio->seeks.clear();
    c->togglePlay();
    ASSERT_FALSE(e.video->seeks.empty());
    EXPECT_EQ(e.video->seeks.back(), 0us);
    ASSERT_FALSE(e.audio->seeks.empty());
    // The audio runs 2 s ahead of the video's timeline, so video position 0 belongs to audio
    // position 2 s.
    EXPECT_EQ(e.audio->seeks.back(), 2s);
    EXPECT_TRUE(e.video->playing);
    EXPECT_EQ(e.audio->st, QALAudioPlayerState::playing);

    // Playing: a tap pauses both and tells the caller.
    c->togglePlay();
    EXPECT_FALSE(e.video->playing);
    EXPECT_EQ(e.audio->st, QALAudioPlayerState::paused);
    EXPECT_EQ(fx.pauses, 1);
}

TEST(VideoCards, DragEndTargetsFollowTheAudioTimeline)
{
    struct Case {
        double v;
        qint64 video, audio;
    };
    // A 10 s video whose audio is 12 s long (offset 2 s).
    const Case cases[] = {{0, 0, 2000}, {50, 5000, 7000}, {33.33, 3333, 5333}, {100, 10000, 12000}};
    for (const Case& c : cases) {
        const auto t = qalDragEndTargets(10s, 2s, 12s, c.v);
        EXPECT_EQ(t.video.count() / 1000, c.video) << c.v;
        EXPECT_EQ(t.audio.count() / 1000, c.audio) << c.v;
    }
    // Never beyond the audio file.
    EXPECT_EQ(qalDragEndTargets(10s, 2s, 11s, 100).audio, 11s);

    CardFixture fx;
    auto c = fx.card();
    auto& e = fx.entry();
    // While the slider moves, only the shown position follows: 40 % of 10 s is 4 s. The backend
    // gets no seek until the drag ends.
    c->sliderMoving(40);
    EXPECT_EQ(e.player->position.get(), 4s);
    EXPECT_TRUE(e.video->seeks.empty());
    // Playback is started first so that the pause at the end of the drag can be observed.
    e.player->play();
    c->sliderMoveEnded(40);
    EXPECT_EQ(e.video->seeks.back(), 4s);
    EXPECT_EQ(e.audio->seeks.back(), 6s);
    EXPECT_FALSE(e.video->playing);
    EXPECT_EQ(e.audio->st, QALAudioPlayerState::paused);
    EXPECT_EQ(fx.pauses, 1);
}

TEST(VideoCards, ArrowKeysStep200msWhileTheAudioRests)
{
    struct Case {
        const char* name;
        int key;
        QALTimeSpan position;
        std::optional<qint64> video, audio;
    };
    // Steps are clamped to the video: 150 ms minus 200 ms gives 0, and 9900 ms plus 200 ms gives
    // 10000. A key that cannot move the position, or is no left or right arrow, gives no target at
    // all rather than a seek to the same place.
    const Case cases[] = {
        {"left at 150 ms", Qt::Key_Left, 150ms, 0, 2000},
        {"left at 0", Qt::Key_Left, 0us, std::nullopt, std::nullopt},
        {"left at 1 s", Qt::Key_Left, 1s, 800, 2800},
        {"right 100 ms before the end", Qt::Key_Right, 9900ms, 10000, 12000},
        {"right at the end", Qt::Key_Right, 10s, std::nullopt, std::nullopt},
        {"right at 1 s", Qt::Key_Right, 1s, 1200, 3200},
        {"other key", Qt::Key_Up, 1s, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto t = qalArrowTargets(c.key, c.position, 10s, 2s, 12s);
        // Each case has both targets or neither, so comparing the video one is enough before both
        // are dereferenced. ASSERT stops the test on a mismatch, which would otherwise read an
        // empty optional.
        ASSERT_EQ(t.has_value(), c.video.has_value());
        if (t) {
            EXPECT_EQ(ms(t->video).toLongLong(), *c.video);
            EXPECT_EQ(ms(t->audio).toLongLong(), *c.audio);
        }
    }

    CardFixture fx;
    auto c = fx.card();
    auto& e = fx.entry();
    e.video->moveTo(1s);
    // The audio plays: keys do nothing.
    e.audio->setState(QALAudioPlayerState::playing);
    QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    QCoreApplication::sendEvent(c.get(), &right);
    EXPECT_TRUE(e.video->seeks.empty());
    // Paused, and after completion as well: one step of 5 frames.
    for (auto s : {QALAudioPlayerState::paused, QALAudioPlayerState::completed}) {
        e.audio->setState(s);
        const int before = e.player->frame.get();
        QKeyEvent key(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
        QCoreApplication::sendEvent(c.get(), &key);
        // A step of 200 ms covers 5 frames of 40 ms. From 1 s the first key leads to 1.2 s of
        // video and 3.2 s of audio, the second to 1.4 s and 3.4 s.
        EXPECT_EQ(e.player->frame.get() - before, 5);
        EXPECT_EQ(e.audio->seeks.back(), e.player->audioOffset.get() + e.video->pos);
    }
    EXPECT_EQ(fx.pauses, 2);
}

TEST(VideoCards, CardPaintsTheFrameWithTheOverlayOnTop)
{
    CardFixture fx;
    auto* overlay = new QWidget;
    auto* marker = new QWidget(overlay);
    marker->setGeometry(0, 0, 20, 20);
    // A plain child widget does not paint its palette's background by itself; without this the
    // green marker would not show in the grab.
    marker->setAutoFillBackground(true);
    QPalette pal = marker->palette();
    pal.setColor(QPalette::Window, Qt::green);
    marker->setPalette(pal);
    // The card is given a pointer to this value, so it is declared before the card and outlives
    // it.
    Observable<double> scale(1.0);
    QALVideoPlayerCard::Params p;
    p.videoPath = QStringLiteral("/v/a.mp4");
    p.overlay = overlay;
    p.videoScale = &scale;
    QALVideoPlayerCard card(p);
    card.resize(640, card.heightForWidth(640));
    card.show();
    const QImage img = card.grab().toImage();
    // A width of 640 at 16:9 gives 360 rows of picture, followed by 44 rows of control band.
    EXPECT_EQ(img.height(), 360 + 44);
    EXPECT_EQ(QColor(img.pixel(320, 180)), QColor(200, 30, 30));
    EXPECT_EQ(QColor(img.pixel(5, 5)), QColor(Qt::green));
    EXPECT_EQ(QColor(img.pixel(320, 360 + 2)), QColor(Qt::black));
    // At half scale the picture shrinks about the centre.
    scale.set(0.5);
    const QImage small = card.grab().toImage();
    // At half scale the picture is 320 by 180 about (320, 180), so it covers columns 160 to 480.
    // Column 100 now lies outside it and is black, while the centre keeps the frame's colour.
    EXPECT_EQ(QColor(small.pixel(100, 200)), QColor(Qt::black));
    EXPECT_EQ(QColor(small.pixel(320, 180)), QColor(200, 30, 30));
}

TEST(VideoCards, PdfCardReportsLoadedAndHasNoAudio)
{
    CardFixture fx;
    std::vector<double> loaded;
    QALPdfVideoPlayerCard::Params p;
    p.videoPath = QStringLiteral("/v/a.mp4");
    p.onLoaded = [&](double v) { loaded.push_back(v); };
    {
        QALPdfVideoPlayerCard card(p);
        card.resize(320, 180);
        ASSERT_NE(card.player(), nullptr);
        // The provider answers at once here, so the callback has already run, exactly once, by the
        // time the constructor returns.
        EXPECT_EQ(loaded, std::vector<double>{0.0});
        EXPECT_FALSE(card.player()->hasAudio);
        EXPECT_EQ(QColor(card.grab().toImage().pixel(160, 90)), QColor(200, 30, 30));
        EXPECT_EQ(card.player()->useCount.get(), 1);
    }
    // The PDF card's player is kept under the video path with no audio path, so the lookup must
    // leave the audio part out too.
    EXPECT_EQ(fx.entry(QStringLiteral("/v/a.mp4"), QString()).player->useCount.get(), 0);

    fx.provider.failing << QStringLiteral("/v/bad.mp4");
    p.videoPath = QStringLiteral("/v/bad.mp4");
    QALPdfVideoPlayerCard bad(p);
    EXPECT_EQ(bad.message(), QStringLiteral("视频加载失败，请检查文件是否存在"));
    EXPECT_EQ(bad.loadingWidget()->message(), *bad.message());
}

#include "devices/imager/data/qal_data_image_v1.h"
#include "devices/imager/data/v0/qal_data_image_v0.h"
#include "pages/workpage/report/card/qal_acoustics_imager_card.h"
#include "pages/workpage/report/card/qal_acoustics_imager_card_v0.h"

#include <QToolButton>

// The image card of either generation gives a video's player the height of
// its picture and of the control band below it: play button, times and
// slider lie inside the card at every width. A resize that rebuilds the tool
// row never leaves it drawn empty.
TEST(ImageCardVideo, ControlBandLiesInsideTheCard)
{
    CardFixture f;
    QALDataImageV1 v1(QStringLiteral("F"), f.dir.filePath("F.qdat"), f.dir.path(), QALDataFileType::video);
    QALDataImageV0 v0(QStringLiteral("G"), f.dir.filePath("G"), f.dir.path(), QALDeviceType::firstGeneration,
                      QALDataFileType::video);
    std::unique_ptr<QWidget> cards[] = {std::make_unique<QALAcousticsImagerCard>(&v1, 36, 48),
                                        std::make_unique<QALAcousticsImagerCardV0>(&v0, 36, 48)};
    for (auto& card : cards) {
        QWidget* row = nullptr;
        if (auto* c = qobject_cast<QALAcousticsImagerCard*>(card.get()))
            row = c->toolRow();
        if (auto* c = qobject_cast<QALAcousticsImagerCardV0*>(card.get()))
            row = c->toolRow();
        ASSERT_NE(row, nullptr);
        for (int w : {400, 700, 1000}) {
            // In the first round the card has not been shown yet and its children count as
            // invisible, so the tool check is skipped. From the second width on, the row must hold
            // visible tools straight after the resize, before any events are processed.
            const bool shown = card->isVisible();
            card->resize(w, card->heightForWidth(w));
            int tools = 0;
            for (QWidget* t : row->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
                tools += t->isVisible() ? 1 : 0;
            if (shown) {
                EXPECT_GT(tools, 0) << w << " " << card->metaObject()->className();
            }
            card->setAttribute(Qt::WA_DontShowOnScreen);
            card->show();
            // Lets posted layout events run, so that the geometry below is the settled one.
            QCoreApplication::processEvents();
            // The multiplication comes first because this is integer arithmetic: 700 * 1080 / 1920
            // gives 393, whereas 1080 / 1920 alone would be 0.
            EXPECT_EQ(card->height(), 48 + w * 1080 / 1920 + QALVideoPlayerCard::bandHeight) << w;
            auto* play = card->findChild<QToolButton*>();
            auto* slider = card->findChild<QSlider*>();
            ASSERT_NE(play, nullptr);
            ASSERT_NE(slider, nullptr);
            for (QWidget* control : {static_cast<QWidget*>(play), static_cast<QWidget*>(slider)}) {
                const QRect at(control->mapTo(card.get(), QPoint(0, 0)), control->size());
                EXPECT_TRUE(card->rect().contains(at)) << w << " " << control->metaObject()->className();
            }
        }
    }
}

#include "utils/widget/qal_visibility_watch.h"

#include "testsupport/qt_wait.h"

#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QScrollBar>

// A first-generation video card on a canvas: its player is taken when the
// card is first seen, released at once when a tenth or less of it shows
// (the cache forgets it), and taken again only a moment after more of it
// comes back; an answer that comes after the release is handed back.
TEST(ImageCardVideo, FirstGenerationPlayerFollowsTheCardInSight)
{
    CardFixture f;
    QALDataImageV0 record(QStringLiteral("G"), f.dir.filePath("G"), f.dir.path(), QALDeviceType::firstGeneration,
                          QALDataFileType::video);
    QGraphicsScene scene;
    QGraphicsView view(&scene);
    // Top-left alignment, no scroll bars and no frame leave a viewport of exactly 640 by 600, so a
    // scroll bar value equals the first scene row in view. The visible shares used below depend on
    // that.
    view.setAlignment(Qt::AlignLeft | Qt::AlignTop);
    view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.setFrameShape(QFrame::NoFrame);
    auto* page = new QWidget;
    page->resize(640, 3000);
    auto* card = new QALAcousticsImagerCardV0(&record, 36, 48, page);
    card->setGeometry(0, 300, 640, card->heightForWidth(640));
    scene.addWidget(page);
    view.resize(640, 600);
    view.show();
    QALVideoPlayerCard* player = card->videoCard();
    ASSERT_NE(player, nullptr);
    const QString key = FakeProvider::key(record.getVideoPath(), record.newWavFullName());
    // The player spans scene rows 348 to 752 (the tool row above it).
    const auto scrollTo = [&](int top) {
        view.verticalScrollBar()->setValue(top);
        // Measures right after the scroll, so the checks that follow need not wait for the watch
        // to notice the move.
        card->visibilityWatch()->measure();
    };

    QCoreApplication::processEvents();
    card->visibilityWatch()->measure();
    // Unscrolled, rows 348 to 600 are in view: 252 of 404, about 62 %.
    EXPECT_GT(card->visibilityWatch()->fraction(), 0.5);
    ASSERT_NE(player->player(), nullptr) << "not taken when first seen";
    EXPECT_EQ(f.provider.acquires, 1);

    scrollTo(732); // 20 px of 404 shown: 5 %
    EXPECT_LE(card->visibilityWatch()->fraction(), 0.1);
    EXPECT_EQ(player->player(), nullptr);
    EXPECT_EQ(f.provider.releases, 1);
    EXPECT_EQ(f.provider.players.count(key), 0u) << "the cached player was kept";
    EXPECT_TRUE(player->loadingWidget()->isVisible());

    scrollTo(500); // 62 % back in view: taken again, not at once
    // Checked straight after the scroll, before events run: the player must not even be asked for
    // until the delay has passed.
    EXPECT_FALSE(player->wantsPlayer());
    EXPECT_TRUE(testsupport::waitFor([&] { return player->player() != nullptr; }));
    EXPECT_EQ(f.provider.acquires, 2);
    EXPECT_EQ(f.provider.players.count(key), 1u);

    // Rows 670 to 752 are in view, 82 of 404. That is above the tenth at which the player is
    // released, so no release is added.
    scrollTo(670); // 20 %: kept
    EXPECT_NE(player->player(), nullptr);
    EXPECT_EQ(f.provider.releases, 1);

    // Out of sight while the answer is on its way, then back and out again
    // before the wait is over: nothing is held, the late player is handed back.
    scrollTo(732);
    // Set only after the release above, so the next request is the one whose answer stays queued.
    f.provider.deferred = true;
    scrollTo(500);
    // Waits until the delay has passed and the request has really been made; scrolling away sooner
    // would leave no late answer to test.
    ASSERT_TRUE(testsupport::waitFor([&] { return !f.provider.pending.empty(); }));
    scrollTo(732);
    f.provider.pending.front()();
    EXPECT_EQ(player->player(), nullptr);
    EXPECT_EQ(f.provider.acquires, f.provider.releases);
    EXPECT_EQ(f.provider.players.count(key), 0u);
    scrollTo(500);
    // Deleting the page also deletes the card, its child, and the proxy that embeds the page in
    // the scene. The card and player pointers must not be used after this.
    delete page; // the wait for the come-back runs into a card that is gone
    QCoreApplication::processEvents();
}
