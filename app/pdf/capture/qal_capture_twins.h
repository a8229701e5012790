#pragma once

// What the capture pages of both device generations do alike, written once
// over the page type (and with it the record type).

#include "pdf/capture/qal_pdf_capture_list.h"
#include "pdf/capture/qal_pdf_capture_page.h"
#include "pdf/capture/qal_pdf_capture_views.h"
#include "pdf/qal_export_job.h"
#include "utils/qal_logger.h"

#include <QList>
#include <QString>

namespace qal_capture {

// The capture items of `views` in report order: per view item, the kinds its
// record's flags ask for, each drawn by Page::formOf.
template <class Page>
QList<QALCaptureItem> itemsOf(const QList<QALDataViewImage<typename Page::Record>>& views)
{
    using Record = typename Page::Record;
    QList<QALCaptureItem> items;
    for (const QALDataViewImage<Record>& view : views) {
        if (!view.data)
            continue;
        Record& r = *view.data;
        for (QALCaptureKind kind : qalCaptureKinds(qalCaptureFlagsOf(r, view.displayType, Page::kInfrared))) {
            QALCaptureItem item = QALCapturePage::itemFor(kind, r, view.data);
            item.make = [kind](QALCapturePage& page, const QALCaptureItem& it) -> QWidget* {
                Record* record = qobject_cast<Record*>(it.record.data());
                return record ? Page::formOf(kind, page, it, *record) : nullptr;
            };
            item.warm = Page::warmOf(kind, r);
            items << item;
        }
    }
    return items;
}

// A chart of the item's kind in the capture card `makeCard(chart, callBack)`
// gives; the card's call-back captures it.
template <class Record, class MakeCard>
QWidget* chartForm(QALCapturePage& page, const QALCaptureItem& item, Record& record, MakeCard makeCard)
{
    auto* chart = new QALPdfChartPicture(QALPdfChartPicture::renderOf(item.kind, record));
    return page.chartArea(item, makeCard(chart, page.saveCallBack()));
}

// The log line of a photo's frame notification. A photo is one frame,
// number 0, and it is decoded on the pictures' pool, so that it never comes
// within the call that asked for it.
inline void logPhotoFrame()
{
    constexpr int frame = 0;
    constexpr bool synchronous = false;
    QALLoggerManager::debug(QStringLiteral("............................图片回调 ") + QString::number(frame)
                            + QLatin1Char(' ') + QLatin1String(synchronous ? "true" : "false")
                            + QStringLiteral("............................"));
}

// A photo that could not be decoded never becomes ready: its item is given
// up at once (on the next turn, once the item is on screen).
inline void failUnreadablePhoto(QALCapturePage& page, const QALCaptureItem& item, const QString& path)
{
    QPointer<QALCapturePage> self(&page);
    const QString key = item.key;
    page.after(key, 0, [self, key, path] {
        if (self)
            self->failItem(key, QStringLiteral("cannot read ") + path);
    });
}

} // namespace qal_capture
