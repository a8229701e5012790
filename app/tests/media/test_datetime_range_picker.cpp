/*
 * Checks the date and time range picker through its callbacks, its summary text and its calendar,
 * and the time box on its own. The fixture supplies a fixed clock and records what the picker
 * confirms, how often it closes and which messages it shows. Dates and times travel separately: a
 * date keeps whatever time of day it came with, while a time of day is carried on 1 January 1970.
 * The calendar and the time box both hold a pending choice that reaches the picker's values only
 * when it is complete or confirmed.
 */
#include "utils/widget/qal_datetime_range_picker.h"

#include <QListWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <ctime>

namespace {

// The callbacks capture this, so the fixture must outlive every picker it makes and must not be
// moved or copied. The tests declare it before the picker, which is therefore destroyed first.
struct PickerFixture {
    QDateTime now{QDate(2026, 12, 14), QTime(13, 45, 12), Qt::LocalTime};
    // Each entry is start date, end date, start time, end time, in the order onConfirm passes
    // them.
    std::vector<std::array<QDateTime, 4>> confirmed;
    int closes = 0;
    QStringList toasts;

    std::unique_ptr<QALDateTimeRangePicker> make(QDateTime sd, QDateTime ed, QTime st, QTime et)
    {
        QALDateTimeRangePicker::Params p;
        p.onClose = [this] { ++closes; };
        p.onConfirm = [this](const QDateTime& a, const QDateTime& b, const QDateTime& c, const QDateTime& d) {
            confirmed.push_back({a, b, c, d});
        };
        p.startDate = sd;
        p.endDate = ed;
        p.startTime = QALDateTimeRangePicker::timeOnEpochDay(st);
        p.endTime = QALDateTimeRangePicker::timeOnEpochDay(et);
        p.now = [this] { return now; };
        p.showToast = [this](const QString& t) { toasts << t; };
        return std::make_unique<QALDateTimeRangePicker>(p);
    }
};

QDateTime day(int y, int m, int d)
{
    return QDateTime(QDate(y, m, d), QTime(0, 0), Qt::LocalTime);
}

} // namespace

TEST(DateTimeRangePicker, TodayThenConfirmHandsOverTheFourValues)
{
    PickerFixture fx;
    auto picker = fx.make(day(2026, 1, 2), day(2026, 1, 5), QTime(8, 0), QTime(9, 0));
    EXPECT_EQ(picker->summaryText(), QStringLiteral("2026-01-02 08:00:00  -  2026-01-05 09:00:00"));
    picker->today();
    EXPECT_EQ(picker->summaryText(), QStringLiteral("2026-12-14 00:00:00  -  2026-12-14 23:59:59"));
    picker->confirm();
    ASSERT_EQ(fx.confirmed.size(), 1u);
    const auto& v = fx.confirmed[0];
    // The dates are the clock's full value, 13:45:12 included. The summary's 00:00:00 and 23:59:59
    // come from the two separate times, so a receiver has to combine date and time itself.
    EXPECT_EQ(v[0], fx.now);
    EXPECT_EQ(v[1], fx.now);
    EXPECT_EQ(v[2], QDateTime(QDate(1970, 1, 1), QTime(0, 0, 0), Qt::LocalTime));
    EXPECT_EQ(v[3], QDateTime(QDate(1970, 1, 1), QTime(23, 59, 59), Qt::LocalTime));
    EXPECT_EQ(fx.closes, 1);
    EXPECT_TRUE(fx.toasts.isEmpty());
}

TEST(DateTimeRangePicker, EndBeforeStartIsRefused)
{
    PickerFixture fx;
    // On one and the same day 18:00 to 08:00 ends ten hours before it starts, so the confirm gives
    // a message, hands over nothing and leaves the picker open.
    auto picker = fx.make(day(2026, 3, 3), day(2026, 3, 3), QTime(18, 0), QTime(8, 0));
    picker->confirm();
    EXPECT_EQ(fx.toasts, QStringList{QStringLiteral("时间范围错误")});
    EXPECT_TRUE(fx.confirmed.empty());
    EXPECT_EQ(fx.closes, 0);
    // The same times a day apart are fine; cancel only closes.
    picker->cancel();
    EXPECT_EQ(fx.closes, 1);
    EXPECT_TRUE(fx.confirmed.empty());
}

TEST(DateTimeRangePicker, InitialEndBeforeStartOpensAsOneDay)
{
    PickerFixture fx;
    auto picker = fx.make(day(2026, 5, 10), day(2026, 5, 1), QTime(0, 0), QTime(1, 0));
    // An end of 1 May before a start of 10 May is raised to the start, in the picker and in its
    // calendar alike.
    EXPECT_EQ(picker->endDate.get().date(), QDate(2026, 5, 10));
    EXPECT_EQ(picker->calendar()->rangeStart(), QDate(2026, 5, 10));
    EXPECT_EQ(picker->calendar()->rangeEnd(), QDate(2026, 5, 10));
}

