#pragma once

// A record with a synthetic temperature frame and helpers that drive a form
// with real mouse and key events.

#include "cfg/qal_config.h"
#include "devices/imager/data/qal_data_image_v1.h"

#include "testsupport/temp_dir.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

#include <memory>
#include <vector>

namespace irpages {

// Puts the temperature unit back as the test found it.
struct UnitGuard {
    QALScenarioIRTempUnitType saved = QALConfig::temperatureUnit()();
    ~UnitGuard() { QALConfig::temperatureUnit().set(saved); }
};

// Frame of W = 384 columns and H = 288 rows; pixel (r, c) = 20 + r / 10 + c / 100.
inline double pixel(int r, int c) { return 20.0 + r / 10.0 + c / 100.0; }

struct IrRecord {
    testsupport::TempDir dir;
    std::unique_ptr<QALDataImageV1> record;
    QStringList toasts;

    explicit IrRecord(QALDataFileType type = QALDataFileType::image)
    {
        record = std::make_unique<QALDataImageV1>("F", dir.file("F.qdat"), dir.file("F"), type);
        const int W = 384, H = 288;
        std::vector<float> b(static_cast<std::size_t>(W) * H + 10, 0.0f);
        for (int r = 0; r < H; ++r)
            for (int c = 0; c < W; ++c)
                b[static_cast<std::size_t>(r) * W + c + 10] = static_cast<float>(pixel(r, c));
        // Header: maximum at (col 383, row 287), minimum at (0, 0).
        b[1] = 383;
        b[2] = 287;
        b[3] = static_cast<float>(pixel(287, 383));
        b[4] = 0;
        b[5] = 0;
        b[6] = static_cast<float>(pixel(0, 0));
        ir().setTemperatureFrame(std::move(b), W, H);
        ir().toast = [this](const QString& t) { toasts << t; };
        record->uvcEmissivity.set(0.95);
    }
    QALDataInfraredImageV1& ir() { return record->infraredData; }
};

inline void send(QWidget* w, QEvent::Type type, QPointF pos, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent e(type, pos, w->mapToGlobal(pos.toPoint()), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}
inline void press(QWidget* w, QPointF p) { send(w, QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton); }
inline void drag(QWidget* w, QPointF p) { send(w, QEvent::MouseMove, p, Qt::NoButton, Qt::LeftButton); }
inline void release(QWidget* w, QPointF p) { send(w, QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton); }
inline void hover(QWidget* w, QPointF p) { send(w, QEvent::MouseMove, p, Qt::NoButton, Qt::NoButton); }
inline void click(QWidget* w, QPointF p)
{
    press(w, p);
    release(w, p);
}
// A drag from `from` to `to` in one step, after hovering at `from`.
inline void dragFromTo(QWidget* w, QPointF from, QPointF to)
{
    hover(w, from);
    press(w, from);
    drag(w, to);
    release(w, to);
}
inline void key(QWidget* w, int k)
{
    QKeyEvent e(QEvent::KeyPress, k, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

} // namespace irpages
