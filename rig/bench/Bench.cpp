#include "rig/bench/Bench.h"

#include <filesystem>
#include <iomanip>
#include <iostream>

namespace rig::bench
{
void Bench::Report(std::string_view name, double value) const
{
    std::cout << group << '.' << name << ' ' << std::setprecision(6) << value << '\n' << std::flush;
}

Group::Group(const char* name, Function run)
{
    Groups().emplace(name, run);
}

std::map<std::string, Group::Function>& Groups()
{
    static std::map<std::string, Group::Function> groups;
    return groups;
}

RecorderProcess StartRecorder(const std::string& options)
{
    return {std::filesystem::absolute(R"(build\native\bin\recorder)").string(), options};
}
} // namespace rig::bench
