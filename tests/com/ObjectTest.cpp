#include "com/ClassFactory.h"
#include "com/Enumerator.h"
#include "com/EventSource.h"

#include "TamriNetwork_QRN.h"

#include <gtest/gtest.h>

#include <functional>
#include <olectl.h>

namespace
{
class Relay final : public ComObject<Dispatch<IRelay>, EventSource<_IRelayEvents, IPropertyNotifySink>>
{
public:
    STDMETHODIMP GetState(VARIANT_BOOL* state) override
    {
        return Get(state, []() -> bool { throw std::bad_alloc(); });
    }
    STDMETHODIMP SetState(VARIANT_BOOL state) override
    {
        return Call([&] { Fire<_IRelayEvents>(1, static_cast<IRelay*>(this), state != VARIANT_FALSE); });
    }
    STDMETHODIMP get_Name(BSTR* name) override
    {
        return Get(name, [] { return _bstr_t(L"Relay 1"); });
    }
    STDMETHODIMP get_Enabled(VARIANT_BOOL* enabled) override
    {
        return Get(enabled, []() -> bool { Throw(E_UNEXPECTED); });
    }

private:
    const CLSID& ClassId() const override { return __uuidof(CoRelay); }
};

class Sink final : public ComObject<_IRelayEvents>
{
public:
    explicit Sink(std::function<void(const DISPPARAMS&)> onEvent) : m_onEvent(std::move(onEvent)) {}

    STDMETHODIMP GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS* parameters, VARIANT*, EXCEPINFO*, UINT*) override
    {
        m_onEvent(*parameters);
        return E_FAIL;
    }

private:
    std::function<void(const DISPPARAMS&)> m_onEvent;
};

TEST(ComObject, HasOneIdentityAndLocksTheModuleWhileAnyOfItsPartsIsHeld)
{
    auto relay = MakeObject<Relay>();
    ComPtr<IConnectionPoint> point;
    ASSERT_EQ(relay->FindConnectionPoint(IID_IPropertyNotifySink, &point), S_OK);
    EXPECT_EQ(Query<IUnknown>(Query<IProvideClassInfo>(relay.Get()).Get()).Get(), relay->Identity());
    EXPECT_THROW(Query<IAlarmInput>(relay.Get()), _com_error);

    relay.Reset();
    EXPECT_EQ(CModuleLock::Count(), 1);
    point.Reset();
    EXPECT_EQ(CModuleLock::Count(), 0);
}

TEST(ComObject, TurnsExceptionsIntoResultsAndClearsTheOutArgument)
{
    const auto relay = MakeObject<Relay>();
    VARIANT_BOOL value = VARIANT_TRUE;
    EXPECT_EQ(relay->GetState(&value), E_OUTOFMEMORY);
    EXPECT_EQ(value, VARIANT_FALSE);
    EXPECT_EQ(relay->get_Enabled(&value), E_UNEXPECTED);
    EXPECT_EQ(relay->get_Name(nullptr), E_POINTER);
}

TEST(ClassFactory, ReportsAnyFailureToMakeItsObjectAsNoMemory)
{
    const auto factory = MakeObject<CClassFactory>([]() -> ComPtr<IUnknown> { Throw(E_UNEXPECTED); });
    ComPtr<IUnknown> object;
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_PPV_ARGS(object.GetAddressOf())), E_OUTOFMEMORY);
    EXPECT_EQ(MakeObject<CClassFactory>(CreateUnknown<Relay>)
                  ->CreateInstance(nullptr, __uuidof(IAlarmInput), reinterpret_cast<void**>(object.GetAddressOf())),
              E_NOINTERFACE);
    EXPECT_FALSE(object);
}

TEST(ComObject, ServesALateBoundHostFromTheEmbeddedTypeLibrary)
{
    const auto relay = MakeObject<Relay>();
    const auto dispatch = Query<IDispatch>(relay.Get());
    wchar_t name[] = L"name";
    LPOLESTR names = name;
    DISPID id = 0;
    ASSERT_EQ(dispatch->GetIDsOfNames(IID_NULL, &names, 1, 0, &id), S_OK);
    DISPPARAMS none{};
    _variant_t result;
    ASSERT_EQ(dispatch->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr), S_OK);
    EXPECT_STREQ(result.bstrVal, L"Relay 1");

    ComPtr<ITypeInfo> classInfo;
    EXPECT_EQ(relay->GetClassInfo(&classInfo), S_OK);
    GUID source;
    ASSERT_EQ(relay->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &source), S_OK);
    EXPECT_TRUE(source == __uuidof(_IRelayEvents));
}

TEST(ConnectionPoint, GoesOnAfterAFailingSinkAndSkipsOneUnadvisedDuringTheEvent)
{
    const auto relay = MakeObject<Relay>();
    ComPtr<IConnectionPoint> point;
    ASSERT_EQ(relay->FindConnectionPoint(__uuidof(_IRelayEvents), &point), S_OK);

    DWORD cookies[3];
    std::vector<int> called;
    for (int i = 0; i < 3; ++i)
    {
        const auto sink = MakeObject<Sink>([&, i](const DISPPARAMS& parameters) {
            called.push_back(i);
            EXPECT_EQ(parameters.rgvarg[0].boolVal, VARIANT_TRUE);
            EXPECT_EQ(parameters.rgvarg[1].pdispVal, static_cast<IRelay*>(relay.Get()));
            point->Unadvise(cookies[0]);
            point->Unadvise(cookies[1]);
        });
        ASSERT_EQ(point->Advise(sink->Identity(), &cookies[i]), S_OK);
    }
    relay->SetState(VARIANT_TRUE);
    EXPECT_EQ(called, (std::vector{0, 2}));

    ComPtr<IEnumConnections> connections;
    ASSERT_EQ(point->EnumConnections(&connections), S_OK);
    CONNECTDATA left[2];
    ULONG count = 0;
    EXPECT_EQ(connections->Next(2, left, &count), S_FALSE);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(left[0].dwCookie, cookies[2]);
    Adopt(left[0].pUnk);

    EXPECT_EQ(point->Unadvise(cookies[0]), CONNECT_E_NOCONNECTION);
    EXPECT_EQ(point->Advise(relay->Identity(), cookies), CONNECT_E_CANNOTCONNECT);
}

TEST(Enumerator, ClonesAtItsPositionAndHandsOutCopies)
{
    const auto items = CVariantEnumerator::Create({L"a", L"b"});
    EXPECT_EQ(items->Skip(1), S_OK);
    ComPtr<IEnumVARIANT> clone;
    ASSERT_EQ(items->Clone(&clone), S_OK);
    EXPECT_EQ(items->Skip(2), S_FALSE);

    _variant_t item;
    ASSERT_EQ(clone->Next(1, &item, nullptr), S_OK);
    EXPECT_STREQ(item.bstrVal, L"b");
    item.Clear();
    items->Reset();
    items->Skip(1);
    ASSERT_EQ(items->Next(1, &item, nullptr), S_OK);
    EXPECT_STREQ(item.bstrVal, L"b");
}
} // namespace
