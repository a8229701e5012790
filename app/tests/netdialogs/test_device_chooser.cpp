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
#include <QSocketNotifier>
#include <QTimer>
#include <QUdpSocket>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <chrono>
#include <functional>
#include <thread>
#include <tuple>
#include <utility>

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
              const auto start = testsupport::senderNow() + after;
              for (int i = 0; i < most && m_sending; ++i) {
                  testsupport::paceSenderUntil(start + i * period);
                  // Sent from where it stands: a shared datagram is not copied.
                  const QByteArray d = datagram(i);
                  iovec part{const_cast<char*>(d.constData()), size_t(d.size())};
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

    // Ends the dialog's search at once, through the window's own timer.
    void endSearchNow()
    {
        auto* window = dialog->udpListen()->findChild<QTimer*>(QString(), Qt::FindDirectChildrenOnly);
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(window->isActive());
        window->start(0);
    }

    std::unique_ptr<QALImportDataFromNetwork> dialog;
};

// One host speaks from a new address for each announcement, 400 a second,
// beside 65,000-byte junk, 250 a second, for `seconds`, while a camera on
// another address announces once a second from when the socket would be
// full if the window's thread lagged.
class Flood {
public:
    Flood(quint16 port, int seconds)
        : m_shape(FakeAnnouncer::announcement(QStringLiteral("@ID@"), QStringLiteral("QAL7300"),
                                              QStringLiteral("@IP@"))),
          m_flood(
              port,
              [this](int i) {
                  return QByteArray(m_shape)
                      .replace("@ID@", "S" + QByteArray::number(i))
                      .replace("@IP@", QHostAddress(m_first + quint32(i)).toString().toLatin1());
              },
              [this](int i) { return m_first + quint32(i); }, std::chrono::microseconds(1000000 / floodPerSecond),
              seconds * floodPerSecond),
          m_junk(
              port, [this](int i) { return m_junkData[size_t(i) % m_junkData.size()]; },
              [](int) { return loopback(QStringLiteral("127.0.0.9")); },
              std::chrono::microseconds(1000000 / junkPerSecond), seconds * junkPerSecond),
          m_camera(
              port, [](int) { return cameraAnnouncement(); },
              [](int) { return loopback(QStringLiteral("127.0.0.2")); }, std::chrono::seconds(1),
              seconds, std::chrono::milliseconds(1500))
    {
    }

    static constexpr int floodPerSecond = 400;
    static constexpr int junkPerSecond = 250;

    static QByteArray cameraAnnouncement()
    {
        return FakeAnnouncer::announcement(QStringLiteral("CAM"), QStringLiteral("QAL7300"),
                                           QStringLiteral("127.0.0.2"));
    }
    int sent() const { return m_flood.sent() + m_junk.sent() + m_camera.sent(); }
    void stop()
    {
        m_flood.stop();
        m_junk.stop();
        m_camera.stop();
    }
    std::string told() const
    {
        return QStringLiteral("the flood sent %1 announcements and %2 junk, the camera %3; ")
            .arg(m_flood.sent())
            .arg(m_junk.sent())
            .arg(m_camera.sent())
            .toStdString();
    }
    int announcements() const { return m_flood.sent(); }

private:
    const quint32 m_first = loopback(QStringLiteral("127.1.0.1"));
    // Made once: the flood's pace is the point, not the making of its
    // datagrams (under the address checker each fresh 65,000 bytes cost the
    // processors more than the listener's reading of them).
    const QByteArray m_shape;
    const std::array<QByteArray, 4> m_junkData{QByteArray(65000, 'a'), QByteArray(65000, 'b'),
                                               QByteArray(65000, 'c'), QByteArray(65000, 'd')};
    PacedSender m_flood;
    PacedSender m_junk;
    PacedSender m_camera;
};

// Processor time of the calling thread.
double threadCpuMs()
{
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// What a listener logs it read in its window, from the line it ends with:
// the last such line when its `finished` is told.
int readInWindow(const LogCapture& log)
{
    QString read;
    for (const QString& line : log.lines())
        if (line.contains(QStringLiteral("设备搜索结束")))
            read = line;
    const QRegularExpressionMatch counted = QRegularExpression(QStringLiteral("收到 (\\d+) 个广播")).match(read);
    return counted.hasMatch() ? counted.captured(1).toInt() : -1;
}

// Processor time the window's thread spends in the wakes of one listener's
// socket: from the socket's event to the end of the listener's reading (a
// handler connected after the listener's own runs last).
class WakeCpu : public QObject {
public:
    explicit WakeCpu(QALUdpListen* listener)
    {
        auto* socket = listener->findChild<QUdpSocket*>();
        if (!socket)
            return;
        for (QSocketNotifier* notifier : socket->findChildren<QSocketNotifier*>()) {
            notifier->installEventFilter(this);
            m_watching = true;
        }
        QObject::connect(socket, &QUdpSocket::readyRead, this, [this] {
            if (m_start >= 0)
                m_ms += threadCpuMs() - std::exchange(m_start, -1.0);
        });
    }
    bool watching() const { return m_watching; }
    double ms() const { return m_ms; }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::SockAct)
            m_start = threadCpuMs();
        return false;
    }

