#pragma once
// A list of tools kept in a file: a JSON array of tool objects, or a binary tool file (a count,
// the 96-byte records and the CRC-32 of everything before it). A failed load says why in
// Message() and leaves the list empty; choosing a stand-in tool is the caller's business.

#include "machining/Tool.h"

#include <memory>
#include <string>
#include <vector>

namespace vx {
class json_value;
}

class CToolList
{
public:
    using ToolPtr = std::shared_ptr<CTool>;

    // Reads the JSON file and binds the list to it for SaveJson; a failed load leaves the list
    // empty and unbound, so that a later SaveJson cannot overwrite the file with nothing.
    bool LoadJson(const std::wstring& path);
    // Replaces the bound file through a temporary file beside it; true without a bound file.
    // False, with the old file untouched, when anything could not be written.
    bool SaveJson();
    // False, with the list empty and a message, on a missing, short or damaged file. A file
    // that is intact keeps its valid tools, even when there are none.
    bool LoadBinary(const std::wstring& path);
    // Writes every tool (invalid ones too) as a binary tool file, replacing path as a whole.
    bool SaveBinary(const std::wstring& path) const;

    vx::json_value ToJson() const;
    // False when the value is not an array. Otherwise the list holds the elements that read as
    // tools, without invalid tools and without repeats.
    bool FromJson(const vx::json_value& value);

    // Appends a valid tool; true when appended.
    bool Add(const ToolPtr& tool);
    // The first listed tool equal to this one, else the tool itself, appended when valid.
    ToolPtr AddUnique(const ToolPtr& tool);
    bool RemoveAt(int index);
    bool RemoveByUuid(const std::string& uuid);

    int Count() const { return static_cast<int>(m_tools.size()); }
    bool IsValidIndex(int index) const { return index >= 0 && index < Count(); }
    ToolPtr At(int index) const;
    int IndexOf(const ToolPtr& tool) const;
    int IndexOfPointer(const ToolPtr& tool) const;
    ToolPtr FindByUuid(const std::string& uuid) const;
    const std::vector<ToolPtr>& Tools() const { return m_tools; }

    const std::wstring& Message() const { return m_message; }
    const std::wstring& BinaryFileName() const { return m_binaryFileName; }
    const std::wstring& JsonFileName() const { return m_jsonFileName; }

    // The ball nose a caller may offer when a tool file could not be read: 1/8 inch, 5000 rpm.
    static ToolPtr MakeFallbackTool();

private:
    bool FailLoad(const std::wstring& message);

    std::vector<ToolPtr> m_tools;
    std::wstring m_message;
    std::wstring m_binaryFileName;
    std::wstring m_jsonFileName;
};
