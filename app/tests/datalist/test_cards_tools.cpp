// Preview cards, the tool bar and the search bar over real controllers.

#include "datalist_fixture.h"
#include "../cfg/log_capture.h"

#include "cfg/qal_config.h"
#include "pages/workpage/import/qal_datalist_centre.h"
#include "pages/workpage/import/qal_datalist_imported.h"
#include "pages/workpage/import/qal_datalist_list_view.h"
#include "pages/workpage/import/qal_datalist_page_v0.h"
#include "pages/workpage/import/qal_datalist_preview_card_v0.h"
#include "pages/workpage/import/qal_datalist_tool_menu_v0.h"
#include "pages/workpage/import/qal_datalist_tool_search_v0.h"
#include "utils/widget/qal_datetime_range_picker.h"
#include "utils/button/qal_elevated_button.h"
#include "utils/qal_language.h"
#include "utils/qal_tr.h"
#include "utils/qal_translation_store.h"
#include "utils/tooltip/qal_tooltip.h"
#include "utils/videoPlayer/qal_media_backend.h"
#include "testsupport/qt_wait.h"

#include <QDir>
#include <QLineEdit>
#include <QPushButton>

using S = QALScenarioSceneModeType;

namespace {

// Gives null while the panel shows another area, and the caller below uses the result at once. A
// record must therefore have been refreshed into the list before the panel is asked.
QALImportedDataArea* area(QALImportedDataListWidget* panel)
{
    return qobject_cast<QALImportedDataArea*>(panel->currentArea());
}

} // namespace

TEST_F(DataListTest, CardShowsSceneIconAndPlayMarkByRecord)
{
    // The sound level meter has no picture of its own and shares the one of the base scene. The
    // function is static, so this part needs neither a card nor a record.
    const std::pair<S, const char*> icons[] = {
        {S::base, "images/base.png"},   {S::power, "images/power.png"},
        {S::gas, "images/gas.png"},     {S::mechanical, "images/mechanical.png"},
        {S::soundLevelMeter, "images/base.png"}, {S::valve, "images/valve.png"},
    };
    for (const auto& [scene, icon] : icons)
        EXPECT_EQ(QALDataListPreviewCard::getScenarioImageFile(scene), icon);

    // The mark needs both conditions: a video in the base scene has it, while a video in the valve
    // scene and an image in the base scene do not.
    const struct {
        QALDataFileType type;
        S scene;
        bool mark;
    } marks[] = {
        {QALDataFileType::video, S::base, true},
        {QALDataFileType::video, S::valve, false},
        {QALDataFileType::image, S::base, false},
    };
    for (const auto& m : marks) {
        // The record is built by hand and put into no controller, so the card has to work from the
        // record alone.
        auto r = std::make_shared<QALDataImageV1>("m", dir.file("m.qdat"), dir.file("m"), m.type);
        // Set before the card is built, so that the card finds the scene in place from the start.
        r->scenarioMode.set(m.scene);
        QALDataListPreviewCard card(r);
        EXPECT_EQ(card.showsPlayMark(), m.mark);
    }
    // Same type and default scene as a video that could carry the mark, but as a first-generation
    // record on the first-generation card, which shows none.
    auto video = std::make_shared<QALDataImageV0>("v", dir.file("v"), dir.file("v"), QALDeviceType::firstGeneration,
                                                  QALDataFileType::video);
    QALDataListPreviewCardV0 v0card(video);
    EXPECT_FALSE(v0card.showsPlayMark());
    // A first-generation non-drone video previews its ".thumbnail.jpg".
    EXPECT_EQ(QALDataListCentre::of(true)->preview(*video).imagePath, dir.file("v") + "/.thumbnail.jpg");
}

