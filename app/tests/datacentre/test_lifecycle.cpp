// Removal, saving, the video-player cache and the report scrolling.

#include "dc_fixture.h"

#include "utils/qal_constant.h"

#include "data/qal_report_scroll_controller.h"
#include "samplegen/sample_gen.h"
#include "utils/qal_import_result.h"

#include <QFile>
#include <QScrollBar>

using S = QALScenarioSceneModeType;

namespace {

// A player the test drives: init answers when the test says so.
struct FakePlayer : IQALCachedVideoPlayer {
    // Set by finishInit alone, so a new player counts as still opening until the test answers for
    // it.
    bool initialized = false;
    // Starts at one because the request that creates a player is its first use; a second request
    // for the same path must bring it to two.
    int useCount = 1;
    int disposed = 0;
    // The cache's completion callback, held from init until finishInit; while it is non-empty the
    // player is still opening.
    std::function<void(bool, const QString&)> pendingInit;
    std::function<void(double, int)> onProgress;
    QALVideoPauseCallback onPause;
    // Copied from the cache's request by the backend. Calling it plays a player that asks for its
    // own release.
    std::function<void()> onDispose;
    QObject obj;

    bool isInitialized() const override { return initialized; }
    void init(std::function<void(bool, const QString&)> done) override { pendingInit = std::move(done); }
    // Tells the cache whom to blame for a failed init: true puts the path among the failed files,
    // false leaves it open to another try.
    bool fileFault = true;
    bool failedOnItsFile() const override { return fileFault; }
    // Sets the state before the callback runs, so the cache sees the new value from inside it. The
    // exchange empties pendingInit first, so each stored callback is answered once and a later
    // call finds nothing to run.
    void finishInit(bool ok)
    {
        initialized = ok;
        if (auto fn = std::exchange(pendingInit, {}))
            fn(ok, ok ? QString() : QStringLiteral("视频初始化失败"));
    }
    // A bare counter: reaching zero releases nothing here, and a test plays the release through
    // onDispose.
    void updateActiveState(bool active) override { useCount += active ? 1 : -1; }
    void setOnProgress(std::function<void(double, int)> f) override { onProgress = std::move(f); }
    void setOnPause(QALVideoPauseCallback f) override { onPause = std::move(f); }
    // Counts instead of freeing, so a test can tell one release from none or two.
    void dispose() override { ++disposed; }
    // The method is const but the interface hands out a non-const pointer, hence the cast.
    QObject* object() const override { return const_cast<QObject*>(&obj); }
};

} // namespace

// Runs the controllers on a fake player backend. Each player made is kept in creation order, so a
// test can answer its init, fire its callbacks and count its releases, even after the cache has
// dropped it.
class LifecycleTest : public DataCentreTest {
protected:
    void SetUp() override
    {
        DataCentreTest::SetUp();
        QALVideoPlayerBackend backend;
        // Only the name decides: a path ending in .bad.mp4 is refused and any other passes,
        // although the files hold just three bytes of text.
        backend.validate = [](const QString& path) {
            QALVideoCheck c;
            c.isValid = !path.endsWith(".bad.mp4");
            c.errorMessage = QStringLiteral("不支持");
            return c;
        };
        // The player is recorded before the throw, so even a failed creation makes the list
        // longer. The check that a failed path is not retried rests on this.
        backend.create = [this](const QALVideoPlayerRequest& r) {
            auto p = std::make_shared<FakePlayer>();
            p->onDispose = r.onDispose;
            created.push_back(p);
            if (r.videoPath.endsWith("throw.mp4"))
                throw std::runtime_error("no decoder");
            return p;
        };
        v1->videoPlayerMap->setBackend(backend);
    }
    // Writes a real file, because the cache refuses a path that does not exist. The file is closed
    // when f goes out of scope, before the caller uses the path.
    QString video(const QString& folder, const QString& name)
    {
        QDir().mkpath(folder);
        QFile f(folder + "/" + name);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("mp4");
        return f.fileName();
    }
    // Asks for a player and, if it is still opening, finishes its init with success, so the caller
    // gets the answer straight away. Null stands for a refused or failed request.
    QALVideoPlayerCache::Player request(const QString& path, QALBaseData* record = nullptr, double progress = 0.0,
                                        bool finish = true)
    {
        // Optional, because a null player is itself an answer (failure) and must differ from no
        // answer yet.
        std::optional<QALVideoPlayerCache::Player> result;
        v1->createVideoPlayer(0, record, {}, path, QString(), progress, [&](QALVideoPlayerCache::Player p) { result = p; });
        // A cache hit has already filled result. The pendingInit test skips a last player that was
        // answered earlier, which is the case when a request was refused before any player was
        // made.
        if (finish && !result && !created.empty() && created.back()->pendingInit)
            created.back()->finishInit(true);
        return result.value_or(nullptr);
    }
    // Shares ownership with the cache, so the counters can still be read after an eviction.
    std::vector<std::shared_ptr<FakePlayer>> created;
};

