/*
 * Decides by a lock file which process is the primary, and lets later ones reach it over a local
 * socket. tryBecomePrimary either takes the lock and starts listening, or goes through
 * notifyPrimary to send a short message, which the primary turns into activateRequested. Both
 * processes derive the paths from key and folder, so these must be equal for them to meet.
 */
#include "utils/qal_single_instance.h"

#include "utils/qal_logger.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

#include <unistd.h>

namespace {
const QByteArray kActivate = "activate\n";
}

QALSingleInstance::QALSingleInstance(const QString& key, const QString& lockDir, QObject* parent)
    : QObject(parent), m_key(key), m_lockDir(lockDir)
{
}

QALSingleInstance::~QALSingleInstance()
{
    if (m_server)
        m_server->close();
}

QString QALSingleInstance::defaultKey()
{
    return QStringLiteral("tarvik-%1").arg(getuid());
}

QString QALSingleInstance::defaultLockDir()
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath();
    return dir;
}

// The socket sits beside the lock in the user's own runtime folder.
QString QALSingleInstance::socketPath() const
{
    return m_lockDir + "/" + m_key + ".socket";
}

bool QALSingleInstance::tryBecomePrimary()
{
    QDir().mkpath(m_lockDir);
    m_lock = std::make_unique<QLockFile>(m_lockDir + "/" + m_key + ".lock");
    // A lock left by a crashed process is taken over: QLockFile checks the pid.
    m_lock->setStaleLockTime(0);
    // Tried without waiting. The socket file is removed only under the lock: done earlier, it
    // would cut a running primary off from later processes.
    if (m_lock->tryLock(0)) {
        QLocalServer::removeServer(socketPath()); // a socket file left by a crash
        m_server = new QLocalServer(this);
        m_server->setSocketOptions(QLocalServer::UserAccessOption);
        if (!m_server->listen(socketPath()))
            QALLoggerManager::warning(QStringLiteral("单实例监听失败 ") + m_server->errorString());
        connect(m_server, &QLocalServer::newConnection, this, [this] {
            // One signal can stand for several waiting connections, so the queue is emptied.
            while (QLocalSocket* socket = m_server->nextPendingConnection()) {
                connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
                connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                    if (socket->readAll().contains("activate"))
                        emit activateRequested();
                });
            }
        });
        return true;
    }
    if (!notifyPrimary())
        QALLoggerManager::warning(QStringLiteral("无法通知已运行的实例"));
    return false;
}

bool QALSingleInstance::notifyPrimary()
{
    // The first instance may still be starting its server: retry briefly.
    QElapsedTimer timer;
    timer.start();
    // The limit is checked only between attempts: one begun at 2900 ms may still wait 500 to
    // connect and 1000 to write, ending near 4400.
    while (timer.elapsed() < 3000) {
        QLocalSocket socket;
        socket.connectToServer(socketPath());
        if (socket.waitForConnected(500)) {
            socket.write(kActivate);
            // This runs without an event loop, so the bytes are pushed out by waiting before the
            // local socket is destroyed.
            const bool ok = socket.waitForBytesWritten(1000);
            socket.disconnectFromServer();
            return ok;
        }
        QThread::msleep(100);
    }
    return false;
}
