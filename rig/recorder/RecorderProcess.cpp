#include "rig/recorder/RecorderProcess.h"

#include "rig/recorder/RecorderStream.h"
#include "rig/recorder/sim/Socket.h"

#include <array>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include <windows.h>

namespace rig
{
namespace
{

using sim::Socket;

void Start(const std::string& program, const std::string& arguments, const Socket& standardStreams)
{
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = reinterpret_cast<HANDLE>(standardStreams.Handle());
    startup.hStdOutput = startup.hStdInput;
    std::string commandLine = "recorder " + arguments;
    PROCESS_INFORMATION process{};
    // Wine gives no handles for a native process, so there are none to close.
    if (!CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process))
        throw std::runtime_error("Cannot start " + program + ": error " + std::to_string(GetLastError()) + ".");
}

std::string ReadLine(const Socket& socket)
{
    std::string line;
    while (!line.ends_with('\n'))
    {
        std::array<char, 4096> block{};
        const auto count = socket.Wait(Socket::Ready::ToRead, kRecorderPatience) ? socket.Receive(block) : std::nullopt;
        if (!count)
            throw std::runtime_error("The recorder program did not come up.");
        line.append(block.data(), *count);
    }
    return line;
}

} // namespace

/// The program's standard input and output. It is a socket because Wine cannot hand its pipes to a
/// native process.
struct RecorderProcess::Link
{
    Socket socket = Socket::Tcp({"127.0.0.1", 0});

    /// Connects the socket, and gives its other end.
    Socket Connect() const
    {
        const Socket listener = Socket::Tcp({"127.0.0.1", 0});
        listener.Listen(1);
        socket.StartConnecting({"127.0.0.1", listener.Port()});
        listener.Wait(Socket::Ready::ToRead, kRecorderPatience);
        return listener.Accept().value();
    }
};

RecorderProcess::RecorderProcess(const std::string& program, const std::string& arguments)
    : m_link(std::make_unique<Link>())
{
    Start(program, arguments, m_link->Connect());
    std::istringstream urls(ReadLine(m_link->socket));
    m_urls.assign(std::istream_iterator<std::string>(urls), {});
}

RecorderProcess::~RecorderProcess() = default;

void RecorderProcess::GoDown(int index) const
{
    Command("down " + std::to_string(index));
}

void RecorderProcess::Reboot(int index) const
{
    Command("reboot " + std::to_string(index));
}

/// The program carries out each line in turn, between its other work.
void RecorderProcess::Command(const std::string& command) const
{
    if (!m_link->socket.Send(command + "\n"))
        throw std::runtime_error("The recorder program is gone.");
}

} // namespace rig
