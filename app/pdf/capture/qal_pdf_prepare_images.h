#pragma once

#include "app/app_export.h"
#include "data/qal_data_centre.h"
#include "pdf/capture/qal_pdf_capture_page.h"

#include <QWidget>

#include <functional>

class QALDataImageV1;
class QALText;

// The capture page of a second-generation export: for every report page of
// the selected records, the acoustic picture ("cloud"), the infrared frame
// and the charts, one after the other; then QALWord::saveToDocx.
class APP_EXPORT PDFGeneratePage : public QALCapturePage {
    Q_OBJECT
public:
    // `views`: the report pages to capture, in report order.
    explicit PDFGeneratePage(QList<QALDataViewImageV1> views = {}, QWidget* parent = nullptr);

    // Opens the export dialog of this generation for `path` (a ".docx" path
    // gives Word, any other PDF) over `views`.
    static void open(const QString& path, QList<QALDataViewImageV1> views);

    // ---- the drawn areas, one function per kind ----
    static QWidget* _cloudPhotoForm(QALCapturePage& page, const QALCaptureItem& item, QALDataImageV1& record);
    static QWidget* _cloudVideoForm(QALCapturePage& page, const QALCaptureItem& item, QALDataImageV1& record);
    static QWidget* _infraredForm(QALCapturePage& page, const QALCaptureItem& item, QALDataImageV1& record);
    static QWidget* _chartForm(QALCapturePage& page, const QALCaptureItem& item, QALDataImageV1& record);
    // The acoustic layers over a photo or a video frame of `size`.
    static QWidget* _acousticLayer(QALDataImageV1& record, QSize size);
    static QString _gpsText(const QALDataImageV1& record);

    // The list the page would capture for `views`.
    static QList<QALCaptureItem> itemsOf(const QList<QALDataViewImageV1>& views);

protected:
    QList<QALCaptureItem> buildItems() override;
    void startBuilder() override;

private:
    QList<QALDataViewImageV1> m_views;
};

// The content of the export dialog: the capture page under a white panel
// with the busy indicator and the progress "NN%". The dialog closes when the
// export's end removes its group; closing it earlier stops the export.
class APP_EXPORT QALPdfPrepareImages : public QWidget {
    Q_OBJECT
public:
    explicit QALPdfPrepareImages(QList<QALDataViewImageV1> views = {}, QWidget* parent = nullptr);

    QALCapturePage* page() const { return m_page; }
    QALText* progressText() const { return m_progress; }

    // Shows `content` as the export card and starts it.
    static void show(QWidget* content, const QString& title);

protected:
    QALPdfPrepareImages(QALCapturePage* page, QWidget* parent);

private:
    QALCapturePage* m_page = nullptr;
    QALText* m_progress = nullptr;
};
