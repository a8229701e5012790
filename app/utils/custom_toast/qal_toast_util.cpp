#include "utils/custom_toast/qal_toast_util.h"

#include "utils/qal_logger.h"
#include "utils/qal_tr.h"

#include <QApplication>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHash>
#include <QLabel>
#include <QMainWindow>
#include <QPainter>
#include <QPointer>
#include <QPropertyAnimation>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

namespace {

QPointer<QWidget>& hostOverride()
{
    static QPointer<QWidget> host;
    return host;
}

QHash<QString, QPointer<QWidget>>& modalsByKey()
{
    static QHash<QString, QPointer<QWidget>> modals;
    return modals;
}

// Covers the whole host, follows its size and takes every input event.
class OverlayLayer : public QWidget {
public:
    OverlayLayer(QWidget* host, int dimAlpha) : QWidget(host), m_dimAlpha(dimAlpha)
    {
        setAttribute(Qt::WA_DeleteOnClose);
        setFocusPolicy(Qt::StrongFocus);
        if (host) {
            setGeometry(host->rect());
            host->installEventFilter(this);
        } else {
            // No window to cover: stand alone as an application-modal window.
            setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
            setWindowModality(Qt::ApplicationModal);
        }
    }

    void present(int animationMs)
    {
        show();
        raise();
        setFocus();
        if (animationMs > 0) {
            auto* effect = new QGraphicsOpacityEffect(this);
            setGraphicsEffect(effect);
            auto* fade = new QPropertyAnimation(effect, "opacity", this);
            fade->setDuration(animationMs);
            fade->setStartValue(0.0);
            fade->setEndValue(1.0);
            // The effect is dropped afterwards: it would render children offscreen for good.
            QObject::connect(fade, &QPropertyAnimation::finished, this, [this] { setGraphicsEffect(nullptr); });
            fade->start(QAbstractAnimation::DeleteWhenStopped);
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == parentWidget() && event->type() == QEvent::Resize)
            setGeometry(parentWidget()->rect());
        return QWidget::eventFilter(watched, event);
    }

    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(0, 0, 0, m_dimAlpha));
    }

    // Input stops here instead of reaching the window below.
    void mousePressEvent(QMouseEvent*) override {}
    void mouseReleaseEvent(QMouseEvent*) override {}
    void mouseDoubleClickEvent(QMouseEvent*) override {}
    void wheelEvent(QWheelEvent*) override {}
    void keyPressEvent(QKeyEvent*) override {}

private:
    int m_dimAlpha;
};

class Spinner : public QWidget {
public:
    explicit Spinner(QWidget* parent) : QWidget(parent)
    {
        setFixedSize(48, 48);
        auto* timer = new QTimer(this);
        QObject::connect(timer, &QTimer::timeout, this, [this] {
            m_angle = (m_angle + 30) % 360;
            update();
        });
        timer->start(80);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(255, 255, 255), 4, Qt::SolidLine, Qt::RoundCap));
        p.drawArc(rect().adjusted(4, 4, -4, -4), -m_angle * 16, 270 * 16);
    }

private:
    int m_angle = 0;
};

QALToastUtil::Closer closerFor(QWidget* layer)
{
    QPointer<QWidget> guard(layer);
    auto used = std::make_shared<bool>(false);
    return [guard, used] {
        if (*used)
            return;
        *used = true;
        if (guard) {
            guard->hide();
            guard->deleteLater();
        }
    };
}

} // namespace

void QALToastUtil::setHost(QWidget* host) { hostOverride() = host; }

QWidget* QALToastUtil::host()
{
    if (hostOverride())
        return hostOverride();
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (qobject_cast<QMainWindow*>(w) && w->isVisible())
            return w;
    }
    return nullptr;
}

QALToastUtil::Closer QALToastUtil::showLoading()
{
    QWidget* window = host();
    if (!window)
        return [] {}; // nothing on screen to block
    auto* layer = new OverlayLayer(window, 90);
    layer->setObjectName(QStringLiteral("QALLoadingOverlay"));
    auto* layout = new QVBoxLayout(layer);
    layout->addWidget(new Spinner(layer), 0, Qt::AlignCenter);
    layer->present(0);
    return closerFor(layer);
}

void QALToastUtil::showText(const QString& text, int durationMs)
{
    QWidget* window = host();
    const QString shown = qalTr(text);
    if (!window) {
        QALLoggerManager::info(QStringLiteral("提示: %1").arg(shown));
        return;
    }
    auto* toast = new QLabel(shown, window);
    toast->setObjectName(QStringLiteral("QALToast"));
    toast->setAttribute(Qt::WA_TransparentForMouseEvents);
    toast->setWordWrap(true);
    toast->setAlignment(Qt::AlignCenter);
    toast->setStyleSheet(QStringLiteral("background: rgba(0,0,0,180); color: white; border-radius: 8px; padding: 10px 20px;"));
    toast->setMaximumWidth(qMax(200, window->width() * 2 / 3));
    toast->adjustSize();
    toast->move((window->width() - toast->width()) / 2, window->height() - toast->height() - 80);

    auto* effect = new QGraphicsOpacityEffect(toast);
    toast->setGraphicsEffect(effect);
    auto* fadeIn = new QPropertyAnimation(effect, "opacity", toast);
    fadeIn->setDuration(toastAnimationDuration);
    fadeIn->setStartValue(0.0);
    fadeIn->setEndValue(1.0);
    toast->show();
    toast->raise();
    fadeIn->start(QAbstractAnimation::DeleteWhenStopped);

    QPointer<QLabel> guard(toast);
    QTimer::singleShot(toastAnimationDuration + qMax(0, durationMs), toast, [guard, effect] {
        auto* fadeOut = new QPropertyAnimation(effect, "opacity", guard);
        fadeOut->setDuration(toastAnimationReverseDuration);
        fadeOut->setEndValue(0.0);
        QObject::connect(fadeOut, &QPropertyAnimation::finished, guard, &QObject::deleteLater);
        fadeOut->start(QAbstractAnimation::DeleteWhenStopped);
    });
}

QALToastUtil::Closer QALToastUtil::showModal(QWidget* content, const QString& groupKey, int animationMs)
{
    if (QPointer<QWidget> earlier = modalsByKey().value(groupKey)) {
        earlier->hide();
        earlier->deleteLater();
    }
    QWidget* window = host();
    auto* layer = new OverlayLayer(window, window ? 110 : 0);
    layer->setObjectName(QStringLiteral("QALModalOverlay"));
    auto* layout = new QVBoxLayout(layer);
    layout->setContentsMargins(0, 0, 0, 0);
    content->setParent(layer);
    layout->addWidget(content, 0, Qt::AlignCenter);
    if (!window)
        layer->resize(content->sizeHint().expandedTo(content->minimumSize()));
    modalsByKey().insert(groupKey, layer);
    layer->present(animationMs);
    return closerFor(layer);
}
