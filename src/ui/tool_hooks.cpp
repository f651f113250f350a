/*
 * Drives the form through its own widgets as the environment asks. A setup is pressed at once,
 * while the picture and the report wait on timers that fire later in the event loop. The form is
 * the context of both callbacks, so neither runs after it is destroyed.
 */
#include "ui/tool_hooks.h"

#include <QTimer>

#include <cstdio>

namespace ambrevil::ui {

namespace {

QString Env(const char* Name) {
    return qEnvironmentVariable(Name);
}

} // namespace

void InstallToolHooks(TForm1& Form) {
    const QStringList setup = Env("AMBREVIL_TOOL_SETUP").split(u',', Qt::SkipEmptyParts);
    // Anything but two non-empty parts presses nothing.
    if (setup.size() == 2) {
        Form.Edit_size->setText(setup[0]);
        Form.Edit_anzAg->setText(setup[1]);
        Form.B_setup->click();
    }

    const QString picture = Env("AMBREVIL_TOOL_SCREENSHOT");
    if (!picture.isEmpty()) {
        bool ok = false;
        int steps = Env("AMBREVIL_TOOL_STEPS").toInt(&ok);
        if (!ok)
            steps = 300;
        auto* poll = new QTimer(&Form);
        QObject::connect(poll, &QTimer::timeout, &Form, [&Form, picture, steps] {
            // The count is looked at every 20 ms, so the picture may show more steps than asked
            // for.
            if (Form.World.StepCount < steps)
                return;
            Form.Timer1->stop();
            Form.grab().save(picture);
            Form.close();
        });
        poll->start(20);
    }

    bool ok = false;
    const int reportAfter = Env("AMBREVIL_TOOL_REPORT_MS").toInt(&ok);
    if (ok && reportAfter > 0) {
        QTimer::singleShot(reportAfter, &Form, [&Form, reportAfter] {
            std::printf("steps %s ms %d\n", qPrintable(Form.lbl_Steps->text()), reportAfter);
            std::fflush(stdout);
            Form.close();
        });
    }
}

} // namespace ambrevil::ui
