#pragma once

#include "app/app_export.h"
#include "utils/qal_json_fwd.h"
#include "utils/qal_observable.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class QALDataImageV1;

// One row of the infrared comparison table. `targetTemperature` and
// `temperature` hold a source name of the part's sourceMap or a number typed
// by the user; `mark` is free text. Any change of the three marks the owning
// record as modified.
class APP_EXPORT QALDataInfraredItem {
public:
    QALDataInfraredItem();
    QALDataInfraredItem(const QALDataInfraredItem&) = delete;
    QALDataInfraredItem& operator=(const QALDataInfraredItem&) = delete;

    Observable<QString> targetTemperature;
    Observable<QString> temperature;
    Observable<QString> mark;

    // The record the row belongs to; null when unset, when the record dropped
    // the row or when the record is gone (a view may outlive both).
    QALDataImageV1* dataImageV1() const;
    // `markModified` runs on every change of the three texts; an unset one
    // marks nothing. With an `owner` it runs only while that record lives.
    void setOwner(QALDataImageV1* owner, std::function<void()> markModified);

    // {"targetTemperature","temperature","mark"} in that order.
    QALJson toJson() const;
    // Strict: a member that is not a text throws std::runtime_error.
    static std::shared_ptr<QALDataInfraredItem> fromJson(const QALJson& json);

private:
    QPointer<QALDataImageV1> m_owner;
    bool m_hasRecordOwner = false;
    std::function<void()> m_markModified;
    QALSubscription m_watchTarget, m_watchTemperature, m_watchMark;
};
