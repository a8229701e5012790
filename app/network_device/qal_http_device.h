#pragma once

#include "app/app_export.h"
#include "network_device/qal_album_entity.h"
#include "utils/qal_json_fwd.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QALNetworkController;
class QThread;
class QNetworkAccessManager;

using QALHttpParams = QList<QPair<QString, QString>>;

// Kinds of transfer error, each with its own log text.
enum class QALHttpErrorKind { connectionTimeout, sendTimeout, receiveTimeout, badResponse, cancel, connectionError, unknown };

struct APP_EXPORT QALHttpError {
    QALHttpErrorKind kind = QALHttpErrorKind::unknown;
    int status = -1;  // the HTTP status, -1 when there was none
    QString message;  // URL queries removed
};

// Time-outs of one request: the connection (for requests with a body, until
// the body starts to go out), sending the body, the silence allowed while
// the answer is awaited or arrives, and the whole request up to the last
// byte of its answer (zero: no bound), so that a trickle cannot hold it.
struct QALHttpTimeouts {
    std::chrono::milliseconds connect;
    std::chrono::milliseconds send;
    std::chrono::milliseconds receive;
    std::chrono::milliseconds whole{0};
};

struct APP_EXPORT QALHttpResponse {
    int status = 0;
    QByteArray body;
};

// Cancels one running download; one handle per download.
class APP_EXPORT QALHttpCancelHandle {
public:
    void cancel();
    bool isCancelled() const { return m_cancelled; }

private:
    friend class QALHttpDevice;
    bool m_cancelled = false;
    std::function<void()> m_abort;
};
using QALHttpCancelHandlePtr = std::shared_ptr<QALHttpCancelHandle>;

struct APP_EXPORT QALDownloadResult {
    enum class Outcome {
        saved,          // `path` holds the complete file
        transferFailed, // a transfer error or a cancel; no file is left
        failed,         // anything else (a folder that cannot be made, a bad name)
    };
    Outcome outcome = Outcome::failed;
    QString path;
    // Why it was not saved (empty for a cancel), for the user.
    QString error;
};

// Client of the HTTP service of one second-generation device: login,
// keep-alive, albums and their files, thumbnails and the download of one
// measurement file. It always talks to the controller's current device.
// Every operation answers once through its callback, on the event loop, and
// never throws; failures are logged and end in a neutral result.
class APP_EXPORT QALHttpDevice : public QObject {
    Q_OBJECT
public:
    struct Options {
        quint16 port = 9999;
        // Login and heartbeat share `login`.
        QALHttpTimeouts login{std::chrono::seconds(3), std::chrono::seconds(3), std::chrono::seconds(3),
                              std::chrono::seconds(10)};
        QALHttpTimeouts album{std::chrono::seconds(3), std::chrono::seconds(3), std::chrono::seconds(60),
                              std::chrono::seconds(120)};
        QALHttpTimeouts thumbnail{std::chrono::seconds(10), std::chrono::seconds(3), std::chrono::seconds(10),
                                  std::chrono::seconds(30)};
        // A file may take long; its silence is bounded and the user can stop it.
        QALHttpTimeouts download{std::chrono::seconds(3), std::chrono::seconds(60), std::chrono::seconds(60)};
        // Caps of the answers, counted after any decoding. A list of many
        // thousand files takes a few hundred KiB.
        qint64 maxLoginBytes = 64LL << 10; // login and heartbeat
        qint64 maxAlbumBytes = 8LL << 20;
        qint64 maxThumbnailBytes = 4LL << 20;
        qint64 maxDownloadBytes = 8LL << 30;
        // A download stops when the free space of its folder falls below this.
        qint64 minFreeBytes = 1LL << 30;
        // Free bytes of the volume holding a folder; unset: QStorageInfo.
        std::function<qint64(const QString&)> freeBytes;
    };

    explicit QALHttpDevice(QALNetworkController* controller = nullptr, QObject* parent = nullptr);
    QALHttpDevice(Options options, QALNetworkController* controller = nullptr, QObject* parent = nullptr);
    ~QALHttpDevice() override;

    // The login id of the last successful login; empty before.
    QString userId;
    // Follows the setting QALConfig::devicePassword; never logged.
    QString devicePassword;

