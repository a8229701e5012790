#include "network_device/qal_http_response_parser.h"

#include <cstring>

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isHexDigit(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

int hexValue(char c) { return isDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10; }

// Space and tab around a value.
QByteArray trimmedBlanks(const QByteArray& text)
{
    int from = 0, to = text.size();
    while (from < to && (text[from] == ' ' || text[from] == '\t'))
        ++from;
    while (to > from && (text[to - 1] == ' ' || text[to - 1] == '\t'))
        --to;
    return text.mid(from, to - from);
}

} // namespace

QALHttpResponseParser::State QALHttpResponseParser::state() const
{
    switch (m_stage) {
    case Stage::head: return State::head;
    case Stage::done: return State::done;
    case Stage::failed: return State::failed;
    default: return State::body;
    }
}

void QALHttpResponseParser::feed(const char* data, int size, QByteArray& body)
{
    if (m_stage == Stage::done || m_stage == Stage::failed || size <= 0)
        return;
    m_buffer.append(data, size);
    int pos = 0;
    while (step(pos, body)) {
    }
    // What stays is a partial head, chunk line or trailer line: bounded.
    if (m_stage == Stage::done || m_stage == Stage::failed)
        m_buffer.clear();
    else
        m_buffer.remove(0, pos);
}

bool QALHttpResponseParser::closed()
{
    if (m_stage == Stage::done)
        return true;
    if (m_stage == Stage::failed)
        return false;
    if (m_stage == Stage::body && m_length < 0) {
        m_stage = Stage::done;
        m_buffer.clear();
        return true;
    }
    return fail(QStringLiteral("Connection closed before the answer was complete"));
}

bool QALHttpResponseParser::fail(const QString& why)
{
    m_stage = Stage::failed;
    m_error = why;
    return false;
}

int QALHttpResponseParser::lineEnd(int pos, int limit) const
{
    const int span = qMin(m_buffer.size() - pos, limit);
    const char* start = m_buffer.constData() + pos;
    for (int i = 0; i + 1 < span; ++i) {
        const void* cr = std::memchr(start + i, '\r', size_t(span - 1 - i));
        if (!cr)
            return -1;
        i = int(static_cast<const char*>(cr) - start);
        if (start[i + 1] == '\n')
            return pos + i;
    }
    return -1;
}

bool QALHttpResponseParser::step(int& pos, QByteArray& body)
{
    const int available = m_buffer.size() - pos;
    switch (m_stage) {
    case Stage::head: {
        // Only the bytes not looked at yet are searched. Interim heads count
        // against the same limit as the final one.
        const int room = m_limits.maxHeadBytes - m_interimHeadBytes;
        const int end = m_buffer.indexOf("\r\n\r\n", pos + qMax(0, m_headScanned - 3));
        if (end < 0 || end + 4 - pos > room) {
            m_headScanned = available;
            if (available > room)
                return fail(QStringLiteral("Header too large"));
            return false;
        }
        if (!parseHead(m_buffer.mid(pos, end - pos)))
            return false;
        m_headScanned = 0;
        pos = end + 4;
        return m_stage != Stage::done;
    }
    case Stage::body: {
        if (available <= 0)
            return false;
        int n = available;
        if (m_length >= 0)
            n = int(qMin<qint64>(n, m_length - m_received));
        body.append(m_buffer.constData() + pos, n);
        pos += n;
        m_received += n;
        if (m_length >= 0 && m_received == m_length) {
            m_stage = Stage::done;
            return false;
        }
        return true;
    }
    case Stage::chunkSize: {
        const int eol = lineEnd(pos, m_limits.maxChunkLineBytes + 2);
        if (eol < 0) {
            if (available >= m_limits.maxChunkLineBytes + 2)
                return fail(QStringLiteral("Bad chunk"));
            return false;
        }
        // Extensions after ';' are ignored.
        QByteArray digits = m_buffer.mid(pos, eol - pos);
        const int semicolon = digits.indexOf(';');
        if (semicolon >= 0)
            digits.truncate(semicolon);
        digits = trimmedBlanks(digits);
        if (digits.isEmpty() || digits.size() > 15)
            return fail(QStringLiteral("Bad chunk"));
        qint64 size = 0;
        for (char c : std::as_const(digits)) {
            if (!isHexDigit(c))
                return fail(QStringLiteral("Bad chunk"));
            size = size * 16 + hexValue(c);
        }
        pos = eol + 2;
        m_chunkLeft = size;
        m_stage = size == 0 ? Stage::trailer : Stage::chunkData;
        return true;
    }
    case Stage::chunkData: {
        if (available <= 0)
            return false;
        const int n = int(qMin<qint64>(available, m_chunkLeft));
        body.append(m_buffer.constData() + pos, n);
        pos += n;
        m_received += n;
        m_chunkLeft -= n;
        if (m_chunkLeft == 0)
            m_stage = Stage::chunkEnd;
        return true;
    }
    case Stage::chunkEnd:
        if (available < 2)
            return false;
        if (m_buffer[pos] != '\r' || m_buffer[pos + 1] != '\n')
            return fail(QStringLiteral("Bad chunk"));
        pos += 2;
        m_stage = Stage::chunkSize;
        return true;
    case Stage::trailer: {
        // Trailer lines up to an empty one, all of them together bounded.
        const int room = m_limits.maxTrailerBytes - m_trailerBytes;
        const int eol = lineEnd(pos, room);
        if (eol < 0) {
            if (available >= room)
                return fail(QStringLiteral("Trailer too large"));
            return false;
        }
        m_trailerBytes += eol - pos + 2;
        const bool last = eol == pos;
        pos = eol + 2;
        if (last) {
            m_stage = Stage::done;
            return false;
        }
        return true;
    }
    case Stage::done:
    case Stage::failed:
        return false;
    }
    return false;
}

