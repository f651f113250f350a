// SPDX-License-Identifier: MIT
// Holds a window's repaints to one per frame of its screen. The window steps at every tick of a
// 1 ms timer and each step changes the drawing panel and the step count; repainting them at every
// tick, far more often than any screen shows, would take longer than the step. A repaint asked for
// within a frame of the last waits for the next frame, and then shows everything changed since.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

class QWidget;

namespace ambrevil::ui {

class TFramePace final : public QObject {
public:
    // Paces Window's repaints for as long as it lives (it is Window's child).
    explicit TFramePace(QWidget* Window);

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    // The time of one frame of the window's screen, in milliseconds.
    int FrameMs() const;

    QWidget* Window;
    QElapsedTimer LastRepaint; // since the last repaint let through
    QTimer NextFrame;          // asks for the repaint held back, at the next frame
};

} // namespace ambrevil::ui
