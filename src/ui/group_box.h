// SPDX-License-Identifier: MIT
// A captioned frame whose caption sits on the frame's top line, the line half the caption's
// height below the box's top edge. The controls inside are placed for that look; a style that
// draws the caption above the frame would put the frame's line across the topmost of them.
#pragma once

#include <QGroupBox>

namespace ambrevil::ui {

class TGroupBox : public QGroupBox {
    Q_OBJECT

public:
    TGroupBox(const QString& Caption, QWidget* Parent);

    // The frame's top line, in the box's coordinates.
    int FrameTop() const;
    // Where the caption is drawn, its margins included; the line is broken there.
    QRect CaptionRect() const;

protected:
    void paintEvent(QPaintEvent* Event) override;
};

} // namespace ambrevil::ui
