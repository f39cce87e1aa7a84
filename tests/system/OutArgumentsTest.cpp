// Every getter of every object that a host can reach writes its out-arguments on each success and leaves no pointer
// behind on a failure. The getters are found in the type information, and each is called with out-arguments full of
// rubbish, as a host that does not initialise them would pass.

#include "search/Interfaces.h"
#include "tests/support/RecorderTest.h"

#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <set>

using namespace std::chrono_literals;

namespace
{
// Fills each out-argument before a call, so that a byte with another value proves a write.
constexpr uint8_t kRubbish = 0xA5;
/// More than the walk reaches, so that one that goes on making objects ends.
constexpr size_t kObjectLimit = 3000;

// Decides how an out-argument is judged after a failure and how it is released after a success.
enum class OutKind
{
    Value,
    Text,
    Object,
    Array,
    Variant
};

struct SOut
{
    OutKind kind = OutKind::Value;
    // The number of bytes that are compared with the rubbish. Walk::Call sets aside 64 for each
    // out-argument, so a size has to fit in that.
    size_t size = 0;

    // A VARIANT counts as a pointer because it may carry one, so it too must be cleared on a
    // failure.
    bool IsPointer() const { return kind != OutKind::Value; }
};

// How the leading input is passed, if there is one. Getters with None are called once, the others
// with 0 and with 1.
enum class IndexKind
{
    None,
    Number,
    Variant
};

/// A property getter, or a method that only hands out.
struct SGetter
{
    std::string name;
    // The interface to query for before the call, since the slot has a meaning only in that
    // interface's table.
    IID iid{};
    size_t slot = 0;
    IndexKind index = IndexKind::None;
    std::vector<SOut> outs;
};

// Gives nothing for strings, pointers and other types that need releasing or a closer look, which
// OutOf then sorts out itself.
std::optional<size_t> SizeOfValue(VARTYPE type)
{
    switch (type)
    {
    case VT_I1:
    case VT_UI1: return 1;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL: return 2;
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_R4:
    case VT_ERROR:
    case VT_HRESULT: return 4;
    case VT_I8:
    case VT_UI8:
    case VT_R8:
    case VT_DATE:
    case VT_CY: return 8;
    default: return std::nullopt;
    }
}

// Looks up what a user-defined type is. The alias means something only when the result is
// TKIND_ALIAS, and OutOf uses the size only for a record.
TYPEKIND KindOf(ITypeInfo* info, HREFTYPE reference, TYPEDESC& alias, size_t& size)
{
    ComPtr<ITypeInfo> referenced;
    rig::Require(info->GetRefTypeInfo(reference, &referenced), "GetRefTypeInfo");
    TYPEATTR* attributes = nullptr;
    rig::Require(referenced->GetTypeAttr(&attributes), "GetTypeAttr");
    const TYPEKIND kind = attributes->typekind;
    alias = attributes->tdescAlias;
    size = attributes->cbSizeInstance;
    referenced->ReleaseTypeAttr(attributes);
    return kind;
}

/// What `pointee`, the type that an out-argument points to, is.
std::optional<SOut> OutOf(ITypeInfo* info, TYPEDESC pointee)
{
    // An alias names another type, which may be an alias again.
    for (TYPEDESC alias{}; pointee.vt == VT_USERDEFINED; pointee = alias)
    {
        size_t size = 0;
        switch (KindOf(info, pointee.hreftype, alias, size))
        {
        case TKIND_ENUM: return SOut{OutKind::Value, 4};
        case TKIND_RECORD: return SOut{OutKind::Value, size};
        // This continues the for loop, not the switch, so the pointee becomes the alias and is
        // looked up in its turn.
        case TKIND_ALIAS: continue;
        default: return std::nullopt;
        }
    }
    if (const auto size = SizeOfValue(pointee.vt))
        return SOut{OutKind::Value, *size};
    switch (pointee.vt)
    {
    case VT_BSTR: return SOut{OutKind::Text, sizeof(BSTR)};
    case VT_UNKNOWN:
    case VT_DISPATCH: return SOut{OutKind::Object, sizeof(void*)};
    case VT_SAFEARRAY: return SOut{OutKind::Array, sizeof(SAFEARRAY*)};
    case VT_VARIANT: return SOut{OutKind::Variant, sizeof(VARIANT)};
    // GetterOf has already removed the outer pointer. An out-argument declared as IVideoInput**
    // therefore arrives as a pointer to a user-defined type, while IUnknown** arrives as plain
    // VT_UNKNOWN and is caught above.
    case VT_PTR: {
        const TYPEDESC& inner = *pointee.lptdesc;
        if (inner.vt == VT_UNKNOWN || inner.vt == VT_DISPATCH || inner.vt == VT_USERDEFINED)
            return SOut{OutKind::Object, sizeof(void*)};
        return std::nullopt;
    }
    default: return std::nullopt;
    }
}

// Says how to pass a leading input. Nothing means that the walk has no value to offer, and
// GetterOf then drops the whole method.
std::optional<IndexKind> IndexOf(ITypeInfo* info, const TYPEDESC& type)
{
    if (type.vt == VT_I2 || type.vt == VT_I4 || type.vt == VT_INT)
        return IndexKind::Number;
    if (type.vt == VT_VARIANT)
        return IndexKind::Variant;
    TYPEDESC alias{};
    size_t size = 0;
    // An enumeration is passed like an integer. Unlike OutOf, this does not look behind an alias,
    // so a parameter of an aliased type drops its method.
    if (type.vt == VT_USERDEFINED && KindOf(info, type.hreftype, alias, size) == TKIND_ENUM)
        return IndexKind::Number;
    return std::nullopt;
}

// MEMBERID_NIL asks for the name of the type itself. If no name is found, the result is empty.
std::string NameOf(ITypeInfo* info, MEMBERID member)
{
    BSTR name = nullptr;
    info->GetDocumentation(member, &name, nullptr, nullptr, nullptr);
    // With false, the wrapper takes over the string instead of copying it, and frees it on return.
    // The view below points into that string, so the result has to be a copy.
    const _bstr_t owner(name, false);
    const std::wstring_view wide(name ? name : L"");
    return {wide.begin(), wide.end()}; // the type library's names are ASCII
}

/// The function, if it takes at most one index and then only hands out.
std::optional<SGetter> GetterOf(ITypeInfo* info, const IID& iid, const FUNCDESC& function)
{
    // Plain methods are let in beside property getters, because some only hand out. Property
    // setters are not.
    const bool getter = function.invkind == INVOKE_PROPERTYGET || function.invkind == INVOKE_FUNC;
    // Walk::Call passes four arguments after the object, so a longer list could not be served.
    if (!getter || function.cParams < 1 || function.cParams > 4)
        return std::nullopt;
    // The offset is in bytes. With pointers of 8 bytes, 56 gives slot 7, the first one after the
    // three of IUnknown and the four of IDispatch.
    SGetter result{.iid = iid, .slot = function.oVft / sizeof(void*)};
    for (SHORT i = 0; i < function.cParams; ++i)
    {
        const ELEMDESC& parameter = function.lprgelemdescParam[i];
        const USHORT flags = parameter.paramdesc.wParamFlags;
        // Only the first parameter may be an input. A method that takes a long and hands out an
        // object passes with a Number index, while one that takes two longs is turned away at the
        // second.
        if (i == 0 && !(flags & PARAMFLAG_FOUT))
        {
            const auto index = IndexOf(info, parameter.tdesc);
            if (!index)
                return std::nullopt;
            result.index = *index;
            continue;
        }
        // An argument that goes both in and out is refused as well, since the method would read
        // the rubbish as its input.
        if (!(flags & PARAMFLAG_FOUT) || (flags & PARAMFLAG_FIN) || parameter.tdesc.vt != VT_PTR)
            return std::nullopt;
        const auto out = OutOf(info, *parameter.tdesc.lptdesc);
        if (!out)
            return std::nullopt;
        result.outs.push_back(*out);
    }
    // A method with an input and no output acts rather than hands out, so the walk must not call
    // it.
    if (result.outs.empty())
        return std::nullopt;
    // Gives names such as IVideoInput::get_Stream. The test at the end cuts them at the colons to
    // find the interface.
    result.name = NameOf(info, MEMBERID_NIL) + "::" + (function.invkind == INVOKE_PROPERTYGET ? "get_" : "") +
                  NameOf(info, function.memid);
    return result;
}

/// The getters of every interface in the module's merged type library, the host's included.
std::vector<SGetter> AllGetters()
{
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    ComPtr<ITypeLib> library;
    // The suffix picks type library 2 among the resources of the running executable, and
    // REGKIND_NONE loads it without registering anything.
    rig::Require(LoadTypeLibEx((std::wstring(path) + L"\\2").c_str(), REGKIND_NONE, &library), "LoadTypeLibEx");

    std::vector<SGetter> getters;
    for (UINT i = 0; i < library->GetTypeInfoCount(); ++i)
    {
        ComPtr<ITypeInfo> info;
        rig::Require(library->GetTypeInfo(i, &info), "GetTypeInfo");
        TYPEATTR* attributes = nullptr;
        rig::Require(info->GetTypeAttr(&attributes), "GetTypeAttr");
        const TYPEKIND kind = attributes->typekind;
        const bool dual = attributes->wTypeFlags & TYPEFLAG_FDUAL;
        // Given back before info may be replaced below, because the attributes belong to the type
        // info that gave them.
        info->ReleaseTypeAttr(attributes);
        // A dispatch interface that is not dual, as event interfaces usually are, has no vtable
        // functions of its own to call and falls through to the continue.
        if (kind == TKIND_DISPATCH && dual)
        {
            // The methods of a dual interface are those of its vtable half.
            HREFTYPE vtable = 0;
            // The index -1 is how a dual interface is asked for its other half.
            rig::Require(info->GetRefTypeOfImplType(-1, &vtable), "GetRefTypeOfImplType");
            ComPtr<ITypeInfo> half;
            rig::Require(info->GetRefTypeInfo(vtable, &half), "GetRefTypeInfo");
            info = half;
        }
        else if (kind != TKIND_INTERFACE)
            continue;

        // Read afresh, because info may now be the vtable half, and the function count must match
        // the type info that GetFuncDesc is called on.
        rig::Require(info->GetTypeAttr(&attributes), "GetTypeAttr");
        const IID iid = attributes->guid;
        const WORD functions = attributes->cFuncs;
        info->ReleaseTypeAttr(attributes);
        for (UINT f = 0; f < functions; ++f)
        {
            FUNCDESC* function = nullptr;
            rig::Require(info->GetFuncDesc(f, &function), "GetFuncDesc");
            if (auto getter = GetterOf(info.Get(), iid, *function))
                getters.push_back(std::move(*getter));
            // The getter holds copies only, so the description can go before the getter is used.
            info->ReleaseFuncDesc(function);
        }
    }
    return getters;
}

/// A pointer full of rubbish.
template <class Interface>
Interface* Rubbish()
{
    uintptr_t bits = 0;
    // With pointers of 8 bytes this gives 0xA5A5A5A5A5A5A5A5, which is fit only for comparing and
    // must not be followed.
    std::memset(&bits, kRubbish, sizeof bits);
    return reinterpret_cast<Interface*>(bits);
}

// One changed byte is enough to count as a write, so this does not show that a value was written
// in full.
bool IsUntouched(const uint8_t* out, size_t size)
{
    return std::all_of(out, out + size, [](uint8_t byte) { return byte == kRubbish; });
}

/// Calls every getter of every object that it is shown and of every object that those hand out.
class Walk
{
public:
    Walk() : m_getters(AllGetters()) {}

