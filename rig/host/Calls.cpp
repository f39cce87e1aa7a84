/*
 * Turns failed HRESULTs into exceptions that name the call and its place in the source, and turns
 * a caught exception back into text.
 */
#include "rig/host/Calls.h"

#include <cstdio>
#include <stdexcept>

namespace rig
{
std::string ResultText(HRESULT result)
{
    char text[16];
    snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(result));
    return text;
}

void Require(HRESULT result, std::string_view what, std::source_location where)
{
    if (SUCCEEDED(result))
        return;
    // Keeps only the file name; without a '/', rfind gives npos, and npos + 1 is 0, so the whole
    // path stays.
    const std::string_view path = where.file_name();
    throw std::runtime_error(std::string(what) + " failed with " + ResultText(result) + " (" +
                             std::string(path.substr(path.rfind('/') + 1)) + ":" + std::to_string(where.line()) + ")");
}

std::string CurrentExceptionText()
{
    try
    {
        // Rethrows the exception being handled to sort it by type, so this may be called only
        // inside a catch block.
        throw;
    }
    catch (const std::exception& error)
    {
        return error.what();
    }
    catch (...)
    {
        return "a COM call failed with " + ResultText(ResultOfCurrentException());
    }
}

void RunInsideEvent(const std::function<void()>& body) noexcept
{
    try
    {
        body();
    }
    catch (...)
    {
        fprintf(stderr, "Inside an event: %s\n", CurrentExceptionText().c_str());
        // TerminateProcess does not flush C streams, so they are flushed first.
        fflush(nullptr);
        TerminateProcess(GetCurrentProcess(), 1);
    }
}
} // namespace rig
