/*
 * Plays a network device for tests, on loopback only: FakeAnnouncer sends JSON announcements as
 * datagrams, and FakeDevice serves a small HTTP interface with login, albums, thumbnails and
 * files. Bytes from a socket gather in m_buffers until onReadable() has a whole request; it is
 * recorded, signalled, and answered either from rawAnswer or through route(), respond() and
 * sendBody(). Settings such as delays, chunk sizes, early breaks and overrides shape that answer.
 * The work runs on the event loop, except for raw answers, whose sender threads share m_stopping
 * with the destructor.
 */
#include "testsupport/fake_device.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

#include <cerrno>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testsupport {

namespace {

// Splits a part at its first '=' and turns '+' into a space before percent-decoding, so an encoded
// plus survives: a=1+2%2B3 yields "1 2+3". A part without '=' becomes a key with an empty value.
QList<QPair<QString, QString>> decodePairs(const QByteArray& text)
{
    QList<QPair<QString, QString>> out;
    if (text.isEmpty())
        return out;
    for (const QByteArray& part : text.split('&')) {
        const int eq = part.indexOf('=');
        const QByteArray key = eq < 0 ? part : part.left(eq);
        const QByteArray value = eq < 0 ? QByteArray() : part.mid(eq + 1);
        const auto decode = [](QByteArray b) { return QString::fromUtf8(QByteArray::fromPercentEncoding(b.replace('+', ' '))); };
        out << qMakePair(decode(key), decode(value));
    }
    return out;
}

// The first match wins when a key is repeated; a missing key gives a null string, which compares
// equal to an empty one.
QString valueOf(const QList<QPair<QString, QString>>& pairs, const QString& key)
{
    for (const auto& p : pairs)
        if (p.first == key)
            return p.second;
    return QString();
}

QByteArray reason(int status)
{
    switch (status) {
    case 200: return "OK";
    case 401: return "Unauthorized";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}

QByteArray json(const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }

} // namespace

// ---- FakeAnnouncer ------------------------------------------------------

FakeAnnouncer::FakeAnnouncer(quint16 listenerPort, const QHostAddress& from) : m_port(listenerPort)
{
    if (!from.isNull())
        m_socket.bind(from, 0);
}

QByteArray FakeAnnouncer::announcement(const QString& deviceId, const QString& deviceType, const QString& ip,
                                       const QByteArray& extra)
{
    QJsonObject o;
    o.insert(QStringLiteral("deviceId"), deviceId);
    o.insert(QStringLiteral("deviceName"), QStringLiteral("cam"));
    o.insert(QStringLiteral("deviceType"), deviceType);
    o.insert(QStringLiteral("manufacturerName"), QStringLiteral("maker"));
    o.insert(QStringLiteral("ip"), ip);
    o.insert(QStringLiteral("mask"), QStringLiteral("255.0.0.0"));
    o.insert(QStringLiteral("gateway"), QString());
    o.insert(QStringLiteral("appVersion"), QStringLiteral("1.0.0"));
    o.insert(QStringLiteral("hardwareVersion"), QStringLiteral("A1"));
    o.insert(QStringLiteral("modelName"), QStringLiteral("model"));
    o.insert(QStringLiteral("systemVersion"), QStringLiteral("1.0"));
    QByteArray text = json(o);
    // extra is spliced in as raw text: the closing brace goes, then a comma, extra and a new brace
    // follow. It must be bare members such as "x":1. Nothing parses it here, so it can also repeat
    // a key, which a QJsonObject could not hold.
    if (!extra.isEmpty()) {
        text.chop(1);
        text += ',' + extra + '}';
    }
    return text;
}

bool FakeAnnouncer::send(const QByteArray& datagram)
{
    // Loopback only, whatever the datagram says.
    return m_socket.writeDatagram(datagram, QHostAddress(QHostAddress::LocalHost), m_port) == datagram.size();
}

bool FakeAnnouncer::announce(const QString& deviceId, const QString& deviceType, const QString& ip)
{
    return send(announcement(deviceId, deviceType, ip));
}

// ---- FakeRequest -------------------------------------------------------

QString FakeRequest::queryValue(const QString& key) const { return valueOf(query, key); }
QString FakeRequest::formValue(const QString& key) const { return valueOf(form, key); }

// ---- FakeDevice --------------------------------------------------------

FakeDevice::FakeDevice(QObject* parent) : QObject(parent)
{
    QObject::connect(&m_server, &QTcpServer::newConnection, this, &FakeDevice::onConnection);
}

FakeDevice::~FakeDevice()
{
    // The flag must be set before the joins: a sender holding its connection open would otherwise
    // run until the client goes.
    m_stopping = true;
    for (std::thread& t : m_senders)
        t.join();
    // The sockets go first, while the buffers their handlers touch still exist.
    m_server.close();
    // Accepted sockets are children of the server. Deleting a connected one can emit disconnected,
    // so this object's handlers are cut off first.
    for (QTcpSocket* socket : m_server.findChildren<QTcpSocket*>()) {
        QObject::disconnect(socket, nullptr, this, nullptr);
        delete socket;
    }
}

bool FakeDevice::start() { return start(QHostAddress(QHostAddress::LocalHost)); }

// Refuses an address beyond loopback without listening. Port 0 takes a free port, which port()
// then tells.
bool FakeDevice::start(const QHostAddress& address, quint16 port)
{
    return address.isLoopback() && m_server.listen(address, port);
}

quint16 FakeDevice::port() const { return m_server.serverPort(); }

// Counts by prefix, so "/v1/album" includes the requests for "/v1/albumThumbnails".
int FakeDevice::count(const QString& path) const
{
    int n = 0;
    for (const FakeRequest& r : requests)
        if (r.path.startsWith(path))
            ++n;
    return n;
}

void FakeDevice::onConnection()
{
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        ++connections;
        QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadable(socket); });
        QObject::connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            // The key is the socket's address: a later socket allocated at the same place must not
            // inherit old bytes.
            m_buffers.remove(socket);
            socket->deleteLater();
        });
    }
}