    /// Visits `object` and all that it leads to.
    void Visit(IUnknown* object)
    {
        // Meet puts an object in the queue, and Examine calls its getters, whose results go
        // through Meet again. The walk is thus breadth-first and ends when nothing new turns up.
        // What was seen is kept between visits, so a later visit skips whatever an earlier one
        // reached.
        Meet(object);
        while (!m_waiting.empty())
        {
            // Copied out first, because pop_front destroys the queue's own reference.
            const ComPtr<IUnknown> next = m_waiting.front();
            m_waiting.pop_front();
            Examine(next);
        }
    }

    size_t Objects() const { return m_kept.size(); }
    const std::set<std::string>& Faults() const { return m_faults; }
    /// The getters that no object had.
    std::vector<std::string> Missed() const
    {
        std::vector<std::string> missed;
        for (const SGetter& getter : m_getters)
            if (!m_called.contains(getter.name))
                missed.push_back(getter.name);
        return missed;
    }

private:
    void Meet(IUnknown* object)
    {
        if (!object)
            return;
        // COM gives the same IUnknown pointer for an object whichever interface is asked, so an
        // object reached by two interfaces is examined once.
        ComPtr<IUnknown> identity;
        rig::Require(object->QueryInterface(IID_PPV_ARGS(&identity)), "QueryInterface");
        // Once 3000 objects are kept, further ones are ignored. The queue then only shrinks, which
        // ends the walk.
        if (!m_seen.insert(identity.Get()).second || m_kept.size() >= kObjectLimit)
            return;
        m_kept.push_back(identity);
        m_waiting.push_back(identity);
    }

