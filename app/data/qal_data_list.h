#pragma once

#include "app/app_export.h"
#include "cfg/qal_common_type.h"
#include "utils/qal_observable.h"

#include <QStringList>

#include <array>

class QALBaseData;

// Keys of records, one list per scene (in scene order) and the report order
// `orderedList`, which updateOrderedList() rebuilds as the six scene lists
// joined. A key is in at most one scene list.
class APP_EXPORT QALDataList {
public:
    QALDataList() = default;
    QALDataList(const QALDataList&) = delete;
    QALDataList& operator=(const QALDataList&) = delete;

    Observable<QStringList> orderedList;
    Observable<QStringList> baseList;
    Observable<QStringList> powerList;
    Observable<QStringList> gasList;
    Observable<QStringList> mechanicalList;
    Observable<QStringList> soundLevelMeterList;
    Observable<QStringList> valveList;

    Observable<QStringList>& sceneList(QALScenarioSceneModeType scene);
    const Observable<QStringList>& sceneList(QALScenarioSceneModeType scene) const;

    // Appends the key to the scene's list; orderedList is left as it is.
    void addScenarioSceneModeKey(QALScenarioSceneModeType scene, const QString& key);
    // Removes the key from every scene list (a record's scene may have
    // changed since its key was added) and from orderedList.
    void removeData(QALScenarioSceneModeType scene, const QString& key);
    void clear();
    // Selected: the key joins the scene's list (leaving any other scene list);
    // not selected: it leaves every scene list. orderedList is left as it is.
    void updateContentDataList(QALScenarioSceneModeType scene, const QString& key, bool selected);
    // Sorts the base, power, gas and mechanical lists by key (UTF-16 code
    // unit order; descending unless `ascending`), keeps the sound-level-meter
    // and valve lists in insertion order, and rebuilds orderedList.
    void updateOrderedList(bool ascending);

    // Position of the key in the scene's list, -1 when absent.
    int getPageNum(QALScenarioSceneModeType scene, const QString& key) const;
    // The same for a record, by its key (keyOf) and its current scene.
    int getPageNum(const QALBaseData& record) const;
    // Keys in the six scene lists (orderedList not counted).
    int length() const;
    bool containsKey(const QString& key) const;

    // The key under which a data centre holds `record`: the one it stored on
    // the record when importing it, else the record's file name.
    static QString keyOf(const QALBaseData& record);
    static void setKeyOf(QALBaseData& record, const QString& key);

private:
    static constexpr int kScenes = 6;
    std::array<Observable<QStringList>*, kScenes> lists();
    std::array<const Observable<QStringList>*, kScenes> lists() const;
};
