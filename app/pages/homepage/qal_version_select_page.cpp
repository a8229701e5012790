/*
 * Lets the user choose a device generation from two painted cards. A click runs the callback the
 * page gave the card, which stores the analysis type and then hands a new home page of that
 * generation to the navigator. Cards and page draw their pictures through the same cropping helper
 * and fall back to a plain ground when a picture is null.
 */
#include "pages/homepage/qal_version_select_page.h"

#include "cfg/qal_config.h"
#include "data/qal_report_data.h"
#include "pages/homepage/qal_home_page.h"
#include "utils/button/qal_icon_button.h"
#include "utils/qal_logger.h"
#include "utils/qal_navigator.h"
#include "utils/theme/qal_assets.h"
#include "utils/qal_tr.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {

QPixmap asset(const QString& relative, QSize size)
{
    return QALAssets::pixmap(relative, size);
}

// Fills the target completely and keeps the picture's proportions by cropping the overhang equally
// on both sides. Needs a non-null pixmap; both callers test for that first.
void drawCover(QPainter& p, const QRect& target, const QPixmap& pixmap)
{
    // The size at which the picture just covers the target: 2000 x 1000 on a 500 x 500 target
    // gives 1000 x 500.
    const QSize scaled = pixmap.size().scaled(target.size(), Qt::KeepAspectRatioByExpanding);
    // Takes the target back into picture pixels. In that example 500 x 2000 / 1000 makes a 1000 x
    // 1000 source, and centring it cuts 500 off the left and the right. std::max avoids a division
    // by zero.
    QRect source(QPoint(0, 0), target.size() * pixmap.width() / std::max(1, scaled.width()));
    source.moveCenter(pixmap.rect().center());
    p.drawPixmap(target, pixmap, source);
}

} // namespace

// The picture is requested at twice the card's 400 x 440, and drawCover() fits it to the card at
// each paint. Title and description stay source texts until then.
QALVersionButton::QALVersionButton(const QString& title, const QString& description, const QString& image,
                                   std::function<void()> onTap, QWidget* parent)
    : QALTapControl(parent), m_title(title), m_description(description), m_image(asset(image, QSize(800, 880))), m_onTap(std::move(onTap))
{
    setFixedSize(400, 440);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
}

void QALVersionButton::tap()
{
    if (m_onTap)
        m_onTap();
}

void QALVersionButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Leaves 1 px round the card for the border and 5 px below for the shadow, as a widget cannot
    // paint outside itself.
    const QRectF card = QRectF(rect()).adjusted(1, 1, -1, -5);
    // Soft shadow below the card.
    for (int i = 0; i < 5; ++i) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 3));
        // Each layer reaches 1 px further than the one before. The faint layers add up near the
        // card and thin out towards the edge, which gives the soft fall-off.
        p.drawRoundedRect(card.translated(0, 4).adjusted(-i, -i, i, i), 8 + i, 8 + i);
    }
    QPainterPath clip;
    clip.addRoundedRect(card, 8, 8);
    // The white ground shows wherever the picture is transparent.
    p.fillPath(clip, Qt::white);
    if (!m_image.isNull()) {
        p.save();
        p.setClipPath(clip);
        drawCover(p, card.toRect(), m_image);
        // Lifts the clip before the border is drawn; otherwise the outer half of its line would be
        // cut away.
        p.restore();
    } else {
        QLinearGradient g(card.topLeft(), card.bottomLeft());
        g.setColorAt(0, QColor(0xe8, 0xf1, 0xff));
        g.setColorAt(1, Qt::white);
        p.fillPath(clip, g);
    }
    // Hovering doubles the border's opacity, from 51 to 102 of 255.
    p.setPen(QPen(QColor(0, 0, 0, m_hovered ? 102 : 51), 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(clip);

    const int textWidth = 360;
    const int left = (width() - textWidth) / 2;
    QFont titleFont = font();
    titleFont.setPixelSize(20);
    titleFont.setWeight(QFont::DemiBold);
    QFont descFont = font();
    descFont.setPixelSize(14);
    const QFontMetrics tm(titleFont);
    const QFontMetrics dm(descFont);
    const QString title = qalTr(m_title);
    const QString desc = qalTr(m_description);
    // Measured with the width and flags used for drawing. boundingRect() may return more than the
    // two lines offered, hence the std::min caps below.
    const QRect titleBox = tm.boundingRect(QRect(0, 0, textWidth, tm.lineSpacing() * 2),
                                           Qt::AlignHCenter | Qt::TextWordWrap, title);
    const QRect descBox = dm.boundingRect(QRect(0, 0, textWidth, dm.lineSpacing() * 2),
                                          Qt::AlignHCenter | Qt::TextWordWrap, desc);
    const int bottom = int(card.bottom()) - 60;
    // The texts are placed from the bottom up, so a longer description pushes the title higher.
    // The card ends at 435, so bottom is 375; a 17 px description then starts at 358 and a 24 px
    // title at 358 - 8 - 24 = 326.
    const int descTop = bottom - std::min(descBox.height(), dm.lineSpacing() * 2);
    const int titleTop = descTop - 8 - std::min(titleBox.height(), tm.lineSpacing() * 2);
    p.setFont(titleFont);
    p.setPen(QColor(0x33, 0x33, 0x33));
    p.drawText(QRect(left, titleTop, textWidth, descTop - 8 - titleTop), Qt::AlignHCenter | Qt::TextWordWrap, title);
    p.setFont(descFont);
    p.setPen(QColor(0x66, 0x66, 0x66));
    p.drawText(QRect(left, descTop, textWidth, bottom - descTop), Qt::AlignHCenter | Qt::TextWordWrap, desc);
}

void QALVersionButton::enterEvent(QEvent*)
{
    m_hovered = true;
    update();
}

void QALVersionButton::leaveEvent(QEvent*)
{
    m_hovered = false;
    update();
}

// Counts only when released inside the card, so a press can be abandoned by dragging off it.
void QALVersionButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->pos()))
        tap();
}

