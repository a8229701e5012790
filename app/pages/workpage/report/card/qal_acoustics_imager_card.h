#pragma once

#include "app/app_export.h"
#include "utils/qal_observable.h"

#include <QPointer>
#include <QWidget>

#include <vector>

class QALDataImageV1;
class QALMaxSPLWidget;
class QALNeoImageWidget;
class QALVideoPlayerCard;
class QALZoomLabelWidget;
class QHBoxLayout;

// The camera photo, covering its 16:9 area and scaled about its centre by
// the image scale, with the GPS line; the layers lie over it as children.
class APP_EXPORT QALAcousticPhotoWidget : public QWidget {
    Q_OBJECT
public:
    QALAcousticPhotoWidget(const QString& photoPath, Observable<double>* scale, QWidget* parent = nullptr);
    ~QALAcousticPhotoWidget() override;
    bool hasPhoto() const { return !m_photo.isNull(); }
    // What the card says of a photo the reader refused, in the user's
    // language; "" while the photo is read or when it was read.
    QString refusalText() const { return refusalText(m_refusal); }
    static QString refusalText(const QString& refusal);
    // Draws a picture to cover `rect`, scaled by `scale` about its centre.
    static void paintCover(class QPainter& painter, const QRectF& rect, const QImage& image, double scale);
    // Writes the refusal's text across the top of `rect`; nothing for "".
    static void paintRefusal(class QPainter& painter, const QRectF& rect, const QString& refusal);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QImage m_photo;
    QString m_refusal;
    Observable<double>* m_scale;
    QALSubscription m_watch;
};

// The GPS line: white text with a thin dark outline, 8 px from the left and
// 48 px from the bottom of its parent; hidden without a valid position.
class APP_EXPORT QALGpsLine : public QWidget {
    Q_OBJECT
public:
    explicit QALGpsLine(QALDataImageV1* record, QWidget* parent);
    ~QALGpsLine() override;
    QString text() const;

protected:
    void paintEvent(QPaintEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();
    QPointer<QALDataImageV1> m_record;
    std::vector<QALSubscription> m_watch;
};

// The picture card of a second-generation measurement: the five imaging
// tools above the photo or video with the energy picture, the peak labels,
// the zoom label and the GPS line. Every tool writes its record field and
// queues a render.
class APP_EXPORT QALAcousticsImagerCard : public QWidget {
    Q_OBJECT
public:
    QALAcousticsImagerCard(QALDataImageV1* record, double controlHeight, double rowHeight, QWidget* parent = nullptr);
    ~QALAcousticsImagerCard() override;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;
    QSize sizeHint() const override;

    QWidget* toolRow() const { return m_tools; }
    QWidget* pictureArea() const { return m_picture; }
    QALMaxSPLWidget* labelLayer() const { return m_labels; }
    QALZoomLabelWidget* zoomLabel() const { return m_zoom; }
    QALVideoPlayerCard* videoCard() const { return m_video; }

    // Progress reported by the player: written only when it moved.
    static void takeProgress(QALDataImageV1& record, double progress);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildTools(int width);
    void buildPicture();
    void layoutPicture();

    QPointer<QALDataImageV1> m_record;
    double m_controlHeight;
    double m_rowHeight;
    int m_toolsWidth = -1;
    QWidget* m_tools = nullptr;
    QWidget* m_picture = nullptr;
    QWidget* m_overlay = nullptr;
    QALNeoImageWidget* m_energy = nullptr;
    QALMaxSPLWidget* m_labels = nullptr;
    QALZoomLabelWidget* m_zoom = nullptr;
    QALGpsLine* m_gps = nullptr;
    QALVideoPlayerCard* m_video = nullptr;
    std::vector<QALSubscription> m_watch;
};
