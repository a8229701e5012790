/*
 * Lists wired adapters, gives the chosen one a fixed IPv4 address through nmcli or returns it to
 * automatic addressing, and opens an SMB share. A scan fills adapterNames, adapterList and
 * chosenAdapter in that order, and watchers on the last two refresh the select box. Both address
 * buttons turn the chosen description into an interface name through adapterNames and pass an
 * argument list to runNmcli, so a scan has to come first. The result arrives later on the event
 * loop and goes to the log and a toast. Opening the share checks neither the adapter nor the
 * address.
 */
#include "setting/qal_network_setting.h"

#include "cfg/qal_config.h"
#include "network_device/qal_network_controller.h"
#include "utils/button/qal_elevated_button.h"
#include "utils/button/qal_icon_button.h"
#include "utils/custom_toast/qal_toast_util.h"
#include "utils/modal_window/qal_modal_win_widget.h"
#include "utils/qal_functions.h"
#include "utils/qal_logger.h"
#include "utils/theme/qal_theme.h"
#include "utils/widget/qal_input_box.h"
#include "utils/widget/qal_select_scroll_box.h"
#include "utils/widget/qal_text.h"
#include "widget/qal_link_text.h"

#include <QHBoxLayout>
#include <QHostAddress>
#include <QPainter>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>
#include <QVBoxLayout>

// The accepted address range, the prefix length given to nmcli and the share URL are all worked
// out from these strings, so a change here moves them together.
const QString QALNetworkSetting::v0DeviceAddress = QStringLiteral("10.10.55.55");
const QString QALNetworkSetting::v0GatewayAddress = QStringLiteral("10.10.55.1");
const QString QALNetworkSetting::v0SubnetMask = QStringLiteral("255.255.255.0");
const QString QALNetworkSetting::v0ShareName = QStringLiteral("SD Card");
const QString QALNetworkSetting::groupKey = QStringLiteral("QALImportDataFromNetwork");

namespace {

// Shown for a program that did not start, one that ran out of time and one that ended with an
// error code; the details go to the log only.
const QString failedAdvice = QStringLiteral("操作失败, 请确认NetworkManager正在运行且有权限修改网络设置");

// A read-only value in a grey box.
class GreyBox : public QWidget {
public:
    // 632 is the dialog's 680 less the 24 margin on both sides, the same width as the address
    // field.
    GreyBox(const QString& value, QWidget* parent) : QWidget(parent), m_value(value) { setFixedSize(632, 40); }
    QString value() const { return m_value; }

protected:
    // The box is filled without a pen so that it has no outline. The pen must be set again before
    // the text, as QPainter draws no text with NoPen.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QALColors::band);
        p.drawRoundedRect(QRectF(rect()), 4, 4);
        const QALTextStyle style{16, 400, QALColors::textMuted, 1.0};
        p.setFont(style.font(font()));
        p.setPen(style.color);
        p.drawText(rect().adjusted(12, 0, -12, 0), Qt::AlignLeft | Qt::AlignVCenter, m_value);
    }

private:
    QString m_value;
};

QALText* label(const QString& text, QWidget* parent)
{
    auto* t = new QALText(text, true, QALText::textStyle14w400(QALColors::text), Qt::AlignLeft | Qt::AlignVCenter, 1,
                          parent);
    return t;
}

// Names of interfaces that software makes: bridges, containers, tunnels, VPNs.
bool looksVirtual(const QString& lowerName)
{
    // Compared as prefixes because the system numbers such interfaces: "docker" also catches
    // docker0 and "tun" catches tun0. The entries are lower case, so the caller has to lower the
    // name first.
    static const QStringList prefixes{"veth", "docker", "br-", "virbr", "vnet", "vmnet", "vboxnet", "tun", "tap",
                                      "wg", "zt", "tailscale", "lo", "dummy", "bond", "team", "macvlan", "ipvlan"};
    for (const QString& p : prefixes)
        if (lowerName.startsWith(p))
            return true;
    return false;
}

} // namespace

