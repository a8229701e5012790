#include "utils/custom_toast/qal_overlay.h"

#include "utils/theme/qal_theme.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QGraphicsOpacityEffect>
#include <QHash>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QTimer>

#include <algorithm>

namespace {

QPointer<QWidget>& hostOverride()
{
    static QPointer<QWidget> host;
    return host;
}

QHash<QString, QList<QPointer<QALOverlayEntry>>>& groups()
{
    static QHash<QString, QList<QPointer<QALOverlayEntry>>> g;
    return g;
}

// Fades `target`; a fade still running is taken over from where it is.
void fade(QWidget* target, qreal from, qreal to, int ms, std::function<void()> done)
{
    for (QPropertyAnimation* running :
         target->findChildren<QPropertyAnimation*>(QStringLiteral("qalFade"), Qt::FindDirectChildrenOnly)) {
        running->stop(); // a stopped fade reports nothing
        running->deleteLater();
    }
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(target->graphicsEffect());
    if (ms <= 0) {
        if (effect)
            target->setGraphicsEffect(nullptr);
        if (done)
            done();
        return;
    }
    if (effect) {
        from = effect->opacity();
    } else {
        effect = new QGraphicsOpacityEffect(target);
        effect->setOpacity(from);
        target->setGraphicsEffect(effect);
    }
    auto* anim = new QPropertyAnimation(effect, "opacity", target);
    anim->setObjectName(QStringLiteral("qalFade"));
    anim->setDuration(ms);
    anim->setStartValue(from);
    anim->setEndValue(to);
    QObject::connect(anim, &QPropertyAnimation::finished, target, [target, done = std::move(done)] {
        // An effect left in place would render the entry offscreen for good.
        target->setGraphicsEffect(nullptr);
        if (done)
            done();
    });
    anim->start(QAbstractAnimation::DeleteWhenStopped);
}

} // namespace

// ---- handle and closer -----------------------------------------------------

QALOverlayHandle::QALOverlayHandle(QALOverlayEntry* entry) : m_entry(entry) { }

void QALOverlayHandle::close() const
{
    if (m_entry)
        m_entry->close(true);
}

bool QALOverlayHandle::isOpen() const
{
    return m_entry && !m_entry->isClosing();
}

QWidget* QALOverlayHandle::entry() const
{
    return m_entry;
}

struct QALOverlayCloser::State {
    QALOverlayHandle handle;
    ~State() { handle.close(); }
};

QALOverlayCloser::QALOverlayCloser(QALOverlayHandle handle) : m_state(std::make_shared<State>())
{
    m_state->handle = handle;
}

void QALOverlayCloser::close() const
{
    if (m_state)
        m_state->handle.close();
}

bool QALOverlayCloser::isOpen() const
{
    return m_state && m_state->handle.isOpen();
}

// ---- the layer -------------------------------------------------------------

void QALOverlay::setHost(QWidget* host)
{
    hostOverride() = host;
}

QWidget* QALOverlay::host()
{
    if (hostOverride())
        return hostOverride();
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (qobject_cast<QMainWindow*>(w) && w->isVisible())
            return w;
    }
    return nullptr;
}

QALOverlayHandle QALOverlay::show(const QString& groupKey, QWidget* content, const QALOverlayOptions& options,
                                  std::function<void()> onRemoved)
{
    auto* entry = new QALOverlayEntry(host(), content, groupKey, options, std::move(onRemoved));
    // Entries gone since are forgotten: a long session shows toasts by the thousand.
    QList<QPointer<QALOverlayEntry>>& group = groups()[groupKey];
    group.erase(std::remove_if(group.begin(), group.end(), [](const QPointer<QALOverlayEntry>& e) { return e.isNull(); }),
                group.end());
    group.append(entry);
    entry->present();
    return QALOverlayHandle(entry);
}

void QALOverlay::removeGroup(const QString& groupKey, bool animate)
{
    const auto entries = groups().value(groupKey);
    for (const QPointer<QALOverlayEntry>& e : entries) {
        if (e)
            e->close(animate);
    }
}

int QALOverlay::groupSize(const QString& groupKey)
{
    int n = 0;
    for (const QPointer<QALOverlayEntry>& e : groups().value(groupKey))
        n += e && !e->isClosing() ? 1 : 0;
    return n;
}

QList<QWidget*> QALOverlay::groupContents(const QString& groupKey)
{
    QList<QWidget*> out;
    for (const QPointer<QALOverlayEntry>& e : groups().value(groupKey)) {
        if (e && !e->isClosing() && e->content())
            out << e->content();
    }
    return out;
}

// ---- one entry ---------------------------------------------------------------

QALOverlayEntry::QALOverlayEntry(QWidget* host, QWidget* content, const QString& groupKey,
                                 const QALOverlayOptions& options, std::function<void()> onRemoved) :
    QWidget(host),
    m_content(content), m_key(groupKey), m_options(options), m_onRemoved(std::move(onRemoved))
{
    setObjectName(QStringLiteral("QALOverlayEntry"));
    if (!m_options.modal)
        setAttribute(Qt::WA_TransparentForMouseEvents);
    // A click-through entry lets drags pass; a modal one keeps them.
    setAcceptDrops(m_options.modal);
    setFocusPolicy(m_options.modal ? Qt::StrongFocus : Qt::NoFocus);
    if (host) {
        setGeometry(host->rect());
        host->installEventFilter(this);
    } else {
        // No window to cover: stand alone as an application-modal window.
        setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
        if (m_options.modal)
            setWindowModality(Qt::ApplicationModal);
        m_options.backdrop = Qt::transparent;
    }
    if (m_content) {
        m_content->setParent(this);
        m_content->installEventFilter(this);
        if (!host)
            resize(m_content->size().expandedTo(m_content->sizeHint()));
        m_content->show();
    }
}

