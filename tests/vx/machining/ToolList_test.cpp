/*
 * Checks a list of tools: adding, finding and removing them, and keeping them in JSON and binary
 * files. Loading replaces the contents and ties the list to the file, so a later JSON save needs
 * no path; a failed load leaves the list empty with a message. Damage is made on purpose, by
 * broken text, cut or altered bytes, a read-only folder and a file size limit. Cases that need
 * fewer rights or lower limits run in a child process, so the test process keeps its own.
 */
#include "machining/ToolList.h"

#include "base/serial/json_value.h"
#include "testsupport.h"

#include <doctest/doctest.h>

#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace {

// Widens byte by byte, which is right for plain ASCII paths such as the ones used here.
std::wstring Wide(const std::string& path)
{
    return std::wstring(path.begin(), path.end());
}

// Whatever the call writes to standard output, at the descriptor level.
std::string CapturedStdout(const std::function<void()>& call)
{
    // Text already buffered has to go to the real output first, or it would be counted as written
    // by the call.
    std::fflush(stdout);
    // Keeps the real output open under another descriptor, so that it can be put back afterwards.
    const int saved = ::dup(1);
    std::FILE* sink = std::tmpfile();
    ::dup2(::fileno(sink), 1);
    call();
    // Must come before the descriptor is restored; otherwise the call's buffered text would miss
    // the temporary file.
    std::fflush(stdout);
    ::dup2(saved, 1);
    ::close(saved);
    std::string text;
    // Writing left the file position at the end, so reading needs it back at the start.
    std::rewind(sink);
    char buffer[256];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, sink)) > 0)
        text.append(buffer, got);
    std::fclose(sink);
    return text;
}

// Runs the call in a child process after prepare, and returns the call's answer: 1 true, 0
// false, -1 when the child could not be prepared.
int InChild(const std::function<bool()>& prepare, const std::function<bool()>& call)
{
    // The child gets a copy of all stdio buffers; emptying them first means it has no old text to
    // write a second time.
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The child leaves through _exit, so it neither returns into the test runner nor runs the
        // exit handlers inherited from the parent. Code 2 is kept for a failed preparation.
        if (!prepare())
            ::_exit(2);
        ::_exit(call() ? 1 : 0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child killed by a signal gives -1 too, so a crash is not mistaken for an answer of false.
    if (!WIFEXITED(status) || WEXITSTATUS(status) == 2)
        return -1;
    return WEXITSTATUS(status);
}

// Includes "." and "..", which is why the expected sets list them. A folder that cannot be opened
// gives an empty set.
std::set<std::string> FolderEntries(const std::string& folder)
{
    std::set<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir))
            names.insert(entry->d_name);
        ::closedir(dir);
    }
    return names;
}

// A diameter of zero or below makes a tool that the list refuses, which several tests rely on.
CToolList::ToolPtr Flat(int number, double diameter)
{
    auto tool = CTool::MakeFlatMM(number, 2, diameter, 20.0, diameter, 50.0);
    tool->SetDescription(L"flat " + std::to_wstring(number));
    return tool;
}

// Numbers run from 1 and diameters go up by 1.5, so no two tools are equal and none is dropped as
// a repeat on loading.
CToolList ListOf(int count)
{
    CToolList list;
    for (int i = 1; i <= count; ++i)
        REQUIRE(list.Add(Flat(i, i * 1.5)));
    return list;
}

// The same text that a save writes, so it can be compared with the bytes of a file.
std::string JsonText(const CToolList& list)
{
    std::string text;
    list.ToJson().Write(text);
    return text;
}

} // namespace

