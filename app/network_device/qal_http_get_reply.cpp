/*
 * Runs one HTTP GET over its own non-blocking IPv4 socket and presents it as a QNetworkReply. The
 * queued start() builds the request and begins to connect, the write notifier completes the
 * connection and sends the request, and the read notifier then feeds what arrives to the parser.
 * Body bytes wait in m_body until the caller reads them. Every ending passes through complete() or
 * fail(), and m_ended lets only the first one count. Receivers may delete the reply during a
 * signal, so code that continues after an emit checks a QPointer first.
 */
#include "network_device/qal_http_get_reply.h"

#include <QHostAddress>
#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QSocketNotifier>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Size of one recv(); four of them bound a wake-up to 256 KiB.
constexpr int readBlock = 64 * 1024;
// Read per wake-up, so that a peer that sends without pause cannot hold the
// event loop (a cancel, the time-outs, painting) while the socket refills.
constexpr int blocksPerWakeUp = 4;

} // namespace

QALHttpGetReply::QALHttpGetReply(const QNetworkRequest& request, QObject* parent) : QNetworkReply(parent)
{
    setRequest(request);
    setUrl(request.url());
    setOperation(QNetworkAccessManager::GetOperation);
    // Unbuffered, so that QIODevice does not read ahead into a second buffer beside m_body.
    QIODevice::open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    // Answers reach the caller on the event loop, after it connected.
    QMetaObject::invokeMethod(this, [this] { start(); }, Qt::QueuedConnection);
}

QALHttpGetReply::~QALHttpGetReply() { closeSocket(); }

