#pragma once

#include "app/app_export.h"
#include "pdf/qal_word.h"

class QALDataImageV0;

// What a first-generation report is built from: the selected records of the
// base, power and gas scenes in report order, the gas totals (the loss as
// stored) and the footer logo.
struct QALWordSourceV0 {
    QList<QALDataImageV0*> base, power, gas;
    QALWordGasTotals gasTotals;
    QByteArray footerData;
    QList<std::shared_ptr<QObject>> hold;
};

// The first-generation report builder. It keeps the operation names of the
// second-generation builder and differs where the records differ.
class APP_EXPORT QALWordV0 {
public:
    QALWordV0() = delete;

    static void saveToDocx();

    using SourceProvider = std::function<QALWordSourceV0()>;
    static void setSourceProvider(SourceProvider provider);
    static QALWordSourceV0 currentSource();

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
