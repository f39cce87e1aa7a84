/*
 * Runs the request loop of one connection. A request is read, then matched against the fault rules
 * and answered under the state's lock; the reply is sent without that lock, so a slow client does
 * not hold up the others. Faults can replace the answer, delay it or break off its sending. The
 * loop ends only by an exception, and destructors do the tidying: they close the reply's stream
 * and take the connection off the count.
 */
#include "rig/recorder/sim/Exchange.h"

#include "rig/recorder/sim/Access.h"
#include "rig/recorder/sim/Stream.h"

namespace rig::sim
{
namespace
{

using Kind = Fault::Kind;
using Lock = std::unique_lock<std::mutex>;

Reply AnswerCgi(State& state, const Request& request)
{
    // Authentication comes before the path is looked at, so an unknown script also gets the
    // challenge.
    const Account* const account = Authenticate(state, request);
    if (!account)
        return Challenge(state);
    const Query query(request.path);
    const std::string action = query.Text("action");
    for (const auto routes : {ConfigurationRoutes(), DeviceRoutes(), SearchRoutes(), StreamRoutes()})
        for (const Route& route : routes)
            if (route.script == query.Script() && route.action == action)
                return route.handler({state, query, *account});
    throw Refusal{501};
}

Reply Answer(State& state, const Request& request)
{
    try
    {
        Require(request.method == "GET" || request.method == "POST");
        return request.method == "GET" ? AnswerCgi(state, request) : AnswerRpc(state, request);
    }
    catch (const Refusal& refusal)
    {
        return refusal.ToReply();
    }
}

Fault TakeFault(State& state, const Request& request)
{
    std::optional<Fault> fault;
    for (FaultRule& rule : state.faultRules)
    {
        if (rule.times == 0 || rule.fault.atChallenge != request.IsChallenge() || !request.Contains(rule.text))
            continue;
        // A rule counts its skips down even when an earlier rule has already supplied this
        // request's fault, but then keeps its times. With A{skip 0, times 1} and B{skip 1, times
        // 1} both matching, the first request takes A and lowers B's skip to 0; the second takes
        // B.
        if (rule.skip > 0)
        {
            --rule.skip;
        }
        else if (!fault)
        {
            --rule.times;
            ++state.faultsApplied;
            fault = rule.fault;
        }
    }
    return fault.value_or(Fault());
}

/// One request and its reply.
class Exchange
{
public:
    Exchange(State& state, Connection& connection) : m_state(state), m_connection(connection) {}

    Exchange(const Exchange&) = delete;
    Exchange& operator=(const Exchange&) = delete;
    ~Exchange()
    {
        if (m_reply.afterSending)
            m_reply.afterSending();
        if (!m_reply.stream)
            return;
        const std::scoped_lock lock(m_state.mutex);
        m_reply.stream->MarkClosed();
        if (!m_state.options.keepsJournal)
            std::erase(m_state.streams, m_reply.stream);
        m_state.Changed();
    }

    void Run(const Request& request)
    {
        CarryOut(request);
        // No case breaks: each relies on Reset, Stall or Close not returning.
        switch (m_fault.kind)
        {
        case Kind::Refuse: m_connection.Reset();
        case Kind::Stall: m_connection.Stall();
        case Kind::Substitute: m_connection.Send(m_fault.substitute); m_connection.Close();
        default: SendReply();
        }
    }

private:
    /// Holds the lock throughout unless a fault makes it wait, so that a test which sees the request in
    /// the journal also sees what it did.
    void CarryOut(const Request& request)
    {
        Lock lock(m_state.mutex);
        if (m_state.options.keepsJournal)
            m_state.journal.push_back(request);
        m_fault = TakeFault(m_state, request);
        m_state.Changed();
        if (m_fault.kind == Kind::Refuse || m_fault.kind == Kind::Stall || m_fault.kind == Kind::Substitute)
            return;

        if (m_fault.kind == Kind::Delay || m_fault.kind == Kind::HoldRequest)
            Hold(lock);
        m_reply = Answer(m_state, request);
        if (m_fault.kind == Kind::FallSilent && m_reply.stream)
            m_reply.stream->FallSilentAfter(m_fault.pictures);
        // Held after Answer, the request has taken effect while the client still waits.
        // HoldRequest waits before Answer, so its reply reflects changes made meanwhile.
        if (m_fault.kind == Kind::HoldReply)
            Hold(lock);
    }

    void Hold(Lock& lock)
    {
        using Clock = std::chrono::steady_clock;
        const Clock::time_point end =
            m_fault.kind == Kind::Delay ? Clock::now() + m_fault.delay : Clock::time_point::max();
        // Only a release that comes after this point counts, and it also ends a Delay early. The
        // wait lets go of the lock, and its slices let WatchForEnd look at the connection now and
        // then.
        for (const int releases = m_state.releaseCount; m_state.releaseCount == releases && Clock::now() < end;)
        {
            m_state.changed.wait_until(lock, std::min(end, Clock::now() + kWaitSlice));
            m_connection.WatchForEnd();
        }
        m_state.Changed();
    }

    void SendReply()
    {
        if (m_reply.beforeSending)
            m_reply.beforeSending();
        if (m_reply.stream)
        {
            m_connection.Send(m_reply.Head());
            m_reply.stream->Serve(m_connection, [this](std::string_view bytes) { SendBody(bytes); });
        }
        if (!BreaksOff())
            return m_connection.Send(m_reply.Head() + m_reply.body);
        // With no body to cut, the head itself is cut, and bodyBytes counts its bytes.
        if (m_reply.body.empty())
            return SendBody(m_reply.Head());
        m_connection.Send(m_reply.Head());
        SendBody(m_reply.body);
    }

    bool BreaksOff() const { return m_fault.kind == Kind::CutBody || m_fault.kind == Kind::StallBody; }

    void SendBody(std::string_view bytes)
    {
        if (!BreaksOff())
            return m_connection.Send(bytes);
        // Without a set amount, half of the first piece goes out. What is left of a set amount
        // carries over: with 150 and stream pieces of 100 bytes, the first goes whole and leaves
        // 50, and the second stops after 50.
        const std::size_t allowed = m_fault.bodyBytes.value_or(bytes.size() / 2);
        m_connection.Send(bytes.substr(0, allowed));
        if (allowed > bytes.size())
            m_fault.bodyBytes = allowed - bytes.size();
        else if (m_fault.kind == Kind::CutBody)
            m_connection.Close();
        else
            m_connection.Stall();
    }

    State& m_state;
    Connection& m_connection;
    Fault m_fault;
    Reply m_reply;
};

/// Counts a connection for as long as it lives.
class CountedConnection
{
public:
    explicit CountedConnection(State& state) : m_state(state) { Count(1); }
    CountedConnection(const CountedConnection&) = delete;
    CountedConnection& operator=(const CountedConnection&) = delete;
    ~CountedConnection() { Count(-1); }

private:
    void Count(int change)
    {
        const std::scoped_lock lock(m_state.mutex);
        m_state.connections += change;
        m_state.Changed();
    }

    State& m_state;
};

} // namespace

void ServeConnection(State& state, Connection& connection)
{
    const CountedConnection counted(state);
    // The Exchange is built before ReadRequest runs, so if the connection ends between requests,
    // its destructor finds an empty reply and does nothing. The buffer outlives each round and
    // carries over bytes that came early.
    for (std::string buffer;;)
        Exchange(state, connection).Run(ReadRequest(connection, buffer));
}

} // namespace rig::sim
