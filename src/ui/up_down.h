// SPDX-License-Identifier: MIT
// An up-down spinner bound to an edit field: two arrow buttons at the field's right edge that step
// a position through a range without wrapping and write it into the field. The field's own text
// is taken as the position whenever the position is read, if it is a whole number in the range;
// otherwise the last position stands. The up and down keys in the field step it too.
#pragma once

#include <QLineEdit>
#include <QToolButton>
#include <QWidget>

#include <cstdint>

namespace ambrevil::ui {

class TUpDown final : public QWidget {
public:
    TUpDown(QWidget* Parent, QLineEdit* Buddy, int32_t Min, int32_t Max, int32_t Increment,
            int32_t Position, bool Thousands);

    // The position, after taking a valid number from the field.
    int32_t Position();
    // Sets the position, brought into the range, and writes it into the field.
    void SetPosition(int32_t Value);
    // One arrow press: +1 up, -1 down. Stops at the ends of the range.
    void Step(int32_t Direction);

    int32_t Min() const { return RangeMin; }
    int32_t Max() const { return RangeMax; }
    int32_t Increment() const { return StepSize; }
    QLineEdit* Buddy() const { return Field; }
    QToolButton* UpButton() const { return Up; }
    QToolButton* DownButton() const { return Down; }

    // The text the field shows for Value.
    QString FormatPosition(int32_t Value) const;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;

private:
    QLineEdit* Field;
    QToolButton* Up;
    QToolButton* Down;
    int32_t RangeMin;
    int32_t RangeMax;
    int32_t StepSize;
    int32_t Current;
    bool ThousandsSeparator;
};

} // namespace ambrevil::ui