    void Examine(const ComPtr<IUnknown>& identity)
    {
        // An enumerator hands out its items through Next, which takes a count and is called
        // separately for that reason.
        ComPtr<IEnumVARIANT> items;
        if (SUCCEEDED(identity.As(&items)))
            VisitItems(items.Get());
        for (const SGetter& getter : m_getters)
        {
            ComPtr<IUnknown> part;
            // Every known getter is tried on every object, and this query decides which of them
            // the object has.
            if (FAILED(identity->QueryInterface(getter.iid, reinterpret_cast<void**>(part.GetAddressOf()))))
                continue;
            // Collections here count from 1, so index 0 tries the refusal and index 1 the success,
            // if there is an item.
            if (getter.index == IndexKind::None)
                Call(part.Get(), getter, 0);
            else
                for (const long index : {0L, 1L})
                    Call(part.Get(), getter, index);
        }
    }

    void VisitItems(IEnumVARIANT* items)
    {
        // The bound ends an enumerator that never reports its end.
        for (int i = 0; i < 100; ++i)
        {
            _variant_t item;
            ULONG fetched = 0;
            // Next reports the end with S_FALSE, which SUCCEEDED would accept, so the result is
            // compared with S_OK.
            if (items->Next(1, &item, &fetched) != S_OK || fetched != 1)
                return;
            if (item.vt == VT_UNKNOWN || item.vt == VT_DISPATCH)
                Meet(item.punkVal);
        }
    }

