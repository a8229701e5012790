#pragma once

// A second-generation camera for tests, on loopback only: an announcer that
// sends discovery datagrams to 127.0.0.1 and a small HTTP server on
// 127.0.0.1 (ephemeral port) that speaks the device's protocol. Switches
// make it refuse, fail, stall or break off; every request is recorded.

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QString>
#include <QTcpServer>
#include <QUdpSocket>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

namespace testsupport {

// Sends announcement datagrams to a discovery listener on 127.0.0.1, from
// `from` when given (another loopback address, such as 127.0.0.2, stands
// for another sender on the network).
class FakeAnnouncer {
public:
    explicit FakeAnnouncer(quint16 listenerPort, const QHostAddress& from = QHostAddress());

    // An announcement with every known key; `extra` (a JSON object text
    // without braces, such as "\"deviceName\":12") is appended as is and
    // wins over the same key before it.
    static QByteArray announcement(const QString& deviceId, const QString& deviceType = QStringLiteral("QAL7300"),
                                   const QString& ip = QStringLiteral("127.0.0.1"), const QByteArray& extra = {});

    bool send(const QByteArray& datagram);
    bool announce(const QString& deviceId, const QString& deviceType = QStringLiteral("QAL7300"),
                  const QString& ip = QStringLiteral("127.0.0.1"));

private:
    QUdpSocket m_socket;
    quint16 m_port;
};

// One request as the fake device received it.
struct FakeRequest {
    QByteArray method;
    QByteArray target;                      // path and query as sent (still encoded)
    QString path;                           // decoded path
    QList<QPair<QString, QString>> query;   // decoded query, in order
    QMap<QByteArray, QByteArray> headers;   // names in lower case
    QByteArray body;
    QList<QPair<QString, QString>> form;    // decoded form fields, in order

    QString queryValue(const QString& key) const;
    QString formValue(const QString& key) const;
};

struct FakeFile {
    QString name; // without extension, e.g. "20240105_130709_1"
    QByteArray content;
    QByteArray thumbnail;
    int type = 0;
};

struct FakeAlbum {
    QString name;
    QList<FakeFile> files;
    QByteArray thumbnail;
};

// Bytes the camera writes back instead of a proper answer, for heads and
// bodies that no camera should send. They go out from a thread of their own
// at full speed, so that an endless answer keeps coming while the program
// under test is busy.
struct FakeRawAnswer {
    enum class End {
        close, // a clean close
        reset, // a connection reset
        hold,  // open until the peer closes it or the device goes
    };
    QByteArray bytes; // written first
    // Then every piece it gives, until an empty one; called on the sending
    // thread, so it keeps to its own state.
    std::function<QByteArray()> more;
    End end = End::close;
};

// The device's HTTP service. Routes: POST /v1/login, POST /v1/heartBeat,
// GET /v1/album, GET /v1/albumThumbnails, GET /v1/photoThumbnails,
// GET /imager/<album>/<name>.qdat; anything else is answered with 404.
// Every answer closes its connection unless `keepAlive`.
class FakeDevice : public QObject {
    Q_OBJECT
public:
    explicit FakeDevice(QObject* parent = nullptr);
    ~FakeDevice() override;

    // Listens on 127.0.0.1 on a free port.
    bool start();
    // Listens on `address` (a loopback one) on `port` (0: a free one).
    bool start(const QHostAddress& address, quint16 port = 0);
    quint16 port() const;

    // ---- What the device holds ----
    QString password = QStringLiteral("pinewalk");
    QString userId = QStringLiteral("u-4711");
    QList<FakeAlbum> albums;

    // ---- Switches ----
    // Status of a route by its path ("/v1/login", "/imager" for every
    // download); the body is `bodyOverride` of the path, or a short text.
    QMap<QString, int> statusOverride;
    // Body sent instead of the generated one (status stays as it would be).
    QMap<QString, QByteArray> bodyOverride;
    int headerDelayMs = 0;       // pause before the status line
    QByteArray interim;          // interim answers ("HTTP/1.1 100 Continue\r\n\r\n") sent before each answer
    int chunkSize = 0;           // body in chunks of this size (0: at once)
    int chunkPauseMs = 0;        // pause between chunks
    bool sendContentLength = true; // false: the body ends when the connection closes
    bool chunked = false;        // body in chunked transfer coding (no length)
    bool keepAlive = false;      // answers keep their connection open for the next request
    qint64 dropAfterBytes = -1;  // break the connection after this many body bytes
    bool dropByReset = false;    // ... by a reset instead of a clean close
    // Raw answer of a route, by the keys of `statusOverride`; wins over all
    // of the above.
    QMap<QString, FakeRawAnswer> rawAnswer;

    // ---- What happened ----
    QList<FakeRequest> requests;
    int count(const QString& path) const; // requests whose decoded path starts with `path`
    int connections = 0;

signals:
    void requestReceived(const QString& path);

private:
    struct Answer {
        int status = 200;
        QByteArray contentType = "application/json";
        QByteArray body;
    };
    void onConnection();
    void onReadable(QTcpSocket* socket);
    Answer route(const FakeRequest& request) const;
    void respond(QTcpSocket* socket, const Answer& answer);
    void respondRaw(QTcpSocket* socket, const FakeRawAnswer& answer);
    void sendBody(QTcpSocket* socket, QByteArray rest, qint64 sent);
    void writeBody(QTcpSocket* socket, const QByteArray& part);
    bool keepsOpen() const;

    QTcpServer m_server;
    QMap<QTcpSocket*, QByteArray> m_buffers;
    std::atomic<bool> m_stopping{false};
    std::vector<std::thread> m_senders;
};

} // namespace testsupport
