// SPDX-License-Identifier: MIT
// The Python module's bindings: the class World, its methods and properties with their
// docstrings, and SETTINGS. Each binding hands its arguments to the call in py_world.h that
// checks them and does the work.
#include "python/arguments.h"
#include "python/py_sweep.h"
#include "python/py_world.h"

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <stdexcept>
#include <tuple>

namespace py = pybind11;

namespace ambrevil::python {
namespace {

// Binds TPyWorld, TPySweep and a function that runs one world of a sweep into a Python extension
// module, with signatures written by hand in the docstrings. Bindings on a world take the object
// as a plain handle, and Built turns it into the TPyWorld it holds or raises TypeError before the
// work is passed on. SetState goes round that check, since it may also fill an object that holds
// no world yet. pybind11 tries the bindings of one name in the order of their definition, so those
// that take whatever arguments come are defined last and end in RefuseCall.
const char* const kModuleDoc =
    "The compiled part of the package ambrevil (see help(ambrevil)): the class World.";

// The defaults and ranges in this text are plain words that no code reads. A default stands in
// three places, here, in the py::arg list of the constructor and in the signature line of its
// docstring (404 for width, for example), and a change to one has to be made in all three.
const char* const kWorldDoc =
    R"doc(A world: the grid of cells with their chemical, the agents, the generator.

Built as ambrevil-sim builds it, with the same ranges (and the same words when a value is
out of them: ValueError; a value of the wrong type: TypeError). Keywords only, each with its
type and default (an int may be any integer with __index__, a NumPy one too; bool is True or
False, nothing else); a misspelt keyword is refused naming the nearest one:

  width, height   int = 404: the drawing panel in pixels, 1 .. 4040
  cell_size       int = 6: the cell pitch in pixels, 2 .. 20 (the grid is width / cell_size
                  cells wide)
  agents          int = 200: the number of agents, 1 .. 1000000
  plain           bool = False: no origins or resource block; every move marks
  knows_center    bool = False: searching agents head for the centre (setup mode only)
  seed            int = 0: the generator's state before the setup, 0 .. 4294967295
  randomize_seed  int | None = None: the value every reseed takes; None: one from the clock,
                  kept in w.randomize_seed so that the world can be built again
  pictures        bool = False: keep the two drawing layers, so that picture() can show the
                  world (they cost time in every step)
  threads         int | None = None: the threads that step it, 1 .. 1024; None: as fits its
                  size (w.threads); the world after each step is the same on any number

and with the values its steps take, kept by the world as the window's controls keep theirs
(attributes of the same names read and set them; a keyword of step() or run() sets them
from then on; save(), copy() and pickling keep them):