private:
    bool m_watching = false;
    double m_start = -1;
    double m_ms = 0;
};

} // namespace

// With the dialog open beside the flood, the chooser follows the list a few
// times a second, so a datagram costs the window's thread about what it costs
// the listener alone, the list fills to its cap, and the camera is heard and
// listed when the window ends. A chooser rebuilt at each datagram made each
// read cost the whole list: the kernel dropped most of the flood, the
// camera's announcements among it. The cost is processor time of the window's
// thread per datagram read, and the two are measured in one window side by
// side: a listener alone and the dialog's, each under a flood of its own. The
// lone listener's share is the time its socket's wakes took; the rest of the
// thread's time is the dialog's. Load on the machine moves both alike, and
// how much of a window a busy machine gives that thread, which decides how
// much of the flood is read, moves neither.
TEST_F(DeviceChooser, ACameraAnnouncingEverySecondStaysListedBesideAFloodOfNewAddresses)
{
    constexpr int windowMs = 4000;
    struct Window {
        int read = -1;
        int sent = 0;
        int listed = 0;
        bool camera = false;
        std::string told;
    };
    LogCapture log;
    QALNetworkController aloneController;
    QALUdpListen::Options o;
    o.bindAddress = QHostAddress(QHostAddress::LocalHost);
    o.port = 0;
    o.windowMs = windowMs;
    o.showLoading = [] { return std::function<void()>(); };
    QALUdpListen aloneListener(o, &aloneController);
    make(windowMs);
    QALUdpListen* shownListener = dialog->udpListen();

    const double cpuAtStart = threadCpuMs();
    ASSERT_TRUE(aloneListener.startListen());
    dialog->scan();
    ASSERT_TRUE(shownListener->isListening());
    const WakeCpu aloneWakes(&aloneListener);
    ASSERT_TRUE(aloneWakes.watching());
    // Past the windows' end by two seconds, then the senders stop by themselves.
    Flood aloneFlood(aloneListener.localPort(), windowMs / 1000 + 2);
    Flood shownFlood(shownListener->localPort(), windowMs / 1000 + 2);
    Window alone;
    Window shown;
    double aloneWakeMs = 0;
    double cpuMs = 0;
    int finished = 0;
    QObject context;
    const auto ended = [&](QALUdpListen* listener, QALNetworkController& c, const Flood& flood, Window& w) {
        QObject::connect(listener, &QALUdpListen::finished, &context, [&] {
            w.read = readInWindow(log);
            w.camera = false;
            for (const QALUdpData& d : c.devices.get())
                w.camera = w.camera || (d.deviceId == QStringLiteral("CAM") && d.ip == QStringLiteral("127.0.0.2"));
            w.listed = int(c.devices.get().size());
            w.sent = flood.sent();
            if (++finished == 2) {
                cpuMs = threadCpuMs() - cpuAtStart;
                aloneWakeMs = aloneWakes.ms();
            }
        });
    };
    ended(&aloneListener, aloneController, aloneFlood, alone);
    ended(shownListener, controller, shownFlood, shown);
    ASSERT_TRUE(waitFor([&finished] { return finished == 2; }));
    aloneFlood.stop();
    shownFlood.stop();
    flush();
    const double shownMs = cpuMs - aloneWakeMs;
    for (auto [w, flood, ms] : {std::tuple{&alone, &aloneFlood, aloneWakeMs}, std::tuple{&shown, &shownFlood, shownMs}})
        w->told = flood->told() + "read " + std::to_string(w->read) + " of " + std::to_string(w->sent) + " sent in "
                  + std::to_string(int(ms)) + " ms of the window's thread";
    const std::string told = shown.told + "; alone, the listener " + alone.told;
    EXPECT_GT(aloneFlood.announcements(), 1024) << told;
    EXPECT_GT(shownFlood.announcements(), 1024) << told;
    ASSERT_GT(alone.read, 0) << told;
    ASSERT_GE(shown.read, 0) << told;
    // The dialog may halve what the window's thread reads per millisecond of
    // its own: it keeps about seven tenths; a chooser rebuilt at each
    // datagram kept a fifth.
    const auto perCpuMs = [](int read, double ms) { return double(read) / std::max(ms, 1.0); };
    EXPECT_GE(perCpuMs(shown.read, shownMs), 0.5 * perCpuMs(alone.read, aloneWakeMs))
        << told << "; " << perCpuMs(shown.read, shownMs) << " read per processor-millisecond against "
        << perCpuMs(alone.read, aloneWakeMs) << " alone";
    // What the kernel dropped while a busy machine kept the window's thread
    // waiting may hold the camera's announcements and part of the flood's:
    // the list and the camera are judged where the thread read nearly all
    // that was sent (the dialog's own cost is judged above).
    if (shown.read >= shown.sent * 19 / 20) {
        EXPECT_EQ(shown.listed, 1024) << told;
        EXPECT_TRUE(shown.camera) << told;
        const bool cameraShown = dialog->deviceBox()->items().contains(QStringLiteral("QAL7300-CAM"));
        EXPECT_TRUE(cameraShown) << told;
    }
    // The chooser shows the list as the window left it.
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
    make(testsupport::hangBoundMs());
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
    // Every announcement read, the search ends as its window's end would.
    ASSERT_TRUE(waitFor([this] { return listed(QStringLiteral("SN9"), QStringLiteral("127.0.0.1")); }));
    endSearchNow();
    ASSERT_TRUE(waitFor([&finished] { return finished.count() == 1; }));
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

// The list moves on between what the chooser showed and the user's click: a
// device heard before the others, or the first one gone, while the list is
// open, clicked at once or after the chooser's refresh fell due. The login
// goes to the device of the row clicked, whose albums show; with the entry at
// that row of the list as it is now, the password went to another device.
TEST_F(DeviceChooser, TheRowClickedIsTheDeviceConnectedWhileTheListMovesOn)
{
    testsupport::FakeDevice other;
    ASSERT_TRUE(other.start(QHostAddress(QStringLiteral("127.0.0.2")), fake.port()));
    other.albums = {{"Elsewhere", {{"20240105_130709_1", "qdat", {}}}, {}}};
    fake.albums = {{"Camera", {{"20240105_130709_1", "qdat", {}}}, {}}};
    const QALUdpData camera{"CAM01", "QAL7300", "127.0.0.1"};
    const QALUdpData second{"CAM02", "QAL7300", "127.0.0.2"};
    const QALUdpData newcomer{"NEW", "QAL7300", "127.0.0.3"};
    // No search runs: the test moves the list itself.
    make(1000);
    // A click as the system delivers it, to the window under the pointer.
    const auto click = [](QWidget* w) {
        QWidget* top = w->window();
        const QPoint at = w->mapTo(top, w->rect().center());
        QTest::mousePress(top->windowHandle(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(top->windowHandle(), Qt::LeftButton, {}, at);
    };
    const struct {
        const char* what;
        QList<QALUdpData> now;
        int row; // as shown: camera, second
        const testsupport::FakeDevice* expected;
        bool refreshDue;
    } cases[] = {
        {"a device heard before the others, clicked at once", {newcomer, camera, second}, 1, &other, false},
        {"a device heard before the others, clicked later", {newcomer, camera, second}, 0, &fake, true},
        {"the first device gone, clicked at once", {second}, 1, &other, false},
        {"the first device gone, clicked later", {second, newcomer}, 1, &other, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        controller.devices.set({camera, second});
        controller.currentDevice.set(c.row == 0 ? second : camera);
        controller.notifyListeners();
        const QStringList shown{"QAL7300-CAM01", "QAL7300-CAM02"};
        ASSERT_TRUE(waitFor([&] { return dialog->deviceBox()->items() == shown; }));
        QALSelectScrollBox* box = dialog->deviceBox();
        click(box);
        auto* list = qobject_cast<QALSelectListPopup*>(box->popup());
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->rowCount(), 2);

        controller.devices.set(c.now);
        controller.notifyListeners();
        if (c.refreshDue)
            testsupport::stillAfter(std::chrono::milliseconds(300));
        const int loginsBefore = fake.count("/v1/login") + other.count("/v1/login");
        const int expectedBefore = c.expected->count("/v1/login");
        click(list->row(c.row));
        ASSERT_TRUE(waitFor([&] { return !box->isOpen(); }));
        EXPECT_EQ(box->currentItem(), shown[c.row]);
        click(dialog->connectButton());
        ASSERT_TRUE(waitFor([] { return !QALOverlay::hasGroup(QALToastUtil::loadingGroupKey); }));
        EXPECT_EQ(c.expected->count("/v1/login"), expectedBefore + 1);
        EXPECT_EQ(fake.count("/v1/login") + other.count("/v1/login"), loginsBefore + 1);
        ASSERT_EQ(controller.albums.get().size(), 1);
        EXPECT_EQ(controller.albums.get().first()->name, c.expected == &fake ? "Camera" : "Elsewhere");
    }
}