TEST_F(DataListTest, ClicksToggleSelectionAndDoubleClickShowsTheRecord)
{
    auto a = addV1("a", S::base);
    // Moves the waiting record into the imported ones. Without it the panel would open with the
    // empty area and area() would return null.
    v1->refresh();
    auto* panel = show(new QALImportedDataListWidget);
    QALDataListPreviewCard* card = area(panel)->listView()->cardOf("a");
    ASSERT_NE(card, nullptr);
    // Records start selected, so the dark border comes first and the first click deselects.
    EXPECT_EQ(card->borderColour(), QColor("#333333"));
    click(card);
    // Polled, because a single tap takes effect after a short delay in which a second press could
    // still turn it into a double click.
    EXPECT_TRUE(waitFor([&] { return !a->isSelected.get(); }));
    EXPECT_EQ(card->borderColour(), QColor("#E5E5E5"));
    EXPECT_EQ(v1->selectedLength(), 0);
    click(card);
    EXPECT_TRUE(waitFor([&] { return a->isSelected.get(); }));
    EXPECT_EQ(v1->selectedLength(), 1);

    // Collects each event, so the comparison with a one-element list below fails on a missing
    // event as well as on a repeated one.
    QList<QALBaseData*> shown;
    QALSubscription sub = QALConfig::eventBusDoubleClickData().subscribe([&](const QALDataEvent& e) { shown << e.record; });
    // The plain click comes first, as in a real double click, so a single tap is pending when the
    // double click arrives. The double click has to cancel it.
    QTest::mouseClick(card, Qt::LeftButton);
    QTest::mouseDClick(card, Qt::LeftButton);
    testsupport::stillAfter(std::chrono::milliseconds(150)); // past the single tap's 40 ms: a toggle not stopped would show
    EXPECT_EQ(shown, QList<QALBaseData*>{a.get()});
    // The record was selected before the double click. One leftover toggle would have made this
    // false.
    EXPECT_TRUE(a->isSelected.get());

    hover(card, true);
    EXPECT_TRUE(card->isHovered());
    hover(card, false);
    EXPECT_FALSE(card->isHovered());
}

TEST_F(DataListTest, CardDeleteAsksOnceOrTwiceAndNeverDropsAnUnsavedRecord)
{
    // V0 records save into their folder: with the folder the save works,
    // without it fails.
    struct Case {
        // Printed with a failed check, since all cases share the same lines below.
        const char* name;
        // A modified record brings up a second question, whether to save, once the deletion itself
        // is confirmed.
        bool modified;
        // Whether the record's data folder is created, which decides if the save can succeed.
        bool folder;
        // Given in this order, one to each question. "close" shuts the question without choosing
        // yes or no.
        QStringList answers;
        // False whenever the user backs out or the save fails: a modified record goes only after a
        // successful save or an explicit "no" to saving.
        bool removed;
        // One question when the deletion is refused or nothing is modified, two when a modified
        // record's deletion is confirmed.
        int asked;
    } cases[] = {
        {"no", false, true, {"no"}, false, 1},
        {"unmodified yes", false, true, {"yes"}, true, 1},
        {"modified, do not save", true, false, {"yes", "no"}, true, 2},
        {"modified, save", true, true, {"yes", "yes"}, true, 2},
        {"modified, failing save", true, false, {"yes", "yes"}, false, 2},
        {"second question closed", true, true, {"yes", "close"}, false, 2},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Cases that keep their record leave it in the controller, so each case takes a key of its
        // own, k0 to k5.
        const QString key = QStringLiteral("k%1").arg(n++);
        auto r = addV0(key, S::gas);
        if (c.folder)
            QDir().mkpath(r->dataDir);
        v0->refresh();
        r->isModified = c.modified;
        // The card stands alone, without panel or list. The test holds the record too, so it can
        // still be read after the controller has dropped it.
        QALDataListPreviewCardV0 card(r);
        click(card.deleteButton());
        int asked = 0;
        for (const QString& a : c.answers) {
            // Counts an answer only if a question is open for it. For "modified, save" the delete
            // question makes it 1 and the save question 2; had the second question not come, the
            // count would stay at 1 and miss the expected 2.
            asked += questions() > 0 ? 1 : 0;
            // With the answers "yes", "yes" the comparison of texts matches both times. The count
            // limits the check to the delete question, as the save question does not carry this
            // text.
            if (asked == 1 && a == c.answers.first()) {
                EXPECT_TRUE(questionTexts().contains("是否删除\"" + key + "\"?")) << c.name;
            }
            answer(a.toUtf8().constData());
        }
        EXPECT_EQ(asked, c.asked) << c.name;
        // Whatever path was taken, no question and no loading overlay may be left over, or the
        // next case would count it as its own.
        EXPECT_EQ(questions(), 0) << c.name;
        EXPECT_FALSE(QALOverlay::hasGroup(QALToastUtil::loadingGroupKey)) << c.name;
        // recordOf yields null for a key that is no longer imported, so the negation reads as
        // "removed".
        EXPECT_EQ(!v0->recordOf(key), c.removed) << c.name;
        // Covers the failing save and the closed second question: the record is kept and still
        // counts as unsaved.
        if (!c.removed && c.modified) {
            EXPECT_TRUE(r->isModified) << c.name;
        }
    }
}

