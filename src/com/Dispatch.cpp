#include "com/Dispatch.h"

#include "com/ModuleLock.h"
#include "com/SlimLock.h"

#include <mutex>

namespace
{
CSlimLock g_libraryLock;
ComPtr<ITypeLib> g_library; // under g_libraryLock

ComPtr<ITypeLib> EmbeddedLibrary()
{
    const std::lock_guard lock(g_libraryLock);
    if (!g_library)
        Check(LoadTypeLibEx(ModulePath() + _bstr_t(L"\\2"), REGKIND_NONE, &g_library));
    return g_library;
}
} // namespace

ComPtr<ITypeInfo> TypeInfoOf(REFGUID guid)
{
    ComPtr<ITypeInfo> info;
    Check(EmbeddedLibrary()->GetTypeInfoOfGuid(guid, &info));
    return info;
}
