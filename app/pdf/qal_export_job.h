#pragma once

#include "app/app_export.h"
#include "data/qal_data_centre.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class QObject;

// Gas totals of the report's overview (from the data controller): the leak
// sum in the configured leak-rate unit, the yearly loss in USD, the CO2 sum.
struct QALWordGasTotals {
    double leakSum = 0.0;
    double lossUsd = 0.0;
    double co2 = 0.0;
};

// What a report is built from: the selected records of each scene in report
// order (sound-level-meter records are never exported; the first generation
// has no mechanical or valve scene), the gas totals and the footer logo.
template <class Record>
struct QALReportSelection {
    QList<Record*> base, power, gas, mechanical, valve;
    QALWordGasTotals gasTotals;
    QByteArray footerData;
    // Keeps shared records alive while the export runs.
    QList<std::shared_ptr<QObject>> hold;
};

// One export, from the tool bar to the document: the target, the report
// pages whose pictures are captured, and the selection the builder reads.
// Made once where the export starts; nothing on the way looks any of it up
// again.
template <class Record>
struct QALExportJob {
    QString path;
    QList<QALDataViewImage<Record>> views;
    QALReportSelection<Record> selection;
    // Pictures whose capture failed, set by the capture page for the end of
    // the export, which names them.
    QStringList failedCaptures;
};

using QALExportJobV1 = QALExportJob<QALDataImageV1>;
using QALExportJobV0 = QALExportJob<QALDataImageV0>;

// The export of `path` over what the data centre shows: its report pages, its
// selected records and gas totals, and the report's footer logo. With no
// data centre, a job of the path alone.
APP_EXPORT QALExportJobV1 qalExportJobOf(const QALDataCentre<QALDataImageV1>* centre, const QString& path);
APP_EXPORT QALExportJobV0 qalExportJobOf(const QALDataCentre<QALDataImageV0>* centre, const QString& path);
