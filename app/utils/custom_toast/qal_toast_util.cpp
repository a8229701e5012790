/*
 * Builds the pop-ups of the application as plain widgets and hands each to QALOverlay under a
 * group key, with options for backdrop, timing and placement. The layer hands back a handle; it is
 * wrapped in a closer, captured by a timer or button, or dropped where only a removal of the group
 * should close the pop-up. Cards and header bands come from the local helpers, so the small
 * question and the large card share them. Loading and text toasts need a host: without one,
 * loading returns a closer on an empty handle and a text goes to the log.
 */
#include "utils/custom_toast/qal_toast_util.h"

#include "utils/button/qal_elevated_button.h"
#include "utils/button/qal_icon_button.h"
#include "utils/qal_logger.h"
#include "utils/qal_tr.h"
#include "utils/theme/qal_theme.h"
#include "utils/widget/qal_text.h"

#include <QFutureInterface>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

const QString QALToastUtil::smallConfirmGroupKey = QStringLiteral("smallConfirmCancelWidget");
const QString QALToastUtil::largeGroupKey = QStringLiteral("exportPDFDialogGroupKey");
// Shared by the text toasts, so that showText can find those still up and stack a new one above
// them.
const QString QALToastUtil::toastGroupKey = QStringLiteral("QALToastText");
const QString QALToastUtil::loadingGroupKey = QStringLiteral("QALLoading");

namespace {

// Milliseconds, used for both the showing and the hiding of the small question.
constexpr int kSmallAnimation = 200;

// Six dots on a hexagon; the bright one runs round.
class Spinner : public QWidget {
public:
    explicit Spinner(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("QALSpinner"));
        setFixedSize(100, 100);
        // Without animations no timer is made: m_step stays 0 and the dots are painted as a still
        // picture. With them, a full round takes 6 x 120 = 720 ms. The timer is a child of the
        // spinner and ends with it.
        if (QALAnimations::enabled()) {
            auto* timer = new QTimer(this);
            QObject::connect(timer, &QTimer::timeout, this, [this] {
                m_step = (m_step + 1) % 6;
                update();
            });
            timer->start(120);
        }
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor base = QColor::fromRgba(0x8A000000u);
        const QPointF c = QRectF(rect()).center();
        for (int i = 0; i < 6; ++i) {
            // Dot 0 sits at the top (-90 degrees); as y grows downwards, higher indices follow
            // clockwise in steps of 60 degrees.
            const double a = M_PI / 3 * i - M_PI / 2;
            // Steps since dot i was the bright one. The + 6 keeps the left operand of % from going
            // negative: at m_step 0, dot 5 gives (0 - 5 + 6) % 6 = 1, the next brightest, and dot
            // 1 gives 5, the faintest.
            const int age = (m_step - i + 6) % 6;
            QColor dot = base;
            // Age 0 keeps the full alpha of the base colour and age 5 keeps 1 - 5 x 0.14 = 0.3 of
            // it; the radius shrinks along with it from 9 to 4.5.
            dot.setAlphaF(base.alphaF() * (1.0 - age * 0.14));
            const qreal r = 9 - age * 0.9;
            p.setPen(Qt::NoPen);
            p.setBrush(dot);
            p.drawEllipse(c + QPointF(32 * std::cos(a), 32 * std::sin(a)), r, r);
        }
    }

private:
    int m_step = 0;
};

