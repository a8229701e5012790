#include "utils/tooltip/qal_tooltip.h"

#include "utils/qal_tr.h"
#include "utils/theme/qal_theme.h"
#include "utils/widget/qal_popup_placement.h"
#include "utils/widget/qal_text.h"

#include <QApplication>
#include <QEvent>
#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

// Top-level, translucent so that the shadow can fall outside the card.
class TooltipCard : public QWidget {
public:
    // The window is larger than the card by its shadow. It never takes the
    // pointer: it lets it through where the platform can, and is placed off
    // it (see cardPosition).
    explicit TooltipCard(const QString& text) :
        QWidget(nullptr,
                Qt::ToolTip | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint | Qt::WindowTransparentForInput)
    {
        setObjectName(QStringLiteral("QALTooltipCard"));
        // Without a shadow the window is the card itself, and opaque.
        if (!m_shadow.isNull())
            setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_DeleteOnClose);
        const QMarginsF s = m_shadow;
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(int(s.left()) + 4, int(s.top()) + 2, int(s.right()) + 4, int(s.bottom()) + 2);
        m_label = new QALText(text, false, QALText::textStyle14w400(QALColors::text).withHeight(1.5), Qt::AlignCenter,
                              1, this);
        layout->addWidget(m_label);
        adjustSize();
    }

    QRect cardRect() const
    {
        const QMarginsF s = m_shadow;
        return rect().marginsRemoved(QMargins(int(s.left()), int(s.top()), int(s.right()), int(s.bottom())));
    }

    QMarginsF shadow() const { return m_shadow; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (m_shadow.isNull()) {
            p.fillRect(rect(), Qt::white);
            // A thin line in place of the shadow keeps the card apart from a white ground.
            p.setPen(QColor(0xDD, 0xDD, 0xDD));
            p.drawRect(rect().adjusted(0, 0, -1, -1));
            return;
        }
        QALPopupShadow::paint(p, cardRect(), 2);
        QPainterPath path;
        path.addRoundedRect(QRectF(cardRect()), 2, 2);
        p.fillPath(path, Qt::white);
    }

private:
    const QMarginsF m_shadow = QALPopupShadow::windowMargins();
    QALText* m_label;
};

QPointer<QWidget>& currentCard()
{
    static QPointer<QWidget> card;
    return card;
}

// The tooltip whose card is shown.
QPointer<QALTooltip>& currentOwner()
{
    static QPointer<QALTooltip> owner;
    return owner;
}

// Room left between the pointer's hot spot and the window of the card.
constexpr int kClearOfPointer = 4;
// The arrow's picture hangs below its hot spot; a card below clears it.
constexpr int kPointerPicture = 20;

} // namespace

QPoint QALTooltip::cardPosition(const QPoint& pointer, const QSize& card, const QRect& screen, const QMarginsF& s)
{
    const int left = int(s.left()), top = int(s.top()), bottom = int(s.bottom());
    // The whole window, shadow included, stays off the pointer's hot spot:
    // the display would hand the pointer to the window otherwise, and the
    // control would lose it. The band the card keeps clear of is the
    // pointer's "control": centred below it, above it when there is no
    // room below.
    const int clearAbove = kClearOfPointer + bottom;
    const int clearBelow = kClearOfPointer + qMax(top, kPointerPicture);
    const QRect band(pointer.x(), pointer.y() - clearAbove, 0, clearAbove + clearBelow);
    const QRect face = QALPopupPlacement::place(band, card, screen, 0, QALPopupPlacement::Across::centred);
    return face.topLeft() - QPoint(left, top);
}

QALTooltip::QALTooltip(QWidget* child, const QString& message) : QObject(child), m_child(child), m_message(message)
{
    setObjectName(QStringLiteral("QALTooltip"));
    if (child)
        child->installEventFilter(this);
}

QALTooltip* QALTooltip::attach(QWidget* child, const QString& message, const QString& value)
{
    QALTooltip* tip = of(child);
    if (tip)
        tip->setMessage(message);
    else
        tip = new QALTooltip(child, message);
    tip->setValue(value);
    return tip;
}

QString QALTooltip::text() const
{
    if (m_message.isEmpty())
        return {};
    return m_value.isEmpty() ? qalTr(m_message) : qalTr(m_message) + QStringLiteral(": ") + qalTr(m_value);
}

QALTooltip* QALTooltip::of(QWidget* child)
{
    return child ? child->findChild<QALTooltip*>(QStringLiteral("QALTooltip"), Qt::FindDirectChildrenOnly) : nullptr;
}

QALTooltip::~QALTooltip()
{
    // The card is a window of its own: it goes with the control it tells of.
    if (currentOwner() == this)
        hideCard();
}

bool QALTooltip::showAt(const QPoint& globalPos)
{
    if (m_message.isEmpty()) {
        hideCard();
        return false;
    }
    const QString text = this->text();
    // The platform asks again while the pointer moves over the control: the
    // card shown for it stays where it is.
    if (currentOwner() == this && visibleCard() && visibleCard()->property("qalTipText").toString() == text)
        return true;
    hideCard();
    auto* card = new TooltipCard(text);
    card->setProperty("qalTipText", text);
    const QMarginsF s = card->shadow();
    const QSize face = card->size().shrunkBy(QMargins(int(s.left()), int(s.top()), int(s.right()), int(s.bottom())));
    card->move(cardPosition(globalPos, face, QALPopupPlacement::screenRoom(globalPos, m_child), s));
    card->show();
    currentCard() = card;
    currentOwner() = this;
    return true;
}

QWidget* QALTooltip::visibleCard()
{
    QWidget* card = currentCard();
    return card && card->isVisible() ? card : nullptr;
}

void QALTooltip::hideCard()
{
    if (QWidget* card = currentCard())
        card->close();
    currentCard() = nullptr;
    currentOwner() = nullptr;
}

bool QALTooltip::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_child) {
        switch (event->type()) {
        case QEvent::ToolTip:
            showAt(static_cast<QHelpEvent*>(event)->globalPos());
            return true; // the platform's own tooltip never shows
        case QEvent::Leave:
        case QEvent::MouseButtonPress:
        case QEvent::Wheel:
        case QEvent::Hide:
            if (currentOwner() == this)
                hideCard();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}
