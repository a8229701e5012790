#pragma once

#include "app/app_export.h"

#include <QLockFile>
#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;

// One running instance per user. The first process holds a lock file and
// listens on a local socket; a later process asks it to raise its window.
class APP_EXPORT QALSingleInstance : public QObject {
    Q_OBJECT
public:
    // `key` names the lock file and the socket; the default is per user.
    explicit QALSingleInstance(const QString& key = defaultKey(), const QString& lockDir = defaultLockDir(),
                               QObject* parent = nullptr);
    ~QALSingleInstance() override;

    // True when this process is the first instance. Otherwise the running
    // instance has been asked to come to the front.
    bool tryBecomePrimary();

    static QString defaultKey();
    static QString defaultLockDir();

signals:
    void activateRequested();

private:
    bool notifyPrimary();
    QString socketPath() const;

    QString m_key;
    QString m_lockDir;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer* m_server = nullptr;
};
