// SPDX-License-Identifier: MIT
// A label that sizes itself to its text whenever its caption or its font is set, keeping its
// top-left corner.
#pragma once

#include <QLabel>

namespace ambrevil::ui {

class TAutoSizeLabel final : public QLabel {
public:
    TAutoSizeLabel(const QString& Caption, QWidget* Parent);

    // Sets the text and fits the label's size to it.
    void SetCaption(const QString& Caption);
    // Fits the label's size to its text in its current font.
    void AdjustBounds();

protected:
    void changeEvent(QEvent* Event) override;
};

} // namespace ambrevil::ui
