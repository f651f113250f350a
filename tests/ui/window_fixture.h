// SPDX-License-Identifier: MIT
// A main window for a test: errors are collected instead of shown, the timer is stopped so that
// nothing steps unless the test says so, and the generator reseeds from a fixed value. The
// window's controls are found by their names, as any other program would find them.
#pragma once

#include "ui/cell_form.h"

#include <QCoreApplication>
#include <QLocale>
#include <QStringList>

#include <memory>

namespace ambrevil::ui::test {

struct TWindowUnderTest {
    std::unique_ptr<TForm1> Form = std::make_unique<TForm1>();

    explicit TWindowUnderTest(bool Running = false) {
        Form->SetErrorDisplay([this](const QString& Message) { Shown << Message; });
        Form->SetSeedSource(FixedSeed(7));
        if (!Running)
            Timer1()->stop();
    }
    TForm1* operator->() const { return Form.get(); }

    // The window's child named Name, of type T; the test stops if there is none.
    template <typename T> T* Child(const char* Name) const {
        T* child = Form->findChild<T*>(QString::fromLatin1(Name));
        if (child == nullptr)
            qFatal("the window has no %s", Name);
        return child;
    }
    QFrame* Panel1() const { return Child<QFrame>("Panel1"); }
    TDrawPanel* ZeichenPanel() const { return Child<TDrawPanel>("ZeichenPanel"); }
    QPushButton* B_reset() const { return Child<QPushButton>("B_reset"); }
    TGroupBox* GroupBox1() const { return Child<TGroupBox>("GroupBox1"); }
    TAutoSizeLabel* Lbl_TextAnzahl() const { return Child<TAutoSizeLabel>("Lbl_TextAnzahl"); }
    TAutoSizeLabel* Label2() const { return Child<TAutoSizeLabel>("Label2"); }
    QPushButton* B_setup() const { return Child<QPushButton>("B_setup"); }
    QPushButton* B_stop() const { return Child<QPushButton>("B_stop"); }
    QPushButton* B_oneStep() const { return Child<QPushButton>("B_oneStep"); }
    QCheckBox* CB_mCent() const { return Child<QCheckBox>("CB_mCent"); }
    QLineEdit* Edit_anzAg() const { return Child<QLineEdit>("Edit_anzAg"); }
    QLineEdit* Edit_size() const { return Child<QLineEdit>("Edit_size"); }
    QCheckBox* CB_setupMode() const { return Child<QCheckBox>("CB_setupMode"); }
    TUpDown* UpD_nrAgs() const { return Child<TUpDown>("UpD_nrAgs"); }
    TUpDown* UpD_cellSc() const { return Child<TUpDown>("UpD_cellSc"); }
    TGroupBox* GroupBox2() const { return Child<TGroupBox>("GroupBox2"); }
    TAutoSizeLabel* lbl_Steps() const { return Child<TAutoSizeLabel>("lbl_Steps"); }
    TRadioGroup* RadioGroup1() const { return Child<TRadioGroup>("RadioGroup1"); }
    QRadioButton* rb_rulette() const { return Child<QRadioButton>("rb_rulette"); }
    QRadioButton* rb_hill() const { return Child<QRadioButton>("rb_hill"); }
    TGroupBox* GroupBox3() const { return Child<TGroupBox>("GroupBox3"); }
    TAutoSizeLabel* Label1() const { return Child<TAutoSizeLabel>("Label1"); }
    TAutoSizeLabel* Lbl_B() const { return Child<TAutoSizeLabel>("Lbl_B"); }
    TAutoSizeLabel* Label3() const { return Child<TAutoSizeLabel>("Label3"); }
    TAutoSizeLabel* Lbl_wiggle() const { return Child<TAutoSizeLabel>("Lbl_wiggle"); }
    TAutoSizeLabel* Lbl_strenght() const { return Child<TAutoSizeLabel>("Lbl_strenght"); }
    TAutoSizeLabel* Label5() const { return Child<TAutoSizeLabel>("Label5"); }
    TAutoSizeLabel* Label6() const { return Child<TAutoSizeLabel>("Label6"); }
    TAutoSizeLabel* Lbl_evapo() const { return Child<TAutoSizeLabel>("Lbl_evapo"); }
    QScrollBar* TrB_thresh() const { return Child<QScrollBar>("TrB_thresh"); }
    QScrollBar* SB_wiggle() const { return Child<QScrollBar>("SB_wiggle"); }
    QScrollBar* SB_strenght() const { return Child<QScrollBar>("SB_strenght"); }
    QScrollBar* SB_evapo() const { return Child<QScrollBar>("SB_evapo"); }
    QTimer* Timer1() const { return Child<QTimer>("Timer1"); }

    // A stroke of the mouse over the drawing panel's pixel (X, Y): press, move, release. The
    // left button floods the cell there, the right one clears it.
    void Stroke(Qt::MouseButton Button, int X, int Y) const {
        Form->ZeichenPanelMouseDown(Button, X, Y);
        Form->ZeichenPanelMouseMove(X, Y);
        Form->ZeichenPanelMouseUp(Button, X, Y);
    }

    // The messages shown so far, once the displays queued by the handlers that have run are done
    // (without running timer ticks).
    QStringList Errors() {
        QCoreApplication::sendPostedEvents(Form.get(), QEvent::MetaCall);
        return Shown;
    }

private:
    QStringList Shown;
};

// Text with '.' in place of the system locale's decimal separator.
inline QString LocaleDecimal(QString Text) {
    return Text.replace(u'.', QLocale::system().decimalPoint());
}

} // namespace ambrevil::ui::test
