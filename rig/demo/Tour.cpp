/*
 * Keeps the table in which steps enter themselves, ordered by stage, and prints progress.
 */
#include "rig/demo/Tour.h"

#include <iostream>

namespace rig::demo
{
Step::Step(Stage stage, const char* title, Function run) : title(title), run(run)
{
    Steps().emplace(stage, *this);
}

std::multimap<Stage, Step>& Steps()
{
    // Built on first use, because steps register during static initialization.
    static std::multimap<Stage, Step> steps;
    return steps;
}

void Say(const std::string& line)
{
    std::cout << "    " << line << '\n' << std::flush;
}
} // namespace rig::demo
