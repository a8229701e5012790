/*
 * Collects one log message through chained stream operators and hands it to an installed callback
 * when the last holder lets go. QALMessage keeps the source position, and its debug() opens a
 * logging object carrying that position. Copies of a logging object share one private record
 * through a plain reference count, so text and format flags set through one copy show in the
 * others. Because the count is not atomic, the copies of one message must stay on one thread; only
 * the callback pointer may be exchanged concurrently.
 */
#include <QALDoa5/qaldoalogging.h>

#include "qaldoaloggingprivate.h"

std::atomic<QALDoaMessageHandler> m_messageHandler{nullptr};

void InstallDoaMessageHandler(void (*handler)(const char*, int, const char*, const char*))
{
    m_messageHandler.store(handler);
}

void QALDoaLoggingPrivate::doPrint()
{
    // Loaded once, so that the check and the call use the same pointer even if another thread
    // installs a new handler in between.
    QALDoaMessageHandler handler = m_messageHandler.load();
    if (!handler)
        return;
    // The text and the strings in the record die soon after the call; a handler that wants to keep
    // them must copy them.
    const std::string text = stream.str();
    handler(file.c_str(), line, function.c_str(), text.c_str());
}

QALMessage::QALMessage() : m_line(-1) {}

// Null names become empty strings here, which lets debug() pass on pointers that are never null.
QALMessage::QALMessage(const char* file, int line, const char* function)
    : m_file(file ? file : ""), m_function(function ? function : ""), m_line(line)
{
}

QALMessage::~QALMessage() = default;

QALDoaLogging QALMessage::debug() const
{
    return QALDoaLogging(m_file.c_str(), m_line, m_function.c_str());
}

QALDoaLogging::QALDoaLogging() : d(new QALDoaLoggingPrivate) {}

QALDoaLogging::QALDoaLogging(const char* file, int line, const char* function) : d(new QALDoaLoggingPrivate)
{
    // These are std::string assignments, so file and function must not be null.
    d->file = file;
    d->line = line;
    d->function = function;
}

QALDoaLogging::QALDoaLogging(const QALDoaLogging& other) : d(other.d)
{
    ++d->ref;
}

QALDoaLogging& QALDoaLogging::operator=(const QALDoaLogging& other)
{
    // A sole holder assigned to itself would otherwise deliver and delete its record in release()
    // and then use it again.
    if (this == &other || d == other.d)
        return *this;
    release();
    d = other.d;
    ++d->ref;
    return *this;
}

QALDoaLogging::~QALDoaLogging()
{
    release();
}

// Gives up this object's share; the last one delivers the message, also when
// it is dropped by an assignment, so that no message is lost.
void QALDoaLogging::release()
{
    if (--d->ref > 0)
        return;
    // The flag is read only here, so the last enter() or noenter() before delivery counts for the
    // whole message.
    if (d->enterOn)
        d->stream << "\r\n";
    d->doPrint();
    delete d;
}

QALDoaLogging& QALDoaLogging::maybeSpace()
{
    // The separator follows each item, also the last: "x" and then 3 arrive as "x 3 " plus the
    // line end.
    if (d->spaceOn)
        d->stream << d->separator;
    return *this;
}

QALDoaLogging& QALDoaLogging::operator<<(char c)
{
    d->stream << c;
    return maybeSpace();
}

QALDoaLogging& QALDoaLogging::operator<<(bool b)
{
    d->stream << (b ? "true" : "false");
    return maybeSpace();
}

QALDoaLogging& QALDoaLogging::operator<<(const std::string& s)
{
    // Only std::string items are quoted; C strings go in bare.
    if (d->quoteOn)
        d->stream << '"' << s << '"';
    else
        d->stream << s;
    return maybeSpace();
}

QALDoaLogging& QALDoaLogging::operator<<(const char* s)
{
    if (!s) {
        // With the bad bit set the stream ignores further output, including the line end, while
        // the text gathered so far is still delivered.
        d->stream.setstate(std::ios::badbit);
        return *this;
    }
    d->stream << s;
    return maybeSpace();
}

QALDoaLogging& QALDoaLogging::operator<<(char* s)
{
    return *this << static_cast<const char*>(s);
}

QALDoaLogging& QALDoaLogging::operator<<(int v)
{
    d->stream << v;
    return maybeSpace();
}

QALDoaLogging& QALDoaLogging::operator<<(short v)
{
    d->stream << v;
    return maybeSpace();
}

QALDoaLogging& QALDoaLogging::operator<<(long v)
{
    d->stream << v;
    return maybeSpace();
}

QALDoaLogging& QALDoaLogging::operator<<(unsigned int v)
{
    d->stream << v;
    return maybeSpace();
}

QALDoaLogging& QALDoaLogging::operator<<(unsigned short v)
{
    d->stream << v;
    return maybeSpace();
}

QALDoaLogging& QALDoaLogging::operator<<(unsigned long v)
{
    d->stream << v;
    return maybeSpace();
}

QALDoaLogging& QALDoaLogging::operator<<(float v)
{
    d->stream << static_cast<double>(v);
    return maybeSpace();
}

QALDoaLogging& QALDoaLogging::operator<<(double v)
{
    d->stream << v;
    return maybeSpace();
}

QALDoaLogging& QALDoaLogging::space()
{
    d->spaceOn = true;
    return *this;
}

QALDoaLogging& QALDoaLogging::nospace()
{
    d->spaceOn = false;
    return *this;
}

QALDoaLogging& QALDoaLogging::quote()
{
    d->quoteOn = true;
    return *this;
}

QALDoaLogging& QALDoaLogging::noquote()
{
    d->quoteOn = false;
    return *this;
}

QALDoaLogging& QALDoaLogging::enter()
{
    d->enterOn = true;
    return *this;
}

QALDoaLogging& QALDoaLogging::noenter()
{
    d->enterOn = false;
    return *this;
}

QALDoaLogging& QALDoaLogging::changeSpace(const std::string& separator)
{
    d->separator = separator;
    return *this;
}
