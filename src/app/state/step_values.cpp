// SPDX-License-Identifier: MIT
#include "app/state/step_values.h"

#include <stdexcept>

namespace ambrevil::app {

// Turns the step values into a step's parameters, and converts decimal rates and sniffing methods
// to and from the text a state holds. A rate that cannot be read throws here, while the text
// helpers return nothing and leave the refusal to their caller.
StepParameters StepParametersOf(const TStepValues& Values) {
    const std::optional<TExtended> rate = TExtended::FromDecimal(Values.EvaporationRate);
    if (!rate)
        throw std::invalid_argument("evaporation rate '" + Values.EvaporationRate +
                                    "' is no decimal");
    StepParameters parameters;
    parameters.AngleThreshold = Values.AngleThreshold;
    parameters.WiggleThreshold = Values.WiggleThreshold;
    parameters.MarkStrength = Values.MarkStrength;
    parameters.EvaporationRate = *rate;
    parameters.SniffMethod = Values.SniffMethod;
    return parameters;
}

std::optional<std::string> PlainDecimalText(std::string_view Text) {
    const std::size_t stop = Text.find('.');
    std::string_view whole = Text.substr(0, stop);
    std::string_view fraction = stop == std::string_view::npos ? "" : Text.substr(stop + 1);
    const auto digits = [](std::string_view Part) {
        return Part.find_first_not_of("0123456789") == std::string_view::npos;
    };
    // An empty part passes the digit test, so the size sum is what refuses "" and "."; a second
    // full stop falls into the fraction and fails there.
    if (!digits(whole) || !digits(fraction) || whole.size() + fraction.size() == 0)
        return std::nullopt;
    // JSON allows no leading zeros; the last digit stays, so "000" gives "0".
    while (whole.size() > 1 && whole.front() == '0')
        whole.remove_prefix(1);
    while (!fraction.empty() && fraction.back() == '0')
        fraction.remove_suffix(1);
    std::string text(whole.empty() ? "0" : whole);
    if (!fraction.empty())
        text.append(".").append(fraction);
    return text;
}

std::optional<int32_t> SniffMethodNamed(std::string_view Name) {
    // Matching through SniffMethodName keeps reading and writing in agreement; case counts.
    for (const int32_t method : {kHillClimbing, kRouletteWheel, 0})
        if (SniffMethodName(method) == Name)
            return method;
    return std::nullopt;
}

std::string_view SniffMethodName(int32_t Method) {
    // The indexes are places in kSniffMethodNames, not method values, so reordering that list
    // would change the names states carry.
    return Method == kHillClimbing    ? kSniffMethodNames[0]
           : Method == kRouletteWheel ? kSniffMethodNames[1]
                                      : kSniffMethodNames[2];
}

} // namespace ambrevil::app
