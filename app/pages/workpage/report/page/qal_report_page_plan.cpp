#include "pages/workpage/report/page/qal_report_page_plan.h"

#include <algorithm>

QALReportPagePlan::QALReportPagePlan(int contentsCount, const QList<QALReportPageItem>& items, bool firstGeneration)
{
    m_pages.append(QALReportPageSpec{});
    // Without contents pages nothing is selected: the cover stands alone.
    if (contentsCount <= 0)
        return;
    for (int c = 0; c < contentsCount; ++c) {
        QALReportPageSpec spec;
        spec.kind = QALReportPageKind::contents;
        spec.index = c + 1;
        spec.contentsIndex = c;
        m_pages.append(spec);
    }
    for (int v = 0; v < items.size(); ++v) {
        const QALReportPageItem& item = items[v];
        QALReportPageSpec spec;
        spec.index = contentsCount + 1 + v;
        spec.viewIndex = v;
        spec.pageNum = std::max(item.pageNum, 1);
        spec.key = item.key;
        if (firstGeneration)
            spec.kind = QALReportPageKind::acousticsV0;
        // An infrared item stays an infrared page whatever the scene: only
        // its valve twin stands in for the acoustic page of a valve scene.
        else if (item.displayType == QALDisplayType::infrared)
            spec.kind = QALReportPageKind::infrared;
        else if (item.displayType == QALDisplayType::valve || item.scene == QALScenarioSceneModeType::valve)
            spec.kind = QALReportPageKind::valve;
        else
            spec.kind = QALReportPageKind::acoustics;
        m_pages.append(spec);
    }
}
