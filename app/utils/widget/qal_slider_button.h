#pragma once

#include "app/app_export.h"
#include "utils/custom_toast/qal_overlay.h"
#include "utils/qal_observable.h"
#include "utils/widget/qal_popup_anchor.h"
#include "utils/widget/qal_tap_control.h"

#include <QColor>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

class QALSliderWidget;

// The dark level box of the image card: shows `value` with `decimals`
// decimals and the unit, and opens a pop-up with a vertical slider and a
// scale. The slider moves the level in steps of 0.5; the level a drag ends
// on, as the box shows it, goes to `onChangeEnd`.
class APP_EXPORT QALSliderButton : public QALTapControl<QWidget> {
    Q_OBJECT
public:
    struct Options {
        double width = 120;
        QColor borderColour = QColor::fromRgba(0xFF333333u);
        QColor backgroundColour = QColor::fromRgba(0xFF020D1Fu);
        double sliderThickness = 40;
        double min = 0;
        double max = 100;
        QString unit = QStringLiteral("dB");
        double tickLength = 6;
        QString icon;
        int decimals = 1;
    };

    QALSliderButton(Observable<double>* value, std::function<void(double)> onChangeEnd, Options options,
                    QWidget* parent = nullptr);
    ~QALSliderButton() override;

    // Halves rounded away from zero: 12.74 gives 12.5, -0.25 gives -0.5.
    static double roundToHalf(double v);
    // The scale labels of rows 0, 3, 6 and 9, top first.
    static QStringList scaleLabels(double min, double max, const QString& unit);
    QString levelText() const;

    void setAnchorMapper(std::shared_ptr<IQALPopupAnchorMapper> mapper) { m_mapper = std::move(mapper); }
    void openPopup();
    bool isOpen() const { return m_open; }
    bool isHovered() const { return m_hover; }
    QWidget* popup() const { return m_popup; }
    QALSliderWidget* popupSlider() const { return m_slider; }
    int popupWidth(double z) const;
    QColor currentFace() const;
    QColor currentText() const;
    // Where the icon is drawn.
    QRect iconRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QString shownLevel() const;
    qreal iconLeft() const;
    const IQALPopupAnchorMapper& mapper() const;

    Observable<double>* m_value;
    std::function<void(double)> m_onChangeEnd;
    Options m_options;
    std::shared_ptr<IQALPopupAnchorMapper> m_mapper;
    bool m_open = false;
    bool m_hover = false;
    QPointer<QWidget> m_popup;
    QPointer<QALSliderWidget> m_slider;
    QALOverlayHandle m_handle;
};
