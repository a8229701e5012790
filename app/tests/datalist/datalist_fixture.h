/*
 * Drives data list widgets as a user would, with clicks, hovers, drops and answered questions, and
 * reads back what they show. SetUp installs scripted file dialogs and makes a shown main window
 * the host of the overlay layer, where questions, error lists and toasts are looked up by group
 * key. A test puts its widget in with show, acts on it, and calls flush so that queued events and
 * deferred deletions are done before it looks. Animations and the double-click interval are
 * settings of the whole application, so TearDown restores them.
 */
#pragma once

#include "../datacentre/dc_fixture.h"

#include "pages/workpage/import/qal_datalist_thumbnail_cache.h"
#include "utils/custom_toast/qal_overlay.h"
#include "utils/custom_toast/qal_toast_util.h"
#include "utils/dialogs/qal_file_dialogs.h"
#include "utils/modal_window/qal_error_list_msg_widget.h"
#include "utils/theme/qal_theme.h"
#include "utils/widget/qal_text.h"

#include "samplegen/sample_gen.h"

#include <QApplication>
#include <QMainWindow>
#include <QMimeData>
#include <QTableWidget>
#include <QTest>
#include <QUrl>

// File dialogs answered by the test.
struct FakeDialogs : IQALFileDialogs {
    // Answers for the next dialog only. Left empty, the dialog behaves as if the user had
    // cancelled it.
    QStringList nextOpen;
    QString nextDirectory;
    // Counts file and folder dialogs together, so a test can also show that none was opened.
    int opened = 0;
    QStringList openFiles(QWidget*, const QStringList&, bool, const QString&) override
    {
        ++opened;
        // Hands the answer out once: a second dialog gets an empty list unless the test sets a new
        // one.
        return std::exchange(nextOpen, {});
    }
    QString existingDirectory(QWidget*) override
    {
        ++opened;
        return std::exchange(nextDirectory, {});
    }
    // An empty path stands for a cancelled save, and the call is not counted.
    QString saveFile(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    bool confirmOverwrite(QWidget*, const QString&) override { return true; }
};

// Both controllers, a shown main window that hosts the overlay layer,
// animations off and quick double clicks.
class DataListTest : public DataCentreTest {
protected:
    void SetUp() override
    {
        DataCentreTest::SetUp();
        QALAnimations::setEnabled(false);
        m_doubleClick = QApplication::doubleClickInterval();
        // A single click that waits to see whether a second one follows is settled after 40 ms.
        QApplication::setDoubleClickInterval(40);
        dialogs = std::make_shared<FakeDialogs>();
        QALServices::put<IQALFileDialogs>(dialogs);
        window = std::make_unique<QMainWindow>();
        window->resize(1280, 800);
        window->show();
        QALOverlay::setHost(window.get());
    }
    void TearDown() override
    {
        // Closes what a test left open while the window that hosts it still exists; the flush
        // below then carries out the deferred deletions.
        for (const char* key : {"smallConfirmCancelWidget", "QALErrorListMsg", "QALDataInputSelectDialog",
                                "QALDateTimeRangePicker"})
            QALOverlay::removeGroup(key, false);
        flush();
        window.reset();
        QALOverlay::setHost(nullptr);
        QApplication::setDoubleClickInterval(m_doubleClick);
        QALAnimations::setEnabled(true);
        // Keeps one test's thumbnails from being found by the next.
        QALThumbnailCache::clear();
        DataCentreTest::TearDown();
    }

    // `w` as the window's content.
    template <class W>
    W* show(W* w)
    {
        // The window takes ownership and deletes the widget it held before, so pointers from an
        // earlier show must not be used after this.
        window->setCentralWidget(w);
        flush();
        return w;
    }

    static void flush()
    {
        QCoreApplication::processEvents();
        // Deferred deletions are sent explicitly, because processEvents does not carry them out
        // when called outside a running event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    static void click(QWidget* w, QPoint at = QPoint(-1, -1))
    {
        ASSERT_NE(w, nullptr);
        // A negative x, the default, means the middle of the widget.
        QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, at.x() < 0 ? w->rect().center() : at);
    }
    static void hover(QWidget* w, bool on)
    {
        // Sent straight to the widget, so the real mouse pointer does not have to move.
        QEvent e(on ? QEvent::Enter : QEvent::Leave);
        QApplication::sendEvent(w, &e);
    }
    // Answers the newest small question.
    static void answer(const char* button)
    {
        const auto dialogs = QALOverlay::groupContents(QALToastUtil::smallConfirmGroupKey);
        ASSERT_FALSE(dialogs.isEmpty()) << button;
        // A button name that is not found gives null, which click reports as a failure.
        click(dialogs.last()->findChild<QWidget*>(button));
        flush();
    }
    static int questions() { return QALOverlay::groupSize(QALToastUtil::smallConfirmGroupKey); }
    // The texts of the questions open now.
    static QStringList questionTexts()
    {
        // Every text of each question is listed, so one question may give several entries.
        QStringList texts;
        for (QWidget* d : QALOverlay::groupContents(QALToastUtil::smallConfirmGroupKey))
            for (QALText* t : d->findChildren<QALText*>())
                texts << t->sourceText();
        return texts;
    }
    // Rows of the error list open now: path and reason.
    static QList<QStringList> errorRows(QString* heading = nullptr)
    {
        QList<QStringList> rows;
        const auto lists = QALOverlay::groupContents(QStringLiteral("QALErrorListMsg"));
        // With no list open the result is empty and heading is left untouched.
        if (lists.isEmpty())
            return rows;
        auto* list = lists.last()->findChild<QALErrorListMsgWidget*>();
        if (!list)
            return rows;
        if (heading)
            *heading = list->findChild<QALText*>(QStringLiteral("heading"))->sourceText();
        for (int r = 0; r < list->table()->rowCount(); ++r)
            rows << QStringList{list->table()->item(r, 0)->text(), list->table()->item(r, 1)->text()};
        return rows;
    }
    static QStringList toasts()
    {
        // One entry per text widget, which may be more than one for a toast.
        QStringList texts;
        for (QWidget* t : QALOverlay::groupContents(QALToastUtil::toastGroupKey))
            for (QALText* text : t->findChildren<QALText*>())
                texts << text->sourceText();
        return texts;
    }
    static void dropOn(QWidget* target, const QStringList& paths)
    {
        // Lives on the stack, which is enough because sendEvent returns only after the target has
        // handled the event.
        QMimeData mime;
        QList<QUrl> urls;
        for (const QString& p : paths)
            urls << QUrl::fromLocalFile(p);
        mime.setUrls(urls);
        const QPoint at = target->rect().center();
        // The enter event goes first, as in a real drag. The drop follows whether or not the
        // target accepted it, so a handled drop does not prove that the drag was accepted.
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
    }

    // A second-generation archive written under "in/".
    QString qdat(const QString& name, samplegen::Scene scene = samplegen::Scene::base)
    {
        samplegen::SecondGenerationSpec s;
        s.fileName = name;
        s.scene = scene;
        // A very short recording keeps writing and importing it quick.
        s.seconds = 0.2;
        s.frames = 2;
        QDir().mkpath(dir.file("in"));
        return samplegen::writeSecondGeneration(dir.file("in"), s);
    }

    std::shared_ptr<FakeDialogs> dialogs;
    std::unique_ptr<QMainWindow> window;

private:
    int m_doubleClick = 400;
};
