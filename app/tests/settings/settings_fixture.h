/*
 * Runs settings tests against a small working program: known settings, two record controllers over
 * a temporary directory, and a shown window that hosts the overlays. SetUp registers the dialogs
 * and controllers as services, so code that looks them up there gets the test's own objects, and
 * TearDown takes them away again. Tests put records straight into the controllers' maps, drive
 * widgets with simulated clicks and keys, and read the outcome from the overlay groups. Dialog
 * answers have to be set before the action that asks for them.
 */
#pragma once

#include "cfg/qal_config.h"
#include "data/qal_data_controller.h"
#include "data/qal_data_controller_v0.h"
#include "devices/imager/data/qal_data_image_v1.h"
#include "devices/imager/data/v0/qal_data_image_v0.h"
#include "pages/homepage/setting/qal_user_setting_state.h"
#include "utils/custom_toast/qal_overlay.h"
#include "utils/custom_toast/qal_toast_util.h"
#include "utils/dialogs/qal_file_dialogs.h"
#include "utils/qal_constant.h"
#include "utils/qal_language_type.h"
#include "utils/qal_service_locator.h"
#include "utils/theme/qal_theme.h"
#include "utils/widget/qal_input_box.h"
#include "utils/widget/qal_select_scroll_box.h"
#include "utils/widget/qal_text.h"

#include "testsupport/temp_dir.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMainWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <utility>

// Answers without opening a window. Each next... value serves one call: std::exchange hands it out
// and leaves it empty, so a second dialog without a new answer gets an empty result.
struct FakeFolderDialogs : IQALFileDialogs {
    QString nextDirectory;
    // Counts folder requests, including those answered with an empty path.
    int asked = 0;
    // The save dialog answers with nextSave and keeps the titles it showed.
    QString nextSave;
    QStringList saveTitles;
    // The open dialog answers with nextOpen and keeps the titles it showed.
    QString nextOpen;
    QStringList openTitles;
    // The names the save dialog proposed.
    QStringList saveProposals;
    QStringList openFiles(QWidget*, const QStringList&, bool, const QString& title) override
    {
        openTitles << title;
        const QString chosen = std::exchange(nextOpen, {});
        // An empty answer becomes an empty list, not a list holding one empty path.
        return chosen.isEmpty() ? QStringList{} : QStringList{chosen};
    }
    QString existingDirectory(QWidget*) override
    {
        ++asked;
        return std::exchange(nextDirectory, {});
    }
    QString saveFile(QWidget*, const QString& title, const QString& proposed, const QString&) override
    {
        saveTitles << title;
        saveProposals << proposed;
        return std::exchange(nextSave, {});
    }
    bool confirmOverwrite(QWidget*, const QString&) override { return true; }
};

