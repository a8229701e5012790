#include "network_fixture.h"

#include "network_device/qal_network_controller.h"
#include "network_device/qal_udp_listen.h"

#include "testsupport/fake_device.h"
#include "testsupport/loop_gap.h"

#include <QCoreApplication>
#include "testsupport/test_pace.h"
#include <QFile>
#include <QSignalSpy>
#include <QThread>
#include <QTimer>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <limits>
#include <thread>
#include <vector>

using testsupport::FakeAnnouncer;

namespace {

class UdpListen : public ::testing::Test {
protected:
    // The window outlasts the test unless the test is about its end.
    QALUdpListen::Options options(int windowMs = hangBoundMs())
    {
        QALUdpListen::Options o;
        o.bindAddress = QHostAddress(QHostAddress::LocalHost);
        o.port = 0;
        o.windowMs = windowMs;
        o.showLoading = [this] {
            ++overlaysShown;
            return [this] { ++overlaysClosed; };
        };
        return o;
    }

    QStringList labels() const
    {
        QStringList out;
        for (const QALUdpData& d : controller.devices.get())
            out << d.label() + QLatin1Char('@') + d.ip;
        return out;
    }

    // Sends the datagrams, then a valid end mark, and waits for the mark.
    void announceAndWait(QALUdpListen& listen, const QList<QByteArray>& datagrams)
    {
        FakeAnnouncer announcer(listen.localPort());
        for (const QByteArray& d : datagrams)
            ASSERT_TRUE(announcer.send(d));
        ASSERT_TRUE(announcer.announce(QStringLiteral("END")));
        ASSERT_TRUE(testsupport::waitFor([this] { return labels().contains(QStringLiteral("QAL7300-END@127.0.0.1")); }));
    }

    QALNetworkController controller;
    LogCapture log;
    int overlaysShown = 0;
    int overlaysClosed = 0;
};

QByteArray ann(const QString& id, const QString& type = QStringLiteral("QAL7300"),
               const QString& ip = QStringLiteral("127.0.0.1"), const QByteArray& extra = {})
{
    return FakeAnnouncer::announcement(id, type, ip, extra);
}

// Sends datagrams to the listener from 127.0.0.1 on a thread of its own,
// as fast as it can (or with a pause between them), until stopped, for at
// most `within` time (a bound against a hang). While `hold` is set it waits.
class Flood {
public:
    Flood(quint16 port, std::function<QByteArray(int)> datagram, std::chrono::microseconds pause = {},
          const std::atomic<bool>* hold = nullptr, std::chrono::milliseconds within = std::chrono::minutes(2))
        : m_thread([this, port, datagram = std::move(datagram), pause, hold, within] {
              QUdpSocket socket;
              const auto end = testsupport::senderNow() + within;
              for (int i = 0; m_sending && testsupport::senderNow() < end;) {
                  if (hold && *hold) {
                      m_holding = true;
                      testsupport::paceSender(std::chrono::milliseconds(1));
                      continue;
                  }
                  m_holding = false;
                  if (socket.writeDatagram(datagram(i++), QHostAddress(QHostAddress::LocalHost), port) > 0)
                      ++m_sent;
                  if (pause.count() > 0)
                      testsupport::paceSender(pause);
              }
              m_running = false;
          })
    {
    }
    ~Flood() { stop(); }
    Flood(const Flood&) = delete;
    Flood& operator=(const Flood&) = delete;

    void stop()
    {
        m_sending = false;
        if (m_thread.joinable())
            m_thread.join();
    }
    int sent() const { return m_sent; }
    // Still sending: neither stopped nor past its time.
    bool running() const { return m_running; }
    // Waiting while `hold` is set, nothing in flight.
    bool holding() const { return m_holding; }

private:
    std::atomic<bool> m_sending{true};
    std::atomic<bool> m_running{true};
    std::atomic<bool> m_holding{false};
    std::atomic<int> m_sent{0};
    std::thread m_thread;
};

QByteArray junk(int i) { return QByteArray(65000, char('a' + i % 26)); }

} // namespace

