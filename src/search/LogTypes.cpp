#include "search/LogTypes.h"

#include <utility>

namespace
{
constexpr std::pair<std::string_view, std::optional<LogItemEnum>> kLogTypes[] = {
    {"System.StartUp", LOG_SYS_POWER_ON},
    {"System.ShutDown", LOG_SYS_POWER_OFF},
    {"System.Upgrade", LOG_SYS},
    {"System.SetCurrentTime", LOG_SYS_DATETIME_CHANGE},
    {"Config.Save", LOG_CONFIG},
    {"Storage.Error", LOG_SYS},
    {"Storage.SetWorkDirGroup", LOG_HDD_CHG},
    {"Event.StorageFormat.Start", LOG_SYS_HDD_FORMAT},
    {"Event.StorageLowSpace.Start", LOG_SYS_HDD_FULL},
    {"Event.StorageNotExist.Start", LOG_HDD_CHG},
    {"Storage.Initialize", LOG_HDD_CHG},
    {"Storage.SetCurrentWorkDir", LOG_HDD_CHG},
    {"Event.StorageLowSpace.Stop", LOG_HDD_CHG},
    {"Storage.Raid", LOG_HDD_CHG},
    {"Event.AlarmLocal.Start", LOG_REC_ALARM},
    {"Event.AlarmNet.Start", LOG_REC_ALARM},
    {"Event.AlarmLocal.Stop", LOG_REC_ALARM},
    {"Event.VideoLoss.Start", LOG_REC_VIDEOLOSS},
    {"Event.VideoLoss.Stop", LOG_REC_VIDEOLOSS},
    {"Event.VideoMotion.Start", LOG_REC_MOTIONDETECTION},
    {"Event.VideoMotion.Stop", LOG_REC_MOTIONDETECTION},
    {"Event.NetAbort.Start", LOG_SYS_NETWORK_LOST},
    {"Event.NetAbort.Stop", std::nullopt},
    {"Event.VideoBlind.Start", LOG_REC_ALARM},
    {"Event.VideoBlind.Stop", LOG_REC_ALARM},
    {"Event.IPConflict.Start", LOG_SYS_NETWORK_LOST},
    {"Event.IPConflict.Stop", std::nullopt},
    {"Event.MacConflict.Start", std::nullopt},
    {"Event.MacConflict.Stop", std::nullopt},
    {"Event.TemperatureAlarm.Start", LOG_SYS_ALARM_RESET},
    {"Event.TemperatureAlarm.Stop", LOG_SYS_ALARM_RESET},
    {"Account.LogIn", LOG_LOGIN_LOCAL},
    {"Account.LogOut", LOG_LOGOUT_LOCAL},
    {"Account.AddUser", LOG_CONFIG_CHG},
    {"Account.DeleteUser", LOG_CONFIG_CHG},
    {"Account.ModifyUser", LOG_CONFIG_CHG},
    {"Account.AddGroup", LOG_CONFIG_CHG},
    {"Account.DeleteGroup", LOG_CONFIG_CHG},
    {"Account.ModifyGroup", LOG_CONFIG_CHG},
};
} // namespace

std::optional<LogItemEnum> MapLogType(std::string_view name)
{
    for (const auto& [known, type] : kLogTypes)
        if (known == name)
            return type;
    return LOG_UNDEFINED;
}