  angle           int = 45: the angle threshold in degrees, 0 .. 180
  wiggle          int = 25: the wiggle threshold in degrees, 0 .. 180
  mark            int = 50: the mark strength, 0 .. 100
  evaporation     float | str = 0.5: the evaporation rate, 0 .. 1, read from its decimal
                  text as the runner reads --evaporation: a float stands for its shortest
                  decimal (0.05 is '0.05'); a str such as '0.05' is taken as written; the
                  attribute reads it as a float
  method          str | None = None: 'hill', 'roulette' or 'none'; None: as the setup chooses
                  (hill climbing in setup mode, the roulette wheel in a plain world)

The state hash after the same steps equals that of
ambrevil-sim --seed S --randomize-seed V [--plain] ... --steps N.

A world steps without the GIL, so that threads can step several worlds side by side. One
world takes one call at a time; while a call steps it, calls from other threads (chemical,
counts(), save(), paint() ...) come in between two steps, and so see the world as a whole
step left it. A save lets them in too as it writes, but no change until it ends. A signal
handler that runs while its own thread steps or saves a world may read it; stepping it then,
or changing it during the save, raises RuntimeError (the world is busy) instead of waiting for
itself. Worlds pickle and copy() into independent twins. In Jupyter a world with pictures
shows itself as its picture.)doc";

// The place of the world an object of class World holds. TypeError for an object of another
// class.
py::detail::value_and_holder WorldPlace(py::handle Self) {
    // The test has to come before the cast below: reinterpret_cast checks nothing, and an object
    // of a foreign class would be read as if it had pybind11's instance layout. Objects of Python
    // subclasses of World pass it too.
    if (!py::isinstance<TPyWorld>(Self))
        throw py::type_error("expected an ambrevil.World, got " +
                             std::string(Py_TYPE(Self.ptr())->tp_name));
    // get_value_and_holder picks the slot that belongs to TPyWorld, which matters for a Python
    // class that derives from several bound classes and so has several slots. The result only
    // points into the object, so it is of use no longer than Self lives.
    return reinterpret_cast<py::detail::instance*>(Self.ptr())
        ->get_value_and_holder(py::detail::get_type_info(typeid(TPyWorld)));
}

// The world Self holds. TypeError for an object that holds none: World.__new__(World) makes the
// object without a world, for __setstate__ to give it one.
TPyWorld& Built(py::handle Self) {
    const py::detail::value_and_holder place = WorldPlace(Self);
    // The holder's flag is what tells a finished world from an empty object. The value pointer
    // alone does not: it may be null, or may point to raw memory in which no world was
    // constructed, the case that SetState clears up.
    if (!place.holder_constructed())
        throw py::type_error("World: this object holds no world (World.__new__ makes none); "
                             "build one with World(...) or World.load(path)");
    // The reference is to the world inside the Python object, not a copy, so changes made through
    // it are seen by all who hold that object. It must not outlive the object.
    return *place.value_ptr<TPyWorld>();
}

// A call on a world as a binding: it takes the world's object and checks that it holds one.
template <typename TResult, typename TWorldRef, typename... TArgs>
auto OnWorld(TResult (*Function)(TWorldRef, TArgs...)) {
    // The world's parameter is left out of the lambda's own and replaced by Self, so the Python
    // arguments are TArgs in their order. For a Function of (world, path), pybind11 sees (self,
    // path). Function is a pointer and is captured by value, so nothing has to outlive the
    // binding.
    return [Function](py::handle Self, TArgs... Args) -> TResult {
        // Args are the lambda's own parameters, already converted by pybind11 and not used again,
        // so they can be moved on. What the call throws, Built's TypeError included, reaches
        // Python through pybind11's translation of exceptions.
        return Function(Built(Self), std::move(Args)...);
    };
}

// A pickle's state given to Self: the world it holds, replaced, or given to an object that
// World.__new__ made, as a constructor gives it.
void SetState(py::handle Self, const py::object& State) {
    // Reading the state comes first, while Self is still untouched. If Unpickled throws, a world
    // that Self holds stays as it was, and an empty object stays empty.
    std::unique_ptr<TPyWorld> world = Unpickled(State);
    py::detail::value_and_holder place = WorldPlace(Self);
    // An object that already holds a world keeps its TPyWorld, and only the contents are
    // exchanged. References to the object, and its lock, therefore stay valid, where a second
    // init_instance would construct a holder over the one in use.
    if (place.holder_constructed()) {
        TPyWorld& held = *place.value_ptr<TPyWorld>();
        // The exchange is made as a change under the lock of the world being replaced, so the four
        // fields switch together with respect to other users of that lock. The new world needs no
        // locking, as nobody else can reach it yet.
        held.Lock.With(EWorldUse::Change, [&] {
            // Lock and Threads are not among the fields taken over: the object goes on with its
            // own lock and its own number of threads.
            held.World = std::move(world->World);
            held.Step = std::move(world->Step);
            held.Seed = world->Seed;
            held.RandomizeSeed = world->RandomizeSeed;
        });
        // From here on the object held no world. Falling through would overwrite the pointer to
        // the held one and set the object up a second time.
        return;
    }
    // A reference to the slot itself, not a copy of the pointer: the assignment below has to land
    // in the Python object, where init_instance looks for it.
    void*& value = place.value_ptr();
    // Memory is given back with the size and alignment of the bound type, the way pybind11
    // obtained it. No destructor runs, since there is no world to destroy. When the slot is null
    // this step is skipped.
    if (value != nullptr) // memory alone, never a world: none was made in it
        py::detail::call_operator_delete(value, place.type->type_size, place.type->type_align);
    // The order matters here. The pointer must be in the slot before init_instance, which
    // registers the object under that address and builds the holder from it. After release the
    // unique_ptr no longer owns the world; the holder does, and deletes it with the Python object.
    value = world.release();
    // The null second argument means that there is no holder to take over, so pybind11 constructs
    // a new one from the pointer just stored. This also sets the flag that Built looks at.
    place.type->init_instance(place.inst, nullptr);
}

// The TypeError of a call of World's Method (nullptr: of World itself) that none of its bindings
// takes: in Python's words, naming the keyword meant where one is misspelt.
[[noreturn]] void RefuseCall(const char* Method, const py::args& Args, const py::kwargs& Kwargs) {
    // The class is fetched through the import system at the time of the call, so no Python
    // reference has to be kept in a static variable that would outlive the interpreter.
    const py::object world = py::module_::import("ambrevil._ambrevil").attr("World");
    // The name as it is to appear in the error: "World()" for a null Method, "World.step()" for
    // "step".
    const std::string called =
        Method == nullptr ? "World()" : "World." + std::string(Method) + "()";
    // The Python helper gets the callable itself besides its name, and is expected to raise. That
    // exception arrives here as py::error_already_set and passes on through this function to the
    // caller.
    py::module_::import("ambrevil._arguments")
        .attr("refuse")(Method == nullptr ? world : world.attr(Method), called, Args, Kwargs);
    // Reached only if the helper returns. The function is declared noreturn, so running off its
    // end would be undefined behaviour; the throw keeps that promise, and Python sees a
    // RuntimeError.
    throw std::logic_error(called + ": refused without an error");
}

} // namespace
} // namespace ambrevil::python

