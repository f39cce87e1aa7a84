/// Lists the channels that the user may play back, whatever the filter holds. It asks the recorder nothing.
#pragma once

#include "search/SearchSession.h"

class CoSearchTrack final : public CSearchSession
{
public:
    static ComPtr<ISearchSession> Create(const SSearchContext& context);

    explicit CoSearchTrack(const SSearchContext& context);

private:
    const CLSID& ClassId() const override { return __uuidof(CoSearchTrack); }
    bool Search(const SSearchFilter& filter) override;
};
