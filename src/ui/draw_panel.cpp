// SPDX-License-Identifier: MIT
#include "ui/draw_panel.h"

#include <QMouseEvent>
#include <QPainter>

namespace ambrevil::ui {

namespace {

// The stride is given as four bytes a pixel with no row padding: a layer 500 pixels wide has rows
// of 2000 bytes. The layer must outlive the image, which only points at its pixels. A null layer
// gives a null image, which paintEvent tests for.
QImage Wrap(const TRasterLayer* Layer, QImage::Format Format) {
    if (Layer == nullptr)
        return {};
    return QImage(reinterpret_cast<const uchar*>(Layer->Pixels()), Layer->Width(), Layer->Height(),
                  static_cast<qsizetype>(Layer->Width()) * 4, Format);
}

} // namespace

TDrawPanel::TDrawPanel(QWidget* Parent) : QWidget(Parent) {
    // Every pixel is painted from the layers; nothing beneath needs drawing first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TDrawPanel::SetLayers(TRasterLayer* CellLayer, TRasterLayer* AgentLayer) {
    // The cell layer is opaque throughout, so its alpha can be ignored, which draws faster.
    CellImage = Wrap(CellLayer, QImage::Format_RGB32);
    AgentImage = Wrap(AgentLayer, QImage::Format_ARGB32_Premultiplied);
    update();
}

void TDrawPanel::paintEvent(QPaintEvent* Event) {
    QPainter painter(this);
    const QRect area = Event->rect();
    // Qt erases nothing beneath an opaque widget, so without a cell layer the area must be filled
    // here. The agent layer is then not drawn either.
    if (CellImage.isNull()) {
        painter.fillRect(area, palette().color(QPalette::Window));
        return;
    }
    // Source and target share coordinates, so only the exposed part is drawn, unscaled.
    painter.drawImage(area.topLeft(), CellImage, area);
    if (!AgentImage.isNull())
        painter.drawImage(area.topLeft(), AgentImage, area);
}

void TDrawPanel::mousePressEvent(QMouseEvent* Event) {
    // The event's position is fractional; toPoint rounds it to the nearest pixel.
    const QPoint at = Event->position().toPoint();
    emit MouseDown(Event->button(), at.x(), at.y());
}

void TDrawPanel::mouseMoveEvent(QMouseEvent* Event) {
    const QPoint at = Event->position().toPoint();
    emit MouseMove(at.x(), at.y());
}

void TDrawPanel::mouseReleaseEvent(QMouseEvent* Event) {
    const QPoint at = Event->position().toPoint();
    emit MouseUp(Event->button(), at.x(), at.y());
}

} // namespace ambrevil::ui
