// SPDX-License-Identifier: MIT
// The Python module: a world of the core, built, stepped, painted, saved and loaded as the runner
// does it, so that the same seeds and values give the same state hash as ambrevil-sim. Its
// chemical, agents, counts, series and pictures are copies taken between two steps.
//
// Every argument is checked by the settings table's rules and words, with the keyword's name,
// before the world is touched. The world runs without the GIL, one call at a time per world
// (TPyWorld); nobody waits for the world while holding the GIL, so a thread that steps may take
// the GIL back (to look for Ctrl-C) without a deadlock.
#include "app/memory_estimate.h"
#include "app/output_file.h"
#include "app/png_picture.h"
#include "app/run.h"
#include "app/settings.h"
#include "app/state_file.h"
#include "app/state_read.h"
#include "app/state_write.h"
#include "app/step_record.h"
#include "simulation/painting.h"
#include "simulation/setup.h"
#include "simulation/step.h"
#include "simulation/world_hash.h"

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace py = pybind11;

namespace ambrevil::python {
namespace {

// "int 5", "str '5'": what a Python value is, for a TypeError.
std::string Described(py::handle Value) {
    return std::string(Py_TYPE(Value.ptr())->tp_name) + " " + py::repr(Value).cast<std::string>();
}

// Looked up at each call: a reference kept in a static would outlive the interpreter.
bool IsNumpyBool(py::handle Value) {
    return py::isinstance(Value, py::module_::import("numpy").attr("bool_"));
}

bool IsWholeNumber(py::handle Value) {
    return !PyBool_Check(Value.ptr()) && !IsNumpyBool(Value) && PyIndex_Check(Value.ptr()) != 0;
}

// The Python integer a value stands for (anything with __index__); nothing when it has none (a
// NumPy array of more than one element).
std::optional<py::int_> IntegerOf(py::handle Value) {
    if (!IsWholeNumber(Value))
        return std::nullopt;
    const py::object index = py::reinterpret_steal<py::object>(PyNumber_Index(Value.ptr()));
    if (!index) {
        PyErr_Clear();
        return std::nullopt;
    }
    return py::reinterpret_borrow<py::int_>(index);
}

[[noreturn]] void RaiseAs(PyObject* Type, const std::string& Message) {
    PyErr_SetString(Type, Message.c_str());
    throw py::error_already_set();
}

[[noreturn]] void WrongType(const char* Keyword, const std::string& Expected, py::handle Value) {
    throw py::type_error(std::string(Keyword) + ": expected " + Expected + ", got " +
                         Described(Value));
}

// A whole number for the setting Keyword names, within its range.
int64_t WholeNumber(py::handle Value, const char* Keyword) {
    const app::TSetting& setting = app::SettingNamed(Keyword);
    const std::optional<py::int_> integer = IntegerOf(Value);
    if (!integer)
        WrongType(Keyword, app::Accepts(setting), Value);
    int overflow = 0;
    const long long value = PyLong_AsLongLongAndOverflow(integer->ptr(), &overflow);
    if (overflow != 0 || !setting.Range.Holds(value))
        throw py::value_error(
            app::Refusal(Keyword, setting, py::str(py::handle(*integer)).cast<std::string>()));
    return value;
}

bool Flag(py::handle Value, const char* Keyword) {
    if (!PyBool_Check(Value.ptr()))
        WrongType(Keyword, "True or False", Value);
    return Value.ptr() == Py_True;
}

// The shortest decimal that reads back as X, without an exponent (0.05 gives "0.05", 1e-05
// gives "0.00001"): what one would type for it on the runner's command line.
std::string ShortestDecimal(double X) {
    char text[400];
    const auto [end, error] = std::to_chars(text, text + sizeof text, X, std::chars_format::fixed);
    return error == std::errc{} ? std::string(text, end)
                                : py::repr(py::float_(X)).cast<std::string>();
}

// The evaporation rate as the runner reads it: the extended value of its decimal text. A float
// stands for its shortest decimal, so that evaporation=0.05 is --evaporation 0.05.
TExtended EvaporationRate(py::handle Value) {
    const char* keyword = "evaporation";
    const app::TSetting& setting = app::SettingNamed(keyword);
    std::string text;
    if (PyUnicode_Check(Value.ptr()))
        text = Value.cast<std::string>();
    else if (const std::optional<py::int_> integer = IntegerOf(Value))
        text = py::str(py::handle(*integer)).cast<std::string>();
    else if (PyBool_Check(Value.ptr()) || IsNumpyBool(Value) || !py::hasattr(Value, "__float__"))
        WrongType(keyword, app::Accepts(setting) + " or a str holding one", Value);
    else
        text = ShortestDecimal(
            static_cast<double>(py::float_(py::reinterpret_borrow<py::object>(Value))));
    app::TSettingValue value;
    if (const std::string why = app::ReadSetting(setting, keyword, text, value); !why.empty())
        throw py::value_error(why);
    return value.Decimal;
}

std::optional<uint32_t> RandomizeSeed(py::handle Value) {
    if (Value.is_none())
        return std::nullopt;
    return static_cast<uint32_t>(WholeNumber(Value, "randomize_seed"));
}

// A world and who may touch it. One call at a time has the world, without the GIL. A call that
// steps keeps it for all its steps, but after each step lets in the calls that wait for it (to
// read, copy, save or paint), so that they see the world as a whole step left it, never half
// way. Two calls that step take their turns whole.
class TPyWorld {
public:
    TWorld World;
    // The seeds it was built with; none for a loaded world.
    std::optional<uint32_t> Seed;
    std::optional<uint32_t> RandomizeSeed;

