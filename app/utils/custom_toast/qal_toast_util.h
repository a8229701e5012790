#pragma once

#include "app/app_export.h"
#include "utils/qal_constant.h"

#include <QString>

#include <functional>

class QWidget;

// Toasts, the loading overlay and modal pop-ups, drawn as layers over the
// main window. Every "show" that stays until closed returns its closer; a
// closer may be called any number of times, only the first call counts.
class APP_EXPORT QALToastUtil {
public:
    using Closer = std::function<void()>;

    // The window the layers cover. Unset: the first visible main window.
    static void setHost(QWidget* host);
    static QWidget* host();

    // A spinner over a dimmed layer that takes all input until closed.
    static Closer showLoading();

    // `text` (translated) in a toast for `durationMs`; returns at once.
    static void showText(const QString& text, int durationMs = 3000);

    // Shows `content` centred over a dimmed layer that blocks the window.
    // A pop-up shown under a key that is already showing replaces it. The
    // layer takes ownership of `content`.
    static Closer showModal(QWidget* content, const QString& groupKey, int animationMs = toastAnimationDuration);
};
