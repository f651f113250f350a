// SPDX-License-Identifier: MIT
#include "python/py_sweep.h"

#include "app/memory_estimate.h"
#include "app/run.h"
#include "app/settings.h"
#include "app/state/step_record.h"
#include "app/sweep.h"
#include "python/arguments.h"
#include "python/py_world.h"
#include "simulation/setup.h"

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace py = pybind11;

namespace ambrevil::python {
namespace {

// Turns Python arguments into the options of a sweep, hands them to a TSweepJob that plans and
// records it, and runs single worlds with the GIL released. ReadSweep is the common way in: the
// constructor of TPySweep and SweepWorld both use it, so they read the same arguments alike. The
// constructor plans the job and takes its record before other methods can use it. Both ways of
// running a world end in RunWorldOf, whose tuple of figures is what Add reads back by position.
std::string Keyword(std::string_view Name) {
    return app::CalledAs(Name, app::ENaming::Keyword);
}

// The settings a sweep may vary, by their keywords: "width, height, ...".
std::string SweepableKeywords() {
    std::string names;
    for (const app::TSetting& setting : app::Settings())
        if (app::Sweepable(setting))
            names += (names.empty() ? "" : ", ") + Keyword(setting.Name);
    return names;
}

// The values Value gives Setting, as the runner's lists read them: a str is the runner's text
// of a list; any other iterable holds one value or range per item; anything else is one value.
std::vector<std::string> ReadValues(const app::TSetting& Setting, py::handle Value) {
    // The prefix of the error messages, for example values['mark'].
    const std::string called = "values['" + Keyword(Setting.Name) + "']";
    const bool flag = Setting.Type == app::ESettingType::Flag;
    std::vector<std::string> values;
    // ReadSweepValues returns an empty string when all is well and otherwise the words of refusal.
    // The values are appended, since one text may be a range that gives several, and a sequence
    // calls this once for each item.
    const auto read = [&](const std::string& At, const std::string& Text) {
        std::vector<std::string> part;
        if (const std::string why = app::ReadSweepValues(Setting, At, Text, part); !why.empty())
            throw py::value_error(why);
        values.insert(values.end(), part.begin(), part.end());
    };
    // A str has to be tested before the general case: it is itself iterable, and "10,20" would be
    // read character by character.
    if (PyUnicode_Check(Value.ptr())) {
        read(called, Value.cast<std::string>());
    } else if (PyBytes_Check(Value.ptr()) || PyDict_Check(Value.ptr()) || Value.is_none()) {
        // Bytes and dicts are iterable too, but would give byte numbers and keys, so they are
        // refused here with the type named.
        throw py::type_error(called + ": expected a value or a sequence of values, got " +
                             std::string(Py_TYPE(Value.ptr())->tp_name));
    } else if (!py::isinstance<py::iterable>(Value)) {
        read(called, SweepItemText(Value, called, flag));
    } else {
        // Counts the items so that an error points at the one at fault: the second item of mark is
        // values['mark'][1].
        std::size_t place = 0;
        for (const py::handle item : Value) {
            const std::string at = called + "[" + std::to_string(place++) + "]";
            read(at, SweepItemText(item, at, flag));
        }
    }
    // Catches an empty list or an iterator already used up. Later code takes values.front(), which
    // needs at least one value.
    if (values.empty())
        throw py::value_error(called + ": no values; give at least one");
    return values;
}

// The sweep's options as the runner's parser leaves them: every setting's first value applied,
// the lists in the table's order.
app::TRunOptions ReadSweep(py::handle Values, py::handle Steps, py::handle Runs,
                           py::handle RandomizeSeed, py::handle RecordEvery) {
    app::TRunOptions o;
    // WholeNumber has checked the setting's range, so narrowing the 64-bit result loses nothing.
    o.Steps = static_cast<int32_t>(WholeNumber(Steps, "steps"));
    o.Runs = static_cast<int32_t>(WholeNumber(Runs, "runs"));
    // Always set from here on, which RunWorldOf relies on when it dereferences the optional.
    o.RandomizeSeed = static_cast<uint32_t>(WholeNumber(RandomizeSeed, "randomize_seed"));
    if (!RecordEvery.is_none())
        o.CsvEvery = static_cast<int32_t>(WholeNumberAs(RecordEvery, "csv-every", "record_every"));
    if (PyUnicode_Check(Values.ptr()) || !py::hasattr(Values, "items"))
        throw py::type_error("values: expected a mapping from settings to their values, got " +
                             std::string(Py_TYPE(Values.ptr())->tp_name));
    const std::span<const app::TSetting> table = app::Settings();
    for (const py::handle pair : Values.attr("items")()) {
        // The conversion to a tuple also accepts pairs given as another kind of sequence, such as
        // a list.
        const py::tuple item = py::reinterpret_borrow<py::object>(pair);
        if (!PyUnicode_Check(item[0].ptr()))
            throw py::type_error("values: a setting's name is a str, got " +
                                 py::repr(item[0]).cast<std::string>());
        const std::string name = item[0].cast<std::string>();
        const app::TSetting* setting = app::FindSetting(name);
        if (setting == nullptr || !app::Sweepable(*setting))
            throw py::value_error("values: '" + name + "' is no setting a sweep varies; expected " +
                                  SweepableKeywords());
        const auto place = [&table](std::string_view Name) {
            return app::FindSetting(Name, table) - table.data();
        };
        // Finds the place that keeps o.Sweep sorted by the table, whatever the mapping's order.
        // With settings at places 2 and 7 present, one at place 5 stops at 7 and goes in before
        // it. Nothing may alter o.Sweep between this search and the insert below, or the iterator
        // could be left dangling.
        auto at = o.Sweep.begin();
        while (at != o.Sweep.end() && place(at->Name) < place(setting->Name))
            ++at;
        // A setting already present is found exactly where the search stops, so one comparison is
        // enough. A mapping of another class than dict may well give a name twice.
        if (at != o.Sweep.end() && at->Name == setting->Name)
            throw py::value_error("values: '" + Keyword(setting->Name) + "' is given twice");
        std::vector<std::string> values = ReadValues(*setting, item[1]);
        app::TSettingValue first;
        // A flag's values are the texts on and off here, so the first is compared directly; other
        // types are read from their text by the table's rule.
        if (setting->Type == app::ESettingType::Flag)
            first.Integer = values.front() == "on" ? 1 : 0;
        else
            app::ReadSetting(*setting, setting->Name, values.front(), first);
        app::ApplySetting(o, *setting, first);
        o.Sweep.insert(at, {std::string(setting->Name), std::move(values)});
    }
    // Has to wait until the loop is done: the default method depends on SetupMode, which a setting
    // in the mapping may have changed.
    if (!o.MethodGiven)
        o.Step.SniffMethod = SniffMethodAfterSetup(o.Setup.SetupMode);

    const int64_t worlds = app::SweepWorlds(o);
    const int64_t most = app::MostWorlds();
    // INT64_MAX stands for a product too large to count, so the message says "too many" in place
    // of that number.
    if (worlds > most)
        throw py::value_error(
            "values, runs: the sweep has " +
            (worlds == INT64_MAX ? std::string("too many") : std::to_string(worlds)) +
            " worlds; it may have at most " + std::to_string(most) + "; give fewer values");
    return o;
}

// A grid that cannot be built, in the module's words.
const char* const kGridNames = "values: width, height, cell_size: ";

// Sets Python's error first and then throws error_already_set, which picks it up. The GIL must be
// held.
[[noreturn]] void RaiseOSError(const std::string& Why) {
    PyErr_SetString(PyExc_OSError, Why.c_str());
    throw py::error_already_set();
}

} // namespace

TPySweep::TPySweep(py::object Values, py::object Steps, py::object Runs, py::object RandomizeSeed,
                   py::object RecordEvery, py::object Jobs, py::object Summary, py::object Continue,
                   py::object Local, py::object Threads)
    : Job(std::make_unique<app::TSweepJob>()) {
    app::TJobRequest request;
    request.Options = ReadSweep(Values, Steps, Runs, RandomizeSeed, RecordEvery);
    // None leaves the options' own value, and RunWorld then goes by the number of hardware
    // threads.
    if (!Jobs.is_none())
        request.Options.Jobs = static_cast<int32_t>(WholeNumber(Jobs, "jobs"));
    if (!Threads.is_none())
        request.Options.Threads = static_cast<int32_t>(WholeNumber(Threads, "threads"));
    if (!Summary.is_none())
        request.Options.SummaryPath = FileName(Summary, "summary");
    request.Continue = Flag(Continue, "continue_");
    request.Naming = app::ENaming::Keyword;
    request.MemoryLimit = Flag(Local, "local") ? app::MachineMemoryBytes() : 0;
    // The grids are checked before Plan and Take, so a sweep with a grid that cannot be built is
    // refused before its record is taken. An exception from here on also frees Job, which is
    // already a constructed member.
    if (const std::string why = app::CheckSweepGrids(request.Options); !why.empty())
        throw py::value_error(kGridNames + why);
    if (const std::string why = Job->Plan(request); !why.empty())
        throw py::value_error(why);
    if (const std::string why = Job->Take(); !why.empty())
        throw py::value_error(why);
}

// Both ends of the range are included. With worlds 0 to 3 and world 1 kept, the list is 0, 2, 3;
// for a completed sweep it is empty.
py::list TPySweep::Worlds() const {
    py::list worlds;
    const app::TRunOptions& o = Job->Options();
    if (!Job->Complete())
        for (int64_t world = o.FirstWorld; world <= o.LastWorld; ++world)
            if (!Job->Kept(world))
                worlds.append(world);
    return worlds;
}

py::dict TPySweep::Settings() const {
    py::dict settings;
    for (const app::TSweepValues& values : Job->Options().Sweep) {
        py::list texts;
        for (const std::string& text : values.Values)
            texts.append(text);
        settings[py::str(Keyword(values.Name))] = texts;
    }
    return settings;
}

// A completed sweep counts all its worlds as kept. Otherwise, with 12 worlds of which 5 are to
// run, the answer is 7.
int64_t TPySweep::KeptCount() const {
    return Job->Complete() ? Job->WorldCount() : Job->WorldCount() - Job->WorldsToRun();
}

py::list TPySweep::Notes() const {
    py::list notes;
    for (const std::string& note : Job->Notes())
        notes.append(note);
    return notes;
}

// Result is the first element of the pair RunWorldOf returns, read by position: a figure added or
// moved there must be added or moved here. The world's number is not in it and comes separately.
void TPySweep::Add(int64_t WorldIndex, py::tuple Result) {
    app::TRunResult result;
    result.WorldIndex = WorldIndex;
    result.RandomizeSeed = Result[0].cast<uint32_t>();
    result.Final.Step = Result[1].cast<int32_t>();
    result.Final.Searching = Result[2].cast<int32_t>();
    result.Final.Carrying = Result[3].cast<int32_t>();
    result.Final.TotalChemical = Result[4].cast<int64_t>();
    result.Final.DarkCells = Result[5].cast<int64_t>();
    result.Totals.FoundResource = Result[6].cast<int64_t>();
    result.Totals.ReturnedHome = Result[7].cast<int64_t>();
    result.Hash = Result[8].cast<uint64_t>();
    // Can be set outright, since RunWorldOf gives figures only for a world that ran to its end.
    result.Completed = true;
    if (const std::string why = Job->AddResult(result); !why.empty())
        RaiseOSError(why);
}

// A sweep already complete is not finished again, so a second call just returns the text.
std::string TPySweep::Finish() {
    if (!Job->Complete())
        if (const std::string why = Job->Finish(); !why.empty())
            RaiseOSError(why);
    return Job->SummaryText();
}

namespace {

// Runs world WorldIndex of Sweep without the GIL, stopping between two steps once Stop (when
// given) is set: (its figures, its series or None), or None when it stopped.
py::object RunWorldOf(const app::TRunOptions& Sweep, int64_t WorldIndex, bool Record,
                      const std::atomic<int>* Stop) {
    // Each world's seed is the sweep's plus its number, in unsigned arithmetic that wraps:
    // 4294967295 plus 1 gives 0.
    const uint32_t seed = *Sweep.RandomizeSeed + static_cast<uint32_t>(WorldIndex);
    std::vector<app::TStepRecord> records;
    app::TRunControl control;
    control.Interrupt = Stop;
    if (Record) {
        // Room for one row in each CsvEvery steps and one for a last step in between: 1000 steps
        // at every 300 give 3 + 1 = 4. The max keeps a CsvEvery of 0 from dividing by zero.
        records.reserve(static_cast<std::size_t>(Sweep.Steps / std::max(Sweep.CsvEvery, 1) + 1));
        control.Recorded = [&records](const app::TStepRecord& Row) { records.push_back(Row); };
    }
    app::TRunResult result;
    {
        // Other Python threads can run until the block ends. Inside it no Python object may be
        // touched, which holds for the recording callback too: it only appends to a C++ vector.
        py::gil_scoped_release release;
        result = app::RunOne(app::WorldOptions(Sweep, WorldIndex), WorldIndex, seed, control);
    }
    // Neither completed nor failed means that the stop flag ended the run.
    if (!result.Completed && result.Error.empty())
        return py::none();
    // The kind of exception hangs on the phrase "out of memory" in the error text; were it
    // reworded where it is made, Python would get a RuntimeError.
    if (!result.Completed) {
        // A world runs to its end unless memory ran out, or the machine failed it otherwise.
        PyErr_SetString(result.Error.find("out of memory") != std::string::npos
                            ? PyExc_MemoryError
                            : PyExc_RuntimeError,
                        result.Error.c_str());
        throw py::error_already_set();
    }
    const app::TStepRecord& f = result.Final;
    return py::make_tuple(py::make_tuple(seed, f.Step, f.Searching, f.Carrying, f.TotalChemical,
                                         f.DarkCells, result.Totals.FoundResource,
                                         result.Totals.ReturnedHome, result.Hash),
                          Record ? py::object(SeriesOf(records)) : py::object(py::none()));
}

} // namespace

py::object TPySweep::RunWorld(int64_t WorldIndex, bool Record) {
    // As many worlds at once as ambrevil.sweep runs on its threads.
    app::TRunOptions options = Job->Options();
    // hardware_concurrency may return 0 when the number is unknown, hence the max with 1.
    const int64_t jobs =
        options.Jobs > 0 ? options.Jobs
                         : static_cast<int64_t>(std::max(1u, std::thread::hardware_concurrency()));
    // No more worlds run side by side than are left: 8 jobs for 3 worlds count as 3. Only the
    // local copy of the options is changed. Runs of this sweep all watch the same Stopping flag,
    // so setting it once ends them all.
    options.Threads = app::BatchWorldThreads(options.Threads, std::min(jobs, Job->WorldsToRun()));
    return RunWorldOf(options, WorldIndex, Record, &Stopping);
}

py::tuple SweepWorld(py::object Values, py::object Steps, py::object Runs, py::object RandomizeSeed,
                     py::object WorldIndex, py::object RecordEvery, py::object Threads) {
    app::TRunOptions sweep = ReadSweep(Values, Steps, Runs, RandomizeSeed, RecordEvery);
    sweep.Threads = Threads.is_none() ? 0 : static_cast<int32_t>(WholeNumber(Threads, "threads"));
    const int64_t worlds = app::SweepWorlds(sweep);
    // Takes an int only; other objects leave the optional empty and raise the TypeError below.
    const std::optional<py::int_> number =
        PyLong_Check(WorldIndex.ptr()) ? std::optional(py::reinterpret_borrow<py::int_>(WorldIndex))
                                       : std::nullopt;
    if (!number)
        throw py::type_error("world: expected a whole number");
    const auto world = number->cast<int64_t>();
    // The numbers start at 0, so a sweep of 12 worlds takes 0 to 11.
    if (world < 0 || world >= worlds)
        throw py::value_error("world: the sweep has worlds 0 to " + std::to_string(worlds - 1) +
                              ", got " + std::to_string(world));
    // Checks the grid of this one world, not those of the whole sweep as the constructor of
    // TPySweep does.
    if (const std::string why = app::CheckWorldGrid(sweep, world); !why.empty())
        throw py::value_error(kGridNames + why);
    // Giving record_every is what asks for a series here. The null pointer means that there is no
    // flag to stop this run early.
    return RunWorldOf(sweep, world, !RecordEvery.is_none(), nullptr);
}

} // namespace ambrevil::python
