/*
 * Loads tool lists from JSON text or checksummed binary records, finds tools by position,
 * equality, pointer or identifier, and saves the list again. Both loaders start from an empty list
 * and send their failures through FailLoad, so a half-read file leaves no tools behind. JSON
 * elements pass through FromJson and AddUnique, which drops repeats; binary records are appended
 * directly and may repeat. SaveJson has a file to write only after a successful LoadJson. Pointers
 * are freshly made or checked for null before they enter the list, so the loops dereference
 * entries without a test.
 */
#include "machining/ToolList.h"

#include "base/fileutil.h"
#include "base/serial/binaryfilecrc.h"
#include "base/serial/json_value.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace {

// The whole file as one text with the line ends taken out; false when it cannot be read.
bool ReadJoinedLines(const std::wstring& path, std::string& text)
{
    // Binary mode keeps the bytes as stored. Only '\n' is taken out below; a '\r' before it stays,
    // and JSON reads it as white space.
    std::FILE* file = vx::wfopen(path, "rb");
    if (!file)
        return false;
    text.clear();
    char buffer[1 << 14];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        text.append(buffer, got);
    // fread returns 0 at the end of the file and on an error alike; ferror tells them apart and
    // must be asked before fclose.
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    text.erase(std::remove(text.begin(), text.end(), '\n'), text.end());
    return !failed;
}

} // namespace

// Returns false so that a loader can clear, report and leave in one statement. File names stay as
// they are: LoadBinary's remains set after a failure, while LoadJson has already cleared its own.
bool CToolList::FailLoad(const std::wstring& message)
{
    m_tools.clear();
    m_message = message;
    return false;
}

bool CToolList::LoadJson(const std::wstring& path)
{
    m_message.clear();
    m_tools.clear();
    m_jsonFileName.clear();

    std::string text;
    if (!ReadJoinedLines(path, text))
        return FailLoad(L"The tool file \"" + path + L"\" cannot be read.");
    if (text.empty())
        return FailLoad(L"The tool file \"" + path + L"\" is empty.");

    vx::json_value value;
    std::wstring error;
    if (!value.Parse(text, error) || !error.empty()) {
        std::fputs("ERROR: the JSON document is not well-formed:\n", stdout);
        std::fputs((vx::ToUTF8Std(error) + "\n").c_str(), stdout);
        std::fflush(stdout);
        return FailLoad(L"The tool file \"" + path + L"\" is not well-formed JSON: " + error);
    }
    if (!FromJson(value))
        return FailLoad(L"The tool file \"" + path + L"\" does not hold a list of tools.");
    // Bound last, so that no failure above leaves SaveJson a target. An array without a single
    // usable tool still gets here and is bound.
    m_jsonFileName = path;
    return true;
}

bool CToolList::SaveJson()
{
    if (m_jsonFileName.empty())
        return true;
    std::string text;
    // The text is built in memory first; if Write fails, the && keeps the file from being touched.
    return ToJson().Write(text) && vx::WriteFileAtomic(m_jsonFileName, text);
}

bool CToolList::LoadBinary(const std::wstring& path)
{
    m_message.clear();
    m_binaryFileName = path;
    m_tools.clear();

    vx::binary_file file;
    if (!file.Open(path, false))
        return FailLoad(L"The tool file \"" + path + L"\" cannot be opened.");
    const std::wstring damaged = L"The tool file \"" + path + L"\" is damaged: ";
    std::uint32_t count = 0;
    if (!file.ReadUInt32(count))
        return FailLoad(damaged + L"it is too short.");
    // The count only bounds the loop: a damaged count runs into the end of the data, it never
    // sizes the list in advance.
    for (std::uint32_t i = 0; i < count; ++i) {
        auto tool = std::make_shared<CTool>();
        if (!tool->ReadBinary(file))
            return FailLoad(damaged + L"it ends inside a tool.");
        // An invalid tool is dropped only after its record was read, so the next read starts at
        // the next record.
        if (tool->IsValid())
            m_tools.push_back(std::move(tool));
    }
    // The checksum follows the last record, so a mismatch shows only now; FailLoad then drops the
    // tools already appended.
    if (!file.CheckCRC())
        return FailLoad(damaged + L"the checksum does not match.");
    char extra = 0;
    if (file.ReadBytes(1, &extra))
        return FailLoad(damaged + L"data follows the checksum.");
    file.Close();
    return true;
}

