#pragma once

#include "app/app_export.h"
#include "utils/custom_toast/qal_overlay.h"
#include "utils/qal_constant.h"
#include "utils/qal_observable.h"

#include <QFuture>
#include <QString>

#include <functional>

class QWidget;

// Transient feedback and modal questions on the window's overlay layer:
// loading overlays, text toasts, the small yes/no question and the large
// export card. Stateless; every call makes a new pop-up.
class APP_EXPORT QALToastUtil {
public:
    using Closer = std::function<void()>;
    using CloseFn = std::function<void()>;
    using ButtonFn = std::function<void(CloseFn close)>;

    static const QString smallConfirmGroupKey; // "smallConfirmCancelWidget"
    static const QString largeGroupKey; // "exportPDFDialogGroupKey"
    static const QString toastGroupKey;
    static const QString loadingGroupKey;

    // The window the layer covers (see QALOverlay).
    static void setHost(QWidget* host);
    static QWidget* host();

    // A spinner over a veil that takes every click until closed.
    [[nodiscard]] static QALOverlayCloser showLoading();
    // The loading overlay with `title` under the spinner; with `process` (a
    // fraction 0..1) the title is followed by the percentage, kept current.
    [[nodiscard]] static QALOverlayCloser showProcessLoading(const QString& title,
                                                             Observable<double>* process = nullptr);
    // "title 45.7%": the translated title, a blank, the percentage with one decimal.
    static QString processText(const QString& title, double fraction);

    // `text` (translated) in a toast for `durationMs`; returns at once.
    static void showText(const QString& text, int durationMs = 3000);

    // The small question under smallConfirmGroupKey: "否" calls onNo, "是"
    // calls onYes, each with the dialog's close function; the dialog closes
    // only when that function (or the close icon) is called. `onClose` runs
    // once the dialog has gone, whatever removed it.
    static void smallConfirmCancelWidget(ButtonFn onNo, QWidget* content, ButtonFn onYes, CloseFn onClose = {});
    // The 342 x 200 frame of the small question; its close icon calls `close`.
    static QWidget* smallBaseBodyWidget(CloseFn close, QWidget* body, const QString& title);

    // Asks `text`; the future (and `onResult`) completes exactly once with
    // 1 for "是", 0 for "否" and -1 when the dialog goes any other way.
    static QFuture<int> showConfirmDialog(const QString& text, std::function<void(int)> onResult = {});

    // The 750 x 436 card of the export pages under largeGroupKey; only a
    // removal of the group closes it.
    static void largeWidget(QWidget* content, const QString& title);
    static QWidget* largeBaseBodyWidget(CloseFn close, QWidget* content, const QString& title);
    // The busy indicator of the loading overlay (100 x 100), for pages that
    // show their own progress.
    static QWidget* busyIndicator(QWidget* parent = nullptr);

    // `content` centred over the dimmed window; a pop-up shown under a key
    // that is already showing replaces it. Takes ownership of `content`.
    static Closer showModal(QWidget* content, const QString& groupKey, int animationMs = toastAnimationDuration);
};
