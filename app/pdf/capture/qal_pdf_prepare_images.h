#pragma once

#include "app/app_export.h"
#include "data/qal_data_centre.h"
#include "pdf/capture/qal_pdf_capture_page.h"
#include "pdf/qal_export_job.h"

#include <QWidget>

#include <functional>

class QALDataImageV1;
class QALText;

// The capture page of a second-generation export: for every report page of
// the job (in report order), the acoustic picture ("cloud"), the infrared
// frame and the charts, one after the other; then QALWord::saveToDocx with
// the job.
class APP_EXPORT PDFGeneratePage : public QALCapturePage {
    Q_OBJECT
public:
    using Record = QALDataImageV1;
    static constexpr bool kInfrared = true;

    explicit PDFGeneratePage(QALExportJobV1 job = {}, QWidget* parent = nullptr);

    const QALExportJobV1& job() const { return m_job; }

    // ---- the drawn areas, one function per kind ----
    static QWidget* _cloudPhotoForm(QALCapturePage& page, const QALCaptureItem& item, QALDataImageV1& record);
    static QWidget* _cloudVideoForm(QALCapturePage& page, const QALCaptureItem& item, QALDataImageV1& record);
    static QWidget* _infraredForm(QALCapturePage& page, const QALCaptureItem& item, QALDataImageV1& record);
    static QWidget* _chartForm(QALCapturePage& page, const QALCaptureItem& item, QALDataImageV1& record);
    // The player card of a "cloud" video, without its overlay.
    static QALPdfVideoPlayerCard::Params cloudVideoParams(QALDataImageV1& record);
    // The warm-up of an item's video player; none for an item without video.
    static std::function<std::shared_ptr<void>()> warmOf(QALCaptureKind kind, QALDataImageV1& record);
    // The acoustic layers over a photo or a video frame of `size`.
    static QWidget* _acousticLayer(QALDataImageV1& record, QSize size);
    static QString _gpsText(const QALDataImageV1& record);

    // The drawn area of an item of `kind`.
    static QWidget* formOf(QALCaptureKind kind, QALCapturePage& page, const QALCaptureItem& item,
                           QALDataImageV1& record);

    // The list the page would capture for `views`.
    static QList<QALCaptureItem> itemsOf(const QList<QALDataViewImageV1>& views);

protected:
    QList<QALCaptureItem> buildItems() override;
    void startBuilder(const QStringList& failedCaptures) override;
    QString exportTarget() const override { return m_job.path; }

private:
    QALExportJobV1 m_job;
};

// The content of the export dialog: the capture page under a white panel
// with the busy indicator and the progress "NN%", which never goes back: the
// export's end sets 100 and the progress back to 0 for the next export while
// the dialog still fades out. The dialog closes when the export's end removes
// its group; closing it earlier stops the export.
class APP_EXPORT QALPdfPrepareImages : public QWidget {
    Q_OBJECT
public:
    explicit QALPdfPrepareImages(QALExportJobV1 job = {}, QWidget* parent = nullptr);

    QALCapturePage* page() const { return m_page; }
    QALText* progressText() const { return m_progress; }

    // Shows `content` as the export card and starts it.
    static void show(QWidget* content, const QString& title);

protected:
    QALPdfPrepareImages(QALCapturePage* page, QWidget* parent);

private:
    QALCapturePage* m_page = nullptr;
    QALText* m_progress = nullptr;
    int m_shown = 0;
};
