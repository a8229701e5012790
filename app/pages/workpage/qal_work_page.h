#pragma once

#include "app/app_export.h"
#include "utils/qal_observable.h"

#include <QWidget>

class QHBoxLayout;

// The work page: the data list panel (or its collapsed bar), the report and
// the vertical sliding bar, side by side.
class APP_EXPORT QALWorkPage : public QWidget {
    Q_OBJECT
public:
    explicit QALWorkPage(QWidget* parent = nullptr) : QALWorkPage(false, parent) {}

    QWidget* dataSlot() const { return m_dataSlot; }
    QWidget* reportPage() const { return m_report; }
    QWidget* slidingBar() const { return m_slidingBar; }

protected:
    QALWorkPage(bool firstGeneration, QWidget* parent);

private:
    void rebuildDataSlot(bool collapsed);
    QWidget* makeDataPanel();
    QWidget* makeCollapsedBar();

    bool m_firstGeneration;
    QHBoxLayout* m_row = nullptr;
    QWidget* m_dataSlot = nullptr;
    QWidget* m_report = nullptr;
    QWidget* m_slidingBar = nullptr;
};

class APP_EXPORT QALWorkPageV0 : public QALWorkPage {
    Q_OBJECT
public:
    explicit QALWorkPageV0(QWidget* parent = nullptr) : QALWorkPage(true, parent) {}
};
