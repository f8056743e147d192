#pragma once
// "Library": the design-element browser. The library is indexed once per process (the read-only
// element database, then the user's own folder) and kept; the chosen drawing is inserted as SVG.
// The URL-list import fills the same library.

#include "commands/base/CadCommandEx.h"

#include <memory>

class Library;

class CmdLibrary : public CadCommandEx
{
    Q_OBJECT

public:
    CmdLibrary();

    std::vector<std::string> commandNames() const override { return {"Library"}; }
    // Forgets the document; the dialog is closed by the framework's wait when the program ends.
    void forceEnd() override;

    // Builds and indexes the process's library under a progress dialog; does nothing when it
    // exists for the application's present library folder.
    static void InitializeLibrary(CommandWindow* parent);
    // The process's library; null before the first indexing.
    static std::shared_ptr<Library> library();

protected:
    CommandResult doRunCommand(CommandWindow* window, CADDoc* doc, CadCommandContext context) override;

private:
    CommandWindow* m_window = nullptr;
    CADDoc* m_doc = nullptr;
    std::shared_ptr<Library> m_library;
};
