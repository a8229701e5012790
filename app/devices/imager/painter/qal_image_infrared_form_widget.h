#pragma once

#include "app/app_export.h"
#include "devices/imager/data/ir/qal_infrared_types.h"

#include <QImage>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QVector>
#include <QWidget>

#include <functional>

class QALDataImageV1;

// The interactive infrared photo of a record: the picture turned a quarter
// turn clockwise with the record's spots and areas, the frame's maximum and
// minimum and the temperature under the pointer. Spots and areas are added,
// selected, moved, resized and deleted here; everything lives in the
// record's infrared data. The height follows the width: h = w * W / H.
class APP_EXPORT QALImageInfraredFormWidget : public QWidget {
    Q_OBJECT
public:
    QALImageInfraredFormWidget(const QString& photoPath, QALDataImageV1* record, std::function<void()> onChanged,
                               QWidget* parent = nullptr);
    ~QALImageInfraredFormWidget() override;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;
    QSize sizeHint() const override;

    // Displayed width and height.
    double formWidth() const { return width(); }
    double formHeight() const;
    double convertInfraredCorX(double px) const;
    double convertInfraredCorY(double py) const;
    // Clamps each edge to 0 .. maxX / maxY.
    static QALInfraredRect trimInfraredRect(QALInfraredRect r, double maxX, double maxY);

    QRectF drawingRect() const { return m_drawRect; }
    QPointF mousePosition() const { return m_mouse; }
    // The text of the hover read-out at the current mouse position.
    QString readoutText() const;
    // The form rendered off screen at its current size, whatever is shown.
    QImage capture() const;
    // Every label box drawn over the picture at the current size, form
    // coordinates, in drawing order: each spot's label, each area's name
    // and then its maximum's and its minimum's temperatures, then the
    // global maximum's and minimum's.
    QVector<QRectF> labelRects() const;
    // A drag step in form pixels, as a moving pointer with the button down gives.
    void onPanUpdate(const QPointF& step);
    // The photo is read off the window's thread: until it has come (or been
    // refused) the form shows its placeholder.
    bool photoPending() const { return m_photoPending; }
    bool photoRefused() const { return m_photoRefused; }

signals:
    // The photo has come or been refused: what the form shows is final.
    void photoSettled();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

protected:
    // The picture already turned; the photo here, the video frame in the video form.
    virtual QImage turnedPicture() const { return m_photo; }
    // Whether spots, areas and the global marks show their temperatures.
    virtual bool temperaturesShown() const { return true; }
    virtual bool globalShown() const { return true; }
    // How much wider than the form the picture is drawn (centred, clipped).
    virtual double pictureStretch() const { return 1.0; }
    // Whether spots, areas and the read-out are drawn at all: a video shows
    // none before its first frame.
    virtual bool marksShown() const { return true; }

private:
    struct Overlay;
    // The marks at the current size with their labels laid out.
    Overlay overlay() const;
    void paintContent(QPainter& painter) const;
    void hover(const QPointF& pos);
    void updateCursor();
    void updateSpTemperature();
    void updateAreaTemperature();
    bool tapArrow(const QPointF& pos);
    // A spot whose chosen label side does not fit the form at its size goes
    // back to auto, and the record changes with it. Only the form on screen
    // does this: a capture at another size leaves the choice alone.
    void settleLabelSides();
    void scheduleSettle();
    void scheduleChanged();

    QString m_photoPath;
    QPointer<QALDataImageV1> m_record;
    std::function<void()> m_onChanged;
    QImage m_photo;
    bool m_photoPending = false;
    bool m_photoRefused = false;
    QPointF m_mouse;
    QPointF m_lastDrag;
    QRectF m_drawRect;
    bool m_dragging = false;
    bool m_changed = false;
    bool m_settlePending = false;
};