    // Calls a getter through its vtable slot, with a signature that fits them all. This relies on
    // the 64-bit Windows calling convention, where each of these arguments fills one slot, the
    // caller cleans up the stack and surplus arguments do no harm.
    void Call(IUnknown* part, const SGetter& getter, long index)
    {
        using Slot = HRESULT(STDMETHODCALLTYPE*)(void*, uintptr_t, uintptr_t, uintptr_t, uintptr_t);
        // The alignment suits a VARIANT and the records, as the getters write through these
        // addresses as if they were their own types.
        alignas(16) uint8_t outs[3][64];
        std::memset(outs, kRubbish, sizeof(outs));
        _variant_t variantIndex(index);
        std::vector<uintptr_t> arguments;
        if (getter.index == IndexKind::Number)
            arguments.push_back(static_cast<uintptr_t>(index));
        else if (getter.index == IndexKind::Variant) // a VARIANT by value travels by reference
            arguments.push_back(reinterpret_cast<uintptr_t>(&variantIndex));
        for (size_t i = 0; i < getter.outs.size(); ++i)
            arguments.push_back(reinterpret_cast<uintptr_t>(outs[i]));
        // Fills up with zeros, because four arguments are passed each time. A getter with a number
        // index of 1 and one output gets 1, the address of its buffer, 0 and 0.
        arguments.resize(4);

        // A COM object begins with the address of its table. The part is typed as IUnknown, but it
        // came from a query for the getter's own interface, so the slot number fits this table.
        void** table = *reinterpret_cast<void***>(part);
        const auto slot = reinterpret_cast<Slot>(table[getter.slot]);
        const HRESULT result = slot(part, arguments[0], arguments[1], arguments[2], arguments[3]);
        m_called.insert(getter.name);

        const std::string call =
            getter.name + (getter.index == IndexKind::None ? "" : "(" + std::to_string(index) + ")");
        for (size_t i = 0; i < getter.outs.size(); ++i)
        {
            const SOut& out = getter.outs[i];
            const bool untouched = IsUntouched(outs[i], out.size);
            const auto where = call + ", out-argument " + std::to_string(i + 1);
            // The rubbish is ruled out first, so that Take never follows it as a pointer. A plain
            // value may stay unwritten on a failure, because there is nothing in it that a caller
            // would release.
            if (SUCCEEDED(result) && untouched)
                m_faults.insert(where + " was left as it was on a success");
            else if (FAILED(result) && out.IsPointer() && untouched)
                m_faults.insert(where + " was left as it was on a failure");
            else if (FAILED(result) && out.IsPointer() && !IsNothing(out, outs[i]))
                m_faults.insert(where + " handed something out on a failure");
            else if (SUCCEEDED(result))
                Take(out, outs[i]);
        }
    }

