#pragma once

#include "app/app_export.h"
#include "utils/theme/qal_theme.h"

#include <QObject>
#include <QPoint>
#include <QRect>
#include <QPointer>
#include <QString>

class QWidget;

// The kit's tooltip around a widget: the translated message on a small white
// card with the pop-up shadow, shown after the platform's usual hover delay,
// never over the pointer.
// An empty message shows nothing. Owned by the widget it is attached to.
class APP_EXPORT QALTooltip : public QObject {
    Q_OBJECT
public:
    QALTooltip(QWidget* child, const QString& message);
    ~QALTooltip() override;

    // Attaches (or re-targets) the tooltip of `child`. A control that shows
    // a chosen value, which its face may cut, passes it as `value`: the tip
    // reads "<message>: <value>", both translated.
    static QALTooltip* attach(QWidget* child, const QString& message, const QString& value = {});
    static QALTooltip* of(QWidget* child);

    void setMessage(const QString& message) { m_message = message; }
    QString message() const { return m_message; }
    void setValue(const QString& value) { m_value = value; }
    QString value() const { return m_value; }
    // The text the card shows, in the current language.
    QString text() const;

    // Shows the card near `globalPos` now; false when the message is empty.
    // It stays until the pointer leaves the control, presses or scrolls, or
    // the control goes.
    bool showAt(const QPoint& globalPos);
    // Where the window of a card of `card` size (without its shadow) goes
    // for a pointer at `pointer`: the card centred below the pointer, inside
    // `screen`, above it when there is no room below; the window with its
    // `shadow` never over the pointer's hot spot.
    static QPoint cardPosition(const QPoint& pointer, const QSize& card, const QRect& screen,
                               const QMarginsF& shadow = QALPopupShadow::margins());
    // The card currently shown (any widget's), or null.
    static QWidget* visibleCard();
    static void hideCard();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_child;
    QString m_message;
    QString m_value;
};
