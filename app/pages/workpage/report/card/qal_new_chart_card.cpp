/*
 * Draws a dashed tile that opens a chooser page in a modal window when it is clicked. The base
 * class does the painting, the hover state and the click, while the two subclasses supply only a
 * factory that builds the page for their kind of record. The page and the window around it are
 * given the same close function, so either can end the dialog.
 */
#include "pages/workpage/report/card/qal_new_chart_card.h"

#include "pages/workpage/report/card/qal_add_new_atlas_page.h"
#include "utils/custom_toast/qal_toast_util.h"
#include "utils/modal_window/qal_modal_win_widget.h"
#include "utils/qal_tr.h"
#include "utils/theme/qal_assets.h"
#include "utils/widget/qal_text.h"

#include <QMouseEvent>
#include <QPainter>

#include <memory>

// The factory is only stored here; it runs anew at each open(), so each window gets a fresh page.
QALNewAddAtlasCardBase::QALNewAddAtlasCardBase(ChooserFactory chooser, QWidget* parent) :
    QALTapControl(parent), m_chooser(std::move(chooser))
{
    setFixedHeight(300);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
}

QColor QALNewAddAtlasCardBase::fillColour() const
{
    return m_hover ? QColor(0xDF, 0xDB, 0xE7) : QColor(0xF6, 0xF5, 0xF8);
}

QColor QALNewAddAtlasCardBase::outlineColour() const
{
    // The same dark colour in both states: opaque under the pointer, otherwise with alpha 0x66,
    // which is 40 %.
    return QColor::fromRgba(m_hover ? 0xFF04111Du : 0x6604111Du);
}

std::function<void()> QALNewAddAtlasCardBase::open()
{
    // The page and the window need a close function before showModal has returned the real one.
    // The shared holder bridges that gap: close does nothing while it is empty and forwards to the
    // real closer afterwards.
    auto closer = std::make_shared<QALToastUtil::Closer>();
    const auto close = [closer] {
        if (*closer)
            (*closer)();
    };
    QWidget* chooser = m_chooser(close);
    auto* window = new QALModalWinWidget(500, 900, 48, close, QStringLiteral("添加图谱"), chooser, false);
    *closer = QALToastUtil::showModal(window, QStringLiteral("settingDialog"), 200);
    return close;
}

void QALNewAddAtlasCardBase::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inwards, so the 1 px outline falls wholly inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPen pen(outlineColour(), 1);
    pen.setDashPattern({4, 2});
    p.setPen(pen);
    p.setBrush(fillColour());
    p.drawRoundedRect(box, 8, 8);

    const QString text = qalTr(QStringLiteral("添加图谱"));
    QFont f = font();
    f.setPixelSize(16);
    p.setFont(f);
    const int textHeight = p.fontMetrics().height();
    // Icon (40), gap (6) and text are centred as one block: at height 300 with a text height of
    // 20, the icon starts at 117 and the text at 163.
    const int top = (height() - (40 + 6 + textHeight)) / 2;
    p.drawPixmap((width() - 40) / 2, top, QALAssets::pixmap(QStringLiteral("images/add.png"), QSize(40, 40)));
    p.setPen(QColor(0x33, 0x33, 0x33));
    // Leaves 8 px free on each side; the full text goes to the tooltip when it had to be cut.
    const QString shown = p.fontMetrics().elidedText(text, Qt::ElideRight, width() - 16);
    p.drawText(QRect(0, top + 46, width(), textHeight), Qt::AlignHCenter | Qt::AlignVCenter, shown);
    qalSetElidedToolTip(this, text, shown != text);
}

void QALNewAddAtlasCardBase::enterEvent(QEvent*)
{
    m_hover = true;
    update();
}

void QALNewAddAtlasCardBase::leaveEvent(QEvent*)
{
    m_hover = false;
    update();
}

void QALNewAddAtlasCardBase::mouseReleaseEvent(QMouseEvent* event)
{
    // Releasing outside the tile cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->pos()))
        open();
}

// The factory keeps a reference to the record, which must therefore outlive the tile.
QALNewAddAtlasCard::QALNewAddAtlasCard(QALDataImageV1& record, QWidget* parent) :
    QALNewAddAtlasCardBase([&record](std::function<void()> close) -> QWidget* {
        return new QALNewAtlasPage(452, 900, std::move(close), record);
    },
                           parent)
{
}

QALNewAddAtlasCardV0::QALNewAddAtlasCardV0(QALDataImageV0& record, QWidget* parent) :
    QALNewAddAtlasCardBase([&record](std::function<void()> close) -> QWidget* {
        return new QALNewAtlasPageV0(452, 900, std::move(close), record);
    },
                           parent)
{
}
