/// A find on the recorder: one request opens it, further ones read it page by page, and a last one closes it. It runs
/// on the caller's thread.
#pragma once

#include "device/transport/Command.h"
#include "search/ReplyPage.h"
#include "search/SearchWindow.h"

#include <functional>
#include <initializer_list>

struct SFindProtocol
{
    const char* script;
    const char* idKey;       ///< in the reply that opens a find
    const char* idParameter; ///< in the requests that follow
    const char* pageAction;
    int pageSize;
    bool zeroIdOpens = true;
    bool pageNeedsCount = false;    ///< Otherwise a reply without a count is the end of the pages.
    bool onlyFullPagesGoOn = false; ///< Otherwise a page of more than `pageSize` items is followed by another too.
};

inline constexpr SFindProtocol kFileFind{"FileFindHelper.cgi", "result=", "findId", "findNext", 2000};

enum class FindOutcome
{
    Done,
    NothingOpened, ///< The recorder answered, but with no find: its way to say that nothing matches.
    Failed,
    Aborted
};

/// A time as the requests carry it.
std::string FormatFindTime(int64_t deviceSeconds);

/// The window within the times that a recorder can be asked about.
SSearchWindow ClampWindow(const SSearchWindow& window);

/// The request that opens a find of files, up to its conditions. `channel` counts from 0.
std::string MakeFileRequest(const char* action, int channel, const SSearchWindow& window);

/// "&name[0]=first&name[1]=second"; a null word is left out without leaving a gap.
std::string FormatArray(const char* name, std::initializer_list<const char*> words);

class CRecorderFind
{
public:
    /// Gets each page that holds items.
    using PageReader = std::function<void(const SReplyPage&)>;

    /// Setting `stop`, a manual-reset event, ends the paging.
    CRecorderFind(CRefPtr<IiCommand> command, const CEvent& stop, const SFindProtocol& protocol = kFileFind)
        : m_command(std::move(command)), m_stop(stop), m_protocol(protocol)
    {
    }

    /// A find that was opened is closed however this ends; whether the closing works does not matter.
    FindOutcome ReadAll(const std::string& openingRequest, const PageReader& read);

    /// For a request whose reply is the one page.
    FindOutcome ReadSinglePage(const std::string& request, const PageReader& read);

    void StopFindFile(int id) noexcept;

private:
    FindOutcome ReadPages(int id, const PageReader& read);
    std::optional<std::string> Ask(const std::string& request, const CEvent* stop);
    FindOutcome FailedOrAborted() const;

    const CRefPtr<IiCommand> m_command;
    const CEvent& m_stop;
    const SFindProtocol m_protocol;
};
