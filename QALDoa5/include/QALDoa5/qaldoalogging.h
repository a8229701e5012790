#pragma once

// The library writes no log of its own: each message is built in a
// reference-counted stream and handed to the one callback installed by the
// host. Without a callback every message is dropped.
//
//   QALMessage(__FILE__, __LINE__, __PRETTY_FUNCTION__).debug() << "text" << 5;
//
// delivers "text 5 \r\n" when the temporary stream dies at the end of the
// expression.

#include <QALDoa5/qal_doa5_export.h>

#include <atomic>
#include <string>

typedef void (*QALDoaMessageHandler)(const char* file, int line, const char* function, const char* text);

// The installed callback; null at load time. Atomic so that installing it
// while other threads log is not a data race (same layout as a plain pointer).
QALDOA5_EXPORT extern std::atomic<QALDoaMessageHandler> m_messageHandler;

// Installs the callback, replacing any earlier one; null removes it. The
// callback may be called from any thread that uses the library.
QALDOA5_EXPORT void InstallDoaMessageHandler(void (*handler)(const char*, int, const char*, const char*));

class QALDoaLoggingPrivate;

class QALDOA5_EXPORT QALDoaLogging {
public:
    QALDoaLogging();
    QALDoaLogging(const QALDoaLogging& other);
    QALDoaLogging& operator=(const QALDoaLogging& other);
    // The last copy to die delivers the message.
    ~QALDoaLogging();

    QALDoaLogging& operator<<(char c);
    QALDoaLogging& operator<<(bool b);
    QALDoaLogging& operator<<(const std::string& s);
    // A null text stops the rest of this message.
    QALDoaLogging& operator<<(const char* s);
    QALDoaLogging& operator<<(char* s);
    QALDoaLogging& operator<<(int v);
    QALDoaLogging& operator<<(short v);
    QALDoaLogging& operator<<(long v);
    QALDoaLogging& operator<<(unsigned int v);
    QALDoaLogging& operator<<(unsigned short v);
    QALDoaLogging& operator<<(unsigned long v);
    QALDoaLogging& operator<<(float v);
    QALDoaLogging& operator<<(double v);

    // Switches for this message, shared by all its copies.
    QALDoaLogging& space();
    QALDoaLogging& nospace();
    QALDoaLogging& quote();
    QALDoaLogging& noquote();
    QALDoaLogging& enter();
    QALDoaLogging& noenter();
    QALDoaLogging& maybeSpace();
    QALDoaLogging& changeSpace(const std::string& separator);

private:
    friend class QALMessage;
    QALDoaLogging(const char* file, int line, const char* function);
    void release();

    QALDoaLoggingPrivate* d;
};

// Source position of a message.
class QALDOA5_EXPORT QALMessage {
public:
    QALMessage();
    QALMessage(const char* file, int line, const char* function);
    ~QALMessage();

    QALDoaLogging debug() const;

private:
    std::string m_file;
    std::string m_function;
    int m_line;
};

// The library's own logging shorthand.
#define QALDOA_DEBUG() QALMessage(__FILE__, __LINE__, __PRETTY_FUNCTION__).debug()
