#include "netdialogs_fixture.h"

#include "../cfg/log_capture.h"

#include "network_device/qal_device_labels.h"
#include "network_device/qal_udp_listen.h"
#include "setting/qal_import_data_from_network.h"
#include "utils/button/qal_elevated_button.h"
#include "utils/widget/qal_select_scroll_box.h"

#include <QMouseEvent>
#include <QRegularExpression>
#include <QSignalSpy>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <chrono>
#include <thread>

using testsupport::FakeAnnouncer;

namespace {

// Press and release on the middle of a widget, as a pointer does.
void pressAndRelease(QWidget* w)
{
    const QPoint at = w->rect().center();
    QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}

// Sends datagrams to the listener on 127.0.0.1 from a thread of its own, one
// each `period`, the i-th from the loopback address `from(i)`, until stopped
// or `most` are sent, starting `after` from now. One socket names each datagram's source address.
class PacedSender {
public:
    PacedSender(quint16 port, std::function<QByteArray(int)> datagram, std::function<quint32(int)> from,
                std::chrono::microseconds period, int most, std::chrono::milliseconds after = {})
        : m_thread([this, port, datagram = std::move(datagram), from = std::move(from), period, most, after] {
              const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
              if (fd < 0)
                  return;
              sockaddr_in to{};
              to.sin_family = AF_INET;
              to.sin_port = htons(port);
              to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
              const auto start = std::chrono::steady_clock::now() + after;
              for (int i = 0; i < most && m_sending; ++i) {
                  std::this_thread::sleep_until(start + i * period);
                  QByteArray d = datagram(i);
                  iovec part{d.data(), size_t(d.size())};
                  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
                  msghdr message{};
                  message.msg_name = &to;
                  message.msg_namelen = sizeof to;
                  message.msg_iov = &part;
                  message.msg_iovlen = 1;
                  message.msg_control = control;
                  message.msg_controllen = sizeof control;
                  cmsghdr* header = CMSG_FIRSTHDR(&message);
                  header->cmsg_level = IPPROTO_IP;
                  header->cmsg_type = IP_PKTINFO;
                  header->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
                  in_pktinfo info{};
                  info.ipi_spec_dst.s_addr = htonl(from(i));
                  std::memcpy(CMSG_DATA(header), &info, sizeof info);
                  if (::sendmsg(fd, &message, 0) == d.size())
                      ++m_sent;
              }
              ::close(fd);
          })
    {
    }
    ~PacedSender() { stop(); }
    PacedSender(const PacedSender&) = delete;
    PacedSender& operator=(const PacedSender&) = delete;

    void stop()
    {
        m_sending = false;
        if (m_thread.joinable())
            m_thread.join();
    }
    int sent() const { return m_sent; }

private:
    std::atomic<bool> m_sending{true};
    std::atomic<int> m_sent{0};
    std::thread m_thread;
};

quint32 loopback(const QString& address) { return QHostAddress(address).toIPv4Address(); }

class DeviceChooser : public NetDialogsTest {
public:
    void SetUp() override
    {
        NetDialogsTest::SetUp();
        controller.clearData();
    }
    void TearDown() override
    {
        dialog.reset();
        NetDialogsTest::TearDown();
    }

    void make(int windowMs)
    {
        QALImportDataFromNetwork::Options o;
        o.udp.bindAddress = QHostAddress(QHostAddress::LocalHost);
        o.udp.port = 0;
        o.udp.windowMs = windowMs;
        o.http = httpOptions();
        dialog = std::make_unique<QALImportDataFromNetwork>(o, &controller);
        dialog->show();
        flush();
    }
    bool listed(const QString& id, const QString& ip) const
    {
        for (const QALUdpData& d : controller.devices.get())
            if (d.deviceId == id && d.ip == ip)
                return true;
        return false;
    }
    // What the chooser's list shows, row by row, opened and closed as a user does.
    QStringList rowsShown()
    {
        QALSelectScrollBox* box = dialog->deviceBox();
        pressAndRelease(box);
        auto* list = qobject_cast<QALSelectListPopup*>(box->popup());
        if (!list)
            return {};
        QStringList out;
        for (int i = 0; i < list->rowCount(); ++i) {
            auto* row = qobject_cast<QALElevatedButton*>(list->row(i));
            out << (row ? row->text() + (row->isElided() ? QStringLiteral(" [cut]") : QString()) : QString());
        }
        box->popupHandle().close();
        flush();
        return out;
    }
    // Picks a row of the chooser's list and connects, as a user does.
    void chooseAndConnect(int row)
    {
        QALSelectScrollBox* box = dialog->deviceBox();
        pressAndRelease(box);
        auto* list = qobject_cast<QALSelectListPopup*>(box->popup());
        ASSERT_NE(list, nullptr);
        ASSERT_LT(row, list->rowCount());
        list->ensureWidgetVisible(list->row(row));
        pressAndRelease(list->row(row));
        flush();
        pressAndRelease(dialog->connectButton());
        ASSERT_TRUE(waitFor([] { return !QALOverlay::hasGroup(QALToastUtil::loadingGroupKey); }));
    }