// A white card with rounded corners; an optional grey header band on top.
class Card : public QWidget {
public:
    Card(QSize size, int radius, int bandHeight, QWidget* parent = nullptr) :
        QWidget(parent), m_radius(radius), m_band(bandHeight)
    {
        setFixedSize(size);
    }
    void setBandHeight(int h)
    {
        m_band = h;
        update();
    }
    // Only stores the flag and asks for no repaint, so set it before the card is shown.
    void setFill(bool fill) { m_fill = fill; }
    // Clips contents that paint their own background to the round corners.
    void clipToShape()
    {
        // The mask is computed from the present size and does not follow a later resize; call this
        // once the size is final.
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), m_radius, m_radius);
        setMask(QRegion(path.toFillPolygon().toPolygon()));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath card;
        card.addRoundedRect(QRectF(rect()), m_radius, m_radius);
        if (m_fill)
            p.fillPath(card, Qt::white);
        if (m_band > 0) {
            // Without the clip the band would paint square corners over the rounded top of the
            // card.
            p.setClipPath(card);
            p.fillRect(QRect(0, 0, width(), m_band), QALColors::band);
        }
    }

private:
    int m_radius;
    int m_band;
    bool m_fill = true;
};

// Makes the 48 px title row with a close icon at its right end. An empty `close` is allowed; the
// icon then does nothing.
QWidget* headerBand(QWidget* parent, const QString& title, const QALTextStyle& style, int left,
                    QALToastUtil::CloseFn close)
{
    auto* band = new QWidget(parent);
    band->setObjectName(QStringLiteral("header"));
    band->setFixedHeight(48);
    auto* row = new QHBoxLayout(band);
    row->setContentsMargins(left, 0, 8, 0);
    row->setSpacing(0);
    // The stretch of 1 gives the title the spare width, which pushes the close icon to the right
    // edge.
    row->addWidget(new QALText(title, true, style, Qt::AlignLeft | Qt::AlignVCenter, 1, band), 1);
    auto* closeButton = new QALIconButton(
        [close = std::move(close)] {
            if (close)
                close();
        },
        QStringLiteral("images/close_window.png"), QStringLiteral("images/close_window_out.png"), QString(), 32, 32,
        QColor(), QMargins(), band);
    closeButton->setObjectName(QStringLiteral("close"));
    row->addWidget(closeButton);
    return band;
}

// The primary button is filled with the text colour and labelled in white, the other the reverse;
// under the mouse they look the same. The tap handler is left empty here, and
// smallConfirmCancelWidget sets it with setOnTap.
QALElevatedButton* questionButton(const QString& text, bool primary, QWidget* parent)
{
    QALElevatedButtonOptions o;
    o.autoWidth = true;
    o.height = 28;
    o.borderRadius = 4;
    o.borderWidth = 1;
    o.borderColour = QALColors::text;
    o.colour = primary ? QALColors::text : Qt::white;
    o.hoverColour = QALColors::darkHover;
    o.textStyle = QALTextStyle{14, 400, primary ? Qt::white : QALColors::text, 1.0};
    o.hoverTextStyle = QALTextStyle{14, 400, Qt::white, 1.0};
    return new QALElevatedButton(text, o, {}, parent);
}

// Shared by showLoading and showProcessLoading. `below` may be null; otherwise the layout makes it
// a child of the content, so the caller passes it without a parent and must not delete it.
QALOverlayCloser loadingOverlay(QWidget* below)
{
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("QALLoading"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(20);
    column->addWidget(new Spinner(content), 0, Qt::AlignHCenter);
    if (below)
        column->addWidget(below, 0, Qt::AlignHCenter);
    // The content has no parent yet, so it is sized from its layout here, after the spinner and
    // the label are in.
    content->adjustSize();
    QALOverlayOptions o;
    o.backdrop = QColor(255, 255, 255, 150);
    o.modal = true;
    // With both times at 0 the veil comes and goes without an animation.
    o.showMs = 0;
    o.hideMs = 0;
    QALOverlayHandle handle = QALOverlay::show(QALToastUtil::loadingGroupKey, content, o);
    if (QWidget* entry = handle.entry())
        entry->setObjectName(QStringLiteral("QALLoadingOverlay"));
    return QALOverlayCloser(handle);
}

} // namespace

void QALToastUtil::setHost(QWidget* host)
{
    QALOverlay::setHost(host);
}

QWidget* QALToastUtil::host()
{
    return QALOverlay::host();
}

