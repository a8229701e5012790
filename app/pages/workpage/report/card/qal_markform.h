#pragma once

#include "app/app_export.h"

#include <QImage>
#include <QWidget>

// One picture file of a measurement, letterboxed in a rounded box. The file
// is decoded at the size it is shown, so a large photo costs no more than
// the tile; a missing or unreadable file shows a placeholder.
class APP_EXPORT QALMarkFormWidget : public QWidget {
    Q_OBJECT
public:
    explicit QALMarkFormWidget(const QString& path, QWidget* parent = nullptr);

    QString path() const { return m_path; }
    // The picture as decoded for the current size; null when none.
    QImage picture();
    // Where the picture stands inside `area`: centred, aspect kept.
    static QRect fitRect(QSize picture, QRect area);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_path;
    QImage m_image;
    QSize m_decodedFor;
    bool m_failed = false;
};