    // Creates the HTTP client; the owner calls it right after construction
    // (the operations call it themselves when it was not).
    void _initHttpClient();

    void connect(std::function<void(bool)> done);
    // The answer is not examined: the result is always false.
    void heartBeat(std::function<void(bool)> done = {});
    void postRequest(const QString& uri, const QALHttpParams& fields,
                     std::function<void(std::optional<QALHttpResponse>)> done);
    void queryAlbum(std::function<void(QList<QALAlbumEntityPtr>)> done);
    // Nothing when the answer is invalid.
    std::optional<QList<QALAlbumEntityPtr>> parseAlbum(const QALJson& answer) const;
    // The same for the files of the device whose folder is `deviceFolder`
    // (nothing without a device); safe on any thread.
    static std::optional<QList<QALAlbumEntityPtr>> albumsOf(const QALJson& answer,
                                                           const std::optional<QString>& deviceFolder);
    // Tests: told the thread each album list is built on (an answer may be
    // large, so it must never be the window's).
    static inline std::function<void(QThread*)> albumParseProbe;
    static std::optional<QList<QALPhotoEntityPtr>> parsePhotoData(const QALJson& list, const QString& albumName,
                                                                  const QString& deviceFolder);
    // Both fill the entity's thumbnail on status 200 and answer the empty text.
    void downAlbumThumbnails(const QALAlbumEntityPtr& album, std::function<void(QString)> done = {});
    void downPhotoThumbnails(const QALPhotoEntityPtr& photo, std::function<void(QString)> done = {});
    void downLoadFile(const QALPhotoEntityPtr& photo, std::function<void(qint64, qint64)> progress,
                      const QALHttpCancelHandlePtr& cancel, std::function<void(QALDownloadResult)> done);

    // Where downLoadFile puts the photo ("<base>/<deviceFolder>/<album>/<name>.qdat"),
    // or nothing when a name is not a plain path component or the path would
    // leave `base`.
    static std::optional<QString> localFilePath(const QALPhotoEntity& photo, const QString& base);

    // "http://<ip>:<port>" + `path` (already encoded), or the empty text
    // (logged) when there is no current device.
    QString getUrlStr(const QString& path) const;
    // "k=v&k=v" in the given order, each value percent-encoded.
    static QString trimGetParams(const QALHttpParams& params);
    void _handleHttpError(const QALHttpError& error, std::chrono::milliseconds timeout) const;

    const Options& options() const { return m_options; }

private:
    struct Call;
    struct CallResult {
        std::optional<QALHttpError> transferError;
        std::optional<QString> otherError;
        QALHttpResponse response;
    };
    struct CallSpec {
        QByteArray method;
        QUrl url;
        QByteArray body;
        QALHttpTimeouts timeouts;
        qint64 maxBytes = -1;
        // Streams the answer instead of buffering it; a text aborts the call
        // with that error.
        std::function<std::optional<QString>(const QByteArray& chunk, int status)> sink;
        std::function<void(qint64, qint64)> progress;
        QALHttpCancelHandlePtr cancel;
        std::function<void(const CallResult&)> done;
    };

    QUrl url(const QString& encodedPath, const QALHttpParams& query = {}) const;
    void send(CallSpec spec);
    static std::chrono::milliseconds timeoutFor(QALHttpErrorKind kind, const QALHttpTimeouts& t);
    void handleTransferError(const QALHttpError& error, const QALHttpTimeouts& t) const;
    // Parses an album answer on a pooled thread; `done` runs on this object's.
    void parseAlbumAnswer(const QByteArray& body, std::function<void(QList<QALAlbumEntityPtr>)> done);
    // One thumbnail request; `ready` false answers at once with nothing. A
    // refused answer is logged with `failText` and `what` (album or album/photo).
    void fetchThumbnail(bool ready, const QString& path, const QALHttpParams& query, const QString& failText,
                        const QString& what, std::function<void(const QByteArray&)> store,
                        std::function<void(QString)> done);

    Options m_options;
    QALNetworkController* m_controller;
    QNetworkAccessManager* m_client = nullptr;
};
