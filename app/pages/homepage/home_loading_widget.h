#pragma once

#include "app/app_export.h"

#include <QWidget>

#include "utils/qal_observable.h"

class QALText;

// The loading screen: an animated indicator over the progress "NN%".
class APP_EXPORT HomeLoadingWidget : public QWidget {
    Q_OBJECT
public:
    explicit HomeLoadingWidget(QWidget* parent = nullptr);
    QString progressText() const;

private:
    QALText* m_text = nullptr;
};
