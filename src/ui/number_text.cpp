// SPDX-License-Identifier: MIT
#include "ui/number_text.h"

#include <string>

namespace ambrevil::ui {

namespace {

// The value of an ASCII digit, 0 to 15, or -1. Decimal texts use it too, so the caller must
// compare the result with its base: 'a' gives 10, which base 10 refuses.
int HexDigit(QChar c) {
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

} // namespace

std::optional<int32_t> TextToInt(const QString& Text) {
    qsizetype i = 0;
    const qsizetype n = Text.size();
    while (i < n && Text[i] == u' ')
        ++i;
    bool negative = false;
    if (i < n && (Text[i] == u'+' || Text[i] == u'-')) {
        negative = Text[i] == u'-';
        ++i;
    }
    bool hex = false;
    if (i < n && (Text[i] == u'$' || Text[i] == u'x' || Text[i] == u'X')) {
        hex = true;
        ++i;
    } else if (i + 1 < n && Text[i] == u'0' && (Text[i + 1] == u'x' || Text[i + 1] == u'X')) {
        // Two characters are needed for this prefix, so a lone "0" is still read as decimal.
        hex = true;
        i += 2;
    }
    // Nothing is left to read after "", "-", "$" or "0x", and none of them is a number.
    if (i >= n)
        return std::nullopt;
    const int base = hex ? 16 : 10;
    // Decimal stays within the signed range; hexadecimal may use all 32 bits (so $FFFFFFFF is -1).
    const uint64_t limit = hex ? 0xFFFFFFFFull : (negative ? 0x80000000ull : 0x7FFFFFFFull);
    uint64_t value = 0;
    for (; i < n; ++i) {
        const int digit = HexDigit(Text[i]);
        if (digit < 0 || digit >= base)
            return std::nullopt;
        value = value * base + static_cast<uint64_t>(digit);
        // Checking after each digit keeps value within 32 bits, so the next multiplication cannot
        // overflow 64 bits, however long the text is.
        if (value > limit)
            return std::nullopt;
    }
    const auto bits = static_cast<uint32_t>(value);
    // The sign is applied in unsigned arithmetic, where -2147483648 keeps its bits 0x80000000;
    // negating it as a signed number would overflow.
    return static_cast<int32_t>(negative ? 0u - bits : bits);
}

std::optional<TExtended> TextToReal(const QString& Text, const QLocale& Locale) {
    const QString point = Locale.decimalPoint();
    // Rewrite the accepted characters as plain ASCII so the conversion is locale-free.
    std::string ascii;
    ascii.reserve(static_cast<std::size_t>(Text.size()));
    const QString trimmed = Text.trimmed();
    for (qsizetype i = 0; i < trimmed.size(); ++i) {
        const QChar c = trimmed[i];
        // The separator is a string, so it is compared as a whole and stepped over as a whole.
        // Where it is a comma, "0,5" becomes "0.5", while a full stop is refused.
        if (trimmed.mid(i, point.size()) == point) {
            ascii.push_back('.');
            i += point.size() - 1;
        } else if (c.isDigit() || c == u'+' || c == u'-' || c == u'e' || c == u'E') {
            // Digits of other scripts have a digitValue too and become ASCII here; signs and
            // exponent letters give -1 and are copied.
            ascii.push_back(
                static_cast<char>(c.digitValue() >= 0 ? '0' + c.digitValue() : c.toLatin1()));
        } else {
            return std::nullopt;
        }
    }
    // Only the characters have been checked so far; whether their order makes a number is left to
    // FromDecimal.
    return TExtended::FromDecimal(ascii);
}

QString RealToText(double Value, const QLocale& Locale) {
    QString text = QString::number(Value, 'g', 15);
    text.replace(u'.', Locale.decimalPoint());
    return text;
}

QString InvalidIntegerMessage(const QString& Text) {
    return QStringLiteral("'%1' is not a valid integer value.").arg(Text);
}

QString InvalidRealMessage(const QString& Text) {
    return QStringLiteral("'%1' is not a valid floating point value.").arg(Text);
}

} // namespace ambrevil::ui
