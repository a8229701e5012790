/*
 * Builds a date and time range picker out of a calendar, two time boxes with drop-down wheels and
 * the card that holds them. Two clicks in the calendar give an ordered pair of days, which goes
 * into startDate and endDate; the time boxes write to startTime and endTime when their popup is
 * confirmed. The picker watches these four observables and updates its summary line and the
 * calendar from them. The result is handed out only in confirm(), which checks the order, then
 * calls onConfirm and after it onClose.
 */
#include "utils/widget/qal_datetime_range_picker.h"

#include "utils/button/qal_elevated_button.h"
#include "utils/custom_toast/qal_toast_util.h"
#include "utils/qal_logger.h"
#include "utils/qal_tr.h"
#include "utils/theme/qal_assets.h"
#include "utils/theme/qal_theme.h"
#include "utils/widget/qal_popup_placement.h"
#include "utils/widget/qal_text.h"

#include <QEvent>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace {

const QColor dark(0x33, 0x33, 0x33);
const QColor midGrey(0x99, 0x99, 0x99);
const QColor lightGrey(0xDD, 0xDD, 0xDD);
const QColor paleGrey(0xF5, 0xF5, 0xF5);

// The kit's text button: dark with white text, or white with dark text.
QALElevatedButton* elevatedButton(const QString& text, bool darkFace, std::function<void()> onTap, QWidget* parent,
                                  int height = 36)
{
    QALElevatedButtonOptions o;
    o.width = 88;
    o.height = height;
    o.borderRadius = 4;
    o.borderWidth = 1;
    o.borderColour = darkFace ? QALColors::text : lightGrey;
    o.colour = darkFace ? QALColors::text : QALColors::white;
    o.hoverColour = darkFace ? QALColors::darkHover : QALColors::band;
    o.textStyle = QALTextStyle{14, 400, darkFace ? QALColors::white : QALColors::text, 1.0};
    // The text looks the same on hover; only the face colour changes.
    o.hoverTextStyle = o.textStyle;
    auto* button = new QALElevatedButton(text, o, std::move(onTap), parent);
    // The label doubles as the object name. The cancel and confirm labels occur both in the footer
    // and in the time popups, so a search by name has to start from the right parent.
    button->setObjectName(text);
    return button;
}

QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background:#EEEEEE;"));
    return line;
}

QString dateText(const QDateTime& d)
{
    return d.date().toString(QStringLiteral("yyyy-MM-dd"));
}

QString timeText(QTime t)
{
    return t.toString(QStringLiteral("HH:mm:ss"));
}

} // namespace

// ---- Range calendar -------------------------------------------------------------

class QALRangeCalendar::Grid : public QCalendarWidget {
public:
    // Copies of the calendar's state for painting. Changing them repaints nothing by itself, so
    // the owner asks the day view to update.
    QDate today, start, end;
    // Set while a range has only its first click.
    std::optional<QDate> anchor;

    using QCalendarWidget::QCalendarWidget;

protected:
    void paintCell(QPainter* p, const QRect& r, const QDate& d) const override
    {
        // The calendar goes on to use the same painter for other cells, so its state is put back
        // at the end.
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        p->fillRect(r, Qt::white);
        // While the second click is awaited, the ends of the old range stay marked along with the
        // new anchor, but the days between them lose their shade. An invalid start or end matches
        // no cell.
        const bool ends = d == start || d == end || (anchor && d == *anchor);
        const bool inside = !anchor && start.isValid() && end.isValid() && d > start && d < end;
        const QRectF cell = QRectF(r).adjusted(2, 2, -2, -2);
        if (inside)
            p->fillRect(cell, paleGrey);
        // A day that is both an end and today is drawn as an end.
        if (ends) {
            p->setPen(Qt::NoPen);
            p->setBrush(dark);
            p->drawRoundedRect(cell, 4, 4);
        } else if (d == today) {
            p->setPen(QPen(dark, 1));
            p->setBrush(Qt::NoBrush);
            p->drawRoundedRect(cell, 4, 4);
        }
        const bool otherMonth = d.month() != monthShown();
        // An end keeps white digits even in a neighbouring month, because its face is dark.
        p->setPen(ends ? Qt::white : (otherMonth ? lightGrey : dark));
        p->drawText(r, Qt::AlignCenter, QString::number(d.day()));
        p->restore();
    }
};

