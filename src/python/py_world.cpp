// SPDX-License-Identifier: MIT
#include "python/py_world.h"

#include "app/io/png_stream.h"
#include "app/memory_estimate.h"
#include "app/png_picture.h"
#include "app/run.h"
#include "app/settings.h"
#include "app/state/state_file.h"
#include "app/state/state_read.h"
#include "app/state/state_write.h"
#include "app/state/step_record.h"
#include "python/arguments.h"
#include "simulation/painting.h"
#include "simulation/setup.h"
#include "simulation/step.h"
#include "simulation/world_hash.h"

#include <chrono>
#include <cstring>
#include <stdexcept>
#include <utility>
#include <vector>

namespace py = pybind11;

namespace ambrevil::python {
namespace {

// A message of the core's as Python text. It may quote a file's name or a state's bytes that
// are not UTF-8: those show as \xNN.
py::str MessageText(const std::string& Message) {
    // A strict decoding would raise an error of its own and hide the message. Here a byte 0xFF
    // becomes the four characters \xff. The call returns a new reference, which reinterpret_steal
    // takes over without counting it again.
    return py::reinterpret_steal<py::str>(PyUnicode_DecodeUTF8(
        Message.data(), static_cast<py::ssize_t>(Message.size()), "backslashreplace"));
}

// Needs the GIL. py::value_error and its like carry plain bytes that must be UTF-8 when they reach
// Python, so messages that may quote names or file contents go through here.
[[noreturn]] void RaiseAs(PyObject* Type, const std::string& Message) {
    PyErr_SetObject(Type, MessageText(Message).ptr());
    throw py::error_already_set();
}

template <typename T> py::array_t<T> ArrayOf(const std::vector<T>& Values) {
    py::array_t<T> out(static_cast<py::ssize_t>(Values.size()));
    // The data() of an empty vector may be null, which memcpy must not be given even for zero
    // bytes.
    if (!Values.empty())
        std::memcpy(out.mutable_data(), Values.data(), Values.size() * sizeof(T));
    return out;
}

// The world a state text holds; ValueError naming Where when it holds none.
std::unique_ptr<TPyWorld> WorldFromState(const std::string& Json, const std::string& Where) {
    auto world = std::make_unique<TPyWorld>();
    std::string why;
    {
        py::gil_scoped_release release;
        why = app::LoadStateJson(Json, world->World, app::StateLimitsOfThisMachine(), &world->Step);
    }
    if (!why.empty())
        RaiseAs(PyExc_ValueError, Where + why);
    return world;
}

} // namespace

py::dict SeriesOf(const std::vector<app::TStepRecord>& Records) {
    // Takes a pointer to a field and gives the column, its NumPy type following the field's C++
    // type. Records[0] stands only inside decltype and is not evaluated, so an empty list is fine
    // and gives arrays of length 0.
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
                                     py::object Pictures, py::object Angle, py::object Wiggle,
                                     py::object Mark, py::object Evaporation, py::object Method) {
    app::TRunOptions options;
    options.Setup.PanelWidth = static_cast<int32_t>(WholeNumber(Width, "width"));
    options.Setup.PanelHeight = static_cast<int32_t>(WholeNumber(Height, "height"));
    options.Setup.CellSize = static_cast<int32_t>(WholeNumber(CellSize, "cell_size"));
    options.Setup.NumberOfAgents = static_cast<int32_t>(WholeNumber(Agents, "agents"));
    options.Setup.SetupMode = !Flag(Plain, "plain");
    options.Setup.KnowsCenter = Flag(KnowsCenter, "knows_center");
    const auto seed = static_cast<uint32_t>(WholeNumber(Seed, "seed"));
    std::optional<uint32_t> randomizeSeed = RandomizeSeed(RandomizeSeedValue);
    const bool pictures = Flag(Pictures, "pictures");
    app::TStepValues stepValues;
    stepValues.SniffMethod = SniffMethodAfterSetup(options.Setup.SetupMode);
    StepKeywords(Angle, Wiggle, Mark, Evaporation, Method).ApplyTo(stepValues);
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
    world->Step = stepValues;
    world->Seed = seed;
    world->RandomizeSeed = randomizeSeed;
    py::gil_scoped_release release;
    app::BuildSeededWorld(world->World, options.Setup, seed, *randomizeSeed, pictures);
    return world;
}

std::unique_ptr<TPyWorld> LoadWorld(py::object Path) {
    const std::string path = FileName(Path, "path");
    auto world = std::make_unique<TPyWorld>();
    std::string why;
    int error = 0;
    bool interrupted = false;
    {
        py::gil_scoped_release release;
        why = app::LoadStateFile(
            path, world->World, app::StateLimitsOfThisMachine(), &error,
            [&interrupted] { return interrupted = SignalHandlerRaised(); }, &world->Step);
    }
    if (interrupted)
        throw py::error_already_set();
    if (!why.empty()) {
        // OSError(errno, ...) becomes FileNotFoundError, PermissionError and the like; its
        // filename is the name as given, as for open().
        if (error != 0) {
            const py::object named = py::module_::import("os").attr("fspath")(Path);
            PyErr_SetObject(PyExc_OSError, py::make_tuple(error, MessageText(why), named).ptr());
            throw py::error_already_set();
        }
        RaiseAs(PyExc_ValueError, why);
    }
    return world;
}

namespace {

// The columns of a series as run() returns them, each made to its full length before the first
// step (so that no step waits for memory, and a run that cannot have it changes nothing) and
// handed to NumPy as they are.
class TSeriesColumns {
public:
    void Reserve(std::size_t Rows) {
        for (std::vector<int32_t>* column : {&Step, &Searching, &Carrying, &Found, &Returned})
            column->reserve(Rows);
        Total.reserve(Rows);
        Dark.reserve(Rows);
    }
    void Add(const app::TStepRecord& Row) {
        Step.push_back(Row.Step);
        Searching.push_back(Row.Searching);
        Carrying.push_back(Row.Carrying);
        Found.push_back(Row.FoundResource);
        Returned.push_back(Row.ReturnedHome);
        Total.push_back(Row.TotalChemical);
        Dark.push_back(Row.DarkCells);
    }
    py::dict Hand() {
        py::dict out;
        out["step"] = Handed(Step);
        out["searching"] = Handed(Searching);
        out["carrying"] = Handed(Carrying);
        out["found_resource"] = Handed(Found);
        out["returned_home"] = Handed(Returned);
        out["total_chemical"] = Handed(Total);
        out["dark_cells"] = Handed(Dark);
        return out;
    }

private:
    // An array over the column's own memory, which the array keeps.
    template <typename T> static py::array_t<T> Handed(std::vector<T>& Column) {
        auto owned = std::make_unique<std::vector<T>>(std::move(Column));
        const py::capsule keeper(owned.get(),
                                 [](void* Values) { delete static_cast<std::vector<T>*>(Values); });
        std::vector<T>& values = *owned.release();
        return py::array_t<T>(static_cast<py::ssize_t>(values.size()), values.data(), keeper);
    }