// Settings at their defaults, both controllers registered over an owned work
// directory, a shown window for the overlay layer, animations off.
class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QALServices::resetForTesting();
        QALAnimations::setEnabled(false);
        window.resize(1280, 800);
        window.show();
        QALOverlay::setHost(&window);
        dialogs = std::make_shared<FakeFolderDialogs>();
        QALServices::put<IQALFileDialogs>(dialogs);

        // A failure here leaves SetUp before the controllers exist. TearDown still runs, and its
        // resets accept null pointers.
        ASSERT_TRUE(createOwnedDirectory(work()));
        // The settings are reached through static accessors and outlive a test, so values an
        // earlier test changed are overwritten here, before the controllers are created and
        // configured.
        QALConfig::workdirPath().set(work());
        QALConfig::language().set(QALLanguageType::chineseSimplified);
        QALConfig::logoSwitch().set(false);
        QALConfig::pageHeader().set(QString());
        QALConfig::pageFooter().set(QString());
        QALConfig::currency().set(QALScenarioSceneGasCurrencyType::rmb);
        QALConfig::currencyList().set(qalDefaultCurrencyRates());
        QALConfig::currencyLabel().set(QStringLiteral("CNY ¥"));
        QALConfig::distanceUnit().set(QALDistanceUnitType::m);
        QALConfig::gasPressureUnit().set(QALLeakQPressureUnitType::kpa);
        QALConfig::gasLeakageUnit().set(QALLeakQLeakRateUnitType::milliliterPerSeconds);
        QALConfig::temperatureUnit().set(QALScenarioIRTempUnitType::c);
        QALConfig::gasType().set(QALScenarioSceneGasType::air);
        QALConfig::gasConfigList().set(QALGasConfig::defaults());
        QALConfig::gasCo2Coefficient().set(0.6);
        QALConfig::workHour().set(8760);
        QALConfig::gasWorkingHoursUnit().set(QALScenarioSceneGasWorkingHoursUnitType::year);
        QALConfig::gasSpecificPowerUnit().set(QALScenarioSceneGasSpecificPowerUnitType::min);
        QALConfig::analysisType().set(QALAnalysisType::v1);

        v1 = std::make_shared<QALDataController>();
        v1->initConfig();
        QALServices::put(v1);
        v0 = std::make_shared<QALDataControllerV0>();
        v0->initConfig();
        QALServices::put(v0);
    }
    void TearDown() override
    {
        QALOverlay::removeGroup(QALToastUtil::smallConfirmGroupKey, false);
        QALOverlay::removeGroup(QALToastUtil::toastGroupKey, false);
        QALOverlay::removeGroup(QStringLiteral("settingDialog"), false);
        // Runs the deletions the removed overlays may have queued, before the window's remaining
        // children are deleted by hand.
        flush();
        // Direct children only: deleting a parent deletes its descendants, so a recursive list
        // would come to hold dangling pointers.
        for (QWidget* w : window.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            delete w;
        // The controllers are released after the widgets, which may still refer to their records.
        v0.reset();
        v1.reset();
        QALServices::resetForTesting();
        QALOverlay::setHost(nullptr);
        QALAnimations::setEnabled(true);
        // Later tests must not inherit the path of a temporary directory that goes away with this
        // fixture.
        QALConfig::workdirPath().set(QString());
        QALConfig::language().set(QALLanguageType::chineseSimplified);
        QALConfig::analysisType().set(QALAnalysisType::v1);
    }

    QString work() const { return dir.file(QStringLiteral("work")); }

    // A second-generation record in the workspace with the settings' units,
    // so that writing the settings again changes none of its fields.
    std::shared_ptr<QALDataImageV1> addV1(const QString& key, QALScenarioSceneGasType gas)
    {
        // Loaded, so that its edit watchers run as in the program.
        testsupport::writeFile(dir.file(key + "/info.json"),
                               QStringLiteral(R"({"fileName":"%1","showName":"%1","scenarioMode":2})").arg(key).toUtf8());
        // The info file has to exist before loadInfo() reads it; the fields set below then replace
        // what was loaded.
        auto r = std::make_shared<QALDataImageV1>(key, dir.file(key + ".qdat"), dir.file(key), QALDataFileType::image);
        EXPECT_TRUE(r->loadInfo());
        r->scenarioMode.set(QALScenarioSceneModeType::gas);
        r->showName.set(key);
        r->currency.set(QALConfig::currency().get());
        r->currencyList.set(QALConfig::currencyList().get());
        r->gasType.set(gas);
        // Takes the gas type's defaults, not the settings' current list. SetUp puts the defaults
        // there too, so add the record before changing that list if the two are to agree.
        const QALGasConfig c = QALGasConfig::defaultFor(gas);
        r->gasSpecificPower.set(c.gasSpecificPower);
        r->gasEnergyCost.set(c.gasEnergyCost);
        r->gasCo2Coefficient.set(c.gasCo2Coefficient);
        r->gasPrice.set(c.gasPrice);
        r->gasWorkingHours.set(QALConfig::workHour().get());
        // Cleared after the field edits and again after refresh(), so the test starts with an
        // unmodified record whatever either step marked.
        r->isModified = false;
        QALDataList::setKeyOf(*r, key);
        v1->newDataMap.insert(key, r);
        v1->refresh();
        r->isModified = false;
        return r;
    }
    std::shared_ptr<QALDataImageV0> addV0(const QString& key, QALScenarioSceneModeType scene)
    {
        // Unlike addV1, this writes no files and loads nothing: the paths are only names under the
        // temporary directory.
        auto r = std::make_shared<QALDataImageV0>(key, dir.file(key), dir.file(key), QALDeviceType::firstGeneration,
                                                  QALDataFileType::image);
        r->scenarioMode.set(scene);
        r->showName.set(key);
        QALDataList::setKeyOf(*r, key);
        v0->newDataMap.insert(key, r);
        v0->refresh();
        r->isModified = false;
        return r;
    }

    static void flush()
    {
        QCoreApplication::processEvents();
        // processEvents() alone does not carry out deleteLater() when no event loop is running, so
        // those events are sent explicitly, for all objects.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    static void click(QWidget* w)
    {
        // The assertion returns from this helper only; the calling test goes on, marked as failed.
        ASSERT_NE(w, nullptr);
        QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, w->rect().center());
        flush();
    }
    // Chooses item `index` of a select box through its pop-up.
    static void pick(QALSelectScrollBox* box, int index)
    {
        ASSERT_NE(box, nullptr);
        box->openPopup();
        // The list is fetched after openPopup(); the cast gives null for a missing pop-up or one
        // of another type.
        auto* list = qobject_cast<QALSelectListPopup*>(box->popup());
        ASSERT_NE(list, nullptr);
        click(list->row(index));
    }
    // Types `text` over a field's text and presses Enter.
    static void enter(QALInputBox* box, const QString& text)
    {
        ASSERT_NE(box, nullptr);
        // setText() does not emit textEdited; the Return key press is what stands for the user's
        // confirmation.
        box->lineEdit()->setText(text);
        QTest::keyClick(box->lineEdit(), Qt::Key_Return);
        flush();
    }
    static QStringList toasts()
    {
        QStringList out;
        for (QWidget* t : QALOverlay::groupContents(QALToastUtil::toastGroupKey))
            for (QALText* text : t->findChildren<QALText*>())
                out << text->sourceText();
        return out;
    }
    static QWidget* questionButton(const char* name)
    {
        const auto dialogs = QALOverlay::groupContents(QALToastUtil::smallConfirmGroupKey);
        // Looks in the group's last question only. Null means either no open question or no child
        // of that object name, and click() reports both as a failure.
        return dialogs.isEmpty() ? nullptr : dialogs.last()->findChild<QWidget*>(name);
    }
    static QStringList questionTexts()
    {
        QStringList out;
        // Collects from every open question, so texts of several are joined in one list.
        for (QWidget* d : QALOverlay::groupContents(QALToastUtil::smallConfirmGroupKey))
            for (QALText* text : d->findChildren<QALText*>())
                out << text->sourceText();
        return out;
    }

    // Declared first and so destroyed last: the directory outlives the window and the controllers
    // that use it.
    testsupport::TempDir dir;
    QMainWindow window;
    std::shared_ptr<FakeFolderDialogs> dialogs;
    std::shared_ptr<QALDataController> v1;
    std::shared_ptr<QALDataControllerV0> v0;
};