TEST_F(DataListTest, CardDeleteRemovesUnderTheImportKeyAfterRenaming)
{
    // The record is stored under "orig", and that key does not change when the shown name does.
    auto r = addV1("orig", S::base);
    v1->refresh();
    r->showName.set("renamed");
    QALDataListPreviewCard card(r);
    EXPECT_EQ(card.nameText()->sourceText(), "renamed");
    click(card.deleteButton());
    // The user is asked about the name they see, not about the key used for the removal.
    EXPECT_TRUE(questionTexts().join("|").contains("\"renamed\""));
    answer("yes");
    // A removal by the shown name "renamed" would find no entry and leave the length at 1.
    EXPECT_EQ(v1->importedLength(), 0);
}

namespace {

// A video that yields one red frame.
class FrameBackend : public QALVideoBackend {
public:
    // The path is kept just to be given back by dataSource(); no file is opened, so the test needs
    // no real video.
    explicit FrameBackend(QString path) : m_path(std::move(path)) {}
    QString dataSource() const override { return m_path; }
    void setLooping(bool) override {}
    // Reports completion inside the call, so a caller gets its answer without a turn of the event
    // loop.
    void initialize(Done done) override { done(std::nullopt); }
    // Ignores the requested time and size and makes the same 320 x 240 picture for any request.
    void prepareFrame(QALTimeSpan, int, std::function<void(bool)> done) override
    {
        m_frame = QImage(320, 240, QImage::Format_RGB32);
        m_frame.fill(Qt::red);
        ++prepared;
        // Comes last: the callback may read currentFrame() straight away, so the frame has to be
        // filled and counted by then.
        done(true);
    }
    // True even before initialize() has been called, so this answer cannot be used to tell whether
    // it was.
    bool isInitialized() const override { return true; }
    QALTimeSpan duration() const override { return QALTimeSpan(1000000); }
    QALTimeSpan position() const override { return {}; }
    bool isPlaying() const override { return false; }
    void play() override {}
    void pause() override {}
    void seekTo(QALTimeSpan) override {}
    void dispose() override {}
    // A null image until prepareFrame() has run.
    QImage currentFrame() const override { return m_frame; }
    // Static, because the factory makes a new backend on each call and the test holds none of
    // them. It counts over all instances and keeps its value until it is reset.
    static inline int prepared = 0;

private:
    QString m_path;
    QImage m_frame;
};

} // namespace

TEST_F(DataListTest, DroneVideoThumbnailIsMadeOnceAndNotWrittenBesideTheMeasurement)
{
    // The counter outlives a single test, so it starts from zero here.
    FrameBackend::prepared = 0;
    // The factory is set for the whole process. It is taken back at the end of the test, so that
    // later tests do not get red frames.
    QALMediaBackends::setVideoFactory([](const QString& path) { return std::make_unique<FrameBackend>(path); });
    // The folder has to exist, so that a thumbnail written there would succeed and show up in the
    // listing below.
    QDir().mkpath(dir.file("drone"));
    auto r = std::make_shared<QALDataImageV0>("D1", dir.file("drone"), dir.file("drone"), QALDeviceType::drone,
                                              QALDataFileType::video);
    {
        // Two cards on one record both want the picture, which is the situation in which it could
        // be made twice.
        QALDataListPreviewCardV0 a(r);
        QALDataListPreviewCardV0 b(r);
        // grab() paints a card that was never shown. After both cards have painted once, flush()
        // lets pending work finish, and the next grab has the finished picture.
        a.grab();
        b.grab();
        flush();
        const QImage picture = a.grab().toImage();
        // The point is (82, 56) on the card. The frame is one plain colour, so the check does not
        // depend on how the picture was scaled or cropped.
        EXPECT_EQ(picture.pixelColor(4 + 8 + 70, 4 + 8 + 44), QColor(Qt::red));
    }
    // Checked after both cards are gone, so a frame made late in their life would be counted as
    // well.
    EXPECT_EQ(FrameBackend::prepared, 1);
    // Hidden files are listed on purpose: a name such as ".thumbnail.jpg" starts with a dot and
    // would otherwise be left out on Unix.
    EXPECT_EQ(QDir(dir.file("drone")).entryList(QDir::Files | QDir::Hidden), QStringList());
    QALMediaBackends::setVideoFactory({});
}

