// Filters, selection, report view items and the merge of the data centre,
// over records whose fields the tests set.

#include "dc_fixture.h"

#include "utils/qal_logger.h"

#include "cfg/qal_scenario_type_convert.h"
#include "testsupport/temp_dir.h"

#include <QDir>
#include <QFile>

using S = QALScenarioSceneModeType;
using F = QALImportedDataFilterType;

namespace {

// Builds the values of the filter's date and time fields. The records themselves hold their time
// as text, which the controller has to parse.
QDateTime at(const QString& iso) { return QDateTime::fromString(iso, Qt::ISODate); }

} // namespace

TEST_F(DataCentreTest, FilterTable)
{
    auto a = addV1("A", S::base, "2024-05-01 10:00:00");
    // Written with a T where A has a space: the time window below must read both forms. C's text
    // cannot be parsed at all.
    auto b = addV1("B", S::gas, "2024-05-01T10:00:01");
    auto c = addV1("C", S::valve, "not a time");
    auto d = addV1("D", S::power, "2024-05-02 08:00:00");
    a->assertName.set("pump");
    b->assertId.set("ID-7");
    c->description.set("leaking valve");
    v1->refresh();
    // Records are grouped by scene, here base, power, gas, valve, and not by date: D of 2 May
    // stands before B of 1 May.
    ASSERT_EQ(v1->visibleDataList.orderedList.get(), QStringList({"A", "D", "B", "C"}));

    // The cases run in order on one controller, and each starts from the filter state the one
    // before it left. Moving or dropping a case can change what the later ones must show.
    struct Case {
        const char* name;
        std::function<void()> apply;
        QStringList visible;
    };
    const std::vector<Case> cases = {
        {"gas hidden", [&] { v1->showGas.set(false); v1->updateFilterWithScene(); }, {"A", "D", "C"}},
        {"cleared", [&] { v1->clearFilter(); }, {"A", "D", "B", "C"}},
        {"time window to the second, unparsable passes",
         [&] {
             // The date of the time fields and the time of the date fields do not count.
             v1->filterStartDate.set(at("2024-05-01T23:59:59"));
             v1->filterStartTime.set(at("1999-01-01T10:00:00"));
             v1->filterEndDate.set(at("2024-05-01T00:00:00"));
             v1->filterEndTime.set(at("1999-01-01T10:00:00"));
             // The date of one field and the time of the other make a window from 10:00:00 to
             // 10:00:00 on 1 May. Both ends belong to it, so A passes at exactly that second; B,
             // one second later, and D, a day later, do not.
             v1->updateFilterWithTime();
         },
         {"A", "C"}},
        {"end one second later",
         [&] {
             // The end now falls on B's own second, which lets B in; D is still a day too late.
             v1->filterEndTime.set(at("1999-01-01T10:00:01"));
             v1->updateFilterWithTime();
         },
         {"A", "B", "C"}},
        {"time off", [&] { v1->updateFilterWithTime(true); }, {"A", "D", "B", "C"}},
        {"text in all", [&] { v1->filterText.set("ID-7"); v1->updateFilterWithText(); }, {"B"}},
        {"text is case-sensitive", [&] { v1->filterText.set("Pump"); v1->updateFilterWithText(); }, {}},
        {"assert name", [&] { v1->filterText.set("pump"); v1->filterType.set(F::assertName); v1->updateFilterWithText(); },
         {"A"}},
        {"fault site keeps the previous result",
         [&] { v1->filterType.set(F::faultSite); v1->updateFilterWithText(); }, {"A"}},
        {"test time", [&] { v1->filterText.set("05-02"); v1->filterType.set(F::testTime); v1->updateFilterWithText(); },
         {"D"}},
        {"mark description",
         [&] { v1->filterText.set("valve"); v1->filterType.set(F::markDescription); v1->updateFilterWithText(); },
         {"C"}},
        {"file name", [&] { v1->filterText.set("D"); v1->filterType.set(F::fileName); v1->updateFilterWithText(); },
         {"D"}},
        {"empty text", [&] { v1->filterText.set(""); v1->updateFilterWithText(); }, {"A", "D", "B", "C"}},
    };
    for (const Case& c : cases) {
        // All cases share the two checks below, so a failure needs the case's name to be told
        // apart.
        SCOPED_TRACE(c.name);
        c.apply();
        EXPECT_EQ(v1->visibleDataList.orderedList.get(), c.visible);
        // Selected records that pass the filters, in the same order.
        EXPECT_EQ(v1->selectedDataList.orderedList.get(), c.visible);
    }
}

