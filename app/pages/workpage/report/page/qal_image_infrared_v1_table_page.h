#pragma once

#include "app/app_export.h"
#include "cfg/qal_common_type.h"
#include "devices/imager/data/ir/qal_data_infrared_image_v1.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

class QALDataImageV1;
class QGridLayout;

// The comparison table of an infrared page: per row a target and a reference
// temperature (a named source of the record's infrared data or a typed
// number), their difference and a remark. The rows are the record's items.
class APP_EXPORT QALImageInfraredV1TablePage : public QWidget {
    Q_OBJECT
public:
    using SourceMap = QALDataInfraredImageV1::SourceMap;
    static constexpr int remarkLength = 10;

    QALImageInfraredV1TablePage(QALDataImageV1* record, int tableWidth, int rowHeight = 56,
                                QWidget* parent = nullptr);

    // A source name with its temperature, a number in the display unit, or
    // the text unchanged.
    static QString initStr(const SourceMap& sources, const QString& text, QALScenarioIRTempUnitType unit);
    // Target minus temperature in the display unit; empty unless both are known.
    static QString diffTemp(const SourceMap& sources, const QString& target, const QString& temperature,
                            QALScenarioIRTempUnitType unit);
    // What a typed number in `unit` is stored as: Celsius, shortest text with a point.
    static QString typedText(std::optional<double> typed, QALScenarioIRTempUnitType unit);

    // Rebuilds now rather than on the next turn of the event loop.
    void rebuildNow();
    QString cellText(int row, int column) const;

private:
    void scheduleRebuild();

    QPointer<QALDataImageV1> m_record;
    int m_width;
    int m_rowHeight;
    QGridLayout* m_grid = nullptr;
    // The sources the rows were built from.
    SourceMap m_shown;
    bool m_pending = false;
};
