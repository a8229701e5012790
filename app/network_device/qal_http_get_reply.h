#pragma once

#include "app/app_export.h"
#include "network_device/qal_http_response_parser.h"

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
    enum class Stage { connecting, sending, receiving, done };

    void start();
    void onWritable();
    void onReadable();
    // Hands the head to the QNetworkReply side.
    void publishHead();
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
    QALHttpResponseParser m_parser;
    QByteArray m_body; // parsed body, not yet read
    bool m_ended = false;
};
