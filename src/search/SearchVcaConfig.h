/// Answers with the one video-analysis configuration that a recorder has at all times: the whole picture. It asks the
/// recorder nothing.
#pragma once

#include "search/SearchSession.h"

class CoSearchVcaConfig final : public CSearchSession, public IiSearchVcaConfigWorker
{
public:
    static ComPtr<ISearchSession> Create(const SSearchContext& context);

    explicit CoSearchVcaConfig(const SSearchContext& context);

    /// Whether the run is over, whatever its outcome.
    STDMETHODIMP get_IsComplete(VARIANT_BOOL* complete) noexcept override;

    void SetSearchParameters(const SMotionSearchParams& params) override { SelectOnly(params); }
    void FireVcaConfigSearchResult(DATE systemTime, bool end);

private:
    const CLSID& ClassId() const override { return __uuidof(CoSearchVcaConfig); }
    bool Search(const SSearchFilter& filter) override;
};
