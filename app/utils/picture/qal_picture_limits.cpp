/*
 * Checks a picture's announced size against the budget and works out the size to decode it at,
 * swapping width and height between the shown and stored picture where its orientation asks.
 */
#include "utils/picture/qal_picture_limits.h"

namespace qalpic {

// Rounds up, so a single byte reads as 1 MB.
QString picMegabytes(qint64 bytes) { return QString::number((bytes + picMpx - 1) / picMpx) + QStringLiteral(" MB"); }

QString picSizeRefusal(qint64 width, qint64 height, const QALPictureBudget& budget)
{
    if (width <= 0 || height <= 0)
        return QStringLiteral("图片尺寸无效");
    // A maxSide of 0 or less sets no limit on the side.
    if (budget.maxSide > 0 && (width > budget.maxSide || height > budget.maxSide))
        return QStringLiteral("图片尺寸过大 (边长超过 %1: %2x%3)").arg(budget.maxSide).arg(width).arg(height);
    if (width * height > budget.maxPixels)
        return QStringLiteral("图片尺寸过大 (larger than %1 Mpx: %2x%3)")
            .arg(budget.maxPixels / picMpx)
            .arg(width)
            .arg(height);
    return {};
}

// Exif orientations 5 to 8 swap width and height; 2 to 4 keep them.
bool picTurnsSideways(const QALPictureBudget& budget, int orientation) { return budget.turn && orientation >= 5; }

QSize picStoredBox(const QSize& shown, const QALPictureBudget& budget, int orientation)
{
    return picTurnsSideways(budget, orientation) ? shown.transposed() : shown;
}

QSize picScaledSize(const QSize& size, const QSize& shown)
{
    if (shown.isEmpty())
        return size;
    const QSize covering = size.scaled(shown, Qt::KeepAspectRatioByExpanding);
    // Never enlarges: 4000x3000 covering 200x200 gives 266x200, but covering 5000x5000 it stays
    // 4000x3000.
    if (covering.isEmpty() || covering.width() >= size.width())
        return size;
    return covering;
}

QSize QALPictureAsk::storedBox(const QSize& size, const QALPictureBudget& budget, int orientation) const
{
    if (!within || box.isEmpty())
        return picStoredBox(box, budget, orientation);
    // Fitted as shown, then turned back: 4000x3000 stored, orientation 6 and box 300x300 give
    // 225x300 shown, 300x225 stored.
    const QSize shown = picTurnsSideways(budget, orientation) ? size.transposed() : size;
    return picStoredBox(shown.scaled(box, Qt::KeepAspectRatio), budget, orientation);
}

} // namespace qalpic
