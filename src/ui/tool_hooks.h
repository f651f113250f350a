// Hooks for the project's own tools (the screenshot and speed scripts), switched on only by
// environment variables that a user never sets; without them the program runs as it always does.
//   AMBREVIL_TOOL_SETUP=cellsize,agents   types both into their fields and presses "new Setup"
//   AMBREVIL_TOOL_SCREENSHOT=file.png     after AMBREVIL_TOOL_STEPS steps (default 300), saves
//                                         the window as a picture and closes it
//   AMBREVIL_TOOL_REPORT_MS=n             after n ms prints "steps <lbl_Steps> ms <n>" and closes
#pragma once

#include "ui/cell_form.h"

namespace ambrevil::ui {

void InstallToolHooks(TForm1& Form);

} // namespace ambrevil::ui