void FakeDevice::onReadable(QTcpSocket* socket)
{
    QByteArray& buffer = m_buffers[socket];
    buffer += socket->readAll();
    const int headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return;

    FakeRequest request;
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.method = first.value(0);
    request.target = first.value(1);
    qint64 length = 0;
    for (int i = 1; i < lines.size(); ++i) {
        const int colon = lines[i].indexOf(':');
        if (colon <= 0)
            continue;
        // Names are stored in lower case, so lookups in headers must use lower case too.
        const QByteArray name = lines[i].left(colon).trimmed().toLower();
        request.headers.insert(name, lines[i].mid(colon + 1).trimmed());
        if (name == "content-length")
            length = lines[i].mid(colon + 1).trimmed().toLongLong();
    }
    // headerEnd is where the four bytes of the blank line begin, so headers of 100 bytes and a
    // Content-Length of 20 need 124 bytes. Without that header the length stays 0 and the request
    // ends at the blank line.
    if (buffer.size() < headerEnd + 4 + length)
        return; // the body is still coming
    request.body = buffer.mid(headerEnd + 4, int(length));
    buffer.remove(0, headerEnd + 4 + int(length));
    // These bytes are already read, so no new readyRead is due for them; the timer makes another
    // pass, and the QPointer covers a socket deleted before then.
    if (!buffer.isEmpty()) {
        // The next request on a kept connection.
        QPointer<QTcpSocket> next(socket);
        QTimer::singleShot(0, this, [this, next] {
            if (next)
                onReadable(next);
        });
    }

    // The query is cut off before decoding, so an encoded question mark stays part of the path.
    const int q = request.target.indexOf('?');
    const QByteArray rawPath = q < 0 ? request.target : request.target.left(q);
    request.path = QString::fromUtf8(QByteArray::fromPercentEncoding(rawPath));
    request.query = decodePairs(q < 0 ? QByteArray() : request.target.mid(q + 1));
    if (request.headers.value("content-type").startsWith("application/x-www-form-urlencoded"))
        request.form = decodePairs(request.body);
    // Recorded and signalled before an answer is chosen: a directly connected slot can still
    // change rawAnswer or the overrides for this very request.
    requests << request;
    emit requestReceived(request.path);

    // Downloads share the one key "/imager", whatever album and file they name. A raw answer
    // bypasses route() and headerDelayMs.
    const QString routeKey = request.path.startsWith(QLatin1String("/imager/")) ? QStringLiteral("/imager") : request.path;
    if (rawAnswer.contains(routeKey)) {
        respondRaw(socket, rawAnswer.value(routeKey));
        return;
    }
    const Answer answer = route(request);
    // The answer is fixed now even if it leaves later; the socket may be gone by then, hence the
    // guard.
    QPointer<QTcpSocket> guard(socket);
    if (headerDelayMs > 0)
        QTimer::singleShot(headerDelayMs, this, [this, guard, answer] {
            if (guard)
                respond(guard, answer);
        });
    else
        respond(socket, answer);
}