TEST_F(UdpListen, AnnouncementsBecomeDevicesOnceEach)
{
    struct Case {
        const char* what;
        QList<QByteArray> datagrams;
        QStringList expected; // before the end mark
        const char* logText;  // a line expected in the log, or null
    };
    const QList<Case> cases{
        {"repeated", {ann("A"), ann("A"), ann("A"), ann("A"), ann("A")}, {"QAL7300-A@127.0.0.1"}, nullptr},
        {"one id, two ips", {ann("A"), ann("A", "QAL7300", "127.0.0.2")},
         {"QAL7300-A@127.0.0.1", "QAL7300-A@127.0.0.2"}, nullptr},
        {"one ip, two ids", {ann("A"), ann("B")}, {"QAL7300-A@127.0.0.1", "QAL7300-B@127.0.0.1"}, nullptr},
        // One device per id and ip, in its place, under the type heard last.
        {"one id and ip, another type", {ann("A", "Q\u0410L7300"), ann("B"), ann("A"), ann("A")},
         {"QAL7300-A@127.0.0.1", "QAL7300-B@127.0.0.1"}, nullptr},
        {"type is a number", {ann("A", "QAL7300", "127.0.0.1", "\"deviceType\":4100")}, {}, "JSON parsing error: "},
        {"unused name is a number", {ann("A", "QAL7300", "127.0.0.1", "\"deviceName\":12")}, {}, "JSON parsing error: "},
        {"name is a list", {ann("A", "QAL7300", "127.0.0.1", "\"mask\":[1]")}, {}, "JSON parsing error: "},
        {"null counts as missing", {ann("A", "QAL7300", "127.0.0.1", "\"deviceName\":null"),
                                    ann("B", "QAL7300", "127.0.0.1", "\"deviceType\":null")},
         {"QAL7300-A@127.0.0.1"}, nullptr},
        {"unknown keys ignored", {ann("A", "QAL7300", "127.0.0.1", "\"extra\":{\"x\":1}")}, {"QAL7300-A@127.0.0.1"}, nullptr},
        {"empty fields", {ann(""), ann("A", ""), ann("A", "QAL7300", "")}, {}, nullptr},
        {"path characters", {ann("A/B"), ann("A\\B"), ann("A", "Q:1"), ann("A\nB"), ann(QString(70, QLatin1Char('x')))},
         {}, nullptr},
        {"address not a literal IPv4", {ann("A", "QAL7300", "evil/x?"), ann("A", "QAL7300", "1.2.3"),
                                        ann("A", "QAL7300", "host.example"), ann("A", "QAL7300", "::1")},
         {}, nullptr},
        {"not an object", {"[1,2]", "not json", ""}, {}, "JSON parsing error: "},
        {"look-alike ids", {ann("SN1"), ann("SN1\u200B"), ann("\uFF33\uFF2E\uFF11"), ann("SN1 "), ann("sn1")},
         {"QAL7300-SN1@127.0.0.1", "QAL7300-sn1@127.0.0.1"}, "设备广播无效: deviceId or deviceType holds invisible"},
        {"invalid UTF-8", {QByteArray("{\"deviceId\":\"A\xff\xfe\",\"deviceType\":\"T\",\"ip\":\"127.0.0.1\"}")}, {},
         "UTF-8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        log.clear();
        QALUdpListen listen(options(), &controller);
        ASSERT_TRUE(listen.startListen());
        announceAndWait(listen, c.datagrams);
        QStringList expected = c.expected;
        expected << QStringLiteral("QAL7300-END@127.0.0.1");
        EXPECT_EQ(labels(), expected);
        if (c.logText) {
            EXPECT_TRUE(log.contains(QString::fromUtf8(c.logText)));
        }
    }
}

TEST_F(UdpListen, EveryWaitingDatagramIsRead)
{
    QALUdpListen listen(options(), &controller);
    ASSERT_TRUE(listen.startListen());
    QList<QByteArray> burst;
    for (int i = 0; i < 40; ++i)
        burst << ann(QStringLiteral("D%1").arg(i));
    announceAndWait(listen, burst);
    EXPECT_EQ(controller.devices.get().size(), 41);
}

// The socket is read only in its notifier's wakes, each for one slice. With
// every device slower to list than a slice, each wake lists exactly one, and
// all are listed; a camera that speaks once the socket is read down is heard.
// A pass the listener posted to itself would list devices between wakes, and
// can leave the socket deaf (Qt turns the notifier off when a wake finds the
// socket already read); a slice without end lists them all in one wake, and
// holds the window for as long as senders keep sending.
TEST_F(UdpListen, EachWakeReadsOneSliceAndOnlyWakesRead)
{
    QALUdpListen::Options o = options(3 * hangBoundMs());
    o.readSliceMs = 1;
    QALUdpListen listen(o, &controller);
    ASSERT_TRUE(listen.startListen());
    auto* socket = listen.findChild<QUdpSocket*>();
    ASSERT_NE(socket, nullptr);
    QObject context;
    QObject::connect(&controller, &QALNetworkController::listenersNotified, &context,
                     [&o] { testsupport::holdWindowThread(std::chrono::milliseconds(o.readSliceMs + 3)); });
    // Connected after the listener's own: runs at the end of each wake.
    std::vector<int> listedPerWake;
    int listedBefore = 0;
    QObject::connect(socket, &QUdpSocket::readyRead, &context, [&] {
        const int listed = int(controller.devices.get().size());
        listedPerWake.push_back(listed - listedBefore);
        listedBefore = listed;
    });

    constexpr int kDevices = 40;
    FakeAnnouncer announcer(listen.localPort());
    for (int i = 0; i < kDevices; ++i)
        ASSERT_TRUE(announcer.announce(QStringLiteral("W%1").arg(i)));
    ASSERT_TRUE(testsupport::waitFor([&] { return controller.devices.get().size() >= kDevices; }))
        << controller.devices.get().size() << " of " << kDevices << " listed";
    EXPECT_EQ(listedPerWake, std::vector<int>(kDevices, 1));
    ASSERT_TRUE(announcer.announce(QStringLiteral("CAM")));
    EXPECT_TRUE(testsupport::waitFor([this] { return labels().contains(QStringLiteral("QAL7300-CAM@127.0.0.1")); }))
        << "the socket went deaf once read down";
}

// One sender announces far more made-up devices than its share; the camera
// on another address announces itself afterwards and still shows, and the
// window goes on: a full share ends nothing.
TEST_F(UdpListen, OneSenderCannotCrowdOutTheCamera)
{
    const QALUdpListen::Options o = options();
    QALUdpListen listen(o, &controller);
    QSignalSpy finished(&listen, &QALUdpListen::finished);
    ASSERT_TRUE(listen.startListen());
    FakeAnnouncer flood(listen.localPort(), QHostAddress(QStringLiteral("127.0.0.2")));
    for (int i = 0; i < 300; ++i) {
        ASSERT_TRUE(flood.send(ann(QStringLiteral("F%1").arg(i), QStringLiteral("QAL7300"), QStringLiteral("127.0.0.2"))));
        if (i % 16 == 15)
            testsupport::stillAfter(std::chrono::milliseconds(2)); // read as they come, as on a network
    }
    // The camera speaks last: its datagram is read after the flood's.
    FakeAnnouncer camera(listen.localPort());
    ASSERT_TRUE(camera.announce(QStringLiteral("CAM")));
    ASSERT_TRUE(testsupport::waitFor([this] { return labels().contains(QStringLiteral("QAL7300-CAM@127.0.0.1")); }));
    EXPECT_TRUE(listen.isListening());
    EXPECT_EQ(finished.count(), 0);
    EXPECT_EQ(overlaysClosed, 0);
    const QStringList found = labels();
    ASSERT_EQ(found.size(), o.maxDevicesPerSender + 1);
    EXPECT_EQ(found.filter(QStringLiteral("@127.0.0.2")).size(), o.maxDevicesPerSender);
    EXPECT_EQ(found.last(), QStringLiteral("QAL7300-CAM@127.0.0.1"));
    EXPECT_EQ(log.count(QStringLiteral("设备数量已达上限")), 1);
}

// Many senders together fill the list up to its own cap; a later sender
// still gets a share, the size of an even split, from the oldest devices of
// the largest share.
TEST_F(UdpListen, TheListIsBoundedAcrossSenders)
{
    QALUdpListen::Options o = options();
    o.maxDevicesPerSender = 4;
    o.maxDevices = 10;
    // All heard in one second, however the sending falls on the real clock:
    // equal shares part by hearings and recency alone.
    o.clockMs = [] { return qint64(0); };
    QALUdpListen listen(o, &controller);
    ASSERT_TRUE(listen.startListen());
    auto* socket = listen.findChild<QUdpSocket*>();
    ASSERT_NE(socket, nullptr);
    for (const char* from : {"127.0.0.2", "127.0.0.3", "127.0.0.4"}) {
        FakeAnnouncer sender(listen.localPort(), QHostAddress(QString::fromLatin1(from)));
        for (int i = 0; i < 10; ++i)
            ASSERT_TRUE(sender.announce(QStringLiteral("%1-%2").arg(QString::fromLatin1(from)).arg(i).replace('.', '_')));
        ASSERT_TRUE(testsupport::waitFor([&] { return log.count(QStringLiteral("设备数量已达上限")) >= 1; }));
        log.clear();
    }
    // Loopback queues a datagram as it is sent: with the socket read down,
    // every announcement has been taken or ignored.
    ASSERT_TRUE(testsupport::waitFor([socket] { return !socket->hasPendingDatagrams(); }));
    EXPECT_TRUE(listen.isListening());
    const QStringList found = labels();
    ASSERT_EQ(found.size(), 10);
    // The third sender's share is 10 / 3: its third device took the place
    // of the first sender's first, the older of two equal shares.
    EXPECT_EQ(found.filter(QStringLiteral("127_0_0_2-")),
              (QStringList{"QAL7300-127_0_0_2-1@127.0.0.1", "QAL7300-127_0_0_2-2@127.0.0.1",
                           "QAL7300-127_0_0_2-3@127.0.0.1"}));
    EXPECT_EQ(found.filter(QStringLiteral("127_0_0_3-")).size(), 4);
    EXPECT_EQ(found.filter(QStringLiteral("127_0_0_4-")),
              (QStringList{"QAL7300-127_0_0_4-0@127.0.0.1", "QAL7300-127_0_0_4-1@127.0.0.1",
                           "QAL7300-127_0_0_4-2@127.0.0.1"}));
}

// One host speaking from many addresses: 17 addresses of 64 made-up devices
// each hold more than the list takes; a camera on one more address,
// announcing once, is listed, the list stays at its cap, and what gave way
// were the oldest devices of the largest shares.
TEST_F(UdpListen, ManyAddressesLeaveRoomForANewcomer)
{
    const QALUdpListen::Options o = options(3 * hangBoundMs());
    QALUdpListen listen(o, &controller);
    QSignalSpy finished(&listen, &QALUdpListen::finished);
    // Each device as it is listed, in that order.
    QStringList listedInOrder;
    QObject context;
    QObject::connect(&controller, &QALNetworkController::listenersNotified, &context, [&] {
        const QList<QALUdpData>& list = controller.devices.get();
        const QString last = list.isEmpty() ? QString() : list.last().label() + QLatin1Char('@') + list.last().ip;
        if (!last.isEmpty() && (listedInOrder.isEmpty() || listedInOrder.last() != last))
            listedInOrder << last;
    });
    ASSERT_TRUE(listen.startListen());
    constexpr int senders = 17;
    const auto address = [](int s) { return QStringLiteral("127.0.0.%1").arg(s + 2); };
    const auto listedFrom = [this](const QString& ip) { return labels().filter(QLatin1Char('@') + ip).size(); };
    for (int s = 0; s < senders; ++s) {
        const QString ip = address(s);
        // The share this address holds once heard: 64 up to 16 addresses.
        const int share = qMin(o.maxDevicesPerSender, o.maxDevices / (s + 1));
        FakeAnnouncer sender(listen.localPort(), QHostAddress(ip));
        // Sent again while some are missing: the kernel may drop a burst.
        for (int round = 0; round < 20 && listedFrom(ip) < share; ++round) {
            for (int i = 0; i < o.maxDevicesPerSender; ++i) {
                ASSERT_TRUE(sender.send(ann(QStringLiteral("F%1").arg(i), QStringLiteral("QAL7300"), ip)));
                if (i % 16 == 15)
                    testsupport::stillAfter(std::chrono::milliseconds(1));
            }
            // A round the kernel cut short is sent again.
            (void)testsupport::waitFor([&] { return listedFrom(ip) >= share; });
        }
        ASSERT_EQ(listedFrom(ip), share) << ip.toStdString();
    }
    ASSERT_EQ(controller.devices.get().size(), o.maxDevices);

    const QString cameraIp = address(senders);
    FakeAnnouncer camera(listen.localPort(), QHostAddress(cameraIp));
    ASSERT_TRUE(camera.announce(QStringLiteral("CAM"), QStringLiteral("QAL7300"), cameraIp));
    const QString cam = QStringLiteral("QAL7300-CAM@") + cameraIp;
    ASSERT_TRUE(testsupport::waitFor([&] { return labels().contains(cam); }));
    EXPECT_EQ(finished.count(), 0);
    EXPECT_TRUE(listen.isListening());

    const QStringList found = labels();
    EXPECT_EQ(found.size(), o.maxDevices);
    // Every address keeps the devices it had listed last, between an even
    // split and its cap.
    for (int s = 0; s < senders; ++s) {
        SCOPED_TRACE(s);
        const QString from = QLatin1Char('@') + address(s);
        const QStringList own = found.filter(from);
        EXPECT_GE(own.size(), o.maxDevices / (senders + 1));
        EXPECT_LE(own.size(), o.maxDevicesPerSender);
        const QStringList everListed = listedInOrder.filter(from);
        EXPECT_EQ(own, everListed.mid(everListed.size() - own.size()));
    }
    EXPECT_LE(log.count(QStringLiteral("设备数量已达上限")), 9);
}

// One host speaks from a new address for each announcement, one device each,
// while a camera announces again and again: between two of the camera's
// announcements more addresses speak than the list holds. The camera, heard
// again, stays listed beside them; of the addresses heard once, the oldest
// give way.
TEST_F(UdpListen, ACameraAnnouncingAgainOutlastsOneShotAddresses)
{
    const int bound = hangBoundMs();
    const QALUdpListen::Options o = options(20 * bound);
    QALUdpListen listen(o, &controller);
    ASSERT_TRUE(listen.startListen());
    const auto isListed = [this](const QString& id, const QString& ip) {
        for (const QALUdpData& d : controller.devices.get())
            if (d.deviceId == id && d.ip == ip)
                return true;
        return false;
    };
    const auto idOf = [](int i) { return QStringLiteral("S%1").arg(i); };
    const auto ipOf = [](int i) { return QStringLiteral("127.1.%1.%2").arg(i / 250).arg(i % 250 + 1); };
    int oneShots = 0;
    // Sent a few at a time, each group once the listener has taken the last.
    const auto oneShotAddresses = [&](int count) {
        for (int group = 0; group < count; group += 64) {
            for (int k = 0; k < 64 && group + k < count; ++k, ++oneShots)
                if (!FakeAnnouncer(listen.localPort(), QHostAddress(ipOf(oneShots)))
                         .send(ann(idOf(oneShots), QStringLiteral("QAL7300"), ipOf(oneShots))))
                    return false;
            if (!testsupport::waitFor([&] { return isListed(idOf(oneShots - 1), ipOf(oneShots - 1)); }))
                return false;
        }
        return true;
    };
    const QString cameraIp = QStringLiteral("127.0.0.2");
    FakeAnnouncer camera(listen.localPort(), QHostAddress(cameraIp));
    const int between = o.maxDevices + 76;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(camera.announce(QStringLiteral("CAM"), QStringLiteral("QAL7300"), cameraIp));
        ASSERT_TRUE(testsupport::waitFor([&] { return isListed(QStringLiteral("CAM"), cameraIp); }));
        ASSERT_TRUE(oneShotAddresses(between));
    }
    EXPECT_GE(oneShots, 2000);
    EXPECT_EQ(controller.devices.get().size(), o.maxDevices);
    EXPECT_TRUE(isListed(QStringLiteral("CAM"), cameraIp));
    EXPECT_TRUE(isListed(idOf(oneShots - 1), ipOf(oneShots - 1)));
    EXPECT_FALSE(isListed(idOf(between), ipOf(between)));
}

