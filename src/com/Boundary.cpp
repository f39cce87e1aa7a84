#include "com/Boundary.h"

#include <new>

HRESULT ResultOfCurrentException() noexcept
{
    try
    {
        throw;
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
