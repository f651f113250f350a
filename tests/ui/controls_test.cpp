// SPDX-License-Identifier: MIT
// The value controls: the label texts of the scroll bars, the cell-size field's bounds and its
// errors, the up-down spinners and what a setup takes from their fields, the reset button, and
// the number conversions behind them.
#include "ui/number_text.h"
#include "window_fixture.h"

#include <QtTest>

#include <algorithm>

namespace ambrevil::ui::test {

// Drives the window's value controls and checks what the user sees and what reaches the world.
// Most slots build their own TWindowUnderTest, so no control state passes from one data row to the
// next; the last two conversions are called directly, without a window. A change to a scroll bar
// or field runs its handler at once, which rewrites a label, corrects the text or raises an error,
// but the world takes a new agent count or cell size only through B_setupClick. Error messages are
// read from the fixture's list, or caught by a display function that a test installs itself.
class ControlsTest : public QObject {
    Q_OBJECT
private slots:
    void labelsFollowTheirScrollBars_data() {
        QTest::addColumn<QString>("bar");
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("text");
        QTest::newRow("threshold low end") << "TrB_thresh" << 0 << "Lbl_B"
                                           << "0 \u00B0";
        QTest::newRow("threshold high end") << "TrB_thresh" << 180 << "Lbl_B"
                                            << "180 \u00B0";
        QTest::newRow("wiggle high end") << "SB_wiggle" << 180 << "Lbl_wiggle"
                                         << "180 \u00B0";
        QTest::newRow("strength 0") << "SB_strenght" << 0 << "Lbl_strenght"
                                    << "0";
        QTest::newRow("strength 100") << "SB_strenght" << 100 << "Lbl_strenght"
                                      << "100";
        // The evaporation label shows the position divided by 100 without trailing zeros, so 10
        // reads 0.1 and 100 reads 1. Expected texts use a decimal point here and go through
        // LocaleDecimal before they are compared.
        QTest::newRow("evaporation 0") << "SB_evapo" << 0 << "Lbl_evapo"
                                       << "0";
        QTest::newRow("evaporation 1") << "SB_evapo" << 1 << "Lbl_evapo"
                                       << "0.01";
        QTest::newRow("evaporation 7") << "SB_evapo" << 7 << "Lbl_evapo"
                                       << "0.07";
        QTest::newRow("evaporation 10") << "SB_evapo" << 10 << "Lbl_evapo"
                                        << "0.1";
        QTest::newRow("evaporation 99") << "SB_evapo" << 99 << "Lbl_evapo"
                                        << "0.99";
        QTest::newRow("evaporation 100") << "SB_evapo" << 100 << "Lbl_evapo"
                                         << "1";
    }
    void labelsFollowTheirScrollBars() {
        QFETCH(QString, bar);
        QFETCH(int, position);
        QFETCH(QString, label);
        QFETCH(QString, text);
        TWindowUnderTest w;
        auto* scrollBar = w->findChild<QScrollBar*>(bar);
        auto* valueLabel = w->findChild<TAutoSizeLabel*>(label);
        // A scroll bar signals only a real change of value. None of the rows uses a starting
        // position (45, 25, 50 and 50), so this call makes the label rewrite itself every time.
        scrollBar->setValue(position);
        QCOMPARE(valueLabel->text(), LocaleDecimal(text));
        // The label must be exactly as wide as its text in its own font, so it has to resize with
        // each new text.
        QCOMPARE(valueLabel->width(),
                 QFontMetrics(valueLabel->font()).horizontalAdvance(valueLabel->text()));
        // The user's way: arrow and trough clicks move by 1 and by 5.
        scrollBar->setValue(50);
        scrollBar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        scrollBar->triggerAction(QAbstractSlider::SliderPageStepAdd);
        // 50 plus a single step of 1 plus a page step of 5.
        QCOMPARE(scrollBar->value(), 56);
        // Only the start is compared because the two angle labels add a degree sign after the
        // number.
        QVERIFY(valueLabel->text().startsWith(label == "Lbl_evapo" ? LocaleDecimal("0.56")
                                                                   : QStringLiteral("56")));
    }