// Floods of addresses in a five-second window on a clock of the test's own,
// beside a camera: 200,000 addresses heard once each, 40,000 a second,
// beside a camera announcing once a second whose socket lost two of its five
// announcements; and 62,500 addresses heard over and over, 30,000 a second
// (each again about every other second), beside a camera heard at 2.2, 3.3
// and 4.4 s. Every datagram is counted; one address in 64 announces a
// device, the others send bytes that are no text, which the listener counts
// and drops, and the list holds a 64th of its usual 1,024 devices: it turns
// over as often for its length as a whole list under the whole flood, at a
// fraction of the cost. The camera is listed at the window's end beside the
// flood's newest device. Ranked by the seconds heard in, the returning
// addresses were heard in as many as the camera; with an address heard in
// one second holding a whole share, or with the seconds read from four rows
// of cells, one-shot addresses outranked the camera heard every other second.
TEST_F(UdpListen, ACameraHeardSteadilyOutlastsFloodsOfOtherAddresses)
{
    constexpr qint64 windowMs = 5000;
    constexpr int announcing = 64;
    const struct {
        const char* what;
        int addresses; // distinct, heard in turn
        int perSecond;
        QList<int> cameraMs; // from the window's start
    } cases[] = {
        {"addresses heard once, two of the camera's five lost", 200000, 40000, {500, 2500, 4500}},
        {"addresses coming back every other second", 62500, 30000, {2200, 3300, 4400}},
    };
    const QString cameraIp = QStringLiteral("127.0.0.2");
    const QByteArray camera = ann(QStringLiteral("CAM"), QStringLiteral("QAL7300"), cameraIp);
    const QByteArray shape = ann(QStringLiteral("@ID@"), QStringLiteral("QAL7300"), QStringLiteral("@IP@"));
    const QByteArray noText("\xff\xfe");
    const quint32 first = QHostAddress(QStringLiteral("127.1.0.1")).toIPv4Address();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        qint64 nowMs = 1000000;
        const qint64 startMs = nowMs;
        // The window is the test's clock's: the listener's own timer, on the
        // real clock, must not end it however long a slow build feeds it.
        QALUdpListen::Options o = options(std::numeric_limits<int>::max());
        o.maxDevices = 1024 / announcing;
        o.clockMs = [&nowMs] { return nowMs; };
        QALUdpListen listen(o, &controller);
        ASSERT_TRUE(listen.startListen());
        QList<int> cameraAt = c.cameraMs;
        const int datagrams = int(windowMs * c.perSecond / 1000);
        QString newest;
        for (int i = 0; i < datagrams; ++i) {
            nowMs = startMs + qint64(i) * 1000 / c.perSecond;
            if (!cameraAt.isEmpty() && nowMs - startMs >= cameraAt.first()) {
                listen.takeDatagramForTesting(camera, QHostAddress(cameraIp));
                cameraAt.removeFirst();
            }
            const quint32 address = quint32(i % c.addresses);
            const QHostAddress from(first + address);
            if (address % announcing == 0 || i == datagrams - 1) {
                newest = from.toString();
                const QByteArray ip = newest.toLatin1();
                listen.takeDatagramForTesting(QByteArray(shape).replace("@ID@", "S" + ip).replace("@IP@", ip), from);
            } else {
                listen.takeDatagramForTesting(noText, from);
            }
            // The window's thread turns now and then, as between the socket's
            // reads, so that the watchdog sees it come back.
            if (i % 2000 == 0)
                QCoreApplication::processEvents();
        }
        ASSERT_TRUE(cameraAt.isEmpty());
        ASSERT_TRUE(listen.isListening());
        EXPECT_EQ(controller.devices.get().size(), o.maxDevices);
        const QList<QALUdpData>& listed = controller.devices.get();
        const bool cameraListed = listed.contains(QALUdpData{QStringLiteral("CAM"), QStringLiteral("QAL7300"), cameraIp});
        EXPECT_TRUE(cameraListed) << "the camera gave way";
        const bool newestListed = listed.contains(QALUdpData{QStringLiteral("S") + newest, QStringLiteral("QAL7300"), newest});
        EXPECT_TRUE(newestListed);
    }
}

