/// The host's time objects. Any thread that has entered COM may call; a failure is thrown.
#pragma once

#include "com/HostObject.h"

#include "HostKit.h"

ComPtr<ITime64> MakeHostTime(DATE utc);

/// For many objects in a row; `factory` is one of `HostTime64`.
ComPtr<ITime64> MakeHostTime(CHostFactory& factory, DATE utc);

DATE UtcOf(ITime64* time);
