// A captioned frame drawn around radio buttons that belong to its parent; it has no items of its
// own and takes neither focus nor clicks.
#pragma once

#include <QGroupBox>

namespace ambrevil::ui {

class TRadioGroup final : public QGroupBox {
public:
    TRadioGroup(const QString& Caption, QWidget* Parent);
};

} // namespace ambrevil::ui