// A flood's burst waits in the socket for the next read: the listener asks
// the kernel for a large receive buffer, gets as much as the kernel allows,
// and says so.
TEST_F(UdpListen, TheSocketIsGivenRoomForABurst)
{
    const QALUdpListen::Options o = options();
    QALUdpListen listen(o, &controller);
    ASSERT_TRUE(listen.startListen());
    auto* socket = listen.findChild<QUdpSocket*>();
    ASSERT_NE(socket, nullptr);
    QFile rmemMax(QStringLiteral("/proc/sys/net/core/rmem_max"));
    ASSERT_TRUE(rmemMax.open(QIODevice::ReadOnly));
    const qint64 allowed = rmemMax.readAll().trimmed().toLongLong();
    ASSERT_GT(allowed, 0);
    EXPECT_GE(socket->socketOption(QAbstractSocket::ReceiveBufferSizeSocketOption).toLongLong(),
              qMin<qint64>(o.receiveBufferBytes, allowed));
    EXPECT_TRUE(log.contains(QStringLiteral("设备搜索接收缓冲区")));
}

// Ids and types that would pass for another device's in the chooser and as a
// download folder are refused, as path and control characters are; what
// the eye tells apart (letter case, a single inner space, other scripts) is
// kept.
TEST_F(UdpListen, LabelsThatCouldPassForAnotherAreRefused)
{
    // (Not by fromUcs4, which takes a leading U+FEFF for a byte order mark.)
    const auto with = [](const char* before, char32_t c, const char* after = "") {
        QString text = QString::fromUtf8(before);
        if (QChar::requiresSurrogates(c))
            text += QChar(QChar::highSurrogate(c)), text += QChar(QChar::lowSurrogate(c));
        else
            text += QChar(char16_t(c));
        return text + QString::fromUtf8(after);
    };
    struct Case {
        QString id;
        bool taken;
        QString type = QStringLiteral("QAL7300");
    };
    const QList<Case> cases{
        {QStringLiteral("SN1"), true},
        {QStringLiteral("sn1"), true},
        {QStringLiteral("SN 1"), true},
        {QStringLiteral("相机 1"), true},
        {with("Caf", 0xE9), true},               // é as one character
        {with("SN1", 0x200B), false},            // zero width space
        {with("SN", 0xFEFF, "1"), false},        // zero width no-break space
        {with("SN", 0x202E, "1"), false},        // right-to-left override
        {with("SN", 0x2060, "1"), false},        // word joiner
        {with("SN", 0xAD, "1"), false},          // soft hyphen
        {with("SN1", 0xE0041), false},           // tag letter
        {with("SN1", 0x3000), false},            // ideographic space
        {with("SN", 0xA0, "1"), false},          // no-break space
        {with("SN", 0x2028, "1"), false},        // line separator
        {with("SN1", 0x3164), false},            // Hangul filler
        {with("SN1", 0xFE0F), false},            // variation selector
        {with("SN1", 0x2800), false},            // blank Braille pattern
        {with("SN1", 0xE000), false},            // private use
        {with("Cafe", 0x301), false},            // é as e and a combining accent
        {QStringLiteral("ＳＮ１"), false},         // fullwidth
        {with("SN", 0xB9), false},               // superscript one
        {QStringLiteral(" SN1"), false},
        {QStringLiteral("SN1 "), false},
        {QStringLiteral("SN  1"), false},
        {QStringLiteral("SN1"), false, with("QAL7300", 0x200B)},
        {QStringLiteral("SN1"), false, QStringLiteral("ＱＡＬ7300")},
    };
    const auto codes = [](const QString& text) {
        QString out;
        for (const uint c : text.toUcs4())
            out += QStringLiteral(" U+%1").arg(c, 4, 16, QLatin1Char('0'));
        return out.toStdString();
    };
    for (int row = 0; row < cases.size(); ++row) {
        const Case& c = cases[row];
        const QByteArray datagram = ann(c.id, c.type);
        EXPECT_EQ(QALUdpListen::parseUdp(QString::fromUtf8(datagram)).has_value(), c.taken)
            << "row " << row << ": id" << codes(c.id) << ", type" << codes(c.type);
    }
}

