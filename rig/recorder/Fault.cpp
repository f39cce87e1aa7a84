/*
 * Builds the faults that take more than setting a field; Garbage and Reply both end in Raw.
 */
#include "rig/recorder/Fault.h"

#include "rig/recorder/sim/Http.h"

#include <algorithm>
#include <random>

namespace rig
{

Fault Fault::Garbage()
{
    std::string noise(2000, '\0');
    // The generator starts from its default seed, so repeated calls give the same bytes.
    std::ranges::generate(noise, [random = std::minstd_rand()]() mutable { return static_cast<char>(random() >> 8); });
    return Raw(std::move(noise));
}

Fault Fault::Reply(int status, std::string body)
{
    const sim::Reply reply{.body = std::move(body), .status = status};
    return Raw(reply.Head() + reply.body);
}

Fault Fault::AtChallenge() const
{
    Fault fault = *this;
    fault.atChallenge = true;
    return fault;
}

} // namespace rig
