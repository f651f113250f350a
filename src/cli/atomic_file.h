// Writing a file so that it either appears complete or not at all: the content goes to a
// temporary file in the same folder, which is renamed over the target when complete.
#pragma once

#include <string>

namespace ambrevil::cli {

// Writes Content to Path; on failure returns why (and leaves no file behind), else "".
std::string WriteFileAtomically(const std::string& Path, const std::string& Content);

} // namespace ambrevil::cli
