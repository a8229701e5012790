#pragma once

#include "cfg/qal_common_type.h"

#include <QString>

// What a first-generation record needs of its data centre when its selection
// flag changes. The first-generation data controller registers itself as a
// service of this type; without one the record's selection stays local.
class IQALDataSelectionV0 {
public:
    virtual ~IQALDataSelectionV0() = default;
    // Adds `key` to (or removes it from) the selected keys of `scene` and
    // rebuilds the contents pages.
    virtual void updateContentDataList(QALScenarioSceneModeType scene, const QString& key, bool selected) = 0;
    // Keys in the six scene lists of the selected records.
    virtual int selectedDataListLength() const = 0;
    // Imported first-generation records.
    virtual int importedDataCount() const = 0;
    virtual void setAllSelected(bool allSelected) = 0;
};
