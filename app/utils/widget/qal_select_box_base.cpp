#include "utils/widget/qal_select_box_base.h"

#include "utils/button/qal_elevated_button.h"
#include "utils/custom_toast/qal_overlay.h"
#include "utils/qal_logger.h"
#include "utils/theme/qal_theme.h"

#include <QApplication>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

const QString QALSelectBoxBase::placeholder = QStringLiteral("请选择");

namespace {
constexpr int kSelectListRow = 40;

// The view that shows the page `w` sits on, if it sits on one.
QGraphicsView* selectBoxCanvasOf(QWidget* w)
{
    QGraphicsProxyWidget* proxy = w->window()->graphicsProxyWidget();
    QGraphicsScene* scene = proxy ? proxy->scene() : nullptr;
    if (!scene)
        return nullptr;
    for (QGraphicsView* view : scene->views())
        if (view->isVisible())
            return view;
    return nullptr;
}

int selectListScaled(double px, double scale)
{
    return qMax(1, int(std::lround(px * scale)));
}
} // namespace

QALSelectListPopup::QALSelectListPopup(const QStringList& items, const QString& current, Look look, int width,
                                       std::function<void(int, const QString&)> onPicked, QWidget* parent,
                                       double scale) :
    QScrollArea(parent),
    m_look(look), m_initialScroll(initialScroll(items, current, scale))
{
    const int rowH = rowHeight(scale);
    setObjectName(QStringLiteral("QALSelectListPopup"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(false);
    viewport()->setAutoFillBackground(false);
    QALTheme::applyScrollbarTheme(verticalScrollBar());
    auto* list = new QWidget;
    list->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const bool dark = look == Look::dark;
    for (int i = 0; i < items.size(); ++i) {
        const bool isCurrent = items[i] == current;
        QALElevatedButtonOptions o;
        o.width = width;
        o.height = rowH;
        // The list has its width: a long item is elided inside it, not cut at its edge.
        o.growToFit = false;
        o.alignment = dark ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter;
        o.borderRadius = 0;
        if (dark) {
            o.colour = isCurrent ? QALColors::text : QALColors::darkPopup;
            o.hoverColour = QALColors::text;
            o.textStyle = QALTextStyle{selectListScaled(18, scale), 400, QALColors::border, 1.5};
            o.hoverTextStyle = o.textStyle.withColor(isCurrent ? QALColors::border : QALColors::hoverFill);
        } else {
            o.colour = isCurrent ? QALColors::border : QColor(Qt::white);
            o.hoverColour = isCurrent ? QALColors::border : QALColors::band;
            o.textStyle
                = QALTextStyle{selectListScaled(16, scale), 400, isCurrent ? QALColors::text : QALColors::textMuted, 1.0};
            o.hoverTextStyle = o.textStyle;
        }
        const QString item = items[i];
        auto* row = new QALElevatedButton(
            item, o,
            [onPicked, i, item] {
                if (onPicked)
                    onPicked(i, item);
            },
            list);
        row->setObjectName(QStringLiteral("row%1").arg(i));
        column->addWidget(row);
        m_rows << row;
    }
    list->setFixedSize(width, int(items.size()) * rowH);
    setWidget(list);
}

int QALSelectListPopup::rowHeight(double scale)
{
    return selectListScaled(kSelectListRow, scale);
}

int QALSelectListPopup::initialScroll(const QStringList& items, const QString& current, double scale)
{
    const int i = qMax(0, int(items.indexOf(current)));
    return qMax(i - 2, 0) * rowHeight(scale);
}

QWidget* QALSelectListPopup::row(int index) const
{
    return m_rows.value(index);
}

void QALSelectListPopup::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    if (m_initialScroll >= 0 && verticalScrollBar()->maximum() > 0) {
        verticalScrollBar()->setValue(m_initialScroll);
        m_initialScroll = -1;
    }
}

void QALSelectListPopup::paintEvent(QPaintEvent* event)
{
    QPainter p(viewport());
    p.fillRect(viewport()->rect(), m_look == Look::dark ? QALColors::darkPopup : QColor(Qt::white));
    QScrollArea::paintEvent(event);
}

QALSelectBoxBase::QALSelectBoxBase(const QString& value, const QStringList& items, OnSelected onSelected,
                                   QWidget* parent) :
    QALTapControl(parent),
    m_value(value), m_items(items), m_current(value), m_onSelected(std::move(onSelected))
{
    setCursor(Qt::PointingHandCursor);
    // Without a focus of its own, a click on the box left its form with no
    // focus at all, and on the report the next Tab was the scene's to hand
    // to any page, another record's included.
    setFocusPolicy(Qt::StrongFocus);
}

QALSelectBoxBase::~QALSelectBoxBase() { m_handle.close(); }

void QALSelectBoxBase::setValue(const QString& value)
{
    m_value = value;
    m_current = value;
    update();
}

void QALSelectBoxBase::setItems(const QStringList& items)
{
    m_items = items;
    update();
}

const IQALPopupAnchorMapper& QALSelectBoxBase::anchorMapper() const
{
    // The default mapper lives as long as the process (or until replaced).
    return m_mapper ? *m_mapper : *QALPopupAnchor::defaultMapper();
}

bool QALSelectBoxBase::beginOpen()
{
    QALLoggerManager::debug(QStringLiteral("点击了下拉按钮   ")
                            + (m_open ? QStringLiteral("true") : QStringLiteral("false")));
    if (m_open)
        return false;
    m_open = true;
    update();
    return true;
}

void QALSelectBoxBase::attachPopup(QWidget* popup, int width, int height)
{
    QPointer<QALSelectBoxBase> self(this);
    m_popup = popup;
    const auto closed = [self] {
        // Cleared once the closing event has been handled.
        QTimer::singleShot(0, self, [self] {
            if (!self)
                return;
            self->m_open = false;
            self->update();
            // The list handed the focus back to where it was when it opened;
            // that was the box, unless the box was opened by the program.
            // Wherever the keyboard is now, a field outside the list keeps it.
            QWidget* focused = QApplication::focusWidget();
            const bool onCanvas = qobject_cast<QGraphicsView*>(focused) != nullptr;
            if ((!focused || onCanvas) && self->isVisible() && self->isEnabled()) {
                // A box on a canvas page hears keys only through its view: with
                // the keyboard nowhere (the window was made active by the click
                // that opened the list), the box alone would be focused in its
                // page and every key lost.
                if (!focused)
                    if (QGraphicsView* view = selectBoxCanvasOf(self))
                        view->setFocus(Qt::PopupFocusReason);
                self->setFocus(Qt::PopupFocusReason);
            }
        });
    };
    m_handle = QALPopupAnchor::attach(this, popup, width, height, QALPopupAnchor::gap, anchorMapper(), popupRadius(),
                                      closed, followsZoom(), shadowBelow());
    if (QWidget* entry = m_handle.entry())
        entry->installEventFilter(this);
}

void QALSelectBoxBase::openPopup()
{
    if (!beginOpen())
        return;
    const double z = anchorMapper().zoomPercentOf(this);
    int w = popupWidth(z);
    // A box whose edges fall inside pixels covers one more than its width at
    // the scale: the list takes the box's drawn width, never one pixel less.
    if (QWidget* host = QALOverlay::host(); host && followsZoom())
        w = std::max(w, anchorMapper().rectIn(this, host).width());
    const double scale = popupScale(z);
    QPointer<QALSelectBoxBase> self(this);
    auto* list = new QALSelectListPopup(
        m_items, m_current, popupLook(), w,
        [self](int index, const QString& item) {
            if (!self)
                return;
            self->m_current = item;
            self->update();
            self->m_handle.close();
            if (self->m_onSelected)
                self->m_onSelected(index, item);
        },
        nullptr, scale);
    attachPopup(list, w, popupHeight(QALSelectListPopup::rowHeight(scale)));
}

void QALSelectBoxBase::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->pos()))
        openPopup();
}

bool QALSelectBoxBase::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && watched == m_handle.entry()) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            m_handle.close();
            return true;
        }
    }
    return QALTapControl<QWidget>::eventFilter(watched, event);
}

void QALSelectBoxBase::enterEvent(QEvent* event)
{
    m_hover = true;
    update();
    QWidget::enterEvent(event);
}

void QALSelectBoxBase::leaveEvent(QEvent* event)
{
    m_hover = false;
    update();
    QWidget::leaveEvent(event);
}

void QALSelectBoxBase::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        update();
    QWidget::changeEvent(event);
}