    // Runs Work with the world to itself and without the GIL; Work must not touch Python.
    template <typename TWork> auto Locked(TWork&& Work) {
        py::gil_scoped_release release;
        Waiting.fetch_add(1);
        std::lock_guard<std::mutex> lock(Lock);
        Admitted.fetch_add(1);
        Waiting.fetch_sub(1);
        return Work();
    }

    // Whether a call of Locked waits for the world.
    bool CallsWaiting() const { return Waiting.load() > 0; }

    // Runs Work(Between) as Locked does, after any other call that steps; Work calls Between()
    // after each step to let the waiting calls in.
    template <typename TWork> auto Stepping(TWork&& Work) {
        py::gil_scoped_release release;
        std::lock_guard<std::mutex> turn(StepTurn);
        std::unique_lock<std::mutex> lock(Lock);
        return Work([&] { LetWaitingCallsIn(lock); });
    }

private:
    // Lock guards World; StepTurn is held for a whole call that steps, and always taken before
    // Lock. Nobody waits for either while holding the GIL.
    std::mutex Lock;
    std::mutex StepTurn;
    std::atomic<int32_t> Waiting{0};   // calls of Locked waiting for Lock
    std::atomic<uint64_t> Admitted{0}; // calls of Locked that have had it

    // Hands the world to the calls waiting now, and takes it back once each has had it; calls
    // that come meanwhile may go first too, but are not waited for.
    void LetWaitingCallsIn(std::unique_lock<std::mutex>& Held) {
        const int32_t waiting = Waiting.load();
        if (waiting == 0)
            return;
        const uint64_t until = Admitted.load() + static_cast<uint64_t>(waiting);
        Held.unlock();
        while (Admitted.load() < until && Waiting.load() > 0)
            std::this_thread::yield();
        Held.lock();
    }
};

int32_t SniffMethod(py::handle Value, const TWorld& World) {
    if (Value.is_none())
        return SniffMethodAfterSetup(World.SetupMode);
    if (!PyUnicode_Check(Value.ptr()))
        WrongType("method", "None or one of hill, roulette or none", Value);
    app::TSettingValue value;
    if (const std::string why = app::ReadSetting(app::SettingNamed("method"), "method",
                                                 Value.cast<std::string>(), value);
        !why.empty())
        throw py::value_error(why);
    return value.Method;
}

template <typename T> py::array_t<T> ArrayOf(const std::vector<T>& Values) {
    py::array_t<T> out(static_cast<py::ssize_t>(Values.size()));
    if (!Values.empty())
        std::memcpy(out.mutable_data(), Values.data(), Values.size() * sizeof(T));
    return out;
}

// The series of a run: one array per column of the runner's CSV.
py::dict SeriesOf(const std::vector<app::TStepRecord>& Records) {
    const auto column = [&Records](auto Field) {
        using T = std::remove_cvref_t<decltype(Records[0].*Field)>;
        std::vector<T> values;
        values.reserve(Records.size());
        for (const app::TStepRecord& r : Records)
            values.push_back(r.*Field);
        return ArrayOf(values);
    };
    py::dict out;
    out["step"] = column(&app::TStepRecord::Step);
    out["searching"] = column(&app::TStepRecord::Searching);
    out["carrying"] = column(&app::TStepRecord::Carrying);
    out["found_resource"] = column(&app::TStepRecord::FoundResource);
    out["returned_home"] = column(&app::TStepRecord::ReturnedHome);
    out["total_chemical"] = column(&app::TStepRecord::TotalChemical);
    out["dark_cells"] = column(&app::TStepRecord::DarkCells);
    return out;
}

std::unique_ptr<TPyWorld> BuildWorld(py::object Width, py::object Height, py::object CellSize,
                                     py::object Agents, py::object Plain, py::object KnowsCenter,
                                     py::object Seed, py::object RandomizeSeedValue,
                                     py::object Pictures) {
    app::RunOptions options;
    options.Setup.PanelWidth = static_cast<int32_t>(WholeNumber(Width, "width"));
    options.Setup.PanelHeight = static_cast<int32_t>(WholeNumber(Height, "height"));
    options.Setup.CellSize = static_cast<int32_t>(WholeNumber(CellSize, "cell_size"));
    options.Setup.NumberOfAgents = static_cast<int32_t>(WholeNumber(Agents, "agents"));
    options.Setup.SetupMode = !Flag(Plain, "plain");
    options.Setup.KnowsCenter = Flag(KnowsCenter, "knows_center");
    const auto seed = static_cast<uint32_t>(WholeNumber(Seed, "seed"));
    std::optional<uint32_t> randomizeSeed = RandomizeSeed(RandomizeSeedValue);
    const bool pictures = Flag(Pictures, "pictures");
    if (const std::string why = CheckSetupValues(options.Setup); !why.empty())
        throw py::value_error(app::CalledAs("width, height, cell-size", app::ENaming::Keyword) +
                              ": " + why);
    if (pictures)
        options.PngPath = "picture"; // counted in the memory a world needs
    if (const std::string why =
            app::CheckMemory(options, 1, app::MachineMemoryBytes(), app::ENaming::Keyword);
        !why.empty())
        RaiseAs(PyExc_MemoryError, why);

    // As the runner builds a world: without a randomize seed, one from the clock, kept so that
    // the world can be built again.
    if (!randomizeSeed)
        randomizeSeed = ClockSeed();
    auto world = std::make_unique<TPyWorld>();
    world->Seed = seed;
    world->RandomizeSeed = randomizeSeed;
    py::gil_scoped_release release;
    app::BuildSeededWorld(world->World, options.Setup, seed, *randomizeSeed, pictures);
    return world;
}

// The world a state text holds; ValueError naming Where when it holds none.
std::unique_ptr<TPyWorld> WorldFromState(const std::string& Json, const std::string& Where) {
    auto world = std::make_unique<TPyWorld>();
    std::string why;
    {
        py::gil_scoped_release release;
        why = app::LoadStateJson(Json, world->World);
    }
    if (!why.empty())
        throw py::value_error(Where + why);
    return world;
}

// Reads the world saved in Path. A FIFO waits for its writer, and for its data; Ctrl-C ends the
// wait with KeyboardInterrupt.
std::unique_ptr<TPyWorld> LoadWorld(py::object Path) {
    const std::string path = py::str(py::module_::import("os").attr("fspath")(Path));
    auto world = std::make_unique<TPyWorld>();
    std::string why;
    int error = 0;
    bool interrupted = false;
    {
        py::gil_scoped_release release;
        why = app::LoadStateFile(path, world->World, &error, [&interrupted] {
            py::gil_scoped_acquire acquire;
            interrupted = PyErr_CheckSignals() != 0; // leaves its exception set
            return interrupted;
        });
    }
    if (interrupted)
        throw py::error_already_set();
    if (!why.empty()) {
        // OSError(errno, ...) becomes FileNotFoundError, PermissionError and the like.
        if (error != 0) {
            PyErr_SetObject(PyExc_OSError, py::make_tuple(error, why, path).ptr());
            throw py::error_already_set();
        }
        throw py::value_error(why);
    }
    return world;
}

// Runs Steps steps with Parameters, recording the counts after each if Record. Ctrl-C stops it
// between two steps: the world keeps the steps done and KeyboardInterrupt is raised.
py::object RunSteps(TPyWorld& World, py::object Steps, py::object Angle, py::object Wiggle,
                    py::object Mark, py::object Evaporation, py::object Method, bool Record) {
    const auto steps = static_cast<int32_t>(WholeNumber(Steps, "steps"));
    StepParameters parameters;
    parameters.AngleThreshold = static_cast<int32_t>(WholeNumber(Angle, "angle"));
    parameters.WiggleThreshold = static_cast<int32_t>(WholeNumber(Wiggle, "wiggle"));
    parameters.MarkStrength = static_cast<int32_t>(WholeNumber(Mark, "mark"));
    parameters.EvaporationRate = EvaporationRate(Evaporation);
    parameters.SniffMethod = SniffMethod(Method, World.World);

    std::vector<app::TStepRecord> records;
    bool interrupted = false;
    bool tooMany = false;
    World.Stepping([&](const auto& Between) {
        // The step count is a 32-bit number, and a state holds at most this many.
        if (steps > kMaxStepCount - World.World.StepCount) {
            tooMany = true;
            return;
        }
        if (Record)
            records.reserve(static_cast<std::size_t>(std::min(steps, 1 << 20)));
        using TClock = std::chrono::steady_clock;
        constexpr auto kSignalsEvery = std::chrono::milliseconds(100);
        auto lookAt = TClock::now() + kSignalsEvery;
        for (int32_t i = 0; i < steps; ++i) {
            // What the agents sensed is kept for whoever may observe the world after a step:
            // the caller after the last, the calls let in between steps, Ctrl-C's exception.
            // Calls that come to wait during a step that does not keep it are let in after the
            // next, which does.
            const bool look = TClock::now() >= lookAt;
            const bool observed = look || i + 1 == steps || World.CallsWaiting();
            const TStepEvents events =
                DoStep(World.World, parameters, observed ? ESensing::Keep : ESensing::Discard);
            if (Record)
                records.push_back(app::RecordStep(World.World, events));
            if (observed)
                Between();
            if (look) {
                py::gil_scoped_acquire acquire;
                if (PyErr_CheckSignals() != 0) {
                    interrupted = true;
                    return;
                }
                lookAt = TClock::now() + kSignalsEvery;
            }
        }
    });
    if (interrupted)
        throw py::error_already_set();
    if (tooMany)
        throw py::value_error("steps: the world has run " + std::to_string(World.World.StepCount) +
                              " steps; " + std::to_string(steps) + " more would pass " +
                              std::to_string(kMaxStepCount) + " in all");
    if (!Record)
        return py::none();
    return SeriesOf(records);
}

py::dict Counts(TPyWorld& World) {
    const app::TStepRecord r = World.Locked([&] { return app::RecordStep(World.World, {}); });
    py::dict out;
    out["step"] = r.Step;
    out["searching"] = r.Searching;
    out["carrying"] = r.Carrying;
    out["total_chemical"] = r.TotalChemical;
    out["dark_cells"] = r.DarkCells;
    return out;
}

py::dict Agents(TPyWorld& World) {
    std::vector<TAgent> agents;
    std::vector<int32_t> scent;
    World.Locked([&] {
        agents.assign(World.World.Agents().begin(), World.World.Agents().end());
        scent.reserve(World.World.Sensing().size());
        for (const TAgentSensing& sensed : World.World.Sensing())
            scent.push_back(sensed.ScentSum);
    });
    const auto field = [&agents](auto Member) -> py::array {
        using T = std::remove_cvref_t<decltype(agents[0].*Member)>;
        // std::vector<bool> keeps bits: flags go through bytes.
        using TStored = std::conditional_t<std::is_same_v<T, bool>, uint8_t, T>;
        std::vector<TStored> values;
        values.reserve(agents.size());
        for (const TAgent& agent : agents)
            values.push_back(static_cast<TStored>(agent.*Member));
        return ArrayOf(values);
    };
    const auto flags = [&field](auto Member) { return field(Member).attr("astype")("bool"); };
    py::dict out;
    out["cell_x"] = field(&TAgent::CellX);
    out["cell_y"] = field(&TAgent::CellY);
    out["home_x"] = field(&TAgent::HomeX);
    out["home_y"] = field(&TAgent::HomeY);
    out["center_x"] = field(&TAgent::CenterX);
    out["center_y"] = field(&TAgent::CenterY);
    out["pos_x"] = field(&TAgent::PosX);
    out["pos_y"] = field(&TAgent::PosY);
    out["heading"] = field(&TAgent::Heading);
    out["step_x"] = field(&TAgent::StepX);
    out["step_y"] = field(&TAgent::StepY);
    out["searching"] = flags(&TAgent::Searching);
    out["knows_center"] = flags(&TAgent::KnowsCenter);
    out["scent_sum"] = ArrayOf(scent);
    return out;
}

// The chemical as it stands between two steps: a read-only copy, taken while no step runs.
py::array Chemical(TPyWorld& World) {
    const TGrid& grid = World.World.Grid();
    const auto columns = static_cast<py::ssize_t>(grid.ColCount());
    const auto rows = static_cast<py::ssize_t>(grid.RowCount());
    py::array_t<int32_t> out({rows, columns});
    int32_t* to = out.mutable_data();
    World.Locked([&] {
        std::memcpy(to, grid.Chemical(),
                    static_cast<std::size_t>(rows * columns) * sizeof(int32_t));
    });
    out.attr("setflags")(py::arg("write") = false);
    return out;
}

// Replaces every cell's chemical with Values (rows x columns whole numbers from 0 to
// 2147483647), as painting does: the next step evaporates and shows it.
void SetChemical(TPyWorld& World, py::object Values) {
    py::module_ numpy = py::module_::import("numpy");
    const py::array array = numpy.attr("asarray")(Values);
    const std::string kind = py::str(array.dtype().attr("kind")).cast<std::string>();
    const auto rows = static_cast<py::ssize_t>(World.World.Grid().RowCount());
    const auto columns = static_cast<py::ssize_t>(World.World.Grid().ColCount());
    const std::string shape = "(" + std::to_string(rows) + ", " + std::to_string(columns) + ")";
    if (kind != "i" && kind != "u")
        throw py::type_error("chemical: expected whole numbers (an integer array of shape " +
                             shape + "), got dtype " + py::str(array.dtype()).cast<std::string>() +
                             " (convert it with .astype(numpy.int32))");
    if (array.ndim() != 2 || array.shape(0) != rows || array.shape(1) != columns)
        throw py::value_error("chemical: expected shape " + shape + " (rows, columns), got " +
                              py::str(py::tuple(array.attr("shape"))).cast<std::string>());
    const py::object low = array.attr("min")();
    const py::object high = array.attr("max")();
    if (low < py::int_(0) || high > py::int_(kChemicalMax)) {
        const py::object bad = low < py::int_(0) ? low : high;
        const py::tuple at = numpy.attr("unravel_index")(
            numpy.attr("argmax")(numpy.attr("equal")(array, bad)), array.attr("shape"));
        throw py::value_error(
            "chemical: expected whole numbers from 0 to " + std::to_string(kChemicalMax) +
            ", got " + py::str(bad).cast<std::string>() + " at row " +
            py::str(at[0]).cast<std::string>() + ", column " + py::str(at[1]).cast<std::string>());
    }
    const py::array_t<int32_t, py::array::c_style> values =
        numpy.attr("ascontiguousarray")(array, py::arg("dtype") = "int32");
    std::vector<int32_t> copy(values.data(), values.data() + values.size());
    World.Locked([&] {
        std::memcpy(World.World.Grid().Chemical(), copy.data(), copy.size() * sizeof(int32_t));
    });
}

// Whole numbers, one or a 1-D sequence, for a painting's coordinates.
std::vector<int64_t> Coordinates(py::handle Value, const char* Keyword) {
    const char* expected = "a whole number or a 1-D sequence of them";
    if (PyBool_Check(Value.ptr()) || PyUnicode_Check(Value.ptr()))
        WrongType(Keyword, expected, Value);
    if (PyLong_Check(Value.ptr())) {
        // Beyond 64 bits it is off the panel, where painting does nothing.
        const auto value = py::reinterpret_borrow<py::int_>(Value);
        return {value < py::int_(INT64_MIN)   ? INT64_MIN
                : value > py::int_(INT64_MAX) ? INT64_MAX
                                              : value.cast<int64_t>()};
    }
    const py::array array = py::module_::import("numpy").attr("asarray")(Value);
    const std::string kind = py::str(array.dtype().attr("kind")).cast<std::string>();
    if (array.ndim() > 1 || (kind != "i" && kind != "u" && array.size() != 0))
        WrongType(Keyword, expected, Value);
    // An unsigned value beyond 63 bits turns negative: off the panel either way.
    const py::array_t<int64_t, py::array::c_style> values =
        array.attr("astype")("int64").attr("reshape")(-1);
    return {values.data(), values.data() + values.size()};
}

void Paint(TPyWorld& World, py::object X, py::object Y, py::object Button) {
    const std::vector<int64_t> xs = Coordinates(X, "x");
    const std::vector<int64_t> ys = Coordinates(Y, "y");
    if (xs.size() != ys.size())
        throw py::value_error("x, y: expected as many x as y, got " + std::to_string(xs.size()) +
                              " and " + std::to_string(ys.size()));
    if (!PyUnicode_Check(Button.ptr()))
        WrongType("button", "'left' or 'right'", Button);
    const std::string button = Button.cast<std::string>();
    if (button != "left" && button != "right")
        throw py::value_error("button: expected 'left' or 'right', got '" + button + "'");
    World.Locked([&] {
        TWorld& w = World.World;
        for (std::size_t i = 0; i < xs.size(); ++i) {
            // Off the panel, as the core has it, nothing is painted.
            if (xs[i] < 0 || ys[i] < 0 || xs[i] >= w.Grid().PanelWidth() ||
                ys[i] >= w.Grid().PanelHeight())
                continue;
            PaintCell(w, static_cast<int32_t>(xs[i]), static_cast<int32_t>(ys[i]), button == "left",
                      button == "right");
        }
    });
}

py::array Picture(TPyWorld& World) {
    std::vector<uint32_t> pixels = World.Locked([&] { return app::WorldPixels(World.World); });
    if (pixels.empty())
        throw py::value_error("picture: this world keeps no pictures; build it with "
                              "World(..., pictures=True), or load a state saved from such a world");
    const auto height = static_cast<py::ssize_t>(World.World.Grid().PanelHeight());
    const auto width = static_cast<py::ssize_t>(World.World.Grid().PanelWidth());
    py::array_t<uint8_t> out({height, width, py::ssize_t{3}});
    uint8_t* rgb = out.mutable_data();
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        rgb[3 * i] = static_cast<uint8_t>(pixels[i] >> 16);
        rgb[3 * i + 1] = static_cast<uint8_t>(pixels[i] >> 8);
        rgb[3 * i + 2] = static_cast<uint8_t>(pixels[i]);
    }
    return out;
}

// Writes the state to Path. A FIFO waits for its reader, to come and to read; Ctrl-C ends the
// wait with KeyboardInterrupt.
void Save(TPyWorld& World, py::object Path) {
    const std::string path = py::str(py::module_::import("os").attr("fspath")(Path));
    bool interrupted = false;
    // The state goes from the world to the file as it is written, the world held meanwhile; the
    // stop check takes the GIL only for its moment, which is safe because nobody waits for the
    // world's lock while holding the GIL.
    const std::string why = World.Locked([&] {
        return app::WriteStateFile(World.World, path, [&interrupted] {
            py::gil_scoped_acquire acquire;
            interrupted = PyErr_CheckSignals() != 0; // leaves its exception set
            return interrupted;
        });
    });
    if (interrupted)
        throw py::error_already_set();
    if (!why.empty())
        RaiseAs(PyExc_OSError, why);
}

// The picture as a PNG, for Jupyter and IPython to show; None for a world without pictures, which
// they then show as its text.
py::object ReprPng(TPyWorld& World) {
    const std::vector<uint32_t> pixels =
        World.Locked([&] { return app::WorldPixels(World.World); });
    if (pixels.empty())
        return py::none();
    std::string png;
    std::string why;
    {
        py::gil_scoped_release release;
        why = app::EncodePng(World.World.Grid().PanelWidth(), World.World.Grid().PanelHeight(),
                             pixels.data(), png);
    }
    if (!why.empty())
        throw std::runtime_error("_repr_png_: " + why);
    return py::bytes(png);
}

// The world's twin, made in memory: what a save and a load would give, without the state's text.
std::unique_ptr<TPyWorld> Copy(TPyWorld& World) {
    auto copy = std::make_unique<TPyWorld>();
    World.Locked([&] { copy->World = World.World.Clone(); });
    copy->Seed = World.Seed;
    copy->RandomizeSeed = World.RandomizeSeed;
    return copy;
}

py::object OptionalInt(const std::optional<uint32_t>& Value) {
    return Value ? py::object(py::int_(*Value)) : py::object(py::none());
}

std::string Repr(TPyWorld& World) {
    const TWorld& w = World.World;
    const int32_t steps = World.Locked([&] { return w.StepCount; });
    return "<ambrevil.World " + std::to_string(w.Grid().ColCount()) + " x " +
           std::to_string(w.Grid().RowCount()) + " cells of " +
           std::to_string(w.Grid().CellSize()) + " px, " + std::to_string(w.Agents().size()) +
           " agents, " + (w.SetupMode ? "setup mode" : "plain") + ", step " +
           std::to_string(steps) + ">";
}

const char* const kModuleDoc =
    "The compiled part of the package ambrevil (see help(ambrevil)): the class World.";

const char* const kWorldDoc =
    R"doc(A world: the grid of cells with their chemical, the agents, the generator.

Built as ambrevil-sim builds it, with the same ranges (and the same words when a value is
out of them: ValueError; a value of the wrong type: TypeError):

