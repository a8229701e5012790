#include "network_device/qal_device_labels.h"

#include <gtest/gtest.h>

// Which entries of the device chooser read alike, and so show their
// addresses: the same id or the same label, to the eye.
TEST(DeviceLabels, EntriesThatReadAlikeShowTheirAddresses)
{
    const QString greekO(QChar(0x039F));
    const QString cyrillicC(QChar(0x0421));
    struct Case {
        const char* what;
        QList<QALUdpData> devices;
        QStringList shown;
    };
    const QList<Case> cases{
        {"unlike", {{"SN1", "QAL7300", "10.0.0.1"}, {"SN2", "QAL7300", "10.0.0.1"}}, {"QAL7300-SN1", "QAL7300-SN2"}},
        {"one label, two addresses, beside another",
         {{"SN1", "QAL7300", "10.0.0.1"}, {"SN2", "QAL7300", "10.0.0.1"}, {"SN1", "QAL7300", "10.0.0.2"}},
         {"QAL7300-SN1 (10.0.0.1)", "QAL7300-SN2", "QAL7300-SN1 (10.0.0.2)"}},
        {"one id, two types", {{"SN1", "QAL7300", "10.0.0.1"}, {"SN1", "QAL7301", "10.0.0.2"}},
         {"QAL7300-SN1 (10.0.0.1)", "QAL7301-SN1 (10.0.0.2)"}},
        {"a look-alike type", {{"SN1", "Cam", "10.0.0.1"}, {"SN1", cyrillicC + "am", "10.0.0.2"}},
         {"Cam-SN1 (10.0.0.1)", cyrillicC + "am-SN1 (10.0.0.2)"}},
        {"a look-alike id", {{"SNO1", "QAL7300", "10.0.0.1"}, {"SN" + greekO + "1", "QAL7300", "10.0.0.2"}},
         {"QAL7300-SNO1 (10.0.0.1)", "QAL7300-SN" + greekO + "1 (10.0.0.2)"}},
        {"two ids, one label", {{"C", "A-B", "10.0.0.1"}, {"B-C", "A", "10.0.0.2"}},
         {"A-B-C (10.0.0.1)", "A-B-C (10.0.0.2)"}},
        {"letter case is seen", {{"sn1", "QAL7300", "10.0.0.1"}, {"SN1", "QAL7300", "10.0.0.2"}},
         {"QAL7300-sn1", "QAL7300-SN1"}},
    };
    QALDeviceLabels labels; // one for all: what it keeps between lists must not leak into the next
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(labels.texts(c.devices), c.shown);
    }
}