    void cellSizeFieldKeepsItsBounds_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("error");
        const QString none;
        QTest::newRow("15") << "15"
                            << "10" << none;
        QTest::newRow("10") << "10"
                            << "10" << none;
        QTest::newRow("0") << "0"
                           << "1" << none;
        QTest::newRow("-3") << "-3"
                            << "1" << none;
        // A value within 1 to 10 leaves the text as typed, blank included. Only a value outside
        // the range is replaced, as with $F, which is 15 and becomes 10.
        QTest::newRow("leading blank") << " 7"
                                       << " 7" << none;
        QTest::newRow("hexadecimal") << "$F"
                                     << "10" << none;
        QTest::newRow("letters") << "abc"
                                 << "abc"
                                 << "'abc' is not a valid integer value.";
        QTest::newRow("empty") << ""
                               << ""
                               << "'' is not a valid integer value.";
        QTest::newRow("trailing blank") << "7 "
                                        << "7 "
                                        << "'7 ' is not a valid integer value.";
        // This is 2 to the power 32. Cut down to 32 bits it would be 0 and be corrected to 1
        // without a word, so the conversion has to notice the overflow and report it.
        QTest::newRow("past 32 bits") << "4294967296"
                                      << "4294967296"
                                      << "'4294967296' is not a valid integer value.";
    }
    void cellSizeFieldKeepsItsBounds() {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(QString, error);
        TWindowUnderTest w;
        const int columns = w->World().Grid().ColCount();
        w.Edit_size()->setText(typed);
        QCOMPARE(w.Edit_size()->text(), shown);
        // The whole list is compared, so correcting the text, which changes the field a second
        // time, must not raise a message of its own.
        QCOMPARE(w.Errors(), error.isEmpty() ? QStringList() : QStringList{error});
        QCOMPARE(w->World().Grid().ColCount(), columns); // a build value waits for "new Setup"
    }

    void typingIntoTheCellSizeField() {
        TWindowUnderTest w;
        w.Edit_size()->setFocus();
        w.Edit_size()->selectAll();
        // The keys arrive one by one: 1 replaces the selected text and is in range, then 5 makes
        // 15, which the handler turns into 10 at once.
        QTest::keyClicks(w.Edit_size(), "15");
        QCOMPARE(w.Edit_size()->text(), QStringLiteral("10"));
        QTest::keyClick(w.Edit_size(), Qt::Key_End);
        // Deleting from 10 passes through 1, which is valid, to the empty text, which is not. That
        // makes exactly one error, and the field stays empty instead of being filled in again.
        QTest::keyClick(w.Edit_size(), Qt::Key_Backspace);
        QTest::keyClick(w.Edit_size(), Qt::Key_Backspace);
        QCOMPARE(w.Errors(), QStringList{"'' is not a valid integer value."});
        QCOMPARE(w.Edit_size()->text(), QString());
        QCOMPARE(w->World().Grid().CellSize(), 6); // the world stays as it was
    }

    void aFieldsErrorIsShownAfterItsHandlerHasReturned() {
        // The handler ends at the error and the box opens after it, with the field as the user
        // left it; the running simulation goes on behind the box, not inside the handler.
        TWindowUnderTest w(true);
        bool handlerReturned = false;
        bool shownAfterTheHandler = false;
        QStringList shown;
        QString fieldWhenShown;
        bool stepsBehindTheBox = false;
        w->SetErrorDisplay([&](const QString& Message) {
            shown << Message;
            shownAfterTheHandler = handlerReturned;
            fieldWhenShown = w.Edit_size()->text();
            const int at = w->World().StepCount;
            // This wait runs an event loop inside the display function, as an open message box
            // would, so timer ticks can still arrive. It ends at the first new step or after five
            // seconds.
            stepsBehindTheBox = QTest::qWaitFor([&] { return w->World().StepCount > at; }, 5000);
        });
        const int before = w->World().StepCount;
        w.Edit_size()->setText(QStringLiteral("abc"));
        // setText runs the change handler before it returns, so the flag goes up only once the
        // handler is done. No events are processed between here and the two checks below, so
        // neither a step nor a message can slip in.
        handlerReturned = true;
        QCOMPARE(w->World().StepCount, before);
        QVERIFY(shown.isEmpty());
        // The message arrives through the event loop that this macro runs. The display function
        // runs to its end inside that loop, so the values it records are complete when the checks
        // below read them.
        QTRY_COMPARE(shown, QStringList{"'abc' is not a valid integer value."});
        QVERIFY(shownAfterTheHandler);
        QCOMPARE(fieldWhenShown, QStringLiteral("abc"));
        QVERIFY(stepsBehindTheBox);
        // Gives a repeated message time to appear before the count is taken.
        QTest::qWait(20);
        QCOMPARE(shown.size(), 1);
    }

