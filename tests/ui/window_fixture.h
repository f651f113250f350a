// A main window for a test: errors are collected instead of shown, the timer is stopped so that
// nothing steps unless the test says so, and the generator reseeds from a fixed value.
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
        Form->ErrorDisplay = [this](const QString& Message) { Shown << Message; };
        Form->World.Rng.SeedSource = FixedSeed(7);
        if (!Running)
            Form->Timer1->stop();
    }
    TForm1* operator->() const { return Form.get(); }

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
