/*
 * Gives report tests a common ground: known settings, a temporary work directory and records made
 * on demand. SetUp() fixes logo, units and currency, so that printed texts do not depend on an
 * earlier test. v1() and v0() create a folder and a record in memory, without loading anything,
 * and the fixture owns what they return. The free functions make test pictures and boil a model
 * page down to lists that are easy to compare.
 */
#pragma once

#include "cfg/qal_config.h"
#include "devices/imager/data/qal_data_image_v1.h"
#include "devices/imager/data/v0/qal_data_image_v0.h"
#include "pdf/qal_word.h"
#include "pdf/qal_word_route.h"

#include "testsupport/temp_dir.h"

#include <QBuffer>
#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

inline QByteArray encodedPicture(int w, int h, const char* format, QRgb color = qRgb(20, 120, 200))
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(color);
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, format);
    return out;
}

// Report settings in a temporary work directory, put back afterwards.
class ReportFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Read before the next line replaces it, since TearDown() needs the old value.
        m_oldWorkDir = QALConfig::workdirPath()();
        QALConfig::workdirPath().set(dir.file("work"));
        QDir().mkpath(dir.file("work"));
        QALConfig::logoSwitch().set(false);
        QALConfig::homePageLogoPath().set(QString());
        QALConfig::logoScale().set(1.0);
        QALConfig::gasLeakageUnit().set(QALLeakQLeakRateUnitType::milliliterPerSeconds);
        QALConfig::distanceUnit().set(QALDistanceUnitType::m);
        QALConfig::gasPressureUnit().set(QALLeakQPressureUnitType::kpa);
        QALConfig::temperatureUnit().set(QALScenarioIRTempUnitType::c);
        QALConfig::currency().set(QALScenarioSceneGasCurrencyType::usd);
        QALConfig::currencyLabel().set(QStringLiteral("USD $"));
        QALConfig::exportProgress().set(0);
    }
    void TearDown() override
    {
        QALConfig::workdirPath().set(m_oldWorkDir);
        // The logo settings go back to the fixed values of SetUp(), not to what they held before
        // the test.
        QALConfig::logoSwitch().set(false);
        QALConfig::homePageLogoPath().set(QString());
        QALConfig::logoScale().set(1.0);
    }

    QALDataImageV1* v1(const QString& name, QALScenarioSceneModeType scene)
    {
        const QString folder = dir.file("records/" + name);
        QDir().mkpath(folder);
        auto r = std::make_unique<QALDataImageV1>(name, folder + ".qdat", folder, QALDataFileType::image);
        r->scenarioMode.set(scene);
        r->showName.set(name + "-show");
        r->dateTime.set(QStringLiteral("2024-03-15 10:20:30"));
        r->assertName.set("asset " + name);
        r->assertId.set("id-" + name);
        m_v1.push_back(std::move(r));
        // The pointer stays good until the fixture is destroyed: a growing vector moves the
        // unique_ptrs, not the records.
        return m_v1.back().get();
    }

    QALDataImageV0* v0(const QString& name, QALScenarioSceneModeType scene, QALDataFileType type = QALDataFileType::image)
    {
        const QString folder = dir.file("v0/" + name);
        QDir().mkpath(folder);
        auto r = std::make_unique<QALDataImageV0>(name, folder, folder, QALDeviceType::firstGeneration, type);
        r->scenarioMode.set(scene);
        r->showName.set(name);
        r->faultSite.set("site " + name);
        m_v0.push_back(std::move(r));
        return m_v0.back().get();
    }

    // Declared before the record vectors, so it is destroyed after them and the folders outlive
    // the records.
    testsupport::TempDir dir;

private:
    QString m_oldWorkDir;
    std::vector<std::unique_ptr<QALDataImageV1>> m_v1;
    std::vector<std::unique_ptr<QALDataImageV0>> m_v0;
};

inline QStringList keysOf(const TemplatePageList& page)
{
    QStringList out;
    for (const Text& t : page.text)
        out << t.key;
    return out;
}

inline QStringList imageKeys(const TemplatePageList& page)
{
    // Only the file name is kept, as the directory changes from run to run: key "a" with path
    // /tmp/x/b.png gives "a=b.png".
    QStringList out;
    for (const Image& i : page.image)
        out << i.key + "=" + QFileInfo(i.path).fileName();
    return out;
}