    std::unique_ptr<QALImportDataFromNetwork> dialog;
};

} // namespace

// One host speaks from a new address for each announcement, 400 a second,
// beside 65,000-byte junk, while a camera on another address announces once
// a second from when the socket would be full if the window's thread lagged.
// With the dialog open, the chooser follows the list a few times a second,
// so the listener reads at its own pace: every announcement is read, the
// list fills to its cap, and the camera is heard and listed when the window
// ends. A chooser rebuilt at each datagram made each read cost the whole
// list: the kernel dropped most of the flood, the camera's announcements
// among it.
TEST_F(DeviceChooser, ACameraAnnouncingEverySecondStaysListedBesideAFloodOfNewAddresses)
{
    LogCapture log;
    constexpr int windowMs = 4000;
    constexpr int floodPerSecond = 400;
    constexpr int junkPerSecond = 1000;
    make(windowMs);
    QSignalSpy finished(dialog->udpListen(), &QALUdpListen::finished);
    dialog->scan();
    const quint16 port = dialog->udpListen()->localPort();
    ASSERT_NE(port, 0);
    // Past the window's end by two seconds, then the senders stop by themselves.
    const int seconds = windowMs / 1000 + 2;
    const quint32 first = loopback(QStringLiteral("127.1.0.1"));
    // Made once: the flood's pace is the point, not the making of its text.
    const QByteArray shape
        = FakeAnnouncer::announcement(QStringLiteral("@ID@"), QStringLiteral("QAL7300"), QStringLiteral("@IP@"));
    PacedSender flood(
        port,
        [&shape, first](int i) {
            return QByteArray(shape)
                .replace("@ID@", "S" + QByteArray::number(i))
                .replace("@IP@", QHostAddress(first + quint32(i)).toString().toLatin1());
        },
        [first](int i) { return first + quint32(i); }, std::chrono::microseconds(1000000 / floodPerSecond),
        seconds * floodPerSecond);
    PacedSender junk(
        port, [](int i) { return QByteArray(65000, char('a' + i % 26)); },
        [](int) { return loopback(QStringLiteral("127.0.0.9")); }, std::chrono::microseconds(1000000 / junkPerSecond),
        seconds * junkPerSecond);
    const QByteArray cameraAnnouncement
        = FakeAnnouncer::announcement(QStringLiteral("CAM"), QStringLiteral("QAL7300"), QStringLiteral("127.0.0.2"));
    PacedSender camera(
        port, [&cameraAnnouncement](int) { return cameraAnnouncement; },
        [](int) { return loopback(QStringLiteral("127.0.0.2")); }, std::chrono::seconds(1), seconds,
        std::chrono::milliseconds(1500));
    bool cameraAtEnd = false;
    int listedAtEnd = 0;
    int sentAtEnd = 0;
    QObject context;
    QObject::connect(dialog->udpListen(), &QALUdpListen::finished, &context, [&] {
        cameraAtEnd = listed(QStringLiteral("CAM"), QStringLiteral("127.0.0.2"));
        listedAtEnd = int(controller.devices.get().size());
        sentAtEnd = flood.sent() + junk.sent() + camera.sent();
    });
    ASSERT_TRUE(finished.wait(testsupport::hangBoundMs()));
    flood.stop();
    junk.stop();
    camera.stop();
    flush();

    QString read;
    for (const QString& line : log.lines())
        if (line.contains(QStringLiteral("设备搜索结束")))
            read = line;
    const auto told = [&] {
        return QStringLiteral("the flood sent %1 announcements and %2 junk, the camera %3; ")
                   .arg(flood.sent())
                   .arg(junk.sent())
                   .arg(camera.sent())
                   .toStdString()
               + read.toStdString();
    };
    ASSERT_GT(flood.sent(), 1024) << told();
    // Read at the pace sent: what the kernel dropped or the window's end
    // left unread is a few slices' worth at most.
    const QRegularExpressionMatch counted = QRegularExpression(QStringLiteral("收到 (\\d+) 个广播")).match(read);
    ASSERT_TRUE(counted.hasMatch()) << told();
    EXPECT_GE(counted.captured(1).toInt() * 10, sentAtEnd * 9) << sentAtEnd << " sent in the window; " << told();
    EXPECT_EQ(listedAtEnd, 1024) << told();
    EXPECT_TRUE(cameraAtEnd) << told();
    // The chooser shows the list as the window left it.
    EXPECT_TRUE(dialog->deviceBox()->items().contains(QStringLiteral("QAL7300-CAM")));
    EXPECT_EQ(dialog->deviceBox()->items(), QALDeviceLabels().texts(controller.devices.get()));
}