QALOverlayCloser QALToastUtil::showLoading()
{
    if (!host())
        return QALOverlayCloser(QALOverlayHandle()); // nothing on screen to block
    return loadingOverlay(nullptr);
}

// A fraction that is NaN or infinite, such as a progress of 0/0, counts as 0. Finite values are
// not limited: 0.4567 gives "45.7%" and 1.2 gives "120.0%".
QString QALToastUtil::processText(const QString& title, double fraction)
{
    if (!std::isfinite(fraction))
        fraction = 0;
    return qalTr(title) + QLatin1Char(' ') + QString::number(fraction * 100.0, 'f', 1) + QLatin1Char('%');
}

QALOverlayCloser QALToastUtil::showProcessLoading(const QString& title, Observable<double>* process)
{
    if (!host())
        return QALOverlayCloser(QALOverlayHandle());
    QALText* label = nullptr;
    // Without a process the label gets the source text and translates it itself; with one,
    // processText has already translated the title, so the label is told not to.
    if (!process) {
        label = new QALText(title, true, QALText::textStyle16h1(), Qt::AlignCenter, 1);
    } else {
        // The line is composed here, so the label shows it unchanged.
        label
            = new QALText(processText(title, process->get()), false, QALText::textStyle20h1w500(), Qt::AlignCenter, 1);
        // Each new value composes the whole line again, with the title translated anew, so a
        // language switch shows at the next change of progress.
        process->watch(label, [label, title](const double& v) { label->setSourceText(processText(title, v)); });
    }
    label->setObjectName(QStringLiteral("QALLoadingTitle"));
    // Leaves 40 px beyond the first text, as the line grows from "0.0%" to "100.0%" while the
    // overlay is up.
    label->setMinimumWidth(label->sizeHint().width() + 40);
    return loadingOverlay(label);
}

void QALToastUtil::showText(const QString& text, int durationMs)
{
    if (!host()) {
        QALLoggerManager::info(QStringLiteral("提示: %1").arg(qalTr(text)));
        return;
    }
    // The 10 x 10 size is only a placeholder; the real size is set below, once the label has been
    // measured.
    auto* toast = new Card(QSize(10, 10), 8, 0);
    toast->setObjectName(QStringLiteral("QALToast"));
    auto* layout = new QHBoxLayout(toast);
    layout->setContentsMargins(16, 8, 16, 8);
    auto* label = new QALText(text, true, QALTextStyle{14, 400, QALColors::text, 1.5}, Qt::AlignCenter, 3, toast);
    layout->addWidget(label);
    // The text may take two thirds of the host's width but at least 200 px: a host 900 px wide
    // allows 600. A longer text wraps, up to the label's three lines.
    const int maxText = qMax(200, host()->width() * 2 / 3);
    const int w = qMin(label->sizeHint().width(), maxText);
    // Adds the layout margins back: 2 x 16 px across and 2 x 8 px down. The height must be asked
    // for the final width, since wrapping decides the number of lines.
    toast->setFixedSize(w + 32, label->heightForWidth(w) + 16);
    QALOverlayOptions o;
    o.modal = false;
    // Toasts shown while others are up stack above them.
    int above = 0;
    for (QWidget* earlier : QALOverlay::groupContents(toastGroupKey))
        above += earlier->height() + 8;
    o.placement = QALOverlayOptions::Placement::custom;
    // `above` is captured by value, so a toast keeps its height in the stack when an earlier one
    // goes. In an area 600 px high, a 37 px toast with 90 px above the margin gets y = 600 - 37 -
    // 60 - 90 = 413.
    o.place = [above](const QRect& area, QWidget* content) {
        const QSize size = content->size();
        return QRect(QPoint((area.width() - size.width()) / 2,
                            area.height() - size.height() - qMax(24, area.height() / 10) - above),
                     size);
    };
    o.showMs = toastAnimationDuration;
    o.hideMs = toastAnimationReverseDuration;
    o.shadowRadius = 8;
    const QALOverlayHandle handle = QALOverlay::show(toastGroupKey, toast, o);
    // The entry is the timer's context object: if it is destroyed earlier, the timer does not
    // fire. A negative duration counts as 0, and the time runs from the call, so it includes the
    // showing animation.
    QTimer::singleShot(qMax(0, durationMs), handle.entry(), [handle] { handle.close(); });
}

