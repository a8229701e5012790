#include "network_device/qal_udp_listen.h"

#include "network_device/qal_network_controller.h"
#include "network_device/qal_network_text.h"
#include "utils/custom_toast/qal_toast_util.h"
#include "utils/qal_json.h"
#include "utils/qal_logger.h"

#include <QElapsedTimer>
#include <QTextCodec>
#include <QTimer>
#include <QUdpSocket>

#include <algorithm>
#include <array>
#include <bit>
#include <chrono>
#include <vector>

namespace {

// Keys of an announcement, in reading order; each must be a text when present.
constexpr std::array<const char*, 11> announcementKeys{
    "deviceId",   "deviceName",  "deviceType",  "manufacturerName", "ip",           "mask",
    "gateway",    "appVersion",  "hardwareVersion", "modelName",    "systemVersion"};

// A label becomes a folder name: kept short and free of path characters.
constexpr int maxLabelChars = 64;
// An announcement takes a few hundred bytes; anything much longer is not read.
constexpr int maxAnnouncementBytes = 4096;
// Datagrams of a window whose text (or refusal) is logged; the rest are counted.
constexpr int loggedDatagrams = 8;

// Characters that show as nothing or as a blank although no category says
// so (fillers, variation selectors, the blank Braille pattern).
bool looksEmpty(char32_t c)
{
    return c == 0x034F || c == 0x115F || c == 0x1160 || (c >= 0x17B4 && c <= 0x17B5) || (c >= 0x180B && c <= 0x180F) ||
           c == 0x2800 || c == 0x3164 || (c >= 0xFE00 && c <= 0xFE0F) || c == 0xFFA0 || (c >= 0xE0100 && c <= 0xE01EF);
}

bool labelPartOk(const QString& part)
{
    return !part.contains(QLatin1Char('\\')) && !part.contains(QLatin1Char('/')) && !part.contains(QLatin1Char(':')) &&
           !QALNetworkText::hasControlCharacter(part);
}

// A label is the device chooser's text and a folder name: two devices must
// not look the same there while their texts differ. Taken are visible
// characters in their one normal form (no fullwidth or other compatibility
// forms) and single plain spaces inside; refused are invisible and format
// characters, other blanks, and blanks at either end or in a run. Letter
// case is visible, and kept.
bool looksLikeItself(const QString& part)
{
    if (part.startsWith(QLatin1Char(' ')) || part.endsWith(QLatin1Char(' ')) || part.contains(QStringLiteral("  ")))
        return false;
    for (const uint c : part.toUcs4()) {
        switch (QChar::category(c)) {
        case QChar::Other_Format:
        case QChar::Other_Surrogate:
        case QChar::Other_PrivateUse:
        case QChar::Other_NotAssigned:
        case QChar::Separator_Line:
        case QChar::Separator_Paragraph:
            return false;
        case QChar::Separator_Space:
            if (c != u' ')
                return false;
            break;
        default:
            if (looksEmpty(char32_t(c)))
                return false;
        }
    }
    return part.normalized(QString::NormalizationForm_KC) == part;
}

} // namespace

// How steadily each address was heard lately, in memory of a fixed size
// however many addresses speak: a count-min sketch whose cells keep the
// seconds of the last sixteen in which an address of theirs was heard, and
// the hearings of the current second (conservative update). An address's
// seconds are those all its cells were heard in: more than its own where
// addresses share cells, never fewer. It ranks by the share of the seconds
// since it was first heard in which it was heard again, then by this second's
// hearings. A camera announcing every second holds the whole share; a flood
// of addresses that come back every other second holds half of it however
// many seconds it was heard in, and one heard in a single second holds none.
// Counted as seconds heard, such a flood reached a camera's count and the
// camera gave way.
class QALUdpListen::HeardCounts {
public:
    HeardCounts() : m_seconds(rows * width, 0), m_now(rows * width, 0) {}

    void clear()
    {
        std::fill(m_seconds.begin(), m_seconds.end(), quint16(0));
        std::fill(m_now.begin(), m_now.end(), quint8(0));
        m_second = 0;
    }

