// SPDX-License-Identifier: MIT
#include "ui/frame_pace.h"

#include <QCoreApplication>
#include <QEvent>
#include <QScreen>
#include <QWidget>

#include <cmath>

namespace ambrevil::ui {

namespace {

// Where a screen tells no refresh rate.
constexpr double kDefaultRefreshRate = 60.0;

} // namespace

TFramePace::TFramePace(QWidget* AWindow) : QObject(AWindow), Window(AWindow) {
    NextFrame.setSingleShot(true);
    NextFrame.setTimerType(Qt::PreciseTimer);
    // The widgets' dirty areas are kept meanwhile; a new request repaints them all at once.
    connect(&NextFrame, &QTimer::timeout, this, [this] {
        // Posting hands the event to Qt, which deletes it. It comes back through eventFilter, and
        // its low priority lets other waiting events go first.
        QCoreApplication::postEvent(Window, new QEvent(QEvent::UpdateRequest),
                                    Qt::LowEventPriority);
    });
    Window->installEventFilter(this);
}

int TFramePace::FrameMs() const {
    const QScreen* screen = Window->screen();
    const double rate = screen != nullptr && screen->refreshRate() > 0 ? screen->refreshRate()
                                                                       : kDefaultRefreshRate;
    // Rounding up keeps the wait from falling short of a frame: at 60 Hz, 16.67 ms becomes 17.
    return static_cast<int>(std::ceil(1000.0 / rate));
}

bool TFramePace::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched != Window || Event->type() != QEvent::UpdateRequest)
        return false;
    const int frame = FrameMs();
    if (LastRepaint.isValid() && LastRepaint.elapsed() < frame) {
        // With a 17 ms frame, a request 5 ms after the last repaint starts a 12 ms wait. Later
        // requests leave the running timer alone; restarting it would put the repaint off again
        // each time.
        if (!NextFrame.isActive())
            NextFrame.start(frame - static_cast<int>(LastRepaint.elapsed()));
        return true;
    }
    // The first request also comes here, as LastRepaint is not yet valid.
    LastRepaint.start();
    return false;
}

} // namespace ambrevil::ui
