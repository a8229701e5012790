/*
 * Cuts the selected records, scene by scene, into blocks that fill pages of kContentsPageRows
 * rows. The used count tracks the rows taken on the open page, and start runs on across scenes, so
 * each block's startIndex points into one list ordered by scene.
 */
#include "data/qal_contents_info.h"

#include <algorithm>

QList<QALContentsPage> qalPaginateContents(const std::array<int, 6>& countPerScene, int gasTotalsRows)
{
    const int totalsRows = std::max(1, gasTotalsRows);
    QList<QALContentsPage> pages;
    QALContentsPage page;
    int used = 0;
    int start = 0;
    for (int s = 0; s < 6; ++s) {
        const int n = countPerScene[size_t(s)];
        const auto scene = QALScenarioSceneModeType(s);
        const bool gas = scene == QALScenarioSceneModeType::gas;
        int done = 0;
        while (done < n) {
            // The totals rows must fit beside the last gas rows; when they do
            // not, the last record moves to the next page with them.
            const int fitWithPlainHead = kContentsPageRows - kContentsBlockHead - used;
            const int head =
                gas && n - done <= fitWithPlainHead ? kContentsBlockHead + totalsRows : kContentsBlockHead;
            if (kContentsPageRows - used < head) {
                pages.append(page);
                page.clear();
                used = 0;
                continue;
            }
            // This can be 0: with 31 rows used, a plain head of 3 takes the rest and the block
            // only closes the page. 31 gas records on an empty page give 30 rows, then 1 on the
            // next page beside the totals.
            const int rows = std::min(n - done, kContentsPageRows - used - head);
            page.append({scene, start, rows});
            done += rows;
            start += rows;
            used += rows + kContentsBlockHead + (gas && done == n ? totalsRows : 0);
            if (used >= kContentsPageRows) {
                pages.append(page);
                page.clear();
                used = 0;
            }
        }
    }
    if (!page.isEmpty())
        pages.append(page);
    return pages;
}