TEST_F(DataCentreTest, FirstGenerationTextFilterKinds)
{
    auto a = addV0("A", S::base);
    auto b = addV0("B", S::base);
    a->faultSite.set("flange");
    b->description.set("flange seen");
    b->assertName.set("X");
    v0->refresh();
    // With the kind of search left at its default the text is looked for in several fields: it
    // finds A by its fault site and B by its description.
    v0->filterText.set("flange");
    v0->updateFilterWithText();
    EXPECT_EQ(v0->visibleDataList.orderedList.get(), QStringList({"B", "A"}));
    v0->filterType.set(F::faultSite);
    v0->updateFilterWithText();
    EXPECT_EQ(v0->visibleDataList.orderedList.get(), QStringList({"A"}));
    v0->filterText.set("X");
    // B's assert name is X, yet the list stays at A: a kind this generation does not handle leaves
    // the last result standing instead of emptying it or searching all fields.
    v0->filterType.set(F::assertName);
    v0->updateFilterWithText();
    EXPECT_EQ(v0->visibleDataList.orderedList.get(), QStringList({"A"})) << "kind of the other generation";
}

TEST_F(DataCentreTest, SortFollowsTheGenerationOnScreen)
{
    addV1("b1", S::base);
    addV1("b2", S::base);
    addV0("x1", S::base);
    addV0("x2", S::base);
    v1->refresh();
    v0->refresh();
    EXPECT_EQ(v1->selectedDataList.orderedList.get(), QStringList({"b2", "b1"}));
    // Setting the flag sorts both the selected and the visible list at once, with no call to
    // update them. Without it the order within a scene is descending, b2 before b1.
    v1->isSortAscending.set(true);
    EXPECT_EQ(v1->selectedDataList.orderedList.get(), QStringList({"b1", "b2"}));
    EXPECT_EQ(v1->visibleDataList.orderedList.get(), QStringList({"b1", "b2"}));
    // On the first generation's pages its own flag decides, for both.
    QALConfig::analysisType().set(QALAnalysisType::v0);
    v0->isSortAscending.set(true);
    EXPECT_EQ(v0->selectedDataList.orderedList.get(), QStringList({"x1", "x2"}));
    v1->updateOrderedSelectedList();
    EXPECT_EQ(v1->selectedDataList.orderedList.get(), QStringList({"b1", "b2"}));
    // Now the two flags differ: v1's own is still true, so b2 before b1 below can only come from
    // v0's flag.
    v0->isSortAscending.set(false);
    v1->updateOrderedSelectedList();
    EXPECT_EQ(v1->selectedDataList.orderedList.get(), QStringList({"b2", "b1"}));
}

TEST_F(DataCentreTest, SelectionKeepsListsOrderAndContentsInStep)
{
    auto a = addV1("A", S::base);
    auto b = addV1("B", S::base);
    auto g = addV1("G", S::gas);
    v1->refresh();
    // Records come in selected, so a fresh import counts as all selected without a call to
    // selectAll().
    EXPECT_TRUE(v1->isAllSelected.get());
    b->isSelected.set(false);
    // orderedList follows at once, so the contents blocks index it right.
    EXPECT_EQ(v1->selectedDataList.orderedList.get(), QStringList({"A", "G"}));
    // The base block begins at 0 and the gas block at 1, the places of A and G in the list just
    // checked. Had B still been in that list, the gas block would point at the wrong record.
    EXPECT_EQ(v1->contentsPages.get(),
              (QList<QALContentsPage>{{QALContentsInfo{S::base, 0, 1}, QALContentsInfo{S::gas, 1, 1}}}));
    EXPECT_FALSE(v1->isAllSelected.get());
    b->isSelected.set(true);
    EXPECT_EQ(v1->selectedDataList.orderedList.get(), QStringList({"B", "A", "G"}));
    // The number counts from 0 within the record's own scene: A follows B among the base records
    // and gets 1, while G, third in the whole list, is the first gas record and gets 0.
    EXPECT_EQ(v1->selectedDataList.getPageNum(*a), 1);
    EXPECT_EQ(v1->selectedDataList.getPageNum(*g), 0);

    v1->selectNone();
    EXPECT_EQ(v1->selectedLength(), 0);
    EXPECT_TRUE(v1->contentsPages.get().isEmpty());
    // One page remains even with nothing selected; contents pages and view items add to it. A
    // record that is not selected has the page number -1.
    EXPECT_EQ(v1->reportPageNum(), 1);
    EXPECT_EQ(v1->selectedDataList.getPageNum(*a), -1);
    v1->selectAll();
    EXPECT_TRUE(v1->isAllSelected.get());

    // Nothing visible: never "all selected", not even after selectAll.
    v1->showBase.set(false);
    // With base and gas hidden no record is left to see, as A and B are base and G is gas. An
    // empty list must not pass for a fully selected one.
    v1->showGas.set(false);
    v1->updateFilterWithScene();
    v1->selectAll();
    EXPECT_FALSE(v1->isAllSelected.get());
}

