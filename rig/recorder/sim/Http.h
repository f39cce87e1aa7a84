// Requests and replies as HTTP and the recorder's CGI scripts frame them.
#pragma once

#include "rig/recorder/Request.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace rig::sim
{

class Connection;
class Stream;

/// Reads the next request; `buffer` keeps what has come beyond it. Hangs up on anything else.
Request ReadRequest(Connection& connection, std::string& buffer);

struct Reply
{
    std::string body = "OK\r\n";
    int status = 200;
    /// Whole lines.
    std::string headers = "Content-Type: text/plain\r\n";
    /// Takes the place of the body, and keeps the connection to its end.
    std::shared_ptr<Stream> stream{};
    /// Both run without the recorder's lock; the second also when the sending failed.
    std::function<void()> beforeSending{};
    std::function<void()> afterSending{};

    std::string Head() const;
};

/// Thrown to turn a request down.
struct Refusal
{
    int status = 400;

    Reply ToReply() const;
};

/// Refuses the request as a bad one unless `condition` holds.
inline void Require(bool condition)
{
    if (!condition)
        throw Refusal();
}

/// Refuses the request unless all of `text` is a decimal number.
int ParseNumber(std::string_view text);

/// The script and the parameters of a path. Asking for a parameter that is missing refuses the request.
class Query
{
public:
    using Parameter = std::pair<std::string, std::string>;

    explicit Query(std::string_view path);

    const std::string& Script() const { return m_script; }
    const std::vector<Parameter>& Parameters() const { return m_parameters; }

    std::optional<std::string> Find(std::string_view name) const;
    std::string Text(std::string_view name) const;
    int Number(std::string_view name) const { return ParseNumber(Text(name)); }
    /// The values of every parameter of that name.
    std::vector<std::string> All(std::string_view name) const;
    /// The values of "name[0]", "name[1]" and so on, up to the first that is missing.
    std::vector<std::string> Array(std::string_view name) const;

private:
    std::string m_script;
    std::vector<Parameter> m_parameters;
};

/// "name[index]".
std::string Indexed(std::string_view name, std::size_t index);

/// A line of a "key=value" reply.
std::string Line(std::string_view key, std::string_view value);
std::string Line(std::string_view key, std::int64_t value);

} // namespace rig::sim