TEST_F(DataListTest, ToolBarSelectsSortsAndFiltersByScene)
{
    auto a = addV1("a", S::base);
    auto b = addV1("b", S::gas);
    auto c = addV1("c", S::soundLevelMeter);
    v1->refresh();
    QALDataListToolMenuWidget* bar = show(new QALDataListToolMenuWidget);

    // New records start selected, so the box starts checked and the first click clears all three.
    EXPECT_TRUE(v1->isAllSelected.get());
    EXPECT_EQ(bar->selectAllBox()->currentImage(), "images/checkedBox.png");
    click(bar->selectAllBox());
    EXPECT_EQ(v1->selectedLength(), 0);
    EXPECT_EQ(bar->selectAllBox()->currentImage(), "images/uncheckedBox.png");
    // The pointer over the box picks the "_on" picture of the current state. The state itself does
    // not change.
    hover(bar->selectAllBox(), true);
    EXPECT_EQ(bar->selectAllBox()->currentImage(), "images/uncheckedBox_on.png");
    // From the cleared state the same click selects again, which brings the number from 0 back to
    // 3.
    click(bar->selectAllBox());
    EXPECT_EQ(v1->selectedLength(), 3);

    // The sort button names the order a tap sets.
    EXPECT_EQ(bar->sortButton()->label(), "时间正序");
    click(bar->sortButton());
    EXPECT_TRUE(v1->isSortAscending.get());
    EXPECT_EQ(bar->sortButton()->label(), "时间逆序");
    // The tip has to change together with the label, or it would name the order that is already
    // set.
    EXPECT_EQ(QALTooltip::of(bar->sortButton())->message(), "时间逆序");
    click(bar->sortButton());
    EXPECT_FALSE(v1->isSortAscending.get());

    // Scene items toggle at once; the list follows when the pop-up closes.
    click(bar->sceneButton());
    auto popups = QALOverlay::groupContents(QStringLiteral("QALPopupAnchor"));
    QWidget* popup = nullptr;
    // The pop-up lives in the window's overlay and not under the bar, so it is looked up from the
    // window. With several matches the last one is kept.
    for (QWidget* w : window->findChildren<QWidget*>("scenePopup"))
        popup = w;
    ASSERT_NE(popup, nullptr);
    // Counts direct children, as the widgets nested inside an item would otherwise be counted too.
    EXPECT_EQ(popup->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).size(), 5);
    // The items carry their Chinese label as object name; this one belongs to the gas scene.
    click(popup->findChild<QWidget*>("气体"));
    EXPECT_FALSE(v1->showGas.get());
    // The flag is already off, yet the gas record is still listed: the filter has not been applied
    // while the pop-up is open.
    EXPECT_EQ(v1->visibleLength(), 3);
    // QTest hands the event to the widget it is given and does not look for what lies on top. The
    // click outside is therefore also sent to the overlay entries themselves.
    QTest::mouseClick(window->centralWidget(), Qt::LeftButton, {}, QPoint(600, 600));
    // The overlay entry that holds the pop-up takes that click.
    for (QWidget* w : window->findChildren<QALOverlayEntry*>())
        QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(1000, 700));
    // Closing the pop-up applies the filter. Of the three records the gas one, "b", drops out.
    ASSERT_TRUE(waitFor([&] { return v1->visibleLength() == 2; }));
    EXPECT_FALSE(v1->visibleDataList.containsKey("b"));
    // Sound-level-meter records are offered no item and stay.
    EXPECT_TRUE(v1->visibleDataList.containsKey("c"));

    // The collapse button.
    click(bar->collapseButton());
    EXPECT_TRUE(QALConfig::dataBarCollapseStatus().get());
    // The collapse state is kept in QALConfig and outlives the bar, so it is put back for the
    // tests that follow.
    QALConfig::dataBarCollapseStatus().set(false);
}