// Devices that read alike: the camera's own id and type from another
// address, a type and an id that differ from the camera's only in letters
// of another script that look the same, and, heard before the camera, its
// id and address under the look-alike type. Each of them shows its address
// beside its label, a device that reads like no other shows its label
// alone, and choosing an entry connects to that entry's address and no
// other. The look-alike type heard first gives way to the camera's own: one
// device per id and address, under the type it announced last.
TEST_F(DeviceChooser, DevicesThatReadAlikeShowTheirAddressesAndConnectWhereChosen)
{
    const QString cyrillicC = QString(QChar(0x0421)) + QStringLiteral("am"); // "Сam"
    const QString cyrillicA = QStringLiteral("C") + QChar(0x0410) + QStringLiteral("M01"); // "CАM01"
    testsupport::FakeDevice impostor;
    ASSERT_TRUE(impostor.start(QHostAddress(QStringLiteral("127.0.0.2")), fake.port()));
    impostor.albums = {{"Elsewhere", {{"20240105_130709_1", "qdat", {}}}, {}}};
    fake.albums = {{"Camera", {{"20240105_130709_1", "qdat", {}}}, {}}};
    make(int(testsupport::buildBoundMs(1000)));
    QSignalSpy finished(dialog->udpListen(), &QALUdpListen::finished);
    dialog->scan();
    FakeAnnouncer announcer(dialog->udpListen()->localPort());
    const struct {
        QString id, type, ip;
    } heard[] = {
        {"CAM01", cyrillicC, "127.0.0.1"}, {"CAM01", "Cam", "127.0.0.1"}, {"CAM01", "Cam", "127.0.0.2"},
        {"CAM01", cyrillicC, "127.0.0.3"}, {cyrillicA, "Cam", "127.0.0.4"}, {"SN9", "QAL7300", "127.0.0.1"},
    };
    for (const auto& h : heard)
        ASSERT_TRUE(announcer.announce(h.id, h.type, h.ip));
    ASSERT_TRUE(finished.wait(testsupport::hangBoundMs()));
    flush();

    const QStringList expected{"Cam-CAM01 (127.0.0.1)", "Cam-CAM01 (127.0.0.2)", cyrillicC + "-CAM01 (127.0.0.3)",
                               "Cam-" + cyrillicA + " (127.0.0.4)", "QAL7300-SN9"};
    EXPECT_EQ(rowsShown(), expected);
    EXPECT_EQ(dialog->deviceBox()->currentItem(), "Cam-CAM01 (127.0.0.1)");
    ASSERT_TRUE(controller.currentDevice.get());
    EXPECT_EQ(controller.currentDevice.get()->deviceType, "Cam");

    chooseAndConnect(1);
    EXPECT_EQ(dialog->deviceBox()->currentItem(), "Cam-CAM01 (127.0.0.2)");
    EXPECT_EQ(impostor.count("/v1/login"), 1);
    EXPECT_EQ(fake.count("/v1/login"), 0);
    ASSERT_EQ(controller.albums.get().size(), 1);
    EXPECT_EQ(controller.albums.get().first()->name, "Elsewhere");

    chooseAndConnect(0);
    EXPECT_EQ(dialog->deviceBox()->currentItem(), "Cam-CAM01 (127.0.0.1)");
    EXPECT_EQ(fake.count("/v1/login"), 1);
    EXPECT_EQ(impostor.count("/v1/login"), 1);
    ASSERT_EQ(controller.albums.get().size(), 1);
    EXPECT_EQ(controller.albums.get().first()->name, "Camera");
}
