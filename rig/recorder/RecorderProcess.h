// Runs the native program `recorder` from a Windows program under Wine, so that the recorder's work
// is no part of what a benchmark measures.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace rig
{

class RecorderProcess
{
public:
    /// Returns when the recorders are ready, and throws when they do not come up. `arguments` are those
    /// of program/CommandLine.cpp, such as "--channels 32 --frame-size 65536 --rate 0".
    RecorderProcess(const std::string& program, const std::string& arguments);
    /// Ends the program, as does the end of this process.
    RecorderProcess(const RecorderProcess&) = delete;
    RecorderProcess& operator=(const RecorderProcess&) = delete;
    ~RecorderProcess();

    const std::vector<std::string>& Urls() const { return m_urls; }
    const std::string& Url() const { return m_urls.front(); }

    /// Takes the recorder of `Urls()[index]` off the network: it refuses connections and keeps its sessions.
    void GoDown(int index) const;
    /// Restarts that recorder, as `Recorder::Reboot` does, whether it was up or down.
    void Reboot(int index) const;

private:
    void Command(const std::string& command) const;

    struct Link;
    std::unique_ptr<Link> m_link;
    std::vector<std::string> m_urls;
};

} // namespace rig