QUrl QALNetworkSetting::v0ShareUrl()
{
    QUrl url;
    url.setScheme(QStringLiteral("smb"));
    url.setHost(v0DeviceAddress);
    // The leading slash is required: a URL with a host and a relative path is invalid.
    url.setPath(QLatin1Char('/') + v0ShareName);
    return url;
}

// Keeps the order of the input, which matters because the scan preselects the first adapter that
// is left.
QList<QALNetworkAdapterInfo> QALNetworkSetting::filterAdapters(const QList<QALNetworkAdapterInfo>& all)
{
    static const QStringList skipWords{"virtual", "tunnel", "loopback", "bluetooth", "wan miniport", "debug"};
    QList<QALNetworkAdapterInfo> kept;
    for (const QALNetworkAdapterInfo& a : all) {
        // Both texts are needed later: the description is the entry in the select box and the name
        // is what nmcli takes.
        if (a.name.isEmpty() || a.description.isEmpty() || a.loopback || !a.up || !a.running)
            continue;
        const QString name = a.name.toLower();
        const QString description = a.description.toLower();
        // Exclusion comes before the wired test. An adapter described as "Virtual Ethernet
        // Adapter" contains "ethernet" and would otherwise be kept.
        bool skip = looksVirtual(name);
        for (const QString& w : skipWords)
            skip = skip || description.contains(w) || name.contains(w);
        if (skip)
            continue;
        // The type flag alone is not relied on: the word in the name or description also counts.
        // The Chinese word is looked up in the unchanged name, since lowering has no effect on it.
        const bool wired = a.ethernet || description.contains(QLatin1String("ethernet"))
                           || name.contains(QLatin1String("ethernet")) || a.name.contains(QStringLiteral("以太网"));
        if (wired)
            kept.append(a);
    }
    return kept;
}

bool QALNetworkSetting::isValidLinkAddress(const QString& address)
{
    static const QRegularExpression quad(QStringLiteral("^(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})$"));
    const auto m = quad.match(address);
    if (!m.hasMatch())
        return false;
    quint32 value = 0;
    for (int i = 1; i <= 4; ++i) {
        const QString part = m.captured(i);
        const int n = part.toInt();
        // The pattern lets through up to 999, so the range is checked here. A leading zero is
        // refused because some address parsers read it as octal, where 010 means 8.
        if (n > 255 || (part.size() > 1 && part.startsWith(QLatin1Char('0'))))
            return false;
        value = (value << 8) | quint32(n);
    }
    const quint32 mask = QHostAddress(v0SubnetMask).toIPv4Address();
    const quint32 network = QHostAddress(v0DeviceAddress).toIPv4Address() & mask;
    if ((value & mask) != network)
        return false;
    const quint32 host = value & ~mask;
    // Host parts that are in use or reserved: 0 for the network, 255 for broadcast, 1 for the
    // gateway and 55 for the device.
    const quint32 taken[] = {0, ~mask, QHostAddress(v0GatewayAddress).toIPv4Address() & ~mask,
                             QHostAddress(v0DeviceAddress).toIPv4Address() & ~mask};
    for (quint32 t : taken)
        if (host == t)
            return false;
    return true;
}

QStringList QALNetworkSetting::staticIpArguments(const QString& interfaceName, const QString& address)
{
    const int prefix = QHostAddress::parseSubnet(v0DeviceAddress + QLatin1Char('/') + v0SubnetMask).second;
    // Each property name is followed by its value. The empty string at the end is a real argument
    // that clears the gateway; without it the property would have no value.
    return {QStringLiteral("device"), QStringLiteral("modify"), interfaceName,
            QStringLiteral("ipv4.method"), QStringLiteral("manual"),
            QStringLiteral("ipv4.addresses"), address + QLatin1Char('/') + QString::number(prefix),
            QStringLiteral("ipv4.gateway"), QString()};
}

