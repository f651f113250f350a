// SPDX-License-Identifier: MIT
#include "ui/window_font.h"

#include <QFileInfo>
#include <QFontDatabase>

namespace ambrevil::ui {

namespace {

constexpr int kPixelSize = 10;
// DejaVu Sans Condensed is 87% of the normal width; at 83% its widest caption has a few pixels
// to spare where Tahoma's fits exactly.
constexpr int kFallbackStretch = 83;

QString Tahoma() {
    return QStringLiteral("Tahoma");
}

QFont Face(const QString& Family) {
    QFont font(Family);
    font.setPixelSize(kPixelSize);
    return font;
}

bool LoadTahoma() {
    if (QFontDatabase::hasFamily(Tahoma()))
        return true;
    for (const QString& path : TahomaFiles()) {
        if (!QFileInfo(path).isFile())
            continue;
        const int id = QFontDatabase::addApplicationFont(path);
        if (id < 0)
            continue;
        if (QFontDatabase::applicationFontFamilies(id).contains(Tahoma()))
            return true;
        QFontDatabase::removeApplicationFont(id);
    }
    return false;
}

} // namespace

QStringList TahomaFiles() {
    // Debian's fonts-wine puts it in the first; a build installed from source, in the second.
    return {QStringLiteral("/usr/share/wine/fonts/tahoma.ttf"),
            QStringLiteral("/usr/local/share/wine/fonts/tahoma.ttf")};
}

QFont FallbackWindowFont() {
    QFont font = Face(QStringLiteral("DejaVu Sans Condensed"));
    font.setStretch(kFallbackStretch);
    return font;
}

QFont WindowFont() {
    static const bool tahoma = LoadTahoma();
    return tahoma ? Face(Tahoma()) : FallbackWindowFont();
}

} // namespace ambrevil::ui
