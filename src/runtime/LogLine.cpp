#include "runtime/LogLine.h"

#include "runtime/Text.h"

#include <algorithm>

namespace
{
constexpr const char* kTags[] = {"[Operate]", "[Error]  ", "[Warning]", "[Debug]  "};

/// "src/device/Connector.Login.cpp" gives ".\Connector".
std::string SourceName(std::string_view path)
{
    const std::string_view name = path.substr(path.find_last_of("/\\") + 1);
    return ".\\" + std::string(name.substr(0, name.find('.')));
}

/// "virtual HRESULT Base<T>::Stop(int)::<lambda()>" gives "Base::Stop".
std::string MethodName(std::string_view signature)
{
    std::string name;
    int depth = 0;
    for (const char c : signature)
    {
        if (c == '<' || c == '{')
            ++depth;
        else if (c == '>' || c == '}')
            --depth;
        else if (depth > 0)
            continue;
        else if (c == '(')
            break;
        else if (c == ' ')
            name.clear();
        else if (c != ':' || !name.empty())
            name += c;
    }
    return name;
}

std::string Header(const SLogOrigin& origin)
{
    using namespace std::chrono;
    const auto day = floor<days>(origin.time);
    const year_month_day date(day);
    const hh_mm_ss time(floor<milliseconds>(origin.time - day));
    return Format("%s: [%04d-%02u-%02u %02d:%02d:%02d.%03d], [%s], [%s], [%d]\t", kTags[origin.level - LOG_OPERATE],
                  static_cast<int>(date.year()), static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()), static_cast<int>(time.subseconds().count()),
                  SourceName(origin.file).c_str(), MethodName(origin.function).c_str(), origin.line);
}

/// Request paths carry the session, and are logged in many places.
void MaskSessions(std::string& message)
{
    constexpr std::string_view kKey = "session=";
    for (size_t at = message.find(kKey); at != std::string::npos; at = message.find(kKey, at))
    {
        at += kKey.size();
        const size_t end = std::min(message.find_first_of("&' \r\n", at), message.size());
        message.replace(at, end - at, "***");
    }
}
} // namespace

std::string FormatLogLine(const SLogOrigin& origin, std::string message, size_t bufferSize)
{
    std::string line = Header(origin);
    if (line.size() + 2 > bufferSize)
        return line + "Logfile too small to log the message!\n";

    MaskSessions(message);
    line.append(message, 0, bufferSize - 2 - line.size());
    return line + '\n';
}
