/*
 * Forwards edits of a comparison row's three texts to a marking callback and converts the row to
 * and from JSON. The constructor puts one handler on all three; setOwner later supplies the
 * callback it runs. A row built by fromJson has no callback yet, so filling it marks nothing.
 */
#include "devices/imager/data/ir/qal_data_infrared_item.h"

#include "devices/imager/data/ir/qal_infrared_json.h"
#include "devices/imager/data/qal_data_image_v1.h"
#include "utils/qal_json.h"

#include <utility>

QALDataInfraredItem::QALDataInfraredItem()
{
    auto changed = [this](const QString&) {
        // The flag stays true after the record is destroyed while the QPointer turns null, which
        // silences the callback; a row given a callback without a record still runs it.
        if (m_markModified && (!m_hasRecordOwner || m_owner))
            m_markModified();
    };
    m_watchTarget = targetTemperature.watch(changed);
    m_watchTemperature = temperature.watch(changed);
    m_watchMark = mark.watch(changed);
}

void QALDataInfraredItem::setOwner(QALDataImageV1* owner, std::function<void()> markModified)
{
    m_owner = owner;
    m_hasRecordOwner = owner != nullptr;
    m_markModified = std::move(markModified);
}

QALDataImageV1* QALDataInfraredItem::dataImageV1() const { return m_owner.data(); }

QALJson QALDataInfraredItem::toJson() const
{
    QALJson j = QALJson::object();
    j["targetTemperature"] = targetTemperature().toStdString();
    j["temperature"] = temperature().toStdString();
    j["mark"] = mark().toStdString();
    return j;
}

std::shared_ptr<QALDataInfraredItem> QALDataInfraredItem::fromJson(const QALJson& json)
{
    using namespace qal_infrared_json;
    requireObject(json, "a table row");
    auto item = std::make_shared<QALDataInfraredItem>();
    item->targetTemperature.set(text(json, "targetTemperature"));
    item->temperature.set(text(json, "temperature"));
    item->mark.set(text(json, "mark"));
    return item;
}