TEST(DateTimeRangePicker, OnlyACompleteRangeIsTaken)
{
    PickerFixture fx;
    auto picker = fx.make(day(2026, 5, 10), day(2026, 5, 12), QTime(0, 0), QTime(1, 0));
    // One click sets only the calendar's anchor; the picker keeps 10 to 12 May, and that is what a
    // confirm in between hands over.
    picker->calendar()->clickDate(QDate(2026, 5, 20));
    EXPECT_EQ(picker->startDate.get().date(), QDate(2026, 5, 10));
    picker->confirm();
    ASSERT_EQ(fx.confirmed.size(), 1u);
    EXPECT_EQ(fx.confirmed[0][0].date(), QDate(2026, 5, 10));
    EXPECT_EQ(fx.confirmed[0][1].date(), QDate(2026, 5, 12));

    // The pending first click and the next one make the range, earlier first.
    picker->calendar()->clickDate(QDate(2026, 5, 14));
    // The anchor of 20 May outlived the confirm. The second click, on the 14th, lies before it, so
    // the two are swapped, and the anchor is cleared for the next range.
    EXPECT_EQ(picker->startDate.get().date(), QDate(2026, 5, 14));
    EXPECT_EQ(picker->endDate.get().date(), QDate(2026, 5, 20));
    EXPECT_FALSE(picker->calendar()->anchor().has_value());
}

TEST(DateTimeRangePicker, CalendarStartsOnSundayFrom1970ToFiftyYearsAhead)
{
    PickerFixture fx;
    auto picker = fx.make(day(2026, 5, 10), day(2026, 5, 12), QTime(0, 0), QTime(1, 0));
    QCalendarWidget* c = picker->calendar()->calendar();
    EXPECT_EQ(c->firstDayOfWeek(), Qt::Sunday);
    EXPECT_EQ(c->minimumDate(), QDate(1970, 1, 1));
    // The upper limit is 1 January of the clock's year plus fifty: 2026 gives 2076.
    EXPECT_EQ(c->maximumDate(), QDate(2076, 1, 1));
    EXPECT_EQ(QALRangeCalendar::weekdayLabels().first(), QStringLiteral("星期日"));
    EXPECT_EQ(QALRangeCalendar::weekdayLabels().size(), 7);
    picker->resize(904, 600);
    picker->show();
    EXPECT_FALSE(picker->grab().isNull());
}

TEST(DateTimeRangePicker, TimesSurviveTimeZonesAndSummerTimeGaps)
{
    const QByteArray oldTz = qgetenv("TZ");
    qputenv("TZ", "Europe/Berlin");
    // The C library reads TZ again only here, so the call has to follow each change of the
    // variable.
    tzset();
    {
        PickerFixture fx;
        // 02:30 on 29 March 2026 does not exist in Berlin.
        auto picker = fx.make(day(2026, 3, 29), day(2026, 3, 29), QTime(2, 30), QTime(3, 10));
        picker->confirm();
        ASSERT_EQ(fx.confirmed.size(), 1u);
        // Clocks in Berlin jump from 02:00 to 03:00 that night. Joined to the chosen date, 02:30
        // would be shifted; on 1 January 1970 it exists and comes through unchanged.
        EXPECT_EQ(fx.confirmed[0][2].time(), QTime(2, 30));
        EXPECT_EQ(fx.confirmed[0][2].date(), QDate(1970, 1, 1));
        EXPECT_EQ(fx.confirmed[0][3].time(), QTime(3, 10));
        EXPECT_EQ(QALDateTimeRangePicker::timeOnEpochDay(QTime(8, 0, 5)).time(), QTime(8, 0, 5));
    }
    // A null value means TZ was not set at all, which differs from set but empty, so it is removed
    // again instead of being set to an empty string.
    if (oldTz.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", oldTz);
    tzset();
}

TEST(DateTimeRangePicker, TimeBoxTakesThePickedTimeOnlyOnConfirm)
{
    // The box works on this value through a pointer, so it is declared first and outlives the box.
    Observable<QTime> value(QTime(8, 0, 0));
    QALTimePickBox box(&value);
    box.show();
    box.open();
    ASSERT_TRUE(box.popup());
    EXPECT_TRUE(box.isOpen.get());
    QWidget* first = box.popup();
    box.open(); // a tap while open does nothing
    EXPECT_EQ(box.popup(), first);

    auto wheels = box.popup()->findChildren<QListWidget*>();
    ASSERT_EQ(wheels.size(), 3);
    // The wheels are hour, minute and second, and the row number is the value itself: rows 8, 15
    // and 30 make 08:15:30.
    EXPECT_EQ(wheels[0]->currentRow(), 8);
    wheels[1]->setCurrentRow(15);
    wheels[2]->setCurrentRow(30);
    EXPECT_EQ(box.pending(), QTime(8, 15, 30));
    EXPECT_EQ(value.get(), QTime(8, 0, 0));
    box.cancelPopup();
    EXPECT_EQ(value.get(), QTime(8, 0, 0));
    EXPECT_FALSE(box.isOpen.get());

    box.open();
    box.pick(QTime(21, 5, 9));
    box.confirmPopup();
    EXPECT_EQ(value.get(), QTime(21, 5, 9));
    EXPECT_FALSE(box.isOpen.get());

    // Closed from outside (a click elsewhere), the box is no longer open.
    box.open();
    // Hiding the popup directly goes past cancelPopup and confirmPopup, so isOpen has to follow
    // the popup's own closing.
    box.popup()->hide();
    EXPECT_FALSE(box.isOpen.get());
}
