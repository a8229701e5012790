#pragma once

#include "app/app_export.h"

#include <QObject>
#include <QString>
#include <QVector>

#include <functional>

// Runs a fixed chain of steps on the event loop. After each step the
// progress value is published and the runner pauses before the next step,
// so the event loop keeps running (animations, input) in between. The pause
// counts from the step's start: a step's work fills its pause rather than
// adding to it, and a step longer than the pause is followed at once.
class APP_EXPORT QALStepRunner : public QObject {
    Q_OBJECT
public:
    struct Step {
        QString startLog;            // logged at info level before the work; empty logs nothing
        std::function<void()> work;  // may be empty
        int progress = 0;            // published when the work is done
    };

    explicit QALStepRunner(QObject* parent = nullptr);

    void setPauseMs(int ms) { m_pauseMs = ms; }
    int pauseMs() const { return m_pauseMs; }

    // Starts the chain. `onProgress` gets each step's progress value, `onDone`
    // runs after the last pause. A step that throws ends the chain: `onError`
    // gets the error text and type, and `onDone` is not called.
    void run(QVector<Step> steps, std::function<void(int)> onProgress, std::function<void()> onDone,
             std::function<void(const QString& what, const QString& type)> onError);

    bool isRunning() const { return m_running; }

private:
    void runNext();

    QVector<Step> m_steps;
    int m_index = 0;
    int m_pauseMs = 300;
    bool m_running = false;
    std::function<void(int)> m_onProgress;
    std::function<void()> m_onDone;
    std::function<void(const QString&, const QString&)> m_onError;
};
