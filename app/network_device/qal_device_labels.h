#pragma once

#include "app/app_export.h"
#include "network_device/qal_udp_data.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <unordered_map>

// The texts the device chooser shows: each device's label, and where two
// devices read alike, the address of each beside its label, so that a user
// can tell which one a connection goes to. Two devices read alike when
// their ids, or their whole labels, look the same to the eye (the same text,
// or letters of other scripts that pass for one another); a device's type
// alone does not tell it apart.
class APP_EXPORT QALDeviceLabels {
public:
    // One text per device, in the list's order.
    QStringList texts(const QList<QALUdpData>& devices);

    static QString withAddress(const QALUdpData& device);
    // The form of `text` that letters which look the same share (the
    // confusables' skeleton); the text itself when it cannot be made.
    static QString skeleton(const QString& text);

private:
    const QString& skeletonOf(const QString& text);

    // What a device's text is made of, kept for the devices seen lately: a
    // list of 1,024 devices is shown again at each change, and few of them
    // change, so a refresh looks them up without making a text.
    struct Entry {
        QString label;
        QString idSkeleton;
        QString labelSkeleton;
    };
    struct DeviceHash {
        size_t operator()(const QALUdpData& d) const noexcept;
    };
    const Entry& entryOf(const QALUdpData& device);

    QHash<QString, QString> m_skeletons;
    std::unordered_map<QALUdpData, Entry, DeviceHash> m_entries;
};
