#include "network_device/qal_http_get_reply.h"

#include <QHostAddress>
#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QSocketNotifier>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int maxHeadBytes = 64 * 1024;
constexpr int readBlock = 64 * 1024;

} // namespace

QALHttpGetReply::QALHttpGetReply(const QNetworkRequest& request, QObject* parent) : QNetworkReply(parent)
{
    setRequest(request);
    setUrl(request.url());
    setOperation(QNetworkAccessManager::GetOperation);
    QIODevice::open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    // Answers reach the caller on the event loop, after it connected.
    QMetaObject::invokeMethod(this, [this] { start(); }, Qt::QueuedConnection);
}

QALHttpGetReply::~QALHttpGetReply() { closeSocket(); }

void QALHttpGetReply::start()
{
    if (m_ended)
        return;
    const QUrl u = url();
    QHostAddress host;
    if (u.scheme() != QLatin1String("http") || !host.setAddress(u.host()) ||
        host.protocol() != QAbstractSocket::IPv4Protocol) {
        fail(ProtocolUnknownError, QStringLiteral("Unsupported URL"));
        return;
    }
    const quint16 port = quint16(u.port(80));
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
    if (::connect(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 && errno != EINPROGRESS) {
        fail(ConnectionRefusedError, QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    m_writeNotifier = new QSocketNotifier(m_fd, QSocketNotifier::Write, this);
    connect(m_writeNotifier, &QSocketNotifier::activated, this, [this] { onWritable(); });
    m_readNotifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    m_readNotifier->setEnabled(false);
    connect(m_readNotifier, &QSocketNotifier::activated, this, [this] { onReadable(); });
}

void QALHttpGetReply::onWritable()
{
    if (m_stage == Stage::connecting) {
        int error = 0;
        socklen_t size = sizeof error;
        if (::getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0) {
            fail(error == ECONNREFUSED ? ConnectionRefusedError : HostNotFoundError,
                 QString::fromLocal8Bit(std::strerror(error ? error : errno)));
            return;
        }
        m_stage = Stage::sending;
    }
    while (m_sent < m_request.size()) {
        const ssize_t n = ::send(m_fd, m_request.constData() + m_sent, size_t(m_request.size() - m_sent), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
                return;
            fail(RemoteHostClosedError, QString::fromLocal8Bit(std::strerror(errno)));
            return;
        }
        m_sent += n;
    }
    m_writeNotifier->setEnabled(false);
    m_stage = Stage::head;
    m_readNotifier->setEnabled(true);
}

void QALHttpGetReply::onReadable()
{
    char block[readBlock];
    for (;;) {
        const ssize_t n = ::recv(m_fd, block, sizeof block, 0);
        if (n > 0) {
            m_raw.append(block, int(n));
            if (!parse())
                return;
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            return;
        if (n < 0) {
            // A reset: whatever arrived is not the whole body.
            fail(RemoteHostClosedError, QString::fromLocal8Bit(std::strerror(errno)));
            return;
        }
        // A clean close ends only a body that nothing else delimits.
        if (m_stage == Stage::body && m_length < 0 && !m_chunked)
            complete();
        else
            fail(RemoteHostClosedError, QStringLiteral("Connection closed before the answer was complete"));
        return;
    }
}

bool QALHttpGetReply::parseHead()
{
    const int end = m_raw.indexOf("\r\n\r\n");
    if (end < 0) {
        if (m_raw.size() > maxHeadBytes)
            fail(ProtocolFailure, QStringLiteral("Header too large"));
        return false;
    }
    const QList<QByteArray> lines = m_raw.left(end).split('\n');
    const QList<QByteArray> status = lines.value(0).trimmed().split(' ');
    bool ok = false;
    const int code = status.value(1).toInt(&ok);
    if (!status.value(0).startsWith("HTTP/1.") || !ok || code < 100 || code > 999) {
        fail(ProtocolFailure, QStringLiteral("Not an HTTP answer"));
        return false;
    }
    setAttribute(QNetworkRequest::HttpStatusCodeAttribute, code);
    setAttribute(QNetworkRequest::HttpReasonPhraseAttribute,
                 QString::fromLatin1(lines.value(0).trimmed()).section(QLatin1Char(' '), 2));
    for (int i = 1; i < lines.size(); ++i) {
        const int colon = lines[i].indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = lines[i].left(colon).trimmed();
        const QByteArray value = lines[i].mid(colon + 1).trimmed();
        setRawHeader(name, value);
        if (name.compare("Transfer-Encoding", Qt::CaseInsensitive) == 0 && value.toLower().contains("chunked"))
            m_chunked = true;
        if (name.compare("Content-Length", Qt::CaseInsensitive) == 0) {
            const qint64 length = value.toLongLong(&ok);
            if (!ok || length < 0 || (m_length >= 0 && m_length != length)) {
                fail(ProtocolFailure, QStringLiteral("Bad Content-Length"));
                return false;
            }
            m_length = length;
        }
    }
    // A chunked body ignores any length.
    if (m_chunked)
        m_length = -1;
    if (m_length >= 0)
        setHeader(QNetworkRequest::ContentLengthHeader, m_length);
    m_raw.remove(0, end + 4);
    m_stage = m_chunked ? Stage::chunkSize : Stage::body;
    emit metaDataChanged();
    if (m_ended)
        return false;
    // No body follows these.
    if ((code >= 100 && code < 200) || code == 204 || code == 304 || m_length == 0) {
        complete();
        return false;
    }
    return true;
}

bool QALHttpGetReply::parse()
{
    for (;;) {
        if (m_ended)
            return false;
        switch (m_stage) {
        case Stage::head:
            if (!parseHead())
                return !m_ended; // more head to come, or ended
            break;
        case Stage::body: {
            if (m_raw.isEmpty())
                return true;
            QByteArray part = m_raw;
            if (m_length >= 0 && m_received + part.size() > m_length)
                part.truncate(int(m_length - m_received));
            m_raw.remove(0, part.size());
            deliver(part);
            if (m_ended)
                return false;
            if (m_length >= 0 && m_received == m_length) {
                complete();
                return false;
            }
            return true;
        }
        case Stage::chunkSize: {
            const int eol = m_raw.indexOf("\r\n");
            if (eol < 0) {
                if (m_raw.size() > 1024)
                    fail(ProtocolFailure, QStringLiteral("Bad chunk"));
                return !m_ended;
            }
            bool ok = false;
            const QByteArray digits = m_raw.left(eol).split(';').value(0).trimmed();
            const qint64 size = digits.toLongLong(&ok, 16);
            if (!ok || size < 0 || digits.size() > 15) {
                fail(ProtocolFailure, QStringLiteral("Bad chunk"));
                return false;
            }
            m_raw.remove(0, eol + 2);
            m_chunkLeft = size;
            m_stage = size == 0 ? Stage::trailer : Stage::chunkData;
            break;
        }
        case Stage::chunkData: {
            if (m_raw.isEmpty())
                return true;
            const QByteArray part = m_raw.left(int(qMin<qint64>(m_chunkLeft, m_raw.size())));
            m_raw.remove(0, part.size());
            m_chunkLeft -= part.size();
            deliver(part);
            if (m_chunkLeft == 0)
                m_stage = Stage::chunkEnd;
            break;
        }
        case Stage::chunkEnd:
            if (m_raw.size() < 2)
                return true;
            if (!m_raw.startsWith("\r\n")) {
                fail(ProtocolFailure, QStringLiteral("Bad chunk"));
                return false;
            }
            m_raw.remove(0, 2);
            m_stage = Stage::chunkSize;
            break;
        case Stage::trailer: {
            // Trailer lines up to an empty one; the last chunk came, so the
            // body is whole.
            const int eol = m_raw.indexOf("\r\n");
            if (eol < 0)
                return true;
            m_raw.remove(0, eol + 2);
            if (eol == 0) {
                complete();
                return false;
            }
            break;
        }
        case Stage::connecting:
        case Stage::sending:
        case Stage::done:
            return false;
        }
    }
}

void QALHttpGetReply::deliver(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return;
    m_body += bytes;
    m_received += bytes.size();
    emit downloadProgress(m_received, m_length);
    if (!m_ended)
        emit readyRead();
}

void QALHttpGetReply::complete()
{
    if (m_ended)
        return;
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
    setError(error, text);
    emit errorOccurred(error);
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
            n->setEnabled(false);
            n->deleteLater();
        }
    }
    m_readNotifier = nullptr;
    m_writeNotifier = nullptr;
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

qint64 QALHttpGetReply::bytesAvailable() const { return m_body.size() + QNetworkReply::bytesAvailable(); }

qint64 QALHttpGetReply::readData(char* data, qint64 maxSize)
{
    const qint64 n = qMin<qint64>(maxSize, m_body.size());
    if (n <= 0)
        return m_ended && m_body.isEmpty() ? -1 : 0;
    std::memcpy(data, m_body.constData(), size_t(n));
    m_body.remove(0, int(n));
    return n;
}
