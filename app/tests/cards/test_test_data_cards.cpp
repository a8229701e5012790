/*
 * Checks the test data cards, where values are typed and shown in the unit the user chose while
 * the record keeps them in one fixed unit. A test usually builds a record, shows a card on it,
 * commits text into a number field and compares both the stored value and the shown one. Input
 * rules and text formats are tested first without a card. The fixture in the middle puts a power
 * card on a graphics canvas to try its pop-up list with mouse events. Units, overlay host,
 * animations and the sound pressure box factory are shared by the process, so tests that change
 * them also set them back.
 */
#include "cards_fixture.h"

#include "pages/workpage/report/card/qal_sound_max_db_select_box.h"
#include "pages/workpage/report/card/testdata/qal_test_data_cards.h"

#include <gtest/gtest.h>

#include "testsupport/qt_wait.h"

#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QMouseEvent>

using namespace cards_test;

namespace {

// The units belong to the configuration and not to a record, so a test starts from known ones.
// Declare it before the card: the distance unit then goes back to metres after the card is gone,
// even when an ASSERT ends the test early.
struct ConfigGuard {
    ConfigGuard()
    {
        QALConfig::distanceUnit().set(QALDistanceUnitType::m);
        QALConfig::gasPressureUnit().set(QALLeakQPressureUnitType::kpa);
        QALConfig::gasLeakageUnit().set(QALLeakQLeakRateUnitType::milliliterPerSeconds);
    }
    ~ConfigGuard()
    {
        QALConfig::distanceUnit().set(QALDistanceUnitType::m);
        QALConfig::gasPressureUnit().set(QALLeakQPressureUnitType::kpa);
    }
};

} // namespace

