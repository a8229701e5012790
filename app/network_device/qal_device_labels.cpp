#include "network_device/qal_device_labels.h"

#include <unicode/uspoof.h>

#include <memory>

namespace {

// More than the list's texts; past it the cache starts again.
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

QStringList QALDeviceLabels::texts(const QList<QALUdpData>& devices)
{
    // Ids and labels apart: "A-B" "C" and "A" "B-C" make one label of two ids.
    QHash<QString, int> ids;
    QHash<QString, int> labels;
    QStringList out;
    out.reserve(devices.size());
    for (const QALUdpData& d : devices) {
        out.append(d.label());
        ++ids[skeletonOf(d.deviceId)];
        ++labels[skeletonOf(out.last())];
    }
    for (int i = 0; i < devices.size(); ++i) {
        const QALUdpData& d = devices[i];
        if (ids.value(skeletonOf(d.deviceId)) > 1 || labels.value(skeletonOf(out[i])) > 1)
            out[i] = withAddress(d);
    }
    return out;
}
