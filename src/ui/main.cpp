// SPDX-License-Identifier: MIT
// Program entry: the application, the main window (whose construction builds the first world and
// arms the timer), the message loop until the window is closed, then the window's teardown.
#include "ui/cell_form.h"

#include <QApplication>

#include <memory>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    auto window = std::make_unique<ambrevil::ui::TForm1>();
    window->show();
    QApplication::exec();
    window.reset();
    return 0;
}
