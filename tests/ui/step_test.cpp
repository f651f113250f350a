// SPDX-License-Identifier: MIT
// The window's step: the values it reads from the controls, what it leaves when a label does not
// parse, the timer and the buttons that run, stop and rebuild the world, and the sniffing method
// that every setup chooses.
#include "window_fixture.h"

#include <QtTest>

#include <algorithm>

namespace ambrevil::ui::test {

namespace {

int64_t TotalChemical(const TWorld& World) {
    int64_t total = 0;
    for (std::size_t i = 0; i < World.Grid().CellCount(); ++i)
        total += World.Grid().Chemical()[i];
    return total;
}

} // namespace

class StepTest : public QObject {
    Q_OBJECT
private slots:
    void evaporationComesFromItsLabel_data() {
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("amount");
        QTest::newRow("50") << 50 << 5;
        QTest::newRow("25") << 25 << 2;
        QTest::newRow("35") << 35 << 4;
        QTest::newRow("45") << 45 << 4;
        QTest::newRow("15") << 15 << 2;
        QTest::newRow("85") << 85 << 8;
        QTest::newRow("5") << 5 << 0;
        QTest::newRow("100") << 100 << 10;
    }
    void evaporationComesFromItsLabel() {
        QFETCH(int, position);
        QFETCH(int, amount);
        TWindowUnderTest w;
        w.SB_evapo()->setValue(position);
        // In the first step every agent is still searching, so nothing but evaporation changes
        // the chemical. Cells (3, 60) and (4, 60) are flooded (255) and cleared (1).
        w.Stroke(Qt::LeftButton, 18, 360);
        w.Stroke(Qt::RightButton, 24, 360);
        w->B_oneStepClick();
        QCOMPARE(w->World().Grid().Cell(3, 60).Chemical, 255 - amount);
        QCOMPARE(w->World().Grid().Cell(4, 60).Chemical, 1); // at or below the floor
        QVERIFY(w.Errors().isEmpty());
    }

    void markStrengthComesFromItsLabel_data() {
        QTest::addColumn<int>("strength");
        QTest::newRow("0") << 0;
        QTest::newRow("37") << 37;
        QTest::newRow("100") << 100;
    }
    void markStrengthComesFromItsLabel() {
        QFETCH(int, strength);
        TWindowUnderTest w;
        w.CB_setupMode()->setChecked(false); // every move marks
        w->B_setupClick();
        w.SB_strenght()->setValue(strength);
        const int64_t before = TotalChemical(w->World());
        w->B_oneStepClick();
        QCOMPARE(TotalChemical(w->World()) - before,
                 static_cast<int64_t>(strength) * static_cast<int64_t>(w->World().Agents().size()));
    }

    void stepsMatchTheCoreWithTheControlsValues() {
        // The same world stepped by the core with the values the controls show must end the
        // same: the window adds nothing to a step and leaves nothing out.
        TWindowUnderTest w;
        TWorld twin;
        twin.Rng = w->World().Rng;
        w.Edit_anzAg()->setText("300");
        w->B_setupClick();
        SetupWorld(twin, TSetupValues{6, 300, true, false, 404, 404, false});
        w.TrB_thresh()->setValue(90);
        w.SB_wiggle()->setValue(10);
        w.SB_strenght()->setValue(30);
        w.SB_evapo()->setValue(35);
        w.rb_rulette()->setChecked(true);
        const StepParameters parameters{90, 10, 30, *TExtended::FromDecimal("0.35"),
                                        kRouletteWheel};
        for (int step = 0; step < 200; ++step) {
            w->B_oneStepClick();
            DoStep(twin, parameters);
        }
        QCOMPARE(w->World().StepCount, twin.StepCount);
        QCOMPARE(w.lbl_Steps()->text(), QStringLiteral("199"));
        QCOMPARE(w->World().Rng.State, twin.Rng.State);
        bool sameAgents = true;
        for (std::size_t i = 0; i < twin.Agents().size(); ++i)
            sameAgents = sameAgents && w->World().Agents()[i].CellX == twin.Agents()[i].CellX &&
                         w->World().Agents()[i].CellY == twin.Agents()[i].CellY &&
                         w->World().Agents()[i].Heading == twin.Agents()[i].Heading;
        QVERIFY(sameAgents);
        bool sameCells = true;
        for (std::size_t i = 0; i < twin.Grid().CellCount(); ++i)
            sameCells = sameCells && w->World().Grid().Chemical()[i] == twin.Grid().Chemical()[i];
        QVERIFY(sameCells);
    }

