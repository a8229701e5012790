#pragma once

#include "QALDoaHandle/qal_doa_handle_export.h"

#include <QString>
#include <QThread>
#include <QVariant>

// A reader's end of a server: frames come out one at a time.
class QALDOAHANDLE_EXPORT IQALServerReaderSource
{
public:
    virtual QVariant readData() = 0;
    virtual void onDataReady() = 0;

protected:
    ~IQALServerReaderSource() = default;
};

// A server that produces data on a thread of its own.
class QALDOAHANDLE_EXPORT IQALCoreServer
{
public:
    IQALCoreServer() : m_threadId(QThread::currentThreadId()) {}
    virtual void start() = 0;
    virtual void close() = 0;
    virtual bool isWorking() { return false; }
    // True on the thread that made the server.
    virtual bool isValidThread() { return QThread::currentThreadId() == m_threadId; }
    Qt::HANDLE validThreadId() const { return m_threadId; }

protected:
    ~IQALCoreServer() = default;

private:
    Qt::HANDLE m_threadId;
};

// Hands out reader sources of a server.
class QALDOAHANDLE_EXPORT IQALServerReader
{
public:
    virtual IQALServerReaderSource* createReaderSource(const QString& name) = 0;
    virtual void releaseReaderSource(IQALServerReaderSource* source) = 0;

protected:
    ~IQALServerReader() = default;
};
