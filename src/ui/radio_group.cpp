// SPDX-License-Identifier: MIT
#include "ui/radio_group.h"

namespace ambrevil::ui {

TRadioGroup::TRadioGroup(const QString& Caption, QWidget* Parent) : TGroupBox(Caption, Parent) {
    setFocusPolicy(Qt::NoFocus);
    // Clicks on the frame's area belong to the buttons lying over it, or to nothing.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

} // namespace ambrevil::ui