TEST_F(DataListTest, FirstGenerationScenePopupOffersThreeScenes)
{
    QALDataListToolMenuWidgetV0 bar;
    // The order is compared as well, so gas has to stand before power.
    EXPECT_EQ(bar.sceneButton()->scenes(), (QList<S>{S::base, S::gas, S::power}));
}

TEST_F(DataListTest, TimeFilterWindowStoresTheRangeAndClearingResetsItToNow)
{
    addV1("a", S::base, "2024-03-01 10:00:00");
    v1->refresh();
    // A fixed time, well after the record's date, so that the values after clearing can be
    // compared exactly.
    const QDateTime now(QDate(2025, 5, 6), QTime(7, 8, 9));
    // Replaces the controller's clock before anything is filtered. With the real clock the
    // comparison with "now" would differ by the time passed.
    v1->clock = [now] { return now; };
    QALDataListToolMenuWidget* bar = show(new QALDataListToolMenuWidget);
    click(bar->timeFilterButton());
    ASSERT_EQ(QALOverlay::groupSize("QALDateTimeRangePicker"), 1);
    auto* picker = QALOverlay::groupContents("QALDateTimeRangePicker").first()->findChild<QALDateTimeRangePicker*>();
    ASSERT_NE(picker, nullptr);
    // With a valid date and an empty QTime, QDateTime takes midnight. The times of day are set
    // separately below.
    picker->startDate.set(QDateTime(QDate(2024, 1, 1), QTime()));
    picker->endDate.set(QDateTime(QDate(2024, 1, 31), QTime()));
    picker->startTime.set(QTime(0, 0));
    picker->endTime.set(QTime(23, 59));
    // Called directly instead of pressing the button; the flush after it lets the window close.
    picker->confirm();
    flush();
    EXPECT_EQ(QALOverlay::groupSize("QALDateTimeRangePicker"), 0);
    EXPECT_TRUE(v1->isTimeFiltered.get());
    EXPECT_EQ(v1->filterStartDate.get().date(), QDate(2024, 1, 1));
    EXPECT_EQ(v1->filterEndDate.get().date(), QDate(2024, 1, 31));
    // The record dates from 1 March 2024 and lies outside 1 to 31 January, so nothing is listed.
    EXPECT_EQ(v1->visibleLength(), 0);
    EXPECT_EQ(bar->timeFilterButton()->currentImage(), "images/date_time_filter_on.png");

    click(bar->clearTimeButton());
    EXPECT_FALSE(v1->isTimeFiltered.get());
    // All four filter values go back to the replaced clock's time, the time fields as full date
    // and time like the date fields.
    for (auto* v : {&v1->filterStartDate, &v1->filterEndDate, &v1->filterStartTime, &v1->filterEndTime})
        EXPECT_EQ(v->get(), now);
    // The record is listed again although its date is far from the reset values, because these no
    // longer filter.
    EXPECT_EQ(v1->visibleLength(), 1);
}

