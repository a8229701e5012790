/*
 * Filters the imported data list by text. The left box chooses which field is searched and the
 * right one holds the text; both write to the same QALDataListCentre and then call
 * updateFilterWithText(), so changing either reruns the filter. The centre holds the values, which
 * lets a rebuilt bar show the filter still in force. The two boxes are painted by hand with
 * rounding on their outer sides, so that they look like one control.
 */
#include "pages/workpage/import/qal_datalist_tool_search.h"

#include "pages/workpage/import/qal_datalist_centre.h"
#include "pages/workpage/import/qal_plain_anchor_mapper.h"
#include "utils/button/qal_elevated_button.h"
#include "utils/qal_tr.h"
#include "utils/theme/qal_assets.h"
#include "utils/theme/qal_theme.h"
#include "utils/widget/qal_text.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

const QString QALSelectFilterBox::popupGroupKey = QStringLiteral("QALSelectFilterPopup");

namespace {

// A rectangle with round corners on one side only.
QPainterPath sideRounded(const QRectF& r, qreal radius, bool left)
{
    // Rounds all four corners, then unites the shape with a plain rectangle over the half that
    // should be square. For left = true that is the right half.
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    QPainterPath square;
    square.addRect(left ? r.adjusted(r.width() / 2, 0, 0, 0) : r.adjusted(0, 0, -r.width() / 2, 0));
    return path.united(square);
}

} // namespace

// ---- field kind -------------------------------------------------------------------------------

QALSelectFilterBox::QALSelectFilterBox(std::shared_ptr<QALDataListCentre> centre, QWidget* parent)
    : QALTapControl(parent), m_centre(std::move(centre))
{
    // 96 plus the 212 of the text field makes 308, the width of the pop-up list.
    setFixedSize(96, 32);
    m_text = new QALText(QString(), true, QALText::textStyle14w400(QALColors::text), Qt::AlignLeft | Qt::AlignVCenter,
                         1, this);
    // 72 wide, ending at x = 76, where the arrow of paintEvent starts (96 - 4 - 16).
    m_text->setGeometry(4, 0, 96 - 4 - 16 - 4, 32);
    m_text->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The text lets the pointer through to the box, so the box carries the
    // whole text as tip while the text is cut (in any language).
    m_text->installEventFilter(this);
    // The text follows the centre, not the click, so a kind set from elsewhere shows here too.
    m_watch = m_centre->filterType().watch([this](QALImportedDataFilterType) { m_text->setSourceText(shownText()); });
    m_text->setSourceText(shownText());
}

QList<QALImportedDataFilterType> QALSelectFilterBox::kinds() const
{
    return m_centre->firstGeneration() ? qalImportedDataFilterV0Types() : qalImportedDataFilterV1Types();
}

QString QALSelectFilterBox::shownText() const
{
    return qalLabel(m_centre->filterType().get());
}

void QALSelectFilterBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in, a 1 px pen falls on whole pixels instead of smearing over two under
    // antialiasing.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QPainterPath shape = sideRounded(r, 2, true);
    p.fillPath(shape, m_hover ? QALColors::white : QALColors::band);
    p.setPen(QPen(m_open ? QALColors::text : QALColors::border, 1));
    // Top, left and bottom; the right edge only while open, so that box and
    // text field read as one.
    p.drawLine(QPointF(r.right(), r.top()), QPointF(r.left() + 2, r.top()));
    p.drawLine(QPointF(r.left(), r.top() + 2), QPointF(r.left(), r.bottom() - 2));
    p.drawLine(QPointF(r.left() + 2, r.bottom()), QPointF(r.right(), r.bottom()));
    if (m_open)
        p.drawLine(QPointF(r.right(), r.top()), QPointF(r.right(), r.bottom()));
    const QRect arrow(width() - 4 - 16, 8, 16, 16);
    p.drawPixmap(arrow, QALAssets::pixmap(m_open ? QStringLiteral("images/arrow_up.png")
                                                 : QStringLiteral("images/arrow_down.png"),
                                          arrow.size()));
}

void QALSelectFilterBox::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->pos()))
        openPopup();
}

void QALSelectFilterBox::enterEvent(QEvent*)
{
    m_hover = true;
    update();
}

void QALSelectFilterBox::leaveEvent(QEvent*)
{
    m_hover = false;
    update();
}

bool QALSelectFilterBox::eventFilter(QObject* watched, QEvent* event)
{
    // A tooltip change on the text is passed on to the box. The box's own tooltip change does not
    // loop back, since watched must be m_text.
    if (watched == m_text && event->type() == QEvent::ToolTipChange)
        qalSetElidedToolTip(this, m_text->text(), m_text->isElided());
    return QALTapControl<QWidget>::eventFilter(watched, event);
}

