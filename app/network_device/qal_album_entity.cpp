/*
 * Converts file times to and from text and derives an album's shown list from its full list. Both
 * filter calls replace showPhotos, set each file's visibility flag to match and finish with the
 * sort, so the chosen direction survives a filter change. The full list keeps its order
 * throughout.
 */
#include "network_device/qal_album_entity.h"

#include "network_device/qal_network_controller.h"
#include "utils/qal_logger.h"

#include <algorithm>

namespace {

const QString timeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz");

} // namespace

QString QALPhotoEntity::timeText(const QDateTime& time) { return time.toString(timeFormat); }

// Text that does not match the format gives an invalid date-time, which the filter relies on.
QDateTime QALPhotoEntity::parseTime(const QString& text) { return QDateTime::fromString(text, timeFormat); }

void QALAlbumEntity::updateSort()
{
    const bool ascending = isAscending.get();
    showPhotos.update([ascending](QList<QALPhotoEntityPtr>& list) {
        // Both directions compare strictly, as the sort requires, so files with equal names keep
        // their order either way. Digits compare as characters: "a10" comes before "a2" when
        // ascending.
        std::stable_sort(list.begin(), list.end(), [ascending](const QALPhotoEntityPtr& a, const QALPhotoEntityPtr& b) {
            const int c = QString::compare(a->name, b->name, Qt::CaseSensitive);
            return ascending ? c < 0 : c > 0;
        });
    });
}

void QALAlbumEntity::updateFilterWithTime() { updateFilterWithTime(*QALNetworkController::to()); }

void QALAlbumEntity::updateFilterWithTime(const QALNetworkController& controller)
{
    // Milliseconds are cut from the bounds as they are from the files: an end of 12:00:00.200
    // still admits a file stamped 12:00:00.900.
    const auto combine = [](const QDateTime& date, const QDateTime& time) {
        const QTime t = time.time();
        return QDateTime(date.date(), QTime(t.hour(), t.minute(), t.second()), Qt::LocalTime);
    };
    const QDateTime start = combine(controller.filterStartDate.get(), controller.filterStartTime.get());
    const QDateTime end = combine(controller.filterEndDate.get(), controller.filterEndTime.get());

    QList<QALPhotoEntityPtr> visible;
    for (const QALPhotoEntityPtr& photo : photos) {
        const QDateTime time = QALPhotoEntity::parseTime(photo->time);
        QALLoggerManager::debug(QStringLiteral(" 输入的time  = ") + QALPhotoEntity::timeText(time) +
                                QStringLiteral("   "));
        // Compared to the second: a file stamped 12:00:00.500 counts as 12:00:00.
        const QDateTime second = time.addMSecs(-time.time().msec());
        // A file whose time cannot be parsed is hidden whatever the bounds are, and a start later
        // than the end hides every file.
        const bool shown = time.isValid() && second >= start && second <= end;
        photo->isVisible.set(shown);
        if (shown)
            visible << photo;
    }
    showPhotos.update([&visible](QList<QALPhotoEntityPtr>& list) { list = visible; });
    updateSort();
}

void QALAlbumEntity::cancelFilterWithTime()
{
    for (const QALPhotoEntityPtr& photo : photos)
        photo->isVisible.set(true);
    // The copy shares the file objects but not the order, so sorting it leaves photos as it was.
    showPhotos.update([this](QList<QALPhotoEntityPtr>& list) { list = photos; });
    updateSort();
}
