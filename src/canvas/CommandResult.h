#pragma once
// The outcome of one command run, and one request for a command: what the window hands a command
// (its name as the command spells it and the parameters) and what its queue holds.

#include <QString>
#include <QStringList>

#include <string>
#include <utility>

struct CommandResult
{
    enum Status
    {
        Ok = 0,
        Ended = 1, // the program is closing: the window shows nothing
        Error = 2
    };

    CommandResult() = default;
    CommandResult(int status, std::string message, std::string nextCommand, QStringList parameters)
        : status(status), message(std::move(message)), nextCommand(std::move(nextCommand)),
          parameters(std::move(parameters))
    {}

    static CommandResult success(std::string nextCommand = {}, QStringList parameters = {})
    {
        return CommandResult(Ok, {}, std::move(nextCommand), std::move(parameters));
    }
    static CommandResult error(const char* message)
    {
        return CommandResult(Error, message ? message : "", {}, {});
    }
    static CommandResult failure(const std::string& message) { return CommandResult(Error, message, {}, {}); }
    static CommandResult ended() { return CommandResult(Ended, {}, {}, {}); }

    int status = Ok;
    std::string message;
    std::string nextCommand;
    QStringList parameters;
};

struct CommandRequest
{
    QString name;
    QStringList parameters;
};

// What a command is given for one run.
using CadCommandContext = CommandRequest;
