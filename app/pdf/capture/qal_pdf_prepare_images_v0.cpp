/*
 * Builds the widgets that a first-generation export captures, one form per item, and passes the
 * job on once the captures are done. formOf chooses the form; the photo and video forms save their
 * own area from a callback when a picture is there, while charts leave that to their card. These
 * callbacks can run late, so they hold the page and the record through QPointer and copy the key
 * and path they need.
 */
#include "pdf/capture/qal_pdf_prepare_images_v0.h"

#include "data/qal_data_controller_v0.h"
#include "devices/imager/data/v0/qal_data_image_v0.h"
#include "pdf/capture/card/qal_pdf_image_screen_shot_card.h"
#include "pdf/capture/qal_capture_twins.h"
#include "pdf/capture/qal_pdf_capture_views.h"
#include "pdf/qal_word_v0.h"
#include "utils/custom_toast/qal_toast_util.h"
#include "utils/qal_logger.h"
#include "utils/videoPlayer/qal_media_backend.h"
#include "utils/videoPlayer/qal_pdf_video_player.h"
#include "utils/videoPlayer/qal_video_player_data.h"

#include <QDir>
#include <QPointer>

#include <cmath>

PDFGeneratePageV0::PDFGeneratePageV0(QALExportJobV0 job, QWidget* parent) :
    QALCapturePage(parent), m_job(std::move(job))
{
    setObjectName(QStringLiteral("PDFGeneratePageV0"));
}

QWidget* PDFGeneratePageV0::formOf(QALCaptureKind kind, QALCapturePage& page, const QALCaptureItem& item,
                                   QALDataImageV0& record)
{
    // The file type counts only for the cloud kind, where whatever is not a video is shown as a
    // photo.
    if (kind != QALCaptureKind::cloud)
        return _chartForm(page, item, record);
    return record.dataFileType == QALDataFileType::video ? _cloudVideoForm(page, item, record)
                                                         : _cloudPhotoForm(page, item, record);
}

QList<QALCaptureItem> PDFGeneratePageV0::itemsOf(const QList<QALDataViewImageV0>& views)
{
    return qal_capture::itemsOf<PDFGeneratePageV0>(views);
}

QList<QALCaptureItem> PDFGeneratePageV0::buildItems() { return itemsOf(m_job.views); }

void PDFGeneratePageV0::startBuilder(const QStringList& failedCaptures)
{
    // The failures must be in the job before the call, because saveToDocx is given nothing else.
    m_job.failedCaptures = failedCaptures;
    QALWordV0::saveToDocx(m_job);
}

QWidget* PDFGeneratePageV0::_cloudPhotoForm(QALCapturePage& page, const QALCaptureItem& item, QALDataImageV0& record)
{
    // The extension is appended, so fileName has to come without one: "a" becomes "a.jpg", but
    // "a.jpg" would become "a.jpg.jpg".
    const QString path = QALBaseData::joinPath(record.dataDir, record.fileName + QStringLiteral(".jpg"));
    auto* photo = new QALPdfPhotoView(path);
    photo->resize(kWidth, kHeight);
    page.registerArea(item.key, photo);
    // No card to wait for: the capture follows the decoded photo, which is
    // decoded off the window's thread.
    QPointer<QALCapturePage> pagePtr(&page);
    // The record is only borrowed. If it is destroyed before the photo settles, this turns null
    // and the item takes the failure branch below.
    QPointer<QALDataImageV0> rec(&record);
    // With the photo as context the connection ends with the widget. The item and path are copied,
    // since the references passed in may be gone by then.
    QObject::connect(photo, &QALPdfPhotoView::settled, photo, [pagePtr, rec, item, path](bool ready) {
        if (ready)
            qal_capture::logPhotoFrame();
        if (!pagePtr)
            return;
        // While the page lives, each settled signal ends in a save or a reported failure, so an
        // item is not dropped silently.
        if (ready && rec)
            pagePtr->saveToFile(rec.data(), item.key, QStringLiteral("cloud"));
        else
            qal_capture::failUnreadablePhoto(*pagePtr, item, path);
    });
    return photo;
}

// Shared by warmOf and the video form, so that the player opened ahead has the same path and start
// position as the one the form asks for.
QALPdfVideoPlayerCard::Params PDFGeneratePageV0::cloudVideoParams(QALDataImageV0& record)
{
    QALPdfVideoPlayerCard::Params params;
    params.videoPath = QALBaseData::joinPath(record.dataDir, record.fileName) + QStringLiteral(".mp4");
    params.startProgress = record.playProgressValue();
    params.record = &record;
    return params;
}

std::function<std::shared_ptr<void>()> PDFGeneratePageV0::warmOf(QALCaptureKind kind, QALDataImageV0& record)
{
    // An empty function means nothing needs opening ahead: photos and charts have no player.
    if (kind != QALCaptureKind::cloud || record.dataFileType != QALDataFileType::video)
        return {};
    return warmVideo(cloudVideoParams(record));
}

QWidget* PDFGeneratePageV0::_cloudVideoForm(QALCapturePage& page, const QALCaptureItem& item, QALDataImageV0& record)
{
    QALPdfVideoPlayerCard::Params params = cloudVideoParams(record);
    QPointer<QALCapturePage> pagePtr(&page);
    QPointer<QALDataImageV0> rec(&record);
    const QString key = item.key;
    const QString path = item.path();
    // The plain video frame, as soon as it shows: a player that reports
    // loaded before its frame came (a busy window) would be captured blank.
    return page.videoCloud(item, std::move(params), [pagePtr, rec, key, path](QALPdfVideoPlayerCard& card) {
        if (!pagePtr)
            return;
        // A card without a player gives null, which is still passed on rather than dropping the
        // item here.
        QALVideoBackend* video = card.player() ? card.player()->videoController() : nullptr;
        pagePtr->whenFrameShown(key, video, timings().videoFrameMs, [pagePtr, rec, key, path] {
            // Checked again because the record can go while the frame is awaited.
            if (!rec)
                return;
            QALLoggerManager::info(QStringLiteral(" ================= 触发截取视频画面  ") +
                                   QALBaseData::joinPath(rec->dataDir, rec->fileName) +
                                   QStringLiteral(" ====================="));
            pagePtr->_saveFile(key, path);
        });
    });
}

QWidget* PDFGeneratePageV0::_chartForm(QALCapturePage& page, const QALCaptureItem& item, QALDataImageV0& record)
{
    // The factory captures by reference, so it is valid only while this call runs and must not be
    // kept by chartForm.
    return qal_capture::chartForm(page, item, record, [&](QWidget* chart, auto callBack) {
        return new QALPdfImageScreenShotCardV0(chart, item.key, item.name, true, &record, std::move(callBack));
    });
}

QALPdfPrepareImagesV0::QALPdfPrepareImagesV0(QALExportJobV0 job, QWidget* parent) :
    QALPdfPrepareImages(new PDFGeneratePageV0(std::move(job)), parent)
{
    setObjectName(QStringLiteral("QALPdfPrepareImagesV0"));
}
