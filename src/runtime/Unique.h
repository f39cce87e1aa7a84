/// Ownership of one value that the system hands out and must be given back: a kernel handle, a socket, a find
/// handle, a library. Each kind is a traits type, which names the value, the one that means "none" and the closer:
///
///     struct STraits { using Value = ...; static Value Invalid() noexcept; static void Close(Value) noexcept; };
///
/// An owner moves and does not copy; it closes what it holds when it ends or takes another value. A thread that
/// shares one guards it as the member's comment says. Plain C++, so that it is also built natively.
#pragma once

#include <utility>

template <class Traits>
class CUnique
{
public:
    using Value = typename Traits::Value;

    CUnique() noexcept = default;
    explicit CUnique(Value value) noexcept : m_value(value) {}
    ~CUnique() { reset(); }
    CUnique(CUnique&& other) noexcept : m_value(other.release()) {}
    CUnique& operator=(CUnique&& other) noexcept
    {
        reset(other.release());
        return *this;
    }
    CUnique(const CUnique&) = delete;
    CUnique& operator=(const CUnique&) = delete;

    Value get() const noexcept { return m_value; }
    explicit operator bool() const noexcept { return m_value != Traits::Invalid(); }

    /// Closes what it held and takes `value`. Taking the value that it already holds closes nothing, as some calls
    /// answer with the very value that they were given.
    void reset(Value value = Traits::Invalid()) noexcept
    {
        const Value old = std::exchange(m_value, value);
        if (old != Traits::Invalid() && old != value)
            Traits::Close(old);
    }

    /// Hands the value to the caller, who closes it.
    [[nodiscard]] Value release() noexcept { return std::exchange(m_value, Traits::Invalid()); }

private:
    Value m_value = Traits::Invalid();
};

/// The traits of a kind that is null or zero when there is none, and that one function closes.
template <class Type, auto Closer>
struct SClosedBy
{
    using Value = Type;
    static constexpr Value Invalid() noexcept { return Value{}; }
    static void Close(Value value) noexcept { static_cast<void>(Closer(value)); }
};
