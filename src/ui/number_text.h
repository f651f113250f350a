// SPDX-License-Identifier: MIT
// The window's conversions between numbers and the texts of its fields and labels. Integers are
// written plainly and read with leading blanks, a sign and decimal or ($, x, 0x) hexadecimal
// digits; reals are written with up to 15 significant digits and the locale's decimal separator
// and read back exactly, in extended precision, so that the step sees the value the label shows.
#pragma once

#include "base/extended.h"

#include <QLocale>
#include <QString>

#include <cstdint>
#include <optional>

namespace ambrevil::ui {

// The integer in Text, or nothing when Text is not one (trailing blanks and the empty text fail).
std::optional<int32_t> TextToInt(const QString& Text);

// The real in Text written with Locale's decimal separator, or nothing when Text is not one.
std::optional<TExtended> TextToReal(const QString& Text, const QLocale& Locale);

// Value with up to 15 significant digits, no trailing zeros and Locale's decimal separator.
QString RealToText(double Value, const QLocale& Locale);

// The messages of a failed conversion of Text.
QString InvalidIntegerMessage(const QString& Text);
QString InvalidRealMessage(const QString& Text);

} // namespace ambrevil::ui
