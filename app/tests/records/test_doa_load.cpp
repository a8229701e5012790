/*
 * Drives loadDoaData against FakeLibrary, whose fields decide when the reader reports completion,
 * how many frames it has and which peaks it returns. A load polls the reader until it is open,
 * picks a frame from the play position and copies peaks into the record, which also gives gas
 * records their rate. The fake's counters show how often the reader was polled, created and
 * destroyed, so the tests can follow its ownership through time limits, repeated loads and dropped
 * records.
 */
#include "fake_library.h"
#include "devices/imager/painter/qal_acoustic_overlay_model.h"
#include "record_fixture.h"

#include "../cfg/log_capture.h"
#include "testsupport/qt_wait.h"

#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Runs loadDoaData and waits for its end; false when `done` never came.
bool loadDoa(QALDataImageV1& r)
{
    // The callback also comes after an unreadable file, a time limit or a refused name, so true
    // means only that the load ended, not that peaks were read.
    bool done = false;
    r.loadDoaData([&] { done = true; });
    return testsupport::waitFor([&] { return done; });
}

} // namespace

TEST(DoaLoad, FrameAtThePlayPositionAndAtMostSixPeaks)
{
    LogCapture log;
    FakeLibrary fake;
    // Row and column carry the peak's position in the list, so a row tells which peak ended up
    // where.
    for (int i = 0; i < 8; ++i)
        fake.peaks.push_back(peakAt(90 - i, i, i));
    // The expected index matches play * (frames - 1) cut to a whole number: 0.55 * 9 = 4.95 gives
    // 4, where rounding would give 5. A single frame gives 0 at any position.
    struct Case {
        int frames;
        double play;
        int index;
    } cases[] = {{10, 0.0, 0}, {10, 0.55, 4}, {10, 1.0, 9}, {1, 1.0, 0}, {1, 0.5, 0}};
    for (const Case& c : cases) {
        fake.frames = c.frames;
        // The fake is shared by the cases; without this reset the later ones would complete on
        // their first poll.
        fake.polls = 0;
        fake.openCompleteAfterPolls = 2;
        RecordFolder f;
        auto r = f.record(QByteArray());
        r->playProgressValue.set(c.play);
        ASSERT_TRUE(loadDoa(*r));
        EXPECT_EQ(fake.lastFrameIndex, c.index) << c.frames << " " << c.play;
        EXPECT_EQ(fake.polls, 2);
        ASSERT_EQ(r->doaPeaksList().size(), 6);
        EXPECT_EQ(r->doaPeaksList()[5].row, 5);
    }
}

TEST(DoaLoad, UnreadableFileLeavesAnUsableRecord)
{
    LogCapture log;
    FakeLibrary fake;
    // With no frames the fake returns a null frame handle for every index. The peak set below
    // shows that the list stays empty because nothing was read, not because nothing was there.
    fake.frames = 0;
    fake.peaks = {peakAt(80)};
    RecordFolder f;
    auto r = f.record(R"({"scenarioMode":2})");
    ASSERT_TRUE(r->loadInfo());
    ASSERT_TRUE(loadDoa(*r));
    EXPECT_TRUE(log.contains(QStringLiteral(" DOA数据读取错误    framesCount=0")));
    EXPECT_TRUE(r->doaPeaksList().isEmpty());
    EXPECT_EQ(qal_overlay::selectedPointMaxdB(*r), QStringLiteral("--"));
}

