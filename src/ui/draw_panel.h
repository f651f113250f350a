// SPDX-License-Identifier: MIT
// The drawing panel: shows the cell layer with the agent layer above it, both wrapped without
// copying, and reports the mouse in panel pixels. The layers belong to the world; the panel is
// told when they change and never keeps them past a ClearWorld.
#pragma once

#include "base/raster_layer.h"

#include <QImage>
#include <QWidget>

namespace ambrevil::ui {

class TDrawPanel final : public QWidget {
    Q_OBJECT
public:
    explicit TDrawPanel(QWidget* Parent);

    // Shows these layers from now on; null for none.
    void SetLayers(TRasterLayer* CellLayer, TRasterLayer* AgentLayer);

signals:
    void MouseDown(Qt::MouseButton Button, int X, int Y);
    void MouseMove(int X, int Y);
    void MouseUp(Qt::MouseButton Button, int X, int Y);

protected:
    void paintEvent(QPaintEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;

private:
    QImage CellImage;  // over the cell layer's pixels
    QImage AgentImage; // over the agent layer's pixels
};

} // namespace ambrevil::ui