// The body runs when the module is first imported. The name given here must be that of the
// extension file, because Python looks for an init function made from it. An exception in the body
// makes the import fail.
PYBIND11_MODULE(_ambrevil, m) {
    using namespace ambrevil;
    using namespace ambrevil::python;
    // The docstrings carry the signatures, in the form Python reads for help() and inspect.
    py::options options;
    // Without this pybind11 would put a signature of its own before each docstring, and Python
    // would no longer find the hand-written one, which must open the text and end in the line
    // "--". The setting lasts as long as the options object, so that must live to the end of the
    // bindings.
    options.disable_function_signatures();

    m.doc() = kModuleDoc;
    m.attr("__version__") = AMBREVIL_VERSION;

    // The rules the keywords are checked by, as the settings table gives them, for anyone who
    // builds a front end of their own (a form, a sweep's grid) on the module.
    m.attr("SETTINGS") = KeywordRules();

    // The sweep's two halves for ambrevil.sweep (ambrevil/_sweep.py): its job, and one world.
    py::class_<TPySweep>(m, "_Sweep", "A sweep's job: its plan, record and summary.")
        .def(py::init<py::object, py::object, py::object, py::object, py::object, py::object,
                      py::object, py::object, py::object, py::object>(),
             py::arg("values"), py::arg("steps"), py::arg("runs"), py::arg("randomize_seed"),
             py::arg("record_every"), py::arg("jobs"), py::arg("summary"), py::arg("continue_"),
             py::arg("local"), py::arg("threads") = py::none(),
             "__init__(self, /, values, steps, runs, randomize_seed, record_every, jobs, summary, "
             "continue_, local, threads=None)\n--\n\n"
             "Plans a sweep, checks it and takes its record.")
        .def_property_readonly("worlds", &TPySweep::Worlds, "The worlds to run, in order.")
        .def_property_readonly("settings", &TPySweep::Settings,
                               "Each setting's values as the runner's text.")
        .def_property_readonly("kept", &TPySweep::KeptCount,
                               "The number of worlds completed before.")
        .def_property_readonly("complete", &TPySweep::Complete,
                               "Whether the sweep was found completed.")
        .def_property_readonly("notes", &TPySweep::Notes, "The worlds of the record run again.")
        .def("add", &TPySweep::Add, py::arg("world"), py::arg("result"),
             "add(self, /, world, result)\n--\n\nKeeps and records a world's result.")
        .def("finish", &TPySweep::Finish,
             "finish(self, /)\n--\n\nWrites the summary; returns its text.")
        .def("summary_text", &TPySweep::SummaryText,
             "summary_text(self, /)\n--\n\nThe summary's text so far.")
        .def("run_world", &TPySweep::RunWorld, py::arg("world"), py::arg("record"),
             "run_world(self, /, world, record)\n--\n\n"
             "Runs a world without the GIL: (its figures, its series or None), or None stopped.")
        .def("stop", &TPySweep::Stop,
             "stop(self, /)\n--\n\nStops the worlds run_world runs, between two steps.")
        .def("abandon", &TPySweep::Abandon,
             "abandon(self, /)\n--\n\nGives the sweep up; its record stays.");
    // Unlike run_world, this needs no _Sweep object: the caller hands over the sweep's whole
    // description with each call, so a separate process can run a world from plain arguments
    // alone. The leading underscore marks it as internal to the package.
    m.def("_sweep_world", &SweepWorld, py::arg("values"), py::arg("steps"), py::arg("runs"),
          py::arg("randomize_seed"), py::arg("world"), py::arg("record_every"),
          py::arg("threads") = py::none(),
          "_sweep_world(values, steps, runs, randomize_seed, world, record_every, threads=None)"
          "\n--\n\n"
          "Runs one world of a sweep without the GIL on `threads` threads (None: as fits its\n"
          "size): (its figures, its series or None).");

    // With no holder type named, pybind11 owns each world through a std::unique_ptr. SetState
    // relies on this when it hands over a released pointer.
    py::class_<TPyWorld> world(m, "World", kWorldDoc);
    // Pickle stores a class as its module and name and imports it again from there. With this line
    // that is ambrevil.World, so the package must offer World under that name, or pickles cannot
    // be written or read.
    world.attr("__module__") = "ambrevil";
    // The parameters are py::object so that pybind11 converts nothing and accepts whatever is
    // given. A wrong type then reaches the module's own checks and is refused in their words,
    // where a typed parameter would make pybind11 pass this binding over and try the next.
    world.def(py::init([](py::object width, py::object height, py::object cellSize,
                          py::object agents, py::object plain, py::object knowsCenter,
                          py::object seed, py::object randomizeSeed, py::object pictures,
                          py::object angle, py::object wiggle, py::object mark,
                          py::object evaporation, py::object method, py::object threads) {
                  // None becomes 0, which lies outside the range 1 .. 1024 and so cannot be
                  // mistaken for a given number. The check stands before BuildWorld, so a refused
                  // value costs no building of a world.
                  const auto threadsGiven = threads.is_none() ? 0 : WholeNumber(threads, "threads");
                  auto built =
                      BuildWorld(width, height, cellSize, agents, plain, knowsCenter, seed,
                                 randomizeSeed, pictures, angle, wiggle, mark, evaporation, method);
                  // BuildWorld is not told of the threads, so they are set on the finished world.
                  // The value was checked above to be at most 1024 and fits the narrower type.
                  built->Threads = static_cast<int32_t>(threadsGiven);
                  return built;
              }),
              py::kw_only(), py::arg("width") = 404, py::arg("height") = 404,
              py::arg("cell_size") = 6, py::arg("agents") = 200, py::arg("plain") = false,
              py::arg("knows_center") = false, py::arg("seed") = 0,
              py::arg("randomize_seed") = py::none(), py::arg("pictures") = false,
              py::arg("angle") = 45, py::arg("wiggle") = 25, py::arg("mark") = 50,
              py::arg("evaporation") = 0.5, py::arg("method") = py::none(),
              py::arg("threads") = py::none(),
              "__init__(self, /, *, width=404, height=404, cell_size=6, agents=200, plain=False, "
              "knows_center=False, seed=0, randomize_seed=None, pictures=False, angle=45, "
              "wiggle=25, mark=50, evaporation=0.5, method=None, threads=None)\n--\n\n"
              "Builds a new world (see the class's help for the values).");
    // The setter leaves the checking to SetThreads. Like the getter it goes through Built first,
    // so an object without a world raises TypeError instead of being written to.
    world.def_property(
        "threads",
        [](py::handle self) -> py::object {
            const int32_t threads = Built(self).Threads;
            // Turns the stored 0 back into None, so that w.threads reads as it was given: 4 gives
            // 4, None gives None. Both branches are wrapped in py::object because the conditional
            // operator needs one common type.
            return threads > 0 ? py::object(py::int_(threads)) : py::object(py::none());
        },
        [](py::handle self, py::object threads) { SetThreads(Built(self), threads); },
        "The threads that step the world, 1 .. 1024; None: as fits its size (several from\n"
        "4,000 agents on 20,000 cells on). The world after a step is the same on any number.");

    // The step values default to None here, not to the constructor's numbers: None leaves the
    // world's value alone, while a default of 45 for angle would reset it with each call that does
    // not mention it.
    world.def(
        "step",
        [](py::handle self, py::object steps, py::object angle, py::object wiggle, py::object mark,
           py::object evaporation, py::object method, py::object record) {
            // Shares RunSteps with run(); the last two arguments are the difference. Here the
            // caller decides whether a series is recorded, and None in the place of record_every
            // asks for no thinning. Flag refuses record=1, since only True and False count as
            // flags.
            return RunSteps(Built(self), steps, angle, wiggle, mark, evaporation, method,
                            Flag(record, "record"), py::none());
        },
        py::arg("steps") = 1, py::kw_only(), py::arg("angle") = py::none(),
        py::arg("wiggle") = py::none(), py::arg("mark") = py::none(),
        py::arg("evaporation") = py::none(), py::arg("method") = py::none(),
        py::arg("record") = false,
        "step(self, /, steps=1, *, angle=None, wiggle=None, mark=None, evaporation=None, "
        "method=None, record=False)\n--\n\n"
        "Runs `steps` (int, 0 .. 2147483646) steps with the world's step values, as\n"
        "ambrevil-sim does. A step value given (angle: int, wiggle: int, mark: int,\n"
        "evaporation: float | str, method: str; see the class's help) becomes the world's from\n"
        "now on, as if set by its attribute; None keeps the world's. With record=True (bool),\n"
        "also returns the counts after every step, as run() does.\n\n"
        "The GIL is released while the world steps. Ctrl-C stops it between two steps: the\n"
        "world keeps the steps done and KeyboardInterrupt is raised.");

    // Everything after steps is keyword-only, as in step(). A second positional argument therefore
    // does not fit this binding and ends in the refusal at the end of the module.
    world.def(
        "run",
        [](py::handle self, py::object steps, py::object angle, py::object wiggle, py::object mark,
           py::object evaporation, py::object method, py::object record_every) {
            // The fixed true makes run() record always. record_every is passed on as it came, None
            // included, for RunSteps to read.
            return RunSteps(Built(self), steps, angle, wiggle, mark, evaporation, method, true,
                            record_every);
        },
        py::arg("steps") = 1000, py::kw_only(), py::arg("angle") = py::none(),
        py::arg("wiggle") = py::none(), py::arg("mark") = py::none(),
        py::arg("evaporation") = py::none(), py::arg("method") = py::none(),
        py::arg("record_every") = py::none(),
        "run(self, /, steps=1000, *, angle=None, wiggle=None, mark=None, evaporation=None, "
        "method=None, record_every=None)\n--\n\n"
        "Runs `steps` steps as step() does and returns the counts after each one, the columns\n"
        "of ambrevil-sim's --csv as NumPy arrays (pandas.DataFrame(w.run(...)) makes a table).\n"
        "With record_every=K (int), only the rows of steps K, 2K, ... and of the last step, as\n"
        "--csv-every K writes them: memory for steps / K rows, not steps. A series larger than\n"
        "the machine's memory is refused before any step (ValueError, naming what it needs);\n"
        "a MemoryError leaves the world as it was.\n\n"
        "  step            steps completed\n"
        "  searching       agents looking for the resource\n"
        "  carrying        agents carrying it home\n"
        "  found_resource  agents that started carrying in that step\n"
        "  returned_home   agents that came home with it in that step\n"
        "  total_chemical  the sum of the chemical over all cells (int64)\n"
        "  dark_cells      cells whose chemical is above the display threshold 50 (int64)");

    // OnWorld works out the parameter and result types from the function's address, so the bound
    // function must be a plain one whose first parameter is the world. An overloaded name or a
    // lambda could not be deduced.
    world.def("counts", OnWorld(&Counts),
              "counts(self, /)\n--\n\n"
              "The counts of the world as it stands, as a dict: step, searching, carrying,\n"
              "total_chemical, dark_cells (as in run()'s series).");

    world.def("hash", OnWorld(&Hash),
              "hash(self, /)\n--\n\n"
              "The state hash (cells, agents, generator, step count) as 16 hex digits: the one\n"
              "ambrevil-sim prints for the same world.");

    // The setter is the same function as set_chemical() below, so both ways of writing the cells
    // keep the same rules. An assignment passes the array as the one argument after self.
    world.def_property("chemical", OnWorld(&Chemical), OnWorld(&SetChemical),
                       "The chemical on every cell: a read-only int32 NumPy array of shape\n"
                       "(rows, columns), row 0 at the top. It is a copy of the world as a step\n"
                       "left it, even while another thread steps the world. Assigning an array\n"
                       "(w.chemical = a) does what set_chemical(a) does:\n\n"
                       "    c = w.chemical.copy(); c[10:20, 30:40] = 255; w.chemical = c");

    // py::arg names start after self, which pybind11 names by itself for a method. Their number
    // must equal that of the remaining parameters, or the binding does not compile.
    world.def("set_chemical", OnWorld(&SetChemical), py::arg("values"),
              "set_chemical(self, /, values)\n--\n\n"
              "Replaces the chemical of every cell with `values`, whole numbers from 0 to\n"
              "2147483647 of shape (rows, columns), copied. Cells show it from the next step\n"
              "on, as after painting. To flood a region:\n\n"
              "    c = w.chemical.copy(); c[10:20, 30:40] = 255; w.set_chemical(c)");

    world.def("paint", OnWorld(&Paint), py::arg("x"), py::arg("y"), py::arg("button") = "left",
              "paint(self, /, x, y, button='left')\n--\n\n"
              "Paints as the mouse does on the window's panel at pixel (x, y): 'left' floods the\n"
              "cell at (round(x / cell_size), round(y / cell_size)) with chemical 255 (shown at\n"
              "the next step), 'right' clears it to 1 and repaints it at once. A pixel off the\n"
              "panel paints nothing. x and y may also be equal-length sequences of pixels: a\n"
              "stroke, painted in order.");

    // A property without a setter: assigning to w.agents raises AttributeError.
    world.def_property_readonly(
        "agents", OnWorld(&Agents),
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

    world.def("picture", OnWorld(&Picture),
              "picture(self, /)\n--\n\n"
              "What the window would show: the cells with the agents above them, as uint8 RGB of\n"
              "shape (height, width, 3). Only for a world built with pictures=True (or loaded\n"
              "from a state that keeps pictures); else ValueError.");

    world.def("save", OnWorld(&Save), py::arg("path"),
              "save(self, /, path)\n--\n\n"
              "Writes the state as ambrevil-sim --dump does (JSON, 'ambrevil-state/1'), complete\n"
              "or not at all; gzip-compressed when the name ends in .gz. The path is a str, bytes\n"
              "or os.PathLike, as open() takes it. OSError when it cannot be written.");

    // Static, since there is no world yet whose object could be checked. LoadWorld is therefore
    // bound directly and not through OnWorld.
    world.def_static(
        "load", &LoadWorld, py::arg("path"),
        "load(path)\n--\n\n"
        "The world of a state written by save() or ambrevil-sim --dump, from a path as save()\n"
        "takes it. It keeps pictures if the state holds them. ValueError naming the file and\n"
        "the field for a damaged or foreign state; OSError when the file cannot be read.");

    world.def("copy", OnWorld(&Copy),
              "copy(self, /)\n--\n\n"
              "An independent world in the same state (as save() and load() would give).");

    world.def_property_readonly("step_count", OnWorld(&StepCount), "Steps run since the setup.");
    // This getter and those of the other plain figures below are lambdas because the value lies a
    // few calls inside the world and has no function of its own to hand to OnWorld. They still go
    // through Built, which turns an object without a world into a TypeError.
    world.def_property_readonly(
        "width", [](py::handle self) { return Built(self).World.Grid().PanelWidth(); },
        "The panel's width in pixels.");
    world.def_property_readonly(
        "height", [](py::handle self) { return Built(self).World.Grid().PanelHeight(); },
        "The panel's height in pixels.");
    world.def_property_readonly(
        "cell_size", [](py::handle self) { return Built(self).World.Grid().CellSize(); },
        "The cell pitch in pixels.");
    world.def_property_readonly(
        "columns", [](py::handle self) { return Built(self).World.Grid().ColCount(); },
        "Cells per row.");
    world.def_property_readonly(
        "rows", [](py::handle self) { return Built(self).World.Grid().RowCount(); },
        "Cells per column.");
    // The world stores the opposite, whether it was set up with origins and a resource block, so
    // the value is negated here.
    world.def_property_readonly(
        "plain", [](py::handle self) { return !Built(self).World.SetupMode; },
        "True for a world without origins and resource block.");
    world.def_property_readonly(
        "agent_count", [](py::handle self) { return Built(self).World.Agents().size(); },
        "The number of agents.");
    // The presence of the cell layer is the test; no separate flag is kept that could disagree
    // with it.
    world.def_property_readonly(
        "pictures", [](py::handle self) { return Built(self).World.CellLayer() != nullptr; },
        "Whether the world keeps its drawing layers (picture() works).");
    // Seed is an optional value, and OptionalInt gives None when it is empty. That keeps a seed of
    // 0, the default, apart from one that is not known.
    world.def_property_readonly(
        "seed", [](py::handle self) { return OptionalInt(Built(self).Seed); },
        "The generator's state before the setup; None for a loaded world.");
    world.def_property_readonly(
        "randomize_seed", [](py::handle self) { return OptionalInt(Built(self).RandomizeSeed); },
        "The value every reseed of the setup took (from the clock if none was given); None for\n"
        "a loaded world.");
    // One getter and one setter for each step value, told apart by the enum value they carry.
    // which is copied into each lambda, because the lambdas live on in the class after the loop
    // variable is gone. A further step value needs a row here and a case in both StepValue and
    // SetStepValue.
    for (const auto& [name, which, doc] :
         {std::tuple{"angle", EStepValue::Angle, "The angle threshold in degrees, 0 .. 180."},
          std::tuple{"wiggle", EStepValue::Wiggle, "The wiggle threshold in degrees, 0 .. 180."},
          std::tuple{"mark", EStepValue::Mark, "The mark strength, 0 .. 100."},
          std::tuple{"evaporation", EStepValue::Evaporation,
                     "The evaporation rate, 0 .. 1, as a float; set from a float (its shortest\n"
                     "decimal) or a str (its decimal text, kept as written)."},
          std::tuple{"method", EStepValue::Method,
                     "The sniffing method: 'hill', 'roulette' or 'none'; set to None, the one the\n"
                     "setup chose."}})
        world.def_property(
            name, [which = which](py::handle self) { return StepValue(Built(self), which); },
            [which = which](py::handle self, py::object value) {
                SetStepValue(Built(self), which, value);
            },
            doc);
    world.def_property_readonly(
        "origins", OnWorld(&Origins),
        "The ten origins the setup drew, as (column, row) rows of an int32 array.");

    world.def(
        "__repr__", OnWorld(&Repr),
        "__repr__(self, /)\n--\n\n"
        "A line of text: the grid, the agents, the mode, the step count and the step values.");
    world.def("_repr_png_", OnWorld(&ReprPng),
              "_repr_png_(self, /)\n--\n\n"
              "The picture (see picture()) as PNG bytes, which Jupyter and IPython show for a\n"
              "world with pictures; None for a world without them, shown as its text.");
    // What this returns is what SetState later hands to Unpickled, so the two forms must change
    // together. The number of threads is not part of it.
    world.def("__getstate__", OnWorld(&PickledState),
              "__getstate__(self, /)\n--\n\n"
              "What a pickle keeps: (the state's text, seed, randomize_seed).");
    // Bound without OnWorld, because Built would refuse the empty object that unpickling starts
    // from. SetState itself tells an empty object from one that holds a world.
    world.def("_set_state", &SetState, py::arg("state"),
              "_set_state(self, /, state)\n--\n\n"
              "Takes the world of a pickle's state (from __getstate__) in place of its own, or\n"
              "gives it to an object World.__new__ made. TypeError or ValueError for a state\n"
              "that is none.");
    // A binding named __setstate__ is a constructor to pybind11, which passes over a call of it
    // on an object that holds a world, whatever its state: the same binding by another name.
    world.attr("__setstate__") = world.attr("_set_state");

    // A call that none of the bindings above takes is refused in Python's words, naming the
    // keyword meant (difflib's nearest) where one is misspelt.
    world.def(
        py::init([](const py::args& args, const py::kwargs& kwargs) -> std::unique_ptr<TPyWorld> {
            // The return type is there only because a factory for py::init must have one;
            // RefuseCall never returns. Here args hold just what the caller wrote, as pybind11
            // keeps the object under construction to itself. World(widht=10), for example, gives
            // empty args and one keyword.
            RefuseCall(nullptr, args, kwargs);
        }));
    // A method added to the class should be named here as well, or a call that does not fit it
    // gets pybind11's general message. The loop must stay below the real bindings: defined
    // earlier, these would take each call, good ones too. The names are string literals, so the
    // captured pointers stay valid.
    for (const char* name :
         {"step", "run", "counts", "hash", "set_chemical", "paint", "picture", "save", "copy",
          "__repr__", "_repr_png_", "__getstate__", "_set_state"})
        world.def(name, [name](const py::args& args, const py::kwargs& kwargs) {
            // Here args begin with the object itself. For w.step(stepz=5) they are (w,), the
            // keywords hold stepz, and the error speaks of "World.step()".
            RefuseCall(name, args, kwargs);
        });
    // load stands apart from the loop because pybind11 does not allow static and instance methods
    // to share a name. With no self, args are only what the caller passed.
    world.def_static("load", [](const py::args& args, const py::kwargs& kwargs) {
        RefuseCall("load", args, kwargs);
    });
}