QALOverlayEntry::~QALOverlayEntry()
{
    // The content goes here, while this is still an entry: its own end may
    // ask a handle of this entry, which must find it closed. Left to the
    // QWidget destructor, the handle would reach a half-destroyed object.
    m_closing = true;
    if (QWidget* host = parentWidget())
        host->removeEventFilter(this);
    finish();
    delete m_content.data();
}

void QALOverlayEntry::present()
{
    placeContent();
    m_focusBefore = QApplication::focusWidget();
    show();
    raise();
    if (m_options.modal)
        setFocus();
    fade(this, 0.0, 1.0, QALAnimations::duration(m_options.showMs), {});
}

void QALOverlayEntry::placeContent()
{
    if (!m_content)
        return;
    const QRect area = rect();
    QSize size = m_content->size();
    if (!m_content->testAttribute(Qt::WA_Resized))
        size = m_content->sizeHint().expandedTo(m_content->minimumSize()).boundedTo(m_content->maximumSize());
    switch (m_options.placement) {
    case QALOverlayOptions::Placement::centred:
        m_content->setGeometry(
            QRect(QPoint((area.width() - size.width()) / 2, (area.height() - size.height()) / 2), size));
        break;
    case QALOverlayOptions::Placement::bottom:
        m_content->setGeometry(QRect(
            QPoint((area.width() - size.width()) / 2, area.height() - size.height() - qMax(24, area.height() / 10)),
            size));
        break;
    case QALOverlayOptions::Placement::custom:
        if (m_options.place)
            m_content->setGeometry(m_options.place(area, m_content));
        break;
    case QALOverlayOptions::Placement::manual:
        break;
    }
    update();
}

void QALOverlayEntry::close(bool animate)
{
    if (m_closing)
        return;
    m_closing = true;
    setAttribute(Qt::WA_TransparentForMouseEvents); // the beneath is usable at once
    setAcceptDrops(false);
    const int ms = animate ? QALAnimations::duration(m_options.hideMs) : 0;
    QPointer<QALOverlayEntry> self(this);
    fade(this, 1.0, 0.0, ms, [self] {
        if (!self)
            return;
        QWidget* focused = QApplication::focusWidget();
        if (focused && (focused == self || self->isAncestorOf(focused))) {
            // The focus goes back, and the entry hides, on a turn of the loop
            // of its own: a field losing the focus commits, and its owner may
            // be going (closed from its destructor).
            QTimer::singleShot(0, self, [self] {
                self->giveFocusBack();
                self->hide();
                self->deleteLater();
            });
            self->finish();
            return;
        }
        self->hide();
        self->finish();
        self->deleteLater();
    });
}

// A focus left inside the entry goes back to where it was before the entry
// opened. Left to Qt, hiding the entry would hand it to the next widget of the
// window's tab chain, as if Tab had been pressed.
void QALOverlayEntry::giveFocusBack()
{
    QWidget* focused = QApplication::focusWidget();
    if (!focused || (focused != this && !isAncestorOf(focused)))
        return;
    QWidget* before = m_focusBefore.data();
    if (before && before != this && !isAncestorOf(before) && before->isVisible() && before->isEnabled())
        before->setFocus(Qt::PopupFocusReason);
    else
        focused->clearFocus();
}

void QALOverlayEntry::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    auto& list = groups()[m_key];
    list.removeAll(QPointer<QALOverlayEntry>(this));
    for (int i = list.size() - 1; i >= 0; --i) {
        if (!list[i])
            list.removeAt(i);
    }
    if (list.isEmpty())
        groups().remove(m_key);
    if (auto done = std::exchange(m_onRemoved, {}))
        done();
}

bool QALOverlayEntry::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        placeContent();
    } else if (watched == m_content && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
        update(); // the shadow follows the content
    }
    return QWidget::eventFilter(watched, event);
}

void QALOverlayEntry::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (m_options.backdrop.alpha() > 0)
        p.fillRect(rect(), m_options.backdrop);
    if (m_content && m_options.shadowRadius >= 0 && m_content->isVisible()) {
        p.setRenderHint(QPainter::Antialiasing);
        QALPopupShadow::paint(p, QRectF(m_content->geometry()), m_options.shadowRadius);
    }
}

void QALOverlayEntry::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    if (m_options.closeOnBackdropClick && !(m_content && m_content->geometry().contains(event->pos())))
        close(true);
}

// Input stops here instead of reaching the window beneath.
void QALOverlayEntry::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
}
void QALOverlayEntry::mouseDoubleClickEvent(QMouseEvent* event)
{
    event->accept();
}
void QALOverlayEntry::wheelEvent(QWheelEvent* event)
{
    event->accept();
}
void QALOverlayEntry::keyPressEvent(QKeyEvent* event)
{
    event->accept();
    // A pop-up that a click outside closes (a list) closes on Escape too,
    // choosing nothing.
    if (event->key() == Qt::Key_Escape && m_options.closeOnBackdropClick && !m_closing)
        close(true);
}
// A drag is taken here with no action, so it reaches neither the widgets
// beneath nor the window itself; a drop does nothing.
void QALOverlayEntry::dragEnterEvent(QDragEnterEvent* event)
{
    event->setDropAction(Qt::IgnoreAction);
    event->accept();
}

void QALOverlayEntry::dragMoveEvent(QDragMoveEvent* event)
{
    event->setDropAction(Qt::IgnoreAction);
    event->accept();
}

void QALOverlayEntry::dropEvent(QDropEvent* event)
{
    event->setDropAction(Qt::IgnoreAction);
    event->accept();
}
