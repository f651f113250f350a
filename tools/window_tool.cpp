// SPDX-License-Identifier: MIT
// The window driven for the project's own scripts (screenshots, speed), kept out of the program
// users run, which reads no environment and writes no files.
//   ambrevil-window-tool [--setup CELLSIZE,AGENTS] [--screenshot FILE [--steps N] [--grab WHAT]]
//                        [--report-ms N]
//   --setup       types both into their fields and presses "new Setup"
//   --screenshot  after N steps (default 300) saves a picture and closes the window: of the
//                 window (--grab window, the default) or of the whole screen, the window
//                 manager's frame included (--grab screen)
//   --report-ms   after N ms prints "steps <the step label> ms <N>" and closes the window
#include "ui/cell_form.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <memory>

namespace {

using ambrevil::ui::TForm1;

struct TToolOptions {
    QStringList Setup;
    QString Screenshot;
    int Steps = 300;
    bool WholeScreen = false;
    int ReportMs = 0;
};

bool ParseToolOptions(const QStringList& Args, TToolOptions& Options) {
    for (qsizetype i = 1; i < Args.size(); ++i) {
        const QString& arg = Args[i];
        if (i + 1 >= Args.size())
            return false;
        const QString value = Args[++i];
        bool ok = true;
        if (arg == QStringLiteral("--setup"))
            Options.Setup = value.split(u',');
        else if (arg == QStringLiteral("--screenshot"))
            Options.Screenshot = value;
        else if (arg == QStringLiteral("--steps"))
            Options.Steps = value.toInt(&ok);
        else if (arg == QStringLiteral("--grab")) {
            ok = value == QStringLiteral("window") || value == QStringLiteral("screen");
            Options.WholeScreen = value == QStringLiteral("screen");
        } else if (arg == QStringLiteral("--report-ms"))
            Options.ReportMs = value.toInt(&ok);
        else
            return false;
        if (!ok)
            return false;
    }
    return Options.Setup.isEmpty() || Options.Setup.size() == 2;
}

// The window's control called Name, found as any program would find it.
template <typename T> T* Control(const TForm1& Form, const char* Name) {
    T* control = Form.findChild<T*>(QString::fromLatin1(Name));
    if (control == nullptr)
        qFatal("the window has no %s", Name);
    return control;
}

void Install(TForm1& Form, const TToolOptions& Options) {
    if (Options.Setup.size() == 2) {
        Control<QLineEdit>(Form, "Edit_size")->setText(Options.Setup[0]);
        Control<QLineEdit>(Form, "Edit_anzAg")->setText(Options.Setup[1]);
        Control<QPushButton>(Form, "B_setup")->click();
    }
    if (!Options.Screenshot.isEmpty()) {
        auto* poll = new QTimer(&Form);
        auto shown = std::make_shared<QElapsedTimer>();
        QObject::connect(poll, &QTimer::timeout, &Form, [&Form, Options, shown] {
            // On the screen, the window manager's frame and the window's pixels appear a while
            // after the window is first exposed.
            const QWindow* window = Form.windowHandle();
            if (window == nullptr || !window->isExposed()) {
                shown->invalidate();
                return;
            }
            if (!shown->isValid())
                shown->start();
            if (Form.World().StepCount < Options.Steps)
                return;
            Control<QTimer>(Form, "Timer1")->stop();
            if (Options.WholeScreen && shown->elapsed() < 500)
                return;
            Form.repaint();
            const QPixmap picture =
                Options.WholeScreen ? Form.screen()->grabWindow(0) : Form.grab();
            if (!picture.save(Options.Screenshot))
                std::fprintf(stderr, "cannot save %s\n", qPrintable(Options.Screenshot));
            Form.close();
        });
        poll->start(20);
    }
    if (Options.ReportMs > 0) {
        QTimer::singleShot(Options.ReportMs, &Form, [&Form, Options] {
            std::printf("steps %s ms %d\n", qPrintable(Control<QLabel>(Form, "lbl_Steps")->text()),
                        Options.ReportMs);
            std::fflush(stdout);
            Form.close();
        });
    }
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    TToolOptions options;
    if (!ParseToolOptions(QApplication::arguments(), options)) {
        std::fprintf(stderr, "usage: ambrevil-window-tool [--setup CELLSIZE,AGENTS] "
                             "[--screenshot FILE [--steps N] [--grab window|screen]] "
                             "[--report-ms N]\n");
        return 2;
    }
    auto window = std::make_unique<TForm1>();
    window->show();
    Install(*window, options);
    QApplication::exec();
    window.reset();
    return 0;
}
