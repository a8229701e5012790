#include "slow_decodes.h"
#include "cfg/qal_config.h"
#include "pages/workpage/report/page/qal_report_home_page.h"
#include "utils/custom_toast/qal_overlay.h"
#include "utils/custom_toast/qal_toast_util.h"
#include "utils/dialogs/qal_file_dialogs.h"
#include "utils/picture/qal_picture_reader.h"
#include "utils/qal_service_locator.h"
#include "utils/qal_tr.h"

#include "testsupport/qt_wait.h"
#include "testsupport/temp_dir.h"

#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <QMainWindow>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>

namespace {

// A logo picked while the picker's first pick is still copied and decoded,
// the second one queued behind it.
constexpr testsupport::WaitBound kLogoPickBound = testsupport::buildBound().times(2);

struct PickedFiles : IQALFileDialogs {
    QStringList files;
    int opens = 0;
    QStringList openFiles(QWidget*, const QStringList&, bool, const QString&) override
    {
        ++opens;
        return files;
    }
    QString existingDirectory(QWidget*) override { return {}; }
    QString saveFile(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    bool confirmOverwrite(QWidget*, const QString&) override { return false; }
};

constexpr int kSlowDecodeMs = 1500;

} // namespace

// The cover logo picked from a picture that is slow to decode, then named by
// a project file (readable, then not): the check, the copy and the preview
// run off the window's thread, the box shows its placeholder meanwhile, and a
// refused picture is told in the box (picked: by the toast, the logo kept).
TEST(OffThreadPictures, TheCoverLogoNeverHoldsTheWindow)
{
    QStandardPaths::setTestModeEnabled(true);
    testsupport::TempDir dir;
    const QString slowPng = dir.file("logo.png");
    QImage logo(300, 120, QImage::Format_RGB32);
    logo.fill(QColor(0x20, 0x60, 0xC0));
    ASSERT_TRUE(logo.save(slowPng));
    const QString other = dir.file("other.jpg");
    ASSERT_TRUE(logo.save(other, "JPG"));
    const QString hostile = dir.file("hostile.png");
    ASSERT_TRUE(testsupport::writeFile(hostile, QByteArray(4096, 'x')));

    QMainWindow window;
    window.resize(1200, 800);
    window.show();
    QALToastUtil::setHost(&window);
    auto dialogs = std::make_shared<PickedFiles>();
    QALServices::put<IQALFileDialogs>(dialogs);
    QALConfig::logoSwitch().set(true);
    QALConfig::homePageLogoPath().set(QString());
    auto page = std::make_unique<QALReportHomePage>();
    page->resize(800, 1200);
    _LogoHoverWrapper* box = page->logoBox();
    ASSERT_TRUE(box->logoShown()) << "the program's own logo";

    // The picker's overlay and the toast built once before the watch: their
    // first showing loads fonts, which is not what is watched here.
    dialogs->files = QStringList{hostile};
    box->_pickLogo();
    ASSERT_TRUE(testsupport::waitFor([&] { return dialogs->opens == 1; }));
    ASSERT_TRUE(testsupport::waitFor([] { return QALOverlay::groupSize(QALToastUtil::toastGroupKey) > 0; }))
        << "the refusal was never told";
    QCoreApplication::processEvents(); // and painted

    SlowDecodes slow(kSlowDecodeMs);
    slow.watchTheWindow();

    // Picked: the picker's work ends when the copy is taken.
    dialogs->files = QStringList{slowPng};
    ASSERT_TRUE(testsupport::waitFor([&] {
        if (dialogs->opens < 2)
            box->_pickLogo();
        return dialogs->opens == 2;
    })) << "the picker is still busy";
    ASSERT_TRUE(testsupport::waitFor([&] {
        return QALConfig::homePageLogoPath().get().startsWith(_LogoHoverWrapper::logoStoreDir()) && box->logoShown();
    }, kLogoPickBound));
    const QString picked = QALConfig::homePageLogoPath().get();

    // A picked picture that cannot be read is refused; the logo stays and the
    // picker takes the next pick.
    dialogs->files = QStringList{hostile};
    ASSERT_TRUE(testsupport::waitFor([&] {
        if (dialogs->opens < 3)
            box->_pickLogo();
        return dialogs->opens == 3;
    })) << "the picker is still busy";
    dialogs->files = QStringList{other};
    // The refusal's check ends off the window's thread; the picker is free after it.
    ASSERT_TRUE(testsupport::waitFor([&] {
        if (dialogs->opens < 4)
            box->_pickLogo();
        return dialogs->opens == 4;
    }, kLogoPickBound)) << "the picker is still busy";
    ASSERT_TRUE(testsupport::waitFor([&] { return QALConfig::homePageLogoPath().get() != picked && box->logoShown(); },
                                     kLogoPickBound));

    // Named by a project file: placeholder first, then the logo or its refusal.
    for (const QString& named : {slowPng, hostile}) {
        bool pendingAtFirst = false;
        QTimer::singleShot(0, [&] {
            QALConfig::homePageLogoPath().set(named);
            pendingAtFirst = box->logoPending();
        });
        ASSERT_TRUE(testsupport::waitFor([&] { return QALConfig::homePageLogoPath().get() == named && !box->logoPending(); },
                                         kLogoPickBound));
        EXPECT_TRUE(pendingAtFirst);
        EXPECT_EQ(box->logoShown(), named == slowPng);
        EXPECT_EQ(box->logoRefused(), named == hostile);
    }
    const QList<QLabel*> labels = box->findChildren<QLabel*>();
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(),
                            [](const QLabel* l) { return l->text() == qalTr(QStringLiteral("图片缺失")); }))
        << "the refusal is told in the box";

    EXPECT_EQ(slow.onWindowsThread(), 0) << "a picture was decoded on the window's thread";
    EXPECT_EQ(slow.waitedOutByTheWindow(), 0) << "the window's thread waited for a decode";
    page.reset();
    QALServices::resetForTesting();
    QALToastUtil::setHost(nullptr);
    QALConfig::homePageLogoPath().set(QString());
}
