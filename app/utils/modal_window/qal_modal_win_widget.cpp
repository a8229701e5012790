#include "utils/modal_window/qal_modal_win_widget.h"

#include "utils/qal_tr.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>
#include <QVBoxLayout>

QALModalWinWidget::QALModalWinWidget(int height, int width, int headerHeight, std::function<void()> onClose,
                                     const QString& title, QWidget* content, bool fullScreenButton, QWidget* parent)
    : QFrame(parent), m_content(content), m_normalSize(width, height)
{
    setObjectName(QStringLiteral("QALModalWinWidget"));
    setFixedSize(m_normalSize);
    setStyleSheet(QStringLiteral("#QALModalWinWidget { background: white; border-radius: 8px; }"));

    m_header = new QWidget(this);
    m_header->setFixedHeight(headerHeight);
    m_header->setCursor(Qt::SizeAllCursor);
    m_header->installEventFilter(this);
    auto* titleLabel = new QLabel(qalTr(title), m_header);
    titleLabel->setObjectName(QStringLiteral("title"));
    auto* headerLayout = new QHBoxLayout(m_header);
    headerLayout->setContentsMargins(16, 0, 8, 0);
    headerLayout->addWidget(titleLabel, 1);
    if (fullScreenButton) {
        auto* full = new QToolButton(m_header);
        full->setObjectName(QStringLiteral("fullScreen"));
        full->setText(QStringLiteral("□"));
        full->setAutoRaise(true);
        connect(full, &QToolButton::clicked, this, &QALModalWinWidget::toggleFullScreen);
        headerLayout->addWidget(full);
    }
    auto* close = new QToolButton(m_header);
    close->setObjectName(QStringLiteral("close"));
    close->setText(QStringLiteral("✕"));
    close->setAutoRaise(true);
    connect(close, &QToolButton::clicked, this, [onClose = std::move(onClose)] {
        if (onClose)
            onClose();
    });
    headerLayout->addWidget(close);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_header);
    if (m_content)
        layout->addWidget(m_content, 1);
}

void QALModalWinWidget::toggleFullScreen()
{
    m_full = !m_full;
    QWidget* area = parentWidget();
    setFixedSize(m_full && area ? area->size() : m_normalSize);
    if (area)
        move(m_full ? QPoint(0, 0) : QPoint((area->width() - width()) / 2, (area->height() - height()) / 2));
}

bool QALModalWinWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_header || m_full)
        return QFrame::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() == Qt::LeftButton) {
            m_dragging = true;
            m_dragOffset = e->globalPos() - pos();
        }
        break;
    }
    case QEvent::MouseMove:
        if (m_dragging) {
            QPoint to = static_cast<QMouseEvent*>(event)->globalPos() - m_dragOffset;
            if (QWidget* area = parentWidget()) { // stays within the window
                to.setX(qBound(0, to.x(), qMax(0, area->width() - width())));
                to.setY(qBound(0, to.y(), qMax(0, area->height() - height())));
            }
            move(to);
        }
        break;
    case QEvent::MouseButtonRelease:
        m_dragging = false;
        break;
    default:
        break;
    }
    return QFrame::eventFilter(watched, event);
}