bool CToolList::SaveBinary(const std::wstring& path) const
{
    vx::binary_file file;
    // 4 bytes of count, 96 per tool and 4 of checksum: two tools take 200 bytes.
    file.OpenMemoryWrite(static_cast<int>(8 + 96 * m_tools.size()));
    bool ok = file.WriteUInt32(static_cast<std::uint32_t>(m_tools.size()));
    for (const ToolPtr& tool : m_tools)
        ok = ok && tool->WriteBinary(file);
    ok = ok && file.WriteCRC();
    return ok && vx::WriteFileAtomic(path, file.GetBuffer());
}

vx::json_value CToolList::ToJson() const
{
    vx::json_value list = vx::json_value::MakeArray();
    list.Reserve(m_tools.size());
    for (const ToolPtr& tool : m_tools) {
        vx::json_value item;
        tool->WriteJson(item);
        list.Append(item);
    }
    return list;
}

bool CToolList::FromJson(const vx::json_value& value)
{
    // Tested before the clear, so a value of another kind leaves the list as it was.
    if (!value.IsArray())
        return false;
    m_tools.clear();
    for (std::size_t i = 0; i < value.Size(); ++i) {
        auto tool = std::make_shared<CTool>();
        if (tool->ReadJson(value.At(i)))
            AddUnique(tool);
    }
    return true;
}

bool CToolList::Add(const ToolPtr& tool)
{
    if (!tool || !tool->IsValid())
        return false;
    // The list shares the caller's object: later changes to it show here without a new validity
    // test.
    m_tools.push_back(tool);
    return true;
}

CToolList::ToolPtr CToolList::AddUnique(const ToolPtr& tool)
{
    if (!tool)
        return nullptr;
    const int index = IndexOf(tool);
    if (index >= 0)
        return m_tools[static_cast<std::size_t>(index)];
    // Add refuses an invalid tool, yet the tool is still returned, so the result does not prove
    // that it is listed.
    Add(tool);
    return tool;
}

bool CToolList::RemoveAt(int index)
{
    if (!IsValidIndex(index))
        return false;
    m_tools.erase(m_tools.begin() + index);
    return true;
}

bool CToolList::RemoveByUuid(const std::string& uuid)
{
    const auto before = m_tools.size();
    // Removes every tool with this identifier, not just the first; the others keep their order.
    m_tools.erase(std::remove_if(m_tools.begin(), m_tools.end(),
                                 [&](const ToolPtr& tool) { return tool->GetUuid() == uuid; }),
                  m_tools.end());
    return m_tools.size() != before;
}

CToolList::ToolPtr CToolList::At(int index) const
{
    return IsValidIndex(index) ? m_tools[static_cast<std::size_t>(index)] : nullptr;
}

int CToolList::IndexOf(const ToolPtr& tool) const
{
    if (!tool)
        return -1;
    for (std::size_t i = 0; i < m_tools.size(); ++i)
        if (*m_tools[i] == *tool)
            return static_cast<int>(i);
    return -1;
}

// Looks for the very same object, where IndexOf compares contents: an equal copy gives -1 here.
int CToolList::IndexOfPointer(const ToolPtr& tool) const
{
    const auto it = std::find(m_tools.begin(), m_tools.end(), tool);
    return tool && it != m_tools.end() ? static_cast<int>(it - m_tools.begin()) : -1;
}

CToolList::ToolPtr CToolList::FindByUuid(const std::string& uuid) const
{
    for (const ToolPtr& tool : m_tools)
        if (tool->GetUuid() == uuid)
            return tool;
    return nullptr;
}

CToolList::ToolPtr CToolList::MakeFallbackTool()
{
    // The corner radius is half the diameter, 0.0625 to 0.125, which makes the tip a ball. The
    // tool is not added to any list.
    auto tool = std::make_shared<CTool>();
    tool->SetUnits(Dimension::Inch);
    tool->SetDiameter(0.125);
    tool->SetCornerRadius(0.0625);
    tool->SetFluteLength(1.0);
    tool->SetFeedrate(5.0);
    tool->SetPlungerate(5.0);
    tool->SetRpm(5000);
    tool->SetStepover(0.01);
    return tool;
}