bool QALHttpResponseParser::parseHead(const QByteArray& head)
{
    QList<QByteArray> lines = head.split('\n');
    for (QByteArray& line : lines)
        if (line.endsWith('\r'))
            line.chop(1);
    if (lines.size() - 1 > m_limits.maxHeaderLines)
        return fail(QStringLiteral("Too many headers"));

    // "HTTP/1.x NNN reason"
    const QByteArray& first = lines.first();
    if (first.size() < 12 || !(first.startsWith("HTTP/1.1 ") || first.startsWith("HTTP/1.0 ")) ||
        !isDigit(first[9]) || !isDigit(first[10]) || !isDigit(first[11]) || first[9] == '0' ||
        (first.size() > 12 && first[12] != ' '))
        return fail(QStringLiteral("Not an HTTP answer"));
    const int status = first.mid(9, 3).toInt();
    if (status == 101)
        return fail(QStringLiteral("Unexpected protocol switch"));
    if (status < 200) {
        // An interim answer (100 Continue, 102, 103): its headers mean
        // nothing for the final answer, which follows.
        m_interimHeadBytes += head.size() + 4;
        return true;
    }
    m_status = status;
    m_reason = first.mid(13);

    bool hasLength = false, hasCoding = false;
    for (int i = 1; i < lines.size(); ++i) {
        const int colon = lines[i].indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = trimmedBlanks(lines[i].left(colon));
        const QByteArray value = trimmedBlanks(lines[i].mid(colon + 1));
        m_headers.append(qMakePair(name, value));
        if (name.compare("Content-Length", Qt::CaseInsensitive) == 0) {
            // One plain decimal number: a second length, even an equal one,
            // leaves the end of the body in doubt.
            bool digitsOnly = !value.isEmpty() && value.size() <= 18;
            for (char c : value)
                digitsOnly = digitsOnly && isDigit(c);
            if (hasLength || !digitsOnly)
                return fail(QStringLiteral("Bad Content-Length"));
            hasLength = true;
            m_length = value.toLongLong();
        } else if (name.compare("Transfer-Encoding", Qt::CaseInsensitive) == 0) {
            // Chunks are the only coding read here.
            if (hasCoding || value.compare("chunked", Qt::CaseInsensitive) != 0)
                return fail(QStringLiteral("Unsupported Transfer-Encoding"));
            hasCoding = true;
            m_chunked = true;
        }
    }
    if (hasLength && m_chunked)
        return fail(QStringLiteral("Both Content-Length and Transfer-Encoding"));
    m_headParsed = true;
    // No body follows these.
    if (m_status == 204 || m_status == 304 || m_length == 0)
        m_stage = Stage::done;
    else
        m_stage = m_chunked ? Stage::chunkSize : Stage::body;
    return true;
}
