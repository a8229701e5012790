/*
 * Talks HTTP to the controller's current device: login, heartbeat, album list, thumbnails and file
 * downloads. Requests are described by a CallSpec and go through send(), which starts a reply and
 * attaches a Call; the Call runs the time-outs, buffers or streams the answer and hands one
 * CallResult to the spec's callback. A successful login stores userId, which the album and
 * thumbnail requests need, so connect() has to come first. Album answers are parsed in a thread
 * pool, and downloads stream into a temporary file that is committed at the end. Failures are
 * logged and reach the caller through the callback.
 */
#include "network_device/qal_http_device.h"

#include "utils/qal_awake_bound.h"
#include "network_device/qal_http_get_reply.h"
#include "utils/qal_json.h"

#include "cfg/qal_config.h"
#include "network_device/qal_network_controller.h"
#include "network_device/qal_network_text.h"
#include "utils/qal_run_in_pool.h"
#include "utils/qal_logger.h"
#include "utils/qal_safe_commit.h"
#include "utils/qal_safe_file.h"

#include <QDir>
#include <QFile>
#include <QFutureWatcher>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QStorageInfo>
#include <QThread>
#include <QTimer>
#include <QUrlQuery>

#include <chrono>

namespace {

// Free space is looked at again after this many bytes written.
constexpr qint64 freeSpaceCheckBytes = 4LL << 20;
// How far the access manager reads ahead of an answer read whole.
constexpr qint64 answerReadAhead = 1 << 20;

// Plain identifiers for the log; the wording for the user comes from transferReason().
QString kindName(QALHttpErrorKind kind)
{
    switch (kind) {
    case QALHttpErrorKind::connectionTimeout: return QStringLiteral("connectionTimeout");
    case QALHttpErrorKind::sendTimeout: return QStringLiteral("sendTimeout");
    case QALHttpErrorKind::receiveTimeout: return QStringLiteral("receiveTimeout");
    case QALHttpErrorKind::badResponse: return QStringLiteral("badResponse");
    case QALHttpErrorKind::cancel: return QStringLiteral("cancel");
    case QALHttpErrorKind::connectionError: return QStringLiteral("connectionError");
    case QALHttpErrorKind::unknown: break;
    }
    return QStringLiteral("unknown");
}

// What a failed transfer tells the user; a cancel tells nothing.
QString transferReason(const QALHttpError& error)
{
    switch (error.kind) {
    case QALHttpErrorKind::connectionTimeout: return QStringLiteral("连接超时");
    case QALHttpErrorKind::sendTimeout: return QStringLiteral("发送超时");
    case QALHttpErrorKind::receiveTimeout: return QStringLiteral("接收超时");
    case QALHttpErrorKind::badResponse:
        // The number is added when a status arrived, as in "服务器响应错误: 500"; -1 stands for none and
        // leaves it out.
        return QStringLiteral("服务器响应错误") + (error.status >= 0 ? QStringLiteral(": ") + QString::number(error.status) : QString());
    case QALHttpErrorKind::cancel: return {};
    case QALHttpErrorKind::connectionError: return QStringLiteral("连接错误");
    case QALHttpErrorKind::unknown: break;
    }
    return QStringLiteral("网络请求异常");
}

// Encodes everything but letters, digits and "-._~", so a "/", "?" or "&" inside a name cannot
// split a path or a query: "a b/c" becomes "a%20b%2Fc". Apply it to single segments, not to a
// whole path.
QString encoded(const QString& segment) { return QString::fromLatin1(QUrl::toPercentEncoding(segment)); }

// The device's answers nest a few levels. Each level of a parsed document
// costs some 70 bytes per byte of text, so a deeper one is refused unread.
constexpr int maxJsonDepth = 32;

// Counts open brackets without building anything, so the cost is one pass over the bytes whatever
// the depth. It does not check that the text is valid JSON; unbalanced brackets are left to the
// parser. {"a":[1]} reaches depth 2.
bool nestsWithin(const QByteArray& text, int maxDepth)
{
    int depth = 0;
    bool inString = false, escaped = false;
    for (const char c : text) {
        // Brackets inside a string are text and do not count. The escape flag covers exactly one
        // character, so \" does not end the string while \\" does.
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            // Stops at the first bracket too deep: with a limit of 32 the 33rd open one ends the
            // scan.
            if (++depth > maxDepth)
                return false;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

// The answer as a document, or nothing with the reason in `why`.
std::optional<QALJson> parseJson(const QByteArray& body, QString& why)
{
    // Has to come before parse(), since the memory is spent while the document is being built.
    if (!nestsWithin(body, maxJsonDepth)) {
        why = QStringLiteral("JSON 嵌套过深 (超过 %1 层)").arg(maxJsonDepth);
        return std::nullopt;
    }
    // The parser reports bad text by throwing. The exception ends here, because the callers do not
    // catch and one of them runs in a pool thread.
    try {
        return QALJson::parse(body.constData(), body.constData() + body.size());
    } catch (const std::exception& e) {
        // The parser's message may quote pieces of the answer, so it is made fit for the log
        // first.
        why = QALNetworkText::logSafe(QString::fromUtf8(e.what()));
        return std::nullopt;
    }
}

// `failure`, with the reason when there is one.
QString withReason(const QString& failure, const QString& why)
{
    return why.isEmpty() ? failure : failure + QStringLiteral(": ") + why;
}

// A decimal number made of ASCII digits only.
std::optional<int> digits(const QString& text)
{
    // There is no overflow check: the callers pass at most four characters. An empty piece, as
    // mid() gives past the end of a name, yields nothing rather than 0.
    int value = 0;
    for (QChar c : text) {
        // Compared with '0' to '9' directly, since QChar::isDigit() also accepts the digits of
        // other scripts.
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        value = value * 10 + (c.unicode() - '0');
    }
    return text.isEmpty() ? std::nullopt : std::optional<int>(value);
}

// The capture time in a file name "yyyyMMdd_HHmmss...". Out-of-range fields
// roll over into the next unit (month 13 is January of the next year), as the
// device's own clock arithmetic does.
std::optional<QDateTime> timeFromName(const QString& spaced)
{
    // For "20240131 142530" the pieces are 2024, 01, 31 and 14, 25, 30. The character at position
    // 8 is skipped without a look.
    const auto year = digits(spaced.mid(0, 4)), month = digits(spaced.mid(4, 2)), day = digits(spaced.mid(6, 2));
    const auto hour = digits(spaced.mid(9, 2)), minute = digits(spaced.mid(11, 2)), second = digits(spaced.mid(13, 2));
    if (!year || !month || !day || !hour || !minute || !second)
        return std::nullopt;
    // The calendar of QDate has no year 0, so "0000" is refused here, before any arithmetic.
    const QDate first(*year, 1, 1);
    if (!first.isValid())
        return std::nullopt;
    // Starting from January 1st lets out-of-range fields roll over: "20240230" goes to February
    // 1st plus 29 days, which is March 1st.
    const QDate date = first.addMonths(*month - 1).addDays(*day - 1);
    // Added as seconds from midnight, so hour 24 lands on the next day; 14:25:30 is 51930 seconds.
    const QDateTime time = QDateTime(date, QTime(0, 0), Qt::LocalTime).addSecs(*hour * 3600LL + *minute * 60LL + *second);
    return time.isValid() ? std::optional<QDateTime>(time) : std::nullopt;
}

// A string comes without its quotes; any other value is shown in its JSON form, so a reason of an
// unexpected type can still be logged.
QString jsonText(const QALJson& value)
{
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : qalJsonTextForm(value);
}

} // namespace

// ---- QALHttpCancelHandle ----------------------------------------------------

void QALHttpCancelHandle::cancel()
{
    // Set first and kept, so a transfer that has not started yet can see it: downLoadFile() asks
    // isCancelled() before it sends.
    m_cancelled = true;
    // The hook is moved out before it runs. Aborting a reply emits finished(), and Call::finish()
    // clears m_abort; called in place, the function would be destroyed while it is still running.
    // It also makes a second cancel() do nothing.
    if (auto abort = std::exchange(m_abort, {}))
        abort();
}

// ---- One running request ----------------------------------------------------

// Watches one reply: runs its time-outs, streams or buffers its answer, and
// tells a time-out and a cancel apart from other aborts.
struct QALHttpDevice::Call : QObject {
    // Becomes null in finish(), which marks the call as over for fail() and abortWith().
    QPointer<QNetworkReply> reply;
    CallSpec spec;
    // Runs only for a request with a body, until the first bytes of it are reported as sent.
    QALAwakeBound connectTimer{[this] { fail(QALHttpErrorKind::connectionTimeout); }};
    // Bounds the upload from its first reported bytes to its last as a whole; further progress
    // does not start it anew.
    QALAwakeBound sendTimer{[this] { fail(QALHttpErrorKind::sendTimeout); }};
    // Bounds the silence between two signs of the answer, not its total length, so a slow but
    // steady download passes.
    QALAwakeBound receiveTimer{[this] { fail(QALHttpErrorKind::receiveTimeout); }};
    // Bounds the whole exchange however steadily it moves. It ends as a local error with its own
    // text, not as a time-out kind.
    QALAwakeBound wholeTimer{[this] {
        abortWith(QStringLiteral("响应时间超过上限 (") +
                  QString::number(std::chrono::duration_cast<std::chrono::seconds>(spec.timeouts.whole).count()) +
                  QStringLiteral("秒)"));
    }};
    // Why the call was aborted on this side: a time-out or cancel here, or a text in localError.
    // At most one of the two gets set, and the first one wins.
    std::optional<QALHttpErrorKind> failKind;
    QString failMessage;
    std::optional<QString> localError;
    // Filled only when the spec has no sink.
    QByteArray buffer;
    // Counts sunk and buffered bytes alike; the size cap and the check for a cut answer both rest
    // on it.
    qint64 received = 0;
    bool finished = false;

    // A child of the reply, so it is destroyed together with it and needs no owner of its own.
    Call(QNetworkReply* r, CallSpec s) : QObject(r), reply(r), spec(std::move(s))
    {
        // Zero means that there is no bound on the whole exchange.
        if (spec.timeouts.whole.count() > 0)
            wholeTimer.start(spec.timeouts.whole);

        // Without a body nothing shows when the connection stands, so the
        // wait for the answer covers it.
        if (spec.body.isEmpty())
            receiveTimer.start(spec.timeouts.receive);
        else
            connectTimer.start(spec.timeouts.connect);

        // Moves the wait from connecting to sending to receiving. For a body of 40 bytes, a report
        // of 20/40 stops the connect timer and starts the send timer, and 40/40 stops that and
        // starts the receive timer. Once the receive timer runs, later reports change nothing.
        QObject::connect(reply, &QNetworkReply::uploadProgress, this, [this](qint64 sent, qint64 total) {
            if (sent <= 0 || receiveTimer.isActive())
                return;
            connectTimer.stop();
            if (total > 0 && sent >= total) {
                sendTimer.stop();
                receiveTimer.start(spec.timeouts.receive);
            } else if (!sendTimer.isActive()) {
                sendTimer.start(spec.timeouts.send);
            }
        });
        QObject::connect(reply, &QNetworkReply::metaDataChanged, this, [this] {
            answerMoves();
            // Refuses by the announced length before the body is read. A missing header reads as 0
            // and passes here; readAnswer() then counts what really arrives.
            const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
            if (spec.maxBytes >= 0 && length > spec.maxBytes)
                abortWith(QStringLiteral("响应超过大小上限"));
        });
        QObject::connect(reply, &QNetworkReply::readyRead, this, [this] { readAnswer(); });
        QObject::connect(reply, &QNetworkReply::downloadProgress, this, [this](qint64 got, qint64 total) {
            // The body of a refusal is no progress of the file.
            if (spec.progress && !failKind && !localError && status() == 200)
                spec.progress(got, total);
        });
        if (spec.cancel) {
            // The handle belongs to the caller and may outlive this call, hence the guarded
            // pointer. A handle keeps a single hook, so it serves one running transfer at a time.
            QPointer<Call> self(this);
            spec.cancel->m_abort = [self] {
                if (self && !self->failKind && !self->localError) {
                    // Set before abort(), because finish() can run from inside it and must find
                    // the reason already there.
                    self->failKind = QALHttpErrorKind::cancel;
                    self->reply->abort();
                }
            };
        }
        QObject::connect(reply, &QNetworkReply::finished, this, [this] { finish(); });
    }

    // Returns -1 as long as no status line has arrived, for instance when the connection failed.
    int status() const
    {
        const QVariant v = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        return v.isValid() ? v.toInt() : -1;
    }

    // The announced body length, -1 when none or when the body was coded
    // (then the length counts the coded bytes).
    qint64 announcedLength() const
    {
        // "identity" means uncoded and counts like a missing header, so the length can then be
        // compared with the bytes received.
        const QByteArray coding = reply->rawHeader("Content-Encoding").trimmed().toLower();
        if (!reply->hasRawHeader("Content-Length") || !(coding.isEmpty() || coding == "identity"))
            return -1;
        bool ok = false;
        const qint64 length = reply->rawHeader("Content-Length").trimmed().toLongLong(&ok);
        return ok ? length : -1;
    }

    // Fewer (or more) bytes than announced: the connection broke off.
    bool isCut() const
    {
        // An announced 1000 with 600 received is cut; without an announced length nothing can be
        // told and the answer counts as complete. A HEAD answer announces a length but has no
        // body.
        const qint64 length = announcedLength();
        return length >= 0 && received != length && reply->operation() != QNetworkAccessManager::HeadOperation;
    }

    // Runs when headers or data arrive. Both show that connecting and sending are over, so only
    // the wait for more of the answer goes on, from zero.
    void answerMoves()
    {
        connectTimer.stop();
        sendTimer.stop();
        receiveTimer.start(spec.timeouts.receive);
    }

    // Ends the call with a kind of time-out. A reason already noted is kept, since abort() makes
    // further signals that would otherwise overwrite it.
    void fail(QALHttpErrorKind kind)
    {
        if (failKind || localError || !reply || finished)
            return;
        failKind = kind;
        reply->abort();
    }

    // The same as fail(), for reasons found on this side: a cap passed, the whole time used up, or
    // an error from the sink. The text reaches the callback as otherError.
    void abortWith(const QString& error)
    {
        if (failKind || localError || !reply || finished)
            return;
        localError = error;
        reply->abort();
    }

    void readAnswer()
    {
        answerMoves();
        const QByteArray chunk = reply->readAll();
        // Counted before the cap is checked, so the chunk that passes the cap is neither buffered
        // nor given to the sink.
        received += chunk.size();
        if (spec.maxBytes >= 0 && received > spec.maxBytes) {
            abortWith(QStringLiteral("响应超过大小上限"));
            // finish() may already have run inside abortWith() and cleared the reply, so nothing
            // below may touch it.
            return;
        }
        if (!spec.sink) {
            buffer += chunk;
            return;
        }
        // The sink also gets the status, because the body of a refusal streams through here just
        // like a file does.
        if (const std::optional<QString> error = spec.sink(chunk, status()))
            abortWith(*error);
    }

    // Turns the end of the reply into one CallResult and hands it over. The guard lets the
    // callback run once, even if finished() is reported again.
    void finish()
    {
        if (!reply || finished)
            return;
        finished = true;
        connectTimer.stop();
        sendTimer.stop();
        receiveTimer.stop();
        wholeTimer.stop();
        // The transfer is over, so a later cancel() must no longer reach into it.
        if (spec.cancel)
            spec.cancel->m_abort = {};
        if (!failKind && !localError && reply->bytesAvailable() > 0)
            readAnswer();

        CallResult result;
        // Status, error and message are read here, while the reply is still held. The message may
        // name the full URL, so its query, which can carry the userId, is cut off.
        const int code = status();
        const QNetworkReply::NetworkError e = reply->error();
        const QString message = QALNetworkText::stripUrlQueries(reply->errorString());
        // The local reasons are looked at before Qt's error code: after our own abort() Qt reports
        // a mere cancel, which would hide a time-out, a cap or a full disk.
        if (localError) {
            result.otherError = localError;
        } else if (!failKind && e == QNetworkReply::NoError && isCut()) {
            // Qt saw no error, yet the length does not match. Reported as a broken connection with
            // the numbers, such as 600/1000, so that half a file is not taken for a whole one.
            result.transferError = QALHttpError{QALHttpErrorKind::connectionError, code,
                                                QStringLiteral("响应不完整: ") + QString::number(received) +
                                                    QLatin1Char('/') + QString::number(announcedLength())};
        } else if (failKind) {
            // The error codes of Qt from 201 to 299 stand for refusals of the content and those
            // from 401 to 499 for server errors. A 404 arrives as code 203 and becomes a response;
            // a 500 arrives as code 401 and becomes badResponse. Callers therefore have to check
            // the status of a response themselves.
            result.transferError = QALHttpError{*failKind, code, failMessage};
        } else if (code >= 0 && (e == QNetworkReply::NoError || (e > 200 && e < 300) || (e > 400 && e < 500))) {
            // Any answer with a status below 500 reaches the caller as a response.
            if (code < 500)
                result.response = QALHttpResponse{code, std::move(buffer)};
            else
                result.transferError = QALHttpError{QALHttpErrorKind::badResponse, code, message};
        } else if (e == QNetworkReply::OperationCanceledError) {
            // Cancel and time-out also have codes below 100, so both must be tested before the
            // general branch for connection errors.
            result.transferError = QALHttpError{QALHttpErrorKind::cancel, code, message};
        } else if (e == QNetworkReply::TimeoutError) {
            result.transferError = QALHttpError{QALHttpErrorKind::connectionTimeout, code, message};
        } else if (e == QNetworkReply::NoError) {
            // No error but no status either: something ended without a usable HTTP answer.
            result.transferError = QALHttpError{QALHttpErrorKind::badResponse, -1, message};
        } else if (e < 100) {
            result.transferError = QALHttpError{QALHttpErrorKind::connectionError, code, message};
        } else {
            result.transferError = QALHttpError{QALHttpErrorKind::unknown, code, message};
        }
        // deleteLater() and not delete, since this runs inside a signal of the reply, and this
        // Call is the reply's child.
        QNetworkReply* r = reply;
        reply = nullptr;
        r->deleteLater();
        // Moved into a local and called last: the callback may destroy the client, and with it the
        // reply and this Call, so no member is used after it.
        auto done = std::move(spec.done);
        if (done)
            done(result);
    }
};

// ---- QALHttpDevice ----------------------------------------------------------

QALHttpDevice::QALHttpDevice(QALNetworkController* controller, QObject* parent)
    : QALHttpDevice(Options{}, controller, parent)
{
}

// Without a controller the shared one is used. The free space comes from the volume of the target
// folder unless the options bring their own function.
QALHttpDevice::QALHttpDevice(Options options, QALNetworkController* controller, QObject* parent)
    : QObject(parent), m_options(std::move(options)),
      m_controller(controller ? controller : QALNetworkController::to())
{
    if (!m_options.freeBytes)
        m_options.freeBytes = [](const QString& folder) { return QStorageInfo(folder).bytesAvailable(); };
    // The password is copied now and followed afterwards, so the next login uses a changed setting
    // without a new client.
    devicePassword = QALConfig::devicePassword().get();
    QALConfig::devicePassword().watch(this, [this](const QString& value) { devicePassword = value; });
}

QALHttpDevice::~QALHttpDevice()
{
    // Requests still running end without an answer: their callers may be
    // going away with this client.
    if (!m_client)
        return;
    for (QNetworkReply* reply : m_client->findChildren<QNetworkReply*>()) {
        // Disconnected first: abort() emits finished(), which would otherwise run Call::finish()
        // and with it the caller's callback.
        QObject::disconnect(reply, nullptr, nullptr, nullptr);
        reply->abort();
    }
    // Takes the replies and their Calls along, so whatever the pending callbacks still hold is
    // released here.
    delete m_client;
}

// Creates the access manager with the first request and keeps it for the following ones; send()
// calls it every time.
void QALHttpDevice::_initHttpClient()
{
    if (m_client)
        return;
    m_client = new QNetworkAccessManager(this);
    // The device is on the local network: never through a proxy, and a
    // redirect to elsewhere is not followed.
    m_client->setProxy(QNetworkProxy::NoProxy);
    m_client->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

// Turns "/v1/album?userId=7" into the full address of the device. The query is split off first,
// because a "?" given to setPath() would become part of the path. Returns an empty string when no
// address can be built.
QString QALHttpDevice::getUrlStr(const QString& path) const
{
    // A path may carry its (encoded) query after "?".
    const int q = path.indexOf(QLatin1Char('?'));
    QUrl u = url(q < 0 ? path : path.left(q));
    if (!u.isEmpty() && q >= 0)
        u.setQuery(path.mid(q + 1), QUrl::StrictMode);
    return u.isEmpty() || !u.isValid() ? QString() : u.toString(QUrl::FullyEncoded);
}

// The one place where a device address is made. An empty QUrl stands for every failure, and send()
// answers it with an error, so callers may pass the result on unchecked.
QUrl QALHttpDevice::url(const QString& encodedPath, const QALHttpParams& query) const
{
    const auto& device = m_controller->currentDevice.get();
    const QString ip = device ? device->ip : QString();
    if (ip.isEmpty()) {
        QALLoggerManager::error(QStringLiteral("设备IP为空，无法构建URL"));
        return QUrl();
    }
    // Only a literal address is accepted, so the device's ip field does not turn into a name
    // lookup and cannot bring a port or path of its own.
    if (!QALNetworkText::isIpv4Literal(ip)) {
        QALLoggerManager::error(QStringLiteral("设备IP无效，无法构建URL"));
        return QUrl();
    }
    QUrl u;
    u.setScheme(QStringLiteral("http"));
    u.setHost(ip);
    u.setPort(m_options.port);
    // The path must arrive percent-encoded. Strict mode refuses a malformed one, where the
    // tolerant mode would quietly rewrite it.
    u.setPath(encodedPath, QUrl::StrictMode);
    if (!query.isEmpty())
        u.setQuery(trimGetParams(query), QUrl::StrictMode);
    return u.isValid() ? u : QUrl();
}

// Encoded by hand, because QUrlQuery leaves a "+" as it is and many servers read that as a space:
// "a+b" goes out as "a%2Bb".
QString QALHttpDevice::trimGetParams(const QALHttpParams& params)
{
    QUrlQuery query;
    for (const auto& [key, value] : params)
        query.addQueryItem(encoded(key), encoded(value));
    return query.toString(QUrl::FullyEncoded);
}

// The limit that belongs to a kind of error. Kinds without a limit of their own get the receive
// time-out, which _handleHttpError() then does not print.
std::chrono::milliseconds QALHttpDevice::timeoutFor(QALHttpErrorKind kind, const QALHttpTimeouts& t)
{
    switch (kind) {
    case QALHttpErrorKind::connectionTimeout: return t.connect;
    case QALHttpErrorKind::sendTimeout: return t.send;
    default: return t.receive;
    }
}

void QALHttpDevice::handleTransferError(const QALHttpError& error, const QALHttpTimeouts& t) const
{
    _handleHttpError(error, timeoutFor(error.kind, t));
}

// Only writes the log; the outcome is told to the caller elsewhere. A cancel was wanted and leaves
// no line.
void QALHttpDevice::_handleHttpError(const QALHttpError& error, std::chrono::milliseconds timeout) const
{
    // Whole seconds, rounded down: 1500 ms is logged as 1.
    const QString secs = QString::number(std::chrono::duration_cast<std::chrono::seconds>(timeout).count());
    const QString message =
        error.message.isEmpty() ? QStringLiteral("null") : QALNetworkText::logSafe(QALNetworkText::stripUrlQueries(error.message));
    switch (error.kind) {
    case QALHttpErrorKind::connectionTimeout:
        QALLoggerManager::error(QStringLiteral("连接超时 (") + secs + QStringLiteral("秒): ") + message);
        break;
    case QALHttpErrorKind::sendTimeout:
        QALLoggerManager::error(QStringLiteral("发送超时 (") + secs + QStringLiteral("秒): ") + message);
        break;
    case QALHttpErrorKind::receiveTimeout:
        QALLoggerManager::error(QStringLiteral("接收超时 (") + secs + QStringLiteral("秒): ") + message);
        break;
    case QALHttpErrorKind::badResponse:
        QALLoggerManager::error(QStringLiteral("服务器响应错误: ") +
                                (error.status >= 0 ? QString::number(error.status) : QStringLiteral("null")) +
                                QStringLiteral(" - ") + message);
        break;
    case QALHttpErrorKind::cancel:
        break;
    case QALHttpErrorKind::connectionError:
        QALLoggerManager::error(QStringLiteral("连接错误: ") + message);
        break;
    case QALHttpErrorKind::unknown:
        QALLoggerManager::error(QStringLiteral("网络请求异常: ") + message);
        break;
    }
}

// Starts a request described by the spec and takes the spec over. The callback is not called
// before send() returns on a bad URL, so a caller need not expect it in the middle of its own
// code.
void QALHttpDevice::send(CallSpec spec)
{
    _initHttpClient();
    if (spec.url.isEmpty()) {
        // Answered on the event loop like every other outcome.
        QTimer::singleShot(0, this, [done = std::move(spec.done)] {
            // An empty callback is not checked for here, so a spec must bring one.
            CallResult result;
            result.otherError = QStringLiteral("无效的URL");
            done(result);
        });
        // Nothing was sent and no Call exists; the timer above delivers the answer. With this
        // client as its context, it is dropped when the client goes first.
        return;
    }
    QNetworkRequest request(spec.url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    request.setRawHeader("Accept", "application/json");
    // Asked for plainly, an answer is never inflated on its way in (a few KiB
    // of deflated data can stand for gigabytes), so its cap counts what
    // arrives.
    request.setRawHeader("Accept-Encoding", "identity");
    // A streamed file goes over a socket of our own: the access manager
    // takes a reset connection for the end of a body without a length.
    QNetworkReply* reply = spec.method == "POST" ? m_client->post(request, spec.body)
                           : spec.sink          ? new QALHttpGetReply(request, m_client)
                                                : m_client->get(request);
    // The access manager reads ahead without bound on a thread of its own:
    // an endless answer would fill memory before its cap is checked here.
    if (!spec.sink)
        reply->setReadBufferSize(answerReadAhead);
    // The Call hangs itself on the reply as a child, so the pointer need not be kept.
    new Call(reply, std::move(spec));
}

// Logs in and stores the userId for the requests that follow. The callback gets true only when the
// device confirmed the login and sent an id.
void QALHttpDevice::connect(std::function<void(bool)> done)
{
    // The password is encoded so that an "&" or "=" in it does not start another form field.
    const QByteArray body = QByteArrayLiteral("user=admin&password=") + QUrl::toPercentEncoding(devicePassword);
    const QALHttpTimeouts t = m_options.login;
    // The three empty places are sink, progress and cancel: the answer is buffered whole, up to
    // maxLoginBytes, and this request cannot be cancelled.
    send(CallSpec{"POST", url(QStringLiteral("/v1/login")), body, t, m_options.maxLoginBytes, {}, {}, {},
                  [this, t, done = std::move(done)](const CallResult& r) {
                      // Evaluated at once, so that each failure can simply return false and the
                      // callback is still called from one place.
                      const bool ok = [&] {
                          if (r.otherError) {
                              QALLoggerManager::error(QStringLiteral("登录请求异常: ") + *r.otherError);
                              return false;
                          }
                          if (r.transferError) {
                              handleTransferError(*r.transferError, t);
                              return false;
                          }
                          // Statuses below 500 arrive as responses, so a 403 or 404 has to be
                          // sorted out here.
                          if (r.response.status != 200) {
                              QALLoggerManager::error(QStringLiteral("登录请求失败，状态码: ") +
                                                      QString::number(r.response.status));
                              return false;
                          }
                          QString why;
                          const std::optional<QALJson> answer = parseJson(r.response.body, why);
                          if (!answer || !answer->is_object()) {
                              QALLoggerManager::error(withReason(QStringLiteral("登录响应解析失败"), why));
                              return false;
                          }
                          const auto result = answer->find("result");
                          // Status 200 alone is no login; the device must answer "result": true. A
                          // missing field or one of another type counts as a refusal.
                          if (result == answer->end() || !result->is_boolean() || !result->get<bool>()) {
                              const auto info = answer->find("info");
                              // The reason may be missing, null or any JSON value. It is text from
                              // the device, so it passes through logSafe() before it is logged.
                              const QString reason = info == answer->end() || info->is_null()
                                                         ? QStringLiteral("未知错误")
                                                         : QALNetworkText::logSafe(jsonText(*info));
                              QALLoggerManager::warning(QStringLiteral("登录失败: ") + reason);
                              return false;
                          }
                          const auto data = answer->find("data");
                          if (data == answer->end() || !data->is_string()) {
                              QALLoggerManager::error(QStringLiteral("登录响应解析失败"));
                              return false;
                          }
                          // Set only on success; a failed login leaves an earlier id in place.
                          userId = QString::fromStdString(data->get<std::string>());
                          QALLoggerManager::info(QStringLiteral("登录成功"));
                          return true;
                      }();
                      if (done)
                          done(ok);
                  }});
}

// Posts form fields to a complete, already encoded address. The callback gets the response
// whatever its status below 500, and nothing when the request failed.
void QALHttpDevice::postRequest(const QString& uri, const QALHttpParams& fields,
                                std::function<void(std::optional<QALHttpResponse>)> done)
{
    QStringList parts;
    for (const auto& [key, value] : fields)
        parts << encoded(key) + QLatin1Char('=') + encoded(value);
    const QALHttpTimeouts t = m_options.login;
    // After the encoding the body is pure ASCII, so toLatin1() loses nothing. Without fields the
    // body is empty and the Call starts with the receive timer at once.
    send(CallSpec{"POST", QUrl(uri), parts.join(QLatin1Char('&')).toLatin1(), t, m_options.maxLoginBytes, {}, {}, {},
                  [this, t, done = std::move(done)](const CallResult& r) {
                      std::optional<QALHttpResponse> response;
                      if (r.otherError) {
                          QALLoggerManager::error(QStringLiteral("网络请求异常: ") + *r.otherError);
                      } else if (r.transferError) {
                          QALLoggerManager::error(QStringLiteral("请求错误: ") + kindName(r.transferError->kind) +
                                                  QStringLiteral(" - ") +
                                                  QALNetworkText::logSafe(r.transferError->message));
                          handleTransferError(*r.transferError, t);
                      } else {
                          response = r.response;
                      }
                      if (done)
                          done(response);
                  }});
}

void QALHttpDevice::heartBeat(std::function<void(bool)> done)
{
    const QUrl u = url(QStringLiteral("/v1/heartBeat"));
    // A device without a usable address gives an empty string here, which send() answers as an
    // invalid URL, so the callback still comes.
    postRequest(u.isEmpty() ? QString() : u.toString(QUrl::FullyEncoded), {},
                [done = std::move(done)](const std::optional<QALHttpResponse>&) {
                    if (done)
                        done(false);
                });
}

// Fetches the list of albums. Failures end in an empty list, so the caller cannot tell them from a
// device without photos; the log holds the reason of a failed transfer.
void QALHttpDevice::queryAlbum(std::function<void(QList<QALAlbumEntityPtr>)> done)
{
    if (userId.isEmpty()) {
        // Without a login there is nothing to ask for. The answer still comes through the event
        // loop, as after a real request.
        QTimer::singleShot(0, this, [done = std::move(done)] {
            if (done)
                done({});
        });
        return;
    }
    const QALHttpTimeouts t = m_options.album;
    send(CallSpec{"GET", url(QStringLiteral("/v1/album"), {{QStringLiteral("userId"), userId}}), {}, t,
                  m_options.maxAlbumBytes, {}, {}, {},
                  [this, t, done = std::move(done)](const CallResult& r) {
                      if (r.otherError) {
                          QALLoggerManager::error(QStringLiteral("网络或解析错误: ") + *r.otherError);
                      } else if (r.transferError) {
                          handleTransferError(*r.transferError, t);
                      } else if (r.response.status == 200) {
                          parseAlbumAnswer(r.response.body, std::move(done));
                          // The parser now owes the answer; going on would call the callback a
                          // second time.
                          return;
                      }
                      if (done)
                          done({});
                  }});
}

void QALHttpDevice::parseAlbumAnswer(const QByteArray& body, std::function<void(QList<QALAlbumEntityPtr>)> done)
{
    // An answer within its cap may still list some hundred thousand files:
    // read and built off the event loop, answered on it.
    struct Parsed {
        // Stays empty when the device says "result": false, which is not treated as a parse error.
        QList<QALAlbumEntityPtr> albums;
        QString failure; // a log line
    };
    const auto& device = m_controller->currentDevice.get();
    // The label is read here and copied, so that the pool thread does not touch the controller
    // while the event loop may change it.
    const std::optional<QString> label = device ? std::optional<QString>(device->label()) : std::nullopt;
    qalRunInPool(
        [body, label] {
            Parsed out;
            QString why;
            // From here to the end of this function object the code runs in the pool and uses only
            // its own copies.
            const std::optional<QALJson> answer = parseJson(body, why);
            if (!answer || !answer->is_object()) {
                out.failure = withReason(QStringLiteral("解析相册数据失败"), why);
                return out;
            }
            const auto result = answer->find("result");
            if (result == answer->end() || !result->is_boolean() || !result->get<bool>())
                return out;
            if (auto parsed = albumsOf(*answer, label))
                out.albums = std::move(*parsed);
            else
                out.failure = QStringLiteral("解析相册数据失败");
            return out;
        },
        this,
        [done = std::move(done)](const Parsed& parsed) {
            // Logged back on the client's side and not in the pool; the failure travels in the
            // result for that purpose.
            if (!parsed.failure.isEmpty())
                QALLoggerManager::error(parsed.failure);
            if (done)
                done(parsed.albums);
        });
}

// Parses at once on the calling thread, with the label of the current device. For large answers
// parseAlbumAnswer() does the same work in the pool.
std::optional<QList<QALAlbumEntityPtr>> QALHttpDevice::parseAlbum(const QALJson& answer) const
{
    const auto& device = m_controller->currentDevice.get();
    return albumsOf(answer, device ? std::optional<QString>(device->label()) : std::nullopt);
}

// A malformed structure makes the whole answer void, while an unusable name only drops its album.
// Touches no member of a client, which is what allows it to run in a pool thread.
std::optional<QList<QALAlbumEntityPtr>> QALHttpDevice::albumsOf(const QALJson& answer,
                                                               const std::optional<QString>& deviceFolder)
{
    // Tells the probe, when one is set, on which thread the parse runs.
    if (albumParseProbe)
        albumParseProbe(QThread::currentThread());
    if (!answer.is_object())
        return std::nullopt;
    const auto data = answer.find("data");
    if (data == answer.end() || !data->is_array())
        return std::nullopt;
    QList<QALAlbumEntityPtr> albums;
    for (const QALJson& entry : *data) {
        if (!entry.is_object())
            return std::nullopt;
        const auto name = entry.find("name");
        const auto list = entry.find("list");
        if (name == entry.end() || !name->is_string() || list == entry.end() || !list->is_array())
            return std::nullopt;
        // Without a device there is no folder to file the photos under. An empty "data" list never
        // gets here and still gives an empty result.
        if (!deviceFolder)
            return std::nullopt;
        const QString albumName = QString::fromStdString(name->get<std::string>());
        // Parsed before the album's name is judged, so a malformed list voids the answer even in
        // an album that would be skipped.
        const std::optional<QList<QALPhotoEntityPtr>> photos = parsePhotoData(*list, albumName, *deviceFolder);
        if (!photos)
            return std::nullopt;
        // The name later becomes a folder on disk, so one that is not a plain component is left
        // out here, as is an album without usable photos.
        if (!QALNetworkText::isPlainComponent(albumName) || photos->isEmpty())
            continue;
        auto album = std::make_shared<QALAlbumEntity>();
        album->name = albumName;
        album->photos = *photos;
        // Both lists hold the same shared photo objects, so a status set through one is seen
        // through the other.
        album->showPhotos.set(*photos);
        albums << album;
    }
    return albums;
}

// Builds the photos of one album. Entries of the wrong shape give nothing for the whole list;
// entries whose name is too short, not plain or without a date are skipped alone.
std::optional<QList<QALPhotoEntityPtr>> QALHttpDevice::parsePhotoData(const QALJson& list, const QString& albumName,
                                                                      const QString& deviceFolder)
{
    if (!list.is_array())
        return std::nullopt;
    QList<QALPhotoEntityPtr> photos;
    for (const QALJson& entry : list) {
        if (!entry.is_object())
            return std::nullopt;
        const auto name = entry.find("name");
        const auto type = entry.find("type");
        // The type has to be present as an integer for the entry to count as well formed; its
        // value is not kept.
        if (name == entry.end() || !name->is_string() || type == entry.end() || !type->is_number_integer())
            return std::nullopt;
        const QString fileName = QString::fromStdString(name->get<std::string>());
        QString spaced = fileName;
        // Replaces characters one for one, so the positions stay. "20240131_142530" has the 15
        // characters that timeFromName() needs at least; fileName itself keeps its underscores.
        spaced.replace(QLatin1Char('_'), QLatin1Char(' '));
        // The name plus ".qdat" must fit a file name.
        if (spaced.size() < 15 || !QALNetworkText::isPlainComponent(fileName, 250))
            continue;
        // A name without a readable date is left out alone; the rest of the
        // answer stays usable.
        const std::optional<QDateTime> time = timeFromName(spaced);
        if (!time)
            continue;
        auto photo = std::make_shared<QALPhotoEntity>();
        photo->deviceFolder = deviceFolder;
        photo->album = albumName;
        photo->name = fileName;
        photo->time = QALPhotoEntity::timeText(*time);
        photos << photo;
    }
    return photos;
}

// Common path of both thumbnail requests. The picture goes to the caller only through `store`, and
// only after a 200; failures are logged, and `done` gets an empty string in every case.
void QALHttpDevice::fetchThumbnail(bool ready, const QString& path, const QALHttpParams& query,
                                   const QString& failText, const QString& what,
                                   std::function<void(const QByteArray&)> store, std::function<void(QString)> done)
{
    // `later` is true where no request was sent: the callback is then put on the event loop, so it
    // does not run before this method has returned. After a request it is already running there.
    const auto finish = [this, done](bool later) {
        if (!done)
            return;
        if (later)
            QTimer::singleShot(0, this, [done] { done(QString()); });
        else
            done(QString());
    };
    // `ready` is false when the caller had no entity, in which case `store` must not run.
    if (userId.isEmpty() || !ready) {
        finish(true);
        return;
    }
    const QALHttpTimeouts t = m_options.thumbnail;
    send(CallSpec{"GET", url(path, query), {}, t, m_options.maxThumbnailBytes, {}, {}, {},
                  [this, t, failText, what, store, finish](const CallResult& r) {
                      if (r.otherError)
                          QALLoggerManager::error(failText + QStringLiteral(": ") + QALNetworkText::logSafe(what) +
                                                  QStringLiteral(": ") + *r.otherError);
                      else if (r.transferError)
                          handleTransferError(*r.transferError, t);
                      else if (r.response.status == 200)
                          store(r.response.body);
                      finish(false);
                  }});
}

// The arguments are evaluated before fetchThumbnail() can look at `ready`, so each use of the
// album checks for null here. The store function holds the album, which keeps it alive until the
// answer is in.
void QALHttpDevice::downAlbumThumbnails(const QALAlbumEntityPtr& album, std::function<void(QString)> done)
{
    fetchThumbnail(album != nullptr, QStringLiteral("/v1/albumThumbnails"),
                   album ? QALHttpParams{{QStringLiteral("userId"), userId}, {QStringLiteral("album"), album->name}}
                         : QALHttpParams{},
                   QStringLiteral("获取相册缩略图失败"), album ? album->name : QString(),
                   [album](const QByteArray& body) { album->thumbnail = body; },
                   std::move(done));
}

// Works like the album request, but the photo is named by album and file name together, since the
// same name may occur in several albums.
void QALHttpDevice::downPhotoThumbnails(const QALPhotoEntityPtr& photo, std::function<void(QString)> done)
{
    fetchThumbnail(photo != nullptr, QStringLiteral("/v1/photoThumbnails"),
                   photo ? QALHttpParams{{QStringLiteral("userId"), userId},
                                         {QStringLiteral("album"), photo->album},
                                         {QStringLiteral("name"), photo->name}}
                         : QALHttpParams{},
                   QStringLiteral("获取照片缩略图失败"),
                   photo ? photo->album + QLatin1Char('/') + photo->name : QString(),
                   [photo](const QByteArray& body) { photo->thumbnail = body; },
                   std::move(done));
}

// Builds base/device/album/name.qdat, or nothing when a part is not a plain component. With base
// "/data" the photo "20240131_142530" in album "a" of "dev1" becomes
// "/data/dev1/a/20240131_142530.qdat". The limit of 250 leaves room for the 5 characters of
// ".qdat" within 255.
std::optional<QString> QALHttpDevice::localFilePath(const QALPhotoEntity& photo, const QString& base)
{
    if (base.isEmpty() || !QALNetworkText::isPlainComponent(photo.deviceFolder) ||
        !QALNetworkText::isPlainComponent(photo.album) || !QALNetworkText::isPlainComponent(photo.name, 250))
        return std::nullopt;
    const QString root = QDir::cleanPath(QDir(base).absolutePath());
    const QString path =
        QDir::cleanPath(root + QLatin1Char('/') + photo.deviceFolder + QLatin1Char('/') + photo.album + QLatin1Char('/') +
                        photo.name + QStringLiteral(".qdat"));
    // A second barrier behind the checks of the parts: the cleaned path must still lie below the
    // base. The added "/" matters, since "/data2/x" also starts with "/data".
    if (!path.startsWith(root + QLatin1Char('/')))
        return std::nullopt;
    return path;
}

// Checks the target, makes its folders, then streams the file to disk and commits it. Outcome
// `failed` means that the transfer was not started; `transferFailed` covers a cancel and whatever
// goes wrong from the request on.
void QALHttpDevice::downLoadFile(const QALPhotoEntityPtr& photo, std::function<void(qint64, qint64)> progress,
                                 const QALHttpCancelHandlePtr& cancel, std::function<void(QALDownloadResult)> done)
{
    // For the exits before a request is sent: the callback comes through the event loop, so the
    // caller has its own state in order by then.
    const auto answer = [this, done](QALDownloadResult result) {
        QTimer::singleShot(0, this, [done, result] {
            if (done)
                done(result);
        });
    };
    const QString base = QALConfig::networkLocalPath().get();
    const std::optional<QString> target = photo ? localFilePath(*photo, base) : std::nullopt;
    if (!target) {
        answer({QALDownloadResult::Outcome::failed, {}, QStringLiteral("文件名无效")});
        return;
    }
    // One level each: the base folder itself must already exist.
    QDir root(base);
    // mkdir() makes a single level and fails when its parent is missing. A base folder on a drive
    // that is not mounted is therefore reported and not created somewhere else.
    if (!root.exists() || !(root.exists(photo->deviceFolder) || root.mkdir(photo->deviceFolder))) {
        answer({QALDownloadResult::Outcome::failed, {}, QStringLiteral("无法创建设备文件夹")});
        return;
    }
    QDir deviceDir(root.filePath(photo->deviceFolder));
    if (!(deviceDir.exists(photo->album) || deviceDir.mkdir(photo->album))) {
        answer({QALDownloadResult::Outcome::failed, {}, QStringLiteral("无法创建相册文件夹")});
        return;
    }
    // A cancel given before now found no hook to call, so the flag is the only trace of it. The
    // reason stays empty, as for a cancel during the transfer.
    if (cancel && cancel->isCancelled()) {
        answer({QALDownloadResult::Outcome::transferFailed, {}, {}});
        return;
    }
    // Album and name are encoded separately and the slashes added afterwards, so a "#" or "?" in a
    // name stays part of the path.
    const QUrl u = url(QStringLiteral("/imager/") + encoded(photo->album) + QLatin1Char('/') + encoded(photo->name) +
                       QStringLiteral(".qdat"));
    if (u.isEmpty()) {
        answer({QALDownloadResult::Outcome::failed, {}, QStringLiteral("无效的URL")});
        return;
    }

    // The answer streams into the checked writer: a temporary file beside the
    // target that takes its name only when complete and on disk, so that a
    // broken transfer never looks like a measurement. Whatever ends the
    // transfer (also the client going away), an uncommitted file goes with
    // the last holder.
    auto file = std::make_shared<QALSafeFile>(*target);
    // Opened before the request goes out, so an unwritable folder costs no transfer.
    if (!file->open()) {
        QALLoggerManager::error(QStringLiteral("写入文件失败: ") + file->errorString());
        answer({QALDownloadResult::Outcome::failed, {}, QStringLiteral("无法写入文件")});
        return;
    }
    const QString folder = QFileInfo(*target).absolutePath();
    // Shared, because the sink is stored in a std::function, which may be copied; the copies must
    // count together. Starting at the limit of 4 MiB makes the first chunk trigger a look, then
    // another follows after each further 4 MiB.
    auto sinceCheck = std::make_shared<qint64>(freeSpaceCheckBytes); // the first chunk is checked
    const auto enoughSpace = [this, folder] {
        const qint64 free = m_options.freeBytes(folder);
        // QStorageInfo gives -1 for a volume it cannot read.
        return free < 0 || free >= m_options.minFreeBytes; // unknown counts as room
    };
    const QALHttpTimeouts t = m_options.download;
    // Sink and callback are filled in below, as both need the file.
    CallSpec spec{"GET", u, {}, t, m_options.maxDownloadBytes, {}, std::move(progress), cancel, {}};
    // Writes each chunk as it arrives, so the file is not held in memory. A returned text makes
    // the Call abort the transfer and comes back to the callback as otherError.
    spec.sink = [file, sinceCheck, enoughSpace](const QByteArray& chunk, int status) -> std::optional<QString> {
        if (status != 200)
            return std::nullopt; // the body of a refusal is not kept
        *sinceCheck += chunk.size();
        if (*sinceCheck >= freeSpaceCheckBytes) {
            *sinceCheck = 0;
            // Looked at before the chunk is written, so the reserve of minFreeBytes is not eaten
            // up first.
            if (!enoughSpace())
                return QStringLiteral("可用磁盘空间不足");
        }
        if (!file->write(chunk))
            return QStringLiteral("写入文件失败: ") + file->errorString();
        return std::nullopt;
    };
    const QString targetPath = *target;
    spec.done = [this, t, file, targetPath, done](const CallResult& r) {
        // What this transfer wrote goes unless it is complete; a file already
        // at the target stays until the new one replaces it.
        const auto discard = [&] { file->cancel(); };
        // The reason goes with the answer, so that the file's row can show it.
        QALDownloadResult result{QALDownloadResult::Outcome::transferFailed, {}, {}};
        // Errors found on this side, such as a full disk, a failed write or a passed cap. Their
        // text is already meant for the user and is shown as it is.
        if (r.otherError) {
            discard();
            result.error = *r.otherError;
            _handleHttpError(QALHttpError{QALHttpErrorKind::unknown, -1, *r.otherError}, t.receive);
        } else if (r.transferError) {
            discard();
            // The user gets a short wording without technical details; the full message goes to
            // the log in the next step.
            result.error = transferReason(*r.transferError);
            handleTransferError(*r.transferError, t);
        } else if (r.response.status != 200) {
            // Only a 200 answer carries the file; any other body is no measurement.
            discard();
            // A redirect or a 404 ends here too, since send() follows no redirects and passes on
            // statuses below 500.
            result.error = QStringLiteral("下载失败: ") + QString::number(r.response.status);
            _handleHttpError(QALHttpError{QALHttpErrorKind::badResponse, r.response.status, QStringLiteral("下载失败")},
                             t.receive);
        } else {
            // Synced before it takes the measurement's name: a full disk or a
            // size limit may show only there. The sync of a large file takes
            // seconds on a slow drive, so it runs off the window's thread, and
            // the file is told saved or failed only once it has landed.
            QALSafeCommit::commit(file, this, [this, t, file, targetPath, done](bool landed) {
                QALDownloadResult landing{QALDownloadResult::Outcome::saved, targetPath, {}};
                if (!landed) {
                    // The transfer itself was fine but the file could not be brought to disk under
                    // its name; to the caller this is the same as a broken transfer.
                    landing = {QALDownloadResult::Outcome::transferFailed, {},
                               QStringLiteral("写入文件失败: ") + file->errorString()};
                    _handleHttpError(QALHttpError{QALHttpErrorKind::unknown, -1, landing.error}, t.receive);
                }
                if (done)
                    done(landing);
            });
            // The commit reports for itself when it is done; going on would call the callback now,
            // with a failure.
            return;
        }
        if (done)
            done(result);
    };
    // Last step, with the spec complete. From here on the Call holds the file through the sink and
    // the callback.
    send(std::move(spec));
}
