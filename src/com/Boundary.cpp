/*
 * Turns the exception being handled into an HRESULT by rethrowing it and sorting it by type, then
 * tells the logger if one is set. Both reporting functions must be called from a catch block,
 * since a rethrow with no exception ends the process.
 */
#include "com/Boundary.h"

#include <atomic>
#include <new>

namespace
{
std::atomic<FailureLogger> g_failureLogger;

/// The result of the exception that is being handled, and where it was raised when it says.
HRESULT Examine(std::source_location& where) noexcept
{
    try
    {
        throw;
    }
    catch (const ComFailure& failure)
    {
        where = failure.Where();
        // An exception that carries a success code, such as S_FALSE, becomes E_FAIL, so a failure
        // never looks like success.
        return FAILED(failure.Error()) ? failure.Error() : E_FAIL;
    }
    catch (const _com_error& error)
    {
        return FAILED(error.Error()) ? error.Error() : E_FAIL;
    }
    catch (const std::bad_alloc&)
    {
        return E_OUTOFMEMORY;
    }
    catch (...)
    {
        return E_FAIL;
    }
}
} // namespace

HRESULT ResultOfCurrentException() noexcept
{
    std::source_location where;
    return Examine(where);
}

void SetFailureLogger(FailureLogger logger) noexcept
{
    g_failureLogger = logger;
}

HRESULT ReportCurrentException(std::source_location boundary) noexcept
{
    const HRESULT result = Examine(boundary);
    if (const FailureLogger logger = g_failureLogger.load(std::memory_order_relaxed))
        logger({result, boundary});
    return result;
}
