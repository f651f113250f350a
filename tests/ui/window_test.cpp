// SPDX-License-Identifier: MIT
// The window as it opens: its controls, their starting values and keyboard order, the running
// first world; its font and the room its captions have; keeping Panel1 centred; and the teardown
// when the window goes.
#include "first_world.h"
#include "ui/window_font.h"
#include "window_fixture.h"

#include <QStyle>
#include <QStyleOption>
#include <QWindow>
#include <QtTest>

#include <array>

namespace ambrevil::ui::test {

namespace {

// A group box keeps its text in the title property and not in text, so it is asked first. For a
// widget without a text property the lookup gives an invalid variant, which becomes an empty
// string; callers take that as having no caption.
QString Caption(const QWidget* Widget) {
    if (const auto* box = qobject_cast<const QGroupBox*>(Widget))
        return box->title();
    return Widget->property("text").toString();
}

// The width that a control's style leaves for its text, or -1 for a control without text.
int TextRoom(QWidget* Widget) {
    const QStyle* style = Widget->style();
    if (auto* box = dynamic_cast<TGroupBox*>(Widget)) {
        // The caption's margins stay inside the box, as far from its right edge as from its left.
        const QRect caption = box->CaptionRect();
        // The caption rectangle is wider than its text by the caption's own margins, so that
        // surplus comes off as well as the inset on both sides. With a box 257 wide, a caption at
        // 8 that is 90 wide and a text of 84, the room is 257 - 16 - 6 = 235.
        return box->width() - 2 * caption.left() -
               (caption.width() - box->fontMetrics().horizontalAdvance(box->title()));
    }
    if (auto* button = qobject_cast<QAbstractButton*>(Widget)) {
        QStyleOptionButton option;
        // initFrom copies the button's rectangle, state and font metrics into the option. Without
        // it the style would work out the contents of an empty rectangle.
        option.initFrom(button);
        option.text = button->text();
        // Check boxes and radio buttons lose part of their width to the indicator, so each needs
        // its own sub-element. Neither derives from QPushButton, which is why the last test can
        // tell any other kind of button apart.
        QStyle::SubElement contents = QStyle::SE_PushButtonContents;
        if (qobject_cast<QCheckBox*>(button))
            contents = QStyle::SE_CheckBoxContents;
        else if (qobject_cast<QRadioButton*>(button))
            contents = QStyle::SE_RadioButtonContents;
        else if (!qobject_cast<QPushButton*>(button))
            return -1; // the spinners' arrows
        return style->subElementRect(contents, &option, button).width();
    }
    if (auto* field = qobject_cast<QLineEdit*>(Widget)) {
        QStyleOptionFrame option;
        option.initFrom(field);
        // initFrom does not fill in the frame width. Left at 0, the style would count the frame as
        // part of the contents and the room would come out too large.
        option.lineWidth = style->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, field);
        const QMargins margins = field->textMargins();
        // A line edit keeps 2 pixels blank on either side of its text.
        return style->subElementRect(QStyle::SE_LineEditContents, &option, field).width() -
               margins.left() - margins.right() - 2 * 2;
    }
    // Scroll bars and plain frames end here. Labels are not meant to: the fitting test judges them
    // by their geometry before it asks for room.
    return -1;
}

// Calls QWidget::nativeEvent, as the window system's events reach the window.
bool DeliverNativeEvent(QWidget* Widget, const QByteArray& Type, void* Message) {
    // nativeEvent is protected in QWidget. The using declaration makes the name public here, while
    // the member pointer keeps the type of a QWidget member, so it can be applied to any widget
    // without casting it to TOpen. The call is still virtual and reaches the window's own
    // override.
    struct TOpen : QWidget {
        using QWidget::nativeEvent;
    };
    // Only the returned bool matters to the tests: true would mean that the widget consumed the
    // event and the toolkit must not see it.
    qintptr result = 0;
    return (Widget->*&TOpen::nativeEvent)(Type, Message, &result);
}

} // namespace