    void aLabelThatDoesNotParseEndsTheStep_data() {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("evaporated");
        QTest::newRow("evaporation rate") << "Lbl_evapo"
                                          << "abc"
                                          << "'abc' is not a valid floating point value." << false;
        QTest::newRow("empty evaporation rate")
            << "Lbl_evapo"
            << ""
            << "'' is not a valid floating point value." << false;
        QTest::newRow("mark strength") << "Lbl_strenght"
                                       << "5x"
                                       << "'5x' is not a valid integer value." << true;
    }
    void aLabelThatDoesNotParseEndsTheStep() {
        QFETCH(QString, label);
        QFETCH(QString, text);
        QFETCH(QString, message);
        QFETCH(bool, evaporated);
        TWindowUnderTest w;
        w->B_oneStepClick();
        w->findChild<TAutoSizeLabel*>(label)->SetCaption(text);
        w.Stroke(Qt::LeftButton, 18, 360); // cell (3, 60) flooded to 255
        const TAgent agent = w->World().Agents()[0];
        w->B_oneStepClick();
        QCOMPARE(w.Errors(), QStringList{message});
        QCOMPARE(w.lbl_Steps()->text(), QStringLiteral("0"));
        QCOMPARE(w->World().StepCount, 1);
        QCOMPARE(w->World().Grid().Cell(3, 60).Chemical, evaporated ? 250 : 255);
        QCOMPARE(w->World().Agents()[0].CellX, agent.CellX); // no agent moved
        QCOMPARE(w->World().Agents()[0].CellY, agent.CellY);
        const TRasterLayer* agents = w->World().AgentLayer();
        const uint32_t* pixels = agents->Pixels();
        const bool clear = std::all_of(pixels, pixels + 404 * 404, [](uint32_t p) { return !p; });
        QCOMPARE(clear, !evaporated); // drawn again only once the evaporation went through
    }

    void aStepsErrorIsShownAfterTheStepAndHoldsTheSteps() {
        // The box opens from the event loop once the step has ended. Ticks go on while it is
        // open, but they run no step: each would end on the same error.
        TWindowUnderTest w(true);
        QTRY_VERIFY(w->World().StepCount > 0);
        w.Timer1()->stop();
        w.Lbl_evapo()->SetCaption(QStringLiteral("bad"));
        QStringList shown;
        int stepsBehindTheBox = -1;
        w->SetErrorDisplay([&](const QString& Message) {
            shown << Message;
            const int at = w->World().StepCount;
            QTest::qWait(50); // as a modal box would, this runs the timer's ticks
            stepsBehindTheBox = w->World().StepCount - at;
            w.Timer1()->stop();
        });
        const int before = w->World().StepCount;
        w->B_oneStepClick();
        QVERIFY(shown.isEmpty()); // not inside the step
        QCOMPARE(w->World().StepCount, before);
        w->B_stopClick();
        QTRY_COMPARE(shown, QStringList{"'bad' is not a valid floating point value."});
        QCOMPARE(stepsBehindTheBox, 0);
        QCOMPARE(w->World().StepCount, before);
        QTest::qWait(20);
        QCOMPARE(shown.size(), 1); // one box for the one error

        w->SB_evapoChange();
        w->B_stopClick();
        QTRY_VERIFY(w->World().StepCount > before); // once the box is closed, ticks step again
        QCOMPARE(shown.size(), 1);
    }