    // Counts one hearing in `second` (of the window, never running back) and
    // answers the address's standing: higher for an address heard more
    // steadily, then more often this second.
    int add(const QHostAddress& address, qint64 second)
    {
        turnTo(second);
        std::array<size_t, rows> cell{};
        const quint64 h = mix(address.protocol() == QAbstractSocket::IPv4Protocol ? address.toIPv4Address()
                                                                                   : quint64(qHash(address)));
        const quint32 h1 = quint32(h);
        const quint32 h2 = quint32(h >> 32) | 1u;
        quint16 common = 0xFFFF;
        quint8 least = cap;
        for (int r = 0; r < rows; ++r) {
            cell[r] = size_t(r) * width + ((h1 + quint32(r) * h2) & (width - 1));
            common &= m_seconds[cell[r]];
            least = std::min(least, m_now[cell[r]]);
        }
        const quint8 count = least < cap ? quint8(least + 1) : cap;
        for (const size_t c : cell) {
            m_seconds[c] |= 1u;
            m_now[c] = std::max(m_now[c], count);
        }
        const quint16 heardIn = quint16(common | 1u);
        // Seconds since the first one heard in, and those of them heard in:
        // none for an address heard only in this one.
        const int since = std::bit_width(heardIn) - 1;
        const int again = std::popcount(heardIn) - 1;
        const int steadiness = since > 0 ? again * whole / since : 0;
        return steadiness * (cap + 1) + count;
    }

private:
    // A share read from a few seconds is raised by one second that all of
    // an address's cells were heard in by others. With eight rows a fresh
    // address's cells were all heard in a given second of a flood of 40,000
    // addresses a second once in 500 (with four, once in 23: a camera heard
    // in every other second then gave way to a flood of one-shot addresses).
    static constexpr int rows = 8;
    static constexpr quint32 width = 1u << 16;
    static constexpr quint8 cap = 255;
    static constexpr int remembered = 16; // bits of m_seconds
    // A whole share: every share of up to fifteen seconds a whole number.
    static constexpr int whole = 360360;

    void turnTo(qint64 second)
    {
        if (second <= m_second)
            return;
        const qint64 passed = second - m_second;
        m_second = second;
        if (passed >= remembered)
            std::fill(m_seconds.begin(), m_seconds.end(), quint16(0));
        else
            for (quint16& s : m_seconds)
                s = quint16(s << passed);
        std::fill(m_now.begin(), m_now.end(), quint8(0));
    }

    static quint64 mix(quint64 x)
    {
        x += 0x9e3779b97f4a7c15ULL;
        x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
        x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
        return x ^ (x >> 31);
    }

    // Bit k: heard k seconds before the current one.
    std::vector<quint16> m_seconds;
    std::vector<quint8> m_now;
    qint64 m_second = 0;
};

QALUdpListen::QALUdpListen(QALNetworkController* controller, QObject* parent)
    : QALUdpListen(Options{}, controller, parent)
{
}

QALUdpListen::QALUdpListen(Options options, QALNetworkController* controller, QObject* parent)
    : QObject(parent), m_options(std::move(options)), m_controller(controller ? controller : QALNetworkController::to()),
      m_timer(new QTimer(this)), m_heardCounts(std::make_unique<HeardCounts>())
{
    if (!m_options.showLoading)
        m_options.showLoading = [] { return QALToastUtil::showLoading(); };
    if (!m_options.clockMs)
        m_options.clockMs = [] {
            return qint64(std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::steady_clock::now().time_since_epoch())
                              .count());
        };
    m_timer->setSingleShot(true);
    QObject::connect(m_timer, &QTimer::timeout, this, &QALUdpListen::stop);
}

QALUdpListen::~QALUdpListen()
{
    if (m_closeLoading)
        std::exchange(m_closeLoading, {})();
}

bool QALUdpListen::isListening() const { return m_socket && m_socket->state() == QAbstractSocket::BoundState; }

quint16 QALUdpListen::localPort() const { return m_socket ? m_socket->localPort() : 0; }

