// ambrevil-sim: the simulation without a window.
#include "cli/atomic_file.h"
#include "cli/options.h"
#include "cli/run.h"
#include "cli/state_dump.h"

#include <iostream>

int main(int argc, char** argv) {
    using namespace ambrevil;
    const cli::ParseResult parsed =
        cli::ParseOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.Error.empty()) {
        std::cerr << "ambrevil-sim: " << parsed.Error << "\n";
        return 2;
    }
    const cli::RunOptions& options = parsed.Options;
    if (options.Help) {
        std::cout << cli::HelpText();
        return 0;
    }
    TWorld world;
    cli::RunWorld(world, options);
    if (options.DumpPath.empty()) {
        std::cout << cli::Summary(world) << "\n";
        return 0;
    }
    if (const std::string why = cli::WriteFileAtomically(options.DumpPath, cli::StateJson(world));
        !why.empty()) {
        std::cerr << "ambrevil-sim: --dump: " << why << "\n";
        return 2;
    }
    return 0;
}
