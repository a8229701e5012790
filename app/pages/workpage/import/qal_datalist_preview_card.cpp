/*
 * Paints one record as a card and turns mouse input into selection, a double-click event or
 * deletion. setRecord resets the per-record state and subscribes to the new record, so one card
 * can serve many rows in turn. Painting asks QALThumbnailCache for missing pictures, and the
 * callbacks drop m_preview and request a repaint. A single click waits in m_clickTimer so that a
 * double click can cancel it. Card faces and icons sit in static caches shared by the cards.
 */
#include "pages/workpage/import/qal_datalist_preview_card.h"

#include "cfg/qal_config.h"
#include "devices/imager/data/qal_base_data.h"
#include "pages/workpage/import/qal_datalist_centre.h"
#include "pages/workpage/import/qal_datalist_thumbnail_cache.h"
#include "utils/button/qal_icon_button.h"
#include "utils/custom_toast/qal_toast_util.h"
#include "utils/qal_logger.h"
#include "utils/qal_tr.h"
#include "utils/theme/qal_assets.h"
#include "utils/theme/qal_theme.h"
#include "utils/widget/qal_text.h"

#include <QApplication>
#include <QHash>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <cmath>

namespace {

constexpr int kMargin = 4; // room for the hover shadow
// Fills the height exactly: 8 + 88 + 8 = 104, which is the 112 px widget less the margin above and
// below.
constexpr int kPad = 8;
const QColor kSelectedBorder = QColor::fromRgba(0xFF333333u);
const QColor kBorder = QColor::fromRgba(0xFFE5E5E5u);

QALText* questionText(const QString& text, bool translate)
{
    auto* label = new QALText(text, translate, QALText::textStyle14w400(QALColors::text), Qt::AlignCenter, 4);
    return label;
}

} // namespace

QALDataListPreviewCard::QALDataListPreviewCard(std::shared_ptr<QALBaseData> record, QWidget* parent)
    : QALDataListPreviewCard(QALDataListCentre::of(false), std::move(record), parent)
{
}

QALDataListPreviewCard::QALDataListPreviewCard(bool firstGeneration, std::shared_ptr<QALBaseData> record,
                                               QWidget* parent)
    : QALDataListPreviewCard(QALDataListCentre::of(firstGeneration), std::move(record), parent)
{
}

// The other constructors end here. Both centre and record must be non-null, since setRecord
// dereferences them.
QALDataListPreviewCard::QALDataListPreviewCard(std::shared_ptr<QALDataListCentre> centre,
                                               std::shared_ptr<QALBaseData> record, QWidget* parent)
    : QWidget(parent), m_centre(std::move(centre)), m_record(std::move(record))
{
    setFixedSize(kWidth, kHeight);
    setAttribute(Qt::WA_Hover);
    const QRect card = cardRect();
    // 4 + 8 + 145 + 8 = 165. The column is 140 wide and ends at 305, 8 px inside the card's right
    // edge.
    const int columnX = card.left() + kPad + kPreviewSize.width() + kPad;
    const int top = card.top() + kPad;

    // The name is the user's: shown as it is, never looked up.
    m_name = new QALText(QString(), false, QALText::textStyle14w400(QALColors::text), Qt::AlignLeft | Qt::AlignVCenter,
                         1, this);
    m_name->setObjectName(QStringLiteral("cardName"));
    // Leaves the scene icon in the corner free. The pointer rests on it for
    // the whole of a cut name; its clicks go on to the card.
    m_name->setGeometry(columnX, top, 140 - 16, 20);

    m_delete = new QALIconButton([this] { _delete(); }, QStringLiteral("images/trash_no_margins_on.png"),
                                 QStringLiteral("images/trash_no_margins.png"), QStringLiteral("删除"), 24, 24,
                                 QColor(), QMargins(), this);
    m_delete->setObjectName(QStringLiteral("cardDelete"));
    m_delete->setGeometry(columnX + 140 - 24, top + kPreviewSize.height() - 24, 24, 24);

    m_clickTimer = new QTimer(this);
    m_clickTimer->setSingleShot(true);
    connect(m_clickTimer, &QTimer::timeout, this, [this] { toggleSelection(); });
    // Kept apart from m_watchers, which setRecord clears; the hover state belongs to the card and
    // not to the record.
    m_hoverWatch = m_hover.watch([this](bool) { update(); });
    setRecord(m_record);
}

