#pragma once

#include "app/app_export.h"
#include "setting/qal_network_platform.h"
#include "utils/custom_toast/qal_overlay.h"
#include "utils/qal_observable.h"

#include <QMap>
#include <QStringList>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>

class QALElevatedButton;
class QALIconButton;
class QALInputBox;
class QALSelectScrollBox;

// First-generation device link: the computer's wired adapter gets a fixed
// address on the device's network (or goes back to automatic addressing),
// and the device's shared memory card is opened in the file manager.
// Addresses are changed through NetworkManager, whose own policy decides
// whether this user may; the program itself never needs more rights.
class APP_EXPORT QALNetworkSetting : public QWidget {
    Q_OBJECT
public:
    static const QString v0DeviceAddress;  // "10.10.55.55"
    static const QString v0GatewayAddress; // "10.10.55.1", shown only
    static const QString v0SubnetMask;     // "255.255.255.0"
    static const QString v0ShareName;      // "SD Card"
    // smb://10.10.55.55/SD Card
    static QUrl v0ShareUrl();
    static const QString groupKey; // "QALImportDataFromNetwork"

    // Seconds an outside program may take before it is killed.
    static constexpr int processTimeoutMs = 10000;

    explicit QALNetworkSetting(QWidget* parent = nullptr);
    ~QALNetworkSetting() override;

    // Clears the network controller and shows the dialog in its modal
    // window (680 x 584); answers the dialog.
    static QALNetworkSetting* open();

    Observable<QStringList> adapterList;
    Observable<QString> chosenAdapter;
    // Description -> interface name; entries are added or replaced, never removed.
    QMap<QString, QString> adapterNames;
    bool isOpeningShare() const { return *m_openingShare; }

    // Adapters that can carry the device link: wired, up and running, not
    // loopback, not virtual (bridges, containers, tunnels, VPNs).
    static QList<QALNetworkAdapterInfo> filterAdapters(const QList<QALNetworkAdapterInfo>& all);
    // A dotted quad inside the device network, none of its network, gateway,
    // device or broadcast addresses.
    static bool isValidLinkAddress(const QString& address);
    // nmcli arguments: the address without a gateway, so that the direct
    // link never takes over the default route; and the return to automatic.
    static QStringList staticIpArguments(const QString& interfaceName, const QString& address);
    static QStringList cancelStaticIpArguments(const QString& interfaceName);

    void _getNetworkAdapters();
    void _setStaticIP();
    void _cancelStaticIP();
    void _openSharedFolder();

    // Where toasts go (tests); unset: QALToastUtil::showText.
    std::function<void(const QString&)> showToast;

    QALSelectScrollBox* adapterBox() const { return m_adapterBox; }
    QALInputBox* ipBox() const { return m_ipBox; }

private:
    void toast(const QString& text) const;
    void runNmcli(const QStringList& arguments, const QString& interfaceName, const QString& what);
    void refreshAdapterBox();

    QALSelectScrollBox* m_adapterBox = nullptr;
    QALInputBox* m_ipBox = nullptr;
    std::shared_ptr<bool> m_openingShare = std::make_shared<bool>(false);
};