TEST_F(DataListTest, DeleteSelectedActsOnTheListedSelectionOnly)
{
    auto a = addV0("a", S::base);
    auto b = addV0("b", S::gas);
    auto hidden = addV0("h", S::power);
    auto failing = addV0("f", S::base);
    // Only "a" gets its folder, so its save works while that of "f" fails. "b" is not modified and
    // needs no save.
    QDir().mkpath(a->dataDir);
    v0->refresh();
    a->isModified = true;
    failing->isModified = true; // no folder: its save fails
    QALDataListToolMenuWidgetV0* bar = show(new QALDataListToolMenuWidgetV0);
    // Hides "h" without removing it: four records are imported, three are listed.
    v0->showPower.set(false);
    v0->updateFilterWithScene();
    ASSERT_EQ(v0->visibleLength(), 3);

    // No listed record selected: no question, although a hidden one is.
    v0->selectNone();
    // Selected by hand after everything was deselected, so that the only selected record is one
    // the user cannot see.
    hidden->isSelected.set(true);
    click(bar->deleteButton());
    EXPECT_EQ(questions(), 0);
    v0->selectAll();
    // Set again so that "h" is surely selected when the deletion runs, whatever selectAll does
    // with hidden records.
    hidden->isSelected.set(true);

    click(bar->deleteButton());
    EXPECT_TRUE(questionTexts().contains("是否删除勾选数据?"));
    // A refusal leaves all four records, the hidden one included.
    answer("no");
    EXPECT_EQ(v0->importedLength(), 4);

    click(bar->deleteButton());
    // Modified records are among the listed ones, so the confirmation leads to the save question.
    // Then "a" is saved and removed, "b" is removed without a save, "f" stays because its save
    // fails, and "h" stays because it is not listed.
    answer("yes");
    EXPECT_TRUE(questionTexts().contains("数据文件已经修改,是否需要保存?"));
    answer("yes");
    // Saving and removing may need turns of the event loop, so the end is awaited before the
    // results are read.
    EXPECT_TRUE(waitFor([] { return questions() == 0; }));
    EXPECT_FALSE(QALOverlay::hasGroup(QALToastUtil::loadingGroupKey));
    // Saved and listed records go; the failed save and the hidden record stay.
    EXPECT_EQ(v0->importedDataMap.get().keys(), (QStringList{"h", "f"}));
    // A successful save clears the mark, while a failed one has to leave it, or the change would
    // look saved.
    EXPECT_FALSE(a->isModified);
    EXPECT_TRUE(failing->isModified);
}

TEST_F(DataListTest, SearchBarFiltersByKindAndShowsTheTextStillFiltering)
{
    addV1("alpha", S::base, "2024-01-02 10:00:00");
    addV1("beta", S::base, "2023-05-06 10:00:00");
    v1->refresh();
    QALDataListToolSearchWidget* bar = show(new QALDataListToolSearchWidget);
    // The second generation offers six kinds to search by, the first generation five.
    EXPECT_EQ(bar->selectBox()->kinds().size(), 6);
    EXPECT_EQ(QALDataListToolSearchWidgetV0().selectBox()->kinds().size(), 5);

    click(bar->selectBox());
    EXPECT_TRUE(bar->selectBox()->isOpen());
    QALElevatedButton* entry = nullptr;
    // The open box's entries are found by the name of their kind, looked up from the window
    // because the list need not be a child of the bar.
    for (auto* e : window->findChildren<QALElevatedButton*>("testTime"))
        entry = e;
    ASSERT_NE(entry, nullptr);
    click(entry);
    flush();
    EXPECT_EQ(v1->filterType.get(), QALImportedDataFilterType::testTime);
    EXPECT_FALSE(bar->selectBox()->isOpen());
    // Choosing a kind without any text filters nothing, so both records stay.
    EXPECT_EQ(v1->visibleLength(), 2);

    // The text filters while it is set, without a confirming key. "2024" is matched against the
    // test time, so "alpha" of 2024 stays and "beta" of 2023 goes.
    bar->inputBox()->lineEdit()->setText("2024");
    EXPECT_EQ(v1->filterText.get(), "2024");
    EXPECT_EQ(v1->visibleDataList.orderedList.get(), QStringList{"alpha"});
    // A line edit that accepts drops would take a drag for itself instead of leaving it to the
    // widgets around it.
    EXPECT_FALSE(bar->inputBox()->lineEdit()->acceptDrops());

    // The icon follows the focus; a press elsewhere takes the focus away.
    QApplication::setActiveWindow(window.get());
    // A widget has the keyboard focus only in an active window, so the window is activated first
    // and the focus is awaited.
    bar->inputBox()->lineEdit()->setFocus();
    ASSERT_TRUE(waitFor([&] { return bar->inputBox()->lineEdit()->hasFocus(); }));
    EXPECT_EQ(bar->inputBox()->searchIcon(), "images/search_black.png");
    // Four pixels from the bar's right edge, at the top, is outside the input field.
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() - 4, 4));
    EXPECT_FALSE(bar->inputBox()->lineEdit()->hasFocus());
    EXPECT_EQ(bar->inputBox()->searchIcon(), "images/search_grey.png");

    // A new bar shows what still filters.
    QALDataListToolSearchWidget again;
    // The text comes from the controller, which keeps the filter while bars come and go.
    EXPECT_EQ(again.inputBox()->lineEdit()->text(), "2024");
    // Clearing the field removes the filter too, so both records are listed again.
    bar->inputBox()->lineEdit()->clear();
    EXPECT_EQ(v1->visibleLength(), 2);
}

