/*
 * Draws the infrared card, a tool row over a given form, and the two read-only rows of infrared
 * test data. The record holds the tool state: a click writes the cursor mode or the global marks
 * flag into it, and the watches call refresh(), which sets the button pictures. A change made
 * elsewhere in the record therefore shows up in the same way. Both widgets hold the record through
 * a QPointer and test it before use, as it may be destroyed before them.
 */
#include "pages/workpage/report/card/qal_image_infrared_card.h"

#include "cfg/qal_config.h"
#include "cfg/qal_scenario_type_convert.h"
#include "devices/imager/data/qal_data_image_v1.h"
#include "pages/workpage/report/card/qal_report_base_info_card.h"
#include "utils/qal_tr.h"
#include "utils/theme/qal_assets.h"
#include "utils/widget/qal_text.h"
#include "widget/qal_label_rows.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

QALInfraredToolButton::QALInfraredToolButton(const QString& stem, bool onOff, int side, const QString& tooltip)
    : m_stem(stem), m_onOff(onOff)
{
    setFixedSize(side, side);
    // The lambda keeps the source text and translates it each time it runs.
    qalRetranslated(this, [this, tooltip] { setToolTip(qalTr(tooltip)); });
    setCursor(Qt::PointingHandCursor);
    // Clicking a tool leaves the keyboard focus where it was.
    setFocusPolicy(Qt::NoFocus);
}

QALInfraredToolButton* QALInfraredToolButton::mode(const QString& stem, const QString& tooltip)
{
    return new QALInfraredToolButton(stem, false, 40, tooltip);
}

QALInfraredToolButton* QALInfraredToolButton::onOff(const QString& stem, const QString& tooltip)
{
    return new QALInfraredToolButton(stem, true, 32, tooltip);
}

QString QALInfraredToolButton::pictureName() const
{
    // A hovered mode tool looks the same as an active one: cursor_point gives
    // images/cursor_point_checked.png for both. The on/off tool keeps the two apart, for instance
    // global_show_maxmin_on_in.png when on and hovered.
    const QString state = m_onOff ? (m_active ? QStringLiteral("_on") : QStringLiteral("_off"))
                                        + (m_hover ? QStringLiteral("_in") : QStringLiteral("_out"))
                                  : (m_active || m_hover ? QStringLiteral("_checked") : QStringLiteral("_uncheck"));
    return QStringLiteral("images/") + m_stem + state + QStringLiteral(".png");
}

// The flag is separate from QAbstractButton's own checked state, so a click alone does not change
// the picture; the card calls this from refresh().
void QALInfraredToolButton::setActive(bool active)
{
    if (m_active != active) {
        m_active = active;
        update();
    }
}

void QALInfraredToolButton::enterEvent(QEvent*)
{
    m_hover = true;
    update();
}

void QALInfraredToolButton::leaveEvent(QEvent*)
{
    m_hover = false;
    update();
}

void QALInfraredToolButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The mode tools are drawn white on the black card; the global marks
    // tool keeps its own colours.
    const QColor tint = m_onOff ? QColor() : QColor(Qt::white);
    p.drawPixmap(0, 0, QALAssets::pixmap(pictureName(), size(), tint, devicePixelRatioF()));
}

