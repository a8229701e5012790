/*
 * Maintains the per-scene key lists and the joined report order. Methods that touch several scenes
 * go through lists(), whose array order matches the scene index. Adding or selecting keys changes
 * only scene lists, so updateOrderedList() has to follow before orderedList shows them, whereas
 * removeData() and clear() change both at once.
 */
#include "data/qal_data_list.h"

#include "devices/imager/data/qal_base_data.h"

#include <algorithm>

namespace {
// Used by both setKeyOf and keyOf; if the two differed, keyOf would fall back to the file name.
const char* const kKeyProperty = "qalDataKey";
}

// The order is significant: sceneList() indexes it by scene, and updateOrderedList() sorts the
// first four entries and joins all six in this sequence.
std::array<Observable<QStringList>*, QALDataList::kScenes> QALDataList::lists()
{
    return {&baseList, &powerList, &gasList, &mechanicalList, &soundLevelMeterList, &valveList};
}

std::array<const Observable<QStringList>*, QALDataList::kScenes> QALDataList::lists() const
{
    return {&baseList, &powerList, &gasList, &mechanicalList, &soundLevelMeterList, &valveList};
}

Observable<QStringList>& QALDataList::sceneList(QALScenarioSceneModeType scene)
{
    // An index outside 0 to 5 is clamped, not rejected: -1 gives baseList and 9 gives valveList.
    const int i = std::clamp(qalIndex(scene), 0, kScenes - 1);
    return *lists()[size_t(i)];
}

const Observable<QStringList>& QALDataList::sceneList(QALScenarioSceneModeType scene) const
{
    const int i = std::clamp(qalIndex(scene), 0, kScenes - 1);
    return *lists()[size_t(i)];
}

void QALDataList::addScenarioSceneModeKey(QALScenarioSceneModeType scene, const QString& key)
{
    // Appends without looking for the key, so the caller must know it is not listed yet.
    sceneList(scene).update([&](QStringList& l) { l.append(key); });
}

void QALDataList::removeData(QALScenarioSceneModeType, const QString& key)
{
    for (Observable<QStringList>* list : lists()) {
        // Testing first leaves lists without the key untouched, so their listeners are not called
        // for nothing.
        if (list->get().contains(key))
            list->update([&](QStringList& l) { l.removeOne(key); });
    }
    if (orderedList.get().contains(key))
        orderedList.update([&](QStringList& l) { l.removeOne(key); });
}

void QALDataList::clear()
{
    for (Observable<QStringList>* list : lists())
        list->set({});
    orderedList.set({});
}

void QALDataList::updateContentDataList(QALScenarioSceneModeType scene, const QString& key, bool selected)
{
    Observable<QStringList>& own = sceneList(scene);
    for (Observable<QStringList>* list : lists()) {
        // A selected key already in its own list keeps its position there; when deselecting, the
        // own list is stripped like the others.
        if (list == &own && selected)
            continue;
        if (list->get().contains(key))
            list->update([&](QStringList& l) { l.removeAll(key); });
    }
    if (selected && !own.get().contains(key))
        own.update([&](QStringList& l) { l.append(key); });
}

void QALDataList::updateOrderedList(bool ascending)
{
    const auto all = lists();
    // Covers base, power, gas and mechanical. Keys compare as text, so ascending order puts "A10"
    // before "A2".
    for (int i = 0; i < 4; ++i) {
        QStringList sorted = all[size_t(i)]->get();
        if (ascending)
            std::stable_sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) { return a < b; });
        else
            std::stable_sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) { return b < a; });
        all[size_t(i)]->set(sorted);
    }
    QStringList joined;
    for (const Observable<QStringList>* list : all)
        joined += list->get();
    // Listeners hear once, also when the order did not change.
    orderedList.update([&](QStringList& l) { l = std::move(joined); });
}

int QALDataList::getPageNum(QALScenarioSceneModeType scene, const QString& key) const
{
    return int(sceneList(scene).get().indexOf(key));
}

int QALDataList::getPageNum(const QALBaseData& record) const
{
    // Uses the record's scene of the moment: if that changed after the key was filed, the result
    // is -1 until the key is moved.
    return getPageNum(record.scenarioMode.get(), keyOf(record));
}

int QALDataList::length() const
{
    int n = 0;
    for (const Observable<QStringList>* list : lists())
        n += int(list->get().size());
    return n;
}

bool QALDataList::containsKey(const QString& key) const
{
    for (const Observable<QStringList>* list : lists()) {
        if (list->get().contains(key))
            return true;
    }
    return false;
}

QString QALDataList::keyOf(const QALBaseData& record)
{
    const QVariant key = record.property(kKeyProperty);
    // Only a key that was never stored falls back to fileName; a stored empty string is still a
    // valid QVariant and is returned.
    return key.isValid() ? key.toString() : record.fileName;
}

void QALDataList::setKeyOf(QALBaseData& record, const QString& key) { record.setProperty(kKeyProperty, key); }