    void anErrorRaisedBehindAnOpenBoxWaitsForIt() {
        // A step that fails while the field's box is open gets a box of its own once that one
        // is closed, never one on top of it, and the ticks behind the first box add no more.
        TWindowUnderTest w(true);
        QStringList shown;
        int open = 0;
        int mostOpen = 0;
        w->SetErrorDisplay([&](const QString& Message) {
            shown << Message;
            // The counter goes up on entry and down on exit, so a display call nested inside
            // another would raise mostOpen to 2.
            mostOpen = std::max(mostOpen, ++open);
            if (shown.size() == 1) {
                // A step reads the strength from this label's text, so 5x makes each tick fail
                // with a conversion error while the first box is still open.
                w.Lbl_strenght()->SetCaption(QStringLiteral("5x"));
                QTest::qWait(50); // ticks behind the box, each of them failing
            } else {
                // The second call ends the failures: the timer stops first, then the handler
                // writes the scroll bar's number back into the label. Otherwise later ticks would
                // keep raising errors and the final count of 2 would not hold.
                w.Timer1()->stop();
                w->SB_strenghtChange();
            }
            --open;
        });
        w.Edit_size()->setText(QStringLiteral("abc"));
        QTRY_COMPARE(shown.size(), 2);
        QCOMPARE(shown, (QStringList{"'abc' is not a valid integer value.",
                                     "'5x' is not a valid integer value."}));
        QCOMPARE(mostOpen, 1);
        QTest::qWait(20);
        QCOMPARE(shown.size(), 2);
    }

    void spinnersStepThroughTheirRange_data() {
        QTest::addColumn<QString>("spinner");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("after"); // without thousands separators
        QTest::newRow("agents up") << "UpD_nrAgs"
                                   << "200"
                                   << "up"
                                   << "220";
        // The agent spinner moves by 20 and is held to 1 to 10000. From 20 it would reach 0 and
        // stops at 1, and the next step up gives 21, not 20.
        QTest::newRow("agents down to the bottom") << "UpD_nrAgs"
                                                   << "20"
                                                   << "down"
                                                   << "1";
        QTest::newRow("agents up from the bottom") << "UpD_nrAgs"
                                                   << "1"
                                                   << "up"
                                                   << "21";
        QTest::newRow("agents up to the top") << "UpD_nrAgs"
                                              << "9990"
                                              << "up"
                                              << "10000";
        QTest::newRow("agents stop at the top") << "UpD_nrAgs"
                                                << "10000"
                                                << "up"
                                                << "10000";
        // The step starts from the number typed into the field, not from the spinner's earlier
        // position of 200, which would give 220.
        QTest::newRow("agents from a typed number") << "UpD_nrAgs"
                                                    << "50"
                                                    << "key up"
                                                    << "70";
        // Text that is no number leaves the spinner at its last position, the starting 200, so one
        // step down gives 180.
        QTest::newRow("agents from a bad text") << "UpD_nrAgs"
                                                << "x"
                                                << "down"
                                                << "180";
        QTest::newRow("agents key down") << "UpD_nrAgs"
                                         << "200"
                                         << "key down"
                                         << "180";
        QTest::newRow("cell size down") << "UpD_cellSc"
                                        << "6"
                                        << "down"
                                        << "5";
        QTest::newRow("cell size stops at 2") << "UpD_cellSc"
                                              << "2"
                                              << "key down"
                                              << "2";
        // The field sets this limit, not the spinner, whose own range goes beyond 10: whatever it
        // writes, the field's handler brings back to 10.
        QTest::newRow("cell size past the field's 10") << "UpD_cellSc"
                                                       << "10"
                                                       << "up"
                                                       << "10";
    }
    void spinnersStepThroughTheirRange() {
        QFETCH(QString, spinner);
        QFETCH(QString, before);
        QFETCH(QString, action);
        QFETCH(QString, after);
        TWindowUnderTest w;
        auto* upDown = w->findChild<TUpDown*>(spinner);
        upDown->Buddy()->setText(before);
        // Clicks go to the spinner's buttons, but arrow keys go to the field beside it, which has
        // to pass them on. An action with any other name counts as key down.
        if (action == "up")
            QTest::mouseClick(upDown->UpButton(), Qt::LeftButton);
        else if (action == "down")
            QTest::mouseClick(upDown->DownButton(), Qt::LeftButton);
        else
            QTest::keyClick(upDown->Buddy(), action == "key up" ? Qt::Key_Up : Qt::Key_Down);
        QCOMPARE(upDown->Buddy()->text().remove(QLocale::system().groupSeparator()), after);
        // Holds for the row with x too: unlike the cell-size field, the agents field accepts bad
        // text without a message.
        QVERIFY(w.Errors().isEmpty());
    }