void QALDataListPreviewCard::setRecord(std::shared_ptr<QALBaseData> record)
{
    // A list reuses its cards for the rows that scroll into view.
    m_watchers.clear();
    // A click still waiting out its interval would otherwise toggle the new record.
    m_clickTimer->stop();
    m_pressed = false;
    m_record = std::move(record);
    m_key = QALDataList::keyOf(*m_record);
    m_videoFrame = QImage();
    m_preview = QPixmap();
    // Both request flags go back to false so that the next paint asks for the new record's
    // picture.
    m_coverPending = false;
    m_videoRequested = false;
    if (m_spinner)
        m_spinner->stop();
    // The pointer need not be over the row the card moves to.
    m_hover.set(false);
    m_name->setSourceText(m_centre->showName(*m_record).get());
    // The flag can change outside this card too; the watcher only repaints, and paintEvent reads
    // the current value.
    m_watchers.push_back(m_record->isSelected.watch([this](bool) { update(); }));
    m_watchers.push_back(m_record->scenarioMode.watch([this](QALScenarioSceneModeType) { update(); }));
    m_watchers.push_back(m_centre->showName(*m_record).watch([this](const QString& name) { m_name->setSourceText(name); }));
    update();
}

QALDataListPreviewCard::~QALDataListPreviewCard() = default;

QString QALDataListPreviewCard::getScenarioImageFile(QALScenarioSceneModeType scene)
{
    switch (scene) {
    case QALScenarioSceneModeType::power:
        return QStringLiteral("images/power.png");
    case QALScenarioSceneModeType::gas:
        return QStringLiteral("images/gas.png");
    case QALScenarioSceneModeType::mechanical:
        return QStringLiteral("images/mechanical.png");
    case QALScenarioSceneModeType::valve:
        return QStringLiteral("images/valve.png");
    // These two share the base picture. There is no default label, so a compiler can warn when a
    // new scene is left out.
    case QALScenarioSceneModeType::base:
    case QALScenarioSceneModeType::soundLevelMeter:
        break;
    }
    return QStringLiteral("images/base.png");
}

QString QALDataListPreviewCard::getScenarioImageFile() const
{
    return getScenarioImageFile(m_record->scenarioMode.get());
}

bool QALDataListPreviewCard::showsPlayMark() const
{
    return m_centre->preview(*m_record).playMark;
}

QColor QALDataListPreviewCard::borderColour() const
{
    return m_record->isSelected.get() ? kSelectedBorder : kBorder;
}

QRect QALDataListPreviewCard::cardRect() const
{
    return QRect(kMargin, kMargin, kWidth - 2 * kMargin, kHeight - 2 * kMargin);
}

QRect QALDataListPreviewCard::previewRect() const
{
    const QRect card = cardRect();
    return QRect(card.topLeft() + QPoint(kPad, kPad), kPreviewSize);
}

void QALDataListPreviewCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRect card = cardRect();
    if (m_hover.get()) {
        // A soft shadow: a few widening translucent outlines.
        for (int i = 1; i <= kMargin; ++i) {
            // Alpha falls 14, 10, 6, 2 as the outline widens, and the y offsets set it one pixel
            // lower than the card. A kMargin above 4 would make alpha negative.
            p.setPen(QPen(QColor(0, 0, 0, 18 - 4 * i), 1));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(QRectF(card).adjusted(-i + 0.5, -i + 1.5, i - 0.5, i + 0.5), 4 + i, 4 + i);
        }
    }
    p.drawPixmap(card.topLeft(), cardFace(borderColour(), card.size()));

    const QRect preview = previewRect();
    const QALPreviewSource source = m_centre->preview(*m_record);
    // Asking during paint means that a card never painted loads no video. This comes before the
    // null test below, because a cached frame fills m_videoFrame at once.
    if (!source.videoPath.isEmpty() && !m_videoRequested)
        _buildPreviewImage();
    if (!source.videoPath.isEmpty() && m_videoFrame.isNull()) {
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawRoundedRect(preview, 4, 4);
        // Loading: six dots on a hexagon, one of them dark.
        const QPointF c = QRectF(preview).center();
        for (int i = 0; i < 6; ++i) {
            // Steps of 60 degrees on a circle of radius 10: dot 1 sits at about (5, 8.7) from the
            // centre.
            const double a = M_PI / 3 * i;
            QColor dot = QColor::fromRgba(0xFF666666u);
            dot.setAlphaF(i == m_spinPhase ? 1.0 : 0.35);
            p.setBrush(dot);
            p.drawEllipse(c + QPointF(10 * std::cos(a), 10 * std::sin(a)), 2.5, 2.5);
        }
    } else {
        p.drawPixmap(preview.topLeft(), composedPreview(source));
    }

    // QRect::right() is left + width - 1, hence the + 1: 156 + 1 + 8 = 165, the same column as the
    // name.
    const int columnX = preview.right() + 1 + kPad;
    const QRect check(columnX, preview.bottom() + 1 - 24, 24, 24);
    p.drawPixmap(check.topLeft(), icon(m_record->isSelected.get() ? QStringLiteral("images/scene_checkedBox.png")
                                                                  : QStringLiteral("images/scene_uncheckedBox.png"),
                                       check.size()));
    // The icon starts at x = 291, just past the name label, which ends at 289.
    const QRect scene(card.right() + 1 - 20 - 2, card.top() + 2, 20, 20);
    p.drawPixmap(scene.topLeft(), icon(getScenarioImageFile(), scene.size()));
}