TEST_CASE("tool list: editing")
{
    CToolList list;
    CHECK(list.Count() == 0);
    CHECK(list.Message().empty());
    CHECK(list.JsonFileName().empty());

    auto a = Flat(1, 3.0), b = Flat(2, 6.0);
    CHECK(list.Add(a));
    CHECK(list.Add(b));
    CHECK_FALSE(list.Add(Flat(3, 0.0)));
    CHECK_FALSE(list.Add(nullptr));

    auto twin = CTool::Clone(*a);
    twin->SetUuid("twin-uuid");
    twin->SetShaftDiameter(8.0); // still equal by the cutting sizes
    // Returns the tool already stored, not the one passed in, so the caller must go on with the
    // result.
    CHECK(list.AddUnique(twin) == a);
    auto invalid = Flat(9, -1.0);
    // An invalid tool comes back unchanged but is not stored; the count below stays at 2.
    CHECK(list.AddUnique(invalid) == invalid);
    CHECK(list.AddUnique(nullptr) == nullptr);
    CHECK(list.Count() == 2);

    // One search goes by equality and finds the twin in the place of the first tool; the other
    // goes by identity and does not.
    CHECK(list.IndexOf(twin) == 0);
    CHECK(list.IndexOfPointer(twin) == -1);
    CHECK(list.IndexOfPointer(b) == 1);
    CHECK(list.IndexOf(nullptr) == -1);
    // The same diameter with another number and description is a different tool.
    CHECK(list.IndexOf(Flat(7, 3.0)) == -1);
    CHECK(list.FindByUuid(b->GetUuid()) == b);
    CHECK(list.FindByUuid("nope") == nullptr);

    // 2 equals the count, so it is the first index past the end.
    for (int index : {-1, 2, 100}) {
        CAPTURE(index);
        CHECK_FALSE(list.IsValidIndex(index));
        CHECK(list.At(index) == nullptr);
        CHECK_FALSE(list.RemoveAt(index));
    }
    CHECK(list.At(1) == b);

    auto sameId = Flat(5, 9.0);
    sameId->SetUuid(a->GetUuid());
    // Add does not look for repeated ids, so two entries now share one, and the removal below
    // takes both: three tools become one.
    REQUIRE(list.Add(sameId));
    CHECK(list.RemoveByUuid(a->GetUuid()));
    CHECK(list.Count() == 1);
    CHECK_FALSE(list.RemoveByUuid(a->GetUuid()));
    CHECK(list.RemoveAt(0));
    CHECK(list.Count() == 0);
}

TEST_CASE("tool list: JSON files")
{
    tsupport::TempDir dir;
    const std::string path = dir.file("tools.json");

    SUBCASE("repeats, invalid tools and other elements are left out, order kept")
    {
        CToolList source = ListOf(3);
        vx::json_value array = source.ToJson();
        vx::json_value repeat = array.At(0);
        array.Append(repeat);
        vx::json_value broken = array.At(1);
        broken["diameter"].SetDouble(0.0);
        // A number of its own, so this entry is no repeat of the second tool and can be left out
        // only for its zero diameter.
        broken["toolNumber"].SetInt(77);
        array.Append(broken);
        array.Append(5);
        std::string text;
        array.Write(text);
        // Line ends anywhere between tokens do not matter.
        std::string split;
        for (char ch : text)
            split += ch == ',' ? std::string(",\n") : std::string(1, ch);
        tsupport::WriteBytes(path, split);

        CToolList list;
        // The array has six elements: three good tools, a repeat, an invalid tool and a plain
        // number.
        REQUIRE(list.LoadJson(Wide(path)));
        REQUIRE(list.Count() == 3);
        for (int i = 0; i < 3; ++i)
            CHECK(list.At(i)->GetUuid() == source.At(i)->GetUuid());
        CHECK(list.JsonFileName() == Wide(path));
        CHECK(list.Message().empty());
    }

    SUBCASE("saving after a load writes the same tools to the same file")
    {
        CToolList source = ListOf(3);
        tsupport::WriteBytes(path, JsonText(source));
        CToolList list;
        REQUIRE(list.LoadJson(Wide(path)));
        // Spoils the file, so the right contents afterwards can come only from the save.
        tsupport::WriteBytes(path, "changed");
        // No path is given; the save goes to the file of the last successful load.
        REQUIRE(list.SaveJson());
        const std::string saved = tsupport::ReadBytes(path);
        CHECK(saved == JsonText(source));
        // A separate parser confirms that the file is valid JSON with the tools in order.
        auto r = tsupport::RunPython(
            "import json,sys; print(' '.join(str(t['toolNumber']) for t in json.load(open(sys.argv[1]))))",
            {path});
        REQUIRE_MESSAGE(r.exitCode == 0, r.err);
        CHECK(r.out == "1 2 3\n");
        // The save leaves no temporary file behind.
        CHECK(FolderEntries(dir.path()) == std::set<std::string>{".", "..", "tools.json"});
    }

    SUBCASE("failed loads leave the list empty, unbound and with a message")
    {
        struct Case
        {
            const char* what;
            const char* content; // null: no file
            // Whether the load also prints to standard output; only malformed text does.
            bool printed;
        };
        const Case cases[] = {
            {"missing file", nullptr, false},
            {"empty file", "", false},
            {"only a line end", "\n", false},
            {"malformed", "[{\"displayInch\": true,", true},
            {"an object, not a list", "{\"displayInch\": true}", false},
        };
        const std::string goodText = JsonText(ListOf(2));
        for (const Case& c : cases) {
            CAPTURE(std::string(c.what));
            const std::string good = dir.file("good.json");
            tsupport::WriteBytes(good, goodText);
            // The position in the table gives each case its own file name.
            const std::string bad = dir.file(std::string("bad-") + std::to_string(&c - cases) + ".json");
            if (c.content)
                tsupport::WriteBytes(bad, c.content);

            CToolList list;
            // Loads good tools first, so the failed load has contents and a file name to drop.
            REQUIRE(list.LoadJson(Wide(good)));
            // Starts as true, so only an answer of false from the load can pass the check.
            bool loaded = true;
            const std::string out = CapturedStdout([&] { loaded = list.LoadJson(Wide(bad)); });
            CHECK_FALSE(loaded);
            CHECK(list.Count() == 0);
            CHECK_FALSE(list.Message().empty());
            CHECK(list.JsonFileName().empty());
            if (c.printed) {
                CHECK(out.rfind("ERROR: the JSON document is not well-formed:\n", 0) == 0);
                CHECK(std::count(out.begin(), out.end(), '\n') == 2);
                // The heading takes 45 characters with its line end and the second line end makes
                // 46, so more than that means the second line has text.
                CHECK(out.size() > 46);
            } else {
                CHECK(out.empty());
            }
            // Nothing is bound, so saving the empty list touches neither file.
            CHECK(list.SaveJson());
            CHECK(tsupport::ReadBytes(good) == goodText);
            if (c.content)
                CHECK(tsupport::ReadBytes(bad) == c.content);
        }
    }
}