TEST(TestDataRules, AcceptedValues)
{
    // The identity in place of a unit conversion makes typed and stored numbers the same, so the
    // table shows the limits alone.
    const auto id = [](double x) { return x; };
    struct Case {
        std::optional<double> typed;
        QALNumberLimits limits;
        std::optional<double> stored;
    };
    // The last limit is the lowest value allowed, and the bound itself counts as allowed: -101.325
    // is stored and -102 is refused. A refused value gives nullopt and is not moved to the bound.
    const Case cases[] = {
        {std::nullopt, {2, true, {}}, std::nullopt}, // empty or "-": keep the old value
        {12.5, {1, false, 0.0}, 12.5},
        {-3.0, {2, false, 0.0}, std::nullopt},
        {-50.0, {1, true, -101.325}, -50.0},
        {-101.325, {1, true, -101.325}, -101.325},
        {-102.0, {1, true, -101.325}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QALTestDataCardBase::acceptedValue(c.typed, c.limits, id), c.stored);
}

TEST(TestDataRules, Texts)
{
    // Zero is shown as a dash, so a missing estimate does not read as a measured 0.00.
    EXPECT_EQ(QALTestDataText::perYear(0.0, QStringLiteral("kWh")), QStringLiteral("- kWh/年"));
    EXPECT_EQ(QALTestDataText::perYear(12.345, QStringLiteral("kg")), QStringLiteral("12.35 kg/年"));
    const auto air = QALScenarioSceneGasType::air;
    const auto mls = QALLeakQLeakRateUnitType::milliliterPerSeconds;
    // From a thousand on the number is divided and marked K, so 1500 becomes 1.50K; 999.994 stays
    // below and keeps its plain form with two decimals.
    EXPECT_EQ(QALTestDataText::leakRate(air, mls, 1500), QStringLiteral("1.50K mL/s"));
    EXPECT_EQ(QALTestDataText::leakRate(air, mls, 999.994), QStringLiteral("999.99 mL/s"));
}

TEST(TestDataCards, VoltageConvertsAndRefusesBadText)
{
    TempDir dir;
    auto r = recordV1(dir, QALScenarioSceneModeType::power);
    r->voltageUnit.set(QALVoltageUnitType::kV);
    r->voltage.set(10);
    QALImageV1PowerTestData card(*r);
    show(card);
    auto* input = numbers(card).at(0);
    EXPECT_EQ(shown(input), QStringLiteral("10.00"));

    // The record keeps kilovolts whatever the unit: 10 is shown as 10000.00 in volts while the
    // stored value stays 10. Converting the stored value as well would apply the factor twice.
    r->voltageUnit.set(QALVoltageUnitType::V); // what the unit box does
    EXPECT_EQ(shown(input), QStringLiteral("10000.00"));
    EXPECT_DOUBLE_EQ(r->voltage(), 10.0);

    // Typed in volts, so it is divided by 1000 on the way in and 2.5 is stored.
    commit(input, QStringLiteral("2500"));
    EXPECT_DOUBLE_EQ(r->voltage(), 2.5);
    r->voltageUnit.set(QALVoltageUnitType::kV);
    EXPECT_EQ(shown(input), QStringLiteral("2.50"));

    // Clearing the field keeps the stored value; the validator keeps out a minus.
    commit(input, QString());
    EXPECT_DOUBLE_EQ(r->voltage(), 2.5);
    EXPECT_EQ(shown(input), QStringLiteral("2.50"));
    // validate() takes both arguments by reference and may change them, so they have to be
    // variables. Invalid, unlike Intermediate, means the line edit won't let the user type this
    // text at all.
    QString minus = QStringLiteral("-1");
    int pos = 2;
    EXPECT_EQ(input->lineEdit()->validator()->validate(minus, pos), QValidator::Invalid);
}

namespace {

// A power card on a report canvas: inside a proxy of a view shown in a window
// that the overlay layer (where the lists open) covers.
class PowerCardOnCanvas : public ::testing::Test {
protected:
    // The host is remembered first, because googletest runs TearDown() even when an ASSERT in here
    // fails, and that puts it back.
    void SetUp() override
    {
        m_oldHost = QALOverlay::host();
        QALAnimations::setEnabled(false);
        m_window.resize(1000, 700);
        m_window.show();
        QALOverlay::setHost(&m_window);
        // An opened record: only the user's edits mark it from now on.
        ASSERT_TRUE(testsupport::writeFile(m_dir.file("info.json"), "{}"));
        m_record = recordV1(m_dir, QALScenarioSceneModeType::base, QALDataFileType::image);
        ASSERT_TRUE(m_record->loadInfo(nullptr, false));
        // The scene is changed after loading, and the flag is cleared last, since setting a field
        // may itself mark the record as modified.
        m_record->scenarioMode.set(QALScenarioSceneModeType::power);
        m_record->isModified = false;
    }
    void TearDown() override
    {
        // The view goes before the scene it shows. The overlay host is put back here, while
        // m_window still exists, so the overlay isn't left pointing at a destroyed window.
        m_view.reset();
        m_scene.reset();
        QALOverlay::setHost(m_oldHost);
        QALAnimations::setEnabled(true);
    }

    // The record's card, built anew on the canvas.
    QALImageV1PowerTestData* build()
    {
        // Replacing the scene deletes the old proxy and the card inside it. A card pointer from an
        // earlier build() is dead after this call, so callers must take the returned one.
        m_view.reset();
        m_scene = std::make_unique<QGraphicsScene>();
        auto* card = new QALImageV1PowerTestData(*m_record);
        card->resize(600, card->sizeHint().height());
        // The proxy takes over the card, which is why it is created without a parent and never
        // deleted by hand.
        m_proxy = m_scene->addWidget(card);
        // The view has two owners, the window as its parent and m_view. Resetting m_view is fine,
        // as a deleted child takes itself off its parent's list.
        m_view = std::make_unique<QGraphicsView>(m_scene.get(), &m_window);
        m_view->resize(800, 600);
        m_view->show();
        QCoreApplication::processEvents();
        return card;
    }

    // Opens the card's discharge type list by a click on the canvas and
    // chooses `label` in it, pressing and releasing as a user does.
    void choose(QALImageV1PowerTestData* card, const QString& label)
    {
        QALSelectScrollBox* box = selects(*card).at(2);
        // The box has no place of its own on the screen, so its centre is mapped step by step:
        // from the box to the card, through the proxy to the scene, and from there to the view's
        // viewport, which takes the mouse events.
        const QPoint at = m_view->mapFromScene(m_proxy->mapToScene(QPointF(box->mapTo(card, box->rect().center()))));
        QWidget* viewport = m_view->viewport();
        // A real pointer arrives before it presses, so a move without buttons goes first.
        // sendEvent() delivers it at once, ahead of the press.
        QMouseEvent move(QEvent::MouseMove, at, viewport->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
        QTest::mousePress(viewport, Qt::LeftButton, {}, at);
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, at);
        // The list may open later than the click, so the row is looked up once the pop-up is
        // visible.
        ASSERT_TRUE(testsupport::waitFor([&] { return box->isOpen() && box->popup() && box->popup()->isVisible(); }));
        auto* list = qobject_cast<QALSelectListPopup*>(box->popup());
        ASSERT_NE(list, nullptr);
        // The row is found by its label, so the test does not depend on the order of the list.
        QWidget* row = list->row(int(box->items().indexOf(label)));
        ASSERT_NE(row, nullptr) << label.toStdString();
        QTest::mousePress(row, Qt::LeftButton, {}, row->rect().center());
        QTest::mouseRelease(row, Qt::LeftButton, {}, row->rect().center());
        // Waits for the list to close, so the caller checks the card after the pick has gone
        // through.
        ASSERT_TRUE(testsupport::waitFor([&] { return !box->isOpen(); }));
    }

    // These two lean on the card's layout: the discharge type is the third select box and the
    // share is the last value line. A row added around them needs new positions here.
    static QString typeShown(QALImageV1PowerTestData* card) { return selects(*card).at(2)->currentItem(); }
    static QString shareShown(QALImageV1PowerTestData* card) { return valueText(values(*card).last()); }

    // Members are destroyed in reverse order, so the record goes before its folder and the view
    // before the window. Keep users below what they use.
    QWidget* m_oldHost = nullptr;
    QWidget m_window;
    TempDir m_dir;
    std::unique_ptr<QALDataImageV1> m_record;
    std::unique_ptr<QGraphicsScene> m_scene;
    std::unique_ptr<QGraphicsView> m_view;
    // Not owned: it belongs to m_scene and is replaced with each build().
    QGraphicsProxyWidget* m_proxy = nullptr;
};

} // namespace

// The analysis' type is shown until the user picks one; the pick is the
// record's, with the share shown when it was made, even where that share is
// half or less (which the analysis' rule reads as none), and it holds when
// the card is built anew and when the analysis gives a new result.
TEST_F(PowerCardOnCanvas, ADischargeTypePickHoldsWithItsShare)
{
    using T = QALScenarioScenePowerPRPDType;
    // shownShare is the share before the pick, and also the one expected after it unless the pick
    // is none.
    struct Case {
        const char* name;
        QALPRPDDataType computed; // corona, along surface, suspension
        T shown;
        const char* shownShare;
        T picked;
    };
    // The share shown is the largest part as it stands, not scaled to the total: 70/10/5 gives
    // 70.0% although the parts add up to 85. With 10/10/10 no type leads, so none and 0.0% are
    // shown.
    const Case cases[] = {
        {"45/35/20", QALPRPDDataType({}, 0, 0, 0, 0, 45, 35, 20), T::corona, "45.0%", T::suspension},
        {"70/10/5", QALPRPDDataType({}, 0, 0, 0, 0, 70, 10, 5), T::corona, "70.0%", T::alongSurface},
        {"10/10/10", QALPRPDDataType({}, 0, 0, 0, 0, 10, 10, 10), T::none, "0.0%", T::corona},
        {"45/35/20, none picked", QALPRPDDataType({}, 0, 0, 0, 0, 45, 35, 20), T::corona, "45.0%", T::none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share the fixture's record, so the pick of the case before is removed. The
        // flag is cleared after both fields are set, so what follows shows whether building the
        // card alone marks the record.
        m_record->prpdChoice.set(std::nullopt);
        m_record->prpdData.set(c.computed);
        m_record->isModified = false;
        QALImageV1PowerTestData* card = build();
        EXPECT_EQ(typeShown(card), qalLabel(c.shown));
        EXPECT_EQ(shareShown(card), QString::fromLatin1(c.shownShare));
        EXPECT_FALSE(m_record->isModified) << "the analysis' type is no edit";

        // An ASSERT that fails inside choose() returns only from there; this wrapper ends the test
        // too.
        ASSERT_NO_FATAL_FAILURE(choose(card, qalLabel(c.picked)));
        // The pick keeps the share that was on show, not the picked type's own: suspension picked
        // at 45/35/20 stays at 45.0%, not 20.0%. Picking none sets it to 0.0%.
        const QString share = c.picked == T::none ? QStringLiteral("0.0%") : QString::fromLatin1(c.shownShare);
        EXPECT_EQ(typeShown(card), qalLabel(c.picked));
        EXPECT_EQ(shareShown(card), share);
        EXPECT_TRUE(m_record->isModified) << "a pick is the user's edit";
        EXPECT_EQ(m_record->prpdData(), c.computed) << "the analysis' result is not rewritten";

        // A second card on the same record can know the pick only from the record, so this shows
        // that it was stored there.
        card = build();
        EXPECT_EQ(typeShown(card), qalLabel(c.picked));
        EXPECT_EQ(shareShown(card), share);
        // A new audio window.
        m_record->prpdData.set(QALPRPDDataType({}, 0, 0, 0, 0, 0, 90, 0));
        EXPECT_EQ(typeShown(card), qalLabel(c.picked));
        EXPECT_EQ(shareShown(card), share);
    }
}

TEST(TestDataCards, FirstGenerationPercentBoxOnlyForVideo)
{
    TempDir dir;
    auto photo = recordV0(dir, QALScenarioSceneModeType::power, QALDataFileType::image);
    auto video = recordV0(dir, QALScenarioSceneModeType::power, QALDataFileType::video);
    QALImageV0PowerTestData a(*photo), b(*video);
    // distance unit, sound pressure, then the percentage box for video only
    EXPECT_EQ(values(a).size(), 2);
    // The count is the check: the video card has one value line more than the photo card.
    EXPECT_EQ(values(b).size(), 3);
}

TEST(TestDataCards, DistanceFollowsTheConfiguredUnit)
{
    ConfigGuard guard;
    TempDir dir;
    auto r = recordV0(dir, QALScenarioSceneModeType::gas);
    r->distance.set(3.0);
    QALImageV0GasTestData card(*r);
    show(card);
    auto* input = numbers(card).at(0);
    EXPECT_EQ(shown(input), QStringLiteral("3.0"));
    QALConfig::distanceUnit().set(QALDistanceUnitType::ft);
    // The expected text comes from the same conversion the program uses, so this checks that the
    // field follows the unit, not that the factor is right. The record stays at 3.0 metres.
    EXPECT_EQ(shown(input), QString::number(QALScenarioTypeConvert::multipleConvert(
                                                QALDistanceUnitType::m, QALDistanceUnitType::ft, 3.0),
                                            'f', 1));
    EXPECT_EQ(valueText(values(card).at(0)), QStringLiteral("ft"));
    EXPECT_DOUBLE_EQ(r->distance(), 3.0);
}

TEST(TestDataCards, GasCardRefreshesAfterADistanceCommit)
{
    ConfigGuard guard;
    TempDir dir;
    auto r = recordV1(dir, QALScenarioSceneModeType::gas);
    // The record's own recomputation, reduced to a rule the test can read.
    auto sub = r->distance.watch([&r](double d) {
        r->gasLeakage.set(d * 1000);
        r->electricityConsumption.set(d * 2);
        r->co2Emission.set(0);
    });
    QALImageV1GasTestData card(*r);
    show(card);
    commit(numbers(card).at(0), QStringLiteral("1.5"));
    EXPECT_DOUBLE_EQ(r->distance(), 1.5);
    const auto v = values(card);
    QStringList texts;
    for (auto* line : v)
        texts << valueText(line);
    // Looks for the texts anywhere on the card, so the order of the lines may change without
    // breaking the test.
    EXPECT_TRUE(texts.contains(QStringLiteral("1.50K mL/s"))) << texts.join('|').toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("3.00 kWh/年")));
    EXPECT_TRUE(texts.contains(QStringLiteral("- kg/年")));

    // An emptied distance field runs no estimate with 0.
    commit(numbers(card).at(0), QString());
    EXPECT_DOUBLE_EQ(r->distance(), 1.5);
}

