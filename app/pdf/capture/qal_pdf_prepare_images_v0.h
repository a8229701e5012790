/*
 * Declares the capture page of a first-generation export and the object that is built around it.
 * The form builders are static and take the page as an argument, so they depend on no job; only
 * the overrides read the job the page holds.
 */
#pragma once

#include "app/app_export.h"
#include "data/qal_data_centre.h"
#include "pdf/capture/qal_pdf_prepare_images.h"

class QALDataImageV0;

// The capture page of a first-generation export: the plain camera picture
// ("cloud", no acoustic layers) and the first-generation charts; then
// QALWordV0::saveToDocx with the job.
class APP_EXPORT PDFGeneratePageV0 : public QALCapturePage {
    Q_OBJECT
public:
    using Record = QALDataImageV0;
    // The class is itself the template argument of qal_capture::itemsOf, so its public alias and
    // constant can be read there at compile time.
    static constexpr bool kInfrared = false;

    explicit PDFGeneratePageV0(QALExportJobV0 job = {}, QWidget* parent = nullptr);

    // The reference is valid as long as the page. Its failedCaptures are replaced when
    // startBuilder runs.
    const QALExportJobV0& job() const { return m_job; }

    static QWidget* _cloudPhotoForm(QALCapturePage& page, const QALCaptureItem& item, QALDataImageV0& record);
    static QWidget* _cloudVideoForm(QALCapturePage& page, const QALCaptureItem& item, QALDataImageV0& record);
    static QWidget* _chartForm(QALCapturePage& page, const QALCaptureItem& item, QALDataImageV0& record);

    static QALPdfVideoPlayerCard::Params cloudVideoParams(QALDataImageV0& record);
    // Test the result before calling it: it is empty for everything but cloud videos, and calling
    // an empty std::function throws.
    static std::function<std::shared_ptr<void>()> warmOf(QALCaptureKind kind, QALDataImageV0& record);
    static QWidget* formOf(QALCaptureKind kind, QALCapturePage& page, const QALCaptureItem& item,
                           QALDataImageV0& record);

    static QList<QALCaptureItem> itemsOf(const QList<QALDataViewImageV0>& views);

protected:
    QList<QALCaptureItem> buildItems() override;
    void startBuilder(const QStringList& failedCaptures) override;
    QString exportTarget() const override { return m_job.path; }

private:
    QALExportJobV0 m_job;
};

class APP_EXPORT QALPdfPrepareImagesV0 : public QALPdfPrepareImages {
    Q_OBJECT
public:
    explicit QALPdfPrepareImagesV0(QALExportJobV0 job = {}, QWidget* parent = nullptr);
};
