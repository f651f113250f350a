// Writing a file so that it either appears complete or not at all: the content goes to a
// temporary file in the same folder, which is renamed over the target when complete.
#pragma once

#include <cstdio>
#include <string>

namespace ambrevil::cli {

// A file written piece by piece under a hidden temporary name and renamed over its target by
// Commit. Anything that ends it otherwise (an error, a stopped run, the destructor) removes the
// temporary, so a reader never sees a partial file.
class TAtomicFile {
public:
    TAtomicFile() = default;
    TAtomicFile(const TAtomicFile&) = delete;
    TAtomicFile& operator=(const TAtomicFile&) = delete;
    ~TAtomicFile() { Abandon(); }

    // Creates the temporary beside Path; on failure returns why, else "".
    std::string Open(const std::string& Path);
    bool IsOpen() const { return File != nullptr; }
    // Buffered; the first failure is kept and reported by Commit.
    void Write(const char* Data, std::size_t Size);
    void Write(const std::string& Text) { Write(Text.data(), Text.size()); }
    // Flushes, closes and renames over the target; on failure removes the temporary and returns
    // why, else "".
    std::string Commit();
    // Closes and removes the temporary, if any.
    void Abandon();

private:
    std::string Target;
    std::string Temporary;
    std::FILE* File = nullptr;
    int Error = 0;
};

// Writes Content to Path; on failure returns why (and leaves no file behind), else "".
std::string WriteFileAtomically(const std::string& Path, const std::string& Content);

// Whether a file can be made at Path: creates and removes a temporary beside it. Returns why not
// (the folder is missing, is not writable, Path names a folder), else "".
std::string CheckWritable(const std::string& Path);

} // namespace ambrevil::cli
