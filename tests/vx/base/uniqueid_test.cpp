/*
 * Checks the SHA-256 ids against an outside tool, then takes generated ids apart. A generated id
 * depends on a counter and the clock, so it cannot be written down beforehand; its message is
 * recovered by hashing the likely pairs through the function that the first case compares with
 * sha256sum. The last case looks for duplicates across threads.
 */
#include "base/uniqueid.h"
#include "testsupport.h"

#include <doctest/doctest.h>

#include <chrono>
#include <set>
#include <thread>

namespace {

bool IsIdText(const std::string& id)
{
    // A SHA-256 digest is 32 bytes, written here as 64 lower-case hex digits.
    return id.size() == 64 && id.find_first_not_of("0123456789abcdef") == std::string::npos;
}

std::int64_t NowSeconds()
{
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The counter value and clock second that MakeUniqueId hashed, found by trying the candidates:
// the counters after `count`, read before the ids were made (other cases make ids too).
bool FindMessage(const char* prefix, const std::string& id, std::int64_t from, std::int64_t to,
                 std::int64_t count, std::int64_t& counter)
{
    // The clock may tick between the two readings, so each second in the range is tried. Three
    // counters suffice because the caller makes three ids after reading count. Counter 5 at second
    // 1700000000 under TOOL gives the message TOOL-51700000000.
    for (std::int64_t s = from; s <= to; ++s)
        for (std::int64_t n = count + 1; n <= count + 3; ++n)
            if (vx::MakeHashedId(prefix, (std::to_string(n) + std::to_string(s)).c_str()) == id) {
                counter = n;
                return true;
            }
    return false;
}

} // namespace

TEST_CASE("uniqueid: hashed ids match sha256sum")
{
    struct Case
    {
        const char* prefix;
        std::string text;
        std::string message;
    };
    const Case cases[] = {
        {"TOOL", "abc", "TOOL-abc"},
        {"", "abc", "abc"},
        {"MOP", "", "MOP-"},
        {"", "", ""},
        {"BOUNDARY", std::string(50, 'x'), "BOUNDARY-" + std::string(50, 'x')}, // 59 bytes: two blocks
        {"", std::string(64, 'y'), std::string(64, 'y')},
        {"TOOL", "\xC3\xA9t\xC3\xA9 " + std::string(1000, 'z'),
         "TOOL-\xC3\xA9t\xC3\xA9 " + std::string(1000, 'z')},
    };
    for (const Case& c : cases) {
        CAPTURE(c.message.size());
        const auto r = tsupport::RunProgram("sha256sum", {}, c.message);
        REQUIRE(r.exitCode == 0);
        const std::string id = vx::MakeHashedId(c.prefix, c.text.c_str());
        // sha256sum prints the digest first and an input name after it, so just the 64 digits are
        // compared.
        CHECK(id == r.out.substr(0, 64));
        CHECK(vx::MakeHashedId(c.prefix, c.text.c_str()) == id);
    }
    CHECK(vx::MakeHashedId("", "abc") == "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST_CASE("uniqueid: unique ids hash prefix, counter and seconds")
{
    const std::int64_t count = vx::UniqueIdCount();
    const std::int64_t before = NowSeconds();
    const std::string a = vx::MakeUniqueId("TOOL");
    const std::string b = vx::MakeUniqueId("TOOL");
    const std::string bare = vx::MakeUniqueId("");
    const std::int64_t after = NowSeconds();
    CHECK(IsIdText(a));
    CHECK(IsIdText(b));
    CHECK(a != b);

    std::int64_t first = 0, second = 0, third = 0;
    REQUIRE(FindMessage("TOOL", a, before, after, count, first));
    REQUIRE(FindMessage("TOOL", b, before, after, count, second));
    REQUIRE(FindMessage("", bare, before, after, count, third)); // no leading "-" for an empty prefix
    // The counters must follow directly on count, in call order, one step for each id whatever its
    // prefix.
    CHECK(first == count + 1);
    CHECK(second == first + 1);
    CHECK(third == second + 1);
}

TEST_CASE("uniqueid: ids from several threads are distinct")
{
    constexpr int kThreads = 4, kEach = 250;
    std::vector<std::vector<std::string>> made(kThreads);
    std::vector<std::thread> threads;
    // Each thread appends to its own made[t], and the outer vector keeps its size while they run,
    // so the lists need no lock.
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&made, t] {
            for (int i = 0; i < kEach; ++i)
                made[t].push_back(vx::MakeUniqueId("MOP"));
        });
    for (std::thread& thread : threads)
        thread.join();
    std::set<std::string> all;
    for (const auto& ids : made)
        all.insert(ids.begin(), ids.end());
    // The set drops duplicates, so it reaches 4 * 250 = 1000 entries only if all ids differ.
    CHECK(all.size() == kThreads * kEach);
}
