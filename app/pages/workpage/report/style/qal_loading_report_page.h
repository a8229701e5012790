#pragma once

#include "app/app_export.h"

#include <QWidget>

// The blank body shown while the report moves to a record.
class APP_EXPORT QALLoadingReportPage : public QWidget {
    Q_OBJECT
public:
    explicit QALLoadingReportPage(QWidget* parent = nullptr);
};
