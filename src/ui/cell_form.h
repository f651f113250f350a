// SPDX-License-Identifier: MIT
// The main window: the drawing panel on the left, the controls on the right, and the 1 ms timer
// that runs a step per tick. Its handlers read the controls into the core's TSetupValues and
// StepParameters and call the core; the window keeps no simulation logic of its own. Built
// controls first, then the wiring, then FormCreate (first world, value labels); FormDestroy stops
// the timer and releases the world. An error in a handler ends the handler; its message box opens
// once the handler has returned, as the event loop's own error display would.
#pragma once

#include "simulation/setup.h"
#include "simulation/step.h"
#include "simulation/world.h"
#include "ui/auto_size_label.h"
#include "ui/draw_panel.h"
#include "ui/group_box.h"
#include "ui/radio_group.h"
#include "ui/up_down.h"

#include <QCheckBox>
#include <QFrame>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace ambrevil::ui {

// Offset that centres Inner in Outer: Round(0.5 x Outer - 0.5 x Inner), not clamped.
int32_t CentredOffset(int32_t Outer, int32_t Inner);

// The application's title from its program file's name: the part before the first full stop,
// every letter after the first in lower case.
QString TitleFromFileName(const QString& FileName);
// The title of this program.
QString ApplicationTitle();

// The window's names, its own (TForm1, Form1), its controls' (ZeichenPanel, SB_strenght,
// rb_rulette, Lbl_TextAnzahl, ...) and its handlers' (B_setupClick, Timer1Timer, ...), are the
// names the window was designed with, kept on purpose as they stand, misspellings and German
// words included: the controls are found by them (objectName) from outside, and they name the
// same things wherever the window is described. They follow neither the code's naming rule
// (README, Layout) nor its spelling; do not correct them.
class TForm1 final : public QWidget {
public:
    TForm1();
    ~TForm1() override;

    // The world shown and stepped; the window alone changes it.
    const TWorld& World() const { return Current; }
    // Replaces how an error's message is shown (a critical message box unless replaced; tests
    // collect them). Called from the event loop after the handler that raised the error has
    // returned, one message at a time: an error raised while a box is open waits until it is
    // closed.
    void SetErrorDisplay(std::function<void(const QString& Message)> Display);
    // Where every reseed of the generator takes its value (the clock unless replaced).
    void SetSeedSource(TSeedSource Source);

    void FormCreate();
    void FormResize();
    void FormDestroy();

    void B_setupClick();
    void B_stopClick();
    void B_oneStepClick();
    void B_resetClick();
    void Edit_sizeChange();
    void TrB_threshChange();
    void SB_wiggleChange();
    void SB_strenghtChange();
    void SB_evapoChange();
    void Timer1Timer();

    void ZeichenPanelMouseDown(Qt::MouseButton Button, int X, int Y);
    void ZeichenPanelMouseMove(int X, int Y);
    void ZeichenPanelMouseUp(Qt::MouseButton Button, int X, int Y);
    void PaintCell(int X, int Y);

    // One time step with the step values of the controls, the two carried by label texts read
    // when the step needs them; a text that does not parse ends the step with an error, and no
    // step runs until its box has been closed.
    void DoStep();
    // Builds a world from the build values of the controls and shows its layers.
    void SetupWorld();
    // Releases the world and stops showing its layers.
    void ClearWorld();
    // The build values as the controls hold them now (reads the up-downs' fields).
    TSetupValues ReadSetupValues() const;
    // 1 for the roulette wheel, 2 for hill climbing, 0 for neither.
    int32_t SniffMethod() const;
    // Centres Panel1 in the window's outer size.
    void CentrePanel();
    // The window's size with its title bar and borders, as the window system reports it now.
    QSize OuterSize() const;

protected:
    void resizeEvent(QResizeEvent* Event) override;
    void moveEvent(QMoveEvent* Event) override;
    void changeEvent(QEvent* Event) override;
    bool nativeEvent(const QByteArray& EventType, void* Message, qintptr* Result) override;

private:
    void CreateControls();
    void SetTabOrder();
    void WireEvents();
    // Queues Message for ErrorDisplay.
    void ShowError(const QString& Message);
    void ShowPendingErrors();

    TWorld Current;
    bool LeftButtonDown = false;  // left button held after a press over the drawing panel
    bool RightButtonDown = false; // right button held after a press over the drawing panel
    std::function<void(const QString& Message)> ErrorDisplay;

    // The controls, found by these names (objectName) from outside.
    QFrame* Panel1;
    TDrawPanel* ZeichenPanel;
    QPushButton* B_reset;
    TGroupBox* GroupBox1;
    TAutoSizeLabel* Lbl_TextAnzahl;
    TAutoSizeLabel* Label2;
    QPushButton* B_setup;
    QPushButton* B_stop;
    QPushButton* B_oneStep;
    QCheckBox* CB_mCent;
    QLineEdit* Edit_anzAg;
    QLineEdit* Edit_size;
    QCheckBox* CB_setupMode;
    TUpDown* UpD_nrAgs;
    TUpDown* UpD_cellSc;
    TGroupBox* GroupBox2;
    TAutoSizeLabel* lbl_Steps;
    TRadioGroup* RadioGroup1;
    QRadioButton* rb_rulette;
    QRadioButton* rb_hill;
    TGroupBox* GroupBox3;
    TAutoSizeLabel* Label1;
    TAutoSizeLabel* Lbl_B;
    TAutoSizeLabel* Label3;
    TAutoSizeLabel* Lbl_wiggle;
    TAutoSizeLabel* Lbl_strenght;
    TAutoSizeLabel* Label5;
    TAutoSizeLabel* Label6;
    TAutoSizeLabel* Lbl_evapo;
    QScrollBar* TrB_thresh;
    QScrollBar* SB_wiggle;
    QScrollBar* SB_strenght;
    QScrollBar* SB_evapo;
    QTimer* Timer1;

    QStringList PendingErrors;     // raised, not yet shown
    bool ErrorsPosted = false;     // ShowPendingErrors is queued
    bool ShowingErrors = false;    // ShowPendingErrors is running (a box may be open)
    bool StepErrorPending = false; // a step's error is waiting or shown; steps are held
};

// The main window, set before its FormCreate runs.
extern TForm1* Form1;

} // namespace ambrevil::ui