// A slot that needs a window builds its own TWindowUnderTest, so moved panels and changed values
// do not reach the next slot. A slot whose name ends in _data supplies the rows for the slot of
// the same name, which runs once per row.
class WindowTest : public QObject {
    Q_OBJECT
private slots:
    void opensRunningWithTheStartingValues() {
        TWindowUnderTest w(true);
        // The global Form1 must point to the window that was just built.
        QCOMPARE(Form1, w.Form.get());
        QCOMPARE(w->windowTitle(), QStringLiteral("Ambrevil"));
        QVERIFY(w->windowState() & Qt::WindowMaximized);
        QCOMPARE(w.Lbl_B()->text(), QStringLiteral("45 \u00B0"));
        QCOMPARE(w.Lbl_wiggle()->text(), QStringLiteral("25 \u00B0"));
        QCOMPARE(w.Lbl_strenght()->text(), QStringLiteral("50"));
        // The scroll bar's position counts hundredths: 50 reads 0.5, or 0,5 where the system
        // locale uses a comma.
        QCOMPARE(w.Lbl_evapo()->text(), LocaleDecimal("0.5"));
        // The timer is already active, but no events have been processed yet, so no tick has
        // replaced the designed caption. This check must stay ahead of the QTRY_VERIFY below,
        // which runs the event loop.
        QCOMPARE(w.lbl_Steps()->text(), QStringLiteral("lbl_Steps"));
        QVERIFY(w.rb_hill()->isChecked());
        QVERIFY(!w.rb_rulette()->isChecked());
        QVERIFY(w.CB_setupMode()->isChecked());
        QVERIFY(!w.CB_mCent()->isChecked());
        QCOMPARE(w.Edit_anzAg()->text(), QStringLiteral("200"));
        QCOMPARE(w.Edit_size()->text(), QStringLiteral("6"));
        // Across the panel's 404 pixels, 67 cells of 6 pixels take 402; a 68th would need 408.
        QCOMPARE(w->World().Grid().ColCount(), 67);
        QCOMPARE(w->World().Grid().RowCount(), 67);
        QCOMPARE(w->World().Agents().size(), std::size_t{200});
        QVERIFY(w->World().SetupMode);
        QVERIFY(w.ZeichenPanel()->isEnabled());

        QVERIFY(w.Timer1()->isActive());
        QCOMPARE(w.Timer1()->interval(), 1);
        QCOMPARE(w.Timer1()->timerType(), Qt::PreciseTimer);
        // QTRY_VERIFY processes events while it waits, and that lets the timer tick. A count above
        // 2 shows that the steps keep coming.
        QTRY_VERIFY(w->World().StepCount > 2);
        QVERIFY(w.Errors().isEmpty());
        bool number = false;
        w.lbl_Steps()->text().toInt(&number);
        QVERIFY(number);
    }

    void firstWorldHasTheSameOriginsInEveryRun() {
        // The generator is untouched before the first setup, so these never change.
        const auto& expected = ambrevil::test::kFirstWorldOrigins;
        // The fixture sets its fixed seed source only after the form has been constructed, so the
        // origins compared here do not depend on that seed.
        TWindowUnderTest w;
        QVERIFY(w->World().Origins == expected);
        // Agents are dealt out over the origins in turn: agent 0 starts at origin 0, and agent
        // kOriginCount starts there again.
        for (std::size_t i = 0; i < w->World().Agents().size(); ++i)
            QCOMPARE(w->World().Agents()[i].CellX, expected[i % kOriginCount].Column);
    }

