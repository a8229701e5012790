/*
 * Lays out, paints and answers clicks for one row of the download list, reading texts and states
 * from the model by role. parts() is the single source of geometry: paint() draws into its
 * rectangles and editorEvent() tests clicks against the same button rectangle, so what is seen and
 * what reacts stay together. Decoded thumbnails sit in a cache that paint() fills and that asks
 * the view to repaint once a picture is there. The button is a hidden widget whose face is
 * rendered into the rows, and a tap on it ends in the callback given to the constructor.
 */
#include "network_device/qal_download_row_delegate.h"

#include "network_device/qal_download_list_model.h"
#include "utils/button/qal_elevated_button.h"
#include "utils/theme/qal_assets.h"
#include "utils/theme/qal_theme.h"
#include "utils/widget/qal_text.h"

#include <QAbstractItemView>
#include <QMouseEvent>
#include <QPainter>

namespace {
// Margin at the left and right end of a row; rowGap separates neighbouring parts.
constexpr int rowInset = 16;
constexpr int rowGap = 12;
// Fixed, so that the icon and the name stay put while the digits of the progress change.
constexpr int progressWidth = 100;
// Upper bound for a reason; paint() elides a longer one.
constexpr int reasonWidth = 240;
} // namespace

// The view is the parent of both the delegate and the button, so it owns them. The cache takes
// keptPictures as its total cost, and an insert costs 1, so it holds up to 256 pictures.
QALDownloadRowDelegate::QALDownloadRowDelegate(QALDownloadListModel* model, QAbstractItemView* view,
                                               std::function<void(int)> onRedownload) :
    QStyledItemDelegate(view), m_model(model), m_view(view), m_onRedownload(std::move(onRedownload)),
    m_pictures(keptPictures)
{
    QALElevatedButton::Options o;
    o.autoWidth = true;
    o.height = 32;
    o.borderWidth = 1;
    m_button = new QALElevatedButton(QStringLiteral("重复下载"), o, {}, view);
    m_button->setObjectName(QStringLiteral("redownloadFace"));
    m_button->hide();
}

QALDownloadRowDelegate::~QALDownloadRowDelegate() = default;

// An empty name means that no icon is drawn. That is the case while downloading, where the
// progress text tells the state; parts() reserves the icon's place all the same.
QString QALDownloadRowDelegate::statusImage(QALPhotoDownLoadStatus status)
{
    switch (status) {
    case QALPhotoDownLoadStatus::wait: return QStringLiteral("images/download_wait.png");
    case QALPhotoDownLoadStatus::downloading: return {};
    case QALPhotoDownLoadStatus::successful: return QStringLiteral("images/download_successful.png");
    case QALPhotoDownLoadStatus::failed:
    case QALPhotoDownLoadStatus::notFound: return QStringLiteral("images/download_failed.png");
    case QALPhotoDownLoadStatus::alreadyExist: return QStringLiteral("images/download_repeat.png");
    }
    return {};
}

// parts() measures with this font and paint() draws with it; if the two differed, a reason would
// be cut or leave a hole.
QFont QALDownloadRowDelegate::textFont() const
{
    return QALText::textStyle14w400(QALColors::text).font(m_view ? m_view->font() : QFont());
}

// A box of 64 x 40, centred in the height: in a row of 48 at the origin it starts at (16, 4).
QRect QALDownloadRowDelegate::thumbnailRect(const QRect& rowRect) const
{
    return QRect(rowRect.left() + rowInset, rowRect.top() + (rowRect.height() - 40) / 2, 64, 40);
}

// Works from the right edge inwards, so that a missing button or text gives its room to the name.
// Without a button, a downloading row 600 wide starts at right = 584: text from 484, icon from
// 440, and the name gets 92 to 428, a width of 336.
QALDownloadRowDelegate::Parts QALDownloadRowDelegate::parts(const QRect& r, const QModelIndex& index) const
{
    Parts out;
    out.thumbnail = thumbnailRect(r);
    // QRect::right() is the last pixel inside, hence the + 1 to get the edge behind it.
    int right = r.right() - rowInset + 1;
    if (index.data(QALDownloadListModel::redownloadRole).toBool()) {
        const int width = m_button->sizeHint().width();
        out.button = QRect(right - width, r.top() + (r.height() - 32) / 2, width, 32);
        right = out.button.left() - rowGap;
    }
    const QString text = index.data(QALDownloadListModel::stateTextRole).toString();
    if (!text.isEmpty()) {
        const bool progress = index.data(QALDownloadListModel::statusRole).toInt() ==
                              qalIndex(QALPhotoDownLoadStatus::downloading);
        const int width = progress ? progressWidth
                                   : qMin(reasonWidth, QFontMetrics(textFont()).horizontalAdvance(text) + 2);
        // One pixel less in height leaves the separator line at the bottom free.
        out.text = QRect(right - width, r.top(), width, r.height() - 1);
        right = out.text.left() - rowGap;
    }
    out.icon = QRect(right - 32, r.top() + (r.height() - 32) / 2, 32, 32);
    right = out.icon.left() - rowGap;
    const int nameLeft = out.thumbnail.right() + 1 + rowGap;
    // In a very narrow row the parts would overlap; the name then shrinks to width 0 instead of a
    // negative one.
    out.name = QRect(nameLeft, r.top(), qMax(0, right - nameLeft), r.height() - 1);
    return out;
}

