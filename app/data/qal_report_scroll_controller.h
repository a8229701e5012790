#pragma once

#include "app/app_export.h"

#include <QEasingCurve>
#include <QObject>
#include <QPointer>

#include <functional>

class QScrollBar;
class QVariantAnimation;

// The scroll position of the report's page list. The report attaches the
// vertical scroll bar of its page list while it is shown; without one every
// operation is a no-op and positions read 0.
class APP_EXPORT QALReportScrollController : public QObject {
    Q_OBJECT
public:
    explicit QALReportScrollController(QObject* parent = nullptr);
    ~QALReportScrollController() override;

    void attach(QScrollBar* bar);
    void detach();
    bool hasClients() const { return !m_bar.isNull(); }

    double offset() const;
    double maxScrollExtent() const;
    // Moves at once; the offset is clamped to 0..maxScrollExtent.
    void jumpTo(double offset);
    // Moves over `ms` milliseconds along `curve`; `done` runs when the
    // animation ended, was replaced or the list went away.
    void animateTo(double offset, int ms, const QEasingCurve& curve, std::function<void()> done);
    bool isAnimating() const;

signals:
    void positionChanged(double offset);

private:
    void stopAnimation();

    QPointer<QScrollBar> m_bar;
    QMetaObject::Connection m_valueConnection;
    QPointer<QVariantAnimation> m_animation;
    std::function<void()> m_animationDone;
};
