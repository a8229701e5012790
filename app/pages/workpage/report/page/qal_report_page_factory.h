#pragma once

#include "app/app_export.h"
#include "pages/workpage/report/page/qal_report_page_plan.h"

#include <QWidget>

#include <functional>
#include <memory>

class QALBaseData;

// What a page builder gets: the page and, for detail pages, its record.
struct QALReportPageContext {
    QALReportPageSpec spec;
    std::shared_ptr<QALBaseData> record;
    bool firstGeneration = false;
};

// Builds the body of each page kind. Every kind starts with a plain
// placeholder; the page views register their builder at start-up.
class APP_EXPORT QALReportPageFactory {
public:
    using Builder = std::function<QWidget*(const QALReportPageContext&)>;

    static void setBuilder(QALReportPageKind kind, Builder builder);
    // Back to the placeholder (tests).
    static void resetBuilders();
    // The page body; never null.
    static QWidget* build(const QALReportPageContext& context);
    // The title a placeholder shows for the page.
    static QString placeholderTitle(const QALReportPageContext& context);
};

// A white page body with its title, for page kinds not yet built.
class APP_EXPORT QALPlaceholderPage : public QWidget {
    Q_OBJECT
public:
    explicit QALPlaceholderPage(const QString& title, QWidget* parent = nullptr);
    QString title() const { return m_title; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_title;
};
