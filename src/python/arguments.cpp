// SPDX-License-Identifier: MIT
#include "python/arguments.h"

#include "app/settings.h"
#include "simulation/setup.h"

#include <pybind11/numpy.h>

#include <charconv>
#include <cstring>

namespace py = pybind11;

namespace ambrevil::python {
namespace {

// "int 5", "str '5'": what a Python value is, for a TypeError.
std::string Described(py::handle Value) {
    // repr runs the value's own Python code; if that raises, its exception reaches the caller in
    // place of the TypeError being built.
    return std::string(Py_TYPE(Value.ptr())->tp_name) + " " + py::repr(Value).cast<std::string>();
}

// Being noreturn, it can end a function that returns a value, as in SweepItemText, without a
// return after it.
[[noreturn]] void WrongType(const char* Keyword, const std::string& Expected, py::handle Value) {
    throw py::type_error(std::string(Keyword) + ": expected " + Expected + ", got " +
                         Described(Value));
}

// Looked up at each call: a reference kept in a static would outlive the interpreter.
bool IsNumpyBool(py::handle Value) {
    return py::isinstance(Value, py::module_::import("numpy").attr("bool_"));
}

bool IsWholeNumber(py::handle Value) {
    // Python's bool is a kind of int and would pass as 0 or 1, so it is ruled out first; NumPy's
    // is a separate type and needs its own test. PyIndex_Check only tells that the type offers
    // __index__, not that the call will succeed.
    return !PyBool_Check(Value.ptr()) && !IsNumpyBool(Value) && PyIndex_Check(Value.ptr()) != 0;
}

// The Python integer a value stands for (anything with __index__); nothing when it has none (a
// NumPy array of more than one element).
std::optional<py::int_> IntegerOf(py::handle Value) {
    if (!IsWholeNumber(Value))
        return std::nullopt;
    // PyNumber_Index returns a new reference, or null with a Python error set. Stealing hands that
    // reference to index without counting it twice.
    const py::object index = py::reinterpret_steal<py::object>(PyNumber_Index(Value.ptr()));
    if (!index) {
        // The pending error must go, or it would surface in some later, unrelated Python call. The
        // caller gets nothing and raises its own TypeError naming the keyword.
        PyErr_Clear();
        return std::nullopt;
    }
    return py::reinterpret_borrow<py::int_>(index);
}

// The shortest decimal that reads back as X, without an exponent (0.05 gives "0.05", 1e-05
// gives "0.00001"): what one would type for it on the runner's command line.
std::string ShortestDecimal(double X) {
    // Without an exponent the largest double takes 309 digits and the smallest ones under 350
    // characters, so 400 is enough. to_chars writes no closing zero byte, hence the string is
    // built up to end.
    char text[400];
    const auto [end, error] = std::to_chars(text, text + sizeof text, X, std::chars_format::fixed);
    return error == std::errc{} ? std::string(text, end)
                                : py::repr(py::float_(X)).cast<std::string>();
}

// Text read by the setting Keyword names, as the runner reads its option.
app::TSettingValue ReadAs(const char* Keyword, const std::string& Text) {
    app::TSettingValue value;
    // Keyword both finds the setting and names it in the message. ReadSetting reports a refusal as
    // text, which becomes a ValueError here, so Python and the command line share one set of
    // rules.
    if (const std::string why = app::ReadSetting(app::SettingNamed(Keyword), Keyword, Text, value);
        !why.empty())
        throw py::value_error(why);
    return value;
}

} // namespace

int64_t WholeNumber(py::handle Value, const char* Keyword) {
    // The usual case, where the keyword is named like the setting whose range it obeys.
    return WholeNumberAs(Value, Keyword, Keyword);
}

int64_t WholeNumberAs(py::handle Value, const char* Setting, const char* Keyword) {
    // Setting chooses the range and Keyword is the name shown in errors, so an argument can borrow
    // another setting's limits. A value that is no integer gives a TypeError, one out of range a
    // ValueError.
    const app::TSetting& setting = app::SettingNamed(Setting);
    const std::optional<py::int_> integer = IntegerOf(Value);
    if (!integer)
        WrongType(Keyword, app::Accepts(setting), Value);
    int overflow = 0;
    const long long value = PyLong_AsLongLongAndOverflow(integer->ptr(), &overflow);
    // An integer beyond 64 bits sets overflow and leaves value at -1, which some range might hold,
    // so overflow is tested first. The message is made from the Python integer and shows the
    // number as given, not that -1.
    if (overflow != 0 || !setting.Range.Holds(value))
        throw py::value_error(
            app::Refusal(Keyword, setting, py::str(py::handle(*integer)).cast<std::string>()));
    return value;
}

bool Flag(py::handle Value, const char* Keyword) {
    // Takes only Python's own True and False: 1, 0 and NumPy's booleans raise a TypeError. With
    // two possible objects left, comparing addresses gives the value.
    if (!PyBool_Check(Value.ptr()))
        WrongType(Keyword, "True or False", Value);
    return Value.ptr() == Py_True;
}

std::optional<uint32_t> RandomizeSeed(py::handle Value) {
    // None stays "not given" and is not turned into a seed here. The cast below narrows after
    // WholeNumber has applied the setting's range.
    if (Value.is_none())
        return std::nullopt;
    return static_cast<uint32_t>(WholeNumber(Value, "randomize_seed"));
}

std::string EvaporationRate(py::handle Value) {
    const char* keyword = "evaporation";
    // Each accepted kind is first turned into the text one would type, and the setting's reader
    // judges that text. Booleans fall past the integer branch, because IntegerOf refuses them, and
    // are caught by the next one. A float goes through double: 0.05 gives "0.05", while a NumPy
    // float32 of 0.1 is widened and gives "0.10000000149011612".
    std::string text;
    if (PyUnicode_Check(Value.ptr()))
        text = Value.cast<std::string>();
    else if (const std::optional<py::int_> integer = IntegerOf(Value))
        text = py::str(py::handle(*integer)).cast<std::string>();
    else if (PyBool_Check(Value.ptr()) || IsNumpyBool(Value) || !py::hasattr(Value, "__float__"))
        WrongType(keyword, app::Accepts(app::SettingNamed(keyword)) + " or a str holding one",
                  Value);
    else
        text = ShortestDecimal(
            static_cast<double>(py::float_(py::reinterpret_borrow<py::object>(Value))));
    // Called for its ValueError; the value it returns is not needed. The next line dereferences
    // PlainDecimalText's result without a test, so it must stay behind this check.
    ReadAs(keyword, text);
    return *app::PlainDecimalText(text);
}

int32_t SniffMethod(py::handle Value, bool SetupMode) {
    // SetupMode matters only for None, where the method follows from the setup; a str is read by
    // the setting's own rules.
    if (Value.is_none())
        return SniffMethodAfterSetup(SetupMode);
    if (!PyUnicode_Check(Value.ptr()))
        WrongType("method", "None or one of hill, roulette or none", Value);
    return ReadAs("method", Value.cast<std::string>()).Method;
}

TStepKeywords StepKeywords(py::handle Angle, py::handle Wiggle, py::handle Mark,
                           py::handle Evaporation, py::handle Method) {
    // The return type is written out because the two returns differ in type. An empty optional
    // means that the keyword was not given, which ApplyTo relies on.
    const auto whole = [](py::handle Value, const char* Keyword) -> std::optional<int32_t> {
        if (Value.is_none())
            return std::nullopt;
        return static_cast<int32_t>(WholeNumber(Value, Keyword));
    };
    TStepKeywords given;
    given.Angle = whole(Angle, "angle");
    given.Wiggle = whole(Wiggle, "wiggle");
    given.Mark = whole(Mark, "mark");
    // EvaporationRate has no case for None and would raise a TypeError, so None is kept from it.
    if (!Evaporation.is_none())
        given.Evaporation = EvaporationRate(Evaporation);
    // The true has no effect: SniffMethod uses it only for None, which is ruled out here.
    if (!Method.is_none())
        given.Method = SniffMethod(Method, true);
    return given;
}

void TStepKeywords::ApplyTo(app::TStepValues& Values) const {
    // Each value falls back to the one already in Values: with only Mark given as 30, MarkStrength
    // becomes 30 and the other four stay as they were.
    Values.AngleThreshold = Angle.value_or(Values.AngleThreshold);
    Values.WiggleThreshold = Wiggle.value_or(Values.WiggleThreshold);
    Values.MarkStrength = Mark.value_or(Values.MarkStrength);
    Values.EvaporationRate = Evaporation.value_or(Values.EvaporationRate);
    Values.SniffMethod = Method.value_or(Values.SniffMethod);
}

std::string SweepItemText(py::handle Value, const std::string& Keyword, bool FlagSetting) {
    // A str passes through unread, so a wrong one is not refused here.
    if (PyUnicode_Check(Value.ptr()))
        return Value.cast<std::string>();
    // Booleans must be settled before numbers: True gives "on" for a flag and a TypeError for a
    // number setting, never "1". In turn a flag refuses 1 and 0.
    if (PyBool_Check(Value.ptr()) || IsNumpyBool(Value)) {
        if (!FlagSetting)
            WrongType(Keyword.c_str(), "a number or a str, not True or False", Value);
        return py::bool_(py::reinterpret_borrow<py::object>(Value)) ? "on" : "off";
    }
    if (FlagSetting)
        WrongType(Keyword.c_str(), "True, False, 'on' or 'off'", Value);
    if (const std::optional<py::int_> integer = IntegerOf(Value))
        return py::str(py::handle(*integer)).cast<std::string>();
    // NumPy's float32 is no Python float, hence the second test. This is stricter than
    // EvaporationRate: an object that merely offers __float__, such as decimal.Decimal, is
    // refused.
    if (py::isinstance<py::float_>(Value) ||
        py::isinstance(Value, py::module_::import("numpy").attr("floating")))
        return ShortestDecimal(
            static_cast<double>(py::float_(py::reinterpret_borrow<py::object>(Value))));
    WrongType(Keyword.c_str(), "a number or a str", Value);
}

std::vector<int64_t> Coordinates(py::handle Value, const char* Keyword) {
    const char* expected = "a whole number or a 1-D sequence of them";
    if (PyBool_Check(Value.ptr()) || PyUnicode_Check(Value.ptr()))
        WrongType(Keyword, expected, Value);
    // Python integers are handled apart from arrays because NumPy has no 64-bit type for one like
    // 2**70 and would make an array of objects. Here it is held at INT64_MAX.
    if (PyLong_Check(Value.ptr())) {
        // Beyond 64 bits it is off the panel, where painting does nothing.
        const auto value = py::reinterpret_borrow<py::int_>(Value);
        return {value < py::int_(INT64_MIN)   ? INT64_MIN
                : value > py::int_(INT64_MAX) ? INT64_MAX
                                              : value.cast<int64_t>()};
    }
    const py::array array = py::module_::import("numpy").attr("asarray")(Value);
    const std::string kind = py::str(array.dtype().attr("kind")).cast<std::string>();
    // A single NumPy number becomes an array of 0 dimensions and passes. An empty list becomes an
    // array of floats, so the kind is not tested when there are no elements.
    if (array.ndim() > 1 || (kind != "i" && kind != "u" && array.size() != 0))
        WrongType(Keyword, expected, Value);
    // An unsigned value beyond 63 bits turns negative: off the panel either way.
    const py::array_t<int64_t, py::array::c_style> values =
        array.attr("astype")("int64").attr("reshape")(-1);
    // c_style makes the elements contiguous, so the two pointers enclose all of them even when a
    // stepped slice was given. They are copied out, and the result does not depend on the array.
    return {values.data(), values.data() + values.size()};
}

bool LeftButton(py::handle Value) {
    if (!PyUnicode_Check(Value.ptr()))
        WrongType("button", "'left' or 'right'", Value);
    const std::string button = Value.cast<std::string>();
    // The match is exact, so "Left" is a ValueError, while a value that is no str was a TypeError
    // above.
    if (button != "left" && button != "right")
        throw py::value_error("button: expected 'left' or 'right', got '" + button + "'");
    return button == "left";
}

std::string FileName(py::handle Value, const char* Keyword) {
    // These are the kinds os.fsencode takes; testing them first gives an error that names the
    // keyword.
    if (!PyUnicode_Check(Value.ptr()) && !PyBytes_Check(Value.ptr()) &&
        !py::hasattr(Value, "__fspath__"))
        WrongType(Keyword, "a str, bytes or os.PathLike", Value);
    const py::bytes encoded = py::module_::import("os").attr("fsencode")(Value);
    // The conversion keeps the full length, bytes of 0 included, which the search below needs.
    std::string name = encoded;
    // The system would read the name only up to the byte 0, and so write another file.
    if (name.find('\0') != std::string::npos)
        throw py::value_error(std::string(Keyword) + ": the name holds the byte 0");
    return name;
}

py::object KeywordRules() {
    // MappingProxyType gives a read-only view that keeps its dict alive. It guards one level only,
    // so each rule is wrapped as well as the whole; otherwise a caller could change an inner dict
    // and every later reader of it would see that.
    const py::object readOnly = py::module_::import("types").attr("MappingProxyType");
    py::dict rules;
    for (const app::TSetting& setting : app::Settings()) {
        // Settings with none of these uses belong to the runner alone and are no keywords. The
        // rest keep the table's order, since a dict keeps the order of insertion.
        if ((setting.Uses & (app::kBuild | app::kStep | app::kSteps)) == 0)
            continue;
        py::dict rule;
        const bool ranged = setting.Type == app::ESettingType::WholeNumber ||
                            setting.Type == app::ESettingType::Decimal;
        // The last arm takes every type not named before it, so a setting of another type given
        // one of these uses would be listed as a flag.
        rule["type"] = setting.Type == app::ESettingType::WholeNumber ? "int"
                       : setting.Type == app::ESettingType::Decimal   ? "decimal"
                       : setting.Type == app::ESettingType::Choice    ? "choice"
                                                                      : "flag";
        // min and max are always present and are None where the type has no range, so a reader can
        // look them up without testing for the key.
        rule["min"] = ranged ? py::object(py::int_(setting.Range.Min)) : py::none();
        rule["max"] = ranged ? py::object(py::int_(setting.Range.Max)) : py::none();
        rule["accepts"] = app::Accepts(setting);
        rule["default"] = std::string(setting.Default);
        rule["help"] = std::string(setting.Help);
        // The key is the Python spelling, cell_size where the runner has --cell-size.
        rules[py::str(app::CalledAs(setting.Name, app::ENaming::Keyword))] = readOnly(rule);
    }
    return readOnly(rules);
}

} // namespace ambrevil::python