QPixmap QALDataListPreviewCard::composedPreview(const QALPreviewSource& source)
{
    // Made once per record shown: picture, round corners and play mark.
    if (!m_preview.isNull())
        return m_preview;
    // Pictures are shared by every card that shows the same file.
    const QString key = source.imagePath + (source.playMark ? QStringLiteral("|play") : QString());
    // A video's frame is held by this card and not read through imagePath, so its finished picture
    // stays out of the shared cache.
    const bool shared = source.videoPath.isEmpty();
    if (shared) {
        m_preview = QALThumbnailCache::composed(key);
        if (!m_preview.isNull())
            return m_preview;
    }
    QPixmap composed(kPreviewSize);
    composed.fill(Qt::transparent);
    QPainter p(&composed);
    p.setRenderHint(QPainter::Antialiasing);
    const QRect box(QPoint(0, 0), kPreviewSize);
    QPainterPath clip;
    clip.addRoundedRect(box, 4, 4);
    // The clip has to be set before the picture is drawn, as it is what rounds the corners.
    p.setClipPath(clip);
    bool pending = false;
    if (!source.videoPath.isEmpty()) {
        p.drawImage(box, m_videoFrame);
    } else {
        QPixmap picture;
        // While a read is under way, repaints show the placeholder and send no second request.
        if (m_coverPending)
            pending = true;
        else
            picture = QALThumbnailCache::cover(
                source.imagePath, kPreviewSize, this,
                [this] {
                    // The callback brings no picture; clearing both members makes the next paint
                    // ask the cache again.
                    m_coverPending = false;
                    m_preview = QPixmap();
                    update();
                },
                &pending);
        m_coverPending = pending;
        if (picture.isNull())
            p.fillRect(box, QALColors::band);
        else
            p.drawPixmap(box, picture);
    }
    // The centre of a 145 x 88 box is (72, 43), so the 32 px mark starts at (57, 28).
    if (source.playMark)
        p.drawPixmap(box.center() - QPoint(15, 15), icon(QStringLiteral("images/play.png"), QSize(32, 32)));
    p.end();
    // The placeholder is drawn again once the picture is in, and never shared.
    if (pending)
        return composed;
    // A picture that is null but not pending is kept as well, as a plain band, so later paints do
    // not ask for it again.
    m_preview = composed;
    if (shared)
        QALThumbnailCache::setComposed(key, composed);
    return m_preview;
}

QPixmap QALDataListPreviewCard::cardFace(const QColor& border, QSize size)
{
    // Two faces (selected or not) drawn once; a list paints many cards.
    static QHash<QRgb, QPixmap> faces;
    // The colour is the key and the size is checked after it; a face of another size replaces the
    // stored one.
    auto it = faces.constFind(border.rgba());
    if (it != faces.constEnd() && it->size() == size)
        return *it;
    QPixmap face(size);
    face.fill(Qt::transparent);
    QPainter p(&face);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(border, 1));
    p.setBrush(Qt::white);
    // The half-pixel inset makes the 1 px border cover whole pixels and stay inside the pixmap.
    p.drawRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    p.end();
    faces.insert(border.rgba(), face);
    return face;
}

QPixmap QALDataListPreviewCard::icon(const QString& asset, QSize size)
{
    static QHash<QString, QPixmap> icons;
    // Only the width enters the key, as in "images/play.png@32". That suffices for the square
    // icons drawn here; sizes of equal width but different height would share one pixmap.
    const QString key = asset + QLatin1Char('@') + QString::number(size.width());
    auto it = icons.constFind(key);
    if (it != icons.constEnd())
        return *it;
    const QPixmap pixmap = QALAssets::pixmap(asset, size);
    icons.insert(key, pixmap);
    return pixmap;
}

void QALDataListPreviewCard::_buildPreviewImage()
{
    if (m_videoRequested)
        return;
    // Set before the request, so repaints during loading do not start another.
    m_videoRequested = true;
    _getVideoThumbnail();
}

