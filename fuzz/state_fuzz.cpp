// SPDX-License-Identifier: MIT
// Feeds arbitrary bytes to the state loader (text, or gzip-compressed text): it must refuse or
// load without crashing, and a world it loads must hold what a world holds, step on with any
// step values, and save to a text that loads back to the same world.
//
// Byte mutations rarely keep a state whole while they leave a field out or move one, so an input
// that is a JSON document is also changed as a document: a field of one of its objects left out,
// moved first, last or anywhere, or given a value of another type or at the edge of a range.
#include "app/memory_estimate.h"
#include "app/state/state_file.h"
#include "app/state/state_read.h"
#include "app/state/state_write.h"
#include "simulation/step.h"
#include "simulation/world_hash.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string_view>
#include <vector>

namespace {

using namespace ambrevil;

void Require(bool Condition) {
    if (!Condition)
        std::abort();
}

using TJson = nlohmann::ordered_json;

// Values of every type, at and past the edges of the state's ranges.
const TJson& OtherValues() {
    static const TJson values = TJson::parse(
        R"([null, true, false, "5", "", [], {}, [0, 0], 0, 1, -1, 2, 21, 255, 360, 4040, 4041,
            65535, 1000000, 2147483646, 2147483647, 4294967295, 4294967296, 0.5, -0.0])");
    return values;
}

// Every object in Value, the document's own first.
void Objects(TJson& Value, std::vector<TJson*>& Out) {
    if (Value.is_object())
        Out.push_back(&Value);
    if (Value.is_structured())
        for (TJson& inner : Value)
            Objects(inner, Out);
}

// Changes one field of one object of Doc (the document's own half the time); false when it has
// no fields.
bool MutateDocument(TJson& Doc, std::minstd_rand& Random) {
    std::vector<TJson*> objects;
    Objects(Doc, objects);
    if (objects.empty())
        return false;
    const auto pick = [&Random](std::size_t Count) {
        return std::uniform_int_distribution<std::size_t>(0, Count - 1)(Random);
    };
    TJson& object = Random() % 2 == 0 ? *objects[0] : *objects[pick(objects.size())];
    if (object.empty())
        return false;
    std::vector<std::string> keys;
    for (const auto& item : object.items())
        keys.push_back(item.key());
    const std::string key = keys[pick(keys.size())];
    TJson value = std::move(object[key]);
    object.erase(key);
    switch (Random() % 4) {
    case 0: // left out
        return true;
    case 1: { // given another value
        const TJson& values = OtherValues();
        object[key] = values[pick(values.size())];
        return true;
    }
    default: { // moved: first, last or anywhere
        TJson moved = TJson::object();
        const std::size_t at = pick(object.size() + 1);
        std::size_t i = 0;
        for (auto& item : object.items()) {
            if (i++ == at)
                moved[key] = value;
            moved[item.key()] = std::move(item.value());
        }
        if (at == object.size())
            moved[key] = std::move(value);
        object = std::move(moved);
        return true;
    }
    }
}

} // namespace

extern "C" std::size_t LLVMFuzzerMutate(uint8_t* Data, std::size_t Size, std::size_t MaxSize);

// Half the time, and whenever the input is not a JSON document, libFuzzer's own byte mutations.
extern "C" std::size_t LLVMFuzzerCustomMutator(uint8_t* Data, std::size_t Size, std::size_t MaxSize,
                                               unsigned int Seed) {
    std::minstd_rand random(Seed);
    if (random() % 2 == 0)
        return LLVMFuzzerMutate(Data, Size, MaxSize);
    TJson doc = TJson::parse(Data, Data + Size, nullptr, false);
    if (doc.is_discarded() || !MutateDocument(doc, random))
        return LLVMFuzzerMutate(Data, Size, MaxSize);
    const std::string text = doc.dump();
    if (text.size() > MaxSize)
        return LLVMFuzzerMutate(Data, Size, MaxSize);
    std::memcpy(Data, text.data(), text.size());
    return text.size();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, std::size_t Size) {
    TWorld world;
    world.Rng.State = 7;
    app::TMemorySource source(std::string_view(reinterpret_cast<const char*>(Data), Size));
    const std::string why = app::LoadStateData(source, world, app::StateLimitsOfThisMachine());
    if (!why.empty()) {
        Require(why.find('\n') == std::string::npos);
        Require(!world.HasWorld() && world.Rng.State == 7); // untouched
        return 0;
    }
    // What the loader accepted, it writes back the same.
    const std::string saved = app::StateJson(world);
    TWorld again;
    Require(app::LoadStateJson(saved, again, app::StateLimitsOfThisMachine()).empty());
    Require(WorldHash(again) == WorldHash(world));
    for (std::size_t i = 0; i < world.Agents().size(); ++i) {
        Require(world.Agents()[i].CellX >= 0 && world.Agents()[i].CellX < world.Grid().ColCount());
        Require(world.Agents()[i].CellY >= 0 && world.Agents()[i].CellY < world.Grid().RowCount());
    }
    StepParameters parameters;
    parameters.AngleThreshold = static_cast<int32_t>(Size % 181);
    parameters.SniffMethod = static_cast<int32_t>(Size % 3);
    for (int step = 0; step < 3; ++step)
        DoStep(world, parameters);
    for (std::size_t i = 0; i < world.Grid().CellCount(); ++i)
        Require(world.Grid().Chemical()[i] >= 0);
    return 0;
}