QRect QALDownloadRowDelegate::buttonRect(const QRect& rowRect, const QModelIndex& index) const
{
    return parts(rowRect, index).button;
}

QSize QALDownloadRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    return QSize(option.rect.width(), rowHeight);
}

void QALDownloadRowDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QALPhotoEntityPtr photo = m_model->photo(index.row());
    if (!photo)
        return;
    const QRect r = option.rect;
    const Parts part = parts(r, index);
    const qreal dpr = p->device() ? p->device()->devicePixelRatioF() : 1.0;
    p->save();
    p->fillRect(r, Qt::white);
    p->setRenderHint(QPainter::SmoothPixmapTransform);

    QImage image;
    if (photo->thumbnail) {
        // Keyed by the entity and not by the row number, so a picture stays with its photo when
        // rows move.
        QALThumbnailImage* picture = m_pictures.object(photo.get());
        if (!picture) {
            picture = new QALThumbnailImage;
            m_pictures.insert(photo.get(), picture);
        }
        // The callback may come after the view is gone, so it holds a guarded pointer and not the
        // delegate.
        QPointer<QAbstractItemView> view = m_view;
        // Asked for in device pixels: at a ratio of 2 the box of 64 x 40 needs a picture of 128 x
        // 80.
        image = picture->image(*photo->thumbnail, (QSizeF(part.thumbnail.size()) * dpr).toSize(),
                               photo->album + QLatin1Char('/') + photo->name, m_view.data(),
                               [view] {
                                   if (view)
                                       view->viewport()->update();
                               });
    }
    if (!image.isNull()) {
        // Covered: the middle of the picture in the shape of the box.
        const QSize shown = part.thumbnail.size().scaled(image.size(), Qt::KeepAspectRatio);
        // A picture of 200 x 200 shows 200 x 125 of itself, starting at y = 37, which fills the
        // box without distortion.
        p->drawImage(part.thumbnail, image,
                     QRect(QPoint((image.width() - shown.width()) / 2, (image.height() - shown.height()) / 2), shown));
    } else {
        p->drawPixmap(part.thumbnail, QALAssets::pixmap(QStringLiteral("images/default_photo.png"),
                                                        part.thumbnail.size(), QColor(), dpr));
    }

    const QALPhotoDownLoadStatus status = photo->status.get();
    QFont font = textFont();
    p->setFont(font);
    p->setPen(QALColors::text);
    p->drawText(part.name, Qt::AlignLeft | Qt::AlignVCenter,
                p->fontMetrics().elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, part.name.width()));
    if (const QString icon = statusImage(status); !icon.isEmpty())
        p->drawPixmap(part.icon, QALAssets::pixmap(icon, part.icon.size(), QColor(), dpr));
    if (!part.text.isNull()) {
        // The progress in blue; a reason is plain secondary text, since
        // nothing happens on a tap on it.
        p->setPen(status == QALPhotoDownLoadStatus::downloading ? QALColors::link : QALColors::textMuted);
        p->drawText(part.text, Qt::AlignLeft | Qt::AlignVCenter,
                    p->fontMetrics().elidedText(index.data(QALDownloadListModel::stateTextRole).toString(),
                                                Qt::ElideRight, part.text.width()));
    }
    if (!part.button.isNull()) {
        // Through a picture of its own: rendered straight into the view's
        // painter, the face lands off by the view's place in the window.
        m_button->setEnabled(m_model->runFinished());
        m_button->resize(part.button.size());
        QPixmap face(part.button.size() * dpr);
        face.setDevicePixelRatio(dpr);
        // A new pixmap has undefined content, and DrawChildren alone paints no window background,
        // so whatever the face leaves open must be transparent beforehand.
        face.fill(Qt::transparent);
        m_button->render(&face, QPoint(), QRegion(), QWidget::DrawChildren);
        p->drawPixmap(part.button.topLeft(), face);
    }
    p->fillRect(QRect(r.left(), r.bottom(), r.width(), 1), QALColors::border);
    p->restore();
}

// Returns true for events it has used up, which keeps the view from handling them too. While a run
// goes on no click counts as one on the button.
bool QALDownloadRowDelegate::editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option,
                                         const QModelIndex& index)
{
    if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonRelease &&
        event->type() != QEvent::MouseButtonDblClick)
        return false;
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton)
        return false;
    const bool onButton = m_model->runFinished() && buttonRect(option.rect, index).contains(mouse->pos());
    if (event->type() != QEvent::MouseButtonRelease) {
        // A press elsewhere clears the row, so dragging onto a button and releasing there is no
        // tap. A double click counts as a press as well.
        m_pressedRow = onButton ? index.row() : -1;
        return onButton;
    }
    // A tap is a press and a release on the same button.
    const bool tap = onButton && m_pressedRow == index.row();
    // Cleared before the callback runs, so the press is used up whatever the callback does to the
    // list.
    m_pressedRow = -1;
    if (tap && m_onRedownload)
        m_onRedownload(index.row());
    return tap;
}
