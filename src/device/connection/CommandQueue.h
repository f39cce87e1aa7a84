/// The commands that wait in a mailbox, and the rule by which a camera's newer movement replaces its older ones, so
/// that a slow recorder does not replay the joystick's past. The mailbox's lock guards it.
#pragma once

#include <deque>
#include <optional>
#include <set>
#include <string>

struct MailboxItem
{
    std::string command;
    bool slow = false;
};

class CCommandQueue
{
public:
    void Push(MailboxItem item);
    std::optional<MailboxItem> Pop();
    void Clear() { m_items.clear(); }

private:
    void DropSupersededMovements(int camera);

    std::deque<MailboxItem> m_items;
    std::set<std::pair<int, std::string_view>> m_moving; // camera and axis of each start sent and not yet stopped
};