TEST_CASE("tool list: a save that cannot complete keeps the previous file")
{
    tsupport::TempDir dir;
    const std::string folder = dir.file("tools");
    REQUIRE(::mkdir(folder.c_str(), 0755) == 0);
    // After giving up root rights the child must still be able to pass through the outer folder to
    // reach the inner one.
    REQUIRE(::chmod(dir.path().c_str(), 0755) == 0);
    const std::string path = folder + "/tools.json";
    tsupport::WriteBytes(path, JsonText(ListOf(1)));
    const std::string before = tsupport::ReadBytes(path);

    CToolList list;
    REQUIRE(list.LoadJson(Wide(path)));
    for (int i = 2; i <= 40; ++i)
        REQUIRE(list.Add(Flat(i, i * 0.5)));
    // Far above the 1024-byte limit used below, so the write has to fail part of the way.
    REQUIRE(JsonText(list).size() > 4096);

    SUBCASE("a folder that cannot be written")
    {
        // Without write permission no file can be created or renamed in the folder. The child
        // drops its group before its user, because after the change of user it could no longer
        // change the group. The permission is restored straight after the call, as the later save
        // needs it.
        REQUIRE(::chmod(folder.c_str(), 0555) == 0);
        // Root writes anywhere; the child gives up its rights first.
        const int saved =
            InChild([] { return ::geteuid() != 0 || (::setgid(65534) == 0 && ::setuid(65534) == 0); },
                    [&] { return list.SaveJson(); });
        ::chmod(folder.c_str(), 0755);
        REQUIRE(saved != -1);
        CHECK(saved == 0);
    }
    SUBCASE("a full device")
    {
        // The file size limit fails writes the way a full device does (EFBIG instead of ENOSPC).
        const int saved = InChild(
            [] {
                // By default this signal ends the process; ignored, it lets the write return an
                // error that the save can report.
                std::signal(SIGXFSZ, SIG_IGN);
                // Applies to the child alone, so the parent can still write the full file at the
                // end.
                const rlimit limit{1024, 1024};
                return ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
            },
            [&] { return list.SaveJson(); });
        REQUIRE(saved != -1);
        CHECK(saved == 0);
    }
    // Holds for both cases: the old file is intact and nothing half written lies beside it.
    CHECK(tsupport::ReadBytes(path) == before);
    CHECK(FolderEntries(folder) == std::set<std::string>{".", "..", "tools.json"});

    // And with room to write, the same save goes through.
    CHECK(list.SaveJson());
    CHECK(tsupport::ReadBytes(path) == JsonText(list));
}

