// SPDX-License-Identifier: MIT
#include "ui/up_down.h"

#include <QKeyEvent>
#include <QLocale>

#include <algorithm>

namespace ambrevil::ui {

// Min must not exceed Max, as clamp requires. The field's text is left as it is until SetPosition,
// or a step that moves, writes it.
TUpDown::TUpDown(QWidget* Parent, QLineEdit* Buddy, int32_t Min, int32_t Max, int32_t Increment,
                 int32_t Position, bool Thousands)
    : QWidget(Parent), Field(Buddy), Up(new QToolButton(this)), Down(new QToolButton(this)),
      RangeMin(Min), RangeMax(Max), StepSize(Increment), Current(std::clamp(Position, Min, Max)),
      ThousandsSeparator(Thousands) {
    for (QToolButton* button : {Up, Down}) {
        button->setAutoRepeat(true);
        button->setFocusPolicy(Qt::NoFocus);
        button->setIconSize(QSize(6, 4));
    }
    Up->setArrowType(Qt::UpArrow);
    Down->setArrowType(Qt::DownArrow);
    // The spinner's own parts; the window's handlers are wired in the window.
    connect(Up, &QToolButton::clicked, this, [this] { Step(+1); });
    connect(Down, &QToolButton::clicked, this, [this] { Step(-1); });
    Field->installEventFilter(this);
}

QString TUpDown::FormatPosition(int32_t Value) const {
    if (!ThousandsSeparator)
        return QString::number(Value);
    QLocale locale = QLocale::system();
    // The system locale may leave group separators out, so that option is cleared: 12000 reads
    // "12,000" in an English locale. Position parses with the system locale as well.
    locale.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
    return locale.toString(Value);
}

int32_t TUpDown::Position() {
    bool ok = false;
    const int value = QLocale::system().toInt(Field->text(), &ok);
    // Text that is no number or is out of range leaves Current as it was, and the field is not
    // corrected.
    if (ok && value >= RangeMin && value <= RangeMax)
        Current = value;
    return Current;
}

void TUpDown::SetPosition(int32_t Value) {
    Current = std::clamp(Value, RangeMin, RangeMax);
    Field->setText(FormatPosition(Current));
}

void TUpDown::Step(int32_t Direction) {
    const int32_t from = Position();
    // Starting from Position makes a step count from what was typed. In a range up to 100 with
    // steps of 5, 98 goes to 100, and a further step up writes nothing.
    const int32_t to = std::clamp(from + Direction * StepSize, RangeMin, RangeMax);
    if (to != from)
        SetPosition(to);
}

bool TUpDown::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == Field && Event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(Event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            Step(key == Qt::Key_Up ? +1 : -1);
            // Returning true keeps the arrow key from the field itself; other keys pass on to it.
            return true;
        }
    }
    return QWidget::eventFilter(Watched, Event);
}

void TUpDown::resizeEvent(QResizeEvent* Event) {
    const int half = height() / 2;
    Up->setGeometry(0, 0, width(), half);
    // The lower button takes the odd pixel: a height of 21 splits into 10 and 11.
    Down->setGeometry(0, half, width(), height() - half);
    QWidget::resizeEvent(Event);
}

} // namespace ambrevil::ui