// Two senders on threads of their own flood a 1 s window: announcements of
// devices, each sent over and over until the list shows it (datagrams the
// kernel drops are sent again), and 65,000-byte junk. The announcements
// leave a little room between them, so that the junk is not all dropped for
// want of room in the socket. The window ends while both still send, the
// loop runs its end within a read or two of it falling due, and no turn of
// the loop takes more than a few slices' work.
TEST_F(UdpListen, AFloodHoldsNeitherTheLoopNorTheWindowNorTheLog)
{
    const QALUdpListen::Options o = options(1000);
    QALUdpListen listen(o, &controller);
    QSignalSpy finished(&listen, &QALUdpListen::finished);
    SocketWakes wakes;
    ASSERT_TRUE(listen.startListen());
    // The window's timer is a coarse one: it may fire up to 5 % late.
    const qint64 endDue = wakes.now() + o.windowMs + o.windowMs / 20;
    const quint16 port = listen.localPort();
    // Devices listed so far, as the window's thread sees them.
    std::atomic<int> listed{0};
    QObject context;
    QObject::connect(&controller, &QALNetworkController::listenersNotified, &context,
                     [&] { listed = int(controller.devices.get().size()); });
    Flood valid(port, [&listed](int) { return ann(QStringLiteral("V%1").arg(listed.load())); },
                std::chrono::microseconds(500));
    Flood junkFlood(port, junk);
    std::optional<int> lateWakes;
    bool floodingAtEnd = false;
    QObject::connect(&listen, &QALUdpListen::finished, &context, [&] {
        lateWakes = wakes.since(endDue);
        floodingAtEnd = valid.running() && junkFlood.running();
    });
    const LoopWorkGap work;
    const bool ended = testsupport::waitForSignal(finished);
    valid.stop();
    junkFlood.stop();

    ASSERT_TRUE(ended);
    EXPECT_GT(valid.sent() + junkFlood.sent(), 50);
    EXPECT_TRUE(floodingAtEnd);
    ASSERT_TRUE(lateWakes.has_value());
    EXPECT_LE(*lateWakes, 2) << "reads after the window's end fell due";
    // A slice is 20 ms of reading; a turn holds one or two.
    EXPECT_LT(work.largestMs(), testsupport::buildBoundMs(150));
    // Every announcement read became its device once, in order; how many
    // got through the kernel's drops is not the point.
    const QStringList found = labels();
    ASSERT_FALSE(found.isEmpty());
    QStringList inOrder;
    for (int i = 0; i < found.size(); ++i)
        inOrder << QStringLiteral("QAL7300-V%1@127.0.0.1").arg(i);
    EXPECT_EQ(found.join(' ').toStdString(), inOrder.join(' ').toStdString());
    qint64 logBytes = 0;
    for (const QString& line : log.lines())
        logBytes += line.toUtf8().size();
    EXPECT_LT(logBytes, 100 * 1024);
    EXPECT_TRUE(log.contains(QStringLiteral("设备广播过长")));
    EXPECT_TRUE(log.contains(QStringLiteral("设备搜索结束")));
}

