// SPDX-License-Identifier: MIT
#include "ui/group_box.h"

#include <QPaintEvent>
#include <QPainter>
#include <QStyle>

namespace ambrevil::ui {

namespace {

constexpr int kCaptionLeft = 6;   // from the box's left edge to the caption's margin
constexpr int kCaptionMargin = 2; // blank on either side of the caption

} // namespace

TGroupBox::TGroupBox(const QString& Caption, QWidget* Parent) : QGroupBox(Caption, Parent) {}

int TGroupBox::FrameTop() const {
    return fontMetrics().height() / 2;
}

QRect TGroupBox::CaptionRect() const {
    const QFontMetrics metrics = fontMetrics();
    return {kCaptionLeft, 0, metrics.horizontalAdvance(title()) + 2 * kCaptionMargin,
            metrics.height()};
}

void TGroupBox::paintEvent(QPaintEvent* Event) {
    QPainter painter(this);
    painter.setPen(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Mid));
    painter.drawRect(rect().adjusted(0, FrameTop(), -1, -1));
    // A label inside the box (the step count's, at every step) repaints only its own area: the
    // caption, laid out anew each time, is drawn only where the area reaches its line.
    if (title().isEmpty() || Event->rect().top() >= fontMetrics().height())
        return;
    const QRect caption = CaptionRect();
    painter.fillRect(caption, palette().window());
    style()->drawItemText(&painter, caption, Qt::AlignCenter, palette(), isEnabled(), title(),
                          QPalette::WindowText);
}

} // namespace ambrevil::ui
