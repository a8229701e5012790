#pragma once

#include "app/app_export.h"

#include <QWidget>

class QALReportPageListWiget;
class QALReportToolBar;
class QALZoomWiget;

// The report work area: the tool bar, a 2 px gap and the zoom area holding
// the page list, on the workspace's grey ground.
class APP_EXPORT QALReportPage : public QWidget {
    Q_OBJECT
public:
    explicit QALReportPage(QWidget* parent = nullptr) : QALReportPage(false, parent) {}

    QALReportToolBar* toolBar() const { return m_toolBar; }
    QALZoomWiget* zoomArea() const { return m_zoom; }
    QALReportPageListWiget* pageList() const { return m_list; }

protected:
    QALReportPage(bool firstGeneration, QWidget* parent);

private:
    QALReportToolBar* m_toolBar = nullptr;
    QALZoomWiget* m_zoom = nullptr;
    QALReportPageListWiget* m_list = nullptr;
};

class APP_EXPORT QALReportPageV0 : public QALReportPage {
    Q_OBJECT
public:
    explicit QALReportPageV0(QWidget* parent = nullptr) : QALReportPage(true, parent) {}
};
