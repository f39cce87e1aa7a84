/*
 * Builds a fixed configuration in a host object, wraps it with the filter's start and end times
 * and posts it as the run's single result. The channels in the filter play no part.
 */
#include "search/SearchVcaConfig.h"

#include "com/ByteArray.h"
#include "com/HostObject.h"
#include "search/SearchResult.h"

namespace
{
constexpr SSessionTexts kTexts{
    .file = __FILE__,
    .className = "CoSearchVcaConfig",
    .name = "VcaConfig",
    .type = "Get type=%d.",
    .addIdentifier = "Track=%d.",
    .getFirstAndLast = "Get first and last only=%d.",
    .start = "Start search,search type=VcaConfig, timeout=%d.",
    .stop = "Stop search, search type=%s.",
};
} // namespace

ComPtr<ISearchSession> CoSearchVcaConfig::Create(const SSearchContext& context)
{
    return MakeObject<CoSearchVcaConfig>(context);
}

CoSearchVcaConfig::CoSearchVcaConfig(const SSearchContext& context)
    : CSearchSession(context, kTexts, Selection::FirstOnly)
{
}

STDMETHODIMP CoSearchVcaConfig::get_IsComplete(VARIANT_BOOL* complete) noexcept
{
    return LockedGet(complete, [&] {
        const bool completed = IsCompleted();
        LOG(LOG_OPERATE, "Compelete flag=%d.", completed);
        return completed;
    });
}

// Both values go to the host's event interface as they come; the log line alone turns the flag
// into text.
void CoSearchVcaConfig::FireVcaConfigSearchResult(DATE systemTime, bool end)
{
    LOG(LOG_DEBUG, "%s search: systemtime=%lf, endflag=%s", Name(), systemTime, end ? "TRUE" : "FALSE");
    Notify(&_IiSearchVcaConfigEvents::OnVcaConfigSearchResult, systemTime, end);
}

bool CoSearchVcaConfig::Search(const SSearchFilter& filter)
{
    const auto configuration = CreateHostObject<IVcaConfigData>(__uuidof(HostVcaConfigData));
    // The temporary array lives until the end of this statement, so it outlasts the put_Buffer
    // call. The buffer is filled before the result below takes the configuration.
    Check(configuration->put_Buffer(MakeByteArray(MakeFullVcaConfigData()).get()));
    const auto result = MakeObject<CVcaConfigSearchResult>(filter.start.Get(), filter.end.Get(), configuration.Get());
    // Posted through PostResultRegardless, where the motion, timeline and track searches use
    // PostResult.
    PostResultRegardless(ResultEvent::VcaConfig, result.Get());
    return true;
}