QWidget* QALToastUtil::smallBaseBodyWidget(CloseFn close, QWidget* body, const QString& title)
{
    // The heights must add up: 48 px of header band and 152 px of body make the 200 px card.
    auto* frame = new Card(QSize(342, 200), 8, 48);
    frame->setObjectName(QStringLiteral("smallBaseBodyWidget"));
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(headerBand(frame, title, QALTextStyle{16, 400, QALColors::text, 1.5}, 16, std::move(close)));
    if (body) {
        // The frame takes ownership of the body and forces its size, whatever size it had before.
        body->setParent(frame);
        body->setFixedSize(342, 152);
        column->addWidget(body);
    }
    // Takes up the rest of the card when there is no body, so that the header stays at the top.
    column->addStretch(1);
    return frame;
}

void QALToastUtil::smallConfirmCancelWidget(ButtonFn onNo, QWidget* content, ButtonFn onYes, CloseFn onClose)
{
    // The buttons and the close icon are built before the overlay exists, so they share a handle
    // that is still empty. The assignment from QALOverlay::show at the end fills it for them
    // together.
    auto handle = std::make_shared<QALOverlayHandle>();
    CloseFn close = [handle] { handle->close(); };

    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* box = new QWidget(body);
    // 108 px for the content and 44 px for the buttons fill the 152 px body that
    // smallBaseBodyWidget sets.
    box->setFixedSize(342, 108);
    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(16, 16, 16, 16);
    if (content) {
        content->setParent(box);
        boxLayout->addWidget(content, 0, Qt::AlignCenter);
    }
    column->addWidget(box);
    auto* buttons = new QWidget(body);
    buttons->setFixedSize(342, 44);
    auto* row = new QHBoxLayout(buttons);
    // The bottom margin of 16 leaves 28 px of the 44 px row, which is the height of the buttons.
    row->setContentsMargins(0, 0, 16, 16);
    row->setSpacing(16);
    row->addStretch(1);
    QALElevatedButton* no = questionButton(QStringLiteral("否"), false, buttons);
    no->setObjectName(QStringLiteral("no"));
    QALElevatedButton* yes = questionButton(QStringLiteral("是"), true, buttons);
    yes->setObjectName(QStringLiteral("yes"));
    // A tap does not close the dialog by itself: the callback gets `close` and decides when to
    // call it. With an empty callback the tap has no effect.
    no->setOnTap([onNo, close] {
        if (onNo)
            onNo(close);
    });
    yes->setOnTap([onYes, close] {
        if (onYes)
            onYes(close);
    });
    row->addWidget(no, 0, Qt::AlignBottom);
    row->addWidget(yes, 0, Qt::AlignBottom);
    column->addWidget(buttons);

    QWidget* frame = smallBaseBodyWidget(close, body, QStringLiteral("提示"));
    QALOverlayOptions o;
    o.backdrop = QALColors::backdrop;
    o.modal = true;
    o.showMs = kSmallAnimation;
    o.hideMs = kSmallAnimation;
    o.shadowRadius = 8;
    *handle = QALOverlay::show(smallConfirmGroupKey, frame, o, std::move(onClose));
}

