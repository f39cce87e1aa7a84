/// What the process holds at a quiet point of the soak, when the host has released everything and the plug-in's
/// threads have ended, and whether it stays flat over the run.
#pragma once

#include <string>
#include <vector>

namespace rig::soak
{
struct Sample
{
    double privateMiB = 0;
    double workingSetMiB = 0;
    long handles = 0;
    /// Those of the host and of the plug-in.
    long threads = 0;
    /// Those that the system's thread pool keeps, which come and go on their own time.
    long poolThreads = 0;
    /// The host's objects that are alive: the core that the plug-in keeps, and whatever it failed to release.
    long hostObjects = 0;
};

Sample Measure();

/// One line of figures.
std::string Describe(const Sample& sample);

class Figures
{
public:
    void Add(const Sample& sample) { m_samples.push_back(sample); }
    bool Empty() const { return m_samples.empty(); }
    const Sample& First() const { return m_samples.front(); }

    /// Prints first, last and highest of each figure, and gives the causes of failure; none when all is flat.
    std::vector<std::string> Report() const;

private:
    std::vector<Sample> m_samples;
};
} // namespace rig::soak
