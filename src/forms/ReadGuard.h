#pragma once

// Counts a read of a form's fields while it runs, so that a read started again from inside it
// (a message box's event loop, a handler of the read's own signal) can see it and return.
class ReadGuard
{
public:
    explicit ReadGuard(int& counter) : m_counter(counter) { ++m_counter; }
    ~ReadGuard() { --m_counter; }
    ReadGuard(const ReadGuard&) = delete;
    ReadGuard& operator=(const ReadGuard&) = delete;

private:
    int& m_counter;
};
