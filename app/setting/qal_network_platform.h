#pragma once

#include "app/app_export.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// What a finished outside program left behind.
struct APP_EXPORT QALProcessResult {
    bool started = false;
    bool timedOut = false; // killed after its time ran out
    int exitCode = -1;     // -1 when it did not end normally
    QByteArray standardOutput;
    QByteArray standardError;
    QString error; // why it did not start or end normally
};

// Starts outside programs with an argument list, never through a shell, so
// that no argument is interpreted further. Registered as a service for tests.
class APP_EXPORT IQALProcessRunner {
public:
    using Done = std::function<void(const QALProcessResult&)>;
    virtual ~IQALProcessRunner() = default;
    // `done` is called once on the event loop; a program still running after
    // `timeoutMs` is killed.
    virtual void run(const QString& program, const QStringList& arguments, int timeoutMs, Done done) = 0;

    // The registered service, else QProcess.
    static IQALProcessRunner& current();
};

// One network adapter of this computer as the system lists it.
struct APP_EXPORT QALNetworkAdapterInfo {
    QString name;        // the interface name the system tools take
    QString description; // shown to the user
    bool ethernet = false;
    bool up = false;
    bool running = false;
    bool loopback = false;
};

class APP_EXPORT IQALNetworkInterfaces {
public:
    virtual ~IQALNetworkInterfaces() = default;
    virtual QList<QALNetworkAdapterInfo> interfaces() const = 0;
    // The registered service, else QNetworkInterface.
    static const IQALNetworkInterfaces& current();
};
