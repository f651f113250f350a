// SPDX-License-Identifier: MIT
#include "app/file_names.h"

#include "simulation/world.h"

#include <cstring>

namespace ambrevil::app {

bool HasField(const std::string& Pattern, const char* Field) {
    return Pattern.find(Field) != std::string::npos;
}

std::string ExpandField(const std::string& Pattern, const char* Field, int64_t Value,
                        int64_t Largest) {
    std::string digits = std::to_string(Value);
    const std::size_t width = std::to_string(Largest).size();
    // With Value 7 and Largest 120 the width is 3 and the result "007". A value with more digits
    // than Largest is kept whole, not cut.
    if (digits.size() < width)
        digits.insert(0, width - digits.size(), '0');
    return ExpandText(Pattern, Field, digits);
}

std::string ExpandText(const std::string& Pattern, const char* Field, const std::string& Text) {
    std::string out;
    const std::size_t fieldSize = std::strlen(Field);
    std::size_t from = 0;
    // The search resumes in Pattern behind the field just replaced, so a Field that occurs inside
    // Text is not expanded again. Field must not be empty, since from would then stop advancing.
    for (std::size_t at = Pattern.find(Field); at != std::string::npos;
         at = Pattern.find(Field, from)) {
        out.append(Pattern, from, at - from);
        out += Text;
        from = at + fieldSize;
    }
    out.append(Pattern, from, std::string::npos);
    return out;
}

std::string ExpandStep(const std::string& Pattern, int64_t Step) {
    // The width comes from kMaxStepCount, not from the run at hand, so names from different runs
    // line up.
    return ExpandField(Pattern, kStepField, Step, kMaxStepCount);
}

} // namespace ambrevil::app