void QALHttpGetReply::start()
{
    // An abort() may come before this queued call; no socket is opened then.
    if (m_ended)
        return;
    const QUrl u = url();
    // setAddress() takes only a literal address and looks nothing up, so a host name ends as an
    // unsupported URL.
    QHostAddress host;
    if (u.scheme() != QLatin1String("http") || !host.setAddress(u.host()) ||
        host.protocol() != QAbstractSocket::IPv4Protocol) {
        fail(ProtocolUnknownError, QStringLiteral("Unsupported URL"));
        return;
    }
    const quint16 port = quint16(u.port(80));
    // A URL ending in ":9999/a?b=1" gives "GET /a?b=1"; an empty path becomes "/", since the
    // request line needs a target.
    QByteArray target = u.path(QUrl::FullyEncoded).toLatin1();
    if (target.isEmpty())
        target = "/";
    if (u.hasQuery())
        target += '?' + u.query(QUrl::FullyEncoded).toLatin1();
    m_request = "GET " + target + " HTTP/1.1\r\nHost: " + u.host().toLatin1() + ':' + QByteArray::number(port) +
                "\r\n";
    const QList<QByteArray> names = request().rawHeaderList();
    for (const QByteArray& name : names)
        m_request += name + ": " + request().rawHeader(name) + "\r\n";
    m_request += "Connection: close\r\n\r\n";

    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (m_fd < 0) {
        fail(UnknownNetworkError, QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(host.toIPv4Address());
    // EINPROGRESS is the normal answer of a non-blocking connect; the outcome is collected in
    // onWritable().
    if (::connect(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 && errno != EINPROGRESS) {
        fail(ConnectionRefusedError, QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    m_writeNotifier = new QSocketNotifier(m_fd, QSocketNotifier::Write, this);
    connect(m_writeNotifier, &QSocketNotifier::activated, this, [this] { onWritable(); });
    m_readNotifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    // Off until the whole request is sent, so onReadable() does not run while connecting or
    // sending.
    m_readNotifier->setEnabled(false);
    connect(m_readNotifier, &QSocketNotifier::activated, this, [this] { onReadable(); });
}

void QALHttpGetReply::onWritable()
{
    if (m_stage == Stage::connecting) {
        int error = 0;
        socklen_t size = sizeof error;
        // SO_ERROR holds the result of the connect; errno counts only when getsockopt() itself
        // failed.
        if (::getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0) {
            fail(error == ECONNREFUSED ? ConnectionRefusedError : HostNotFoundError,
                 QString::fromLocal8Bit(std::strerror(error ? error : errno)));
            return;
        }
        m_stage = Stage::sending;
    }
    // m_sent survives between wake-ups: if 120 of 300 bytes were taken, the next call resumes at
    // byte 120.
    while (m_sent < m_request.size()) {
        // Without MSG_NOSIGNAL a closed peer would raise SIGPIPE, which by default ends the
        // process.
        const ssize_t n = ::send(m_fd, m_request.constData() + m_sent, size_t(m_request.size() - m_sent), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
                return;
            fail(RemoteHostClosedError, QString::fromLocal8Bit(std::strerror(errno)));
            return;
        }
        m_sent += n;
    }
    // An idle connected socket stays writable, so an enabled notifier would keep waking the event
    // loop.
    m_writeNotifier->setEnabled(false);
    m_stage = Stage::receiving;
    m_readNotifier->setEnabled(true);
}

void QALHttpGetReply::onReadable()
{
    char block[readBlock];
    QByteArray body;
    // Noted before feeding, so that the head is published once, in the wake-up that completes it.
    const bool hadHead = m_parser.headParsed();
    bool peerClosed = false;
    QString resetText;
    for (int i = 0; i < blocksPerWakeUp; ++i) {
        const ssize_t n = ::recv(m_fd, block, sizeof block, 0);
        if (n > 0) {
            m_parser.feed(block, int(n), body);
            if (m_parser.state() == QALHttpResponseParser::State::done ||
                m_parser.state() == QALHttpResponseParser::State::failed)
                break;
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            break;
        // Only remembered here, so that bytes read earlier in this wake-up are still delivered
        // before the failure.
        if (n < 0)
            resetText = QString::fromLocal8Bit(std::strerror(errno));
        else
            peerClosed = true;
        break;
    }
    // The head first, then the body bytes, then how it ended. A receiver of
    // any of these signals may delete this reply (with its client).
    const QPointer<QALHttpGetReply> alive(this);
    if (!hadHead && m_parser.headParsed()) {
        publishHead();
        if (!alive || m_ended)
            return;
    }
    deliver(body);
    if (!alive || m_ended)
        return;
    if (m_parser.state() == QALHttpResponseParser::State::failed)
        return fail(ProtocolFailure, m_parser.error());
    if (m_parser.state() == QALHttpResponseParser::State::done)
        return complete();
    // A reset: whatever arrived is not the whole body.
    if (!resetText.isEmpty())
        return fail(RemoteHostClosedError, resetText);
    // A clean close ends only a body that nothing else delimits.
    if (peerClosed) {
        if (m_parser.closed())
            complete();
        else
            fail(RemoteHostClosedError, m_parser.error());
    }
}

// Status and headers are stored before metaDataChanged(), whose receivers may read them at once.
void QALHttpGetReply::publishHead()
{
    setAttribute(QNetworkRequest::HttpStatusCodeAttribute, m_parser.status());
    setAttribute(QNetworkRequest::HttpReasonPhraseAttribute, QString::fromLatin1(m_parser.reasonPhrase()));
    for (const auto& [name, value] : m_parser.headers())
        setRawHeader(name, value);
    if (m_parser.contentLength() >= 0)
        setHeader(QNetworkRequest::ContentLengthHeader, m_parser.contentLength());
    emit metaDataChanged();
}

void QALHttpGetReply::deliver(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return;
    // Stored before the signals, so a receiver can already read these bytes from either one.
    m_body += bytes;
    const QPointer<QALHttpGetReply> alive(this);
    emit downloadProgress(m_parser.bodyBytes(), m_parser.contentLength());
    if (alive && !m_ended)
        emit readyRead();
}

void QALHttpGetReply::complete()
{
    if (m_ended)
        return;
    // Set before finished(), so an abort() from a receiver does nothing.
    m_ended = true;
    m_stage = Stage::done;
    closeSocket();
    setFinished(true);
    emit finished();
}

void QALHttpGetReply::fail(NetworkError error, const QString& text)
{
    if (m_ended)
        return;
    m_ended = true;
    m_stage = Stage::done;
    closeSocket();
    // The error is set before any signal, so that receivers of both errorOccurred() and finished()
    // can read it.
    setError(error, text);
    const QPointer<QALHttpGetReply> alive(this);
    emit errorOccurred(error);
    if (!alive)
        return;
    setFinished(true);
    emit finished();
}

void QALHttpGetReply::abort()
{
    fail(OperationCanceledError, QStringLiteral("Operation canceled"));
}

void QALHttpGetReply::closeSocket()
{
    // Called from the notifiers' own signals: they go later.
    for (QSocketNotifier* n : {m_readNotifier, m_writeNotifier}) {
        if (n) {
            // Disabled at once, because deleteLater() waits for the event loop and the descriptor
            // is closed below.
            n->setEnabled(false);
            n->deleteLater();
        }
    }
    m_readNotifier = nullptr;
    m_writeNotifier = nullptr;
    if (m_fd >= 0) {
        ::close(m_fd);
        // Makes a repeated call harmless, such as the destructor's after complete().
        m_fd = -1;
    }
}

qint64 QALHttpGetReply::bytesAvailable() const { return m_body.size() + QNetworkReply::bytesAvailable(); }

qint64 QALHttpGetReply::readData(char* data, qint64 maxSize)
{
    // With 100 bytes held, a read of 30 returns 30 and keeps 70. Bytes left when the transfer ends
    // stay readable; -1 comes only once they are used up, while 0 before the end means nothing has
    // arrived yet.
    const qint64 n = qMin<qint64>(maxSize, m_body.size());
    if (n <= 0)
        return m_ended && m_body.isEmpty() ? -1 : 0;
    std::memcpy(data, m_body.constData(), size_t(n));
    m_body.remove(0, int(n));
    return n;
}