void QALDataListPreviewCard::_getVideoThumbnail()
{
    const QString video = m_centre->preview(*m_record).videoPath;
    // A frame already in the cache is used at once, without spinner or callback.
    m_videoFrame = QALThumbnailCache::cachedVideoFrame(video);
    if (!m_videoFrame.isNull())
        return;
    // Made for the first video that has to load, then kept for later records; setRecord only stops
    // it.
    if (!m_spinner) {
        m_spinner = new QTimer(this);
        // Six phases of 120 ms make one turn in 720 ms.
        m_spinner->setInterval(120);
        connect(m_spinner, &QTimer::timeout, this, [this] {
            m_spinPhase = (m_spinPhase + 1) % 6;
            update(previewRect());
        });
    }
    m_spinner->start();
    QALThumbnailCache::videoFrame(video, kPreviewSize, this, [this, video](const QImage& frame) {
        // The card may show another record by now; a late frame for the old path is dropped.
        if (m_centre->preview(*m_record).videoPath != video)
            return;
        m_videoFrame = frame;
        m_preview = QPixmap();
        // A video without a frame keeps the loading picture.
        if (!frame.isNull())
            m_spinner->stop();
        update();
    });
}

void QALDataListPreviewCard::mousePressEvent(QMouseEvent* event)
{
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void QALDataListPreviewCard::mouseReleaseEvent(QMouseEvent* event)
{
    // exchange disarms the card on each release, wherever it happens. A press that is dragged off
    // the card and let go therefore selects nothing.
    if (std::exchange(m_pressed, false) && event->button() == Qt::LeftButton && rect().contains(event->pos())) {
        // Wait out the double-click interval: a double click must leave the
        // selection as it is.
        m_clickTimer->start(QApplication::doubleClickInterval());
    }
    event->accept();
}

void QALDataListPreviewCard::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // The first click's release has started the timer; stopping it keeps the selection unchanged.
    m_clickTimer->stop();
    // The release that follows a double click then finds no armed press and cannot start the timer
    // again.
    m_pressed = false;
    QALConfig::eventBusDoubleClickData().publish(QALDataEvent{m_record.get()});
    event->accept();
}

void QALDataListPreviewCard::enterEvent(QEvent*)
{
    m_hover.set(true);
}

void QALDataListPreviewCard::leaveEvent(QEvent*)
{
    m_hover.set(false);
}

void QALDataListPreviewCard::toggleSelection()
{
    // The record's watcher repaints the card. The flag is set first so that the centre updates its
    // selected list from the new state.
    m_record->isSelected.set(!m_record->isSelected.get());
    m_centre->updateOrderedSelectedList();
}

void QALDataListPreviewCard::_delete()
{
    // The flow outlives the card (the list may be rebuilt meanwhile): it
    // holds the controller and the record, never the card.
    auto centre = m_centre;
    auto record = m_record;
    // Copied because m_key changes when the card is given another record while a question is open.
    const QString key = m_key;
    // The scene is read at the moment of removal, as it can change while the user is still
    // deciding.
    auto remove = [centre, record, key] { centre->removeData(key, record->scenarioMode.get()); };
    // Second question, for modified records only: the first button removes without saving, the
    // second saves and then removes.
    auto askSave = [centre, record, remove] {
        QALToastUtil::smallConfirmCancelWidget(
            [remove](QALToastUtil::CloseFn close) {
                close();
                remove();
            },
            questionText(QStringLiteral("数据文件已经修改,是否需要保存?"), true),
            [centre, record, remove](QALToastUtil::CloseFn close) {
                close();
                // Shared so that the save callback, which may run after this lambda has returned,
                // can still close the loading overlay.
                auto loading = std::make_shared<QALOverlayCloser>(QALToastUtil::showLoading());
                centre->saveRecord(record, [loading, remove](bool ok, const QString& error) {
                    loading->close();
                    if (ok) {
                        remove();
                        return;
                    }
                    // The record stays, with its edits, so nothing is lost;
                    // its save has logged the failure.
                    QALToastUtil::showText(qalTr(QStringLiteral("保存失败")) + QStringLiteral(": ") + error);
                });
            });
    };
    // The text is already translated and contains the record's name, so questionText gets false
    // and does not look it up again.
    const QString question = qalTr(QStringLiteral("是否删除")) + QLatin1Char('"') + centre->showName(*record).get() +
                             QStringLiteral("\"?");
    QALToastUtil::smallConfirmCancelWidget([](QALToastUtil::CloseFn close) { close(); }, questionText(question, false),
                                           [centre, record, remove, askSave](QALToastUtil::CloseFn close) {
                                               close();
                                               // Tested on confirmation and not when the question
                                               // opens, so edits made in between still lead to the
                                               // save question.
                                               if (centre->isModified(*record))
                                                   askSave();
                                               else
                                                   remove();
                                           });
}
