#pragma once

#include "app/app_export.h"

#include <QByteArray>
#include <QNetworkReply>
#include <QUrl>

class QSocketNotifier;

// One HTTP/1.1 GET to an IPv4 address over a socket of its own, answering
// through the QNetworkReply interface. Unlike the access manager it tells a
// connection reset from a clean close, so a body without a length that
// breaks off is an error: the body is complete only when every announced
// byte arrived, the last chunk of a chunked body arrived, or (with neither)
// the peer closed cleanly.
class APP_EXPORT QALHttpGetReply : public QNetworkReply {
    Q_OBJECT
public:
    QALHttpGetReply(const QNetworkRequest& request, QObject* parent = nullptr);
    ~QALHttpGetReply() override;

    void abort() override;
    qint64 bytesAvailable() const override;
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    enum class Stage { connecting, sending, head, body, chunkSize, chunkData, chunkEnd, trailer, done };

    void start();
    void onWritable();
    void onReadable();
    // Consumes what it can of m_raw; false once the reply has ended.
    bool parse();
    bool parseHead();
    void deliver(const QByteArray& bytes);
    void complete();
    void fail(NetworkError error, const QString& text);
    void closeSocket();

    int m_fd = -1;
    QSocketNotifier* m_readNotifier = nullptr;
    QSocketNotifier* m_writeNotifier = nullptr;
    Stage m_stage = Stage::connecting;
    QByteArray m_request;
    qint64 m_sent = 0;
    QByteArray m_raw;      // received, not yet parsed
    QByteArray m_body;     // parsed body, not yet read
    qint64 m_length = -1;  // announced length; -1 when none
    qint64 m_chunkLeft = 0;
    qint64 m_received = 0; // body bytes so far
    bool m_chunked = false;
    bool m_ended = false;
};
