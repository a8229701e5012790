#pragma once

#include "app/app_export.h"

#include <QWidget>

// The running header: the header text of the settings in one line at the
// bottom right, elided when it is wider than the page.
class APP_EXPORT QALReportHeader : public QWidget {
    Q_OBJECT
public:
    explicit QALReportHeader(QWidget* parent = nullptr);

    static constexpr int kHeight = 56;
    // The text as drawn in `width` px.
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};