QStringList QALNetworkSetting::cancelStaticIpArguments(const QString& interfaceName)
{
    // The address is emptied as well as the method changed, because NetworkManager keeps listed
    // addresses beside the leased one under "auto".
    return {QStringLiteral("device"), QStringLiteral("modify"), interfaceName,
            QStringLiteral("ipv4.method"), QStringLiteral("auto"),
            QStringLiteral("ipv4.addresses"), QString()};
}

// Builds the widgets from top to bottom, then connects the observables, and leaves the first
// adapter scan to the event loop. Until that scan has run, chosenAdapter has not been filled from
// the system.
QALNetworkSetting::QALNetworkSetting(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("QALNetworkSetting"));
    setFixedSize(680, 536);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(24);

    auto* adapterBlock = new QVBoxLayout;
    adapterBlock->setSpacing(8);
    adapterBlock->addWidget(label(QStringLiteral("网卡名称"), this));
    auto* adapterRow = new QHBoxLayout;
    adapterRow->setSpacing(8);
    // A pick only stores the description; the watcher on chosenAdapter then brings the box up to
    // date. The width of 584 and the spacing of 8 leave 40 of the 632 for the refresh button.
    m_adapterBox = new QALSelectScrollBox(584, QALSelectBoxBase::placeholder, {},
                                          [this](int, const QString& item) { chosenAdapter.set(item); }, false, true, 4,
                                          this);
    adapterRow->addWidget(m_adapterBox);
    auto* refresh = new QALIconButton([this] { _getNetworkAdapters(); }, QStringLiteral("images/refresh.png"),
                                      QStringLiteral("images/refresh.png"), QString(), 24, 24, QColor(),
                                      QMargins(8, 8, 8, 8), this);
    refresh->setObjectName(QStringLiteral("refreshAdapters"));
    adapterRow->addWidget(refresh, 0, Qt::AlignVCenter);
    adapterRow->addStretch();
    adapterBlock->addLayout(adapterRow);
    column->addLayout(adapterBlock);

    auto* line = new QWidget(this);
    line->setFixedHeight(1);
    // Without this a plain child widget does not paint the Window colour set below, and the line
    // would not be seen.
    line->setAutoFillBackground(true);
    QPalette pal = line->palette();
    pal.setColor(QPalette::Window, QALColors::border);
    line->setPalette(pal);
    column->addWidget(line);

    // Captures locals by reference, so it may only be called while the constructor runs.
    const auto field = [&](const QString& title, QWidget* box) {
        auto* block = new QVBoxLayout;
        block->setSpacing(8);
        block->addWidget(label(title, this));
        block->addWidget(box);
        column->addLayout(block);
    };
    QALInputBox::Options ip;
    ip.width = 632;
    ip.height = 40;
    ip.maxLength = 90;
    // The field starts from the saved address and writes back on submit without a check; the
    // address is judged when the button is pressed.
    ip.text = QALConfig::ipAddress().get();
    ip.onSubmitted = [](const QString& text) { QALConfig::ipAddress().set(text); };
    m_ipBox = new QALInputBox(ip, this);
    m_ipBox->setObjectName(QStringLiteral("ipAddress"));
    field(QStringLiteral("IP地址"), m_ipBox);
    field(QStringLiteral("子网掩码"), new GreyBox(v0SubnetMask, this));
    field(QStringLiteral("网关"), new GreyBox(v0GatewayAddress, this));

    QALElevatedButton::Options button;
    button.autoWidth = true;
    button.borderWidth = 1;
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(24);
    auto* setStatic = new QALElevatedButton(QStringLiteral("静态IP"), button, [this] { _setStaticIP(); }, this);
    setStatic->setObjectName(QStringLiteral("setStaticIp"));
    auto* cancelStatic = new QALElevatedButton(QStringLiteral("取消静态IP"), button, [this] { _cancelStaticIP(); }, this);
    cancelStatic->setObjectName(QStringLiteral("cancelStaticIp"));
    buttons->addWidget(setStatic);
    buttons->addWidget(cancelStatic);
    buttons->addStretch();
    column->addLayout(buttons);
    column->addStretch();

    QALElevatedButton::Options primary = button;
    primary.colour = QALColors::link;
    primary.hoverColour = QALColors::link.darker(110);
    primary.textStyle = QALTextStyle{14, 400, Qt::white, 1.0};
    // Copied after textStyle has been set, so that the text stays white under the pointer.
    primary.hoverTextStyle = primary.textStyle;
    primary.borderWidth.reset();
    auto* share = new QALElevatedButton(QStringLiteral("打开共享文件"), primary, [this] { _openSharedFolder(); }, this);
    share->setObjectName(QStringLiteral("openShare"));
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(share);
    column->addLayout(bottom);

    adapterList.watch(this, [this](const QStringList&) { refreshAdapterBox(); });
    chosenAdapter.watch(this, [this](const QString&) { refreshAdapterBox(); });
    // After the first frame, as the dialog is meant to appear at once.
    QTimer::singleShot(0, this, [this] { _getNetworkAdapters(); });
}

