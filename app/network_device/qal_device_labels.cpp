#include "network_device/qal_device_labels.h"

#include <unicode/uspoof.h>

#include <algorithm>
#include <memory>
#include <numeric>
#include <utility>
#include <vector>

namespace {

// More than the list's texts and devices; past it a cache starts again.
constexpr int kCachedSkeletons = 8192;

struct SpoofCloser {
    void operator()(USpoofChecker* checker) const { uspoof_close(checker); }
};

const USpoofChecker* spoofChecker()
{
    // Made once; ICU allows a configured checker's use from any thread.
    static const std::unique_ptr<USpoofChecker, SpoofCloser> checker([] {
        UErrorCode status = U_ZERO_ERROR;
        USpoofChecker* made = uspoof_open(&status);
        if (U_FAILURE(status)) {
            uspoof_close(made);
            return static_cast<USpoofChecker*>(nullptr);
        }
        return made;
    }());
    return checker.get();
}

} // namespace

QString QALDeviceLabels::withAddress(const QALUdpData& device)
{
    return device.label() + QStringLiteral(" (") + device.ip + QLatin1Char(')');
}

QString QALDeviceLabels::skeleton(const QString& text)
{
    const USpoofChecker* checker = spoofChecker();
    if (!checker || text.isEmpty())
        return text;
    const auto* source = reinterpret_cast<const UChar*>(text.utf16());
    // A skeleton is seldom longer than its text; a longer one is asked again
    // at its own length.
    QString out(text.size() * 2 + 8, Qt::Uninitialized);
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = uspoof_getSkeleton(checker, 0, source, int32_t(text.size()),
                                        reinterpret_cast<UChar*>(out.data()), int32_t(out.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        out.resize(length);
        status = U_ZERO_ERROR;
        length = uspoof_getSkeleton(checker, 0, source, int32_t(text.size()), reinterpret_cast<UChar*>(out.data()),
                                    int32_t(out.size()), &status);
    }
    if (U_FAILURE(status))
        return text;
    out.truncate(length);
    return out;
}

const QString& QALDeviceLabels::skeletonOf(const QString& text)
{
    auto it = m_skeletons.find(text);
    if (it == m_skeletons.end()) {
        if (m_skeletons.size() >= kCachedSkeletons)
            m_skeletons.clear();
        it = m_skeletons.insert(text, skeleton(text));
    }
    return *it;
}

size_t QALDeviceLabels::DeviceHash::operator()(const QALUdpData& d) const noexcept
{
    return qHash(d.deviceId, qHash(d.deviceType, qHash(d.ip)));
}

const QALDeviceLabels::Entry& QALDeviceLabels::entryOf(const QALUdpData& device)
{
    auto it = m_entries.find(device);
    if (it == m_entries.end()) {
        Entry e;
        e.label = device.label();
        e.idSkeleton = skeletonOf(device.deviceId);
        e.labelSkeleton = skeletonOf(e.label);
        it = m_entries.emplace(device, std::move(e)).first;
    }
    return it->second;
}

QStringList QALDeviceLabels::texts(const QList<QALUdpData>& devices)
{
    // Room for the whole list, so that none of its entries goes while it is
    // read (an unordered map's entries stay where they are as it grows).
    if (m_entries.size() + size_t(devices.size()) > size_t(kCachedSkeletons))
        m_entries.clear();
    std::vector<const Entry*> entries;
    entries.reserve(size_t(devices.size()));
    for (const QALUdpData& d : devices)
        entries.push_back(&entryOf(d));

    // Ids and labels apart: "A-B" "C" and "A" "B-C" make one label of two
    // ids. Alike ones are found side by side in sorted order, which makes no
    // text and no node per device.
    std::vector<bool> alike(entries.size(), false);
    std::vector<int> order(entries.size());
    for (QString Entry::*key : {&Entry::idSkeleton, &Entry::labelSkeleton}) {
        std::iota(order.begin(), order.end(), 0);
        std::sort(order.begin(), order.end(),
                  [&](int a, int b) { return entries[size_t(a)]->*key < entries[size_t(b)]->*key; });
        for (size_t i = 1; i < order.size(); ++i) {
            if (entries[size_t(order[i])]->*key == entries[size_t(order[i - 1])]->*key) {
                alike[size_t(order[i])] = true;
                alike[size_t(order[i - 1])] = true;
            }
        }
    }
    QStringList out;
    out.reserve(devices.size());
    for (size_t i = 0; i < entries.size(); ++i)
        out.append(alike[i] ? withAddress(devices[int(i)]) : entries[i]->label);
    return out;
}
