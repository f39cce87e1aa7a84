// Tours a recorder through the shipped DLL, as a host would. scripts/demo starts it.

#include "rig/demo/Tour.h"

#include <fcntl.h>
#include <io.h>
#include <iomanip>
#include <iostream>
#include <optional>
#include <sstream>

namespace rig::demo
{
namespace
{
// Pads shorter titles so that the results line up in the summary; setw does not cut a longer one.
constexpr int kTitleWidth = 14;

/// Announces each step, and keeps its result for the summary.
class Report
{
public:
    void Run(const char* title, const std::function<std::string()>& step)
    {
        // Set before the step runs, so that after an exception CurrentStep names the one that
        // failed. The summary gets its line only on success. Only the pointer is kept, so the
        // title must outlive the report's use of it.
        m_current = title;
        // Flushed so that the title is visible during a step that takes long.
        std::cout << title << '\n' << std::flush;
        const std::string result = step();
        m_summary << "    " << std::left << std::setw(kTitleWidth) << title << ' ' << result << '\n';
    }

    const char* CurrentStep() const { return m_current; }
    std::string Summary() const { return m_summary.str(); }

private:
    const char* m_current = "Start";
    std::ostringstream m_summary;
};

void RunTour(Report& report, const std::string& url, bool simulated)
{
    // Declared first, so COM is left only after the tour and the plug-in are gone.
    const ComApartment apartment;
    // Empty until the Start step fills it, so that a failure to load is reported under that step.
    std::optional<ShippedPlugin> plugin;
    report.Run("Start", [&] {
        Say(plugin.emplace().Status());
        return "registered the plug-in and started its core";
    });

    // Made only now because it needs the loaded plug-in. The folder is taken from the current
    // directory.
    Tour tour{*plugin, url, simulated, std::filesystem::absolute("build/demo").make_preferred()};
    for (const auto& entry : Steps())
        report.Run(entry.second.title, [&] { return entry.second.run(tour); });

    report.Run("Stop", [&] {
        // The order matters: disconnect, release the proxy, and only then unload the DLL that its
        // code lives in.
        if (tour.proxy)
            Require(tour.proxy->Disconnect(), "Disconnect");
        tour.proxy.Reset();
        plugin->Unload();
        Say("The plug-in is unloaded.");
        return "unloaded the plug-in; no thread or object is left";
    });
}
} // namespace
} // namespace rig::demo

int wmain(int argc, wchar_t** argv)
{
    // The output goes to a Unix terminal.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);

    // The option is accepted only as the first of two arguments. Any other count or order gets the
    // usage text and exit code 2.
    const bool simulated = argc == 3 && std::wstring_view(argv[1]) == L"--simulated";
    if (argc != 2 && !simulated)
    {
        std::cerr << "Usage: demo [--simulated] URL\n";
        return 2;
    }

    // Lives outside the try block, so the handler can still ask which step failed.
    rig::demo::Report report;
    try
    {
        // The URL is the last argument in both forms.
        rig::demo::RunTour(report, ToUtf8(argv[argc - 1]), simulated);
        std::cout << "\nSummary\n" << report.Summary();
        return 0;
    }
    catch (...)
    {
        std::cerr << "\nThe step \"" << report.CurrentStep() << "\" failed: " << rig::CurrentExceptionText() << '\n';
        return 1;
    }
}
