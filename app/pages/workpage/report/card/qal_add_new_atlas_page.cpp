/*
 * Lets the user tick charts and photos on tiles and writes the choice to the record on
 * confirmation. A tile only draws itself and reports taps; the page passes each tap to the chooser
 * model and, if the model applies it, sets the tile's tick from the model. Tiles and model share
 * one index, with the charts first and the photos after them. Ticks stay in the model until the
 * confirm button writes them, so cancelling leaves the record as it was. The two page classes at
 * the end differ only in the record type they wrap.
 */
#include "pages/workpage/report/card/qal_add_new_atlas_page.h"

#include "utils/button/qal_elevated_button.h"
#include "utils/custom_toast/qal_toast_util.h"
#include "utils/qal_tr.h"
#include "utils/theme/qal_assets.h"
#include "utils/theme/qal_theme.h"
#include "utils/widget/qal_text.h"
#include "utils/picture/qal_picture_reader.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {
constexpr int kTileHeight = 160;
constexpr int kPictureHeight = 120;
} // namespace

// Read at each paint, so that an open page follows a language switch.
QString QALAtlasChooseCardBox::title() const
{
    // The suffix is added after translation, so one translated title serves all photos, as in
    // "图片标记-1" and "图片标记-2".
    return qalTr(m_title) + m_titleSuffix;
}

QALAtlasChooseCardBox::QALAtlasChooseCardBox(int width, const QString& title, const QString& picture, bool isAsset,
                                             bool ticked, bool enabled, std::function<void(bool)> onChanged,
                                             QWidget* parent) :
    QALTapControl(parent),
    m_title(title), m_picture(picture), m_isAsset(isAsset), m_ticked(ticked), m_enabled(enabled),
    m_onChanged(std::move(onChanged))
{
    setFixedSize(width, kTileHeight);
    setAttribute(Qt::WA_Hover);
    // A disabled tile keeps the normal cursor and starts no read, since paintEvent draws the
    // disabled picture for it whatever its path.
    if (m_enabled) {
        setCursor(Qt::PointingHandCursor);
        if (!m_isAsset) {
            // Photos come from the user's archive: decode at the tile's size.
            // Off the window's thread; the tile paints without it till it comes.
            QALPictureReader::readLater(
                m_picture, QSize(width, kPictureHeight), QALPictureBudget::tile(), this,
                [this](const QImage& photo, const QString&) {
                    m_photo = photo;
                    update();
                });
        }
    }
}

void QALAtlasChooseCardBox::setTicked(bool ticked)
{
    m_ticked = ticked;
    update();
}

// Draws in layers whose order matters: picture and title first, then the dark veil, and the tick
// box last so that the veil doesn't dim it. The rounded clip applies to all of them until
// restore().
void QALAtlasChooseCardBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF card(rect());
    QPainterPath clip;
    clip.addRoundedRect(card, 4, 4);
    p.fillPath(clip, Qt::white);
    p.save();
    p.setClipPath(clip);
    const QRect picture(0, 0, width(), kPictureHeight);
    if (!m_enabled) {
        p.drawPixmap(picture, QALAssets::pixmap(QStringLiteral("images/image_disable.png"), picture.size()));
    } else if (m_isAsset) {
        p.drawPixmap(picture, QALAssets::pixmap(m_picture, picture.size()));
    } else if (!m_photo.isNull()) {
        p.drawImage(picture, m_photo);
    } else {
        p.fillRect(picture, QColor(0xEE, 0xEE, 0xEE));
    }
    QALText::Style style{14, 400, QColor(0x33, 0x33, 0x33), 1.0};
    p.setFont(style.font(font()));
    p.setPen(style.color);
    // With the constants above, the title gets the 40 px strip under the picture, with 8 px free
    // at each side.
    const QRect titleBox(8, kPictureHeight, width() - 16, kTileHeight - kPictureHeight);
    const QString whole = title();
    const QString shown = p.fontMetrics().elidedText(whole, Qt::ElideRight, titleBox.width());
    p.drawText(titleBox, Qt::AlignCenter, shown);
    // The tooltip is settled at each paint because the title can change with the language; the
    // last argument says whether the text was cut.
    qalSetElidedToolTip(this, whole, shown != whole);
    if (covered())
        p.fillRect(rect(), QColor::fromRgba(0x66000000u));
    if (m_enabled) {
        const QString box = m_ticked ? QStringLiteral("images/checkedBox.png") : QStringLiteral("images/uncheckedBox.png");
        // Puts the 36 px box 8 px from the top and right edges: on a 210 px tile it starts at x =
        // 166.
        p.drawPixmap(width() - 8 - 36, 8, QALAssets::pixmap(box, QSize(36, 36)));
    }
    p.restore();
}