// One address floods the port with distinct announcements and 65,000-byte
// junk, as fast as it can, and goes on past its share; a camera on another
// address announces once and is listed, while the flood's share stays at its
// cap. The flood pauses before the camera speaks, and a third address speaks
// until it is listed, so that the kernel has room for the camera's datagram
// once the listener has read the socket down; a listener that stopped
// reading leaves it full and the camera out.
TEST_F(UdpListen, ACameraAnnouncingOnceIsListedBesideAFlood)
{
    const int bound = hangBoundMs(kFloodBound);
    const QALUdpListen::Options o = options(3 * bound);
    QALUdpListen listen(o, &controller);
    ASSERT_TRUE(listen.startListen());
    const quint16 port = listen.localPort();
    const auto listedFrom = [this](const QString& ip) { return labels().filter(QLatin1Char('@') + ip).size(); };
    int floodMost = 0;
    QObject context;
    QObject::connect(&controller, &QALNetworkController::listenersNotified, &context,
                     [&] { floodMost = qMax(floodMost, int(listedFrom(QStringLiteral("127.0.0.1")))); });
    std::atomic<bool> lull{false};
    Flood devices(port, [](int i) { return ann(QStringLiteral("F%1").arg(i)); }, {}, &lull);
    Flood junkFlood(port, junk, {}, &lull);
    ASSERT_TRUE(testsupport::waitFor([&] { return floodMost >= o.maxDevicesPerSender; }, kFloodBound));
    const int sentAtFull = devices.sent();
    ASSERT_TRUE(testsupport::waitFor([&] { return devices.sent() >= sentAtFull + 2000; }, kFloodBound));

    lull = true;
    ASSERT_TRUE(testsupport::waitFor([&] { return devices.holding() && junkFlood.holding(); }, kFloodBound));
    FakeAnnouncer fence(port, QHostAddress(QStringLiteral("127.0.0.3")));
    const auto fenceListed = [&] {
        if (listedFrom(QStringLiteral("127.0.0.3")) > 0)
            return true;
        EXPECT_TRUE(fence.announce(QStringLiteral("FENCE"), QStringLiteral("QAL7300"), QStringLiteral("127.0.0.3")));
        return false;
    };
    ASSERT_TRUE(testsupport::waitFor(fenceListed, kFloodBound));
    ASSERT_TRUE(FakeAnnouncer(port, QHostAddress(QStringLiteral("127.0.0.2")))
                    .announce(QStringLiteral("CAM"), QStringLiteral("QAL7300"), QStringLiteral("127.0.0.2")));
    lull = false;
    const QString cam = QStringLiteral("QAL7300-CAM@127.0.0.2");
    const bool camListed = testsupport::waitFor([&] { return labels().contains(cam); }, kFloodBound);
    const int sentAfter = devices.sent();
    EXPECT_TRUE(camListed) << "flood sent " << devices.sent() << " announcements and " << junkFlood.sent()
                           << " junk datagrams";
    // The flood went on beside the camera, and its share never grew.
    EXPECT_TRUE(testsupport::waitFor([&] { return devices.sent() > sentAfter + 1000; }, kFloodBound));
    devices.stop();
    junkFlood.stop();
    EXPECT_EQ(floodMost, o.maxDevicesPerSender);
    EXPECT_EQ(listedFrom(QStringLiteral("127.0.0.1")), o.maxDevicesPerSender);
}