TEST(TestDataCards, PressureStopsAtVacuum)
{
    ConfigGuard guard;
    TempDir dir;
    auto r = recordV1(dir, QALScenarioSceneModeType::gas);
    r->gasPressure.set(100);
    QALImageV1GasTestData card(*r);
    show(card);
    auto* pressure = numbers(card).at(1);
    commit(pressure, QStringLiteral("-50"));
    EXPECT_DOUBLE_EQ(r->gasPressure(), -50);
    // Below the lowest pressure the input is refused, not clamped: the record keeps -50 and the
    // field goes back to showing it.
    commit(pressure, QStringLiteral("-200"));
    EXPECT_DOUBLE_EQ(r->gasPressure(), -50);
    EXPECT_EQ(shown(pressure), QStringLiteral("-50.0"));

    // Leaving the field commits as Enter does.
    pressure->lineEdit()->setFocus();
    pressure->lineEdit()->setText(QStringLiteral("12.5"));
    pressure->lineEdit()->clearFocus();
    QCoreApplication::processEvents();
    EXPECT_DOUBLE_EQ(r->gasPressure(), 12.5);
}

TEST(TestDataCards, FirstGenerationGasTextAndHours)
{
    TempDir dir;
    auto r = recordV0(dir, QALScenarioSceneModeType::gas);
    r->currencyLabel.set(QStringLiteral("¥"));
    QALImageV0GasTestData card(*r);
    show(card);
    QLineEdit* gas = card.gasInput()->lineEdit();
    ASSERT_NE(gas, nullptr);
    gas->setFocus();
    // Twenty letters go in and the first fifteen, A to O, are kept, both in the record and in the
    // field.
    gas->setText(QStringLiteral("ABCDEFGHIJKLMNOPQRST"));
    QTest::keyClick(gas, Qt::Key_Return);
    EXPECT_EQ(r->gasType(), QStringLiteral("ABCDEFGHIJKLMNO"));
    EXPECT_EQ(card.gasInput()->text(), QStringLiteral("ABCDEFGHIJKLMNO"));

    r->gasWorkingHoursUnit.set(QALScenarioSceneGasWorkingHoursUnitType::mouth);
    auto* hours = numbers(card).at(4);
    commit(hours, QStringLiteral("300"));
    EXPECT_EQ(shown(hours), QStringLiteral("300.00"));
    r->gasWorkingHoursUnit.set(QALScenarioSceneGasWorkingHoursUnitType::year);
    // With the unit at year the field shows the stored number unchanged, so the record keeps
    // yearly hours. The expected text is read from the record, which leaves the factor between the
    // units out of this test.
    EXPECT_EQ(shown(hours), QString::number(r->gasWorkingHours(), 'f', 2));

    // One currency on the card: the record's.
    r->economicLoss.set(12);
    // The loss is set after the card was built, so its line must follow the record, and with the
    // record's currency.
    QStringList texts;
    for (auto* line : values(card))
        texts << valueText(line);
    EXPECT_TRUE(texts.contains(QStringLiteral("¥/m³")));
    EXPECT_TRUE(texts.contains(QStringLiteral("12.00 ¥/年")));
}

