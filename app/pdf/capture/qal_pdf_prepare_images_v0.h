#pragma once

#include "app/app_export.h"
#include "data/qal_data_centre.h"
#include "pdf/capture/qal_pdf_prepare_images.h"

class QALDataImageV0;

// The capture page of a first-generation export: the plain camera picture
// ("cloud", no acoustic layers) and the first-generation charts; then
// QALWordV0::saveToDocx.
class APP_EXPORT PDFGeneratePageV0 : public QALCapturePage {
    Q_OBJECT
public:
    explicit PDFGeneratePageV0(QList<QALDataViewImageV0> views = {}, QWidget* parent = nullptr);

    static void open(const QString& path, QList<QALDataViewImageV0> views);

    static QWidget* _cloudPhotoForm(QALCapturePage& page, const QALCaptureItem& item, QALDataImageV0& record);
    static QWidget* _cloudVideoForm(QALCapturePage& page, const QALCaptureItem& item, QALDataImageV0& record);
    static QWidget* _chartForm(QALCapturePage& page, const QALCaptureItem& item, QALDataImageV0& record);

    static QList<QALCaptureItem> itemsOf(const QList<QALDataViewImageV0>& views);

protected:
    QList<QALCaptureItem> buildItems() override;
    void startBuilder() override;

private:
    QList<QALDataViewImageV0> m_views;
};

class APP_EXPORT QALPdfPrepareImagesV0 : public QALPdfPrepareImages {
    Q_OBJECT
public:
    explicit QALPdfPrepareImagesV0(QList<QALDataViewImageV0> views = {}, QWidget* parent = nullptr);
};