TEST_F(DataListTest, PanelRendersForReviewInBothGenerations)
{
    // The pictures go beside the test program to be looked at by eye. The test itself checks that
    // they could be saved, not what they show.
    const QString out = QCoreApplication::applicationDirPath() + "/datalist_review";
    QDir().mkpath(out);
    for (bool first : {false, true}) {
        const QString g = first ? "v0" : "v1";
        // Both branches are cast because the conditional operator needs one common type for the
        // two panel classes.
        QWidget* panel = first ? static_cast<QWidget*>(new QALImportedDataListWidgetV0)
                               : static_cast<QWidget*>(new QALImportedDataListWidget);
        // Set before the panel is shown, so both pictures of a generation have the same height.
        panel->setFixedHeight(760);
        show(panel);
        EXPECT_TRUE(panel->grab().save(out + "/" + g + "_empty.png"));
        // Takes the first five values of the scene enumeration, one record for each, so that the
        // cards differ.
        for (int i = 0; i < 5; ++i) {
            const S scene = qalEnumValues<S>()[i];
            if (first)
                addV0(QStringLiteral("测量%1").arg(i), scene);
            else
                addV1(QStringLiteral("测量%1").arg(i), scene);
        }
        // The two generations have separate controllers, so the second round starts with an empty
        // panel again.
        first ? v0->refresh() : v1->refresh();
        flush();
        EXPECT_TRUE(panel->grab().save(out + "/" + g + "_imported.png"));
    }
}

// The delete question names the record apart from its words, in languages
// written with blanks as in those without.
TEST_F(DataListTest, DeleteQuestionSetsTheNameApartFromItsWords)
{
    QALLanguages::installTranslations();
    // Texts go through the translation store from here on. The translator is global and has to be
    // taken away at the end.
    qalSetTranslator([](const QString& s) { return QALTranslationStore::instance().translate(s); });
    auto r = addV0(QStringLiteral("B_img"), S::gas);
    v0->refresh();
    QALDataListPreviewCardV0 card(r);
    // The quoted name must stay apart from the verb: German gives Löschen "B_img"? with a blank,
    // Chinese has none at that place.
    const struct {
        QALLocale locale;
        const char* question;
    } cases[] = {
        {{"zh", "CN"}, "是否删除\"B_img\"?"},
        {{"en", "US"}, "Delete \"B_img\"?"},
        {{"de", "DE"}, "Löschen \"B_img\"?"},
        {{"ru", "RU"}, "Удалить \"B_img\"?"},
    };
    for (const auto& c : cases) {
        QALLanguages::applyLocale(c.locale);
        // Lets the language switch reach the widgets before the question is opened.
        flush();
        // The question is opened anew in each language. The "no" at the end of the round keeps the
        // record, so the same card can ask again.
        click(card.deleteButton());
        EXPECT_TRUE(questionTexts().contains(QString::fromUtf8(c.question)))
            << c.question << " among " << questionTexts().join(" | ").toStdString();
        answer("no");
    }
    // Other tests compare Chinese texts, so both the language and the translator are put back.
    QALLanguages::applyLocale(QALLocale{"zh", "CN"});
    flush();
    qalSetTranslator({});
}

