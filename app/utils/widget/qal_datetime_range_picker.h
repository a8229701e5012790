#pragma once

#include "app/app_export.h"
#include "utils/qal_observable.h"

#include <QCalendarWidget>
#include <QDate>
#include <QDateTime>
#include <QPointer>
#include <QTime>
#include <QWidget>

#include <functional>
#include <optional>

class QALText;
class QListWidget;

// A month calendar that picks a range of days: the first click marks one
// end, the second completes the range. Weeks start on Sunday; the weekday row
// is our own, so that it follows the program's language.
class APP_EXPORT QALRangeCalendar : public QWidget {
    Q_OBJECT
public:
    explicit QALRangeCalendar(QDate today, QWidget* parent = nullptr);

    void setRange(QDate start, QDate end);
    QDate rangeStart() const { return m_start; }
    QDate rangeEnd() const { return m_end; }
    // The half-made range, if a first click is pending.
    std::optional<QDate> anchor() const { return m_anchor; }
    QCalendarWidget* calendar() const;
    // What a click on `date` does.
    void clickDate(QDate date);

    static QStringList weekdayLabels();

signals:
    // A complete range, earlier day first.
    void rangeSelected(QDate start, QDate end);

private:
    class Grid;
    Grid* m_calendar;
    QDate m_start, m_end;
    std::optional<QDate> m_anchor;
};

// One time of day in a 300 x 40 box; a tap opens wheels of hours, minutes and
// seconds below it.
class APP_EXPORT QALTimePickBox : public QWidget {
    Q_OBJECT
public:
    explicit QALTimePickBox(Observable<QTime>* value, QWidget* parent = nullptr);
    ~QALTimePickBox() override;

    Observable<bool> isOpen{false};
    Observable<bool> isHovered{false};

    void open();
    QWidget* popup() const { return m_popup; }
    // The time picked on the wheels, not yet taken.
    QTime pending() const { return m_pending; }
    void pick(QTime time);
    void confirmPopup();
    void cancelPopup();
    // The time the box shows.
    QString text() const;
    // Where the arrow is drawn.
    QRect arrowRect() const;
    // Where the wheels open, on the screen.
    QRect popupPlace() const;
    static constexpr QSize kPopupSize{300, 270};

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void enterEvent(QEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    void buildPopup();

    Observable<QTime>* m_value;
    QTime m_pending;
    QPointer<QWidget> m_popup;
    QListWidget* m_wheels[3] = {};
};

// Two days on a range calendar and two times of day. On confirmation the four
// values go back separately: the dates with their days, the times as times of
// day on 1 January 1970.
class APP_EXPORT QALDateTimeRangePicker : public QWidget {
    Q_OBJECT
public:
    using OnConfirm = std::function<void(const QDateTime& startDate, const QDateTime& endDate,
                                         const QDateTime& startTime, const QDateTime& endTime)>;
    struct Params {
        double width = 904;
        std::function<void()> onClose;
        OnConfirm onConfirm;
        QDateTime startDate, endDate, startTime, endTime;
        // Test hooks; unset means the clock and the toast layer.
        std::function<QDateTime()> now;
        std::function<void(const QString&)> showToast;
    };

    explicit QALDateTimeRangePicker(Params params, QWidget* parent = nullptr);

    Observable<QDateTime> startDate, endDate;
    Observable<QTime> startTime, endTime;

    QString summaryText() const;
    QALRangeCalendar* calendar() const { return m_calendar; }
    QALTimePickBox* startBox() const { return m_startBox; }
    QALTimePickBox* endBox() const { return m_endBox; }

    void today();
    void confirm();
    void cancel();

    // A time of day as the callers store it: that time on 1 January 1970.
    static QDateTime timeOnEpochDay(QTime time);

private:
    void refresh();

    Params m_params;
    QALText* m_summary = nullptr;
    QALRangeCalendar* m_calendar = nullptr;
    QALTimePickBox* m_startBox = nullptr;
    QALTimePickBox* m_endBox = nullptr;
};