TEST_F(DataCentreTest, ShowNameIsOnlyDisplayed)
{
    auto r = addV1("F1", S::power);
    // The shown name now differs from the key F1. The maps, the selection and the ordered lists go
    // on using the key, while the search by file name looks at the shown name.
    r->showName.set("Renamed");
    v1->refresh();
    EXPECT_TRUE(v1->importedDataMap.get().contains("F1"));
    r->isSelected.set(false);
    EXPECT_EQ(v1->selectedLength(), 0);
    r->isSelected.set(true);
    EXPECT_EQ(v1->selectedDataList.getPageNum(*r), 0);
    v1->filterText.set("Renamed");
    v1->filterType.set(F::fileName);
    v1->updateFilterWithText();
    EXPECT_EQ(v1->visibleDataList.orderedList.get(), QStringList({"F1"}));
}

TEST_F(DataCentreTest, ViewItemsAndPageCount)
{
    auto plain = addV1("P", S::base);
    auto ir = addV1("I", S::base);
    auto irMissing = addV1("M", S::base);
    auto valveOther = addV1("V", S::gas);
    auto valveScene = addV1("W", S::valve);
    QDir().mkpath(ir->dataDir);
    // An empty file is enough for the infrared item. M has its camera flag set as well but no such
    // file, and gets no second item.
    QFile f(ir->dataDir + "/I_ir.jpg");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    ir->uvcCameraConnected.set(true);
    irMissing->uvcCameraConnected.set(true);
    valveOther->valveTestResult = {1.0};
    valveScene->valveTestResult = {1.0};
    v1->refresh();
    const auto items = v1->getViewDataList();
    QStringList seen;
    for (const auto& item : items)
        seen << QALDataList::keyOf(*item.data) + ":" + qalEnumName(item.displayType);
    // Each record gives a plain item, and an extra one may follow it: infrared for I, which has
    // both flag and picture, and valve for V, which holds a valve result under another scene. W
    // holds a result too, but its scene is already valve, so nothing is added.
    EXPECT_EQ(seen, QStringList({"P:none", "M:none", "I:none", "I:infrared", "V:none", "V:valve", "W:none"}));
    EXPECT_EQ(v1->contentsPages.get().size(), 1);
    // One page, plus one contents page, plus the seven view items above: 9.
    EXPECT_EQ(v1->reportPageNum(), 1 + 1 + 7);
}

TEST_F(DataCentreTest, GasTotalsInTheConfiguredUnit)
{
    QALConfig::gasLeakageUnit().set(QALLeakQLeakRateUnitType::literPerMinute);
    auto g1 = addV1("g1", S::gas);
    auto g2 = addV1("g2", S::gas);
    addV1("b", S::base);
    g1->gasLeakage.set(0.0);
    g2->gasLeakage.set(100.0);
    v1->refresh();
    // The merge took the first gas record's unit; the user changes it.
    QALConfig::gasLeakageUnit().set(QALLeakQLeakRateUnitType::literPerMinute);
    g1->economicLoss.set(10.0);
    g2->economicLoss.set(5.0);
    g1->co2Emission.set(1.0);
    g2->co2Emission.set(2.0);
    const QALGasSum sum = v1->getGasSum();
    // The rates are converted and then added: 100 mL/s is 100 × 60 / 1000 = 6 L/min, and g1 adds
    // 0. Loss and CO2 are plain sums, 10 + 5 and 1 + 2.
    EXPECT_DOUBLE_EQ(sum.leakageSum, 6.0);
    EXPECT_DOUBLE_EQ(sum.lossSum, 15.0);
    EXPECT_DOUBLE_EQ(sum.co2Sum, 3.0);
    // 0 although the base record b stands before the gas ones, so this is no position in the whole
    // ordered list. Without a selected gas record it is -1.
    EXPECT_EQ(sum.gasPageIndex, 0);
    EXPECT_EQ(sum.leakageUnit.get(), QALLeakQLeakRateUnitType::literPerMinute);
    EXPECT_DOUBLE_EQ(v1->getRealtimeGasLeakSum(), 6.0);

    g1->isSelected.set(false);
    g2->isSelected.set(false);
    const QALGasSum none = v1->getGasSum();
    EXPECT_EQ(none.leakageSum, 0.0);
    EXPECT_EQ(none.gasPageIndex, -1);
    EXPECT_EQ(none.leakageUnit.get(), QALLeakQLeakRateUnitType::literPerMinute);
}

