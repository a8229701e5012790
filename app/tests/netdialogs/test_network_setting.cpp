/*
 * Checks the network settings dialog without changing the machine's network: the program runner,
 * the adapter list and the URL opener are swapped for fakes that hold canned answers and record
 * what reaches them. The plain tests compare what the static helpers return, while the fixture
 * tests call the dialog's actions and then look at toasts, log lines and recorded calls. The fake
 * runner answers on a later turn of the event loop, so a test must flush before it looks. The last
 * test starts real programs and relies on the fixture having taken its fakes out again.
 */
#include "netdialogs_fixture.h"

#include "../cfg/log_capture.h"

#include "setting/qal_network_setting.h"
#include "utils/qal_service_locator.h"
#include "utils/widget/qal_input_box.h"
#include "utils/widget/qal_select_scroll_box.h"
#include "widget/qal_link_text.h"

#include <QLineEdit>
#include <QTimer>

namespace {

// Records a call at once but answers from a zero timer, so the callback runs only after run() has
// returned.
struct FakeRunner : IQALProcessRunner {
    struct Call {
        QString program;
        QStringList arguments;
        int timeoutMs;
    };
    QList<Call> calls;
    QALProcessResult answer{true, false, 0, {}, {}, {}};
    void run(const QString& program, const QStringList& arguments, int timeoutMs, Done done) override
    {
        calls.append({program, arguments, timeoutMs});
        // The closure holds its own copy of the answer and no pointer to the fake, so changing
        // `answer` or dropping the fake before the timer fires does no harm.
        QTimer::singleShot(0, [done, a = answer] { done(a); });
    }
};

struct FakeInterfaces : IQALNetworkInterfaces {
    QList<QALNetworkAdapterInfo> list;
    QList<QALNetworkAdapterInfo> interfaces() const override { return list; }
};

struct FakeOpener : IQALUrlOpener {
    QList<QUrl> opened;
    bool succeed = true;
    bool open(const QUrl& url) override
    {
        opened << url;
        return succeed;
    }
};

// In the samples below, the first flag is false for wlp2s0, the next two are false only for eth2,
// and the last is true only for lo.
QALNetworkAdapterInfo wired(const QString& name, const QString& description)
{
    return {name, description, true, true, true, false};
}

class NetworkSetting : public NetDialogsTest {
public:
    void SetUp() override
    {
        NetDialogsTest::SetUp();
        // The casts hold because each object was made as that fake on the same line. The fixture
        // keeps plain pointers that own nothing.
        runner = static_cast<FakeRunner*>(QALServices::put<IQALProcessRunner>(std::make_shared<FakeRunner>()));
        interfaces = static_cast<FakeInterfaces*>(
            QALServices::put<IQALNetworkInterfaces>(std::make_shared<FakeInterfaces>()));
        opener = static_cast<FakeOpener*>(QALServices::put<IQALUrlOpener>(std::make_shared<FakeOpener>()));
        interfaces->list = {wired("enp3s0", "enp3s0"), wired("eth1", "eth1")};
        // The setting outlives a test, and one test leaves it empty, so each starts from a valid
        // address.
        QALConfig::ipAddress().set("10.10.55.2");
    }
    void TearDown() override
    {
        // The dialog goes first, while the services it may call are still in place.
        dialog.reset();
        QALServices::put<IQALProcessRunner>(nullptr);
        QALServices::put<IQALNetworkInterfaces>(nullptr);
        QALServices::put<IQALUrlOpener>(nullptr);
        NetDialogsTest::TearDown();
    }
    // Set interfaces->list before calling this, since the flush reads it. The toast hook is
    // installed before show() so that no early message is missed.
    QALNetworkSetting* make()
    {
        dialog = std::make_unique<QALNetworkSetting>();
        dialog->showToast = [this](const QString& t) { said << t; };
        dialog->show();
        flush(); // the adapters are listed after the first frame
        return dialog.get();
    }
    FakeRunner* runner = nullptr;
    FakeInterfaces* interfaces = nullptr;
    FakeOpener* opener = nullptr;
    std::unique_ptr<QALNetworkSetting> dialog;
    QStringList said;
};

// Flags alone do not decide. docker0 has the same flags as enp3s0 but is dropped, and usb0 has the
// same flags as wlp2s0 but is kept, so names and descriptions count too. The input order is
// preserved.
TEST(NetworkAdapters, OnlyWiredAdaptersThatAreUpAndNotVirtualAreOffered)
{
    const QALNetworkAdapterInfo down{"eth2", "eth2", true, false, false, false};
    const QALNetworkAdapterInfo wifi{"wlp2s0", "wlp2s0", false, true, true, false};
    const QALNetworkAdapterInfo loop{"lo", "lo", false, true, true, true};
    const QALNetworkAdapterInfo chinese{"以太网 2", "Realtek PCIe GbE", false, true, true, false};
    const QALNetworkAdapterInfo described{"usb0", "USB Ethernet adapter", false, true, true, false};
    const QList<QALNetworkAdapterInfo> all{
        wired("enp3s0", "enp3s0"),          down, wifi, loop,
        wired("docker0", "docker0"),        wired("veth12ab", "veth12ab"),
        wired("br-5f2c", "br-5f2c"),        wired("virbr0", "virbr0"),
        wired("tun0", "tun0"),              wired("wg0", "wg0"),
        wired("eth3", "Virtual Ethernet"),  wired("eth4", "Bluetooth PAN"),
        chinese,                            described,
        wired("eno1", "eno1"),
    };
    QStringList kept;
    for (const auto& a : QALNetworkSetting::filterAdapters(all))
        kept << a.name;
    EXPECT_EQ(kept, (QStringList{"enp3s0", "以太网 2", "usb0", "eno1"}));
}

TEST(NetworkAdapters, OnlyAFreeHostAddressOfTheDeviceNetworkIsAccepted)
{
    const struct {
        const char* address;
        bool valid;
    } cases[] = {
        {"10.10.55.2", true},   {"10.10.55.254", true}, {"10.10.55.100", true},
        {"10.10.55.0", false},  {"10.10.55.1", false},  {"10.10.55.55", false}, {"10.10.55.255", false},
        {"10.10.56.2", false},  {"192.168.1.2", false}, {"10.10.55.256", false}, {"10.10.55", false},
        {"10.10.55.2.1", false}, {" 10.10.55.2", false}, {"10.10.55.02", false}, {"10.10.55.2/24", false},
        {"10.10.55.2; reboot", false}, {"", false},     {"a.b.c.d", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QALNetworkSetting::isValidLinkAddress(QString::fromUtf8(c.address)), c.valid) << c.address;
}

TEST(NetworkAdapters, NmcliArgumentsKeepANameWithBlanksInOnePieceAndSetNoGateway)
{
    // Each list element reaches the program as one argument, so the blank in the name needs no
    // quoting. The helper adds the /24 itself, and an empty value clears that property in nmcli.
    EXPECT_EQ(QALNetworkSetting::staticIpArguments("以太网 2", "10.10.55.2"),
              (QStringList{"device", "modify", "以太网 2", "ipv4.method", "manual", "ipv4.addresses", "10.10.55.2/24",
                           "ipv4.gateway", ""}));
    EXPECT_EQ(QALNetworkSetting::cancelStaticIpArguments("以太网 2"),
              (QStringList{"device", "modify", "以太网 2", "ipv4.method", "auto", "ipv4.addresses", ""}));
    // toString() shows the blank decoded; the encoded form would have %20.
    EXPECT_EQ(QALNetworkSetting::v0ShareUrl().toString(), "smb://10.10.55.55/SD Card");
}

TEST_F(NetworkSetting, OpeningListsTheAdaptersAndChoosesTheFirst)
{
    make();
    EXPECT_EQ(dialog->adapterList.get(), (QStringList{"enp3s0", "eth1"}));
    EXPECT_EQ(dialog->chosenAdapter.get(), "enp3s0");
    EXPECT_EQ(dialog->adapterBox()->currentItem(), "enp3s0");
    EXPECT_EQ(dialog->ipBox()->text(), "10.10.55.2");
    EXPECT_FALSE(QALOverlay::hasGroup(QALToastUtil::loadingGroupKey));
}

TEST_F(NetworkSetting, WithoutAdaptersNothingIsStarted)
{
    // The adapter is up but fails the filter, so this covers a list emptied by filtering.
    interfaces->list = {{"wlan0", "wlan0", false, true, true, false}};
    make();
    EXPECT_TRUE(dialog->adapterList.get().isEmpty());
    EXPECT_TRUE(dialog->adapterBox()->isPlaceholder());
    dialog->_setStaticIP();
    dialog->_cancelStaticIP();
    // One toast per action, without a flush: both are refused before the runner is reached.
    EXPECT_EQ(said, (QStringList{"请先选择网卡", "请先选择网卡"}));
    EXPECT_TRUE(runner->calls.isEmpty());
}

TEST_F(NetworkSetting, StaticAddressGoesToNmcliAfterItsChecks)
{
    LogCapture log;
    make();
    // Not the default first adapter, so the arguments prove that the choice is used.
    dialog->chosenAdapter.set("eth1");
    const struct {
        const char* typed;
        const char* toast;
        bool started;
    } cases[] = {{"", "请输入IP地址", false}, {"10.10.55.1", "IP地址无效", false}, {"10.10.55.7", "成功", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        said.clear();
        runner->calls.clear();
        dialog->ipBox()->lineEdit()->setText(QString::fromUtf8(c.typed));
        dialog->_setStaticIP();
        flush();
        EXPECT_EQ(said, QStringList{QString::fromUtf8(c.toast)});
        // The setting follows the typed text, even text that the check then refuses.
        EXPECT_EQ(QALConfig::ipAddress().get(), QString::fromUtf8(c.typed));
        // Must stop the test on a mismatch, because calls[0] is read next.
        ASSERT_EQ(runner->calls.size(), c.started ? 1 : 0);
        if (c.started) {
            EXPECT_EQ(runner->calls[0].program, "nmcli");
            EXPECT_EQ(runner->calls[0].arguments, QALNetworkSetting::staticIpArguments("eth1", "10.10.55.7"));
            EXPECT_EQ(runner->calls[0].timeoutMs, QALNetworkSetting::processTimeoutMs);
        }
    }
    EXPECT_TRUE(log.contains("设置静态IP成功: eth1"));
    // Going back to automatic addressing needs no address.
    dialog->ipBox()->lineEdit()->setText("");
    said.clear();
    runner->calls.clear();
    dialog->_cancelStaticIP();
    flush();
    ASSERT_EQ(runner->calls.size(), 1);
    EXPECT_EQ(runner->calls[0].arguments, QALNetworkSetting::cancelStaticIpArguments("eth1"));
    EXPECT_EQ(said, QStringList{"成功"});
}

TEST_F(NetworkSetting, AFailingNmcliIsLoggedWithBothOutputsAndAdvisesTheUser)
{
    LogCapture log;
    make();
    // The program ran and ended with code 4: the log line carries the code, the adapter and both
    // outputs joined by a semicolon.
    runner->answer = {true, false, 4, "out text", "Error: not authorized", {}};
    dialog->_setStaticIP();
    flush();
    EXPECT_EQ(said, QStringList{"操作失败, 请确认NetworkManager正在运行且有权限修改网络设置"});
    EXPECT_TRUE(log.contains("设置静态IP失败(4): enp3s0 out text;Error: not authorized"));

    said.clear();
    // The program never started, so the log has the error text in place of a code. The user sees
    // the same advice.
    runner->answer = {false, false, -1, {}, {}, "No such file or directory"};
    dialog->_cancelStaticIP();
    flush();
    EXPECT_EQ(said, QStringList{"操作失败, 请确认NetworkManager正在运行且有权限修改网络设置"});
    EXPECT_TRUE(log.contains("取消静态IP失败: No such file or directory"));
}

TEST_F(NetworkSetting, TheShareOpensOnceWhenPressedTwiceQuickly)
{
    make();
    dialog->_openSharedFolder();
    dialog->_openSharedFolder();
    // The second press is ignored while isOpeningShare() is true; the flag clears by itself after
    // a while.
    EXPECT_EQ(opener->opened, QList<QUrl>{QALNetworkSetting::v0ShareUrl()});
    EXPECT_TRUE(dialog->isOpeningShare());
    ASSERT_TRUE(waitFor([&] { return !dialog->isOpeningShare(); }));
    EXPECT_FALSE(QALOverlay::hasGroup(QALToastUtil::loadingGroupKey));
    // Set only after the wait, since a press during the opening state would not reach the opener.
    opener->succeed = false;
    dialog->_openSharedFolder();
    EXPECT_EQ(said, QStringList{"无法打开共享文件夹"});
}

TEST_F(NetworkSetting, OpenShowsTheDialogInItsGroup)
{
    // Seeds a device so that the empty list below shows that open() cleared it.
    QALNetworkController::to()->devices.set({QALUdpData{"X", "QAL7300", "127.0.0.1"}});
    QALNetworkSetting* shown = QALNetworkSetting::open();
    EXPECT_TRUE(QALNetworkController::to()->devices.get().isEmpty());
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(QALOverlay::groupSize("QALImportDataFromNetwork"), 1);
    EXPECT_EQ(shown->window()->size(), window.size());
}

TEST(ProcessRunner, AProgramThatOverrunsItsTimeIsKilled)
{
    IQALProcessRunner& runner = IQALProcessRunner::current();
    std::optional<QALProcessResult> result;
    // A sleep far past the wait's bound: only a kill ends it within the wait.
    runner.run("sleep", {"600"}, 100, [&](const QALProcessResult& r) { result = r; });
    ASSERT_TRUE(testsupport::waitFor([&] { return result.has_value(); }));
    EXPECT_TRUE(result->timedOut);
    EXPECT_NE(result->exitCode, 0);

    // Emptied before each run, or the next wait would end at once on the old result.
    result.reset();
    // printf repeats its format for each argument, giving "a b|" and then "$(x)|". The unexpanded
    // $(x) shows that no shell is involved.
    runner.run("printf", {"%s|", "a b", "$(x)"}, testsupport::hangBoundMs(), [&](const QALProcessResult& r) { result = r; });
    ASSERT_TRUE(testsupport::waitFor([&] { return result.has_value(); }));
    EXPECT_EQ(result->exitCode, 0);
    EXPECT_EQ(result->standardOutput, "a b|$(x)|");

    result.reset();
    // A program that cannot be started must still call back, or its caller would wait forever.
    runner.run("/nonexistent/tool", {}, 1000, [&](const QALProcessResult& r) { result = r; });
    ASSERT_TRUE(testsupport::waitFor([&] { return result.has_value(); }));
    EXPECT_FALSE(result->started);
}

} // namespace