TEST(TestDataCards, SpeedConvertsAndSoundPressureWithoutPeaks)
{
    TempDir dir;
    auto r = recordV1(dir, QALScenarioSceneModeType::mechanical);
    r->mechanicalSpeed.set(1500);
    QALImageV1MechanicalTestData card(*r);
    show(card);
    auto* speed = numbers(card).at(0);
    r->mechanicalSpeedUnit.set(QALSpeedUnitType::rps);
    // The record keeps turns per minute: 1500 / 60 is shown as 25.00 per second, and 30 typed per
    // second is stored as 30 * 60 = 1800.
    EXPECT_EQ(shown(speed), QStringLiteral("25.00"));
    commit(speed, QStringLiteral("30"));
    EXPECT_DOUBLE_EQ(r->mechanicalSpeed(), 1800);
    // Without a peak there is no level to show, and the text is a placeholder instead of a number.
    EXPECT_EQ(valueText(values(card).at(0)), QStringLiteral("-- dB"));
}

TEST(TestDataCards, EveryScenePicksItsCardAndRenders)
{
    TempDir dir;
    const QALScenarioSceneModeType scenes[] = {QALScenarioSceneModeType::base, QALScenarioSceneModeType::power,
                                              QALScenarioSceneModeType::gas, QALScenarioSceneModeType::mechanical,
                                              QALScenarioSceneModeType::soundLevelMeter};
    // Both name lists run parallel to scenes by index, so a scene added there needs an entry in
    // each and a higher loop bound.
    const char* v1Classes[] = {"QALBaseDataCard", "QALImageV1PowerTestData", "QALImageV1GasTestData",
                               "QALImageV1MechanicalTestData", "QALImageV1SoundLevelMeterTestData"};
    // The first generation has no card of its own for the mechanical and sound level meter scenes;
    // they fall back to its base card.
    const char* v0Classes[] = {"QALBaseDataCardV0", "QALImageV0PowerTestData", "QALImageV0GasTestData",
                               "QALBaseDataCardV0", "QALBaseDataCardV0"};
    for (int i = 0; i < 5; ++i) {
        auto r1 = recordV1(dir, scenes[i]);
        auto r0 = recordV0(dir, scenes[i]);
        std::unique_ptr<QWidget> c1(qalMakeTestDataCard(r1.get(), false));
        std::unique_ptr<QWidget> c0(qalMakeTestDataCard(r0.get(), true));
        ASSERT_TRUE(c1 && c0);
        // className() names the object's actual class, so a base card returned in place of a
        // scene's own card fails here.
        EXPECT_STREQ(c1->metaObject()->className(), v1Classes[i]);
        EXPECT_STREQ(c0->metaObject()->className(), v0Classes[i]);
        for (QWidget* c : {c1.get(), c0.get()}) {
            c->resize(600, c->sizeHint().height());
            QImage image(c->size(), QImage::Format_ARGB32);
            image.fill(Qt::white);
            c->render(&image);
            EXPECT_FALSE(image.isNull());
        }
    }
    QALImageV1SoundLevelMeterTestData empty;
    EXPECT_EQ(empty.sizeHint().height(), 20);
}