// Texts that a control takes once (the search hint, the time picker's
// buttons) follow a switch of the language while they are shown.
TEST_F(DataListTest, TextsTakenOnceFollowALanguageSwitch)
{
    QALLanguages::installTranslations();
    qalSetTranslator([](const QString& s) { return QALTranslationStore::instance().translate(s); });
    // Starts from a known language, so that the first texts checked are the Chinese ones.
    QALLanguages::applyLocale(QALLocale{"zh", "CN"});
    flush();
    QALDataListToolSearchWidget* bar = show(new QALDataListToolSearchWidget);
    auto* hint = bar->findChild<QLineEdit*>("searchText");
    ASSERT_NE(hint, nullptr);
    EXPECT_EQ(hint->placeholderText(), "请输入");
    QALDateTimeRangePicker::Params params;
    // The picker stands by itself, outside the overlay. It is made before the switch and kept, as
    // the test is about controls that already exist.
    QALDateTimeRangePicker picker(params);
    picker.show();
    // The kit's buttons keep their source text and show it translated.
    const auto buttonTexts = [&] {
        QStringList texts;
        // text() gives the untranslated source, which stays the same after a switch. Translating
        // it here yields what the button shows.
        for (QALElevatedButton* b : picker.findChildren<QALElevatedButton*>())
            texts << qalTr(b->text());
        return texts;
    };
    EXPECT_TRUE(buttonTexts().contains("取消"));

    QALLanguages::applyLocale(QALLocale{"ru", "RU"});
    // The hint is stored in the line edit as finished text, so it has to be set anew after the
    // switch; that happens on the event loop and is awaited.
    EXPECT_TRUE(testsupport::waitFor([&] { return hint->placeholderText() == "Введите"; }))
        << hint->placeholderText().toStdString();
    EXPECT_TRUE(buttonTexts().contains("Отмена")) << buttonTexts().join(',').toStdString();
    // The old word has to be gone as well, so that no button is left in the former language.
    EXPECT_FALSE(buttonTexts().contains("取消"));

    QALLanguages::applyLocale(QALLocale{"zh", "CN"});
    flush();
    qalSetTranslator({});
}

// The search kind's box lets the pointer through its text to the box: the
// box carries the whole kind as tip while the text is cut, in any language.
TEST_F(DataListTest, CutSearchKindCarriesItsWholeTextAsTip)
{
    QALLanguages::installTranslations();
    qalSetTranslator([](const QString& s) { return QALTranslationStore::instance().translate(s); });
    QALLanguages::applyLocale(QALLocale{"zh", "CN"});
    v1->filterType.set(QALImportedDataFilterType::assertName); // "Anlagenname" in German
    QALDataListToolSearchWidget* bar = show(new QALDataListToolSearchWidget);
    QALSelectFilterBox* box = bar->selectBox();
    // The text inside the box does the cutting, while the tip belongs to the box itself. Both are
    // read to compare them.
    auto* text = box->findChild<QALText*>();
    ASSERT_NE(text, nullptr);
    // The Chinese kind fits, so there is nothing to tell in a tip.
    EXPECT_TRUE(box->toolTip().isEmpty());

    // The switch reaches the widgets on the event loop.
    QALLanguages::applyLocale(QALLocale{"de", "DE"});
    // The cut shows right after the switch, but the tip follows later, so only the tip is awaited.
    EXPECT_TRUE(text->isElided()) << text->text().toStdString();
    EXPECT_TRUE(testsupport::waitFor([&] { return box->toolTip() == text->text(); }))
        << "tip \"" << box->toolTip().toStdString() << "\" for \"" << text->text().toStdString() << "\"";

    QALLanguages::applyLocale(QALLocale{"zh", "CN"});
    EXPECT_FALSE(text->isElided());
    // The tip has to go once the text fits again, or it would repeat in full what can already be
    // read.
    EXPECT_TRUE(testsupport::waitFor([&] { return box->toolTip().isEmpty(); }));
    qalSetTranslator({});
}

// The list's and the tool bar's rebuilds are warnings: they reach the daily
// log file, which keeps info and above.
TEST_F(DataListTest, RebuildsOfTheListAndItsToolBarReachTheLogFile)
{
    // Stands before the panel is made, so that the rebuild messages fall into its lifetime.
    LogCapture log;
    addV1(QStringLiteral("r1"), S::base);
    v1->refresh();
    show(new QALImportedDataListWidget);
    QString written;
    const QDir logs(QALLoggerManager::logsDir());
    // Reads all log files in the folder, so the test need not know the name of the day's file.
    for (const QString& name : logs.entryList({QStringLiteral("*.log")}, QDir::Files)) {
        QFile f(logs.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        written += QString::fromUtf8(f.readAll());
    }
    EXPECT_TRUE(written.contains(QStringLiteral("列表工具栏重组 QALDataListHeaderWidget"))) << written.toStdString();
    // The two blanks before the class name belong to the message and have to match.
    EXPECT_TRUE(written.contains(QStringLiteral("重组数据展示列表  QALDataListView"))) << written.toStdString();
}
