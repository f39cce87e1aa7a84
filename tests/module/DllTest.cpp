// The shipped DLL, as the system and a host meet it.

#include "com/HostObject.h"
#include "com/ModuleLock.h"
#include "com/Registry.h"
#include "rig/example/HostExample.h"
#include "rig/recorder/Recorder.h"
#include "runtime/Handles.h"
#include "tests/support/PluginTest.h"

#include <fstream>
#include <set>
#include <sstream>
#include <thread>

using testing::_;
using testing::ElementsAre;
using testing::UnorderedElementsAre;

namespace
{
const std::wstring kModuleId = L"{59634DBF-779D-4490-90D6-E02DA55EE718}";

std::wstring DllPath()
{
    const std::filesystem::path testProgram(static_cast<const wchar_t*>(ModulePath()));
    return testProgram.parent_path().parent_path().parent_path() / "dist" / "TamriNetwork_QRN.dll";
}

class Dll : public HostTest
{
protected:
    template <class Function = HRESULT()>
    Function* Export(const char* name) const
    {
        return reinterpret_cast<Function*>(reinterpret_cast<void*>(GetProcAddress(m_dll.get(), name)));
    }

    template <class T>
    const T* At(DWORD offset) const
    {
        return reinterpret_cast<const T*>(reinterpret_cast<const char*>(m_dll.get()) + offset);
    }

    template <class T>
    const T* Directory(int index) const
    {
        const auto* headers = At<IMAGE_NT_HEADERS64>(At<IMAGE_DOS_HEADER>(0)->e_lfanew);
        return At<T>(headers->OptionalHeader.DataDirectory[index].VirtualAddress);
    }

    /// Registers the DLL and lets go of it, for a test that reaches it as a host does.
    void RegisterAndRelease()
    {
        ASSERT_EQ(Export("DllRegisterServer")(), S_OK);
        m_dll.reset();
    }

    UniqueLibrary m_dll{LoadLibraryW(DllPath().c_str())};
};

/// Whether COM could unload the DLL, once the logouts under way have ended.
bool Unloads()
{
    return rig::PumpUntil([] {
        CoFreeUnusedLibrariesEx(0, 0);
        return !GetModuleHandleW(L"TamriNetwork_QRN.dll");
    });
}

/// Every key below `path`.
// NOLINTNEXTLINE(misc-no-recursion): as deep as the module's own keys
void ListKeys(const std::wstring& path, std::set<std::wstring>& keys)
{
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyW(HKEY_CLASSES_ROOT, path.c_str(), &key), ERROR_SUCCESS);
    wchar_t name[256];
    for (DWORD index = 0; RegEnumKeyW(key, index, name, std::size(name)) == ERROR_SUCCESS; ++index)
        ListKeys(*keys.insert(path.empty() ? name : path + L'\\' + name).first, keys);
    if (!path.empty())
        RegCloseKey(key);
}

std::set<std::wstring> ClassesKeys()
{
    std::set<std::wstring> keys;
    ListKeys(L"", keys);
    return keys;
}

std::wstring Value(const std::wstring& key, const wchar_t* name = nullptr)
{
    return ReadRegistryText(HKEY_CLASSES_ROOT, key, name).value_or(L"(missing)");
}

TEST_F(Dll, ExportsFiveFunctionsAndImportsOnlyFromTheSystem)
{
    const auto* exports = Directory<IMAGE_EXPORT_DIRECTORY>(IMAGE_DIRECTORY_ENTRY_EXPORT);
    std::vector<std::string> names;
    for (const DWORD name : std::span(At<DWORD>(exports->AddressOfNames), exports->NumberOfNames))
        names.emplace_back(At<char>(name));
    EXPECT_THAT(names, UnorderedElementsAre("DllMain", "DllGetClassObject", "DllCanUnloadNow", "DllRegisterServer",
                                            "DllUnregisterServer"));

    for (const auto* import = Directory<IMAGE_IMPORT_DESCRIPTOR>(IMAGE_DIRECTORY_ENTRY_IMPORT); import->Name; ++import)
        EXPECT_TRUE(std::filesystem::exists(std::string("C:\\windows\\system32\\") + At<char>(import->Name)))
            << At<char>(import->Name);
}

TEST_F(Dll, CarriesItsVersionAndTwoTypeLibrariesOfAllItsClasses)
{
    EXPECT_TRUE(FindResourceA(m_dll.get(), MAKEINTRESOURCEA(1), RT_VERSION));
    for (const wchar_t* resource : {L"\\1", L"\\2"})
    {
        ComPtr<ITypeLib> library;
        const std::wstring path = DllPath() + resource;
        ASSERT_EQ(LoadTypeLibEx(path.c_str(), REGKIND_NONE, &library), S_OK);
        int classes = 0;
        for (UINT index = 0; index < library->GetTypeInfoCount(); ++index)
            classes += rig::Read(library, &ITypeLib::GetTypeInfoType, index) == TKIND_COCLASS;
        EXPECT_EQ(classes, 37);
    }
}

