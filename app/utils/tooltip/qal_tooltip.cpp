#include "utils/tooltip/qal_tooltip.h"

#include "utils/qal_tr.h"
#include "utils/theme/qal_theme.h"
#include "utils/widget/qal_text.h"

#include <QApplication>
#include <QEvent>
#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Top-level, translucent so that the shadow can fall outside the card.
class TooltipCard : public QWidget {
public:
    explicit TooltipCard(const QString& text)
        : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint)
    {
        setObjectName(QStringLiteral("QALTooltipCard"));
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_DeleteOnClose);
        const QMarginsF s = QALPopupShadow::margins();
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(int(s.left()) + 4, int(s.top()) + 2, int(s.right()) + 4, int(s.bottom()) + 2);
        m_label = new QALText(text, false, QALText::textStyle14w400(QALColors::text).withHeight(1.5),
                              Qt::AlignCenter, 1, this);
        layout->addWidget(m_label);
        adjustSize();
    }

    QRect cardRect() const
    {
        const QMarginsF s = QALPopupShadow::margins();
        return rect().marginsRemoved(QMargins(int(s.left()), int(s.top()), int(s.right()), int(s.bottom())));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QALPopupShadow::paint(p, cardRect(), 2);
        QPainterPath path;
        path.addRoundedRect(QRectF(cardRect()), 2, 2);
        p.fillPath(path, Qt::white);
    }

private:
    QALText* m_label;
};

QPointer<QWidget>& currentCard()
{
    static QPointer<QWidget> card;
    return card;
}

} // namespace

QALTooltip::QALTooltip(QWidget* child, const QString& message) : QObject(child), m_child(child), m_message(message)
{
    setObjectName(QStringLiteral("QALTooltip"));
    if (child)
        child->installEventFilter(this);
}

QALTooltip* QALTooltip::attach(QWidget* child, const QString& message)
{
    if (QALTooltip* existing = of(child)) {
        existing->setMessage(message);
        return existing;
    }
    return new QALTooltip(child, message);
}

QALTooltip* QALTooltip::of(QWidget* child)
{
    return child ? child->findChild<QALTooltip*>(QStringLiteral("QALTooltip"), Qt::FindDirectChildrenOnly) : nullptr;
}

bool QALTooltip::showAt(const QPoint& globalPos)
{
    hideCard();
    if (m_message.isEmpty())
        return false;
    auto* card = new TooltipCard(qalTr(m_message));
    const QMarginsF s = QALPopupShadow::margins();
    // Centred under the pointer, the card's top a little below it.
    card->move(globalPos + QPoint(-card->width() / 2, 20 - int(s.top())));
    card->show();
    currentCard() = card;
    QTimer::singleShot(10000, card, [card] { card->close(); });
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
        case QEvent::Hide:
            hideCard();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}
