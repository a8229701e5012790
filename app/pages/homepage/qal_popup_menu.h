#pragma once

#include "app/app_export.h"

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
// entries below the button and towards its right; a click outside closes
// it, and every entry closes it before its action runs.
class APP_EXPORT QALPopupMenu : public QWidget {
    Q_OBJECT
public:
    static QALPopupMenu* open(QWidget* anchor, int entryWidth, const QList<QALPopupMenuEntry>& entries);
    // The menu that is open, if any.
    static QALPopupMenu* current();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QALPopupMenu(int entryWidth, const QList<QALPopupMenuEntry>& entries, QWidget* parent);
};