TEST_F(Dll, RegistersExactlyItsKeysAndRemovesThemAgain)
{
    const PrivateRegistry registry(HKEY_CLASSES_ROOT);
    ASSERT_EQ(Export("DllRegisterServer")(), S_OK);

    const std::wstring library = L"TypeLib\\" + kModuleId;
    std::set<std::wstring> expected{L"AppID", L"AppID\\" + kModuleId, L"AppID\\TamriNetwork_QRN.DLL", L"CLSID",
                                    L"TypeLib"};
    for (const wchar_t* below : {L"", L"\\1.0", L"\\1.0\\0", L"\\1.0\\0\\win64", L"\\1.0\\FLAGS", L"\\1.0\\HELPDIR"})
        expected.insert(library + below);

    const std::wstring classes[][3] = {
        {L"QMV.TamriNetwork.ProxyCore", L"{5E310DCC-4947-44FC-B7CB-4095ED175A31}", L"CoProxyCore Object"},
        {L"QMV.TamriNetwork.DeviceProxy", L"{BB96C494-3369-4DE8-9D94-F030F216A300}", L"CoProxy Object"},
        {L"QMV.TamriNetwork.DeviceDetector", L"{5C8B34D8-2269-487B-B2C4-5EFEE3BECBAB}", L"CoDetector Object"},
    };
    for (const auto& [progId, clsid, name] : classes)
    {
        const std::wstring key = L"CLSID\\" + clsid;
        const std::pair<std::wstring, std::wstring> values[] = {
            {progId, name},
            {progId + L"\\CLSID", clsid},
            {progId + L"\\CurVer", progId},
            {key, name},
            {key + L"\\ProgID", progId},
            {key + L"\\VersionIndependentProgID", progId},
            {key + L"\\Programmable", L"(missing)"},
            {key + L"\\InprocServer32", DllPath()},
            {key + L"\\TypeLib", kModuleId},
        };
        for (const auto& [path, value] : values)
            EXPECT_EQ(Value(*expected.insert(path).first), value);
        EXPECT_EQ(Value(key, L"AppID"), kModuleId);
        EXPECT_EQ(Value(key + L"\\InprocServer32", L"ThreadingModel"), L"both");
    }
    EXPECT_EQ(ClassesKeys(), expected);

    ASSERT_EQ(Export("DllUnregisterServer")(), S_OK);
    EXPECT_THAT(ClassesKeys(), UnorderedElementsAre(L"AppID", L"CLSID", L"TypeLib"));
}

TEST_F(Dll, HandsOutClassObjectsOfItsCreatableClassesOnly)
{
    ComPtr<IClassFactory> factory;
    EXPECT_EQ(
        Export<decltype(DllGetClassObject)>("DllGetClassObject")(__uuidof(CoVideoInput), IID_IClassFactory, &factory),
        CLASS_E_CLASSNOTAVAILABLE);
}

TEST_F(Dll, DeliversAnotherThreadsEventsInOrderOnTheOwningThreadAndUnloadsAgainAndAgain)
{
    constexpr DISPID kConnectionStateChanged = 1;
    constexpr DISPID kDeviceEventReceived = 2;
    constexpr DISPID kAlarmStateChanged = 4;
    RegisterAndRelease();
    rig::Recorder recorder({.tls = rig::Tls::On});

    for (int round = 0; round < 5; ++round)
    {
        {
            const auto proxy = CreateHostObject<IDeviceProxy>(__uuidof(CoProxy));
            const rig::EventSink sink(proxy, __uuidof(_IDeviceProxyEvents));
            std::thread([&] {
                const rig::ComApartment apartment(COINIT_MULTITHREADED);
                EXPECT_EQ(rig::TryConnect(proxy.Get(), recorder.Url()).result, creInitialized);
                proxy->Disconnect();
            }).join();
            EXPECT_TRUE(sink.Events().empty());

            ASSERT_TRUE(sink.WaitFor(kConnectionStateChanged));
            const auto isOurs = [&](DISPID id) { return testing::FieldsAre(id, _, GetCurrentThreadId(), _); };
            EXPECT_THAT(sink.Events(), testing::ElementsAre(isOurs(kDeviceEventReceived), isOurs(kAlarmStateChanged),
                                                            isOurs(kConnectionStateChanged)));
        }
        // The logout is still under way at first, so an early unload would crash here.
        ASSERT_TRUE(Unloads());
    }
}

TEST_F(Dll, RunsTheHostExampleToItsEndWhateverTheRecorderSays)
{
    RegisterAndRelease();
    rig::Recorder recorder({.channels = 2, .titles = {"Main gate", "Loading bay"}});
    EXPECT_THAT(CameraNames(rig::MakeHostCore().Get(), ToWide(recorder.Url()).c_str()),
                ElementsAre(L"Main gate", L"Loading bay"));
    EXPECT_TRUE(Unloads());

    // A refused login is thrown, and leaves nothing behind either.
    const std::wstring refused = ToWide(recorder.Url("admin", "wrong"));
    EXPECT_THROW(CameraNames(rig::MakeHostCore().Get(), refused.c_str()), std::runtime_error);
    EXPECT_TRUE(Unloads());
}

TEST(Readme, ShowsTheHostExampleAsItStands)
{
    const auto read = [](const char* name) {
        std::ostringstream text;
        text << std::ifstream(std::string(PROJECT_DIR) + "/" + name, std::ios::binary).rdbuf();
        return text.str();
    };
    const std::string example = read("rig/example/HostExample.cpp");
    ASSERT_FALSE(example.empty());
    EXPECT_NE(read("README.md").find("```cpp\n" + example + "```\n"), std::string::npos)
        << "README.md must show rig/example/HostExample.cpp whole, in a cpp block";
}
} // namespace
