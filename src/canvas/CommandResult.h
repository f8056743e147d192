#pragma once
// The outcome of one command run and one request of the window's command queue.

#include <QString>
#include <QStringList>

#include <string>

struct CommandResult
{
    enum Status
    {
        Success = 0,
        Closing = 1,
        Error = 2
    };
    int status = Success;
    std::string message;
    std::string nextCommand;
    QStringList nextParameters;

    static CommandResult error(const char* message)
    {
        CommandResult r;
        r.status = Error;
        r.message = message;
        return r;
    }
};

struct CommandRequest
{
    std::string name;
    QStringList parameters;
};