FakeDevice::Answer FakeDevice::route(const FakeRequest& r) const
{
    Answer a;
    const QString routeKey = r.path.startsWith(QLatin1String("/imager/")) ? QStringLiteral("/imager") : r.path;
    const bool signedIn = r.queryValue(QStringLiteral("userId")) == userId;
    const auto findAlbum = [this](const QString& name) -> const FakeAlbum* {
        for (const FakeAlbum& album : albums)
            if (album.name == name)
                return &album;
        return nullptr;
    };
    const auto findFile = [](const FakeAlbum* album, const QString& name) -> const FakeFile* {
        if (album)
            for (const FakeFile& f : album->files)
                if (f.name == name)
                    return &f;
        return nullptr;
    };

    if (r.method == "POST" && r.path == QLatin1String("/v1/login")) {
        QJsonObject o;
        if (r.formValue(QStringLiteral("user")) == QLatin1String("admin") &&
            r.formValue(QStringLiteral("password")) == password) {
            o.insert(QStringLiteral("result"), true);
            o.insert(QStringLiteral("data"), userId);
        } else {
            o.insert(QStringLiteral("result"), false);
            o.insert(QStringLiteral("info"), QStringLiteral("密码错误"));
        }
        a.body = json(o);
    } else if (r.method == "POST" && r.path == QLatin1String("/v1/heartBeat")) {
        a.body = json(QJsonObject{{QStringLiteral("result"), true}});
    } else if (r.method == "GET" && r.path == QLatin1String("/v1/album")) {
        QJsonObject o;
        o.insert(QStringLiteral("result"), signedIn);
        if (signedIn) {
            QJsonArray list;
            for (const FakeAlbum& album : albums) {
                QJsonArray files;
                for (const FakeFile& f : album.files)
                    files.append(QJsonObject{{QStringLiteral("name"), f.name}, {QStringLiteral("type"), f.type}});
                list.append(QJsonObject{{QStringLiteral("name"), album.name}, {QStringLiteral("list"), files}});
            }
            o.insert(QStringLiteral("data"), list);
        }
        a.body = json(o);
    } else if (r.method == "GET" && r.path == QLatin1String("/v1/albumThumbnails")) {
        const FakeAlbum* album = signedIn ? findAlbum(r.queryValue(QStringLiteral("album"))) : nullptr;
        a.status = album ? 200 : 404;
        a.contentType = "image/jpeg";
        a.body = album ? album->thumbnail : QByteArray("not found");
    } else if (r.method == "GET" && r.path == QLatin1String("/v1/photoThumbnails")) {
        const FakeFile* file = signedIn ? findFile(findAlbum(r.queryValue(QStringLiteral("album"))),
                                                   r.queryValue(QStringLiteral("name")))
                                        : nullptr;
        a.status = file ? 200 : 404;
        a.contentType = "image/jpeg";
        a.body = file ? file->thumbnail : QByteArray("not found");
    } else if (r.method == "GET" && routeKey == QLatin1String("/imager")) {
        // Skips the 8 characters of "/imager/": "/imager/a/b.qdat" gives album "a" and, without
        // the 5 characters of ".qdat", file "b". Other shapes, such as a deeper path, find no file
        // and give 404.
        const QStringList parts = r.path.mid(8).split(QLatin1Char('/'));
        const FakeFile* file = nullptr;
        if (parts.size() == 2 && parts[1].endsWith(QLatin1String(".qdat")))
            file = findFile(findAlbum(parts[0]), parts[1].chopped(5));
        a.status = file ? 200 : 404;
        a.contentType = "application/octet-stream";
        a.body = file ? file->content : QByteArray("not found");
    } else {
        a.status = 404;
        a.body = "not found";
    }

    // The status override also replaces the body, so the body override has to come second: with
    // both set, the chosen status goes out with the chosen body. The content type stays as the
    // branch above left it.
    if (statusOverride.contains(routeKey)) {
        a.status = statusOverride.value(routeKey);
        a.body = QByteArray("status ") + QByteArray::number(a.status);
    }
    if (bodyOverride.contains(routeKey))
        a.body = bodyOverride.value(routeKey);
    return a;
}

void FakeDevice::respond(QTcpSocket* socket, const Answer& answer)
{
    // interim goes out unchanged ahead of the final status line, so it must bring its own line
    // ends. Content-Length states the full body even when dropAfterBytes cuts it short, which lets
    // a client notice the loss.
    QByteArray head = interim + "HTTP/1.1 " + QByteArray::number(answer.status) + ' ' + reason(answer.status) + "\r\n";
    head += "Content-Type: " + answer.contentType + "\r\n";
    if (chunked)
        head += "Transfer-Encoding: chunked\r\n";
    else if (sendContentLength)
        head += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n";
    head += keepsOpen() ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
    socket->write(head);
    sendBody(socket, answer.body, 0);
}