QALNetworkSetting::~QALNetworkSetting() = default;

// The window needs its close callback before showModal has returned the closer. Both therefore
// share one holder, which is filled last, and the callback does nothing while it is still empty.
QALNetworkSetting* QALNetworkSetting::open()
{
    // The first-generation link does not use the device state any further.
    QALNetworkController::to()->clearData();
    auto close = std::make_shared<QALToastUtil::Closer>();
    auto* dialog = new QALNetworkSetting;
    // 584 is the dialog's fixed height of 536 plus 48.
    auto* window = new QALModalWinWidget(
        584, 680, 48,
        [close] {
            if (*close)
                (*close)();
        },
        QStringLiteral("网络设置"), dialog, false);
    *close = QALToastUtil::showModal(window, groupKey, 200);
    return dialog;
}

// For messages given while the dialog exists; runNmcli uses its own copy of the hook for late
// answers.
void QALNetworkSetting::toast(const QString& text) const
{
    if (showToast)
        showToast(text);
    else
        QALToastUtil::showText(text);
}

void QALNetworkSetting::refreshAdapterBox()
{
    // The items go in before the value, so that the choice is applied to the new list. An empty
    // choice shows the placeholder.
    m_adapterBox->setItems(adapterList.get());
    m_adapterBox->setValue(chosenAdapter.get().isEmpty() ? QALSelectBoxBase::placeholder : chosenAdapter.get());
}

void QALNetworkSetting::_getNetworkAdapters()
{
    const QALOverlayCloser loading = QALToastUtil::showLoading();
    QStringList list;
    for (const QALNetworkAdapterInfo& a : filterAdapters(IQALNetworkInterfaces::current().interfaces())) {
        list.append(a.description);
        // Filled before the observables are set, so that a watcher can already resolve each
        // description it is told about.
        adapterNames.insert(a.description, a.name);
        QALLoggerManager::info(QStringLiteral("找到以太网卡: ") + a.name + QStringLiteral(" -> ") + a.description);
    }
    QALLoggerManager::info(QStringLiteral("最终的网卡列表: [") + list.join(QStringLiteral(", ")) + QLatin1Char(']'));
    adapterList.set(list);
    // Each scan selects the first adapter again and drops an earlier pick. With no adapter the
    // choice is empty, and both address buttons then ask for one.
    chosenAdapter.set(list.isEmpty() ? QString() : list.first());
    loading.close();
}

void QALNetworkSetting::_setStaticIP()
{
    if (chosenAdapter.get().isEmpty()) {
        toast(QStringLiteral("请先选择网卡"));
        return;
    }
    const QString name = adapterNames.value(chosenAdapter.get());
    // value() gives an empty string for an unknown description. This ends with a log entry and no
    // toast.
    if (name.isEmpty()) {
        QALLoggerManager::error(QStringLiteral("获取网卡接口名称失败"));
        return;
    }
    // The field commits on leaving; a press on the button may come first.
    if (m_ipBox->text() != QALConfig::ipAddress().get())
        QALConfig::ipAddress().set(m_ipBox->text());
    // Only this copy is trimmed, and it is the one checked and sent. The setting keeps the text as
    // typed, even when the address is then refused.
    const QString address = QALConfig::ipAddress().get().trimmed();
    if (address.isEmpty()) {
        toast(QStringLiteral("请输入IP地址"));
        return;
    }
    if (!isValidLinkAddress(address)) {
        toast(QStringLiteral("IP地址无效"));
        return;
    }
    runNmcli(staticIpArguments(name, address), name, QStringLiteral("设置静态IP"));
}

