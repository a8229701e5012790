#pragma once

#include "app/app_export.h"
#include "pdf/qal_word_info.h"

#include <QList>
#include <QStringList>

#include <memory>

// The four shared styles of the overview tables and the table body made of
// them. Each style is made once and shared by every cell, so nothing may
// change them.
class APP_EXPORT QALWordStyles {
public:
    static const std::shared_ptr<const Style>& headTextStyle();
    static const std::shared_ptr<const Style>& dataTextStyle();
    static const std::shared_ptr<const CellStyle>& headCellStyle();
    static const std::shared_ptr<const CellStyle>& dataCellStyle();

    // A head row of `heads`, then one row per entry of `rows`.
    static QList<Row> overViewTableData(const QStringList& heads, const QList<QStringList>& rows);
};