QALRangeCalendar::QALRangeCalendar(QDate today, QWidget* parent) : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* header = new QHBoxLayout;
    header->setSpacing(0);
    QALText::Style style;
    style.pixelSize = 14;
    style.color = midGrey;
    for (const QString& label : weekdayLabels())
        header->addWidget(new QALText(label, true, style, Qt::AlignCenter, 1, this), 1);

    m_calendar = new Grid(this);
    m_calendar->today = today;
    // Must match the order of weekdayLabels(), which begins with Sunday; otherwise the labels
    // would stand over the wrong columns.
    m_calendar->setFirstDayOfWeek(Qt::Sunday);
    // The built-in weekday row is hidden, as the labels made above take its place.
    m_calendar->setHorizontalHeaderFormat(QCalendarWidget::NoHorizontalHeader);
    m_calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    m_calendar->setGridVisible(false);
    m_calendar->setStyleSheet(QStringLiteral(
        "#qt_calendar_navigationbar{background:white;}"
        "#qt_calendar_navigationbar QToolButton{color:#333333;font-size:16px;background:transparent;}"));
    // The upper limit follows today: in 2030 it would be the first day of 2080.
    m_calendar->setDateRange(QDate(1970, 1, 1), QDate(today.year() + 50, 1, 1));
    m_calendar->setSelectedDate(today);
    // Reacts to clicks and not to changes of the selection, so a date selected by code, as just
    // above, starts no range.
    connect(m_calendar, &QCalendarWidget::clicked, this, &QALRangeCalendar::clickDate);

    // Our own weekday row sits between the month bar and the days.
    column->addWidget(m_calendar);
    // Relies on the object name Qt gives its inner day view and on a vertical layout around it. If
    // either is not found, the weekday row goes above the whole calendar, month bar included.
    if (auto* grid = m_calendar->findChild<QWidget*>(QStringLiteral("qt_calendar_calendarview"))) {
        auto* inner = qobject_cast<QVBoxLayout*>(m_calendar->layout());
        if (inner) {
            const int at = inner->indexOf(grid);
            inner->insertLayout(at, header);
        } else {
            column->insertLayout(0, header);
        }
    } else {
        column->insertLayout(0, header);
    }
}

QCalendarWidget* QALRangeCalendar::calendar() const
{
    return m_calendar;
}

QStringList QALRangeCalendar::weekdayLabels()
{
    return {QStringLiteral("星期日"), QStringLiteral("星期一"), QStringLiteral("星期二"), QStringLiteral("星期三"),
            QStringLiteral("星期四"), QStringLiteral("星期五"), QStringLiteral("星期六")};
}

void QALRangeCalendar::setRange(QDate start, QDate end)
{
    // The range is held twice, here and in the grid that paints it. Both copies change together,
    // and a half-made range is dropped from both.
    m_start = start;
    m_end = end;
    m_anchor.reset();
    m_calendar->start = start;
    m_calendar->end = end;
    m_calendar->anchor.reset();
    // With an invalid start the shown month stays as it is.
    if (start.isValid())
        m_calendar->setCurrentPage(start.year(), start.month());
    m_calendar->update();
    // The cells are drawn by the inner view, so that view is asked to repaint as well.
    if (auto* view = m_calendar->findChild<QWidget*>(QStringLiteral("qt_calendar_calendarview")))
        view->update();
}

// The first click sets an anchor and the second closes the range, in either order: the 20th and
// then the 5th gives 5th to 20th. Two clicks on one day give a one-day range.
void QALRangeCalendar::clickDate(QDate date)
{
    if (!date.isValid())
        return;
    if (!m_anchor) {
        // A range in the making: nothing is taken yet.
        m_anchor = date;
        m_calendar->anchor = date;
        if (auto* view = m_calendar->findChild<QWidget*>(QStringLiteral("qt_calendar_calendarview")))
            view->update();
        return;
    }
    const QDate a = std::min(*m_anchor, date);
    const QDate b = std::max(*m_anchor, date);
    // Cleared before the signal, so that a receiver finds no range in the making and the next
    // click starts a new one.
    m_anchor.reset();
    m_calendar->anchor.reset();
    QALLoggerManager::debug(QStringLiteral("更新了日期范围为   [") + a.toString(Qt::ISODate) + QStringLiteral(", ")
                            + b.toString(Qt::ISODate) + QLatin1Char(']'));
    // m_start and m_end are still the old ones here. The picker stores the new days in its
    // observables, and its refresh() then calls setRange().
    emit rangeSelected(a, b);
}