void QALAtlasChooseCardBox::changeEvent(QEvent* event)
{
    // The title is translated while painting, so a repaint is enough to show the new language.
    if (event->type() == QEvent::LanguageChange)
        update();
    QWidget::changeEvent(event);
}

void QALAtlasChooseCardBox::enterEvent(QEvent*)
{
    m_hover = true;
    update();
}

void QALAtlasChooseCardBox::leaveEvent(QEvent*)
{
    m_hover = false;
    update();
}

// The button must be released inside the tile, so dragging off it cancels the tap. The callback
// gets the wished state but m_ticked stays as it is: the tick changes only through setTicked. An
// empty callback is skipped, as calling one would throw.
void QALAtlasChooseCardBox::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && m_enabled && rect().contains(event->pos()) && m_onChanged)
        m_onChanged(!m_ticked);
}

// The record must not be null, as it is used at once. m_model is built from m_record, not from the
// parameter, which is empty after the move; this needs m_record to be declared before m_model in
// the class.
QALNewAtlasPageBase::QALNewAtlasPageBase(int height, int width, std::function<void()> onClose,
                                         std::unique_ptr<QALAtlasRecord> record, QWidget* parent) :
    QWidget(parent), m_record(std::move(record)), m_model(m_record->state())
{
    setFixedSize(width, height);
    const bool first = m_record->firstGeneration();
    // First-generation records get five photo places, others four. The narrower tiles keep the
    // rows alike in width: 5 x 175 = 875 against 4 x 210 = 840.
    const int places = first ? 5 : 4;
    const int photoWidth = first ? 175 : 210;
    const int fillWidth = first ? 170 : 200;

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* area = new QWidget(this);
    // The button bar takes the lowest 56 px: a page 600 high leaves 544 for the tiles.
    area->setFixedSize(width, height - 56);
    auto* rows = new QVBoxLayout(area);
    rows->setContentsMargins(0, 0, 0, 0);
    auto* charts = new QHBoxLayout;
    auto* photos = new QHBoxLayout;

    // Only an applied change touches the tile; after a refused one the toast appears and the tick
    // stays. The tick is read back from the model, so the bool the tile passes is not needed.
    const auto tap = [this](int i) {
        switch (m_model.toggle(i)) {
        case QALAtlasChooserModel::Change::refused:
            QALToastUtil::showText(QStringLiteral("最多选择三个"));
            break;
        case QALAtlasChooserModel::Change::applied:
            m_tiles.at(i)->setTicked(m_model.ticked(i));
            break;
        case QALAtlasChooserModel::Change::ignored:
            break;
        }
    };
    // Needs an entry for each index below chartCount, in the model's order, because the loop below
    // reads it by index.
    const struct {
        const char* title;
        const char* picture;
    } chartTiles[] = {{"时域图", "images/time_domain.png"},
                      {"时频图谱", "images/spectrogram.png"},
                      {"FFT", "images/fft.png"},
                      {"PRPD", "images/prpd.png"}};
    for (int i = 0; i < QALAtlasState::chartCount; ++i) {
        auto* tile = new QALAtlasChooseCardBox(210, QString::fromUtf8(chartTiles[i].title),
                                               QString::fromLatin1(chartTiles[i].picture), true, m_model.ticked(i),
                                               m_model.enabled(i), [tap, i](bool) { tap(i); }, area);
        m_tiles << tile;
    }
    for (int p = 0; p < m_model.state().photoCount(); ++p) {
        // Photo paths and titles count from 1, tile indices from 0 after the charts. With four
        // charts, p = 1 is tile 5, photo path 2 and suffix "-2".
        const int i = QALAtlasState::chartCount + p;
        auto* tile = new QALAtlasChooseCardBox(photoWidth, QStringLiteral("图片标记"), m_record->photoPath(p + 1),
                                               false, m_model.ticked(i), m_model.enabled(i),
                                               [tap, i](bool) { tap(i); }, area);
        tile->setTitleSuffix(QStringLiteral("-%1").arg(p + 1));
        m_tiles << tile;
    }
    charts->addStretch(1);
    for (int i = 0; i < QALAtlasState::chartCount; ++i) {
        charts->addWidget(m_tiles.at(i));
        charts->addStretch(1);
    }
    photos->addStretch(1);
    for (int p = 0; p < places; ++p) {
        if (p < m_model.state().photoCount()) {
            photos->addWidget(m_tiles.at(QALAtlasState::chartCount + p));
        } else {
            // Empty places get a blank widget, so the photos keep their positions from the left
            // and the row keeps its height even without any photo.
            auto* empty = new QWidget(area);
            empty->setFixedSize(fillWidth, kTileHeight);
            photos->addWidget(empty);
        }
        photos->addStretch(1);
    }
    rows->addStretch(1);
    rows->addLayout(charts);
    rows->addStretch(1);
    rows->addLayout(photos);
    rows->addStretch(1);
    column->addWidget(area);

    auto* bar = new QWidget(this);
    bar->setFixedHeight(56);
    // A plain child widget doesn't paint its palette's window colour by itself; without this the
    // white set below would not show.
    bar->setAutoFillBackground(true);
    QPalette pal = bar->palette();
    pal.setColor(QPalette::Window, Qt::white);
    bar->setPalette(pal);
    auto* buttons = new QHBoxLayout(bar);
    buttons->setContentsMargins(0, 8, 24, 8);
    buttons->setSpacing(16);
    buttons->addStretch(1);
    QALElevatedButton::Options cancel;
    cancel.borderWidth = 1;
    // Closes without writing. Both buttons call onClose unchecked, so the caller must pass a
    // callable function.
    m_cancel = new QALElevatedButton(QStringLiteral("取消"), cancel, [onClose] { onClose(); }, bar);
    QALElevatedButton::Options confirm;
    confirm.colour = QALColors::text;
    confirm.hoverColour = QALColors::text.lighter(130);
    confirm.textStyle.color = Qt::white;
    confirm.hoverTextStyle.color = Qt::white;
    m_confirm = new QALElevatedButton(
        QStringLiteral("确定"), confirm,
        [this, onClose] {
            // Written before closing, because onClose may destroy the page and with it m_record
            // and m_model.
            m_record->write(m_model.confirmed());
            onClose();
        },
        bar);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_confirm);
    column->addWidget(bar);
}

QALNewAtlasPage::QALNewAtlasPage(int height, int width, std::function<void()> onClose, QALDataImageV1& record,
                                 QWidget* parent) :
    QALNewAtlasPageBase(height, width, std::move(onClose), std::make_unique<QALAtlasRecord>(record), parent)
{
}

// The layout follows from firstGeneration() of the wrapped record, not from which page class is
// created.
QALNewAtlasPageV0::QALNewAtlasPageV0(int height, int width, std::function<void()> onClose, QALDataImageV0& record,
                                     QWidget* parent) :
    QALNewAtlasPageBase(height, width, std::move(onClose), std::make_unique<QALAtlasRecord>(record), parent)
{
}
