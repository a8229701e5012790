#pragma once

#include "app/app_export.h"

#include <QObject>
#include <QPointer>
#include <QString>

class QWidget;

// The kit's tooltip around a widget: the translated message on a small white
// card with the pop-up shadow, shown after the platform's usual hover delay.
// An empty message shows nothing. Owned by the widget it is attached to.
class APP_EXPORT QALTooltip : public QObject {
    Q_OBJECT
public:
    QALTooltip(QWidget* child, const QString& message);

    // Attaches (or re-targets) the tooltip of `child`.
    static QALTooltip* attach(QWidget* child, const QString& message);
    static QALTooltip* of(QWidget* child);

    void setMessage(const QString& message) { m_message = message; }
    QString message() const { return m_message; }

    // Shows the card near `globalPos` now; false when the message is empty.
    bool showAt(const QPoint& globalPos);
    // The card currently shown (any widget's), or null.
    static QWidget* visibleCard();
    static void hideCard();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_child;
    QString m_message;
};