    void startStopAndOneStep() {
        TWindowUnderTest w(true);
        QTRY_VERIFY(w->World().StepCount > 0);
        w.B_stop()->click();
        QVERIFY(!w.Timer1()->isActive());
        const int stoppedAt = w->World().StepCount;
        QTest::qWait(30);
        QCOMPARE(w->World().StepCount, stoppedAt);

        w.B_oneStep()->click();
        QCOMPARE(w->World().StepCount, stoppedAt + 1);
        QCOMPARE(w.lbl_Steps()->text(), QString::number(stoppedAt));
        QVERIFY(!w.Timer1()->isActive());

        w.B_stop()->click();
        QVERIFY(w.Timer1()->isActive());
        QTRY_VERIFY(w->World().StepCount > stoppedAt + 1);
        w.B_oneStep()->click(); // between two ticks
        QVERIFY(w.Errors().isEmpty());
    }

    void newSetupWhileStoppedBuildsFromTheChangedValues() {
        TWindowUnderTest w;
        w->B_oneStepClick();
        w.Edit_size()->setText("8");
        w.Edit_anzAg()->setText("30");
        w.CB_setupMode()->setChecked(false);
        w.CB_mCent()->setChecked(true);
        w.B_setup()->click();
        QCOMPARE(w->World().Grid().CellSize(), 8);
        QCOMPARE(w->World().Grid().ColCount(), 50);
        QCOMPARE(w->World().Agents().size(), std::size_t{30});
        QVERIFY(!w->World().SetupMode);
        QCOMPARE(w->World().Agents()[0].KnowsCenter, 0);
        QCOMPARE(w->World().StepCount, 0);
        QCOMPARE(w.lbl_Steps()->text(), QStringLiteral("0")); // kept until the next step
        QVERIFY(!w.Timer1()->isActive());
        const TRasterLayer* cells = w->World().CellLayer();
        QCOMPARE(cells->Pixel(200, 200), cells->ToPixel(GrayColor(254))); // drawn at once
        QTest::qWait(20);
        QCOMPARE(w->World().StepCount, 0); // and stays still
        w->B_oneStepClick();
        QCOMPARE(w.lbl_Steps()->text(), QStringLiteral("0"));
    }

    void everySetupChoosesTheSniffingMethod_data() {
        QTest::addColumn<bool>("setupMode");
        QTest::addColumn<bool>("chosenRoulette");
        QTest::addColumn<bool>("roulette");
        QTest::newRow("setup mode, roulette chosen") << true << true << false;
        QTest::newRow("setup mode, hill chosen") << true << false << false;
        QTest::newRow("plain, hill chosen") << false << false << true;
        QTest::newRow("plain, roulette chosen") << false << true << true;
    }
    void everySetupChoosesTheSniffingMethod() {
        QFETCH(bool, setupMode);
        QFETCH(bool, chosenRoulette);
        QFETCH(bool, roulette);
        TWindowUnderTest w;
        w.CB_setupMode()->setChecked(setupMode);
        (chosenRoulette ? w.rb_rulette() : w.rb_hill())->setChecked(true);
        w->B_setupClick();
        QCOMPARE(w.rb_rulette()->isChecked(), roulette);
        QCOMPARE(w.rb_hill()->isChecked(), !roulette);
        QCOMPARE(w->SniffMethod(), roulette ? kRouletteWheel : kHillClimbing);
        (roulette ? w.rb_hill() : w.rb_rulette())->setChecked(true); // the user may change it again
        QCOMPARE(w->SniffMethod(), roulette ? kHillClimbing : kRouletteWheel);
    }
};

} // namespace ambrevil::ui::test

QTEST_MAIN(ambrevil::ui::test::StepTest)
#include "step_test.moc"