TEST_F(LifecycleTest, PlayerCache)
{
    const QString a = video(dir.file("m"), "a.mp4");
    auto p = request(a);
    ASSERT_TRUE(p);
    EXPECT_EQ(created.size(), 1u);
    // A cache hit counts one more use and takes the new callbacks.
    bool called = false;
    // This request goes to the controller directly because request() passes no progress callback.
    std::optional<QALVideoPlayerCache::Player> hit;
    v1->createVideoPlayer(0, nullptr, [&](double, int) { called = true; }, a, QString(), 0.0,
                          [&](QALVideoPlayerCache::Player q) { hit = q; });
    ASSERT_TRUE(hit && *hit == p);
    EXPECT_EQ(created[0]->useCount, 2);
    // The first request gave an empty progress callback, so called can turn true only if the hit
    // replaced it.
    created[0]->onProgress(0.5, 1);
    EXPECT_TRUE(called);
    // Gives back the use added by the hit, two to one. The player stays cached for the release
    // check at the end.
    v1->updateVideoPlayerState(false, a);
    EXPECT_EQ(created[0]->useCount, 1);

    // Two requests while the player opens share it.
    const QString b = video(dir.file("m"), "b.mp4");
    // Both callbacks append here, so its size tells how many requests have been answered: none
    // before the init ends, two after it.
    std::vector<QALVideoPlayerCache::Player> got;
    for (int i = 0; i < 2; ++i)
        v1->createVideoPlayer(0, nullptr, {}, b, QString(), 1.5, [&](QALVideoPlayerCache::Player q) { got.push_back(q); });
    ASSERT_EQ(created.size(), 2u);
    EXPECT_TRUE(got.empty());
    created[1]->finishInit(true);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], got[1]);
    // One use from creation and one from the second request, which joined the opening player
    // instead of making another.
    EXPECT_EQ(created[1]->useCount, 2);
    EXPECT_EQ(created[1]->disposed, 0);

    // Failures: a missing file, an invalid one, a throwing backend, a failed
    // init; a failed path is not tried again.
    EXPECT_FALSE(request(dir.file("m/none.mp4")));
    EXPECT_FALSE(request(video(dir.file("m"), "x.bad.mp4")));
    const QString t = video(dir.file("m"), "throw.mp4");
    EXPECT_FALSE(request(t));
    EXPECT_TRUE(v1->failedVideoFiles().contains(t));
    // Taken after the throw, so it includes the player recorded for it. A second try would add one
    // more, even though it would throw again.
    const size_t before = created.size();
    EXPECT_FALSE(request(t));
    EXPECT_EQ(created.size(), before);
    const QString f = video(dir.file("m"), "f.mp4");
    std::optional<QALVideoPlayerCache::Player> failed;
    // Made without request(), which would finish the init with success; here it has to fail.
    v1->createVideoPlayer(0, nullptr, {}, f, QString(), 0.0, [&](QALVideoPlayerCache::Player q) { failed = q; });
    created.back()->finishInit(false);
    ASSERT_TRUE(failed.has_value());
    EXPECT_FALSE(*failed);
    // The player that failed is released exactly once and leaves no entry behind in the map.
    EXPECT_EQ(created.back()->disposed, 1);
    EXPECT_FALSE(v1->videoPlayerMap->contains(f));
    EXPECT_TRUE(v1->failedVideoFiles().contains(f));

    // A player that gave no answer in time says nothing about its file: the
    // next request (an export's capture) opens it again.
    const QString slow = video(dir.file("m"), "slow.mp4");
    std::optional<QALVideoPlayerCache::Player> timedOut;
    v1->createVideoPlayer(0, nullptr, {}, slow, QString(), 0.0, [&](QALVideoPlayerCache::Player q) { timedOut = q; });
    // Must be set before finishInit, which runs the cache's callback at once.
    created.back()->fileFault = false;
    created.back()->finishInit(false);
    ASSERT_TRUE(timedOut.has_value());
    EXPECT_FALSE(*timedOut);
    EXPECT_FALSE(v1->failedVideoFiles().contains(slow));
    const size_t beforeRetry = created.size();
    EXPECT_TRUE(request(slow));
    // One more than before: the retry opened a new player and did not get the failed one back.
    EXPECT_EQ(created.size(), beforeRetry + 1);

    // The player's own release after its last use.
    created[0]->onDispose();
    EXPECT_EQ(created[0]->disposed, 1);
    EXPECT_FALSE(v1->videoPlayerMap->contains(a));
}