TEST_F(DataCentreTest, MergeTakesSettingsFromTheFirstRecordsOnly)
{
    // The fixture does not restore these settings, so the test sets its own start: an empty name,
    // and a unit that none of its records has.
    QALConfig::devName().set("");
    QALConfig::gasLeakageUnit().set(QALLeakQLeakRateUnitType::milliliterPerSeconds);
    auto first = addV1("a", S::base);
    first->deviceName.set("DevA");
    first->deviceId.set("ID-A");
    first->currency.set(QALScenarioSceneGasCurrencyType::usd);
    first->uvcTempUnit.set(QALScenarioIRTempUnitType::f);
    auto gas = addV1("g", S::gas);
    gas->gasLeakageUnit.set(QALLeakQLeakRateUnitType::cfm);
    auto gas2 = addV1("h", S::gas);
    gas2->gasLeakageUnit.set(QALLeakQLeakRateUnitType::ccm);
    QStringList logged;
    {
        QALLoggerManager::setConsoleSink([&logged](const QString& line) { logged << line; });
        // A shared_ptr runs its deleter even for a null pointer, so the sink is removed when the
        // block ends, also if refresh() throws. The sink writes to logged, which therefore has to
        // outlive the block.
        const std::shared_ptr<void> unhook(nullptr, [](void*) { QALLoggerManager::setConsoleSink({}); });
        v1->refresh();
    }
    EXPECT_EQ(QALConfig::devName().get(), "DevA");
    EXPECT_EQ(QALConfig::devId().get(), "ID-A");
    // The currency is logged by its code and symbol, the rates as written.
    EXPECT_EQ(logged.filter(QStringLiteral("更新货币设置为  USD $   [1.0, 7.25, ")).size(), 1)
        << logged.filter(QStringLiteral("更新货币设置为")).join('\n').toStdString();
    EXPECT_EQ(QALConfig::temperatureUnit().get(), QALScenarioIRTempUnitType::f);
    // The unit comes from g, the gas record added first; the ccm of h is not used, and neither is
    // the unit set at the start.
    EXPECT_EQ(QALConfig::gasLeakageUnit().get(), QALLeakQLeakRateUnitType::cfm);

    // A later batch changes nothing while gas records are selected...
    auto later = addV1("z", S::gas);
    later->deviceName.set("DevZ");
    later->gasLeakageUnit.set(QALLeakQLeakRateUnitType::literPerHour);
    v1->refresh();
    EXPECT_EQ(QALConfig::devName().get(), "DevA");
    EXPECT_EQ(QALConfig::gasLeakageUnit().get(), QALLeakQLeakRateUnitType::cfm);
    // ...and sets the gas units again once none is.
    v1->selectNone();
    // The earlier records are still imported, only no longer selected, so it is the selection that
    // counts. The unit is the one z brought in vain: now it is taken.
    auto again = addV1("y", S::gas);
    again->gasLeakageUnit.set(QALLeakQLeakRateUnitType::literPerHour);
    v1->refresh();
    EXPECT_EQ(QALConfig::gasLeakageUnit().get(), QALLeakQLeakRateUnitType::literPerHour);
    QALConfig::devName().set("");
}

TEST_F(DataCentreTest, MergeAppliesTheSearchInForce)
{
    auto a = addV1("alpha", S::base);
    v1->refresh();
    v1->filterText.set("alpha");
    v1->updateFilterWithText();
    // The filter is not run again by hand: refresh() itself has to apply it to the new record.
    // beta is imported, which makes two records, but stays hidden.
    addV1("beta", S::base);
    v1->refresh();
    EXPECT_EQ(v1->visibleDataList.orderedList.get(), QStringList({"alpha"}));
    EXPECT_EQ(v1->importedLength(), 2);
}