    void controlsAreLaidOutAsDesigned_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QRect>("bounds"); // width -1: a label sized to its text
        // Bounds are relative to the named parent, not to the window. The name serves both as the
        // row's title and as the object name to look up.
        const auto row = [](const char* Name, const char* Parent, const QString& CaptionText,
                            QRect Bounds) {
            QTest::newRow(Name) << QString::fromLatin1(Name) << QString::fromLatin1(Parent)
                                << CaptionText << Bounds;
        };
        // Captions contain characters such as ü and °, which take two bytes in UTF-8; read as
        // Latin-1, each would turn into two wrong characters.
        const auto s = [](const char* Text) { return QString::fromUtf8(Text); };
        row("ZeichenPanel", "Panel1", {}, {6, 6, 404, 404});
        row("B_reset", "Panel1", s("alle Werte zurücksetzen"), {422, 6, 243, 25});
        row("GroupBox1", "Panel1", s("setup settings"), {416, 37, 257, 143});
        row("Lbl_TextAnzahl", "GroupBox1", s(": number of agents for setup"), {79, 51, -1, 0});
        row("Label2", "GroupBox1", s(": cell size -> number of cells "), {79, 75, -1, 0});
        row("B_setup", "GroupBox1", s("new Setup"), {6, 16, 75, 25});
        row("B_stop", "GroupBox1", s("start / stop"), {90, 16, 75, 25});
        row("B_oneStep", "GroupBox1", s("one step"), {174, 16, 75, 25});
        row("CB_mCent", "GroupBox1", s("agents know the center position"), {16, 118, 161, 16});
        row("Edit_anzAg", "GroupBox1", s("200"), {16, 47, 41, 20});
        row("Edit_size", "GroupBox1", s("6"), {16, 71, 41, 20});
        row("CB_setupMode", "GroupBox1", s("setup with origin and ressource cells"),
            {16, 97, 217, 20});
        row("UpD_nrAgs", "GroupBox1", {}, {57, 47, 16, 20});
        row("UpD_cellSc", "GroupBox1", {}, {57, 71, 16, 20});
        row("GroupBox2", "Panel1", s("timesteps"), {416, 186, 257, 35});
        row("lbl_Steps", "GroupBox2", s("lbl_Steps"), {104, 13, -1, 0});
        row("RadioGroup1", "Panel1", s("sniff chemicals with"), {416, 227, 257, 41});
        // The radio buttons are children of Panel1, so their positions are in its coordinates:
        // (441, 245) lies 25 pixels right of and 18 below the corner of RadioGroup1 at (416, 227).
        row("rb_rulette", "Panel1", s("rulette wheel"), {441, 245, 81, 17});
        row("rb_hill", "Panel1", s("hill climbing"), {561, 245, 81, 17});
        row("GroupBox3", "Panel1", s("parameter"), {416, 275, 256, 135});
        row("Label1", "GroupBox3", s("angle threshold :"), {6, 22, -1, 0});
        row("Label3", "GroupBox3", s("wiggle threshold :"), {130, 22, -1, 0});
        row("Label5", "GroupBox3", s("mark strenght :"), {6, 86, -1, 0});
        row("Label6", "GroupBox3", s("evaporate rate :"), {130, 86, -1, 0});
        row("Lbl_B", "GroupBox3", s("45 °"), {88, 22, -1, 0});
        row("Lbl_wiggle", "GroupBox3", s("25 °"), {219, 23, -1, 0});
        row("Lbl_strenght", "GroupBox3", s("50"), {88, 86, -1, 0});
        row("TrB_thresh", "GroupBox3", {}, {6, 40, 115, 17});
        row("SB_wiggle", "GroupBox3", {}, {130, 41, 115, 17});
        row("SB_strenght", "GroupBox3", {}, {6, 104, 115, 17});
        row("SB_evapo", "GroupBox3", {}, {130, 105, 115, 17});
    }
    void controlsAreLaidOutAsDesigned() {
        QFETCH(QString, name);
        QFETCH(QString, parent);
        QFETCH(QString, caption);
        QFETCH(QRect, bounds);
        TWindowUnderTest w;
        auto* widget = w->findChild<QWidget*>(name);
        QVERIFY(widget != nullptr);
        QCOMPARE(widget->parentWidget()->objectName(), parent);
        // An empty caption in a row means that the text is not checked, not that it must be empty.
        if (!caption.isEmpty())
            QCOMPARE(Caption(widget), caption);
        QCOMPARE(widget->pos(), bounds.topLeft());
        // A label sized to its text: its size is the fitting test's to judge, below.
        if (bounds.width() >= 0)
            QCOMPARE(widget->size(), bounds.size());
    }

    void aLabelSizedToItsTextGrowsAndShrinksWithIt() {
        TWindowUnderTest w;
        TAutoSizeLabel* label = w.Lbl_strenght();
        const QPoint at = label->pos();
        label->SetCaption(QStringLiteral("8"));
        const int narrow = label->width();
        label->SetCaption(QStringLiteral("88888"));
        QVERIFY(label->width() > narrow);
        QCOMPARE(label->pos(), at);
        // Going back to the first text must give the first width again, so the width may depend
        // only on the current text and not on the widest one shown so far.
        label->SetCaption(QStringLiteral("8"));
        QCOMPARE(label->width(), narrow);
    }

    void theWindowUsesTahomaAtTenPixels() {
        // The test machines have Debian's fonts-wine (tools/install-deps.sh), whose face the
        // window loads; where it is missing, the fallback's captions are held by the fitting test.
        TWindowUnderTest w;
        // QFont::family only repeats the name that was asked for. QFontInfo tells which face was
        // really matched, so a silent substitution shows up here.
        const QFontInfo used(w->font());
        QCOMPARE(used.pixelSize(), 10);
        QVERIFY2(used.family() == QStringLiteral("Tahoma"),
                 "the window found no Tahoma-compatible face: install fonts-wine");
        for (const QWidget* widget : w->findChildren<QWidget*>())
            QCOMPARE(widget->font(), w->font());
    }

    void everyCaptionFitsItsControl_data() {
        QTest::addColumn<QFont>("font");
        QTest::newRow("the window's font") << WindowFont();
        // The fallback gets a row of its own, so its captions are measured even on machines where
        // the window finds its preferred face.
        QTest::newRow("the fallback") << FallbackWindowFont();
    }
    void everyCaptionFitsItsControl() {
        QFETCH(QFont, font);
        TWindowUnderTest w;
        // Qt passes a window's font down to the children that set none of their own, so the widths
        // below are measured in this row's font.
        w->setFont(font);
        // The widest texts that the value labels and the fields can show.
        w.TrB_thresh()->setValue(180);
        w.SB_wiggle()->setValue(180);
        w.SB_strenght()->setValue(100);
        // 99 reads 0.99 and needs both decimals, while a rounder position such as 50 reads only
        // 0.5.
        w.SB_evapo()->setValue(99);
        w.UpD_nrAgs()->SetPosition(10000);
        w.UpD_cellSc()->SetPosition(10);
        // Misfits are collected instead of failing at the first one, so a single run names every
        // control that is too narrow.
        QStringList clipped;
        for (QWidget* widget : w.Panel1()->findChildren<QWidget*>()) {
            const QString text = Caption(widget);
            if (auto* label = dynamic_cast<TAutoSizeLabel*>(widget)) {
                // A label takes the width of its text: it must stay inside its parent and off
                // the controls beside it.
                const QRect bounds = label->geometry();
                if (!label->parentWidget()->rect().contains(bounds))
                    clipped << label->objectName() + " leaves its parent";
                // Only siblings share the label's coordinates, and children() may also list
                // objects that are not widgets, hence the type test before the cast. For example,
                // Lbl_B starts at x 88 and Label3 at 130 on the same line, so Lbl_B may be at most
                // 42 pixels wide, even at its widest value.
                for (const QObject* other : label->parentWidget()->children())
                    if (other != label && other->isWidgetType() &&
                        static_cast<const QWidget*>(other)->geometry().intersects(bounds))
                        clipped << label->objectName() + " runs into " + other->objectName();
                continue;
            }
            // A negative room marks a control without text. A room of 0 is still judged, and any
            // caption there counts as clipped.
            const int room = TextRoom(widget);
            if (room < 0)
                continue;
            const int width = widget->fontMetrics().horizontalAdvance(text);
            if (width > room)
                clipped << QStringLiteral("%1: '%2' takes %3 of %4 pixels")
                               .arg(widget->objectName(), text)
                               .arg(width)
                               .arg(room);
        }
        QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(QStringLiteral("; "))));
    }

    void controlsInABoxLieBelowItsCaptionAndTopLine() {
        TWindowUnderTest w;
        for (TGroupBox* box : w.Panel1()->findChildren<TGroupBox*>()) {
            QVERIFY(box->FrameTop() > 0);
            QVERIFY(box->CaptionRect().bottom() >= box->FrameTop()); // the caption is on the line
            // The radio buttons belong to Panel1 and lie over their frame.
            for (QWidget* widget : w.Panel1()->findChildren<QWidget*>()) {
                if (widget->parentWidget() != box && widget->parentWidget() != w.Panel1())
                    continue;
                // mapFrom needs the box itself or one of its ancestors as the source, which the
                // test above ensures. A control at (441, 245) in Panel1 becomes (25, 18) in a box
                // at (416, 227).
                const QRect bounds(box->mapFrom(widget->parentWidget(), widget->pos()),
                                   widget->size());
                // The box is itself a child of Panel1 and lies within its own rectangle, so it
                // must be left out, as must the controls that lie elsewhere on the panel.
                if (widget == box || !box->rect().contains(bounds))
                    continue;
                QVERIFY2(bounds.top() > box->FrameTop() && !bounds.intersects(box->CaptionRect()),
                         qPrintable(widget->objectName()));
            }
        }
        // The line is drawn at FrameTop and broken where the caption is.
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.Form.get()));
        TGroupBox* box = w.GroupBox3();
        const QImage image = box->grab().toImage();
        const QColor background = box->palette().color(QPalette::Window);
        // Ten pixels from the right edge is well away from the caption, so the line must show
        // there. The pixel below it must be background again, which holds the line to a thickness
        // of one pixel.
        QVERIFY(image.pixelColor(box->width() - 10, box->FrameTop()) != background);
        QVERIFY(image.pixelColor(box->width() - 10, box->FrameTop() + 1) == background);
        QCOMPARE(image.pixelColor(box->CaptionRect().left() + 1, box->FrameTop()), background);
    }

    void scrollBarsHaveTheirRanges_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("max");
        QTest::addColumn<int>("position");
        QTest::newRow("TrB_thresh") << "TrB_thresh" << 180 << 45;
        QTest::newRow("SB_wiggle") << "SB_wiggle" << 180 << 25;
        QTest::newRow("SB_strenght") << "SB_strenght" << 100 << 50;
        QTest::newRow("SB_evapo") << "SB_evapo" << 100 << 50;
    }
    void scrollBarsHaveTheirRanges() {
        QFETCH(QString, name);
        QFETCH(int, max);
        QFETCH(int, position);
        TWindowUnderTest w;
        auto* bar = w->findChild<QScrollBar*>(name);
        QVERIFY(bar != nullptr);
        QCOMPARE(bar->orientation(), Qt::Horizontal);
        QCOMPARE(bar->minimum(), 0);
        QCOMPARE(bar->maximum(), max);
        QCOMPARE(bar->value(), position);
        // The steps are the same for all four bars, so they are fixed here and not given in the
        // rows.
        QCOMPARE(bar->singleStep(), 1);
        QCOMPARE(bar->pageStep(), 5);
    }

    void spinnersHaveTheirRanges() {
        TWindowUnderTest w;
        QCOMPARE(w.UpD_nrAgs()->Buddy(), w.Edit_anzAg());
        QCOMPARE(w.UpD_nrAgs()->Min(), 1);
        QCOMPARE(w.UpD_nrAgs()->Max(), 10000);
        QCOMPARE(w.UpD_nrAgs()->Increment(), 20);
        QCOMPARE(w.UpD_cellSc()->Buddy(), w.Edit_size());
        QCOMPARE(w.UpD_cellSc()->Min(), 2);
        QCOMPARE(w.UpD_cellSc()->Max(), 20);
        QCOMPARE(w.UpD_cellSc()->Increment(), 1);
    }

    void tabGoesThroughTheControlsInDesignOrder() {
        TWindowUnderTest w;
        const QStringList expected = {"B_reset",     "B_setup",    "B_stop",     "B_oneStep",
                                      "CB_mCent",    "Edit_anzAg", "Edit_size",  "CB_setupMode",
                                      "rb_rulette",  "rb_hill",    "TrB_thresh", "SB_wiggle",
                                      "SB_strenght", "SB_evapo"};
        QStringList order;
        QWidget* at = w.B_reset();
        // The focus chain is a ring that also holds widgets Tab does not stop at, such as labels,
        // so the focus policy filters them out. The loop tests at its end because it starts on the
        // very widget that ends it.
        do {
            if (at->focusPolicy() & Qt::TabFocus)
                order << at->objectName();
            at = at->nextInFocusChain();
        } while (at != w.B_reset());
        QCOMPARE(order, expected);
    }

    // Half the difference is rounded to the nearest integer, with ties going to the even one: (485
    // - 420) / 2 = 32.5 gives 32, but (487 - 420) / 2 = 33.5 gives 34. An offset below zero means
    // that the panel is larger than the window and overhangs it on both sides, as with (100 - 684)
    // / 2 = -292.
    void centredOffsetRoundsHalvesToEven_data() {
        QTest::addColumn<int>("outer");
        QTest::addColumn<int>("inner");
        QTest::addColumn<int>("offset");
        QTest::newRow("height 485") << 485 << 420 << 32;
        QTest::newRow("height 487") << 487 << 420 << 34;
        QTest::newRow("width 682") << 682 << 684 << -1;
        QTest::newRow("width 683") << 683 << 684 << 0;
        QTest::newRow("width 100") << 100 << 684 << -292;
        QTest::newRow("width 1280") << 1280 << 684 << 298;
    }
    void centredOffsetRoundsHalvesToEven() {
        QFETCH(int, outer);
        QFETCH(int, inner);
        QFETCH(int, offset);
        QCOMPARE(CentredOffset(outer, inner), offset);
    }

    void panelFollowsTheWindowSize() {
        TWindowUnderTest w;
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.Form.get()));
        // Centring is measured against the window with its frame, not against the client area. The
        // frame is read anew at each call because it can differ between the maximized and the
        // restored state.
        const auto centred = [&w] {
            const QRect outer = w->windowHandle()->frameGeometry();
            return w.Panel1()->pos() ==
                   QPoint(CentredOffset(outer.width(), 684), CentredOffset(outer.height(), 420));
        };
        QVERIFY(centred());
        QCOMPARE(w->OuterSize(), w->windowHandle()->frameGeometry().size());
        // Restored, maximized again and restored again, each in the size of its own frame.
        const QSize designed(720, 458);
        w->showNormal();
        // The window system may apply a change of state or size later, so the test waits for the
        // new size before it looks at the panel.
        QTRY_COMPARE(w->size(), designed);
        QVERIFY(centred());
        w->showMaximized();
        QTRY_VERIFY(w->size() != designed);
        QVERIFY(centred());
        w->showNormal();
        QTRY_COMPARE(w->size(), designed);
        QVERIFY(centred());
        // On a window system that adds no frame, these sizes reach the odd differences and
        // negative offsets of the rounding test: 683 by 485 puts the panel at (0, 32) and 600 by
        // 487 at (-42, 34).
        for (const QSize size : {QSize(720, 458), QSize(683, 485), QSize(600, 487)}) {
            w->resize(size);
            QTRY_COMPARE(w->size(), size);
            QVERIFY(centred());
        }
    }

    void panelIsCentredAgainWhenTheStateOrTheFrameChanges() {
        // A window manager may report the frame of a new state only after the resize that the
        // state brought: the change of state, a move and the window system's notice of a
        // changed property each centre the panel again.
        TWindowUnderTest w;
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.Form.get()));
        const QPoint centre = w.Panel1()->pos();
        // The shift differs from zero on both axes, so centring the panel on one axis alone would
        // not pass.
        const QPoint aside = centre + QPoint(1, 3);

        w.Panel1()->move(aside);
        // The event is sent by hand while the window's real state stays as it is, so no resize
        // comes along that could centre the panel instead. sendEvent returns only after the
        // handler has run, and the position can be compared at once.
        QWindowStateChangeEvent stateChange(Qt::WindowNoState);
        QCoreApplication::sendEvent(w.Form.get(), &stateChange);
        QCOMPARE(w.Panel1()->pos(), centre);

        w.Panel1()->move(aside);
        QMoveEvent move(w->pos(), w->pos());
        QCoreApplication::sendEvent(w.Form.get(), &move);
        QCOMPARE(w.Panel1()->pos(), centre);

        // An X11 event: its first byte is the code, 28 for a property change, 12 for an exposure.
        std::array<uint8_t, 32> event{};
        // X11 sets the top bit of the code on events that another client sent, so 28 | 0x80 must
        // still count as a property change. The exposure is the counterexample that has to leave
        // the panel alone.
        for (const uint8_t code : {uint8_t{12}, uint8_t{28}, uint8_t{28 | 0x80}}) {
            w.Panel1()->move(aside);
            event[0] = code;
            // The handler must return false even for the event it reacts to, otherwise the toolkit
            // would never process it and would keep the old frame.
            QVERIFY(!DeliverNativeEvent(w.Form.get(), "xcb_generic_event_t", event.data()));
            QCOMPARE(w.Panel1()->pos(), aside); // after the toolkit has taken the new frame
            // The centring is queued by the handler. Delivering only the form's queued calls runs
            // it without letting timers or other events move the panel.
            QCoreApplication::sendPostedEvents(w.Form.get(), QEvent::MetaCall);
            QCOMPARE(w.Panel1()->pos(), code == 12 ? aside : centre);
        }
    }

    void closingReleasesTheWorldAndStopsStepping() {
        {
            TWindowUnderTest w(true);
            w->B_setupClick();
            w->FormDestroy();
            // The timer is stopped but still exists as a child of the form, so the fixture can
            // find it after the teardown.
            QVERIFY(!w.Timer1()->isActive());
            QVERIFY(!w->World().HasWorld());
            QVERIFY(w->World().Agents().empty());
            QVERIFY(!w->World().CellLayer() && !w->World().AgentLayer());
            // The lookup goes through findChild directly because the fixture's accessor would
            // abort the program when the panel is gone, and its absence is what is expected here.
            QVERIFY(w->findChild<TDrawPanel*>(QStringLiteral("ZeichenPanel")) == nullptr);
            QCOMPARE(w->World().StepCount, 0);
            QTest::qWait(20); // a tick after the teardown would step on a released world
            QCOMPARE(w->World().StepCount, 0);
        } // the window's destruction runs FormDestroy again, which must release nothing twice
    }

    // The title ends at the first stop, not the last, so My.Tool.bin gives My. The first letter
    // keeps its case and is not raised: ambrevil stays as it is, while AMBREVIL.EXE becomes
    // Ambrevil.
    void titleIsTheProgramNameInLowerCaseAfterItsFirstLetter_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("title");
        QTest::newRow("plain") << "ambrevil"
                               << "ambrevil";
        QTest::newRow("upper with extension") << "AMBREVIL.EXE"
                                              << "Ambrevil";
        QTest::newRow("two stops") << "My.Tool.bin"
                                   << "My";
        QTest::newRow("mixed") << "window_TEST"
                               << "window_test";
    }
    void titleIsTheProgramNameInLowerCaseAfterItsFirstLetter() {
        QFETCH(QString, file);
        QFETCH(QString, title);
        QCOMPARE(TitleFromFileName(file), title);
    }
};

} // namespace ambrevil::ui::test

// QTEST_MAIN supplies the main function that creates the application and runs the slots. The moc
// file is included after it because a class with Q_OBJECT defined in a source file needs its
// generated code in the same translation unit, below the class.
QTEST_MAIN(ambrevil::ui::test::WindowTest)
#include "window_test.moc"
