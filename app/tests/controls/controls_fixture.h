/*
 * Base fixture for the control tests. It owns a real main window, makes it the host of the overlay
 * layer and replaces the global translator and animation switch while a test runs; TearDown undoes
 * this. The static helpers send input straight to a widget or read back its pixels, so tests do
 * not depend on where the real pointer is.
 */
#pragma once

#include "utils/custom_toast/qal_overlay.h"
#include "utils/qal_tr.h"
#include "utils/theme/qal_theme.h"

#include <QApplication>
#include <QEvent>
#include <QMainWindow>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

// A shown 1280 x 720 main window that the overlay layer covers, with
// animations off and a small fake translation table.
class ControlsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // With animations off, a test can check the end state right after an action.
        QALAnimations::setEnabled(false);
        qalSetTranslator([](const QString& s) {
            if (s == QStringLiteral("是"))
                return QStringLiteral("Yes");
            if (s == QStringLiteral("否"))
                return QStringLiteral("No");
            if (s == QStringLiteral("提示"))
                return QStringLiteral("Notice");
            if (s == QStringLiteral("苹果"))
                return QStringLiteral("apple");
            // Texts outside the table come back unchanged, so most labels in the tests read as
            // written.
            return s;
        });
        QPalette white = window.palette();
        white.setColor(QPalette::Window, Qt::white);
        window.setPalette(white);
        window.resize(1280, 720);
        window.show();
        QALOverlay::setHost(&window);
    }
    void TearDown() override
    {
        // Deleting a direct child also deletes everything below it, so the list must not hold
        // deeper widgets. Children built on a test's stack have already left the window by now.
        for (QWidget* w : window.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            delete w;
        QALOverlay::setHost(nullptr);
        qalSetTranslator({});
        QALAnimations::setEnabled(true);
    }

    static void flush()
    {
        QCoreApplication::processEvents();
        // processEvents alone can leave objects passed to deleteLater alive, so their deletion is
        // forced here.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    static void hover(QWidget* w, bool on)
    {
        QEvent e(on ? QEvent::Enter : QEvent::Leave);
        QApplication::sendEvent(w, &e);
    }
    static void click(QWidget* w, QPoint at = QPoint(-1, -1))
    {
        // A negative x means the centre of the widget.
        QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, at.x() < 0 ? w->rect().center() : at);
    }
    // Qt's own mouseMove does not reach a widget during a press, so drags
    // are sent as plain events.
    static void drag(QWidget* w, QPoint from, QPoint to)
    {
        auto send = [w](QEvent::Type type, QPoint p, Qt::MouseButton b, Qt::MouseButtons bs) {
            // The global position is worked out as each event is sent: when the widget follows the
            // drag, the next point counts from its new place.
            QMouseEvent e(type, p, w->mapToGlobal(p), b, bs, Qt::NoModifier);
            QApplication::sendEvent(w, &e);
        };
        send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        send(QEvent::MouseMove, (from + to) / 2, Qt::NoButton, Qt::LeftButton);
        send(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    }
    static QColor pixel(QWidget* w, QPoint p) { return w->grab().toImage().pixelColor(p); }

    QMainWindow window;
};
