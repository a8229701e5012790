#include "network_device/qal_photo_card_style.h"

#include "network_device/qal_network_controller.h"
#include "utils/widget/qal_datetime_range_picker.h"
#include "utils/button/qal_icon_button.h"
#include "utils/modal_window/qal_modal_win_widget.h"
#include "utils/theme/qal_theme.h"
#include "utils/widget/qal_text.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

const QString QALPhotoCardStyle::pickerGroupKey = QStringLiteral("QALDateTimeRangePicker");

namespace {
constexpr int kPhotoStrip = 40;

// The title; a tap on it goes back. It names the device's album, which is
// data and not looked up for translation.
class TitleText : public QALText {
public:
    TitleText(const QString& text, std::function<void()> onTap, QWidget* parent) :
        QALText(text, false, QALText::textStyle24w400(), Qt::AlignLeft | Qt::AlignVCenter, 1, parent),
        m_onTap(std::move(onTap))
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        if (e->button() == Qt::LeftButton && rect().contains(e->pos()) && m_onTap)
            m_onTap();
    }

private:
    std::function<void()> m_onTap;
};
} // namespace

QALPhotoCardStyle::QALPhotoCardStyle(QWidget* body, const QString& title, std::function<void()> goBack,
                                     QALNetworkController* controller, QWidget* parent) :
    QWidget(parent),
    m_controller(controller ? controller : QALNetworkController::to()), m_album(m_controller->currentAlbum),
    m_body(body)
{
    setObjectName(QStringLiteral("QALPhotoCardStyle"));
    m_body->setParent(this);
    m_title = new TitleText(title, std::move(goBack), this);
    m_title->setObjectName(QStringLiteral("photoTitle"));
    struct IconSpec {
        const char* image;
        const char* tooltip;
        std::function<void()> tap;
    };
    const IconSpec icons[5] = {
        {"images/uncheckedBoxWhite.png", "全选/全不选", [this] { m_controller->updatePhotoSelected(); }},
        {"images/date_time_picker.png", "时间筛选", [this] { _showDateTimePicker(); }},
        {"images/time_cancel_date_filter.png", "取消时间筛选", [this] { cancelDateFiler(); }},
        {"images/time_order.png", "顺时序", [this] { sort(true); }},
        {"images/time_reverse_order.png", "逆时序", [this] { sort(false); }},
    };
    for (int i = 0; i < 5; ++i) {
        const QString image = QString::fromUtf8(icons[i].image);
        m_icons[i] = new QALIconButton(icons[i].tap, image, image, QString::fromUtf8(icons[i].tooltip), 16, 16, QColor(),
                                       {}, this);
    }
    m_icons[0]->setObjectName(QStringLiteral("photoSelectAll"));
    if (m_album)
        m_listWatch = m_album->showPhotos.watch([this](const QList<QALPhotoEntityPtr>&) { watchPhotos(); });
    watchPhotos();
}

bool QALPhotoCardStyle::showsAllSelected() const { return m_controller->isPhotoSelectedAll(); }

void QALPhotoCardStyle::watchPhotos()
{
    m_watches.clear();
    if (m_album)
        for (const QALPhotoEntityPtr& p : m_album->showPhotos.get())
            m_watches.push_back(p->isSelected.watch([this](const bool&) { refresh(); }));
    refresh();
}

void QALPhotoCardStyle::refresh()
{
    const QString image = showsAllSelected() ? QStringLiteral("images/checkedBox.png")
                                             : QStringLiteral("images/uncheckedBoxWhite.png");
    m_icons[0]->setImages(image, image);
}

void QALPhotoCardStyle::_showDateTimePicker()
{
    auto handle = std::make_shared<QALOverlayHandle>();
    const auto close = [handle] { handle->close(); };
    QALDateTimeRangePicker::Params params;
    params.width = 904;
    params.onClose = close;
    QPointer<QALPhotoCardStyle> self(this);
    QALNetworkController* controller = m_controller;
    params.onConfirm = [self, controller](const QDateTime& sd, const QDateTime& ed, const QDateTime& st,
                                          const QDateTime& et) {
        if (self) {
            self->confirm(sd, ed, st, et);
            return;
        }
        controller->filterStartDate.set(sd);
        controller->filterEndDate.set(ed);
        controller->filterStartTime.set(st);
        controller->filterEndTime.set(et);
    };
    params.startDate = m_controller->filterStartDate.get();
    params.endDate = m_controller->filterEndDate.get();
    params.startTime = m_controller->filterStartTime.get();
    params.endTime = m_controller->filterEndTime.get();
    auto* picker = new QALDateTimeRangePicker(params);
    auto* window = new QALModalWinWidget(650, 904, 48, close, QStringLiteral("选择日期时间"), picker, false);
    QALOverlayOptions o;
    o.backdrop = QColor(0xCC, 0xCC, 0xCC);
    o.showMs = 200;
    o.hideMs = 0;
    o.placement = window->property("qalPlacesItself").toBool() ? QALOverlayOptions::Placement::manual
                                                               : QALOverlayOptions::Placement::centred;
    QALOverlay::removeGroup(pickerGroupKey, false);
    *handle = QALOverlay::show(pickerGroupKey, window, o);
}

void QALPhotoCardStyle::confirm(const QDateTime& startDate, const QDateTime& endDate, const QDateTime& startTime,
                                const QDateTime& endTime)
{
    m_controller->filterStartDate.set(startDate);
    m_controller->filterEndDate.set(endDate);
    m_controller->filterStartTime.set(startTime);
    m_controller->filterEndTime.set(endTime);
    okFunc();
}

void QALPhotoCardStyle::okFunc()
{
    if (m_controller->currentAlbum)
        m_controller->currentAlbum->updateFilterWithTime(*m_controller);
}

void QALPhotoCardStyle::cancelDateFiler()
{
    if (m_controller->currentAlbum)
        m_controller->currentAlbum->cancelFilterWithTime();
}

void QALPhotoCardStyle::sort(bool ascending)
{
    if (!m_controller->currentAlbum)
        return;
    m_controller->currentAlbum->isAscending.set(ascending);
    m_controller->currentAlbum->updateSort();
}

void QALPhotoCardStyle::resizeEvent(QResizeEvent*)
{
    const int margin = qRound(width() * 0.02);
    int x = width() - margin;
    for (int i = 4; i >= 0; --i) {
        x -= 16;
        m_icons[i]->setGeometry(x, (kPhotoStrip - 16) / 2, 16, 16);
        x -= margin;
    }
    m_title->setGeometry(margin, 0, qMax(0, x - margin), kPhotoStrip);
    m_body->setGeometry(0, kPhotoStrip, width(), qMax(0, height() - kPhotoStrip));
}

void QALPhotoCardStyle::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()), 8, 8);
    p.fillPath(card, Qt::white);
    QPainterPath strip;
    strip.addRoundedRect(QRectF(0, 0, width(), kPhotoStrip + 8), 8, 8);
    QPainterPath below;
    below.addRect(QRectF(0, kPhotoStrip, width(), 8));
    p.fillPath(strip.subtracted(below), QALColors::band);
    p.setPen(QPen(QALColors::border, 1));
    p.drawPath(card);
}