TEST(TestDataCards, SoundPressureFollowsPeaksAndTheBoxFactory)
{
    TempDir dir;
    auto r = recordV1(dir, QALScenarioSceneModeType::base);
    r->threshold.set(0);
    int built = 0;
    qalSetSoundPressureBoxFactory([&built](QALDataImageV1&, double, double) -> QWidget* {
        ++built;
        return new QWidget;
    });
    QALBaseDataCard card(*r);
    // The card calls the factory while it is being constructed, so it can be cleared at once. It
    // must not stay set after the test, as it holds a reference to the local counter.
    qalSetSoundPressureBoxFactory({});
    show(card);
    EXPECT_EQ(built, 1);
    EXPECT_EQ(valueText(values(card).at(0)), QStringLiteral("-- dB"));
    // 1.0 is 131.5 dB SPL, 0.1 is 111.5.
    r->doaPeaksList.update([](QList<fpoint2d>& peaks) { peaks = {fpoint2d{1.0f, 0, 0}, fpoint2d{0.1f, 1, 1}}; });
    EXPECT_EQ(valueText(values(card).at(0)), QStringLiteral("131.5 dB"));
    // The second peak is reported only from two points on.
    r->selectedPointIndex.set(2);
    EXPECT_EQ(valueText(values(card).at(0)), QStringLiteral("131.5 dB"));
    r->multiPoints.set(QALScenarioMultiPointType::two);
    EXPECT_EQ(valueText(values(card).at(0)), QStringLiteral("111.5 dB"));
}