QALImageInfraredCard::QALImageInfraredCard(QWidget* form, QALDataImageV1* record,
                                           std::function<void()> onGlobalShown, QWidget* parent)
    : QWidget(parent), m_record(record), m_form(form)
{
    auto* column = new QVBoxLayout(this);
    // One pixel on each side keeps the children off the border drawn in paintEvent().
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);
    auto* tools = new QWidget;
    // 48 px is the 40 px mode button plus the 4 px margins above and below.
    tools->setFixedHeight(48);
    auto* row = new QHBoxLayout(tools);
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(16);
    m_buttons[0] = QALInfraredToolButton::mode(QStringLiteral("cursor_select"), QStringLiteral("光标"));
    m_buttons[1] = QALInfraredToolButton::mode(QStringLiteral("cursor_point"), QStringLiteral("点"));
    m_buttons[2] = QALInfraredToolButton::mode(QStringLiteral("cursor_rect"), QStringLiteral("区域"));
    m_buttons[3] = QALInfraredToolButton::onOff(QStringLiteral("global_show_maxmin"), QStringLiteral("最大值&最小值"));
    for (auto* b : m_buttons)
        row->addWidget(b);
    row->addStretch(1);
    column->addWidget(tools);
    if (form)
        column->addWidget(form);
    column->addStretch(1);

    // Without a record the card is still laid out, but its buttons stay inactive and unconnected.
    if (!record)
        return;
    // The button's index is the cursor mode stored in the record, so the order of m_buttons must
    // match the one refresh() compares against.
    for (int mode = 0; mode < 3; ++mode) {
        connect(m_buttons[mode], &QAbstractButton::clicked, this, [this, mode] {
            if (m_record)
                m_record->infraredData.cursorMode.set(mode);
        });
    }
    connect(m_buttons[3], &QAbstractButton::clicked, this, [this, onGlobalShown] {
        if (!m_record)
            return;
        auto& ir = m_record->infraredData;
        // Switching off clears the flag before the table items are deleted. Switching on sets the
        // flag first, so onGlobalShown already finds the marks on.
        if (ir.showGlobalMaxMin()) {
            ir.showGlobalMaxMin.set(false);
            ir.deleteMaxMinTableItems();
        } else {
            ir.showGlobalMaxMin.set(true);
            if (onGlobalShown)
                onGlobalShown();
        }
    });
    record->infraredData.cursorMode.watch(this, [this](int) { refresh(); });
    record->infraredData.showGlobalMaxMin.watch(this, [this](bool) { refresh(); });
    // Shows the values the record already holds, before any change is made.
    refresh();
}

void QALImageInfraredCard::refresh()
{
    if (!m_record)
        return;
    // A mode outside 0 to 2 leaves all three mode tools inactive.
    const int mode = m_record->infraredData.cursorMode();
    for (int i = 0; i < 3; ++i)
        m_buttons[i]->setActive(mode == i);
    m_buttons[3]->setActive(m_record->infraredData.showGlobalMaxMin());
}

void QALImageInfraredCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(QColor(0xE0, 0xE0, 0xE0), 1));
    p.setBrush(Qt::black);
    p.drawRoundedRect(r, 8, 8);
}

QALImageV1InfraredTestData::QALImageV1InfraredTestData(QALDataImageV1* record, int rowHeight, int gap,
                                                       QWidget* parent)
    : QWidget(parent), m_record(record)
{
    // The read-only rows of the other test data cards: dark label of up to
    // two lines, the value in a grey box.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addSpacing(gap);
    // Both texts are read once here, and are empty without a record.
    m_emissivity = new QALTextRowLine(QStringLiteral("发射率"), 2, 160, 0, emissivityText(), true);
    m_ambient = new QALTextRowLine(QStringLiteral("环境温度"), 2, 160, 0, ambientText(), true);
    for (QALTextRowLine* row : {m_emissivity, m_ambient})
        row->setFixedHeight(rowHeight);
    column->addWidget(m_emissivity);
    column->addSpacing(gap);
    column->addWidget(m_ambient);
    // Only the ambient temperature depends on the unit, so the emissivity row needs no update
    // here.
    QALConfig::temperatureUnit().watch(this, [this](const auto&) { m_ambient->setValue(ambientText()); });
}

void QALImageV1InfraredTestData::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The rows are laid out again on every resize, after the base class has handled the event.
    qal_card::layoutInfoRows(this);
}

QString QALImageV1InfraredTestData::emissivityText() const
{
    // Two decimals are always shown, so 0.9 reads 0.90.
    return m_record ? QString::number(m_record->uvcEmissivity(), 'f', 2) : QString();
}

QString QALImageV1InfraredTestData::ambientText() const
{
    // The unit is read at each call, so the watch in the constructor only has to ask for the text
    // again. The first pair of brackets fetches the observable, the second its value.
    return m_record ? QALScenarioTypeConvert::displayTemper(QALConfig::temperatureUnit()(),
                                                            m_record->uvcAmbientTemperature())
                    : QString();
}