void QALSelectFilterBox::openPopup()
{
    // A second click while the list is open would otherwise attach another pop-up.
    if (m_open)
        return;
    const QList<QALImportedDataFilterType> offered = kinds();
    auto* list = new QScrollArea;
    list->setObjectName(QStringLiteral("filterKindPopup"));
    list->setFrameShape(QFrame::NoFrame);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QALTheme::applyScrollbarTheme(list);
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The entries need something to close before the pop-up exists, so they share this handle,
    // which is filled when attach() returns below.
    auto handle = std::make_shared<QALOverlayHandle>();
    auto centre = m_centre;
    for (QALImportedDataFilterType kind : offered) {
        const bool current = kind == centre->filterType().get();
        QALElevatedButtonOptions o;
        o.width = 308;
        o.height = 32;
        o.alignment = Qt::AlignLeft | Qt::AlignVCenter;
        o.margin = QMargins();
        o.borderRadius = 0;
        o.colour = current ? QALColors::border : QALColors::white;
        o.hoverColour = current ? QALColors::border : QALColors::band;
        o.textStyle = QALTextStyle{14, 400, current ? QALColors::text : QALColors::textMuted, 1.0};
        o.hoverTextStyle = o.textStyle;
        auto* entry = new QALElevatedButton(qalLabel(kind), o, [centre, kind, handle] {
            // Kind first, then the filter, which must run with the new kind; the close comes last.
            // The lambda holds the centre and the handle, not the box.
            centre->filterType().set(kind);
            centre->updateFilterWithText();
            handle->close();
        });
        entry->setObjectName(qalEnumName(kind));
        column->addWidget(entry);
    }
    list->setWidget(body);
    m_open = true;
    update();
    // The close callback can come after the box has been destroyed; the guarded pointer is null
    // then. The pop-up's height is one 32 px row for each kind, so four kinds would give 128.
    QPointer<QALSelectFilterBox> self(this);
    *handle = QALPopupAnchor::attach(this, list, 308, 32 * int(offered.size()), 4, QALPlainAnchorMapper(), 8, [self] {
        if (self) {
            self->m_open = false;
            self->update();
        }
    });
}

// ---- search text ------------------------------------------------------------------------------

QALTextFilterInputBox::QALTextFilterInputBox(std::shared_ptr<QALDataListCentre> centre, QWidget* parent)
    : QWidget(parent), m_centre(std::move(centre))
{
    setFixedSize(212, 32);
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("searchText"));
    m_edit->setFrame(false);
    // Focus comes from a click, not from the window opening.
    m_edit->setFocusPolicy(Qt::ClickFocus);
    m_edit->setAttribute(Qt::WA_MacShowFocusRect, false);
    // Drops go to the panel (an import), not into the text.
    m_edit->setAcceptDrops(false);
    QFont font = m_edit->font();
    font.setPixelSize(16);
    m_edit->setFont(font);
    qalRetranslated(m_edit, [edit = m_edit] { edit->setPlaceholderText(qalTr(QStringLiteral("请输入"))); });
    m_edit->setStyleSheet(QStringLiteral("QLineEdit{background:transparent;color:#333333;}"));
    // 176 wide: it ends at 184, 4 px before the search icon at 212 - 8 - 16 = 188.
    m_edit->setGeometry(8, 1, 212 - 8 - 16 - 8 - 4, 30);
    // A rebuilt bar shows the text that is still filtering.
    m_edit->setText(m_centre->filterText().get());
    // Two filters with one handler: this one reports focus changes of the field, the
    // application-wide one below sees presses on other widgets.
    m_edit->installEventFilter(this);
    // A press outside the field takes its focus away.
    qApp->installEventFilter(this);
    // Connected after setText() above, so restoring the old text does not rerun the filter. From
    // here on each edit, a paste or clearing included, filters at once.
    connect(m_edit, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_centre->filterText().set(text);
        m_centre->updateFilterWithText();
    });
}

QString QALTextFilterInputBox::searchIcon() const
{
    return m_edit->hasFocus() ? QStringLiteral("images/search_black.png") : QStringLiteral("images/search_grey.png");
}

bool QALTextFilterInputBox::eventFilter(QObject* watched, QEvent* event)
{
    // The icon and frame drawn by this widget depend on the field's focus, and the field's own
    // repaint does not cover them.
    if (watched == m_edit && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        update();
    // This sees events of the whole application, so the event type is checked first.
    // isWidgetType() must come before the cast, because window objects receive presses too and are
    // not widgets. The event is not consumed: a click that ends the typing still reaches its
    // target.
    if (event->type() == QEvent::MouseButtonPress && m_edit->hasFocus() && watched->isWidgetType() &&
        watched != m_edit && !m_edit->isAncestorOf(static_cast<QWidget*>(watched)))
        m_edit->clearFocus();
    return QWidget::eventFilter(watched, event);
}

void QALTextFilterInputBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QPainterPath shape = sideRounded(r, 2, false);
    p.fillPath(shape, m_hover ? QALColors::hoverFill : QALColors::white);
    const QColor edge = m_edit->hasFocus() ? QALColors::text : (m_hover ? QALColors::placeholder : QALColors::border);
    p.setPen(QPen(edge, 1));
    p.drawPath(shape);
    const QRect icon(width() - 8 - 16, 8, 16, 16);
    p.drawPixmap(icon, QALAssets::pixmap(searchIcon(), icon.size()));
}

void QALTextFilterInputBox::enterEvent(QEvent*)
{
    m_hover = true;
    update();
}

void QALTextFilterInputBox::leaveEvent(QEvent*)
{
    m_hover = false;
    update();
}

// ---- bar --------------------------------------------------------------------------------------

QALDataListToolSearchWidget::QALDataListToolSearchWidget(bool firstGeneration, QWidget* parent) : QWidget(parent)
{
    // Both boxes get the same centre; with different ones the text would filter by a kind chosen
    // for another list.
    auto centre = QALDataListCentre::of(firstGeneration);
    // 16 above and below the 32 px boxes.
    setFixedHeight(64);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(0);
    m_select = new QALSelectFilterBox(centre, this);
    m_input = new QALTextFilterInputBox(centre, this);
    row->addWidget(m_select);
    row->addWidget(m_input);
    row->addStretch(1);
}

void QALDataListToolSearchWidget::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), Qt::white);
}