bool QALUdpListen::startListen()
{
    if (m_socket) // a window is running; the overlay normally prevents this
        return true;
    m_closeLoading = m_options.showLoading();
    m_received = 0;
    m_refused = 0;
    m_ignored = 0;
    m_listedBySender.clear();
    m_ranks.clear();
    m_heardCounts->clear();
    m_windowStartMs = m_options.clockMs();
    m_datagrams = 0;
    m_fullShares = 0;
    m_givenWay = 0;
    m_controller->devices.set({});
    m_controller->notifyListeners();

    m_socket = new QUdpSocket(this);
    // Address reuse without port sharing: another listener may hold the port
    // for the same purpose, but the datagrams are not split between us.
    if (!m_socket->bind(m_options.bindAddress, m_options.port, QAbstractSocket::ReuseAddressHint)) {
        QALLoggerManager::error(QStringLiteral("设备搜索端口绑定失败: ") + m_socket->errorString());
        stop();
        return false;
    }
    // A flood refills the socket between two reads; what the kernel cannot
    // queue is dropped, a camera's datagram among the rest. The kernel caps
    // the size (net.core.rmem_max) and reports it doubled for its own use.
    m_socket->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, m_options.receiveBufferBytes);
    const int granted = m_socket->socketOption(QAbstractSocket::ReceiveBufferSizeSocketOption).toInt();
    QALLoggerManager::info(QStringLiteral("设备搜索接收缓冲区: 申请 %1 KB, 得到 %2 KB")
                               .arg(m_options.receiveBufferBytes / 1024)
                               .arg(granted / 1024));
    QObject::connect(m_socket, &QUdpSocket::readyRead, this, &QALUdpListen::readDatagrams);
    m_timer->start(m_options.windowMs);
    return true;
}

void QALUdpListen::stop()
{
    m_timer->stop();
    if (m_socket) {
        m_socket->close();
        m_socket->deleteLater();
        m_socket = nullptr;
        QALLoggerManager::info(QStringLiteral("设备搜索结束: 收到 %1 个广播, 丢弃 %2 个, 让位 %3 个设备")
                                   .arg(m_received)
                                   .arg(m_refused + m_ignored)
                                   .arg(m_givenWay));
    }
    if (m_closeLoading)
        std::exchange(m_closeLoading, {})();
    m_controller->notifyListeners();
    emit finished();
}

template <typename Why>
void QALUdpListen::refuse(const Why& why)
{
    if (++m_refused <= loggedDatagrams)
        QALLoggerManager::info(why());
}

void QALUdpListen::readDatagrams()
{
    // Every wake reads the queue down: senders on the network can refill it
    // as fast as it is read, and a full socket drops the camera's datagram.
    // The slice keeps the window's loop answering; what is left wakes the
    // socket's notifier again on the loop's next pass. Only this wake reads:
    // Qt turns an unbuffered socket's notifier off for good when it fires
    // after a wake that read nothing.
    QElapsedTimer slice;
    slice.start();
    std::array<char, maxAnnouncementBytes> buffer;
    while (isListening()) {
        const qint64 size = m_socket->pendingDatagramSize();
        if (size < 0) // none waiting
            return;
        if (size > maxAnnouncementBytes) {
            m_socket->readDatagram(nullptr, 0); // dropped unread
            ++m_received;
            refuse([size] { return QStringLiteral("设备广播过长，已丢弃 (%1 字节)").arg(size); });
        } else {
            QHostAddress sender;
            const qint64 read = m_socket->readDatagram(buffer.data(), qint64(buffer.size()), &sender);
            if (read < 0)
                return;
            take(QByteArray(buffer.data(), int(read)), sender);
        }
        if (slice.hasExpired(m_options.readSliceMs))
            return;
    }
}

void QALUdpListen::take(const QByteArray& bytes, const QHostAddress& sender)
{
    ++m_received;
    heard(sender);
    // A sender whose share is full adds no device: its datagrams are not
    // decoded, so that a flood costs a read each.
    if (hasRoomFor(sender))
        handleDatagram(bytes, sender);
    else
        ++m_ignored;
}

void QALUdpListen::takeDatagramForTesting(const QByteArray& bytes, const QHostAddress& sender)
{
    if (isListening())
        take(bytes, sender);
}