    // A VARIANT is judged by its type alone, since its other bytes mean nothing when that is
    // VT_EMPTY. The other kinds have to be a null pointer.
    static bool IsNothing(const SOut& out, const uint8_t* value)
    {
        if (out.kind == OutKind::Variant)
            return reinterpret_cast<const VARIANT*>(value)->vt == VT_EMPTY;
        void* pointer = nullptr;
        std::memcpy(&pointer, value, sizeof pointer);
        return !pointer;
    }

    /// Follows what a getter handed out, and lets go of it.
    void Take(const SOut& out, uint8_t* value)
    {
        void* pointer = nullptr;
        // Reads a whole pointer even for a smaller value, which the 64-byte buffer allows. For
        // OutKind::Value the result is not used.
        std::memcpy(&pointer, value, sizeof pointer);
        switch (out.kind)
        {
        case OutKind::Value: break;
        // A null string is a valid empty one, and SysFreeString accepts it.
        case OutKind::Text: SysFreeString(static_cast<BSTR>(pointer)); break;
        case OutKind::Array: SafeArrayDestroy(static_cast<SAFEARRAY*>(pointer)); break;
        case OutKind::Object: {
            const ComPtr<IUnknown> object = Adopt(static_cast<IUnknown*>(pointer));
            // Meet takes a reference of its own to a new object, so the object outlives the one
            // held here. It also accepts null, which a getter may hand out on a success.
            Meet(object.Get());
            break;
        }
        case OutKind::Variant: {
            _variant_t variant;
            // Moves the bytes into a wrapper whose destructor clears them, whether they hold a
            // string, an array or an object. The buffer must not be cleared as well.
            std::memcpy(static_cast<VARIANT*>(&variant), value, sizeof(VARIANT));
            if (variant.vt == VT_UNKNOWN || variant.vt == VT_DISPATCH)
                Meet(variant.punkVal);
            break;
        }
        }
    }

    const std::vector<SGetter> m_getters;
    // Also holds objects that came after the limit, which are in neither of the two lists below.
    std::set<IUnknown*> m_seen;
    std::vector<ComPtr<IUnknown>> m_kept; // so that no address is seen twice
    std::deque<ComPtr<IUnknown>> m_waiting;
    std::set<std::string> m_called;
    // A set, so that the same fault in many objects is reported once.
    std::set<std::string> m_faults;
};

class OutArguments : public RecorderTest
{
protected:
    /// An hour of recordings on the first two channels, up to now, so that every search finds something.
    OutArguments()
    {
        const auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
        std::vector<rig::Recording> files;
        // Each channel gets six files of 590 seconds with gaps of 10. File 0 covers seconds 0 to
        // 590 of the hour and file 5 seconds 3000 to 3590. The triggers alternate, so both alarm
        // and motion searches have something to find.
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < 6; ++i)
                files.push_back({.channel = channel,
                                 .start = now - 1h + std::chrono::seconds(600 * i),
                                 .end = now - 1h + std::chrono::seconds(600 * i + 590),
                                 .trigger = i % 2 ? rig::Trigger::Motion : rig::Trigger::Alarm});
        m_recorder.AddRecordings(files);
    }

    /// Runs a search of each kind that the media database makes, and visits what their events hand out.
    void VisitSearches(Walk& walk)
    {
        const auto database = rig::Read(m_proxy, &IDeviceProxy::get_MediaDatabase);
        for (const InternalSearchType type : {steEventLog, steContinuousEventLog})
        {
            // They tell only the device proxy what they find.
            ComPtr<ISearchSession> session;
            rig::Require(database->CreateSearchSession(static_cast<SearchTypeEnum>(type), &session),
                         "CreateSearchSession");
            // Visited without being started, as there would be no events to wait for.
            walk.Visit(session.Get());
        }
        // Tries the values 0 to 7 and passes over those that the database refuses.
        for (int type = 0; type < 8; ++type)
        {
            ComPtr<ISearchSession> session;
            if (FAILED(database->CreateSearchSession(static_cast<SearchTypeEnum>(type), &session)))
                continue;
            // Connected before Start, so that no early event is missed.
            rig::EventSink events(session, __uuidof(_ISearchSessionEvents));
            rig::Require(session->Start(0), "Start");
            // The wait is for a progress of 100, and its outcome is dropped: a search that never
            // gets there is stopped and visited all the same.
            constexpr DISPID kProgress = 1;
            (void)events.WaitFor(kProgress, [](const rig::FiredEvent& event) { return event.Number(0) == 100; });
            session->Stop();
            walk.Visit(session.Get());
            for (const rig::FiredEvent& event : events.Events())
                for (const _variant_t& argument : event.arguments)
                    if (argument.vt == VT_UNKNOWN || argument.vt == VT_DISPATCH)
                        walk.Visit(argument.punkVal);
        }
    }