    void thousandsAreSeparatedAndReadBack() {
        TWindowUnderTest w;
        // The spinner writes the number with the locale's group separator, so the setup below must
        // read that form back as 1000.
        w.UpD_nrAgs()->SetPosition(1000);
        QCOMPARE(w.Edit_anzAg()->text(), "1" + QLocale::system().groupSeparator() + "000");
        w.UpD_cellSc()->SetPosition(20); // the field shows at most 10
        QCOMPARE(w.Edit_size()->text(), QStringLiteral("10"));
        // The setup reads the field and not the spinner, so the cell size is 10 rather than 20,
        // and 404 / 10 rounds to 40 columns and rows.
        w->B_setupClick();
        QCOMPARE(w->World().Agents().size(), std::size_t{1000});
        QCOMPARE(w->World().Grid().CellSize(), 10);
        QCOMPARE(w->World().Grid().ColCount(), 40);
        QCOMPARE(w->World().Grid().RowCount(), 40);
    }

    void setupTakesTheFieldsOnlyWhenValid_data() {
        QTest::addColumn<QString>("agentsText");
        QTest::addColumn<QString>("sizeText");
        QTest::addColumn<int>("agents");
        QTest::addColumn<int>("cellSize");
        QTest::newRow("typed numbers") << "50"
                                       << "8" << 50 << 8;
        // The size field itself turns 0 into 1, but a setup needs at least 2, so the size becomes
        // 6. The agent count of 0 becomes 200 in the same way.
        QTest::newRow("zero agents, size 1") << "0"
                                             << "0" << 200 << 6;
        // Each field is judged alone: the refused agent count becomes 200 while the valid size 3
        // is still used.
        QTest::newRow("too many agents") << "10001"
                                         << "3" << 200 << 3;
        QTest::newRow("letters") << "x"
                                 << "abc" << 200 << 6;
        QTest::newRow("range ends") << "10000"
                                    << "2" << 10000 << 2;
    }
    void setupTakesTheFieldsOnlyWhenValid() {
        QFETCH(QString, agentsText);
        QFETCH(QString, sizeText);
        QFETCH(int, agents);
        QFETCH(int, cellSize);
        TWindowUnderTest w;
        w.Edit_anzAg()->setText(agentsText);
        w.Edit_size()->setText(sizeText);
        // Errors are not compared here, since abc in the size field raises one before the setup
        // starts.
        w->B_setupClick();
        QCOMPARE(w->World().Agents().size(), static_cast<std::size_t>(agents));
        QCOMPARE(w->World().Grid().CellSize(), cellSize);
    }

    void resetRestoresEveryValueControl() {
        TWindowUnderTest w;
        // At the starting values nothing changes, so no label is rewritten.
        for (TAutoSizeLabel* label : {w.Lbl_B(), w.Lbl_wiggle(), w.Lbl_strenght(), w.Lbl_evapo()})
            label->SetCaption(QStringLiteral("untouched"));
        // Setting a scroll bar to the value it already has sends no signal, so the marker texts
        // must survive this reset.
        w->B_resetClick();
        for (TAutoSizeLabel* label : {w.Lbl_B(), w.Lbl_wiggle(), w.Lbl_strenght(), w.Lbl_evapo()})
            QCOMPARE(label->text(), QStringLiteral("untouched"));

        // Every control is moved off its starting value, so a control the reset forgets shows up
        // below. The agents text is not even a number, and the reset must replace it without an
        // error.
        w.Edit_anzAg()->setText("abc");
        w.Edit_size()->setText("9");
        w.CB_setupMode()->setChecked(false);
        w.CB_mCent()->setChecked(true);
        w.rb_rulette()->setChecked(true);
        w.TrB_thresh()->setValue(3);
        w.SB_wiggle()->setValue(4);
        w.SB_strenght()->setValue(5);
        w.SB_evapo()->setValue(6);
        w.Timer1()->start();
        // A real click, unlike the direct call above, also checks that the button is connected to
        // its handler.
        w.B_reset()->click();
        QCOMPARE(w.Edit_anzAg()->text(), QStringLiteral("200"));
        QCOMPARE(w.Edit_size()->text(), QStringLiteral("6"));
        QVERIFY(w.CB_setupMode()->isChecked());
        QVERIFY(!w.CB_mCent()->isChecked());
        QVERIFY(w.rb_hill()->isChecked() && !w.rb_rulette()->isChecked());
        QCOMPARE(w.Lbl_B()->text(), QStringLiteral("45 \u00B0"));
        QCOMPARE(w.Lbl_wiggle()->text(), QStringLiteral("25 \u00B0"));
        QCOMPARE(w.Lbl_strenght()->text(), QStringLiteral("50"));
        QCOMPARE(w.Lbl_evapo()->text(), LocaleDecimal("0.5"));
        QVERIFY(w.Timer1()->isActive()); // neither the timer nor the world is touched
        QCOMPARE(w->World().Agents().size(), std::size_t{200});
        QVERIFY(w.Errors().isEmpty());
    }

