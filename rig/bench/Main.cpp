// Runs one group of benchmarks, or all of them. scripts/bench starts it.

#include "rig/bench/Bench.h"

#include <fcntl.h>
#include <io.h>
#include <iostream>

namespace
{
using namespace rig::bench;

/// Each group gets the DLL freshly loaded, and must leave nothing behind.
bool RunGroup(const std::string& name, Group::Function run)
{
    try
    {
        const rig::ComApartment apartment;
        const rig::WinsockUse winsock;
        rig::ShippedPlugin plugin;
        run({plugin, name});
        plugin.Unload();
        return true;
    }
    catch (...)
    {
        std::cerr << "The group \"" << name << "\" failed: " << rig::CurrentExceptionText() << '\n';
        return false;
    }
}
} // namespace

int main(int argc, char** argv)
{
    // The output goes to a Unix terminal or script.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);

    if (argc > 2 || (argc == 2 && !Groups().contains(argv[1])))
    {
        std::cerr << "Usage: bench [GROUP]\nThe groups:";
        for (const auto& [name, run] : Groups())
            std::cerr << ' ' << name;
        std::cerr << '\n';
        return 2;
    }

    bool succeeded = true;
    for (const auto& [name, run] : Groups())
        if (argc == 1 || name == argv[1])
            succeeded &= RunGroup(name, run);
    return succeeded ? 0 : 1;
}