// The size cap and the quiet log, counted: an announcement past the cap is
// dropped however valid, and a run of bad datagrams logs only a few lines.
TEST_F(UdpListen, OversizeIsDroppedAndRefusalsAreLoggedAFewTimes)
{
    QALUdpListen listen(options(), &controller);
    ASSERT_TRUE(listen.startListen());
    QList<QByteArray> datagrams{ann(QStringLiteral("BIG"), QStringLiteral("QAL7300"), QStringLiteral("127.0.0.1"),
                                    "\"pad\":\"" + QByteArray(5000, 'x') + '"')};
    for (int i = 0; i < 30; ++i) {
        datagrams << QByteArray("not json ") + QByteArray::number(i);
        datagrams << QByteArray("{\"deviceId\":\"\xff\xfe\"}");
    }
    announceAndWait(listen, datagrams);
    EXPECT_EQ(labels(), QStringList{QStringLiteral("QAL7300-END@127.0.0.1")});
    EXPECT_EQ(log.count(QStringLiteral("设备广播过长")), 1);
    const int refusals = log.count(QStringLiteral("设备广播过长")) + log.count(QStringLiteral("JSON parsing error"))
                         + log.count(QStringLiteral("UTF-8"));
    EXPECT_LE(refusals, 8) << "61 refusals";
    EXPECT_LE(log.count(QStringLiteral("Received search request")), 9);
}