QFuture<int> QALToastUtil::showConfirmDialog(const QString& text, std::function<void(int)> onResult)
{
    // Shared by the three callbacks of the dialog, so it lives as long as one of them does.
    struct Outcome {
        QFutureInterface<int> future;
        std::function<void(int)> onResult;
        bool done = false;
        void complete(int v)
        {
            // The first answer wins. After "是" has reported 1, closing the dialog runs onClose
            // with -1, which stops here.
            if (std::exchange(done, true))
                return;
            future.reportResult(v);
            future.reportFinished();
            // The callback is moved out before it runs, so what it captured is released afterwards
            // even if the dialog's callbacks still hold the outcome. The future is already
            // finished at this point.
            if (auto fn = std::exchange(onResult, {}))
                fn(v);
        }
    };
    auto outcome = std::make_shared<Outcome>();
    outcome->onResult = std::move(onResult);
    outcome->future.reportStarted();
    QFuture<int> future = outcome->future.future();

    auto* content = new QALText(text, true, QALTextStyle{14, 400, QALColors::text, 1.5}, Qt::AlignCenter, 4);
    content->setObjectName(QStringLiteral("content"));
    // The 342 x 108 content box less its 16 px margins on each side: 310 x 76.
    content->setFixedSize(342 - 32, 108 - 32);
    smallConfirmCancelWidget(
        [outcome](CloseFn close) {
            outcome->complete(0); // before the removal can answer -1
            close();
        },
        content,
        [outcome](CloseFn close) {
            outcome->complete(1);
            close();
        },
        [outcome] { outcome->complete(-1); });
    return future;
}

QWidget* QALToastUtil::largeBaseBodyWidget(CloseFn close, QWidget* content, const QString& title)
{
    auto* card = new Card(QSize(750, 436), 8, 0);
    card->setFill(false); // the content paints its own background
    card->clipToShape();
    card->setObjectName(QStringLiteral("largeBaseBodyWidget"));
    // The header belongs to the card but is hidden: no space, no clicks.
    QWidget* header = headerBand(card, title, QALText::textStyle18w600(), 20, std::move(close));
    // An explicitly hidden child stays hidden when its parent is shown later.
    header->hide();
    if (content) {
        content->setParent(card);
        // The card has no layout, so the content is placed by hand over its whole area; its own
        // paint is what shows.
        content->setGeometry(0, 0, 750, 436);
    }
    return card;
}

// Without a parent the caller owns the spinner.
QWidget* QALToastUtil::busyIndicator(QWidget* parent) { return new Spinner(parent); }

void QALToastUtil::largeWidget(QWidget* content, const QString& title)
{
    // The close function is empty because the header that would call it is hidden. The overlay's
    // handle is dropped as well.
    QWidget* card = largeBaseBodyWidget([] {}, content, title);
    QALOverlayOptions o;
    o.backdrop = QALColors::backdrop;
    o.modal = true;
    o.showMs = toastAnimationDuration;
    o.hideMs = toastAnimationReverseDuration;
    o.shadowRadius = 8;
    QALOverlay::show(largeGroupKey, card, o);
}

QALToastUtil::Closer QALToastUtil::showModal(QWidget* content, const QString& groupKey, int animationMs)
{
    // Removing the group first is what makes a second pop-up under the same key replace the first
    // instead of lying on top of it.
    QALOverlay::removeGroup(groupKey, false);
    QALOverlayOptions o;
    // Without a host there is no window to dim, so the backdrop is transparent.
    o.backdrop = host() ? QALColors::backdrop : QColor(Qt::transparent);
    o.modal = true;
    o.showMs = animationMs;
    o.hideMs = 0;
    // A window that places itself (and is dragged about) keeps its place.
    const bool placesItself = content && content->property("qalPlacesItself").toBool();
    o.placement = placesItself ? QALOverlayOptions::Placement::manual : QALOverlayOptions::Placement::centred;
    o.shadowRadius = 8;
    const QALOverlayHandle handle = QALOverlay::show(groupKey, content, o);
    if (QWidget* entry = handle.entry())
        entry->setObjectName(QStringLiteral("QALModalOverlay"));
    return [handle] { handle.close(); };
}
