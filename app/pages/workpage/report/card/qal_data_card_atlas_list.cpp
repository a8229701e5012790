/*
 * Builds the column of chart and photo tiles for one record and rebuilds it when a watched field
 * changes. A delete icon only clears its flag; the record's watch then leads through
 * scheduleBuild() to build(), which discards every tile and starts again from a fresh state(). The
 * base constructor does not call build(), since chart() and addTile() are pure virtual there; the
 * derived template's constructor does.
 */
#include "pages/workpage/report/card/qal_data_card_atlas_list.h"

#include "devices/imager/data/qal_data_image_v1.h"
#include "devices/imager/data/v0/qal_data_image_v0.h"
#include "pages/workpage/report/card/qal_markform.h"
#include "utils/theme/qal_assets.h"
#include "utils/tooltip/qal_tooltip.h"
#include "utils/widget/qal_tap_control.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

// The 28 px trash icon, darker while the pointer is over it.
class DeleteIcon : public QALTapControl<QWidget> {
public:
    DeleteIcon(std::function<void()> onTap, QWidget* parent) : QALTapControl(parent), m_onTap(std::move(onTap))
    {
        setFixedSize(28, 28);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        QALTooltip::attach(this, QStringLiteral("删除"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const QString name = m_hover ? QStringLiteral("images/trash_on.png") : QStringLiteral("images/trash.png");
        p.drawPixmap(0, 0, QALAssets::pixmap(name, size()));
    }
    void enterEvent(QEvent*) override
    {
        m_hover = true;
        update();
    }
    void leaveEvent(QEvent*) override
    {
        m_hover = false;
        update();
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        // A release outside the icon does nothing, so a press can be cancelled by dragging away.
        if (e->button() == Qt::LeftButton && rect().contains(e->pos()) && m_onTap)
            m_onTap();
    }

private:
    std::function<void()> m_onTap;
    bool m_hover = false;
};

} // namespace

QALAtlasCardBox::QALAtlasCardBox(QWidget* content, std::function<void()> onDelete, bool showDelete, int height,
                                 QWidget* parent) :
    QWidget(parent), m_content(content)
{
    setFixedHeight(height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The tile becomes the parent of the content and so deletes it; the pointer must not be null.
    m_content->setParent(this);
    if (showDelete) {
        m_delete = new DeleteIcon(std::move(onDelete), this);
        m_delete->raise();
    }
}

void QALAtlasCardBox::resizeEvent(QResizeEvent*)
{
    // The 1 px inset keeps the painted border visible, and the mask radius of 7 is the border's 8
    // less that pixel.
    m_content->setGeometry(rect().adjusted(1, 1, -1, -1));
    QPainterPath clip;
    clip.addRoundedRect(QRectF(m_content->rect()), 7, 7);
    m_content->setMask(QRegion(clip.toFillPolygon().toPolygon()));
    if (m_delete) {
        // In a tile 400 px wide the 28 px icon starts at x = 364, leaving 8 px to the right edge.
        m_delete->move(width() - 8 - m_delete->width(), 8);
        m_delete->raise();
    }
}

void QALAtlasCardBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0xE5, 0xE5, 0xE5), 1));
    p.setBrush(Qt::white);
    // The half-pixel inset centres the 1 px pen on whole pixels, which keeps the line sharp.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
}

QALAtlasImageCardBox::QALAtlasImageCardBox(QALMarkFormWidget* photo, std::function<void()> onDelete,
                                           bool showDelete, int height, QWidget* parent) :
    QALAtlasCardBox(photo, std::move(onDelete), showDelete, height, parent)
{
}

QALAtlasListCardBase::QALAtlasListCardBase(std::unique_ptr<QALAtlasRecord> record, int padding, QWidget* parent) :
    QWidget(parent), m_record(std::move(record))
{
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(padding, padding, padding, padding);
    m_column->setSpacing(20);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_record->watch(this, [this] { scheduleBuild(); });
}

QList<QALAtlasCardBox*> QALAtlasListCardBase::boxes() const
{
    // The closing stretch has no widget, and qobject_cast passes null through, so it is skipped.
    QList<QALAtlasCardBox*> out;
    for (int i = 0; i < m_column->count(); ++i)
        if (auto* b = qobject_cast<QALAtlasCardBox*>(m_column->itemAt(i)->widget()))
            out << b;
    return out;
}

void QALAtlasListCardBase::scheduleBuild()
{
    // A delete icon asks from inside its own click: rebuild afterwards.
    if (m_pending)
        return;
    // Several flags changed in one go, as when a choice is written, lead to a single rebuild. The
    // queued call is tied to this widget and is dropped if the widget is destroyed first.
    m_pending = true;
    QMetaObject::invokeMethod(this, [this] { build(); }, Qt::QueuedConnection);
}

void QALAtlasListCardBase::build()
{
    // Cleared before the work starts, so a change arriving during the build can queue another one.
    m_pending = false;
    while (QLayoutItem* item = m_column->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // deleteLater() acts only once control is back in the event loop, so the old tile is
            // hidden now to keep it from showing among the new ones. Deleting the layout item does
            // not delete its widget.
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    const QALAtlasState state = m_record->state();
    m_tiles = state.listTiles();
    for (int index : m_tiles) {
        if (index == QALAtlasState::addTile) {
            m_column->addWidget(addTile());
            continue;
        }
        // The reference points into the record, not into the tile, so the record must outlive the
        // delete callback.
        Observable<bool>& flag = m_record->flag(index);
        auto remove = [&flag] { flag.set(false); };
        if (index < QALAtlasState::chartCount) {
            m_column->addWidget(new QALAtlasCardBox(chart(index), remove));
        } else {
            // Flag index 4 is photo 1 and index 6 is photo 3, as photoPath() counts from 1.
            const int n = index - QALAtlasState::chartCount + 1;
            m_column->addWidget(new QALAtlasImageCardBox(new QALMarkFormWidget(m_record->photoPath(n)), remove));
        }
    }
    m_column->addStretch(1);
}

// Gives null when the record is null or is not of the class that the generation flag asks for. The
// card has no parent, so the caller must take ownership.
QWidget* qalMakeChartListCard(QALBaseData* record, bool firstGeneration)
{
    if (firstGeneration) {
        auto* r = qobject_cast<QALDataImageV0*>(record);
        return r ? new QALAtlasListCardV0(*r) : nullptr;
    }
    auto* r = qobject_cast<QALDataImageV1*>(record);
    return r ? new QALAtlasListCard(*r) : nullptr;
}