// The rate and the kept point are computed from the map, never edits: a
// record whose file holds other values stays unmodified.
TEST(DoaLoad, GasRecordsGetTheirRateWithoutBeingModified)
{
    LogCapture log;
    FakeLibrary fake;
    fake.peaks = {peakAt(70), peakAt(65)};
    fake.leakOf = [](float level) { return level > 69 ? 2.0f : 1.0f; };
    // The stored values cover a rate equal to the computed one, a rate that differs from it, and a
    // selected index past the two peaks.
    for (const QByteArray& stored : {QByteArray(R"("gasLeakage":44.5,"selectedPointIndex":1)"),
                                    QByteArray(R"("gasLeakage":10.0,"selectedPointIndex":1)"),
                                    QByteArray(R"("gasLeakage":44.5,"selectedPointIndex":3)")}) {
        RecordFolder f;
        auto r = f.record(R"({"scenarioMode":2,"threshold":60.0,"multiPointsEnable":true,"multiPoints":1,)" + stored
                          + "}");
        ASSERT_TRUE(r->loadInfo());
        ASSERT_TRUE(loadDoa(*r));
        // Only the first peak counts with multiPoints at 1: its leak of 2 times the coefficient
        // 22.25 gives 44.5. Counting the second as well would give 66.75.
        EXPECT_NEAR(r->gasLeakage(), 2.0 * 22.25, 1e-6);
        EXPECT_LE(r->selectedPointIndex(), 2); // kept among the two points found
        EXPECT_FALSE(r->isModified) << stored.toStdString();
        // An input's edit marks, and the rate follows it.
        fake.leakOf = [](float) { return 3.0f; };
        r->gasPressure.set(r->gasPressure() + 1.0);
        EXPECT_TRUE(r->isModified);
        EXPECT_NEAR(r->gasLeakage(), 3.0 * 22.25, 1e-6);
        // The fake outlives the loop pass, so the level-dependent leak is put back for the next
        // stored record.
        fake.leakOf = [](float level) { return level > 69 ? 2.0f : 1.0f; };
    }
}

TEST(DoaLoad, PollIsBoundedAndDroppedWithTheRecord)
{
    LogCapture log;
    FakeLibrary fake;
    fake.openCompleteAfterPolls = -1;
    {
        RecordFolder f;
        auto r = f.record(QByteArray());
        // The reader never completes here, so only this limit can end the load. At least two polls
        // must fit into it.
        r->doaPollLimitMs = 700;
        ASSERT_TRUE(loadDoa(*r));
        EXPECT_FALSE(r->isDoaLoading());
        EXPECT_TRUE(r->doaPeaksList().isEmpty());
        EXPECT_GE(fake.polls, 2);
        r.reset();
        EXPECT_EQ(fake.readersDestroyed, 1);
    }
    for (bool destroy : {false, true}) {
        fake.polls = 0;
        fake.readersCreated = fake.readersDestroyed = 0;
        RecordFolder f;
        auto r = f.record(QByteArray());
        bool done = false;
        r->loadDoaData([&] { done = true; });
        // Waiting for the first poll makes sure that polling is under way when the record is
        // cleared or destroyed.
        ASSERT_TRUE(testsupport::waitFor([&] { return fake.polls >= 1; })) << "the reader was never polled";
        const int polled = fake.polls;
        if (destroy)
            r.reset();
        else
            r->clearMemory();
        // Time for polls that must not come.
        testsupport::stillAfter(std::chrono::milliseconds(700));
        EXPECT_EQ(fake.polls, polled);
        // A dropped load never calls back, unlike one that runs into its time limit.
        EXPECT_FALSE(done);
        EXPECT_EQ(fake.readersDestroyed, 1);
        // The record is null in the destroy pass. In the other, a second clearMemory must not
        // release the reader again.
        if (r) {
            r->clearMemory();
            EXPECT_EQ(fake.readersDestroyed, 1);
            EXPECT_EQ(r->doaResultHandle, nullptr);
        }
    }
}

TEST(DoaLoad, SecondLoadReleasesTheFirstReader)
{
    LogCapture log;
    FakeLibrary fake;
    RecordFolder f;
    auto r = f.record(QByteArray());
    ASSERT_TRUE(loadDoa(*r));
    ASSERT_TRUE(loadDoa(*r));
    EXPECT_EQ(fake.readersCreated, 2);
    // A finished load keeps its reader, so only the first has been released; the second still
    // belongs to the record.
    EXPECT_EQ(fake.readersDestroyed, 1);
}

TEST(DoaLoad, NameThatWouldLeaveTheWorkDirectoryIsRefused)
{
    LogCapture log;
    FakeLibrary fake;
    testsupport::TempDir dir;
    // The name starts with "../", which isPlainFileName refuses. The load must end before a reader
    // is created, yet still call back.
    QALDataImageV1 r("../escaped", dir.file("x.qdat"), dir.file("x"), QALDataFileType::image);
    ASSERT_TRUE(loadDoa(r));
    EXPECT_EQ(fake.readersCreated, 0);
    EXPECT_EQ(r.doaResultHandle, nullptr);
}
