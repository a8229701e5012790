#pragma once

#include "app/app_export.h"
#include "cfg/qal_common_type.h"

#include <QList>
#include <QString>

// What a page of the report shows.
enum class QALReportPageKind { cover, contents, acoustics, infrared, valve, acousticsV0 };

// One view item of the data centre as the plan needs it.
struct QALReportPageItem {
    QALDisplayType displayType = QALDisplayType::none;
    QALScenarioSceneModeType scene = QALScenarioSceneModeType::base;
    // The record's position among the selected records of its scene, from 1.
    int pageNum = 1;
    QString key;
};

// One page of the report list.
struct QALReportPageSpec {
    QALReportPageKind kind = QALReportPageKind::cover;
    // 0-based index in the list (the footer shows index + 1).
    int index = 0;
    // Contents page number (contents pages) or view item (detail pages); -1 otherwise.
    int contentsIndex = -1;
    int viewIndex = -1;
    int pageNum = 0;
    QString key;

    bool operator==(const QALReportPageSpec&) const = default;
};

// The whole page list computed from one snapshot of the contents count and
// the view items, so that no page is ever built from a count of another
// moment.
class APP_EXPORT QALReportPagePlan {
public:
    QALReportPagePlan() = default;
    QALReportPagePlan(int contentsCount, const QList<QALReportPageItem>& items, bool firstGeneration);

    // 1 with no contents page, otherwise contents + view items + 1.
    int pageCount() const { return int(m_pages.size()); }
    const QList<QALReportPageSpec>& pages() const { return m_pages; }
    const QALReportPageSpec& page(int index) const { return m_pages.at(index); }

    static constexpr int kPageWidth = 1470;
    static constexpr int kPageHeight = 2079;

private:
    QList<QALReportPageSpec> m_pages;
};
