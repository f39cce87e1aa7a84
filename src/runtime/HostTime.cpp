#include "runtime/HostTime.h"

namespace
{
ComPtr<ITime64> Set(ComPtr<ITime64> time, DATE utc)
{
    Check(time->put_UTC(utc));
    return time;
}
} // namespace

ComPtr<ITime64> MakeHostTime(DATE utc)
{
    return Set(CreateHostObject<ITime64>(__uuidof(HostTime64)), utc);
}

ComPtr<ITime64> MakeHostTime(CHostFactory& factory, DATE utc)
{
    return Set(factory.Create<ITime64>(), utc);
}

DATE UtcOf(ITime64* time)
{
    DATE utc = 0;
    Check(time->get_UTC(&utc));
    return utc;
}
