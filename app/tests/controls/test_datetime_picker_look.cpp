// The date-time range picker is built from the kit: its buttons are the
// kit's text buttons, dark or white, and its time boxes draw the kit's
// arrow pictures, up while the wheels are open.

#include "controls_fixture.h"

#include "utils/button/qal_elevated_button.h"
#include "utils/theme/qal_assets.h"
#include "utils/widget/qal_datetime_range_picker.h"

#include <QAbstractButton>
#include <QImage>
#include <QMap>
#include <QPainter>

namespace {

// The part of `box` where its arrow is drawn, over a white page.
QImage arrowShown(QALTimePickBox& box)
{
    QImage image(box.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    box.render(&image);
    return image.copy(box.arrowRect());
}

// `picture` drawn over white, as the box draws it.
QImage overWhite(const QPixmap& picture)
{
    QImage image(picture.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter p(&image);
    p.drawPixmap(0, 0, picture);
    return image;
}

} // namespace

class DateTimePickerLook : public ControlsTest {};

TEST_F(DateTimePickerLook, ButtonsAreTheKitsAndTheArrowIsTheKitsPicture)
{
    QALDateTimeRangePicker::Params params;
    const QDateTime day(QDate(2026, 1, 2), QTime(0, 0), Qt::LocalTime);
    params.startDate = params.endDate = day;
    params.startTime = QALDateTimeRangePicker::timeOnEpochDay(QTime(8, 0));
    params.endTime = QALDateTimeRangePicker::timeOnEpochDay(QTime(9, 0));
    QALDateTimeRangePicker picker(params);

    // Every button a kit button: "今日" and "确定" dark with white text, "取消" white with dark text.
    QMap<QString, QColor> faces;
    for (QAbstractButton* b : picker.findChildren<QAbstractButton*>()) {
        if (picker.calendar()->isAncestorOf(b))
            continue; // the calendar's own month bar
        auto* kit = qobject_cast<QALElevatedButton*>(b);
        ASSERT_NE(kit, nullptr) << b->metaObject()->className() << " " << b->text().toStdString();
        faces.insert(kit->text(), kit->currentFace());
        EXPECT_EQ(kit->options().textStyle.color, kit->currentFace() == QALColors::text ? QALColors::white : QALColors::text)
            << kit->text().toStdString();
    }
    EXPECT_EQ(faces.value(QStringLiteral("今日")), QALColors::text);
    EXPECT_EQ(faces.value(QStringLiteral("确定")), QALColors::text);
    EXPECT_EQ(faces.value(QStringLiteral("取消")), QALColors::white);

    QALTimePickBox& box = *picker.startBox();
    const QSize size = box.arrowRect().size();
    EXPECT_EQ(size, QSize(24, 24));
    EXPECT_EQ(arrowShown(box), overWhite(QALAssets::pixmap("images/arrow_down.png", size)));
    box.open();
    EXPECT_EQ(arrowShown(box), overWhite(QALAssets::pixmap("images/arrow_up.png", size)));
    // The wheels' own buttons too.
    ASSERT_NE(box.popup(), nullptr);
    QStringList wheelButtons;
    for (QAbstractButton* b : box.popup()->findChildren<QAbstractButton*>()) {
        ASSERT_NE(qobject_cast<QALElevatedButton*>(b), nullptr) << b->metaObject()->className();
        wheelButtons << b->text();
    }
    EXPECT_EQ(wheelButtons, (QStringList{QStringLiteral("取消"), QStringLiteral("确定")}));
    box.cancelPopup();
}
