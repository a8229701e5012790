#include "pages/workpage/report/card/qal_sound_max_db_select_box.h"

#include "devices/imager/data/qal_data_image_v1.h"
#include "devices/imager/painter/qal_acoustic_overlay_model.h"
#include "utils/widget/qal_select_scroll_box.h"

#include <QEvent>
#include <QHBoxLayout>

#include <algorithm>

QALSoundMaxDbSelectBox::QALSoundMaxDbSelectBox(double width, double height, QALDataImageV1* record, QWidget* parent)
    : QWidget(parent), m_record(record)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    // On the report page: the list is drawn at the page's scale and as tall
    // as its few rows.
    m_box = new QALSelectScrollBox(width, QStringLiteral("1"), {}, [this](int i, const QString&) { choose(i); },
                                   true, false);
    m_box->setFixedHeight(int(height));
    row->addWidget(m_box);
    if (record) {
        const auto again = [this](const auto&) { rebuild(); };
        record->forEachChosenPeakInput([&](auto& field) { m_watch.push_back(field.watch(again)); });
    }
    rebuild();
}

QALSoundMaxDbSelectBox::~QALSoundMaxDbSelectBox() = default;

void QALSoundMaxDbSelectBox::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // The card gives this box its share of the row; the width asked for when
    // built is only a first guess, and a wider box would be cut at the
    // card's edge, arrow and all.
    m_box->setFixedWidth(width());
}

QStringList QALSoundMaxDbSelectBox::items(const QALDataImageV1& record)
{
    QStringList out;
    const int k = int(qal_overlay::reportedPeaks(record).size());
    for (int i = 1; i <= k; ++i)
        out << QString::number(i);
    return out;
}

QString QALSoundMaxDbSelectBox::currentText(const QALDataImageV1& record)
{
    const int k = int(qal_overlay::reportedPeaks(record).size());
    return QString::number(std::clamp(record.selectedPointIndex(), 1, std::max(1, k)));
}

void QALSoundMaxDbSelectBox::choose(int index)
{
    if (m_record && index >= 0)
        m_record->selectedPointIndex.set(index + 1);
}

void QALSoundMaxDbSelectBox::rebuild()
{
    const QStringList list = m_record ? items(*m_record) : QStringList{};
    m_hasItems = !list.isEmpty();
    applyShown();
    if (list.isEmpty())
        return;
    m_box->setItems(list);
    m_box->setValue(currentText(*m_record));
}

void QALSoundMaxDbSelectBox::applyShown()
{
    // A box without a parent yet is never shown as a window of its own.
    if (parentWidget())
        setVisible(m_hasItems);
}

bool QALSoundMaxDbSelectBox::event(QEvent* e)
{
    if (e->type() == QEvent::ParentChange)
        applyShown();
    return QWidget::event(e);
}
