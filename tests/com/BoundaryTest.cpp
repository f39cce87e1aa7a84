// A failure that reaches the boundary is logged at error level with where it was raised.

#include "com/Boundary.h"

#include "tests/support/PluginTest.h"

using testing::HasSubstr;
using testing::Not;

namespace
{
using Boundary = PluginTest;

std::string Origin(const char* method, unsigned line, HRESULT result)
{
    char text[160];
    snprintf(text, sizeof(text), "[.\\BoundaryTest], [%s], [%u]\tFailed with 0x%08lX.\r\n", method, line,
             static_cast<unsigned long>(result));
    return text;
}

HRESULT FailDeepInside(unsigned& line)
{
    return Call([&] {
        line = std::source_location::current().line() + 1;
        Check(HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED));
    });
}

TEST_F(Boundary, LogsWhereAFailureWasRaisedOrElseWhereItWasCaught)
{
    unsigned raised = 0;
    EXPECT_EQ(FailDeepInside(raised), E_ACCESSDENIED);
    EXPECT_THAT(LogText(), HasSubstr(Origin("FailDeepInside", raised, E_ACCESSDENIED)));

    // An exception that does not say where it arose is placed at the boundary's caller.
    const unsigned caught = std::source_location::current().line() + 1;
    EXPECT_EQ(Call([] { throw std::bad_alloc(); }), E_OUTOFMEMORY);
    EXPECT_THAT(LogText(), HasSubstr(Origin("Boundary_LogsWhereAFailureWasRaisedOrElseWhereItWasCaught_Test::TestBody",
                                            caught, E_OUTOFMEMORY)));

    BSTR text = nullptr;
    const unsigned got = std::source_location::current().line() + 1;
    EXPECT_EQ(Get(&text, []() -> _bstr_t { throw _com_error(E_NOTIMPL); }), E_NOTIMPL);
    EXPECT_EQ(text, nullptr);
    EXPECT_THAT(LogText(), HasSubstr(Origin("Boundary_LogsWhereAFailureWasRaisedOrElseWhereItWasCaught_Test::TestBody",
                                            got, E_NOTIMPL)));
}

TEST_F(Boundary, LogsAHostMethodsFailureInItsOwnName)
{
    ComPtr<IUnknown> object;
    EXPECT_EQ(CreateProxy()->GetInterface(_bstr_t(L"not an identifier"), &object), E_FAIL);
    EXPECT_THAT(LogText(), HasSubstr("[Error]  "));
    EXPECT_THAT(LogText(), HasSubstr("], [.\\Proxy], [CoProxy::GetInterface], ["));
    EXPECT_THAT(LogText(), HasSubstr("]\tFailed with 0x80004005.\r\n"));
}

TEST_F(Boundary, LogsNoFailureWhileErrorsAreNotLogged)
{
    SetLogLevel(LOG_OPERATE);
    unsigned raised = 0;
    EXPECT_EQ(FailDeepInside(raised), E_ACCESSDENIED);
    LOG(LOG_OPERATE, "after the failure");
    EXPECT_THAT(LogText(), HasSubstr("after the failure"));
    EXPECT_THAT(LogText(), Not(HasSubstr("Failed with")));
}
} // namespace