void QALNetworkSetting::_cancelStaticIP()
{
    if (chosenAdapter.get().isEmpty()) {
        toast(QStringLiteral("请先选择网卡"));
        return;
    }
    const QString name = adapterNames.value(chosenAdapter.get());
    if (name.isEmpty()) {
        QALLoggerManager::error(QStringLiteral("获取网卡接口名称失败"));
        return;
    }
    // Needs no address, so the content of the input field is neither read nor saved here.
    runNmcli(cancelStaticIpArguments(name), name, QStringLiteral("取消静态IP"));
}

void QALNetworkSetting::runNmcli(const QStringList& arguments, const QString& interfaceName, const QString& what)
{
    QStringList shown;
    // Only for the log: an empty argument would vanish in the joined text. The program gets the
    // original list, without added quotes.
    for (const QString& a : arguments)
        shown.append(a.isEmpty() ? QStringLiteral("\"\"") : a);
    QALLoggerManager::info(QStringLiteral("执行nmcli命令: nmcli ") + shown.join(QLatin1Char(' ')));
    // The answer may come after the dialog has gone: it still reaches the
    // log and the toast layer.
    const auto showToastFn = showToast;
    // Holds a copy of the hook instead of the dialog, since calling toast() from the late callback
    // would use a destroyed object.
    const auto say = [showToastFn](const QString& text) {
        if (showToastFn)
            showToastFn(text);
        else
            QALToastUtil::showText(text);
    };
    IQALProcessRunner::current().run(
        QStringLiteral("nmcli"), arguments, processTimeoutMs,
        [what, interfaceName, say](const QALProcessResult& r) {
            // Tested first because there is no useful exit code in these cases. A program that
            // started but crashed reaches the last branch with -1.
            if (!r.started || r.timedOut) {
                QALLoggerManager::error(what + QStringLiteral("失败: ") + r.error);
                say(failedAdvice);
                return;
            }
            const QString out = QALFunctions::decodeOutput(r.standardOutput);
            const QString err = QALFunctions::decodeOutput(r.standardError);
            if (r.exitCode == 0) {
                QALLoggerManager::info(what + QStringLiteral("成功: ") + interfaceName + QLatin1Char(' ') + out
                                       + QLatin1Char(';') + err);
                say(QStringLiteral("成功"));
            } else {
                QALLoggerManager::error(what + QStringLiteral("失败(") + QString::number(r.exitCode)
                                        + QStringLiteral("): ") + interfaceName + QLatin1Char(' ') + out
                                        + QLatin1Char(';') + err);
                say(failedAdvice);
            }
        });
}

void QALNetworkSetting::_openSharedFolder()
{
    // Ignores presses while an earlier one is still being handled; the flag is cleared by the
    // timer below.
    if (*m_openingShare)
        return;
    *m_openingShare = true;
    auto loading = std::make_shared<QALOverlayCloser>(QALToastUtil::showLoading());
    if (!IQALUrlOpener::instance().open(v0ShareUrl())) {
        QALLoggerManager::error(QStringLiteral("打开共享文件夹失败: ") + v0ShareUrl().toString());
        toast(QStringLiteral("无法打开共享文件夹"));
    }
    // The flag holds a little longer, so that a second press soon after
    // does not open the share twice.
    QTimer::singleShot(500, this, [flag = m_openingShare, loading] {
        // Runs after a failed attempt too, so the button works again after 500 ms either way.
        loading->close();
        *flag = false;
    });
}