    std::vector<int32_t> Step, Searching, Carrying, Found, Returned;
    std::vector<int64_t> Total, Dark;
};

// The rows a series thinned to every Every-th step keeps of Steps steps after step From.
int64_t KeptRows(int32_t From, int32_t Steps, int32_t Every) {
    if (Steps == 0 || Every <= 1)
        return Steps;
    const int64_t last = int64_t{From} + Steps;
    return last / Every - From / Every + (last % Every != 0 ? 1 : 0);
}

} // namespace

py::object RunSteps(TPyWorld& World, py::object Steps, py::object Angle, py::object Wiggle,
                    py::object Mark, py::object Evaporation, py::object Method, bool Record,
                    py::object RecordEvery) {
    const auto steps = static_cast<int32_t>(WholeNumber(Steps, "steps"));
    const int32_t every =
        RecordEvery.is_none()
            ? 1
            : static_cast<int32_t>(WholeNumberAs(RecordEvery, "csv-every", "record_every"));
    // Kept by the world once the steps can run.
    const TStepKeywords given = StepKeywords(Angle, Wiggle, Mark, Evaporation, Method);
    // A series the machine cannot hold is refused before the world is touched, as the runner
    // refuses a world too large.
    if (Record)
        if (const std::string why = app::CheckSeriesMemory(
                std::min<int64_t>(steps, int64_t{steps} / every + 2), app::MachineMemoryBytes());
            !why.empty())
            throw py::value_error(
                "steps: " + why + "; keep every K-th row with " +
                (RecordEvery.is_none() ? "run(steps, record_every=K)" : "a larger record_every") +
                ", or run fewer steps at a time");

    TSeriesColumns columns;
    bool interrupted = false;
    bool tooMany = false;
    std::string outOfMemory;
    World.Lock.With(EWorldUse::Step, [&](TWorldLock::THold& Hold) {
        // The step count is a 32-bit number, and a state holds at most this many.
        if (steps > kMaxStepCount - World.World.StepCount) {
            tooMany = true;
            return;
        }
        const int32_t threads =
            app::StepThreads(World.Threads, static_cast<int64_t>(World.World.AgentCount()),
                             static_cast<int64_t>(World.World.Grid().CellCount()));
        if (threads < 2)
            World.Team.reset();
        else if (World.Team == nullptr || World.Team->Size() != threads)
            World.Team = std::make_unique<TThreadTeam>(threads);
        TStepper stepper(World.World, World.Team.get());
        // The series counts the agents by the steps' events: between two steps that keep them,
        // a step on several threads holds them.
        app::TSeriesRecorder recorder(World.World);
        // All the memory the steps need, before the first: out of it, the world stays as it was.
        try {
            stepper.Reserve();
            if (Record)
                columns.Reserve(
                    static_cast<std::size_t>(KeptRows(World.World.StepCount, steps, every)));
        } catch (const std::bad_alloc&) {
            outOfMemory = Record ? " (its series: about " +
                                       app::Gibibytes(app::SeriesBytes(
                                           KeptRows(World.World.StepCount, steps, every))) +
                                       ")"
                                 : " (the pictures' bookkeeping)";
            return;
        }
        given.ApplyTo(World.Step);
        const StepParameters parameters = app::StepParametersOf(World.Step);
        using TClock = std::chrono::steady_clock;
        constexpr auto kSignalsEvery = std::chrono::milliseconds(100);
        auto lookAt = TClock::now() + kSignalsEvery;
        for (int32_t i = 0; i < steps; ++i) {
            // What the agents sensed and the pictures are kept for whoever may observe the world
            // after a step: the caller after the last, the calls let in between steps, Ctrl-C's
            // exception. Calls that come to wait during a step that does not keep them are let in
            // after the next, which does.
            const bool look = TClock::now() >= lookAt;
            const bool observed = look || i + 1 == steps || Hold.CallsWaiting();
            const TStepEvents events =
                stepper.Step(parameters, observed ? ESensing::Keep : ESensing::Discard,
                             observed ? EPictures::Paint : EPictures::Later);
            if (Record && app::KeepsRow(World.World.StepCount, i + 1 == steps, every))
                columns.Add(recorder.Record(World.World, events));
            else
                recorder.Skip(events);
            if (look) {
                if (Hold.CheckSignals()) {
                    interrupted = true;
                    return;
                }
                lookAt = TClock::now() + kSignalsEvery;
            } else if (observed) {
                Hold.LetWaitingCallsIn();
            }
        }
    });
    if (interrupted)
        throw py::error_already_set();
    if (tooMany)
        throw py::value_error("steps: the world has run " + std::to_string(World.World.StepCount) +
                              " steps; " + std::to_string(steps) + " more would pass " +
                              std::to_string(kMaxStepCount) + " in all");
    if (!outOfMemory.empty())
        RaiseAs(PyExc_MemoryError, "steps: the memory for the run" + outOfMemory +
                                       " cannot be had now; the world is as it was");
    if (!Record)
        return py::none();
    return columns.Hand();
}

void SetThreads(TPyWorld& World, py::object Threads) {
    const int32_t threads =
        Threads.is_none() ? 0 : static_cast<int32_t>(WholeNumber(Threads, "threads"));
    World.Lock.With(EWorldUse::Change, [&] { World.Threads = threads; });
}

py::dict Counts(TPyWorld& World) {
    // The empty braces stand for a step without events; the two fields that depend on them are not
    // passed on.
    const app::TStepRecord r =
        World.Lock.With(EWorldUse::Read, [&] { return app::RecordStep(World.World, {}); });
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
    // Only plain copies are made under the lock, and the NumPy arrays are built afterwards. A
    // stepping thread is held up briefly, and all fields come from the same step.
    World.Lock.With(EWorldUse::Read, [&] {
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
    // The bytes 0 and 1 are turned into a NumPy bool array, so that it can serve as a mask:
    // w.agents["cell_x"][w.agents["searching"]].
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

py::array Chemical(TPyWorld& World) {
    const TGrid& grid = World.World.Grid();
    const auto columns = static_cast<py::ssize_t>(grid.ColCount());
    const auto rows = static_cast<py::ssize_t>(grid.RowCount());
    // The array is allocated and its pointer taken before the lock, which leaves a single memcpy
    // inside. The copy relies on the grid keeping its cells in one block, row after row.
    py::array_t<int32_t> out({rows, columns});
    int32_t* to = out.mutable_data();
    World.Lock.With(EWorldUse::Read, [&] {
        std::memcpy(to, grid.Chemical(),
                    static_cast<std::size_t>(rows * columns) * sizeof(int32_t));
    });
    // Has to come last: mutable_data() throws for an array that is not writable.
    out.attr("setflags")(py::arg("write") = false);
    return out;
}

void SetChemical(TPyWorld& World, py::object Values) {
    py::module_ numpy = py::module_::import("numpy");
    // Lists of lists are accepted as well. An array is passed through without a copy, so values
    // may still be the caller's own memory until the copy further down.
    const py::array array = numpy.attr("asarray")(Values);
    const std::string kind = py::str(array.dtype().attr("kind")).cast<std::string>();
    const auto rows = static_cast<py::ssize_t>(World.World.Grid().RowCount());
    const auto columns = static_cast<py::ssize_t>(World.World.Grid().ColCount());
    const std::string shape = "(" + std::to_string(rows) + ", " + std::to_string(columns) + ")";
    // Floats and bools are refused and not converted, even when all their values are whole: 1.0 is
    // an error here.
    if (kind != "i" && kind != "u")
        throw py::type_error("chemical: expected whole numbers (an integer array of shape " +
                             shape + "), got dtype " + py::str(array.dtype()).cast<std::string>() +
                             " (convert it with .astype(numpy.int32))");
    // Also keeps empty arrays from min() below, which raises an error of its own for them.
    if (array.ndim() != 2 || array.shape(0) != rows || array.shape(1) != columns)
        throw py::value_error("chemical: expected shape " + shape + " (rows, columns), got " +
                              py::str(py::tuple(array.attr("shape"))).cast<std::string>());
    // Taken in the array's own type, before the conversion to int32: a uint32 value of 4294967295
    // would turn into -1 there, and the message would name a number the caller never gave.
    const py::object low = array.attr("min")();
    const py::object high = array.attr("max")();
    if (low < py::int_(0) || high > py::int_(kChemicalMax)) {
        // When both ends are out of range, the low one is reported. argmax finds the first cell
        // that equals it, counted row by row: place 25 in a grid of 10 columns is row 2, column 5.
        const py::object bad = low < py::int_(0) ? low : high;
        const py::tuple at = numpy.attr("unravel_index")(
            numpy.attr("argmax")(numpy.attr("equal")(array, bad)), array.attr("shape"));
        throw py::value_error(
            "chemical: expected whole numbers from 0 to " + std::to_string(kChemicalMax) +
            ", got " + py::str(bad).cast<std::string>() + " at row " +
            py::str(at[0]).cast<std::string>() + ", column " + py::str(at[1]).cast<std::string>());
    }
    // Brings slices, transposed arrays and other integer types into one block of int32 in row
    // order, as the grid's memcpy needs it. The range check above guarantees that no value
    // changes.
    const py::array_t<int32_t, py::array::c_style> values =
        numpy.attr("ascontiguousarray")(array, py::arg("dtype") = "int32");
    // An array that already fits comes back from ascontiguousarray as the caller's own. The copy
    // is made before the wait for the lock, during which another Python thread could write to that
    // array.
    std::vector<int32_t> copy(values.data(), values.data() + values.size());
    World.Lock.With(EWorldUse::Change, [&] {
        std::memcpy(World.World.Grid().Chemical(), copy.data(), copy.size() * sizeof(int32_t));
    });
}

void Paint(TPyWorld& World, py::object X, py::object Y, py::object Button) {
    const std::vector<int64_t> xs = Coordinates(X, "x");
    const std::vector<int64_t> ys = Coordinates(Y, "y");
    if (xs.size() != ys.size())
        throw py::value_error("x, y: expected as many x as y, got " + std::to_string(xs.size()) +
                              " and " + std::to_string(ys.size()));
    const bool left = LeftButton(Button);
    // The whole stroke is painted in one hold of the lock, so no step falls between its points.
    World.Lock.With(EWorldUse::Change, [&] {
        TWorld& w = World.World;
        for (std::size_t i = 0; i < xs.size(); ++i) {
            // Off the panel, as the core has it, nothing is painted.
            if (xs[i] < 0 || ys[i] < 0 || xs[i] >= w.Grid().PanelWidth() ||
                ys[i] >= w.Grid().PanelHeight())
                continue;
            // The test above is made in 64 bits, before the narrowing: x = 4294967297 would
            // otherwise become 1 and paint. On a panel 404 wide, 403 is the last column that
            // paints. Exactly one of the two button flags is true.
            PaintCell(w, static_cast<int32_t>(xs[i]), static_cast<int32_t>(ys[i]), left, !left);
        }
    });
}

py::array Picture(TPyWorld& World) {
    // The pixels are copied out under the lock and converted after it. An empty result is the sign
    // of a world without drawing layers.
    std::vector<uint32_t> pixels =
        World.Lock.With(EWorldUse::Read, [&] { return app::WorldPixels(World.World); });
    if (pixels.empty())
        throw py::value_error("picture: this world keeps no pictures; build it with "
                              "World(..., pictures=True), or load a state saved from such a world");
    const auto height = static_cast<py::ssize_t>(World.World.Grid().PanelHeight());
    const auto width = static_cast<py::ssize_t>(World.World.Grid().PanelWidth());
    // Three bytes per pixel, so 404 x 404 needs 489648. The largest panel, 4040 x 4040, has
    // 16321600 pixels, which still fits the int32 count passed below.
    py::array_t<uint8_t> out({height, width, py::ssize_t{3}});
    app::PixelsToRgb(pixels.data(), static_cast<int32_t>(pixels.size()), out.mutable_data());
    return out;
}

void Save(TPyWorld& World, py::object Path) {
    const std::string path = FileName(Path, "path");
    bool interrupted = false;
    // The state goes from the world to the file as it is written. Between two blocks of the text,
    // and while a FIFO waits, the world is let go for the signal handlers and the waiting reads;
    // nothing changes it until the save ends.
    const std::string why = World.Lock.With(EWorldUse::Save, [&](TWorldLock::THold& Hold) {
        return app::WriteStateFile(
            World.World, path, [&] { return interrupted = Hold.CheckSignals(); }, &World.Step);
    });
    if (interrupted)
        throw py::error_already_set();
    if (!why.empty())
        RaiseAs(PyExc_OSError, why);
}

py::object ReprPng(TPyWorld& World) {
    const std::vector<uint32_t> pixels =
        World.Lock.With(EWorldUse::Read, [&] { return app::WorldPixels(World.World); });
    // None and not an error as in Picture: notebooks call this method unasked, and then show the
    // text form.
    if (pixels.empty())
        return py::none();
    const int32_t width = World.World.Grid().PanelWidth();
    std::string png;
    std::string why;
    {
        // The encoder works on the copied pixels, so neither the GIL nor the world's lock is held
        // and other threads can go on stepping this world.
        py::gil_scoped_release release;
        why = app::StreamPng(
            width, World.World.Grid().PanelHeight(),
            [&](int32_t Row, uint8_t* Rgb) {
                // Row is widened before the multiplication. In a picture 404 wide, row 2 starts at
                // pixel 808.
                app::PixelsToRgb(pixels.data() + static_cast<std::size_t>(Row) * width, width, Rgb);
            },
            [&](const char* Data, std::size_t Size) { png.append(Data, Size); });
    }
    if (!why.empty())
        throw std::runtime_error("_repr_png_: " + why);
    return py::bytes(png);
}

std::unique_ptr<TPyWorld> Copy(TPyWorld& World) {
    auto copy = std::make_unique<TPyWorld>();
    World.Lock.With(EWorldUse::Read, [&] {
        copy->World = World.World.Clone();
        copy->Step = World.Step;
    });
    copy->Seed = World.Seed;
    copy->RandomizeSeed = World.RandomizeSeed;
    copy->Threads = World.Threads;
    return copy;
}

py::object StepValue(TPyWorld& World, EStepValue Which) {
    const app::TStepValues values = World.Lock.With(EWorldUse::Read, [&] { return World.Step; });
    switch (Which) {
    case EStepValue::Angle:
        return py::int_(values.AngleThreshold);
    case EStepValue::Wiggle:
        return py::int_(values.WiggleThreshold);
    case EStepValue::Mark:
        return py::int_(values.MarkStrength);
    case EStepValue::Evaporation:
        // As Python reads the text, whatever the locale.
        return py::float_(py::str(values.EvaporationRate));
    case EStepValue::Method:
        break;
    }
    return py::str(std::string(app::SniffMethodName(values.SniffMethod)));
}

void SetStepValue(TPyWorld& World, EStepValue Which, py::object Value) {
    // None for the method is the one the setup chose, as World(method=None) takes it; for the
    // others it is no value, refused by their rule as a str is.
    if (Value.is_none()) {
        if (Which == EStepValue::Method)
            Value = py::str(
                std::string(app::SniffMethodName(SniffMethodAfterSetup(World.World.SetupMode))));
        else if (Which == EStepValue::Evaporation)
            EvaporationRate(Value);
        else
            WholeNumber(Value, Which == EStepValue::Angle    ? "angle"
                               : Which == EStepValue::Wiggle ? "wiggle"
                                                             : "mark");
    }
    const py::object none = py::none();
    const auto given = [&](EStepValue Field) -> py::handle {
        return Field == Which ? Value : none;
    };
    const TStepKeywords keywords =
        StepKeywords(given(EStepValue::Angle), given(EStepValue::Wiggle), given(EStepValue::Mark),
                     given(EStepValue::Evaporation), given(EStepValue::Method));
    World.Lock.With(EWorldUse::Change, [&] { keywords.ApplyTo(World.Step); });
}

py::object OptionalInt(const std::optional<uint32_t>& Value) {
    // Tests whether there is a value and not whether it is zero, so seed 0 comes back as 0. Both
    // branches are spelled as py::object because the conditional needs one common type.
    return Value ? py::object(py::int_(*Value)) : py::object(py::none());
}

std::string Hash(TPyWorld& World) {
    // The hash covers cells, agents and generator together, so it must be taken in one hold; only
    // the formatting happens outside.
    return HashText(World.Lock.With(EWorldUse::Read, [&] { return WorldHash(World.World); }));
}

int32_t StepCount(TPyWorld& World) {
    return World.Lock.With(EWorldUse::Read, [&] { return World.World.StepCount; });
}

py::array_t<int32_t> Origins(const TPyWorld& World) {
    py::array_t<int32_t> out({py::ssize_t{kOriginCount}, py::ssize_t{2}});
    for (int32_t i = 0; i < kOriginCount; ++i) {
        // Column first, the reverse of the chemical array's order: an origin (c, r) lies on
        // chemical[r, c].
        out.mutable_at(i, 0) = World.World.Origins[static_cast<std::size_t>(i)].Column;
        out.mutable_at(i, 1) = World.World.Origins[static_cast<std::size_t>(i)].Row;
    }
    return out;
}

py::tuple PickledState(TPyWorld& World) {
    const std::string json =
        World.Lock.With(EWorldUse::Read, [&] { return app::StateJson(World.World, &World.Step); });
    return py::make_tuple(py::bytes(json), OptionalInt(World.Seed),
                          OptionalInt(World.RandomizeSeed));
}

std::unique_ptr<TPyWorld> Unpickled(const py::object& State) {
    const char* const called = "World.__setstate__(): ";
    if (!py::isinstance<py::tuple>(State) || py::len(State) != 3)
        throw py::type_error(std::string(called) +
                             "expected the tuple (state, seed, randomize_seed) that "
                             "__getstate__ gives, got " +
                             py::repr(State).cast<std::string>().substr(0, 80));
    const py::tuple state = py::reinterpret_borrow<py::tuple>(State);
    if (!PyBytes_Check(state[0].ptr()))
        throw py::type_error(std::string(called) + "the state must be bytes, got " +
                             Py_TYPE(state[0].ptr())->tp_name);
    // The seeds first: nothing is read from a state whose seeds are refused.
    const auto seedOf = [](py::handle Value, const char* Keyword) -> std::optional<uint32_t> {
        if (Value.is_none())
            return std::nullopt;
        return static_cast<uint32_t>(WholeNumber(Value, Keyword));
    };
    const std::optional<uint32_t> seed = seedOf(state[1], "seed");
    const std::optional<uint32_t> randomizeSeed = seedOf(state[2], "randomize_seed");
    auto world = WorldFromState(state[0].cast<std::string>(), called);
    world->Seed = seed;
    world->RandomizeSeed = randomizeSeed;
    return world;
}

std::string Repr(TPyWorld& World) {
    const TWorld& w = World.World;
    const auto [steps, values] = World.Lock.With(EWorldUse::Read, [&] {
        return std::pair{w.StepCount, World.Step};
    });
    return "<ambrevil.World " + std::to_string(w.Grid().ColCount()) + " x " +
           std::to_string(w.Grid().RowCount()) + " cells of " +
           std::to_string(w.Grid().CellSize()) + " px, " + std::to_string(w.Agents().size()) +
           " agents, " + (w.SetupMode ? "setup mode" : "plain") + ", step " +
           std::to_string(steps) + "; angle " + std::to_string(values.AngleThreshold) +
           ", wiggle " + std::to_string(values.WiggleThreshold) + ", mark " +
           std::to_string(values.MarkStrength) + ", evaporation " + values.EvaporationRate +
           ", method " + std::string(app::SniffMethodName(values.SniffMethod)) + ">";
}

} // namespace ambrevil::python
