/*
 * Turns a record's reported peaks into numbered level labels and paints them, with the focus ring
 * beneath them in focus mode. The static labels() measures and places the boxes, and the static
 * paintLayer() calls it again on each paint, so the drawing follows the record and the layer size
 * without a stored layout. The widget adds only the subscriptions that ask for a repaint and a
 * paintEvent() that hands its own rectangle to paintLayer(). Both steps must use the same fonts
 * and paddings, or the text no longer fits its box.
 */
#include "devices/imager/painter/qal_max_spl_widget.h"

#include "cfg/qal_config.h"
#include "devices/imager/data/qal_data_image_v1.h"
#include "devices/imager/painter/qal_acoustic_overlay_model.h"
#include "devices/imager/painter/qal_focus_box_widget.h"
#include "utils/qal_logger.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace {

QFont labelFont(int px)
{
    QFont f;
    f.setPixelSize(px);
    return f;
}

// kIndent equals kBadge + kGap (16 + 8 = 24), so the leak line starts right under the level text.
// Change them together.
constexpr double kPadX = 8, kPadY = 6, kBadge = 16, kGap = 8, kIndent = 24;

} // namespace

QALMaxSPLWidget::QALMaxSPLWidget(double width, double height, QALDataImageV1* record, QWidget* parent)
    : QWidget(parent), m_record(record)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    if (width > 0 && height > 0)
        resize(int(width), int(height));
    if (!record)
        return;
    // The parameter is generic because the watched fields hold different types; only the fact of a
    // change matters.
    const auto repaint = [this](const auto&) { update(); };
    record->forEachPeakRuleInput([&](auto& field) { m_watch.push_back(field.watch(repaint)); });
    m_watch.push_back(record->doaLeakageList.watch(repaint));
    m_watch.push_back(record->scenarioMode.watch(repaint));
    m_watch.push_back(record->gasType.watch(repaint));
    QALConfig::gasLeakageUnit().watch(this, repaint);
}

QALMaxSPLWidget::~QALMaxSPLWidget() = default;

QList<QALPeakLabel> QALMaxSPLWidget::labels(const QALDataImageV1& r, double W, double H)
{
    const QList<int> shown = r.reportedPeakIndices();
    QALLoggerManager::debug(QStringLiteral("峰值数量 %1 泄漏数量 %2 点数上限 %3")
                                .arg(r.doaPeaksList().size())
                                .arg(r.doaLeakageList().size())
                                .arg(qal_overlay::pointLimit(r)));
    const bool gas = r.scenarioMode() == QALScenarioSceneModeType::gas;
    const QFontMetricsF big(labelFont(14)), small(labelFont(10));
    QList<QALPeakLabel> out;
    for (int n = 0; n < shown.size(); ++n) {
        // The printed number is the place in the reported list, while i addresses the full peak
        // and leakage lists. With shown = {4, 1}, peak 4 is labelled 1 and peak 1 is labelled 2.
        const int i = shown[n];
        const fpoint2d& peak = r.doaPeaksList()[i];
        QALPeakLabel label;
        label.number = n + 1;
        label.levelText = qal_overlay::levelText(QALDataImageV1::peakLevel(peak.value));
        double w = kBadge + kGap + big.horizontalAdvance(label.levelText);
        double h = std::max(kBadge, big.height());
        if (gas) {
            label.leakText = qal_overlay::leakLine(r.doaLeakageList(), i, r.gasType(), QALConfig::gasLeakageUnit().get());
            w = std::max(w, kIndent + small.horizontalAdvance(label.leakText));
            h += small.height();
        }
        label.box = qal_overlay::labelRect(W, H, peak.row, peak.col,
                                           QSizeF(std::ceil(w + 2 * kPadX), std::ceil(h + 2 * kPadY)));
        out.append(label);
    }
    return out;
}

QList<QALPeakLabel> QALMaxSPLWidget::labels() const
{
    return m_record ? labels(*m_record, width(), height()) : QList<QALPeakLabel>{};
}

void QALMaxSPLWidget::paintLayer(QPainter& p, const QRectF& rect, const QALDataImageV1& r)
{
    p.save();
    p.translate(rect.topLeft());
    p.setRenderHint(QPainter::Antialiasing);
    if (r.focusMode()) {
        p.save();
        // Stretches the ring sideways about the vertical centre line: in a layer 200 wide, x = 150
        // moves to 155 and x = 100 stays. The inner save and restore keep the labels out of this
        // stretch.
        p.translate(rect.width() / 2, 0);
        p.scale(1.1, 1.0);
        p.translate(-rect.width() / 2, 0);
        QALFocusBoxWidget::paintFocus(p, QRectF(QPointF(0, 0), rect.size()), Qt::transparent, Qt::white, 2,
                                      qal_overlay::focusRingRadius(r.focusWindowRadius(), rect.height()));
        p.restore();
    }
    const QFont big = labelFont(14), small = labelFont(10);
    const QFontMetricsF bigM(big);
    for (const QALPeakLabel& l : labels(r, rect.width(), rect.height())) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 0xB3));
        p.drawRoundedRect(l.box, 4, 4);
        const double lineH = std::max(kBadge, bigM.height());
        const QRectF badge(l.box.left() + kPadX, l.box.top() + kPadY + (lineH - kBadge) / 2, kBadge, kBadge);
        p.setBrush(Qt::white);
        p.drawRoundedRect(badge, 8, 8);
        p.setFont(big);
        p.setPen(Qt::black);
        p.drawText(badge, Qt::AlignCenter, QString::number(l.number));
        p.setPen(Qt::white);
        // This rectangle reaches past the box on the right, which does no harm: the text is left
        // aligned and the box was measured to hold it.
        p.drawText(QRectF(badge.right() + kGap, l.box.top() + kPadY, l.box.width(), lineH),
                   Qt::AlignLeft | Qt::AlignVCenter, l.levelText);
        if (!l.leakText.isEmpty()) {
            p.setFont(small);
            p.drawText(QRectF(l.box.left() + kPadX + kIndent, l.box.top() + kPadY + lineH, l.box.width(),
                              l.box.height()),
                       Qt::AlignLeft | Qt::AlignTop, l.leakText);
        }
    }
    p.restore();
}

void QALMaxSPLWidget::paintEvent(QPaintEvent*)
{
    if (!m_record)
        return;
    QPainter p(this);
    p.setClipRect(rect());
    paintLayer(p, rect(), *m_record);
}
