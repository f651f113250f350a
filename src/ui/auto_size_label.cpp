// SPDX-License-Identifier: MIT
#include "ui/auto_size_label.h"

#include <QEvent>
#include <QFontMetrics>

namespace ambrevil::ui {

// Keeps a label exactly as wide as its text and one line high, measuring anew when the caption is
// set through SetCaption or the font changes.
TAutoSizeLabel::TAutoSizeLabel(const QString& Caption, QWidget* Parent) : QLabel(Caption, Parent) {
    // The measured size leaves no room for a margin or indent.
    setMargin(0);
    setIndent(0);
}

void TAutoSizeLabel::SetCaption(const QString& Caption) {
    setText(Caption);
    AdjustBounds();
}

void TAutoSizeLabel::AdjustBounds() {
    const QFontMetrics metrics(font());
    resize(metrics.horizontalAdvance(text()), metrics.height());
}

void TAutoSizeLabel::changeEvent(QEvent* Event) {
    QLabel::changeEvent(Event);
    if (Event->type() == QEvent::FontChange)
        AdjustBounds();
}

} // namespace ambrevil::ui
