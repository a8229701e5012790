/*
 * Exercises selection, time filtering, sorting and resetting on a controller and albums built in
 * memory. The helpers build photos and albums and spread a filter over the controller's four date
 * and time fields; the album then reads that filter when it is passed the controller. Album and
 * photo state is shared through pointers, so a test can change an object through one list and see
 * it through another. Filter fields must be set before the album is asked to apply them, and the
 * sort direction before the call that reorders.
 */
#include "network_fixture.h"

#include "network_device/qal_network_controller.h"

#include <gtest/gtest.h>

namespace {

QALPhotoEntityPtr photo(const QString& name, const QString& time)
{
    auto p = std::make_shared<QALPhotoEntity>();
    p->name = name;
    p->time = time;
    return p;
}

// Puts the same pointers in both lists, in the order given and without sorting, so a new album
// starts with every photo shown.
QALAlbumEntityPtr albumOf(const QList<QALPhotoEntityPtr>& photos)
{
    auto a = std::make_shared<QALAlbumEntity>();
    a->name = QStringLiteral("album");
    a->photos = photos;
    a->showPhotos.set(photos);
    return a;
}

QStringList shownNames(const QALAlbumEntity& a)
{
    QStringList out;
    for (const auto& p : a.showPhotos.get())
        out << p->name;
    return out;
}

// The format has no milliseconds, unlike the photo times, which end in ".000"; text that doesn't
// match it gives an invalid QDateTime.
QDateTime at(const QString& text) { return QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss")); }

void setFilter(QALNetworkController& c, const QString& start, const QString& end)
{
    // Date and time come from different values: only their parts count.
    c.filterStartDate.set(QDateTime(at(start).date(), QTime(23, 59, 59)));
    // The unused halves are chosen to do harm if read: a start date taken whole would begin at
    // 23:59:59 and lose that day's photos.
    c.filterStartTime.set(QDateTime(QDate(2000, 1, 1), at(start).time()));
    c.filterEndDate.set(QDateTime(at(end).date(), QTime(0, 0)));
    c.filterEndTime.set(QDateTime(QDate(2030, 6, 6), at(end).time()));
}

// The four photos are in neither ascending nor descending name order, so a sort either way shows.
// Two share the second 13:07:09 and differ only in the name's suffix.
class NetworkController : public ::testing::Test {
protected:
    NetworkController()
    {
        a = albumOf({photo("20240105_130709_2", "2024-01-05 13:07:09.000"),
                   photo("20240105_130709_1", "2024-01-05 13:07:09.000"),
                   photo("20240105_130710", "2024-01-05 13:07:10.000"),
                   photo("20240104_235959", "2024-01-04 23:59:59.000")});
    }
    QALNetworkController c;
    QALAlbumEntityPtr a;
    LogCapture log;
};

} // namespace

TEST_F(NetworkController, AlbumSelectAllToggles)
{
    struct Case {
        QList<bool> before;
        QList<bool> after;
    };
    // A mixed selection becomes all selected; only a full one is cleared.
    const QList<Case> cases{
        {{true, true, true}, {false, false, false}},
        {{true, false, true}, {true, true, true}},
        {{false, false}, {true, true}},
        {{}, {}},
    };
    for (const Case& k : cases) {
        QList<QALAlbumEntityPtr> albums;
        for (bool s : k.before) {
            albums << albumOf({});
            albums.last()->isSelected.set(s);
        }
        c.albums.set(albums);
        // With no albums there is no false to find, so an empty list is expected to count as all
        // selected.
        EXPECT_EQ(c.isAlbumSelectedAll(), !k.before.contains(false));
        c.updateAlbumSelected();
        QList<bool> after;
        for (const auto& al : c.albums.get())
            after << al->isSelected.get();
        EXPECT_EQ(after, k.after);
    }
}

TEST_F(NetworkController, PhotoSelectionTouchesOnlyShownFilesOfTheOpenAlbum)
{
    EXPECT_FALSE(c.isPhotoSelectedAll()); // album grid: no open album
    c.updatePhotoSelected();
    for (const auto& p : a->photos)
        EXPECT_FALSE(p->isSelected.get());

    c.currentAlbum = a;
    setFilter(c, QStringLiteral("2024-01-05 00:00:00"), QStringLiteral("2024-01-05 23:59:59"));
    a->updateFilterWithTime(c);
    ASSERT_EQ(a->showPhotos.get().size(), 3);
    // The last photo, from 2024-01-04, is the one the filter hides; it starts unselected so that a
    // stray select-all would show.
    a->photos.last()->isSelected.set(false);
    c.updatePhotoSelected();
    EXPECT_TRUE(c.isPhotoSelectedAll());
    EXPECT_FALSE(a->photos.last()->isSelected.get()); // hidden: untouched
    c.updatePhotoSelected();
    for (const auto& p : a->photos)
        EXPECT_FALSE(p->isSelected.get());

    // photos and showPhotos hold the same objects.
    a->showPhotos.get().first()->isSelected.set(true);
    int selected = 0;
    for (const auto& p : a->photos)
        selected += p->isSelected.get();
    EXPECT_EQ(selected, 1);
}

TEST_F(NetworkController, TimeFilterBoundsAreInclusiveToTheSecond)
{
    struct Case {
        const char* start;
        const char* end;
        QStringList shown; // in descending name order (isAscending false)
    };
    // Equal bounds keep both photos of that second, reversed bounds show nothing rather than being
    // swapped, and an end one second early drops them.
    const QList<Case> cases{
        {"2024-01-05 13:07:09", "2024-01-05 13:07:09", {"20240105_130709_2", "20240105_130709_1"}},
        {"2024-01-04 23:59:59", "2024-01-05 13:07:10",
         {"20240105_130710", "20240105_130709_2", "20240105_130709_1", "20240104_235959"}},
        {"2024-01-05 13:07:10", "2024-01-05 13:07:09", {}},
        {"2024-01-05 00:00:00", "2024-01-05 13:07:08", {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.start);
        setFilter(c, QString::fromLatin1(k.start), QString::fromLatin1(k.end));
        // The rows reuse one album, so each call must start again from the full list: row one
        // leaves two photos, row two needs all four.
        a->updateFilterWithTime(c);
        EXPECT_EQ(shownNames(*a), k.shown);
        for (const auto& p : a->photos)
            EXPECT_EQ(p->isVisible.get(), k.shown.contains(p->name));
    }
    EXPECT_TRUE(log.contains(QStringLiteral(" 输入的time  = 2024-01-05 13:07:09.000   ")));
}

TEST_F(NetworkController, SortAndCancelKeepTheChosenOrder)
{
    // A new album keeps the device's order until it is sorted.
    EXPECT_EQ(shownNames(*a).first(), "20240105_130709_2");
    a->isAscending.set(true);
    a->updateSort();
    EXPECT_EQ(shownNames(*a),
              (QStringList{"20240104_235959", "20240105_130709_1", "20240105_130709_2", "20240105_130710"}));

    setFilter(c, QStringLiteral("2024-01-05 13:07:10"), QStringLiteral("2024-01-05 13:07:10"));
    a->updateFilterWithTime(c);
    EXPECT_EQ(shownNames(*a), QStringList{"20240105_130710"});
    // Only the flag changes here, with no updateSort call, so cancelling must both bring back the
    // hidden photos and sort them by the current direction.
    a->isAscending.set(false);
    a->cancelFilterWithTime();
    EXPECT_EQ(shownNames(*a),
              (QStringList{"20240105_130710", "20240105_130709_2", "20240105_130709_1", "20240104_235959"}));
    for (const auto& p : a->photos)
        EXPECT_TRUE(p->isVisible.get());

    // Code-unit order: upper case before lower case, "_" (0x5f) between them.
    auto b = albumOf({photo("b", {}), photo("B", {}), photo("_", {}), photo("a", {})});
    b->isAscending.set(true);
    b->updateSort();
    EXPECT_EQ(shownNames(*b), (QStringList{"B", "_", "a", "b"}));
}

TEST_F(NetworkController, ClearDataForgetsEverythingButTheFilter)
{
    c.devices.set({QALUdpData{"1", "T", "127.0.0.1"}});
    c.currentDevice.set(c.devices.get().first());
    c.albums.set({a});
    // Set away from the value expected after clearing, so the later check proves a reset.
    c.isAlbumView.set(false);
    c.currentAlbum = a;
    c.downloadList = a->photos;
    setFilter(c, QStringLiteral("2024-01-01 01:02:03"), QStringLiteral("2024-02-01 04:05:06"));
    const QDateTime start = c.filterStartDate.get(), endTime = c.filterEndTime.get();

    c.clearData();
    EXPECT_TRUE(c.devices.get().isEmpty());
    EXPECT_FALSE(c.currentDevice.get());
    EXPECT_TRUE(c.albums.get().isEmpty());
    EXPECT_TRUE(c.isAlbumView.get());
    EXPECT_FALSE(c.currentAlbum);
    EXPECT_TRUE(c.downloadList.isEmpty());
    EXPECT_EQ(c.filterStartDate.get(), start);
    EXPECT_EQ(c.filterEndTime.get(), endTime);
}

TEST(PhotoDownLoadStatus, LabelsAndValuesFollowTheIndex)
{
    EXPECT_EQ(qalEnumCount<QALPhotoDownLoadStatus>(), 6);
    EXPECT_EQ(qalLabel(QALPhotoDownLoadStatus::wait), QStringLiteral("等待下载"));
    EXPECT_EQ(qalLabel(QALPhotoDownLoadStatus::notFound), QStringLiteral("未找到"));
    // Inserting or moving a value ahead of this one shifts its index and fails here.
    EXPECT_EQ(qalIndex(QALPhotoDownLoadStatus::alreadyExist), 4);
}
