#pragma once
// "ImportUrl": reads a URL list (see UrlList.h), downloads the drawings one after another into
// the user's design library under their categories and names, lists the addresses that failed
// and then queues "Library". Plain http addresses are fetched only after the user agreed once to
// all of them. A body is stored only when it is an SVG document.

#include "commands/base/CadCommandEx.h"

#include <QString>

#include <functional>

class QTimer;

class CmdImportFromUrl : public CadCommandEx
{
    Q_OBJECT

public:
    static constexpr int kDownloadTimeoutMs = 10000;

    CmdImportFromUrl();

    std::vector<std::string> commandNames() const override { return {"ImportUrl"}; }
    void forceEnd() override;

    // Starts the time-out of one download (its interval already set); by default QTimer::start.
    // Tests start it themselves, when they want the wait to end. Returns the starter before.
    using TimeoutStarter = std::function<void(QTimer* timer)>;
    static TimeoutStarter setTimeoutStarter(TimeoutStarter starter);

    // The box's text for the http entries, one "name: url" line each.
    static QString httpQuestion(const QStringList& entries);

public slots:
    void onDialogDoneButton() { m_doc = nullptr; }
    void onDialogDestroyed() {}

protected:
    CommandResult doRunCommand(CommandWindow* window, CADDoc* doc, CadCommandContext context) override;

private:
    CommandWindow* m_window = nullptr;
    CADDoc* m_doc = nullptr;
};