// ---- Time box -------------------------------------------------------------------

QALTimePickBox::QALTimePickBox(Observable<QTime>* value, QWidget* parent) : QWidget(parent), m_value(value)
{
    // The box keeps a plain pointer to the observable, which must stay alive while the box is in
    // use: the text and the popup both read through it.
    setFixedSize(300, 40);
    setAttribute(Qt::WA_Hover);
    // The choice in the wheels collects in m_pending until it is confirmed. It follows the
    // observable when the value is set from elsewhere.
    m_pending = value->get();
    value->watch(this, [this](const QTime& t) {
        m_pending = t;
        update();
    });
    isOpen.watch(this, [this](const bool&) { update(); });
    isHovered.watch(this, [this](const bool&) { update(); });
}

QALTimePickBox::~QALTimePickBox()
{
    // Not left to the parent's clean-up: the popup's event filter writes to isOpen and isHovered
    // when it hides, and these members are gone by the time the QWidget destructor deletes the
    // children.
    delete m_popup.data();
}

void QALTimePickBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor border = lightGrey, text = QColor(0xBB, 0xBB, 0xBB), fill = Qt::white;
    // Open wins over hovered, so the border stays dark when the mouse passes over an open box.
    if (isOpen.get()) {
        border = dark;
        text = dark;
    } else if (isHovered.get()) {
        border = midGrey;
        text = midGrey;
        fill = paleGrey;
    }
    p.setPen(QPen(border, 1));
    p.setBrush(fill);
    // Half a pixel inwards puts the 1 px border onto whole pixels instead of across two.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    QFont f = font();
    f.setPixelSize(16);
    p.setFont(f);
    p.setPen(text);
    // The 40 px kept free on the right hold the arrow, which takes 24 px plus a 12 px margin.
    p.drawText(rect().adjusted(12, 0, -40, 0), Qt::AlignLeft | Qt::AlignVCenter, this->text());
    // The arrow points up while the wheels are open.
    const QString image = isOpen.get() ? QStringLiteral("images/arrow_up.png") : QStringLiteral("images/arrow_down.png");
    p.drawPixmap(arrowRect(), QALAssets::pixmap(image, arrowRect().size(), QColor(), devicePixelRatioF()));
}

QString QALTimePickBox::text() const
{
    // Shows the confirmed value; a choice made in the open wheels appears only after it is
    // confirmed.
    return timeText(m_value->get());
}

QRect QALTimePickBox::arrowRect() const
{
    // In the 300 by 40 box this puts the arrow at x 264, y 8.
    return QRect(width() - 12 - 24, (height() - 24) / 2, 24, 24);
}

void QALTimePickBox::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        open();
}

void QALTimePickBox::enterEvent(QEvent*)
{
    isHovered.set(true);
}

void QALTimePickBox::leaveEvent(QEvent*)
{
    isHovered.set(false);
}

void QALTimePickBox::open()
{
    if (isOpen.get())
        return;
    isOpen.set(true);
    // Starts from the confirmed value, which discards a choice left over from a popup that was
    // closed by a click outside.
    m_pending = m_value->get();
    buildPopup();
    m_popup->move(popupPlace().topLeft());
    m_popup->show();
}

QRect QALTimePickBox::popupPlace() const
{
    // Centred below the box, 4 px off it; above it where the screen ends
    // below (the box sits at the foot of its window).
    const QRect box(mapToGlobal(QPoint(0, 0)), size());
    return QALPopupPlacement::place(box, kPopupSize, QALPopupPlacement::screenRoom(box.center(), this), 4,
                                    QALPopupPlacement::Across::centred);
}