    /// Visits a few of a live stream's items.
    void VisitLiveItems(Walk& walk)
    {
        IUnknown* stream = nullptr;
        const auto data = rig::Read(VideoInput(0), &IVideoInput::get_Stream);
        rig::Require(Query<IOpenDataStream3>(data.Get())->GetStream(0, &stream), "GetStream");
        const auto live = Query<IOpenLiveStream2>(Adopt(stream).Get());

        // The sink's callback may run on another thread while the test pumps, so both sides take
        // this lock.
        std::mutex lock;
        std::vector<ComPtr<IStreamItem>> items; // under lock
        {
            // The block ends the sink before the items are visited, which is why the loop after it
            // needs no lock.
            rig::LiveSink sink(live, [&](IUnknown*, IOpenStreamItems* collection) {
                const std::lock_guard guard(lock);
                for (const auto& item : rig::StreamItemsOf(collection))
                    if (items.size() < 10)
                        items.push_back(item);
            });
            rig::Require(live->StartStreaming(), "StartStreaming");
            EXPECT_TRUE(rig::PumpUntil([&] {
                const std::lock_guard guard(lock);
                return items.size() >= 10;
            }));
            rig::Require(live->StopStreaming(), "StopStreaming");
        }
        for (const auto& item : items)
            walk.Visit(item.Get());
    }
};

TEST_F(OutArguments, EveryGetterOfEveryObjectThatAHostReachesWritesItsOutArguments)
{
    // Local to the test, so all the objects that it keeps are released before the fixture looks
    // for leaks.
    Walk walk;
    walk.Visit(&Core());
    walk.Visit(CreateDetector().Get());
    walk.Visit(CreateProxy().Get()); // not connected: most getters fail
    rig::EventSink proxyEvents(Connect(), __uuidof(_IDeviceProxyEvents));
    // Raises an alarm so that the proxy fires an event. Its arguments are visited below, since a
    // getter need not lead to them.
    m_recorder.SetAlarm(0, true);
    constexpr DISPID kDeviceEventReceived = 2;
    EXPECT_TRUE(proxyEvents.WaitFor(kDeviceEventReceived));
    walk.Visit(m_proxy.Get());
    for (const rig::FiredEvent& event : proxyEvents.Events())
        for (const _variant_t& argument : event.arguments)
            if (argument.vt == VT_UNKNOWN || argument.vt == VT_DISPATCH)
                walk.Visit(argument.punkVal);
    const auto database = rig::Read(m_proxy, &IDeviceProxy::get_MediaDatabase);
    const auto controller = rig::MakePlaybackController();
    ComPtr<IMediaSession> session;
    // GetMediaSession takes two inputs, so GetterOf leaves it out and the walk would not get to a
    // session this way.
    rig::Require(database->GetMediaSession(0, controller.Get(), &session), "GetMediaSession");
    walk.Visit(session.Get());
    // A method with arguments of its own clears its out-argument as well when it refuses them.
    for (const auto& [track, playback] :
         {std::pair(-1L, controller.Get()), std::pair(0L, static_cast<IPlaybackController*>(nullptr))})
    {
        // Starts as rubbish, so a null afterwards proves that the method wrote it. The two calls
        // are a track of -1 with a good controller, and track 0 with none.
        auto* none = Rubbish<IMediaSession>();
        EXPECT_TRUE(FAILED(database->GetMediaSession(track, playback, &none)));
        EXPECT_EQ(none, nullptr);
    }
    VisitSearches(walk);
    VisitLiveItems(walk);

    EXPECT_THAT(walk.Faults(), testing::IsEmpty());
    // For its silence to mean anything, the walk has called every getter but those of host objects that it does not
    // meet: the host's core, and the timelines, which are the host's and are checked by the timeline search's tests.
    for (const std::string& getter : walk.Missed())
    {
        // Cuts ITimeline::get_Item, for example, down to ITimeline.
        const std::string owner = getter.substr(0, getter.find("::"));
        EXPECT_TRUE(owner == "IOpenCore" || owner == "ITimeline" || owner == "ITimelineRowInfo") << getter;
    }
    std::cout << walk.Objects() << " objects reached\n";
}
} // namespace