    void integersAreReadLikeTheFieldsExpect_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<int>("value");
        QTest::newRow("plain") << "42" << true << 42;
        QTest::newRow("leading blanks and sign") << "  +7" << true << 7;
        QTest::newRow("negative") << "-3" << true << -3;
        QTest::newRow("dollar hex") << "$1F" << true << 31;
        QTest::newRow("0x hex") << "0x1f" << true << 31;
        QTest::newRow("x hex") << "X10" << true << 16;
        QTest::newRow("negative hex") << "-$10" << true << -16;
        // Hexadecimal digits may fill all 32 bits and are taken as a signed pattern, so this is
        // -1. Decimal text must fit the signed range, so 2147483648 is refused although it needs
        // only 32 bits.
        QTest::newRow("all 32 bits in hex") << "$FFFFFFFF" << true << -1;
        QTest::newRow("largest") << "2147483647" << true << 2147483647;
        // 2147483648 does not fit an int, so writing the number directly would give a wider type,
        // and the column accepts only int.
        QTest::newRow("smallest") << "-2147483648" << true << int(-2147483647 - 1);
        // The 0 in the invalid rows only fills the column and is not compared.
        QTest::newRow("one past largest") << "2147483648" << false << 0;
        QTest::newRow("hex past 32 bits") << "$100000000" << false << 0;
        QTest::newRow("empty") << "" << false << 0;
        QTest::newRow("sign only") << "-" << false << 0;
        QTest::newRow("prefix only") << "$" << false << 0;
        QTest::newRow("inner blank") << "1 2" << false << 0;
        QTest::newRow("decimal point") << "1.0" << false << 0;
    }
    void integersAreReadLikeTheFieldsExpect() {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(int, value);
        const std::optional<int32_t> read = TextToInt(text);
        QCOMPARE(read.has_value(), valid);
        // The check above leaves the function on a mismatch, so the optional is known to hold a
        // value when it is read here.
        if (valid)
            QCOMPARE(*read, value);
    }

    void realsRoundTripThroughTheirText() {
        const QLocale locale = QLocale::system();
        for (int position = 0; position <= 100; ++position) {
            // For position 7 the text is 0.07, and reading it must give the extended value nearest
            // to 7/100. Widening the double 0.07 would not do, because it carries the double's
            // coarser rounding.
            const QString text = RealToText(position / 100.0, locale);
            const std::optional<TExtended> read = TextToReal(text, locale);
            QVERIFY2(read.has_value(), qPrintable(text));
            // The nearest extended value to the decimal text, as the step's rounding needs.
            QVERIFY2(*read == TExtended::Quotient(position, 100), qPrintable(text));
        }
        // Some common parsers take inf and 0x1 as numbers, but here they must fail. The locale's
        // decimal sign is put in first, so 0.5.5 fails for its second sign and not for a foreign
        // one.
        for (const QString bad : {"", "abc", "0.5.5", "1e", " ", "inf", "0x1"})
            QVERIFY2(!TextToReal(LocaleDecimal(bad), locale).has_value(), qPrintable(bad));
    }
};

} // namespace ambrevil::ui::test

// Supplies main, which creates the application object and runs the slots. The moc output is
// included below because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(ambrevil::ui::test::ControlsTest)
#include "controls_test.moc"
