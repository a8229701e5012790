#include "pages/workpage/report/card/qal_image_infrared_card.h"

#include "cfg/qal_config.h"
#include "cfg/qal_scenario_type_convert.h"
#include "devices/imager/data/qal_data_image_v1.h"
#include "pages/workpage/report/card/qal_report_base_info_card.h"
#include "utils/qal_tr.h"
#include "utils/widget/qal_text.h"
#include "widget/qal_label_rows.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

QALInfraredToolButton::QALInfraredToolButton(Glyph glyph, int side, const QString& tooltip, QWidget* parent)
    : QAbstractButton(parent), m_glyph(glyph)
{
    setFixedSize(side, side);
    qalRetranslated(this, [this, tooltip] { setToolTip(qalTr(tooltip)); });
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
}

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
    p.setRenderHint(QPainter::Antialiasing);
    const bool lit = m_active || m_hover;
    const QRectF r = QRectF(rect()).adjusted(2, 2, -2, -2);
    if (lit && m_glyph != Glyph::maxMin) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 0x40));
        p.drawRoundedRect(r, 6, 6);
    }
    p.setPen(QPen(QColor(255, 255, 255, lit ? 255 : 0xB0), 2));
    p.setBrush(Qt::NoBrush);
    const QPointF c = r.center();
    const double s = r.width() / 4;
    switch (m_glyph) {
    case Glyph::cursor: {
        QPolygonF arrow;
        arrow << QPointF(c.x() - s, c.y() - s * 1.4) << QPointF(c.x() - s, c.y() + s)
              << QPointF(c.x() - s * 0.3, c.y() + s * 0.3) << QPointF(c.x() + s * 0.8, c.y() + s * 0.3);
        p.drawPolygon(arrow);
        break;
    }
    case Glyph::point:
        p.drawLine(QPointF(c.x() - s, c.y()), QPointF(c.x() + s, c.y()));
        p.drawLine(QPointF(c.x(), c.y() - s), QPointF(c.x(), c.y() + s));
        break;
    case Glyph::rect:
        p.drawRect(QRectF(c.x() - s, c.y() - s * 0.8, 2 * s, 1.6 * s));
        break;
    case Glyph::maxMin:
        p.setPen(QPen(m_active ? QColor(0xFF, 0x2D, 0x2D) : QColor(200, 200, 200), 2));
        p.drawLine(QPointF(c.x() - s * 1.4, c.y() - s * 0.6), QPointF(c.x() - s * 0.2, c.y() - s * 0.6));
        p.drawLine(QPointF(c.x() - s * 0.8, c.y() - s * 1.2), QPointF(c.x() - s * 0.8, c.y()));
        p.setPen(QPen(m_active ? QColor(0x2D, 0x7D, 0xFF) : QColor(200, 200, 200), 2));
        p.drawLine(QPointF(c.x() + s * 0.2, c.y() + s * 0.6), QPointF(c.x() + s * 1.4, c.y() + s * 0.6));
        if (m_hover) {
            p.setPen(QPen(Qt::white, 1));
            p.drawRoundedRect(r, 4, 4);
        }
        break;
    }
}

QALImageInfraredCard::QALImageInfraredCard(QWidget* form, QALDataImageV1* record,
                                           std::function<void()> onGlobalShown, QWidget* parent)
    : QWidget(parent), m_record(record), m_form(form)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);
    auto* tools = new QWidget;
    tools->setFixedHeight(48);
    auto* row = new QHBoxLayout(tools);
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(16);
    using G = QALInfraredToolButton::Glyph;
    m_buttons[0] = new QALInfraredToolButton(G::cursor, 40, QStringLiteral("光标"));
    m_buttons[1] = new QALInfraredToolButton(G::point, 40, QStringLiteral("点"));
    m_buttons[2] = new QALInfraredToolButton(G::rect, 40, QStringLiteral("区域"));
    m_buttons[3] = new QALInfraredToolButton(G::maxMin, 32, QStringLiteral("最大值&最小值"));
    for (auto* b : m_buttons)
        row->addWidget(b);
    row->addStretch(1);
    column->addWidget(tools);
    if (form)
        column->addWidget(form);
    column->addStretch(1);

    if (!record)
        return;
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
    refresh();
}

void QALImageInfraredCard::refresh()
{
    if (!m_record)
        return;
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
    m_emissivity = new QALTextRowLine(QStringLiteral("发射率"), 2, 160, 0, emissivityText(), true);
    m_ambient = new QALTextRowLine(QStringLiteral("环境温度"), 2, 160, 0, ambientText(), true);
    for (QALTextRowLine* row : {m_emissivity, m_ambient})
        row->setFixedHeight(rowHeight);
    column->addWidget(m_emissivity);
    column->addSpacing(gap);
    column->addWidget(m_ambient);
    QALConfig::temperatureUnit().watch(this, [this](const auto&) { m_ambient->setValue(ambientText()); });
}

void QALImageV1InfraredTestData::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    qal_card::layoutInfoRows(this);
}

QString QALImageV1InfraredTestData::emissivityText() const
{
    return m_record ? QString::number(m_record->uvcEmissivity(), 'f', 2) : QString();
}

QString QALImageV1InfraredTestData::ambientText() const
{
    return m_record ? QALScenarioTypeConvert::displayTemper(QALConfig::temperatureUnit()(),
                                                            m_record->uvcAmbientTemperature())
                    : QString();
}
