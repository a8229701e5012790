/*
 * Checks four building blocks on their own: a value that tells its watchers of changes, a bus that
 * delivers through the event loop, a registry that makes services on demand, and a runner of
 * steps. Watchers of a value are called inside set() or update(), so those tests look at the
 * outcome at once. The bus and runner tests first turn the event loop through waitUntil.
 */
#include "utils/qal_event_bus.h"
#include "utils/qal_observable.h"
#include "utils/qal_service_locator.h"
#include "utils/qal_step_runner.h"

#include "testsupport/qt_wait.h"

#include <QCoreApplication>
#include <QObject>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// A timeout is not reported here: the test goes on, and the checks after the call have to show it.
void waitUntil(const std::function<bool()>& done)
{
    (void)testsupport::waitFor(done);
}

TEST(Observable, NotifiesOnlyRealChangesInRegistrationOrder)
{
    Observable<int> value(1);
    QStringList calls;
    auto a = value.watch([&](const int& v) { calls << QString("a%1").arg(v); });
    auto b = value.watch([&](const int& v) { calls << QString("b%1").arg(v); });
    EXPECT_FALSE(value.set(1));
    EXPECT_TRUE(value.set(2));
    EXPECT_EQ(calls, QStringList({"a2", "b2"}));

    // Ends only a's watch: after a2 and b2 the list gains just b3, three calls in all.
    a.reset();
    value.set(3);
    EXPECT_EQ(calls.last(), "b3");
    EXPECT_EQ(calls.size(), 3);
}

TEST(Observable, InPlaceListChangeNotifiesAndOwnerDeathDisconnects)
{
    Observable<QList<int>> list;
    int count = 0;
    auto owner = std::make_unique<QObject>();
    list.watch(owner.get(), [&](const QList<int>&) { ++count; });
    list.update([](QList<int>& l) { l << 1; });
    EXPECT_EQ(count, 1);
    // The watch ends with its owner, without a subscription to reset: the second update leaves
    // count at 1.
    owner.reset();
    list.update([](QList<int>& l) { l << 2; });
    EXPECT_EQ(count, 1);
}

TEST(Observable, SubscriptionMayOutliveObservable)
{
    QALSubscription sub;
    {
        Observable<int> value;
        sub = value.watch([](const int&) {});
    }
    sub.reset(); // must not touch the destroyed observable
    SUCCEED();
}

TEST(EventBus, DeliversLaterOnTheEventLoop)
{
    QALEventBus<int> bus;
    QList<int> got;
    auto sub = bus.subscribe([&](const int& v) { got << v; });
    bus.publish(7);
    EXPECT_TRUE(got.isEmpty());
    waitUntil([&] { return !got.isEmpty(); });
    EXPECT_EQ(got, QList<int>({7}));
}

struct Lazy {
    static inline int made = 0;
    Lazy() { ++made; }
};

TEST(Services, LazyServiceIsMadeOnceOnFirstLookup)
{
    // The registry is shared by the whole process, so it is emptied before and after the test.
    QALServices::resetForTesting();
    QALServices::lazyPut<Lazy>([] { return std::make_shared<Lazy>(); });
    EXPECT_EQ(Lazy::made, 0);
    Lazy* first = QALServices::find<Lazy>();
    EXPECT_EQ(QALServices::find<Lazy>(), first);
    EXPECT_EQ(Lazy::made, 1);
    EXPECT_EQ(QALServices::find<int>(), nullptr);
    QALServices::resetForTesting();
}

TEST(StepRunner, RunsStepsInOrderWithProgressAndStopsAtAThrow)
{
    QALStepRunner runner;
    runner.setPauseMs(0);
    QStringList order;
    QList<int> progress;
    bool done = false;
    QString error;
    // A step's number is reported only once its action has returned: the throw keeps 30 back, and
    // neither the fourth step nor the done callback runs.
    runner.run({{"", [&] { order << "a"; }, 10},
                {"", [&] { order << "b"; }, 20},
                {"", [&] { throw std::runtime_error("boom"); }, 30},
                {"", [&] { order << "d"; }, 40}},
               [&](int p) { progress << p; }, [&] { done = true; },
               [&](const QString& what, const QString&) { error = what; });
    waitUntil([&] { return !runner.isRunning(); });
    EXPECT_EQ(order, QStringList({"a", "b"}));
    EXPECT_EQ(progress, QList<int>({10, 20}));
    EXPECT_FALSE(done);
    EXPECT_EQ(error, "boom");
}

} // namespace
