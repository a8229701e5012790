#pragma once

#include "app/app_export.h"
#include "utils/qal_thumbnail_image.h"
#include "utils/qal_observable.h"

#include <QByteArray>
#include <QImage>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <optional>

class QALThumbnailLoader;

// What the album and file tiles share: a light grey rounded box with the
// thumbnail set to cover its picture area, a tick box at the picture's top
// right and the name below. The tile holds no state of its own; it paints
// its entity and asks the loader for the thumbnail whenever it is built.
class APP_EXPORT QALThumbnailCard : public QWidget {
    Q_OBJECT
public:
    QRect pictureRect() const;
    QRect tickRect() const;
    // The asset drawn in the picture area while there are no bytes.
    QString placeholderImage() const;
    bool showsSpinner() const;
    // The picture shown, once decoded (null before and for refused bytes).
    const QALThumbnailImage& picture() const { return m_picture; }

protected:
    QALThumbnailCard(QALThumbnailLoader* loader, QWidget* parent);

    virtual QString name() const = 0;
    virtual Observable<bool>& selected() const = 0;
    virtual const std::optional<QByteArray>& thumbnail() const = 0;
    virtual const void* entity() const = 0;
    virtual void requestThumbnail() = 0;
    // A double tap; without one a tap acts at once.
    virtual bool hasDoubleTap() const { return false; }
    virtual void doubleTap() {}
    // Albums show a spinner while their first thumbnail is on its way.
    virtual bool spinnerWhileLoading() const { return false; }

    // Called by the derived constructor once the entity is in place.
    void watchEntity();

    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;

    QPointer<QALThumbnailLoader> m_loader;

private:
    QTimer m_tapTimer;
    bool m_afterDoubleTap = false;
    QALSubscription m_selection;
    QALThumbnailImage m_picture;
};
