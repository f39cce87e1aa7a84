#include "device/connection/Interfaces.h"
#include "runtime/Log.h"

ConnectResultEnum PluginCalcQMVConnectResult(ConnectorState state, eCeResult result)
{
    if (state == ecsConnected)
        return creInitialized;
    if (state == ecsTemporarilyDisconnected)
    {
        LOG_FROM("PluginUtils", __func__, LOG_OPERATE, "_MyTest_:ecsTemporarilyDisconnected");
        return creConnectionLost;
    }
    if (state != ecsPermanentlyDisconnected || result > eceAccountBlocked)
        return creUndefined;
    if (result == eceOk)
        return creConnectionTerminated;
    return result == eceWrongCredentials ? creInvalidCredentials : creConnectionFailure;
}