TEST_F(LifecycleTest, RemovingARecordReleasesItsFilesAndPlayers)
{
    // The media is kept to 0.2 seconds and two frames so that the import is quick. The file name
    // R1 is also the key the record is looked up by.
    const QString archive = samplegen::writeSecondGeneration(dir.file("in"), [] {
        samplegen::SecondGenerationSpec s;
        s.fileName = "R1";
        s.media = samplegen::Media::video;
        s.seconds = 0.2;
        s.frames = 2;
        return s;
    }());
    // An empty list means success, so the optional is what shows that the batch has ended at all.
    std::optional<QList<QALImportResult>> failures;
    ASSERT_TRUE(v1->importBatch({archive}, [&](QList<QALImportResult> f) { failures = f; }));
    ASSERT_TRUE(waitFor([&] { return failures.has_value(); }));
    ASSERT_TRUE(failures->isEmpty());
    auto record = v1->recordOf("R1");
    ASSERT_TRUE(record);
    const QString mp4 = record->dataDir + "/R1.mp4";
    auto player = request(mp4, record.get());
    ASSERT_TRUE(player);
    // A player of this record's folder failed once: forgotten with the record.
    const QString ccd = record->dataDir + "/R1_ccd.mp4";
    // Gives a video in the record's own folder the name at which the fake backend throws. The file
    // has to exist, or the request would be refused before reaching the backend.
    QFile::rename(ccd, record->dataDir + "/throw.mp4");
    EXPECT_FALSE(request(record->dataDir + "/throw.mp4", record.get()));
    ASSERT_EQ(v1->failedVideoFiles().size(), 1);

    // Watches the record without owning it, to show below that nobody but this test keeps it
    // alive.
    std::weak_ptr<QALDataImageV1> weak = record;
    const QString folder = record->dataDir;
    v1->removeData("R1", S::mechanical); // the scene given need not be the record's
    // Index 0 is the player of R1.mp4, the first one requested in this test.
    EXPECT_EQ(created[0]->disposed, 1);
    EXPECT_FALSE(v1->videoPlayerMap->contains(mp4));
    EXPECT_TRUE(v1->failedVideoFiles().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_EQ(v1->visibleLength(), 0);
    EXPECT_EQ(v1->selectedLength(), 0);
    // A view may still hold the record a while after.
    EXPECT_FALSE(weak.expired());
    EXPECT_EQ(record->fileName, "R1");
    // The last owner lets go. If the cache, a list or an index still held the record, the weak
    // pointer would not expire.
    record.reset();
    EXPECT_TRUE(weak.expired());
    v1->removeData("R1", S::base); // removes nothing
}

TEST_F(LifecycleTest, DeleteAndClearKeepFoldersAndHiddenSelectionIsDeletedToo)
{
    auto a = addV1("a", S::base);
    auto b = addV1("b", S::gas);
    auto c = addV1("c", S::base);
    v1->refresh();
    // Leaves a and b selected. Hiding the gas scene next takes b out of view but not out of the
    // selection.
    c->isSelected.set(false);
    v1->showGas.set(false);
    v1->updateFilterWithScene();
    EXPECT_EQ(v1->selectedKeys(), QStringList({"a", "b"}));
    // The argument names the keys to keep. Of the selected a and b only b goes, hidden as it is; c
    // stays because it was not selected.
    v1->deleteSelected({"a"});
    EXPECT_EQ(v1->importedDataMap.get().keys(), QStringList({"a", "c"}));
    v1->clearImported();
    EXPECT_EQ(v1->importedLength(), 0);
    EXPECT_TRUE(v1->contentsPages.get().isEmpty());
    // An empty list does not count as all selected.
    EXPECT_FALSE(v1->isAllSelected.get());
}

TEST_F(LifecycleTest, SaveAllGoesPastAFailure)
{
    // First-generation records save into their folders; one folder is gone.
    auto ok1 = addV0("ok1", S::base);
    auto bad = addV0("bad", S::base);
    auto ok2 = addV0("ok2", S::base);
    // Only ok1 and ok2 get a folder, so bad has nowhere to write its files.
    for (const auto& r : {ok1, ok2})
        QDir().mkpath(r->dataDir);
    v0->refresh();
    // The failing record stands between the two good ones: ok2 is saved only if the loop carries
    // on after the failure.
    for (const auto& r : {ok1, bad, ok2})
        r->isModified = true;
    EXPECT_TRUE(v0->isImportedModified());
    std::optional<QList<QALSaveFailure>> failures;
    v0->saveImportedModified([&](QList<QALSaveFailure> f) { failures = f; });
    ASSERT_TRUE(waitFor([&] { return failures.has_value(); }));
    ASSERT_EQ(failures->size(), 1);
    EXPECT_EQ(failures->at(0).key, "bad");
    EXPECT_FALSE(ok1->isModified);
    EXPECT_FALSE(ok2->isModified);
    EXPECT_TRUE(bad->isModified);
    // The delete flow keeps what could not be saved.
    QSet<QString> keep;
    for (const auto& f : *failures)
        keep.insert(f.key);
    // ok1 and ok2 are saved and go; bad is in the keep set and stays, still holding its unsaved
    // changes.
    v0->deleteSelected(keep);
    EXPECT_EQ(v0->importedDataMap.get().keys(), QStringList({"bad"}));

    // Second generation: a save refused at once still ends the loop.
    auto v = addV1("x", S::base);
    v1->refresh();
    v->isModified = true;
    v->showName.set("a/b");
    std::optional<QList<QALSaveFailure>> v1Failures;
    v1->saveSelected([&](QList<QALSaveFailure> f) { v1Failures = f; });
    // The completion callback has to come even though the only save was refused; otherwise whoever
    // waits for the end would wait for good.
    ASSERT_TRUE(waitFor([&] { return v1Failures.has_value(); }));
    EXPECT_EQ(v1Failures->size(), 1);
    EXPECT_TRUE(v1->isSelectedModified());
}

TEST_F(LifecycleTest, ReportJumpScalesWithTheZoom)
{
    QScrollBar bar(Qt::Vertical);
    // Far beyond the largest offset in the table, 20790, so none of those jumps is clamped.
    bar.setRange(0, 100000);
    v1->reportScrollController->attach(&bar);
    auto first = addV1("b", S::base);
    auto second = addV1("a", S::base);
    // A valve result gives this record a second page, which moves the next record from page index
    // 4 to 5.
    second->valveTestResult = {1.0};
    auto third = addV1("0", S::base);
    v1->refresh();
    ASSERT_EQ(v1->selectedDataList.orderedList.get(), QStringList({"b", "a", "0"}));
    // Pages: cover, 1 contents page, b, a, a (valve), 0.
    struct Case {
        double zoom;
        std::shared_ptr<QALDataImageV1> record;
        int offset;
    };
    // The offset is page index times 2079 times zoom / 100, rounded, with the cover as index 0.
    // Record b is at index 2, so 4158 at zoom 100; record 0 is at index 5, so 5197.5 becomes 5198
    // at zoom 50 and 20790 at zoom 200.
    for (const Case& c : std::vector<Case>{{100, first, 2 * 2079},
                                           {50, third, 5198 /* 5197.5 rounded */},
                                           {200, third, 5 * 2079 * 2},
                                           {100, second, 3 * 2079}}) {
        SCOPED_TRACE(c.zoom);
        QALConfig::setZoom(c.zoom);
        QALConfig::eventBusDoubleClickData().publish(QALDataEvent{c.record.get()});
        // The jump starts later, from the event loop. Waiting only for the flag to be false would
        // succeed before it had begun.
        ASSERT_TRUE(waitFor([&] { return v1->isJumpingToData.get(); }));
        ASSERT_TRUE(waitFor([&] { return !v1->isJumpingToData.get(); }));
        EXPECT_EQ(bar.value(), c.offset);
    }
    // Clamped to the scroll extent.
    bar.setRange(0, 3000);
    QALConfig::setZoom(200);
    // The jump asks for 20790, and the bar's maximum of 3000 is where it must end.
    QALConfig::eventBusDoubleClickData().publish(QALDataEvent{third.get()});
    ASSERT_TRUE(waitFor([&] { return v1->isJumpingToData.get(); }));
    ASSERT_TRUE(waitFor([&] { return !v1->isJumpingToData.get(); }));
    EXPECT_EQ(bar.value(), 3000);
    // A record of the other controller, or not selected: no jump.
    third->isSelected.set(false);
    // A mark that an unwanted jump would move.
    bar.setValue(10);
    QALConfig::eventBusDoubleClickData().publish(QALDataEvent{third.get()});
    // Time for a jump that must not start.
    stillAfter(std::chrono::milliseconds(50));
    EXPECT_FALSE(v1->isJumpingToData.get());
    EXPECT_EQ(bar.value(), 10);
    // The bar is local to this test while v1 belongs to the fixture, so the controller must let go
    // of the bar before it is destroyed.
    v1->reportScrollController->detach();
}

TEST_F(LifecycleTest, ScrollProgressDebounce)
{
    QScrollBar bar(Qt::Vertical);
    bar.setRange(0, 1000);
    v1->reportScrollController->attach(&bar);
    bar.setValue(250);
    EXPECT_DOUBLE_EQ(v1->reportScrollProgress.get(), 0.25);
    int moves = 0;
    // Connected after the move to 250, so only moves caused by the progress writes are counted.
    QObject::connect(&bar, &QScrollBar::valueChanged, [&] { ++moves; });
    // Followed one by one, these would take the bar to 400, 600 and 500. Only the last value may
    // reach it, in a single move.
    for (double p : {0.4, 0.6, 0.5, 0.5})
        v1->reportScrollProgress.set(p);
    // Checked before the loop runs: the move waits for the writes to settle.
    EXPECT_EQ(bar.value(), 250) << "not before the writes settle";
    ASSERT_TRUE(waitFor([&] { return bar.value() == 500; }));
    // Time for a second move that must not come.
    stillAfter(std::chrono::milliseconds(150));
    EXPECT_EQ(moves, 1);
    v1->reportScrollController->detach();
}

TEST_F(LifecycleTest, StartUpEmptiesOnlyItsOwnWorkDirectory)
{
    QFile stale(work() + "/old.txt");
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();
    // A second controller starts up on the same configured directory, which by now holds a
    // leftover file.
    QALDataController again;
    again.initConfig();
    EXPECT_FALSE(QFileInfo::exists(work() + "/old.txt"));
    EXPECT_TRUE(QFileInfo(work()).isDir());

    // A folder of the user's, named as the work directory, is left alone.
    const QString users = dir.file("users");
    QDir().mkpath(users);
    QFile mine(users + "/thesis.doc");
    ASSERT_TRUE(mine.open(QIODevice::WriteOnly));
    mine.close();
    QALConfig::workdirPath().set(users);
    // Puts the default work directory under the test's own folder, since the start-up below falls
    // back to it.
    setTarvikBaseDirPath(dir.file("base"));
    QALDataControllerV0 v0again;
    v0again.initConfig();
    EXPECT_TRUE(QFileInfo::exists(users + "/thesis.doc"));
    // The configured path itself is replaced, so later work does not go into the user's folder.
    EXPECT_EQ(QALConfig::workdirPath().get(), dir.file("base") + "/workdir");
    // Cleared again so that the next test does not inherit this base path.
    setTarvikBaseDirPath({});
}
