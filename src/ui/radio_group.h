// SPDX-License-Identifier: MIT
// A captioned frame drawn around radio buttons that belong to its parent; it has no items of its
// own and takes neither focus nor clicks.
#pragma once

#include "ui/group_box.h"

namespace ambrevil::ui {

class TRadioGroup final : public TGroupBox {
public:
    TRadioGroup(const QString& Caption, QWidget* Parent);
};

} // namespace ambrevil::ui
