#pragma once

#include "app/app_export.h"
#include "pdf/qal_word.h"

class QALDataImageV0;

// The selected records a first-generation report is built from; only the
// base, power and gas scenes have pages (the loss is as stored).
using QALWordSourceV0 = QALReportSelection<QALDataImageV0>;

// The first-generation report builder. It keeps the operation names of the
// second-generation builder and differs where the records differ.
class APP_EXPORT QALWordV0 {
public:
    QALWordV0() = delete;

    static void saveToDocx(const QALExportJobV0& job);

    static const std::shared_ptr<const Style>& headTextStyle();
    static const std::shared_ptr<const Style>& dataTextStyle();
    static const std::shared_ptr<const CellStyle>& headCellStyle();
    static const std::shared_ptr<const CellStyle>& dataCellStyle();
    static QList<Row> getOverViewTableData(const QStringList& heads, const QList<QStringList>& rows);
    static QList<Image> getImageList(const QALDataImageV0& record);
    static QString getScriptPath(const QString& name);

    static QalWordInfo buildModel(const QALWordSourceV0& source, const QALWordLogo& logo, const QString& exportFilePath);
    static QALWordGasTotals gasTotalsOf(const QList<QALDataImageV0*>& gas);
};
