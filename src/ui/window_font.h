// SPDX-License-Identifier: MIT
// The window's font: Tahoma at 10 pixels, the face the layout's sizes are made for. Where the
// system has no Tahoma, a metric-compatible file of that name is loaded from a usual font folder;
// where there is none, a condensed face is narrowed further, so that every caption still fits.
#pragma once

#include <QFont>
#include <QStringList>

namespace ambrevil::ui {

// The files of a Tahoma-compatible face, in the order they are tried.
QStringList TahomaFiles();

// The narrowed condensed face used where no Tahoma can be had.
QFont FallbackWindowFont();

// Tahoma from the system or from the first of TahomaFiles that holds it (loaded once), else
// FallbackWindowFont.
QFont WindowFont();

} // namespace ambrevil::ui
