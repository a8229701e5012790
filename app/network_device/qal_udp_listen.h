#pragma once

#include "app/app_export.h"
#include "network_device/qal_udp_data.h"

#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QString>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class QALNetworkController;
class QTimer;
class QUdpSocket;

// Passive discovery: listens for device announcements (one UTF-8 JSON object
// per datagram) for a short window and fills the controller's device list.
// It never sends anything.
class APP_EXPORT QALUdpListen : public QObject {
    Q_OBJECT
public:
    struct Options {
        QHostAddress bindAddress = QHostAddress(QHostAddress::AnyIPv4);
        quint16 port = 9876;
        int windowMs = 5000;
        // Devices kept per window from one sending address: a sender that
        // announces made-up devices fills its own share only, and a camera
        // elsewhere still shows. The window runs its length regardless.
        int maxDevicesPerSender = 64;
        // Devices kept per window from all senders together. Addresses on a
        // LAN are not proven, so one host may speak from many: as addresses
        // arrive, each one's share shrinks to an even split of the list, and
        // a newcomer's device takes the place of the oldest device of the
        // largest share; among equal shares, of the address heard least
        // steadily (in the smallest part of the seconds since it was first
        // heard), then least often this second, and of those the one heard
        // least recently. A camera that keeps announcing outlasts addresses
        // heard once or every other second.
        int maxDevices = 1024;
        // Time one wake of the socket may read for; what is left waits for
        // the loop's next pass, so that painting and the window's end go on.
        int readSliceMs = 20;
        // Receive buffer asked of the kernel, so that a burst waits for the
        // next read instead of being dropped (the kernel may grant less).
        int receiveBufferBytes = 8 << 20;
        // Shows the blocking overlay and answers its closer.
        std::function<std::function<void()>()> showLoading;
        // Milliseconds from any fixed point, never running back: the seconds
        // in which an address was heard. A steady clock when unset.
        std::function<qint64()> clockMs;
    };

    explicit QALUdpListen(QALNetworkController* controller = nullptr, QObject* parent = nullptr);
    QALUdpListen(Options options, QALNetworkController* controller = nullptr, QObject* parent = nullptr);
    ~QALUdpListen() override;

    // Clears the device list and listens for one window. Returns once the
    // socket listens (false when the port cannot be bound: the overlay is
    // closed and the list stays empty).
    bool startListen();
    bool isListening() const;
    // The bound port (useful when the options ask for port 0).
    quint16 localPort() const;

    // The device of a valid announcement, or nothing (with the reason in
    // `why` when given; without it the reason is logged).
    static std::optional<QALUdpData> parseUdp(const QString& text, QString* why = nullptr);
    // True when the controller already lists a device with this id and ip:
    // the two tell devices apart; the type is what the device called itself
    // last.
    bool containDevice(const QALUdpData& data) const;

    // One datagram as the socket gave it, while the window runs: the
    // reading loop's own step, without the socket.
    void takeDatagramForTesting(const QByteArray& bytes, const QHostAddress& sender);

signals:
    // The window closed (also after a failed bind).
    void finished();

private:
    class HeardCounts;
    // How an address ranks for giving way: the largest share first, then the
    // address heard least steadily (in the smallest part of the seconds since
    // it was first heard, then the fewest times this second), then the one
    // heard least recently. `lastHeard` is the datagram's number in the
    // window, so no two addresses share a key.
    struct Rank {
        int held;
        int heard;
        quint64 lastHeard;
        bool operator<(const Rank& o) const
        {
            if (held != o.held)
                return held > o.held;
            if (heard != o.heard)
                return heard < o.heard;
            return lastHeard < o.lastHeard;
        }
    };
    struct Sender {
        std::deque<QALUdpData> listed; // oldest first
        Rank rank;
    };

    void readDatagrams();
    // Counts a datagram read from `sender` and lists what it announces.
    void take(const QByteArray& bytes, const QHostAddress& sender);
    // Counts a datagram of `sender` and moves a listed sender up the ranks.
    void heard(const QHostAddress& sender);
    void handleDatagram(const QByteArray& bytes, const QHostAddress& sender);
    // Logs the first few refusals of a window; the rest are counted. `why`
    // makes the reason, only for those logged: a flood of refusals costs a
    // count each.
    template <typename Why>
    void refuse(const Why& why);
    // The listed device with this id and ip, or -1.
    int indexOf(const QALUdpData& data) const;
    // Counts a listed device in the share of `sender`; answers the share's size.
    int own(const QHostAddress& sender, const QALUdpData& data);
    // Takes a listed device out of the share that holds it.
    void disown(const QALUdpData& data);
    // A listed device announced again under another type.
    void retype(int index, const QALUdpData& data, const QHostAddress& sender);
    // The devices each of `senders` addresses may hold.
    int shareOf(int senders) const;
    // False once the sender holds its share.
    bool hasRoomFor(const QHostAddress& sender) const;
    // Unlists the oldest device of the address that ranks first to give way.
    void makeRoom();
    // Re-ranks a listed sender after its devices or hearings changed.
    void rerank(const QHostAddress& address, Sender& sender, const Rank& rank);
    void stop();

    Options m_options;
    QALNetworkController* m_controller;
    QPointer<QUdpSocket> m_socket;
    QTimer* m_timer;
    std::function<void()> m_closeLoading;
    int m_received = 0;
    int m_refused = 0;
    // Datagrams of full shares, dropped undecoded.
    int m_ignored = 0;
    // Devices listed in this window by the address that announced them; an
    // address none of whose devices is left is dropped.
    QHash<QHostAddress, Sender> m_listedBySender;
    // The listed addresses in the order they give way.
    std::map<Rank, QHostAddress> m_ranks;
    std::unique_ptr<HeardCounts> m_heardCounts;
    qint64 m_windowStartMs = 0;
    // Datagrams read in this window, and how often the last one's sender was heard.
    quint64 m_datagrams = 0;
    int m_heardNow = 0;
    // Addresses told to have filled their share, and devices that gave way.
    int m_fullShares = 0;
    int m_givenWay = 0;
};