QALVersionSelectPage::QALVersionSelectPage(QWidget* parent)
    : QWidget(parent), m_background(asset(QStringLiteral("images/version_bg.png"), QSize(1920, 1080)))
{
    setObjectName(QStringLiteral("QALVersionSelectPage"));
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    top->addStretch(1);
    // Nothing can be unsaved yet: the window closes without a question. The
    // pictures keep their own colours: a tint would paint the hovered one's
    // light face and its cross alike, a dark square with no cross.
    m_close = new QALIconButton([this] { window()->close(); }, QStringLiteral("images/close_window.png"),
                                    QStringLiteral("images/close_window_out.png"), QString(), 32, 32,
                                    QColor(), QMargins(4, 4, 4, 4), this);
    m_close->setObjectName(QStringLiteral("versionCloseButton"));
    m_close->setToolTip(qalTr(QStringLiteral("关闭")));
    top->addWidget(m_close);
    layout->addLayout(top);
    layout->addStretch(1);

    auto* row = new QHBoxLayout;
    row->addStretch(1);
    m_v0 = new QALVersionButton(QStringLiteral("一代分析软件"), QStringLiteral("一代分析软件适用于QAL4100系列和QAL4170G系列"),
                                QStringLiteral("images/version_v0.png"), [] {
                                    QALLoggerManager::info(QStringLiteral("选择设备版本 QALAnalysisType.v0"));
                                    // Stored before the page is built, so that code reading
                                    // analysisType() from then on, such as the settings dialog,
                                    // sees the new choice.
                                    QALConfig::analysisType().set(QALAnalysisType::v0);
                                    QALNavigator::replaceAll(new QALHomeV0Page);
                                },
                                this);
    m_v1 = new QALVersionButton(QStringLiteral("二代分析软件"), QStringLiteral("二代分析软件适用于QAL7300系列"),
                                QStringLiteral("images/version_v1.png"), [] {
                                    QALLoggerManager::info(QStringLiteral("选择设备版本 QALAnalysisType.v1"));
                                    QALConfig::analysisType().set(QALAnalysisType::v1);
                                    QALNavigator::replaceAll(new QALHomePage);
                                },
                                this);
    row->addWidget(m_v0);
    row->addSpacing(40);
    row->addWidget(m_v1);
    row->addStretch(1);
    layout->addLayout(row);
    // Pairs with the stretch above the row to keep the cards centred in the height left under the
    // close button.
    layout->addStretch(1);
}

void QALVersionSelectPage::changeEvent(QEvent* event)
{
    // The cards translate when they paint; the tooltip is set text.
    if (event->type() == QEvent::LanguageChange)
        m_close->setToolTip(qalTr(QStringLiteral("关闭")));
    QWidget::changeEvent(event);
}

void QALVersionSelectPage::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    if (!m_background.isNull())
        drawCover(p, rect(), m_background);
}
