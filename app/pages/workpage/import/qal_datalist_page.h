#pragma once

#include "app/app_export.h"
#include "utils/qal_observable.h"

#include <QWidget>

#include <memory>

class QALDataListCentre;
class QStackedLayout;

// The data list panel of the work page: the empty import area while nothing
// is imported, else the imported area; it swaps as soon as the imported
// records change.
class APP_EXPORT QALImportedDataListWidget : public QWidget {
    Q_OBJECT
public:
    explicit QALImportedDataListWidget(QWidget* parent = nullptr) : QALImportedDataListWidget(false, parent) {}

    // The area shown now: a QALImportEmptyArea or a QALImportedDataArea.
    QWidget* currentArea() const { return m_area; }
    bool showsImported() const { return m_imported; }

protected:
    QALImportedDataListWidget(bool firstGeneration, QWidget* parent);

private:
    void choose();

    bool m_firstGeneration;
    std::shared_ptr<QALDataListCentre> m_centre;
    QStackedLayout* m_stack = nullptr;
    QWidget* m_area = nullptr;
    bool m_imported = false;
    QALSubscription m_watch;
};
