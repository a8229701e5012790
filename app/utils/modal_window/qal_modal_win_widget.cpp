/*
 * Frames the caller's content in a dialog that keeps itself centred in its parent. Construction
 * stacks the title band and content into one surface and hands it to the base's layout, then
 * place() sets size and position. From then on event() and eventFilter() run place() again when
 * the parent changes or is resized. m_full picks between the two geometries and the corner radius,
 * and the toggle's icon is kept in step with it.
 */
#include "utils/modal_window/qal_modal_win_widget.h"

#include "utils/button/qal_icon_button.h"
#include "utils/theme/qal_theme.h"
#include "utils/widget/qal_text.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

// Takes the clicks and drags that no control inside the content wants, so
// they never reach the card and move the window.
class Absorber : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // QWidget's own mouse handlers ignore the event, which makes Qt offer it to the parent widget;
    // accepting it ends that climb here.
    void mousePressEvent(QMouseEvent* e) override { e->accept(); }
    void mouseMoveEvent(QMouseEvent* e) override { e->accept(); }
    void mouseReleaseEvent(QMouseEvent* e) override { e->accept(); }
    void mouseDoubleClickEvent(QMouseEvent* e) override { e->accept(); }
};

// The surface comes back without a parent, so the caller must adopt it. `*full` is written only
// when the toggle is asked for; otherwise the caller's pointer keeps its value and must be null
// beforehand.
QWidget* buildSurface(int headerHeight, const QString& title, bool fullButton, QWidget* content,
                      std::function<void()> onClose, std::function<void()> onToggle, QALIconButton** full)
{
    auto* surface = new QWidget;
    auto* column = new QVBoxLayout(surface);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* band = new QWidget(surface);
    band->setObjectName(QStringLiteral("titleBand"));
    band->setFixedHeight(headerHeight);
    band->setCursor(Qt::SizeAllCursor);
    auto* row = new QHBoxLayout(band);
    row->setContentsMargins(16, 0, 8, 0);
    row->setSpacing(0);
    auto* titleText = new QALText(title, true, QALTextStyle{16, 400, QALColors::text, 1.5},
                                  Qt::AlignLeft | Qt::AlignVCenter, 1, band);
    titleText->setObjectName(QStringLiteral("title"));
    row->addWidget(titleText, 1);
    if (fullButton) {
        *full = new QALIconButton(std::move(onToggle), QStringLiteral("images/fullScreen_on.png"),
                                  QStringLiteral("images/fullScreen_on.png"), QStringLiteral("全屏"), 16, 16, QColor(),
                                  QMargins(), band);
        (*full)->setObjectName(QStringLiteral("fullScreen"));
        row->addWidget(*full);
        row->addSpacing(16);
    }
    // Calling an empty std::function throws, so a dialog made without a close callback needs the
    // test inside the click handler.
    auto* close = new QALIconButton(
        [onClose = std::move(onClose)] {
            if (onClose)
                onClose();
        },
        QStringLiteral("images/close_window.png"), QStringLiteral("images/close_window_out.png"), QString(), 32, 32,
        QColor(), QMargins(), band);
    close->setObjectName(QStringLiteral("close"));
    row->addWidget(close);
    column->addWidget(band);
    auto* absorber = new Absorber(surface);
    absorber->setObjectName(QStringLiteral("body"));
    auto* inner = new QVBoxLayout(absorber);
    inner->setContentsMargins(0, 0, 0, 0);
    // The layout makes the content a child of the absorber, so it is destroyed along with the
    // dialog.
    if (content)
        inner->addWidget(content);
    column->addWidget(absorber, 1);
    return surface;
}

} // namespace

QALModalWinWidget::QALModalWinWidget(int height, int width, std::function<void()> onClose, const QString& title,
                                     QWidget* child, bool showFullScreenButton, QWidget* parent) :
    QALModalWinWidget(height, width, 48, std::move(onClose), title, child, showFullScreenButton, parent)
{
}