void QALUdpListen::handleDatagram(const QByteArray& bytes, const QHostAddress& sender)
{
    QTextCodec::ConverterState state;
    // Looked up once: a lookup per datagram is a flood's cost.
    static QTextCodec* const utf8 = QTextCodec::codecForName("UTF-8");
    const QString text = utf8->toUnicode(bytes.constData(), bytes.size(), &state);
    if (state.invalidChars > 0) {
        refuse([&bytes] { return QStringLiteral("设备广播不是有效的 UTF-8 文本，已丢弃 (%1 字节)").arg(bytes.size()); });
        return;
    }
    if (m_received <= loggedDatagrams)
        QALLoggerManager::info(QStringLiteral("Received search request: ") + QALNetworkText::logSafe(text));

    QString why;
    const std::optional<QALUdpData> data = parseUdp(text, &why);
    if (!data) {
        refuse([&why] { return why; });
        return;
    }
    const int same = indexOf(*data);
    if (same >= 0 && m_controller->devices.get().at(same) == *data)
        return;
    // A full share ignores new devices; the window goes on, so that the
    // devices of other senders still join.
    if (!hasRoomFor(sender) || m_options.maxDevices < 1)
        return;
    if (same >= 0) {
        retype(same, *data, sender);
        return;
    }
    const bool wasFull = m_controller->devices.get().size() >= m_options.maxDevices;
    if (wasFull)
        makeRoom();
    const int held = own(sender, *data);
    m_controller->devices.update([&data](QList<QALUdpData>& list) { list << *data; });
    if (!m_controller->currentDevice.get())
        m_controller->currentDevice.set(m_controller->devices.get().first());
    m_controller->notifyListeners();
    // Told a few times a window: addresses may be many.
    if (held == m_options.maxDevicesPerSender && ++m_fullShares <= loggedDatagrams)
        QALLoggerManager::warning(QStringLiteral("设备数量已达上限 (%1)，%2 发来的其余设备被忽略")
                                      .arg(m_options.maxDevicesPerSender)
                                      .arg(QALNetworkText::logSafe(sender.toString())));
    if (!wasFull && m_controller->devices.get().size() == m_options.maxDevices)
        QALLoggerManager::warning(QStringLiteral("设备数量已达上限 (%1)，新地址的设备替换最多设备的地址中最早的设备，"
                                                 "常广播的地址最后让位")
                                      .arg(m_options.maxDevices));
}

int QALUdpListen::own(const QHostAddress& sender, const QALUdpData& data)
{
    if (const auto known = m_listedBySender.find(sender); known != m_listedBySender.end()) {
        known->listed.push_back(data);
        const int held = int(known->listed.size());
        rerank(sender, *known, {held, known->rank.heard, known->rank.lastHeard});
        return held;
    }
    Sender& fresh = m_listedBySender[sender];
    fresh.listed.push_back(data);
    fresh.rank = {1, m_heardNow, m_datagrams};
    m_ranks.emplace(fresh.rank, sender);
    return 1;
}

void QALUdpListen::disown(const QALUdpData& data)
{
    for (auto it = m_listedBySender.begin(); it != m_listedBySender.end(); ++it) {
        const auto at = std::find(it->listed.begin(), it->listed.end(), data);
        if (at == it->listed.end())
            continue;
        it->listed.erase(at);
        if (it->listed.empty()) {
            m_ranks.erase(it->rank);
            m_listedBySender.erase(it);
        } else {
            rerank(it.key(), *it, {int(it->listed.size()), it->rank.heard, it->rank.lastHeard});
        }
        return;
    }
}

void QALUdpListen::retype(int index, const QALUdpData& data, const QHostAddress& sender)
{
    // The entry stays where it is listed and counts now in the share of the
    // address that spoke last.
    const QALUdpData old = m_controller->devices.get().at(index);
    disown(old);
    own(sender, data);
    m_controller->devices.update([index, &data](QList<QALUdpData>& list) { list[index] = data; });
    if (m_controller->currentDevice.get() == old)
        m_controller->currentDevice.set(data);
    m_controller->notifyListeners();
}

int QALUdpListen::shareOf(int senders) const
{
    // An even split, never above the cap of one address and never nothing:
    // a device from a new address is always listed.
    return qBound(1, m_options.maxDevices / qMax(1, senders), qMax(1, m_options.maxDevicesPerSender));
}