TEST_F(UdpListen, LogLineIsEscapedAndCut)
{
    QALUdpListen listen(options(), &controller);
    ASSERT_TRUE(listen.startListen());
    announceAndWait(listen, {QByteArray("line1\nFAKE LOG LINE\x1b[31m") + QByteArray(2000, 'y')});
    bool found = false;
    for (const QString& line : log.lines()) {
        if (!line.contains(QStringLiteral("Received search request: line1")))
            continue;
        found = true;
        EXPECT_TRUE(line.contains(QStringLiteral("line1\\nFAKE LOG LINE\\x1b[31m")));
        EXPECT_LT(line.size(), 800);
    }
    EXPECT_TRUE(found);
}

TEST_F(UdpListen, WindowEndsWithOverlayClosedAndSocketGone)
{
    QALUdpListen listen(options(150), &controller);
    controller.devices.set({QALUdpData{"old", "T", "127.0.0.1"}});
    int notified = 0;
    QObject::connect(&controller, &QALNetworkController::listenersNotified, [&notified] { ++notified; });
    QSignalSpy finished(&listen, &QALUdpListen::finished);
    ASSERT_TRUE(listen.startListen());
    EXPECT_TRUE(controller.devices.get().isEmpty());
    EXPECT_EQ(overlaysShown, 1);
    EXPECT_EQ(overlaysClosed, 0);
    ASSERT_TRUE(testsupport::waitForSignal(finished));
    EXPECT_TRUE(controller.devices.get().isEmpty());
    EXPECT_EQ(overlaysClosed, 1);
    EXPECT_FALSE(listen.isListening());
    EXPECT_GE(notified, 2);
}

TEST_F(UdpListen, FirstDeviceBecomesCurrentAndAChosenOneStays)
{
    {
        QALUdpListen listen(options(), &controller);
        ASSERT_TRUE(listen.startListen());
        announceAndWait(listen, {ann("A"), ann("B")});
        ASSERT_TRUE(controller.currentDevice.get());
        EXPECT_EQ(controller.currentDevice.get()->deviceId, "A");
    }
    controller.currentDevice.set(controller.devices.get().at(1));
    {
        QALUdpListen listen(options(), &controller);
        ASSERT_TRUE(listen.startListen());
        announceAndWait(listen, {ann("C")});
        EXPECT_EQ(controller.currentDevice.get()->deviceId, "B"); // not announced again, still chosen
        EXPECT_EQ(controller.devices.get().first().deviceId, "C");
    }
}

TEST_F(UdpListen, PortHeldWithoutReuseClosesOverlayAndKeepsListEmpty)
{
    QUdpSocket holder;
    ASSERT_TRUE(holder.bind(QHostAddress(QHostAddress::LocalHost), 0, QAbstractSocket::DontShareAddress));
    QALUdpListen::Options o = options();
    o.port = holder.localPort();
    QALUdpListen listen(o, &controller);
    QSignalSpy finished(&listen, &QALUdpListen::finished);
    EXPECT_FALSE(listen.startListen());
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(overlaysClosed, 1);
    EXPECT_TRUE(controller.devices.get().isEmpty());
}