// The sound pressure row's peak box takes its share of the row at the
// card's width, whatever width it was first built with: it ends inside the
// card, its arrow drawn.
TEST(TestDataCards, PeakBoxFitsItsShareOfTheRow)
{
    TempDir dir;
    auto r = recordV1(dir, QALScenarioSceneModeType::base);
    r->doaPeaksList.update([](QList<fpoint2d>& l) { l = {fpoint2d{1.0f, 10, 10}, fpoint2d{0.5f, 20, 20}}; });
    r->multiPoints.set(QALScenarioMultiPointType::two);
    qalSetSoundPressureBoxFactory([](QALDataImageV1& record, double width, double height) -> QWidget* {
        return new QALSoundMaxDbSelectBox(width, height, &record);
    });
    // A new card is built for each width, one narrow and one wide, so the box can't owe its fit to
    // an earlier layout.
    for (int width : {380, 600}) {
        QALBaseDataCard card(*r);
        show(card, width);
        auto* holder = card.findChild<QALSoundMaxDbSelectBox*>();
        ASSERT_NE(holder, nullptr);
        ASSERT_TRUE(holder->hasItems());
        QWidget* box = holder->box();
        // The box is mapped into the card's coordinates, since its own position is relative to its
        // parent. QRect::right() is the last column inside the rectangle, hence the comparison
        // with width() - 1.
        const QRect at(box->mapTo(&card, QPoint(0, 0)), box->size());
        EXPECT_LE(at.right(), card.width() - 1) << width;
        EXPECT_EQ(box->width(), holder->width()) << width;
    }
    qalSetSoundPressureBoxFactory({});
}
