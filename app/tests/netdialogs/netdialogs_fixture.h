/*
 * Gives tests of the network dialogs a visible window, a fake device to talk to and temporary
 * folders. SetUp changes settings shared by the whole process, namely the animations, the overlay
 * host, the base folder and the download folder, and TearDown sets them back so that the next test
 * starts fresh. The helpers build HTTP devices aimed at the fake, run pending events and read the
 * toasts shown.
 */
#pragma once

#include "cfg/qal_config.h"
#include "network_device/qal_http_device.h"
#include "network_device/qal_network_controller.h"
#include "utils/custom_toast/qal_overlay.h"
#include "utils/custom_toast/qal_toast_util.h"
#include "utils/qal_constant.h"
#include "utils/theme/qal_theme.h"
#include "utils/widget/qal_text.h"

#include "testsupport/fake_device.h"
#include "testsupport/qt_wait.h"
#include "testsupport/temp_dir.h"

#include <QApplication>
#include <QMainWindow>
#include <QTest>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

// A shown window under the overlay layer, animations off, a fake device on
// loopback that the controller's current device points at, and the
// download folder and the program's own folders in a temporary folder.
class NetDialogsTest : public ::testing::Test {
public:
    void SetUp() override
    {
        QALAnimations::setEnabled(false);
        window.resize(1280, 800);
        window.show();
        QALOverlay::setHost(&window);
        setTarvikBaseDirPath(dir.file("tarvik"));
        downloads = dir.file("downloads");
        QDir().mkpath(downloads);
        QALConfig::networkLocalPath().set(downloads);
        ASSERT_TRUE(fake.start());
        controller.currentDevice.set(QALUdpData{"SN1", "QAL7300", "127.0.0.1"});
    }
    void TearDown() override
    {
        for (const QString& key : {QStringLiteral("QALDownPhotoDialog"), QStringLiteral("QALImportDataFromNetwork"),
                                   QStringLiteral("QALErrorListMsg"), QStringLiteral("QALDateTimeRangePicker"),
                                   QALToastUtil::toastGroupKey, QALToastUtil::loadingGroupKey})
            QALOverlay::removeGroup(key, false);
        // Deletes what the removed groups left for later while the window is still the overlay
        // host; the host is cleared after that.
        flush();
        QALOverlay::setHost(nullptr);
        QALConfig::networkLocalPath().set(QString());
        setTarvikBaseDirPath({});
        QALAnimations::setEnabled(true);
    }

    static void flush()
    {
        // processEvents alone leaves deleteLater objects alive when no event loop is running, so
        // their events are sent explicitly. Deleting an object can post new events, hence several
        // rounds.
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    static bool waitFor(const std::function<bool()>& ready, testsupport::WaitBound bound = testsupport::buildBound())
    {
        return testsupport::waitFor(ready, bound);
    }

    QALHttpDevice::Options httpOptions() const
    {
        QALHttpDevice::Options o;
        // The port is read from the fake on each call, so the fake must already be started, as
        // SetUp does.
        o.port = fake.port();
        o.login = {1000ms, 1000ms, 1000ms};
        o.album = {1000ms, 1000ms, 1000ms};
        o.thumbnail = {1000ms, 1000ms, 1000ms};
        o.download = {1000ms, 1000ms, 2000ms};
        return o;
    }
    std::shared_ptr<QALHttpDevice> httpDevice(bool loggedIn = true)
    {
        // The last owner may let go inside one of the device's own callbacks, so the deleter
        // postpones the deletion. The object goes away once events run, for example in flush.
        auto d = std::shared_ptr<QALHttpDevice>(new QALHttpDevice(httpOptions(), &controller),
                                                [](QALHttpDevice* p) { p->deleteLater(); });
        d->_initHttpClient();
        // Copies the fake's user id instead of sending a login request; pass false to test the
        // login itself.
        if (loggedIn)
            d->userId = fake.userId;
        return d;
    }

    // The texts of the toasts on the layer, oldest first.
    static QStringList toasts()
    {
        QStringList out;
        for (QWidget* t : QALOverlay::groupContents(QALToastUtil::toastGroupKey))
            for (QALText* text : t->findChildren<QALText*>())
                out << text->sourceText();
        return out;
    }

    static QByteArray bytes(int size, char seed = 'A')
    {
        QByteArray b(size, Qt::Uninitialized);
        for (int i = 0; i < size; ++i)
            b[i] = char(seed + i % 26);
        return b;
    }

    testsupport::TempDir dir;
    QString downloads;
    QMainWindow window;
    testsupport::FakeDevice fake;
    // Declared last and so destroyed first, while the fake device, the window and the folder still
    // exist.
    QALNetworkController controller;
};