void FakeDevice::respondRaw(QTcpSocket* socket, const FakeRawAnswer& answer)
{
    // The connection goes to a thread of its own: a copy of the descriptor
    // outlives the socket object, which lets go of it without a word.
    const int fd = ::dup(int(socket->socketDescriptor()));
    // Cut before abort(), which emits disconnected and would run the handler from onConnection();
    // the same clean-up follows by hand.
    QObject::disconnect(socket, nullptr, this, nullptr);
    m_buffers.remove(socket);
    socket->abort();
    socket->deleteLater();
    if (fd < 0)
        return;
    // The thread works on its own copy of the answer and calls more() there, so more() must not
    // touch event-loop data unguarded. The pointer to m_stopping stays valid because the
    // destructor joins the threads before the members go.
    m_senders.emplace_back([fd, answer, stopping = &m_stopping] {
        // Waits in short steps, so that the device can always end it.
        const auto wait = [&](short events) {
            // True as soon as poll reports something, an error or hang-up included; the send or
            // recv that follows then finds out. A raised flag is noticed after about one 20 ms
            // step.
            pollfd p{fd, events, 0};
            while (!*stopping) {
                const int r = ::poll(&p, 1, 20);
                if (r > 0)
                    return true;
                if (r < 0 && errno != EINTR)
                    return false;
            }
            return false;
        };
        const auto sendAll = [&](const QByteArray& bytes) {
            for (int sent = 0; sent < bytes.size();) {
                if (!wait(POLLOUT))
                    return false;
                // A partial send moves on by n, a full buffer by nothing, and the loop waits
                // again. MSG_NOSIGNAL turns a vanished peer into an error instead of a SIGPIPE,
                // which by default ends the process.
                const ssize_t n = ::send(fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
                if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
                    return false; // the peer went
                sent += int(qMax<ssize_t>(n, 0));
            }
            return true;
        };
        bool open = sendAll(answer.bytes);
        while (open && answer.more) {
            const QByteArray piece = answer.more();
            if (piece.isEmpty())
                break;
            open = sendAll(piece);
        }
        // Incoming bytes are thrown away; recv gives 0 once the client closes, which ends the
        // hold.
        if (open && answer.end == FakeRawAnswer::End::hold) {
            char sink[4096];
            while (wait(POLLIN) && ::recv(fd, sink, sizeof sink, 0) > 0) {
            }
        }
        // A linger time of zero makes close send a reset and drop unsent data; the other branch
        // ends the stream in order.
        if (answer.end == FakeRawAnswer::End::reset) {
            const linger now{1, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &now, sizeof now);
        } else {
            ::shutdown(fd, SHUT_WR);
        }
        ::close(fd);
    });
}

// A body without a length or chunks ends only with its connection.
bool FakeDevice::keepsOpen() const { return keepAlive && (chunked || sendContentLength); }

void FakeDevice::writeBody(QTcpSocket* socket, const QByteArray& part)
{
    // An empty part must not be written: in chunked form it would read as the zero-size chunk that
    // ends the body. Chunk sizes are hexadecimal, so 26 bytes are announced as 1a.
    if (part.isEmpty())
        return;
    if (chunked)
        socket->write(QByteArray::number(part.size(), 16) + "\r\n" + part + "\r\n");
    else
        socket->write(part);
}

// Sends rest in pieces. sent counts the body bytes already written, without chunk framing, so a
// call resumed by the timer knows where it stands. An empty body goes straight to the ending.
void FakeDevice::sendBody(QTcpSocket* socket, QByteArray rest, qint64 sent)
{
    while (!rest.isEmpty()) {
        // With chunkSize 100 and dropAfterBytes 250, a body of 1000 goes out as 100, 100 and 50,
        // then breaks off. A negative dropAfterBytes turns this off, and a body that ends exactly
        // at the limit is completed.
        qint64 n = chunkSize > 0 ? qMin<qint64>(chunkSize, rest.size()) : rest.size();
        if (dropAfterBytes >= 0 && sent + n > dropAfterBytes)
            n = dropAfterBytes - sent;
        writeBody(socket, rest.left(int(n)));
        sent += n;
        rest.remove(0, int(n));
        if (dropAfterBytes >= 0 && sent >= dropAfterBytes && !rest.isEmpty()) {
            // The connection breaks off mid-body.
            socket->flush();
            // The flush above matters for the reset, as abort() discards what Qt still buffers.
            // Neither way writes the closing chunk.
            if (dropByReset) {
                const linger now{1, 0};
                ::setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &now, sizeof now);
                socket->abort();
            } else {
                socket->disconnectFromHost();
            }
            return;
        }
        if (chunkSize > 0 && chunkPauseMs > 0 && !rest.isEmpty()) {
            QPointer<QTcpSocket> guard(socket);
            QTimer::singleShot(chunkPauseMs, this, [this, guard, rest, sent] {
                if (guard)
                    sendBody(guard, rest, sent);
            });
            return;
        }
    }
    if (chunked)
        socket->write("0\r\n\r\n");
    // disconnectFromHost() waits for pending bytes to be written, so the end of the body is not
    // lost.
    if (!keepsOpen())
        socket->disconnectFromHost();
}

} // namespace testsupport
