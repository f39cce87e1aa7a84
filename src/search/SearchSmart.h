/// Finds the times at which the recorder saw motion in a region of the picture.
#pragma once

#include "search/SearchSession.h"

class CoSearchSmart final : public CSearchSession, public IiSearchSmartWorker
{
public:
    static ComPtr<ISearchSession> Create(const SSearchContext& context);

    explicit CoSearchSmart(const SSearchContext& context);

    STDMETHODIMP put_VcaConfigDataFilter(IVcaConfigData* filter) noexcept override;

    void SetSearchParameters(const SMotionSearchParams& params) override { SelectOnly(params); }

private:
    const CLSID& ClassId() const override { return __uuidof(CoSearchSmart); }
    bool Search(const SSearchFilter& filter) override;

    std::optional<SMotionRegion> ReadRegion();
    bool FindMotion(const SSearchFilter& filter, const std::string& conditions);

    ComPtr<IVcaConfigData> m_regionFilter; // under m_filterLock
};