TEST_CASE("tool list: binary tool files")
{
    tsupport::TempDir dir;
    const std::string path = dir.file("tools.bin");
    CToolList source = ListOf(2);
    source.At(1)->SetUnits(Dimension::Inch);
    source.At(1)->SetRpm(24000);
    REQUIRE(source.SaveBinary(Wide(path)));
    const std::string bytes = tsupport::ReadBytes(path);
    // A count of 4 bytes, two records of 96 and a checksum of 4, so 200 bytes.
    REQUIRE(bytes.size() == 4 + 2 * 96 + 4);

    // Reads the layout without the C++ code. Numbers are little-endian and packed without padding:
    // a record is 4 + 6 * 8 + 4 + 4 * 8 + 8 = 96 bytes. The checksum is a CRC-32 of all bytes
    // before it. The printed fields are the unit, diameter, tool number and speed, and the
    // diameter of the second tool is still 3.0 after its unit was changed to inches.
    auto r = tsupport::RunPython(R"PY(
import struct, sys, zlib
b = open(sys.argv[1], 'rb').read()
assert zlib.crc32(b[:-4]) == struct.unpack('<I', b[-4:])[0]
n = struct.unpack('<I', b[:4])[0]
recs = [struct.unpack('<I6dI4dd', b[4 + 96 * i:100 + 96 * i]) for i in range(n)]
print(n, [(r[0], r[1], r[7], r[12]) for r in recs])
)PY",
                                 {path});
    REQUIRE_MESSAGE(r.exitCode == 0, r.err);
    CHECK(r.out == "2 [(0, 1.5, 1, 5000.0), (1, 3.0, 2, 24000.0)]\n");

    CToolList list;
    REQUIRE(list.LoadBinary(Wide(path)));
    CHECK(list.Message().empty());
    CHECK(list.BinaryFileName() == Wide(path));
    REQUIRE(list.Count() == 2);
    CHECK(*list.At(0) == *source.At(0));
    CHECK(*list.At(1) == *source.At(1));
    // Equality does not cover every field, as the shaft diameter in the editing test shows, so the
    // speed is checked on its own.
    CHECK(list.At(1)->GetRpm() == 24000);

    SUBCASE("every truncation and every flipped bit is refused")
    {
        const std::string damaged = dir.file("damaged.bin");
        const auto refused = [&](const std::string& data) {
            // A fresh file each time: rewriting one in place makes ext4 flush it to the disk.
            ::unlink(damaged.c_str());
            tsupport::WriteBytes(damaged, data);
            CToolList l;
            // Gives the list something to lose: a refused file must leave it empty, not as it was.
            l.Add(Flat(1, 1.0));
            const bool loaded = l.LoadBinary(Wide(damaged));
            return !loaded && l.Count() == 0 && !l.Message().empty();
        };
        // Counts instead of checking in the loop: 200 shortened files and 1600 with one bit
        // flipped end in a single check.
        int accepted = 0;
        for (std::size_t size = 0; size < bytes.size(); ++size)
            accepted += refused(bytes.substr(0, size)) ? 0 : 1;
        for (std::size_t at = 0; at < bytes.size(); ++at)
            for (int bit = 0; bit < 8; ++bit) {
                std::string data = bytes;
                data[at] = static_cast<char>(data[at] ^ (1 << bit));
                accepted += refused(data) ? 0 : 1;
            }
        CHECK(accepted == 0);
        // Data after the checksum is refused as well.
        CHECK(refused(bytes + std::string(1, '\0')));
        // Shows that the helper can also say no, without which the checks above would prove
        // nothing.
        CHECK_FALSE(refused(bytes));
    }
    SUBCASE("a count far beyond the data")
    {
        std::string data = bytes;
        // The count becomes 4294967295 with only two records behind it; the load has to fail
        // without trying to hold that many.
        data.replace(0, 4, std::string(4, '\xff'));
        tsupport::WriteBytes(path, data);
        CHECK_FALSE(list.LoadBinary(Wide(path)));
        CHECK(list.Count() == 0);
    }
    SUBCASE("a missing file; the caller may still offer the stand-in tool")
    {
        CHECK_FALSE(list.LoadBinary(Wide(dir.file("none.bin"))));
        CHECK(list.Count() == 0);
        CHECK_FALSE(list.Message().empty());
        // Made by a static function and not put in the list; the failed load leaves that choice to
        // the caller.
        const auto fallback = CToolList::MakeFallbackTool();
        CHECK(fallback->IsInch());
        CHECK(fallback->IsBallNose());
        CHECK(fallback->GetDiameter() == 0.125);
        CHECK(fallback->GetFluteLength() == 1.0);
        CHECK(fallback->GetRpm() == 5000);
        CHECK(fallback->IsValid());
    }
    SUBCASE("an intact file keeps its valid tools only, even none")
    {
        CToolList mixed = ListOf(3);
        // Changed after it was added, which gets an invalid tool into the list although Add would
        // have refused it.
        mixed.At(1)->SetDiameter(-2.0);
        REQUIRE(mixed.SaveBinary(Wide(path)));
        REQUIRE(list.LoadBinary(Wide(path)));
        REQUIRE(list.Count() == 2);
        // Tools 1 and 3 remain, in their old order.
        CHECK(list.At(1)->GetToolNumber() == 3);

        REQUIRE(CToolList().SaveBinary(Wide(path)));
        // Only the count and the checksum, with no records between them.
        CHECK(tsupport::ReadBytes(path).size() == 8);
        // An empty list is a success here, so callers must go by the returned value and not by the
        // count.
        CHECK(list.LoadBinary(Wide(path)));
        CHECK(list.Count() == 0);
    }
}
