#include "devices/imager/painter/qal_doa_render_queue.h"

#include "page_fixture.h"
#include "testsupport/qt_wait.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace {

// A render that reports the threshold it was given, as the peak's value,
// and waits while the gate is shut.
struct FakeRender {
    std::atomic<bool> open{true};
    std::atomic<int> calls{0};
    std::atomic<int> overlapping{0};
    std::atomic<int> maxOverlap{0};
    QALDoaRenderQueue::RenderFn fn()
    {
        return [this](const QALDoaRenderInput&, const QALDoaRenderSettings& s) {
            const int now = ++overlapping;
            maxOverlap = std::max(maxOverlap.load(), now);
            while (!open)
                testsupport::slowWork(std::chrono::milliseconds(1));
            ++calls;
            --overlapping;
            QALDoaRenderResult r;
            r.valid = true;
            r.peaks = {fpoint2d{float(s.threshold), 1, 1}};
            r.image = QImage(4, 4, QImage::Format_ARGB32);
            return r;
        };
    }
};

// Nothing queued or running: the queue starts the next waiting render as
// the running one ends, so it is busy until none waits.
bool queueIdle(const QALDoaRenderQueue& queue)
{
    return testsupport::waitFor([&] { return !queue.busy(); });
}

} // namespace

TEST(RenderQueue, BurstIsCoalescedAndLastSettingWins)
{
    FakeRender fake;
    QALDoaRenderQueue queue(fake.fn());
    auto r = bareRecord();
    fake.open = false;
    quint64 last = 0;
    for (int i = 1; i <= 100; ++i) {
        r->threshold.set(i);
        last = queue.request(r.get());
    }
    fake.open = true;
    ASSERT_TRUE(queueIdle(queue));
    EXPECT_EQ(queue.rendersStarted(), 2); // the running one and the newest waiting one
    EXPECT_EQ(queue.lastApplied(r.get()), last);
    ASSERT_EQ(r->doaPeaksList().size(), 1);
    EXPECT_FLOAT_EQ(r->doaPeaksList()[0].value, 100.0f);
    EXPECT_FALSE(r->doaImage().isNull());
    EXPECT_EQ(fake.maxOverlap.load(), 1);
}

TEST(RenderQueue, RecordsAreServedInTurnOneAtATime)
{
    FakeRender fake;
    QALDoaRenderQueue queue(fake.fn());
    auto a = bareRecord("A"), b = bareRecord("B");
    fake.open = false;
    a->threshold.set(1);
    queue.request(a.get());
    b->threshold.set(2);
    queue.request(b.get());
    a->threshold.set(3);
    queue.request(a.get());
    fake.open = true;
    ASSERT_TRUE(queueIdle(queue));
    EXPECT_FLOAT_EQ(a->doaPeaksList()[0].value, 3.0f);
    EXPECT_FLOAT_EQ(b->doaPeaksList()[0].value, 2.0f);
    EXPECT_EQ(fake.maxOverlap.load(), 1);
}

TEST(RenderQueue, FailedAndDeletedRecordsAreSafe)
{
    std::atomic<bool> valid{false};
    QALDoaRenderQueue queue([&](const QALDoaRenderInput&, const QALDoaRenderSettings&) {
        QALDoaRenderResult r;
        r.valid = valid;
        return r;
    });
    auto r = bareRecord();
    setPeaks(*r, {peakAt(90)});
    queue.request(r.get());
    ASSERT_TRUE(queueIdle(queue));
    EXPECT_EQ(r->doaPeaksList().size(), 1); // a failed render keeps what is shown
    valid = true;
    queue.request(r.get());
    r.reset();
    ASSERT_TRUE(queueIdle(queue));
    SUCCEED();
}

TEST(RenderQueue, StaleResultIsDropped)
{
    // Results can come back out of order when a record asks again after
    // its own queue was drained elsewhere: an older id never overwrites.
    FakeRender fake;
    QALDoaRenderQueue queue(fake.fn());
    auto r = bareRecord();
    r->threshold.set(5);
    queue.request(r.get());
    ASSERT_TRUE(queueIdle(queue));
    const quint64 applied = queue.lastApplied(r.get());
    QObject::connect(&queue, &QALDoaRenderQueue::applied, [&](QALDataImageV1*, quint64 id) { EXPECT_GT(id, applied); });
    r->threshold.set(6);
    queue.request(r.get());
    ASSERT_TRUE(queueIdle(queue));
    EXPECT_GT(queue.lastApplied(r.get()), applied);
}