void QALUdpListen::heard(const QHostAddress& sender)
{
    ++m_datagrams;
    m_heardNow = m_heardCounts->add(sender, qMax<qint64>(0, m_options.clockMs() - m_windowStartMs) / 1000);
    const auto it = m_listedBySender.find(sender);
    if (it != m_listedBySender.end())
        rerank(sender, *it, {it->rank.held, m_heardNow, m_datagrams});
}

void QALUdpListen::rerank(const QHostAddress& address, Sender& sender, const Rank& rank)
{
    m_ranks.erase(sender.rank);
    sender.rank = rank;
    m_ranks.emplace(rank, address);
}

void QALUdpListen::makeRoom()
{
    // An address below its share while the list is full leaves another above
    // it, so that the newcomer never unlists its own.
    if (m_ranks.empty())
        return;
    const QHostAddress address = m_ranks.begin()->second;
    const auto it = m_listedBySender.find(address);
    Sender& sender = *it;
    const QALUdpData oldest = sender.listed.front();
    sender.listed.pop_front();
    if (sender.listed.empty()) {
        m_ranks.erase(sender.rank);
        m_listedBySender.erase(it);
    } else {
        rerank(address, sender, {int(sender.listed.size()), sender.rank.heard, sender.rank.lastHeard});
    }
    m_controller->devices.update([&oldest](QList<QALUdpData>& list) { list.removeOne(oldest); });
    if (++m_givenWay == 1)
        QALLoggerManager::info(
            QStringLiteral("设备列表已满: %1 让位于新地址的设备").arg(QALNetworkText::logSafe(oldest.label())));
}

std::optional<QALUdpData> QALUdpListen::parseUdp(const QString& text, QString* why)
{
    QALJson doc;
    try {
        doc = QALJson::parse(text.toStdString());
        if (!doc.is_object())
            throw std::runtime_error("not a JSON object");
        for (const char* key : announcementKeys) {
            const auto it = doc.find(key);
            if (it != doc.end() && !it->is_null() && !it->is_string())
                throw std::runtime_error(std::string("type of \"") + key + "\" is not a text");
        }
    } catch (const std::exception& e) {
        const QString reason = QStringLiteral("JSON parsing error: ") + QALNetworkText::logSafe(QString::fromUtf8(e.what()));
        if (why)
            *why = reason;
        else
            QALLoggerManager::info(reason);
        return std::nullopt;
    }
    const auto textOf = [&doc](const char* key) {
        const auto it = doc.find(key);
        return it != doc.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
    };
    const auto refused = [why](const char* reason) {
        if (why)
            *why = QStringLiteral("设备广播无效: ") + QString::fromUtf8(reason);
        return std::nullopt;
    };
    QALUdpData data{textOf("deviceId"), textOf("deviceType"), textOf("ip")};
    if (data.deviceId.isEmpty() || data.deviceType.isEmpty() || data.ip.isEmpty())
        return refused("deviceId, deviceType or ip missing");
    // The address goes into URLs: only a literal IPv4 address is taken.
    if (!QALNetworkText::isIpv4Literal(data.ip))
        return refused("ip is no IPv4 address");
    if (!labelPartOk(data.deviceId) || !labelPartOk(data.deviceType) || data.label().size() > maxLabelChars)
        return refused("deviceId or deviceType unfit for a folder name");
    if (!looksLikeItself(data.deviceId) || !looksLikeItself(data.deviceType))
        return refused("deviceId or deviceType holds invisible characters, odd blanks or compatibility forms");
    return data;
}

bool QALUdpListen::hasRoomFor(const QHostAddress& sender) const
{
    const auto it = m_listedBySender.constFind(sender);
    const bool known = it != m_listedBySender.constEnd();
    const int held = known ? int(it->listed.size()) : 0;
    return held < shareOf(int(m_listedBySender.size()) + (known ? 0 : 1));
}

int QALUdpListen::indexOf(const QALUdpData& data) const
{
    const QList<QALUdpData>& list = m_controller->devices.get();
    for (int i = 0; i < list.size(); ++i)
        if (list[i].deviceId == data.deviceId && list[i].ip == data.ip)
            return i;
    return -1;
}

bool QALUdpListen::containDevice(const QALUdpData& data) const { return indexOf(data) >= 0; }
