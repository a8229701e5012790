#pragma once

#include "app/app_export.h"
#include "pdf/qal_export_job.h"
#include "pdf/qal_word_info.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QALDataImageV1;
struct QALCaptureFlags;

// The selected records a second-generation report is built from.
using QALWordSource = QALReportSelection<QALDataImageV1>;

// The cover logo chosen for one export; no path when there is none.
struct QALWordLogo {
    QString path;
    double width = 0.0;
    double height = 0.0;
    // The logo the user picked, when it could not be read at export and was
    // left out (or the program's own stands in for it); the end of the
    // export names it.
    QString leftOut;
};

// What the work directory of one export is prepared from: the settings,
// read on the window's thread. The preparation itself reads, decodes and
// writes files only, on any thread.
struct QALWordWorkPlan {
    QString dir;
    QByteArray footerData;
    bool logo = false;
    QString userLogo; // the cover logo the user picked; none: the program's own
    double logoScale = 1.0;
    bool logged = false; // the chosen logo logged
    // Infrared photos turned for their report pages: source, then target.
    QList<std::pair<QString, QString>> turned;
};

// The second-generation report builder: fills the report model from the
// selected records and the settings, then hands it to the Word builder or the
// PDF writer.
class APP_EXPORT QALWord {
public:
    QALWord() = delete;

    // Builds the model of the job's selection and produces the document at
    // the job's path; returns at once, the end of the export follows on the
    // event loop.
    static void saveToDocx(const QALExportJobV1& job);

    // ---- shared styles of the overview tables ----
    static const std::shared_ptr<const Style>& headTextStyle();
    static const std::shared_ptr<const Style>& dataTextStyle();
    static const std::shared_ptr<const CellStyle>& headCellStyle();
    static const std::shared_ptr<const CellStyle>& dataCellStyle();
    static QList<Row> getOverViewTableData(const QStringList& heads, const QList<QStringList>& rows);

    // ---- paths and fonts ----
    // A file of the native asset folder beside the program.
    static QString getScriptPath(const QString& name);
    // Our Word builder, beside the program.
    static QString wordBuilderPath();
    static QString getFontFamily();

    // ---- building ----
    // Work-directory preparation: default work folder, old model removed,
    // cover logo chosen (scaled by the logo scale when `applyScale`),
    // "footLogoPath.png" written. Returns the logo.
    static QALWordLogo prepareWorkDirectory(const QByteArray& footerData, bool applyScale);
    // The same in two steps: the plan, from the settings (window's thread),
    // then the files (any thread; throws as above). The plan's infrared
    // photos are turned too, where not turned yet.
    static QALWordWorkPlan workPlan(const QByteArray& footerData, bool applyScale);
    static QALWordLogo prepareWorkDirectory(const QALWordWorkPlan& plan);
    // An infrared page's photo, turned: the camera's picture and the file of
    // the page.
    static std::pair<QString, QString> infraredPicture(const QALDataImageV1& record);
    static QString workDir();
    static TemplatePageList coverPage(const QALWordLogo& logo);
    static QList<Image> getImageList(const QALDataImageV1& record);
    static std::optional<TemplatePageList> getValvePage(const QALDataImageV1& record, bool valveMode = false);
    // The record's infrared page; its photo is turned as the work directory
    // is prepared (QALWordWorkPlan::turned).
    static std::optional<TemplatePageList> getIrPage(const QALDataImageV1& record);
    // Turns the picture by half a turn and writes it as PNG. False, with the
    // reason in `error`, when the source cannot be read or decoded or the
    // target cannot be written.
    static bool rotateAndSaveImage(const QString& source, const QString& target, QString* error = nullptr);
    // Settings of a Word target (path ends in ".docx") or of any other target.
    static Settings makeSettings(const QString& exportFilePath);
    // The whole model; the work directory must have been prepared.
    static QalWordInfo buildModel(const QALWordSource& source, const QALWordLogo& logo, const QString& exportFilePath);
    // Totals over the given gas records, for a source without a controller.
    static QALWordGasTotals gasTotalsOf(const QList<QALDataImageV1*>& gas);

    // ---- helpers shared with the first-generation builder ----
    // The folder of one record's export pictures ("cloud.png", the charts,
    // "infrared.png") inside the work directory, one per record even where
    // records share a data folder. Nothing of an export is written into a
    // measurement folder: a first-generation record is read where the user
    // keeps it.
    static QString captureDir(const QString& dataDir, const QString& fileName);
    // The chart captures of a record page, in page order, in `captureDir`.
    static QStringList chartCaptures(const QString& captureDir, const QALCaptureFlags& flags);
    static QString formatTestTime(const QString& stored);
    static QString fixed(double value, int decimals);
    // The cover logo image of a prepared logo, or nothing.
    static std::optional<Image> logoImage(const QALWordLogo& logo);
    // The overview page (inserted second) from the non-empty groups.
    struct OverviewGroup {
        TemplatePageType type;
        QString title;
        QStringList heads;
        QList<int> widths;
        QList<QStringList> rows;
    };
    static std::optional<TemplatePageList> overviewPage(const QList<OverviewGroup>& groups);
};