// Sizes come in as height, then width, while QSize takes the width first.
QALModalWinWidget::QALModalWinWidget(int height, int width, int headerHeight, std::function<void()> onClose,
                                     const QString& title, QWidget* content, bool fullScreenButton, QWidget* parent) :
    BouncingDraggableDialog(nullptr, height, width, QPoint(), parent),
    m_content(content), m_normalSize(width, height), m_headerHeight(headerHeight)
{
    setObjectName(QStringLiteral("QALModalWinWidget"));
    setProperty("qalPlacesItself", true);
    // The toggle reads m_full at the click, not now, so successive clicks alternate between the
    // modes.
    QWidget* surface = buildSurface(
        headerHeight, title, fullScreenButton, content, std::move(onClose), [this] { setFullScreen(!m_full); },
        &m_fullButton);
    surface->setParent(this);
    // The cast is unchecked: it relies on the base having installed a QVBoxLayout.
    static_cast<QVBoxLayout*>(layout())->addWidget(surface);
    // Virtual calls made during the base's construction do not reach event() in this class, so the
    // first parent is watched and the first placing done by hand.
    watchParent();
    place();
}

// A normal size of 800 x 600 in an area of 1000 x 700 gives (100, 50). In 600 x 400 the size
// shrinks to the area and the position is (0, 0), never negative.
QPoint QALModalWinWidget::centredPosition(QSize area) const
{
    const QSize shown = normalSize(area);
    return {(area.width() - shown.width()) / 2, (area.height() - shown.height()) / 2};
}

void QALModalWinWidget::setFullScreen(bool full)
{
    m_full = full;
    if (m_fullButton) {
        const QString image
            = m_full ? QStringLiteral("images/fullScreen_off.png") : QStringLiteral("images/fullScreen_on.png");
        m_fullButton->setImages(image, image);
    }
    // Without a parent the area is the normal size itself, so both modes give the same geometry.
    const QSize area = parentWidget() ? parentWidget()->size() : m_normalSize;
    if (m_full)
        moveAndResize(QPoint(0, 0), area);
    else
        moveAndResize(centredPosition(area), normalSize(area));
}

void QALModalWinWidget::place()
{
    if (!parentWidget())
        return;
    // Like a rebuild: back to normal mode, centred.
    m_full = false;
    if (m_fullButton)
        m_fullButton->setImages(QStringLiteral("images/fullScreen_on.png"), QStringLiteral("images/fullScreen_on.png"));
    // The size is worked out afresh from m_normalSize, which stays unchanged, so a window squeezed
    // by a small parent grows back with it.
    resize(normalSize(parentWidget()->size()));
    move(centredPosition(parentWidget()->size()));
}

void QALModalWinWidget::watchParent()
{
    if (m_watched == parentWidget())
        return;
    // m_watched is a QPointer and turns null when the old parent is destroyed, so the filter is
    // never removed from a dead object.
    if (m_watched)
        m_watched->removeEventFilter(this);
    m_watched = parentWidget();
    if (m_watched)
        m_watched->installEventFilter(this);
}

bool QALModalWinWidget::event(QEvent* event)
{
    // Qt sends ParentChange after the switch, so parentWidget() is already the new parent, or
    // null.
    if (event->type() == QEvent::ParentChange) {
        watchParent();
        place();
    }
    return BouncingDraggableDialog::event(event);
}

bool QALModalWinWidget::eventFilter(QObject* watched, QEvent* event)
{
    // The parent has its new size before its resize event is delivered, so place() can read it
    // here.
    if (watched == m_watched && event->type() == QEvent::Resize)
        place();
    return BouncingDraggableDialog::eventFilter(watched, event);
}

void QALModalWinWidget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    const qreal r = m_full ? 0 : 8;
    card.addRoundedRect(QRectF(rect()), r, r);
    p.fillPath(card, Qt::white);
    // The band is a plain rectangle; without the clip its upper corners would stick out of the
    // rounded card.
    p.setClipPath(card);
    p.fillRect(QRect(0, 0, width(), m_headerHeight), QALColors::band);
}