void QALTimePickBox::buildPopup()
{
    // A closed popup is deleted later by the event loop, so an earlier one may still exist here.
    delete m_popup.data();
    auto* popup = new QWidget(this, Qt::Popup | Qt::FramelessWindowHint);
    m_popup = popup;
    popup->setAttribute(Qt::WA_DeleteOnClose);
    popup->setFixedSize(kPopupSize);
    popup->setObjectName(QStringLiteral("timePickPopup"));
    popup->setStyleSheet(QStringLiteral("#timePickPopup{background:white;border-radius:4px;}"));

    // Closing by any means (outside click included) clears the open flag.
    struct Watcher : QObject {
        QALTimePickBox* box;
        explicit Watcher(QALTimePickBox* b, QObject* parent) : QObject(parent), box(b) {}
        bool eventFilter(QObject* o, QEvent* e) override
        {
            auto* w = static_cast<QWidget*>(o);
            // A Hide event comes with each way of closing, which is why the flag is cleared here
            // and not only in the button handlers.
            if (e->type() == QEvent::Hide)
                box->isOpen.set(false);
            else if (e->type() == QEvent::Enter) {
                // The popup is a window of its own, yet the mouse over it counts as hovering the
                // box.
                box->isHovered.set(true);
                w->setStyleSheet(QStringLiteral("#timePickPopup{background:#F5F5F5;border-radius:4px;}"));
            } else if (e->type() == QEvent::Leave) {
                box->isHovered.set(false);
                w->setStyleSheet(QStringLiteral("#timePickPopup{background:white;border-radius:4px;}"));
            }
            // The events are only observed; false lets the popup handle them as usual.
            return false;
        }
    };
    // The filter is a child of the popup and is deleted with it.
    popup->installEventFilter(new Watcher(this, popup));

    auto* column = new QVBoxLayout(popup);
    column->setContentsMargins(20, 8, 20, 8);
    column->setSpacing(8);
    auto* wheels = new QHBoxLayout;
    const QString units[3] = {qalTr(QStringLiteral("时")), qalTr(QStringLiteral("分")), qalTr(QStringLiteral("秒"))};
    const int counts[3] = {24, 60, 60};
    const QTime start = m_value->get();
    const int current[3] = {start.hour(), start.minute(), start.second()};
    for (int i = 0; i < 3; ++i) {
        auto* list = new QListWidget(popup);
        list->setFrameShape(QFrame::NoFrame);
        list->setStyleSheet(QStringLiteral("QListWidget{background:transparent;font-size:16px;}"
                                           "QListWidget::item{height:32px;}"
                                           "QListWidget::item:selected{background:#333333;color:white;}"));
        for (int n = 0; n < counts[i]; ++n) {
            auto* item = new QListWidgetItem(QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')) + units[i]);
            item->setTextAlignment(Qt::AlignCenter);
            list->addItem(item);
        }
        // The row is chosen before the signal is connected. The handler reads all three wheels,
        // and the later ones are not built yet at this point.
        list->setCurrentRow(current[i]);
        list->scrollToItem(list->item(current[i]), QAbstractItemView::PositionAtCenter);
        connect(list, &QListWidget::currentRowChanged, this, [this] {
            // Each list starts at 00, so the row number is the hour, minute or second itself.
            // Without a current row currentRow() gives -1, which becomes 0.
            pick(QTime(std::max(0, m_wheels[0]->currentRow()), std::max(0, m_wheels[1]->currentRow()),
                       std::max(0, m_wheels[2]->currentRow())));
        });
        m_wheels[i] = list;
        wheels->addWidget(list, 1);
    }
    column->addLayout(wheels, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    // The button callbacks are plain functions that Qt does not disconnect, so they test this
    // pointer before using the box.
    QPointer<QALTimePickBox> self(this);
    buttons->addWidget(elevatedButton(
        QStringLiteral("取消"), false, [self] { if (self) self->cancelPopup(); }, popup, 30));
    buttons->addSpacing(16);
    buttons->addWidget(elevatedButton(
        QStringLiteral("确定"), true, [self] { if (self) self->confirmPopup(); }, popup, 30));
    column->addLayout(buttons);
}

void QALTimePickBox::pick(QTime time)
{
    // An invalid time leaves the previous choice in place.
    if (time.isValid())
        m_pending = time;
}

void QALTimePickBox::confirmPopup()
{
    // Watchers of the value run at this point, the picker's refresh() among them, while the popup
    // is still open.
    m_value->set(m_pending);
    if (m_popup)
        m_popup->close();
    // Closing the popup already clears the flag through its event filter; this covers the case
    // where no popup is left.
    isOpen.set(false);
}

void QALTimePickBox::cancelPopup()
{
    // Only the pending choice is dropped. The observable was not changed by the wheels, so there
    // is nothing to undo in it.
    m_pending = m_value->get();
    if (m_popup)
        m_popup->close();
    isOpen.set(false);
}

// ---- Picker ---------------------------------------------------------------------

QDateTime QALDateTimeRangePicker::timeOnEpochDay(QTime time)
{
    // Built from the wall-clock fields, never from a count of seconds, so
    // that no UTC offset creeps in.
    return QDateTime(QDate(1970, 1, 1), QTime(time.hour(), time.minute(), time.second()), Qt::LocalTime);
}

QALDateTimeRangePicker::QALDateTimeRangePicker(Params params, QWidget* parent)
    : QWidget(parent), m_params(std::move(params))
{
    // The clock and the message display can be supplied by the caller; an empty function gets the
    // default.
    if (!m_params.now)
        m_params.now = [] { return QDateTime::currentDateTime(); };
    if (!m_params.showToast)
        m_params.showToast = [](const QString& text) { QALToastUtil::showText(text); };
    // An end before the start opens as a one-day range.
    QDateTime start = m_params.startDate;
    QDateTime end = m_params.endDate;
    // Only the days are compared. Start on the 10th with end on the 3rd opens as the 10th to the
    // 10th, while a wrong order of times within one day is left to confirm().
    if (end.date() < start.date())
        end = start;
    // Filled before the watches below exist, so refresh() cannot run while the summary and the
    // calendar are still missing.
    startDate.set(start);
    endDate.set(end);
    // Only the time of day is taken from these two parameters; their dates are ignored.
    startTime.set(m_params.startTime.time());
    endTime.set(m_params.endTime.time());

    const int w = int(m_params.width);
    setFixedWidth(w);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* outer = new QWidget(this);
    auto* outerLayout = new QVBoxLayout(outer);
    // The margin gives the card's shadow room; without it the blur would be cut off at the edge of
    // the surrounding widget.
    outerLayout->setContentsMargins(16, 16, 16, 16);
    auto* card = new QWidget(outer);
    card->setObjectName(QStringLiteral("rangeCard"));
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(QStringLiteral("#rangeCard{background:white;border-radius:8px;}"));
    auto* shadow = new QGraphicsDropShadowEffect(card);
    shadow->setBlurRadius(16);
    shadow->setOffset(0, 2);
    shadow->setColor(QColor(0, 0, 0, 40));
    card->setGraphicsEffect(shadow);
    outerLayout->addWidget(card);
    column->addWidget(outer, 1);

    auto* cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(16, 0, 16, 16);
    cardLayout->setSpacing(8);

    auto* header = new QWidget(card);
    header->setFixedHeight(48);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 0, 0, 0);
    QALText::Style summaryStyle;
    summaryStyle.pixelSize = 16;
    summaryStyle.color = dark;
    m_summary = new QALText(QString(), false, summaryStyle, Qt::AlignLeft | Qt::AlignVCenter, 1, header);
    // Shared by the three button callbacks, which test it before they call into the picker.
    QPointer<QALDateTimeRangePicker> self(this);
    auto* todayButton = elevatedButton(QStringLiteral("今日"), true, [self] { if (self) self->today(); }, header);
    headerRow->addWidget(m_summary, 1);
    headerRow->addWidget(todayButton);
    cardLayout->addWidget(header);
    cardLayout->addWidget(divider(card));

    // The marked day is read once, here. The button for today reads the clock anew on each click.
    m_calendar = new QALRangeCalendar(m_params.now().date(), card);
    m_calendar->setMinimumHeight(300);
    cardLayout->addWidget(m_calendar, 1);
    connect(m_calendar, &QALRangeCalendar::rangeSelected, this, [this](QDate a, QDate b) {
        // The first set can run refresh() with the new start and the old end, and the second set
        // then completes the range. Days taken from the calendar carry midnight as their time.
        startDate.set(QDateTime(a, QTime(0, 0), Qt::LocalTime));
        endDate.set(QDateTime(b, QTime(0, 0), Qt::LocalTime));
    });
    cardLayout->addWidget(divider(card));

    auto* timeRow = new QHBoxLayout;
    QALText::Style labelStyle;
    labelStyle.pixelSize = 14;
    labelStyle.color = dark;
    timeRow->addWidget(new QALText(QStringLiteral("选择时间"), true, labelStyle, Qt::AlignLeft | Qt::AlignVCenter, 1,
                                   card));
    timeRow->addStretch(1);
    // The boxes work directly on the picker's own observables, so a confirmed time needs no
    // further hand-over.
    m_startBox = new QALTimePickBox(&startTime, card);
    m_endBox = new QALTimePickBox(&endTime, card);
    auto* dash = new QFrame(card);
    dash->setFixedSize(40, 40);
    dash->setStyleSheet(QStringLiteral("background:transparent;"));
    auto* dashLine = new QFrame(dash);
    // Centred in the 40 px square: 12 + 16 + 12 across and 19 + 2 + 19 down.
    dashLine->setGeometry(12, 19, 16, 2);
    dashLine->setStyleSheet(QStringLiteral("background:#999999;"));
    timeRow->addWidget(m_startBox);
    timeRow->addWidget(dash);
    timeRow->addWidget(m_endBox);
    cardLayout->addLayout(timeRow);

    auto* footer = new QWidget(this);
    footer->setFixedSize(w, 60);
    auto* footerRow = new QHBoxLayout(footer);
    footerRow->setContentsMargins(16, 0, 16, 0);
    footerRow->addStretch(1);
    footerRow->addWidget(elevatedButton(QStringLiteral("取消"), false, [self] { if (self) self->cancel(); }, footer));
    footerRow->addSpacing(16);
    footerRow->addWidget(elevatedButton(QStringLiteral("确定"), true, [self] { if (self) self->confirm(); }, footer));
    column->addWidget(footer);

    // The watches come last, when the widgets that refresh() uses exist. The direct call after
    // them shows the opening values.
    startDate.watch(this, [this](const QDateTime&) { refresh(); });
    endDate.watch(this, [this](const QDateTime&) { refresh(); });
    startTime.watch(this, [this](const QTime&) { refresh(); });
    endTime.watch(this, [this](const QTime&) { refresh(); });
    refresh();
}

QString QALDateTimeRangePicker::summaryText() const
{
    // Days come from the date observables and times from the time observables; a time carried
    // inside startDate or endDate is not shown.
    return dateText(startDate.get()) + QLatin1Char(' ') + timeText(startTime.get()) + QStringLiteral("  -  ")
           + dateText(endDate.get()) + QLatin1Char(' ') + timeText(endTime.get());
}

void QALDateTimeRangePicker::refresh()
{
    m_summary->setSourceText(summaryText());
    // setRange() drops a half-made range and turns the calendar page, so it is called only when a
    // day differs. Changing just a time leaves the calendar untouched.
    if (m_calendar->rangeStart() != startDate.get().date() || m_calendar->rangeEnd() != endDate.get().date())
        m_calendar->setRange(startDate.get().date(), endDate.get().date());
}

void QALDateTimeRangePicker::today()
{
    // One reading of the clock serves both ends, so they cannot fall on different days around
    // midnight.
    const QDateTime now = m_params.now();
    startDate.set(now);
    endDate.set(now);
    // The range covers the whole day, whatever the time of the click. The dates above still carry
    // the current time, which confirm() leaves out of its comparison.
    startTime.set(QTime(0, 0, 0));
    endTime.set(QTime(23, 59, 59));
    QALLoggerManager::debug(QStringLiteral("今日  selectedDay=") + startDate.get().toString(Qt::ISODate)
                            + QLatin1Char(' ') + endDate.get().toString(Qt::ISODate));
    QALLoggerManager::debug(QStringLiteral("今日  selectedTime=") + timeText(startTime.get()) + QLatin1Char(' ')
                            + timeText(endTime.get()));
}

void QALDateTimeRangePicker::confirm()
{
    // Compared as wall-clock day and time: a local time that a change to
    // summer time skips still orders by what the user picked.
    const auto startKey = std::pair(startDate.get().date(), startTime.get());
    const auto endKey = std::pair(endDate.get().date(), endTime.get());
    // Pairs compare the day first and the time only on equal days: 10:00 to 09:00 on one day is
    // refused, 23:00 to 01:00 of the next day passes. Equal ends are accepted.
    if (endKey < startKey) {
        m_params.showToast(QStringLiteral("时间范围错误"));
        // Neither callback runs, so the picker stays open with the user's values for correction.
        return;
    }
    // Days and times are handed over separately, with the times placed on the epoch day.
    if (m_params.onConfirm)
        m_params.onConfirm(startDate.get(), endDate.get(), timeOnEpochDay(startTime.get()),
                           timeOnEpochDay(endTime.get()));
    // Still reads m_params after onConfirm has run, so the picker has to survive that call.
    if (m_params.onClose)
        m_params.onClose();
}

void QALDateTimeRangePicker::cancel()
{
    // Closes without onConfirm. Values already changed stay in the observables of this picker and
    // are not set back.
    if (m_params.onClose)
        m_params.onClose();
}
