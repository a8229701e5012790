/*
 * Gathers what one report export needs from the data centre into a single job, through one
 * template shared by both record generations. collect turns each scene's selected keys into
 * records, and jobOf fills in the path, footer logo, views, records and gas totals; the two
 * qalExportJobOf overloads only pick the record type.
 */
#include "pdf/qal_export_job.h"

#include "data/qal_report_data.h"
#include "devices/imager/data/qal_data_image_v1.h"
#include "devices/imager/data/v0/qal_data_image_v0.h"

namespace {

template <class Record>
QList<Record*> collect(const QALDataCentre<Record>& centre, const QStringList& keys,
                       QList<std::shared_ptr<QObject>>& hold)
{
    QList<Record*> out;
    for (const QString& key : keys) {
        // A key without a record is skipped, so the list can be shorter than the keys. out keeps
        // bare pointers, so hold must share the ownership.
        if (auto r = centre.recordOf(key)) {
            hold.append(r);
            out.append(r.get());
        }
    }
    return out;
}

template <class Record>
QALExportJob<Record> jobOf(const QALDataCentre<Record>* centre, const QString& path)
{
    QALExportJob<Record> job;
    job.path = path;
    // Set before the null check, so a job without a centre still has the footer logo.
    if (const QALReportData* data = QALReportData::to())
        job.selection.footerData = data->footerLogo();
    if (!centre)
        return job;
    job.views = centre->getViewDataList();
    QALReportSelection<Record>& s = job.selection;
    const QALDataList& selected = centre->selectedDataList;
    s.base = collect(*centre, selected.baseList(), s.hold);
    s.power = collect(*centre, selected.powerList(), s.hold);
    s.gas = collect(*centre, selected.gasList(), s.hold);
    s.mechanical = collect(*centre, selected.mechanicalList(), s.hold);
    s.valve = collect(*centre, selected.valveList(), s.hold);
    const QALGasSum sum = centre->getGasSum();
    s.gasTotals = {centre->getRealtimeGasLeakSum(), sum.lossSum, sum.co2Sum};
    return job;
}

} // namespace

QALExportJobV1 qalExportJobOf(const QALDataCentre<QALDataImageV1>* centre, const QString& path)
{
    return jobOf(centre, path);
}

QALExportJobV0 qalExportJobOf(const QALDataCentre<QALDataImageV0>* centre, const QString& path)
{
    return jobOf(centre, path);
}
