#include "runtime/RefCounted.h"

#include "runtime/Thread.h"

#include <memory>

long CRefCounted::Release() noexcept
{
    const long count = m_references.Decrement();
    if (count == 0)
    {
        RunGuarded([this] { FinalRelease(); });
        DropHolder();
    }
    return count;
}

void CRefCounted::StartThread(std::function<void()> body)
{
    ++m_holders;
    const std::shared_ptr<CRefCounted> holder(this, [](CRefCounted* object) { object->DropHolder(); });
    // The pair's order makes what the body has captured go before the object does.
    StartWorkerThread([work = std::pair(holder, std::move(body))] { work.second(); });
}

void CRefCounted::DropHolder() noexcept
{
    if (--m_holders == 0)
        delete this;
}
