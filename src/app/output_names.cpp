// SPDX-License-Identifier: MIT
#include "app/output_names.h"

#include "app/file_names.h"
#include "app/io/checksum.h"
#include "app/io/output_file.h"
#include "app/sweep.h"

#include <algorithm>
#include <filesystem>
#include <map>

namespace ambrevil::app {
namespace {

// Settles, before any output is opened, whether the names in a job's options lead to distinct,
// writable files, and later recognises leftover temporaries by those same names. Check runs first:
// it keeps pointers into the caller's options, so these must outlive the object, and lists the
// outputs in use. It tests the patterns as written, then expands them for each world, sorts their
// digests to bring clashes together, and tries the folders last. Holds searches the sorted
// digests, and RemoveLeftovers asks it about names found in the folders CheckFolders gathered.
std::string FolderOf(const std::string& Path) {
    const std::size_t slash = Path.find_last_of('/');
    // The slash is kept, so that folder + name is a full path again: "/out/a.csv" gives "/out/".
    return slash == std::string::npos ? "" : Path.substr(0, slash + 1);
}

// Whether Path names a device, which takes any number of outputs.
bool IsDevice(const std::string& Path) {
    // Links are followed, so a link to a device counts as one; a path that does not exist or
    // cannot be read does not.
    std::error_code error;
    const auto status = std::filesystem::status(Path, error);
    return !error &&
           (std::filesystem::is_character_file(status) || std::filesystem::is_block_file(status));
}

// The fields a sweep's names may hold besides {world}, {run} and {step}: "{width}, ...".
std::string SettingFields() {
    std::string fields;
    // Built from the settings table, so the message lists just what KnownField accepts.
    for (const TSetting& setting : Settings())
        if (Sweepable(setting))
            fields += (fields.empty() ? "{" : ", {") + std::string(setting.Name) + "}";
    return fields;
}

bool KnownField(std::string_view Field, bool Frames) {
    if (Field == "world" || Field == "run" || (Frames && Field == "step"))
        return true;
    const TSetting* setting = FindSetting(Field);
    // Finding a setting is not enough: the field must be its exact Name, and a sweep must be able
    // to vary it.
    return setting != nullptr && setting->Name == Field && Sweepable(*setting);
}

} // namespace

std::string WorldName(const TRunOptions& Options, int64_t WorldIndex) {
    // The sweep is asked first, so a sweep with several runs per setting is still named by world
    // and values.
    if (IsSweep(Options))
        return "world " + std::to_string(WorldIndex) + " (" + WorldValues(Options, WorldIndex) +
               ")";
    if (Options.Runs > 1)
        return "run " + std::to_string(WorldIndex);
    return "the run";
}

std::string TOutputNames::Normal(const std::string& Path) const {
    std::filesystem::path path(Path);
    if (path.is_relative())
        path = Cwd / path;
    // Works on the text alone: the file need not exist and links stay unresolved. From /work,
    // "out/../a.csv" and "./a.csv" both become "/work/a.csv", hence one digest.
    return path.lexically_normal().string();
}

std::string TOutputNames::NameOf(const TName& Name) const {
    const std::string& pattern = *Outputs[Name.Output].Pattern;
    // An output of the whole job is returned as written, so its WorldIndex of -1 never reaches the
    // expansion.
    if (!Outputs[Name.Output].PerWorld)
        return pattern;
    return ExpandWorldFields(pattern, *Options, Name.WorldIndex);
}

// Every {field} of every name is one the name can be given.
std::string TOutputNames::CheckFields() const {
    for (const TOutput& output : Outputs) {
        const std::string& pattern = *output.Pattern;
        const bool frames = output.Option == std::string_view("--png");
        for (std::size_t open = pattern.find('{'); open != std::string::npos;
             open = pattern.find('{', open + 1)) {
            const std::size_t close = pattern.find('}', open);
            // A brace that is never closed is plain text, and no later one can be closed either.
            if (close == std::string::npos)
                break;
            const std::string_view field =
                std::string_view(pattern).substr(open + 1, close - open - 1);
            // Skips the leading "--": CalledAs is given "csv" for "--csv".
            const std::string called = CalledAs(output.Option + 2, Naming);
            const std::string shown = "'{" + std::string(field) + "}'";
            // For a file of the whole job {step} counts as known here, so that it gets the message
            // below, that it has no value, rather than being called unknown.
            if (!KnownField(field, frames || !output.PerWorld))
                return called + ": unknown field " + shown + " in " + Quoted(pattern) +
                       "; a name may hold {world}, {run}, {step} (in --png) and the value of a "
                       "setting a sweep varies (" +
                       SettingFields() + ")";
            if (!output.PerWorld)
                return called + ": " + shown + " in " + Quoted(pattern) +
                       " has no value: this file is one for the whole sweep";
        }
    }
    return {};
}

// Standard output takes one output; frames and the files of each world need names of their own.
std::string TOutputNames::CheckOwnNames() const {
    const TRunOptions& o = *Options;
    const std::string dash = kStandardOutputName;
    std::string toStandardOutput;
    for (const auto& [option, path] :
         {std::pair<const char*, const std::string&>{"--dump", o.DumpPath},
          {"--png", o.PngPath},
          {"--csv", o.CsvPath},
          {"--summary", o.SummaryPath},
          {"--series", o.SeriesPath}})
        if (path == dash) {
            // With both --csv and --summary set to '-', the first is remembered and the second
            // ends the check, naming both.
            if (!toStandardOutput.empty())
                return CalledAs(toStandardOutput.substr(2) + ", " + std::string(option + 2),
                                Naming) +
                       ": only one output can be '-' (standard output); two would interleave";
            toStandardOutput = option;
        }
    // The rules for frames hold for a single run too, so they come before the early return for one
    // world.
    if (o.PngEvery > 0 && o.PngPath.empty())
        return "--png-every: needs --png FILE with {step} in its name";
    if (o.PngEvery > 0 && o.PngPath == dash)
        return "--png: with --png-every every frame needs a file of its own, so not '-' "
               "(standard output); name them with {step} (e.g. frames/world-{step}.png)";
    // Without the step in its name each frame of a world would replace the one before.
    if (o.PngEvery > 0 && !HasField(o.PngPath, kStepField))
        return "--png: with --png-every the name must hold {step} (e.g. frames/world-{step}.png), "
               "got " +
               Quoted(o.PngPath);
    const bool sweep = IsSweep(o);
    if (o.Runs <= 1 && !sweep)
        return {};
    // --summary and --series are absent because they are one file for the whole job.
    const struct {
        const char* Name;
        const std::string& Path;
        const char* Example;
    } perRun[] = {{"--png", o.PngPath, "world-{run}.png"},
                  {"--csv", o.CsvPath, "counts-{run}.csv"},
                  {"--dump", o.DumpPath, "state-{run}.json"}};
    // A name is the world's own when it holds {world}, or {run} (with several runs) and the
    // value of every setting the sweep varies.
    std::string missing;
    // Leaves in missing the fields the name lacks, for the message. With --runs 3 and a sweep over
    // two widths, "a-{width}.csv" lacks the run field, and "a.csv" lacks both.
    const auto ownName = [&](const std::string& Path) {
        missing.clear();
        if (HasField(Path, kWorldField))
            return true;
        if (o.Runs > 1 && !HasField(Path, kRunField))
            missing = kRunField;
        // A setting given a single value is the same in every world, so its field would not tell
        // files apart and is not asked for.
        for (const TSweepValues& values : o.Sweep)
            if (values.Values.size() > 1 && !HasField(Path, ("{" + values.Name + "}").c_str()))
                missing += (missing.empty() ? "{" : ", {") + values.Name + "}";
        return missing.empty();
    };
    for (const auto& file : perRun) {
        // For '-' ownName is not called and missing may be left from another file, so the message
        // reads missing only for a real name. An empty path is an output not asked for and passes.
        if (sweep && (file.Path == dash || (!file.Path.empty() && !ownName(file.Path))))
            return std::string(file.Name) +
                   ": every world of the sweep needs a file of its own; name them with " +
                   "{world} (e.g. " + ExpandText(file.Example, kRunField, "{world}") + ")" +
                   (file.Path == dash ? "" : ", or add " + missing) + ", got " + Quoted(file.Path);
        if (sweep)
            continue;
        if (file.Path == dash)
            return std::string(file.Name) +
                   ": with --runs above 1 every run needs a file of its own, so not '-' " +
                   "(standard output); name them with {run} (e.g. " + file.Example + ")";
        // {world} serves as well as {run} here, since either differs from run to run.
        if (!file.Path.empty() && !HasField(file.Path, kRunField) &&
            !HasField(file.Path, kWorldField))
            return std::string(file.Name) + ": with --runs above 1 the name must hold {run} " +
                   "(e.g. " + file.Example + "), got " + Quoted(file.Path);
    }
    return {};
}

// Each folder the files go to can be written: the first name in it is tried.
std::string TOutputNames::CheckFolders() {
    std::map<std::string, const TName*> first;
    for (const TName& name : Names)
        if (const std::string path = NameOf(name); path != kStandardOutputName) {
            // Names is in digest order, which is arbitrary to a reader, so each folder keeps the
            // name of the lowest world, then of the earliest output. The pointers stay valid
            // because Names does not change here.
            const auto [place, added] = first.try_emplace(FolderOf(Normal(path)), &name);
            if (!added && (name.WorldIndex < place->second->WorldIndex ||
                           (name.WorldIndex == place->second->WorldIndex &&
                            name.Output < place->second->Output)))
                place->second = &name;
        }
    std::vector<const TName*> tried;
    for (const auto& [folder, name] : first) {
        // Kept with its trailing slash for RemoveLeftovers.
        Folders.insert(folder);
        tried.push_back(name);
    }
    // The map is in folder order; sorting again makes the failure reported that of the lowest
    // world.
    std::sort(tried.begin(), tried.end(), [](const TName* A, const TName* B) {
        return A->WorldIndex != B->WorldIndex ? A->WorldIndex < B->WorldIndex
                                              : A->Output < B->Output;
    });
    for (const TName* name : tried) {
        const std::string path = NameOf(*name);
        const TOutput& output = Outputs[name->Output];
        // A frame's name still holds {step}; step 0 gives a real file name to try, in place of all
        // the frames.
        const bool frames = output.Option == std::string_view("--png") && Options->PngEvery > 0;
        if (const std::string why = CheckWritable(frames ? ExpandStep(path, 0) : path);
            !why.empty())
            return CalledAs(output.Option + 2, Naming) + ": " + why;
    }
    return {};
}

std::string TOutputNames::Collision(const TName& A, const TName& B, const std::string& Path) const {
    const std::string a = CalledAs(Outputs[A.Output].Option + 2, Naming);
    const std::string b = CalledAs(Outputs[B.Output].Option + 2, Naming);
    const std::string options = A.Output == B.Output ? a : a + ", " + b;
    // An output of the whole job (index below 0) belongs to no world, so the advice to use {world}
    // would not help: it gets the first message.
    const bool sameWorld = A.WorldIndex == B.WorldIndex || A.WorldIndex < 0 || B.WorldIndex < 0;
    const auto named = [this](const TName& Name) {
        return Name.WorldIndex < 0 ? std::string() : WorldName(*Options, Name.WorldIndex);
    };
    if (sameWorld)
        return options + ": both write to " + Quoted(Path) +
               ", and one would replace the other; give each its own file";
    return options + ": " + named(A) + " and " + named(B) + " both write to " + Quoted(Path) +
           ", and one would replace the other; give each world its own file (e.g. with {world})";
}

// The order matters: the helpers read Options, Naming, Cwd and Outputs, so these are set first,
// and CheckFolders needs Names complete.
std::string TOutputNames::Check(const TRunOptions& AOptions, ENaming ANaming) {
    Options = &AOptions;
    Naming = ANaming;
    std::error_code error;
    // Taken once, so that relative names mean the same files in later calls even if the working
    // folder changes.
    Cwd = std::filesystem::current_path(error).string();
    const TRunOptions& o = AOptions;
    Outputs = {{"--png", &o.PngPath, true},
               {"--csv", &o.CsvPath, true},
               {"--dump", &o.DumpPath, true},
               {"--summary", &o.SummaryPath, false},
               {"--series", &o.SeriesPath, false}};
    // Done before any TName is made, because TName::Output is an index into this list. The order
    // of those left is unchanged.
    std::erase_if(Outputs, [](const TOutput& Output) { return Output.Pattern->empty(); });
    if (std::string why = CheckOwnNames(); !why.empty())
        return why;
    if (std::string why = CheckFields(); !why.empty())
        return why;

    // Every world's names, whatever the block run: two blocks of one sweep must not share files.
    const int64_t worlds = o.ResumePath.empty() ? SweepWorlds(o) : 1;
    Names.clear();
    for (std::size_t output = 0; output < Outputs.size(); ++output) {
        const auto place = static_cast<uint8_t>(output);
        const std::string& pattern = *Outputs[output].Pattern;
        // Standard output and devices replace no file, so sharing them is no collision and they
        // stay out of Names. World 0's name stands for those of all worlds in the device test.
        if (pattern == kStandardOutputName ||
            IsDevice(Outputs[output].PerWorld ? NameOf({0, 0, place}) : pattern))
            continue;
        // With 4 worlds an output per world runs from 0 to 3; one of the whole job runs once, with
        // -1.
        for (int64_t world = Outputs[output].PerWorld ? 0 : -1;
             world < (Outputs[output].PerWorld ? worlds : 0); ++world) {
            TName name{0, static_cast<int32_t>(world), place};
            name.Digest = Digest64(Normal(NameOf(name)));
            Names.push_back(name);
        }
    }
    // Equal digests become neighbours, and the ties by world and output make the collision
    // reported the same each time.
    std::sort(Names.begin(), Names.end(), [](const TName& A, const TName& B) {
        return A.Digest != B.Digest           ? A.Digest < B.Digest
               : A.WorldIndex != B.WorldIndex ? A.WorldIndex < B.WorldIndex
                                              : A.Output < B.Output;
    });
    for (std::size_t i = 1; i < Names.size(); ++i)
        if (Names[i].Digest == Names[i - 1].Digest) {
            const std::string path = NameOf(Names[i]);
            // Different paths can share a digest, so the paths themselves decide.
            if (Normal(path) == Normal(NameOf(Names[i - 1])))
                return Collision(Names[i - 1], Names[i], path);
        }
    // Names that differ and still lead to one file (a link), among one world's outputs.
    for (std::size_t a = 0; a < Outputs.size(); ++a)
        for (std::size_t b = a + 1; b < Outputs.size(); ++b) {
            // World 0 stands for the others here, and the digest stays 0 because NameOf does not
            // read it.
            const TName first{0, 0, static_cast<uint8_t>(a)};
            const TName second{0, 0, static_cast<uint8_t>(b)};
            const std::string pathA = Outputs[a].PerWorld ? NameOf(first) : *Outputs[a].Pattern;
            const std::string pathB = Outputs[b].PerWorld ? NameOf(second) : *Outputs[b].Pattern;
            // Only the first name can be a frame's: --png heads Outputs, so it is never the second
            // of a pair.
            if (SameOutputFile(Outputs[a].Option == std::string_view("--png") ? ExpandStep(pathA, 0)
                                                                              : pathA,
                               pathB))
                return Collision(first, second, pathB);
        }
    // Left to the end, so folders are tried only once the names are known not to clash.
    return CheckFolders();
}

bool TOutputNames::Holds(const std::string& Path) const {
    const std::string normal = Normal(Path);
    const uint64_t digest = Digest64(normal);
    // A binary search to the first name with this digest; the loop then compares real paths
    // through the run of equal digests.
    auto at = std::lower_bound(Names.begin(), Names.end(), digest,
                               [](const TName& Name, uint64_t D) { return Name.Digest < D; });
    for (; at != Names.end() && at->Digest == digest; ++at)
        if (Normal(NameOf(*at)) == normal)
            return true;
    return false;
}

int TOutputNames::RemoveLeftovers() const {
    int removed = 0;
    // Options is null until Check has run; Folders is then empty too, and the result is 0.
    const bool frames = Options != nullptr && Options->PngEvery > 0;
    for (const std::string& folder : Folders)
        removed += RemoveLeftoverTemporaries(folder, [&](const std::string& Name) {
            // Covers names without a step. Frames are held with {step} unfilled, so
            // "world-0000000040.png" is found below only as "world-{step}.png"; each place where
            // ten digits fit is tried, as the name may hold other numbers.
            if (Holds(folder + Name))
                return true;
            // A frame's temporary: its name with the step's ten digits put back as {step}.
            for (std::size_t at = 0; frames && at + 10 <= Name.size(); ++at)
                if (std::all_of(Name.begin() + static_cast<std::ptrdiff_t>(at),
                                Name.begin() + static_cast<std::ptrdiff_t>(at + 10),
                                [](char C) { return C >= '0' && C <= '9'; }) &&
                    Holds(folder + Name.substr(0, at) + kStepField + Name.substr(at + 10)))
                    return true;
            // A file whose name is not one of this job's is not claimed, even in a folder the job
            // writes to.
            return false;
        });
    return removed;
}

} // namespace ambrevil::app