  width, height   the drawing panel in pixels, 1 .. 4040
  cell_size       the cell pitch in pixels, 2 .. 20 (the grid is width / cell_size cells wide)
  agents          the number of agents, 1 .. 1000000
  plain           no origins or resource block; every move marks
  knows_center    searching agents head for the centre (setup mode only)
  seed            the generator's state before the setup, 0 .. 4294967295
  randomize_seed  the value every reseed takes; None: one from the clock, kept in
                  w.randomize_seed so that the world can be built again
  pictures        keep the two drawing layers, so that picture() can show the world (they
                  cost time in every step)

The state hash after the same steps equals that of
ambrevil-sim --seed S --randomize-seed V [--plain] ... --steps N.

A world steps without the GIL, so that threads can step several worlds side by side. One
world takes one call at a time; while a call steps it, calls from other threads (chemical,
counts(), save(), paint() ...) come in between two steps, and so see the world as a whole
step left it. Worlds pickle and copy() into independent twins. In Jupyter a world with
pictures shows itself as its picture.)doc";

} // namespace
} // namespace ambrevil::python

PYBIND11_MODULE(_ambrevil, m) {
    using namespace ambrevil;
    using namespace ambrevil::python;
    // The docstrings carry the signatures, in the form Python reads for help() and inspect.
    py::options options;
    options.disable_function_signatures();

    m.doc() = kModuleDoc;
    m.attr("__version__") = AMBREVIL_VERSION;

    // The rules the keywords are checked by, as the settings table gives them, for anyone who
    // builds a front end of their own (a form, a sweep's grid) on the module.
    py::dict settings;
    for (const app::TSetting& setting : app::Settings()) {
        if ((setting.Uses & (app::kBuild | app::kStep | app::kSteps)) == 0)
            continue;
        py::dict rule;
        const bool ranged = setting.Type == app::ESettingType::WholeNumber ||
                            setting.Type == app::ESettingType::Decimal;
        rule["type"] = setting.Type == app::ESettingType::WholeNumber ? "int"
                       : setting.Type == app::ESettingType::Decimal   ? "decimal"
                       : setting.Type == app::ESettingType::Choice    ? "choice"
                                                                      : "flag";
        rule["min"] = ranged ? py::object(py::int_(setting.Range.Min)) : py::none();
        rule["max"] = ranged ? py::object(py::int_(setting.Range.Max)) : py::none();
        rule["accepts"] = app::Accepts(setting);
        rule["default"] = std::string(setting.Default);
        rule["help"] = std::string(setting.Help);
        settings[py::str(app::CalledAs(setting.Name, app::ENaming::Keyword))] =
            py::module_::import("types").attr("MappingProxyType")(rule);
    }
    m.attr("SETTINGS") = py::module_::import("types").attr("MappingProxyType")(settings);

    py::class_<TPyWorld> world(m, "World", kWorldDoc);
    world.attr("__module__") = "ambrevil";
    world.def(py::init(&BuildWorld), py::kw_only(), py::arg("width") = 404, py::arg("height") = 404,
              py::arg("cell_size") = 6, py::arg("agents") = 200, py::arg("plain") = false,
              py::arg("knows_center") = false, py::arg("seed") = 0,
              py::arg("randomize_seed") = py::none(), py::arg("pictures") = false,
              "__init__(self, /, *, width=404, height=404, cell_size=6, agents=200, plain=False, "
              "knows_center=False, seed=0, randomize_seed=None, pictures=False)\n--\n\n"
              "Builds a new world (see the class's help for the values).");

    world.def(
        "step",
        [](TPyWorld& w, py::object steps, py::object angle, py::object wiggle, py::object mark,
           py::object evaporation, py::object method, py::object record) {
            return RunSteps(w, steps, angle, wiggle, mark, evaporation, method,
                            Flag(record, "record"));
        },
        py::arg("steps") = 1, py::kw_only(), py::arg("angle") = 45, py::arg("wiggle") = 25,
        py::arg("mark") = 50, py::arg("evaporation") = 0.5, py::arg("method") = py::none(),
        py::arg("record") = false,
        "step(self, /, steps=1, *, angle=45, wiggle=25, mark=50, evaporation=0.5, method=None, "
        "record=False)\n--\n\n"
        "Runs `steps` steps (0 .. 2147483646) with the step values, as ambrevil-sim does:\n\n"
        "  angle        the angle threshold in degrees, 0 .. 180\n"
        "  wiggle       the wiggle threshold in degrees, 0 .. 180\n"
        "  mark         the mark strength, 0 .. 100\n"
        "  evaporation  the evaporation rate, 0 .. 1, read from its decimal text as the runner\n"
        "               reads --evaporation: a float stands for its shortest decimal (0.05 is\n"
        "               '0.05'); a str such as '0.05' is taken as written\n"
        "  method       'hill', 'roulette' or 'none'; None: as the setup chose (hill climbing\n"
        "               in setup mode, the roulette wheel in a plain world)\n"
        "  record       also return the counts after every step, as run() does\n\n"
        "The GIL is released while the world steps. Ctrl-C stops it between two steps: the\n"
        "world keeps the steps done and KeyboardInterrupt is raised.");

    world.def(
        "run",
        [](TPyWorld& w, py::object steps, py::object angle, py::object wiggle, py::object mark,
           py::object evaporation, py::object method) {
            return RunSteps(w, steps, angle, wiggle, mark, evaporation, method, true);
        },
        py::arg("steps") = 1000, py::kw_only(), py::arg("angle") = 45, py::arg("wiggle") = 25,
        py::arg("mark") = 50, py::arg("evaporation") = 0.5, py::arg("method") = py::none(),
        "run(self, /, steps=1000, *, angle=45, wiggle=25, mark=50, evaporation=0.5, "
        "method=None)\n--\n\n"
        "Runs `steps` steps as step() does and returns the counts after each one, the columns\n"
        "of ambrevil-sim's --csv as NumPy arrays (pandas.DataFrame(w.run(...)) makes a table):\n\n"
        "  step            steps completed\n"
        "  searching       agents looking for the resource\n"
        "  carrying        agents carrying it home\n"
        "  found_resource  agents that started carrying in that step\n"
        "  returned_home   agents that came home with it in that step\n"
        "  total_chemical  the sum of the chemical over all cells (int64)\n"
        "  dark_cells      cells whose chemical is above the display threshold 50 (int64)");

    world.def("counts", &Counts,
              "counts(self, /)\n--\n\n"
              "The counts of the world as it stands, as a dict: step, searching, carrying,\n"
              "total_chemical, dark_cells (as in run()'s series).");

    world.def(
        "hash", [](TPyWorld& w) { return HashText(w.Locked([&] { return WorldHash(w.World); })); },
        "hash(self, /)\n--\n\n"
        "The state hash (cells, agents, generator, step count) as 16 hex digits: the one\n"
        "ambrevil-sim prints for the same world.");

    world.def_property("chemical", &Chemical, &SetChemical,
                       "The chemical on every cell: a read-only int32 NumPy array of shape\n"
                       "(rows, columns), row 0 at the top. It is a copy of the world as a step\n"
                       "left it, even while another thread steps the world. Assigning an array\n"
                       "(w.chemical = a) does what set_chemical(a) does:\n\n"
                       "    c = w.chemical.copy(); c[10:20, 30:40] = 255; w.chemical = c");

    world.def("set_chemical", &SetChemical, py::arg("values"),
              "set_chemical(self, /, values)\n--\n\n"
              "Replaces the chemical of every cell with `values`, whole numbers from 0 to\n"
              "2147483647 of shape (rows, columns), copied. Cells show it from the next step\n"
              "on, as after painting. To flood a region:\n\n"
              "    c = w.chemical.copy(); c[10:20, 30:40] = 255; w.set_chemical(c)");

    world.def("paint", &Paint, py::arg("x"), py::arg("y"), py::arg("button") = "left",
              "paint(self, /, x, y, button='left')\n--\n\n"
              "Paints as the mouse does on the window's panel at pixel (x, y): 'left' floods the\n"
              "cell at (round(x / cell_size), round(y / cell_size)) with chemical 255 (shown at\n"
              "the next step), 'right' clears it to 1 and repaints it at once. A pixel off the\n"
              "panel paints nothing. x and y may also be equal-length sequences of pixels: a\n"
              "stroke, painted in order.");

    world.def_property_readonly(
        "agents", &Agents,
        "The agents as a dict of NumPy arrays (copies), one element per agent in creation\n"
        "order:\n\n"
        "  cell_x, cell_y      the cell it stands on (column, row)\n"
        "  home_x, home_y      its home origin\n"
        "  center_x, center_y  the world centre\n"
        "  pos_x, pos_y        its centre in pixels\n"
        "  heading             whole degrees, 0 toward increasing column, 90 toward increasing "
        "row\n"
        "  step_x, step_y      its next move, -1, 0 or 1 (int8)\n"
        "  searching           True while it looks for the resource, False while it carries it "
        "home\n"
        "  knows_center        whether it heads for the centre while searching\n"
        "  scent_sum           the chemical in its cone when it last sniffed");

    world.def("picture", &Picture,
              "picture(self, /)\n--\n\n"
              "What the window would show: the cells with the agents above them, as uint8 RGB of\n"
              "shape (height, width, 3). Only for a world built with pictures=True (or loaded\n"
              "from a state that keeps pictures); else ValueError.");

    world.def("save", &Save, py::arg("path"),
              "save(self, /, path)\n--\n\n"
              "Writes the state as ambrevil-sim --dump does (JSON, 'ambrevil-state/1'), complete\n"
              "or not at all. OSError when it cannot be written.");

    world.def_static(
        "load", [](py::object path) { return LoadWorld(path); }, py::arg("path"),
        "load(path)\n--\n\n"
        "The world of a state written by save() or ambrevil-sim --dump. It keeps pictures if\n"
        "the state holds them. ValueError naming the file and the field for a damaged or\n"
        "foreign state; OSError when the file cannot be read.");

    world.def("copy", &Copy,
              "copy(self, /)\n--\n\n"
              "An independent world in the same state (as save() and load() would give).");

    world.def_property_readonly(
        "step_count", [](TPyWorld& w) { return w.Locked([&] { return w.World.StepCount; }); },
        "Steps run since the setup.");
    world.def_property_readonly(
        "width", [](const TPyWorld& w) { return w.World.Grid().PanelWidth(); },
        "The panel's width in pixels.");
    world.def_property_readonly(
        "height", [](const TPyWorld& w) { return w.World.Grid().PanelHeight(); },
        "The panel's height in pixels.");
    world.def_property_readonly(
        "cell_size", [](const TPyWorld& w) { return w.World.Grid().CellSize(); },
        "The cell pitch in pixels.");
    world.def_property_readonly(
        "columns", [](const TPyWorld& w) { return w.World.Grid().ColCount(); }, "Cells per row.");
    world.def_property_readonly(
        "rows", [](const TPyWorld& w) { return w.World.Grid().RowCount(); }, "Cells per column.");
    world.def_property_readonly(
        "plain", [](const TPyWorld& w) { return !w.World.SetupMode; },
        "True for a world without origins and resource block.");
    world.def_property_readonly(
        "agent_count", [](const TPyWorld& w) { return w.World.Agents().size(); },
        "The number of agents.");
    world.def_property_readonly(
        "pictures", [](const TPyWorld& w) { return w.World.CellLayer() != nullptr; },
        "Whether the world keeps its drawing layers (picture() works).");
    world.def_property_readonly(
        "seed", [](const TPyWorld& w) { return OptionalInt(w.Seed); },
        "The generator's state before the setup; None for a loaded world.");
    world.def_property_readonly(
        "randomize_seed", [](const TPyWorld& w) { return OptionalInt(w.RandomizeSeed); },
        "The value every reseed of the setup took (from the clock if none was given); None for\n"
        "a loaded world.");
    world.def_property_readonly(
        "origins",
        [](const TPyWorld& w) {
            py::array_t<int32_t> out({py::ssize_t{kOriginCount}, py::ssize_t{2}});
            for (int32_t i = 0; i < kOriginCount; ++i) {
                out.mutable_at(i, 0) = w.World.Origins[static_cast<std::size_t>(i)].Column;
                out.mutable_at(i, 1) = w.World.Origins[static_cast<std::size_t>(i)].Row;
            }
            return out;
        },
        "The ten origins the setup drew, as (column, row) rows of an int32 array.");

    world.def("__repr__", &Repr,
              "__repr__(self, /)\n--\n\n"
              "A line of text: the grid, the agents, the mode and the step count.");
    world.def("_repr_png_", &ReprPng,
              "_repr_png_(self, /)\n--\n\n"
              "The picture (see picture()) as PNG bytes, which Jupyter and IPython show for a\n"
              "world with pictures; None for a world without them, shown as its text.");
    world.def(py::pickle(
        [](TPyWorld& w) {
            const std::string json = w.Locked([&] { return app::StateJson(w.World); });
            return py::make_tuple(py::bytes(json), OptionalInt(w.Seed),
                                  OptionalInt(w.RandomizeSeed));
        },
        [](const py::tuple& state) {
            if (state.size() != 3)
                throw py::value_error("World: not a pickled world");
            auto w = WorldFromState(state[0].cast<std::string>(), "World: ");
            if (!state[1].is_none())
                w->Seed = state[1].cast<uint32_t>();
            if (!state[2].is_none())
                w->RandomizeSeed = state[2].cast<uint32_t>();
            return w;
        }));
}
