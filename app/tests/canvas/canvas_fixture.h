/*
 * Gives canvas tests a visible host window for overlays and clears the page settings before each
 * test, so that values from an earlier test do not leak in.
 */
#pragma once

#include "../datacentre/dc_fixture.h"

#include "utils/custom_toast/qal_overlay.h"
#include "utils/custom_toast/qal_toast_util.h"
#include "utils/widget/qal_text.h"

#include <QApplication>
#include <QWidget>

#include <memory>

// Both controllers (see DataCentreTest) and a window that hosts the pop-ups.
class CanvasTest : public DataCentreTest {
protected:
    void SetUp() override
    {
        DataCentreTest::SetUp();
        host = std::make_unique<QWidget>();
        host->resize(1400, 900);
        host->show();
        QALToastUtil::setHost(host.get());
        QALConfig::pageHeader().set({});
        QALConfig::pageFooter().set({});
        QALConfig::logoSwitch().set(false);
        QALConfig::reportTitle().set({});
    }
    void TearDown() override
    {
        // Pop-ups go while their host window still exists; the host is then unregistered before it
        // is destroyed, so the toast code keeps no dangling pointer.
        for (const QString& key : {QALToastUtil::toastGroupKey, QALToastUtil::loadingGroupKey,
                                   QALToastUtil::largeGroupKey})
            QALOverlay::removeGroup(key, false);
        QALToastUtil::setHost(nullptr);
        host.reset();
        DataCentreTest::TearDown();
    }

    // The texts of the toasts on screen.
    static QStringList toastTexts()
    {
        QStringList texts;
        // A toast without a text widget adds nothing, so the list can be shorter than the group.
        for (QWidget* toast : QALOverlay::groupContents(QALToastUtil::toastGroupKey))
            if (auto* text = toast->findChild<QALText*>())
                texts << text->text();
        return texts;
    }

    std::unique_ptr<QWidget> host;
};
