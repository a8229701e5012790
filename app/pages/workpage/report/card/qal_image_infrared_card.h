#pragma once

#include "app/app_export.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <functional>

class QALDataImageV1;

// A 40 x 40 (or 32 x 32) tool of the infrared card, showing the picture of
// its state; "checked" is the record's state, not a toggle of its own.
class APP_EXPORT QALInfraredToolButton : public QAbstractButton {
    Q_OBJECT
public:
    // The mode tools (white on the card): "<stem>_checked" while active or
    // hovered, "<stem>_uncheck" otherwise.
    static QALInfraredToolButton* mode(const QString& stem, const QString& tooltip);
    // The global marks tool: "<stem>_on_out" while on, "<stem>_off_out"
    // while off, "_in" in place of "_out" while hovered.
    static QALInfraredToolButton* onOff(const QString& stem, const QString& tooltip);

    void setActive(bool active);
    bool isActive() const { return m_active; }
    // The asset path of the picture shown now ("images/....png").
    QString pictureName() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QALInfraredToolButton(const QString& stem, bool onOff, int side, const QString& tooltip);

    QString m_stem;
    bool m_onOff;
    bool m_active = false;
    bool m_hover = false;
};

// The infrared card: a tool row (select, spot, area, global maximum and
// minimum) over the infrared form. `onGlobalShown` runs after the global
// marks are switched on.
class APP_EXPORT QALImageInfraredCard : public QWidget {
    Q_OBJECT
public:
    QALImageInfraredCard(QWidget* form, QALDataImageV1* record, std::function<void()> onGlobalShown,
                         QWidget* parent = nullptr);

    QALInfraredToolButton* cursorButton() const { return m_buttons[0]; }
    QALInfraredToolButton* pointButton() const { return m_buttons[1]; }
    QALInfraredToolButton* rectButton() const { return m_buttons[2]; }
    QALInfraredToolButton* maxMinButton() const { return m_buttons[3]; }
    QWidget* form() const { return m_form; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    QPointer<QALDataImageV1> m_record;
    QWidget* m_form;
    QALInfraredToolButton* m_buttons[4] = {};
};

// The two read-only rows of the infrared test data: emissivity and ambient
// temperature in the configured unit.
class APP_EXPORT QALImageV1InfraredTestData : public QWidget {
    Q_OBJECT
public:
    explicit QALImageV1InfraredTestData(QALDataImageV1* record, int rowHeight = 40, int gap = 20,
                                        QWidget* parent = nullptr);
    QString emissivityText() const;
    QString ambientText() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QPointer<QALDataImageV1> m_record;
    class QALTextRowLine* m_emissivity = nullptr;
    class QALTextRowLine* m_ambient = nullptr;
};
