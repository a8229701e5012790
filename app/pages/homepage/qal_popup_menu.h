#pragma once

#include "app/app_export.h"
#include "utils/theme/qal_theme.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

struct QALPopupMenuEntry {
    QString text; // source text, translated when shown
    QString icon; // asset path
    std::function<void()> action;
};

// The drop-down menu of the title bar's menu buttons: a white column of
// entries below the button and towards its right, on the other side where
// the screen ends; a click outside closes it, and every entry closes it
// before its action runs.
class APP_EXPORT QALPopupMenu : public QWidget {
    Q_OBJECT
public:
    static QALPopupMenu* open(QWidget* anchor, int entryWidth, const QList<QALPopupMenuEntry>& entries);
    // The menu that is open, if any.
    static QALPopupMenu* current();
    // Where a menu of `menuSize` (its `shadow` included) opens at `anchor`:
    // below it and towards its right, or towards its left (and above it)
    // where the screen has no room on that side.
    static QPoint placement(QWidget* anchor, const QSize& menuSize,
                            const QMarginsF& shadow = QALPopupShadow::margins());

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QALPopupMenu(int entryWidth, const QList<QALPopupMenuEntry>& entries, QWidget* parent);

    const QMarginsF m_shadow = QALPopupShadow::windowMargins();
};
