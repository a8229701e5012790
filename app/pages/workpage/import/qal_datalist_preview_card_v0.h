/*
 * Passes true to the shared preview card's constructor, so a first-generation card needs just the
 * record and a parent.
 */
#pragma once

#include "pages/workpage/import/qal_datalist_preview_card.h"

// The preview card of a first-generation measurement.
class APP_EXPORT QALDataListPreviewCardV0 : public QALDataListPreviewCard {
    Q_OBJECT
public:
    explicit QALDataListPreviewCardV0(std::shared_ptr<QALBaseData> record, QWidget* parent = nullptr)
        : QALDataListPreviewCard(true, std::move(record), parent)
    {
    }
};
