// Library folders holding entries that are named like drawings but are none: FIFOs, sockets,
// links that lead in a circle or to a device. Before, the scan opened a FIFO and waited for a
// writer that never came.

#include "library/Library.h"

#include "library_fixture.h"

#include "conditionwait.h"

#include <doctest/doctest.h>

#include <QDir>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <ctime>
#include <future>
#include <set>
#include <string>
#include <vector>

using namespace libtest;

namespace {

void makeFifo(const std::string& path)
{
    REQUIRE(::mkfifo(path.c_str(), 0600) == 0);
}

void makeSocket(const std::string& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    REQUIRE(path.size() < sizeof address.sun_path);
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    REQUIRE(fd >= 0);
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd); // the file stays behind, as a server's that ended would
    REQUIRE(bound);
}

void makeLink(const std::string& target, const std::string& path)
{
    REQUIRE(::symlink(target.c_str(), path.c_str()) == 0);
}

// Indexes FOLDER on another thread; a scan that has not ended within a generous wait fails the
// test, and the FIFOs are then opened for writing once so that the scan ends all the same.
std::set<std::string> indexedNames(const QString& cache, const QString& folder,
                                   const std::vector<std::string>& fifos, double& cpuSeconds)
{
    Library library(cache);
    const std::clock_t start = std::clock();
    auto done = std::async(std::launch::async, [&] { library.indexFolder(folder, {}); });
    if (done.wait_for(std::chrono::milliseconds(tsupport::kConditionWaitMs)) != std::future_status::ready) {
        FAIL_CHECK("the folder scan did not end");
        while (done.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready)
            for (const std::string& fifo : fifos) {
                const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0)
                    ::close(fd);
            }
    }
    cpuSeconds = double(std::clock() - start) / CLOCKS_PER_SEC;
    std::set<std::string> names;
    for (int i = 0; i < library.count(); ++i)
        names.insert(library.categoryAt(i).toStdString() + "/" + library.nameAt(i).toStdString());
    return names;
}

} // namespace

TEST_CASE("a FIFO, a socket and looping links named like drawings are passed over")
{
    tsupport::TempDir dir;
    const std::string root = dir.file("library");
    QDir().mkpath(q(root + "/Cat"));
    tsupport::WriteBytes(root + "/Cat/real.svg", kCat);
    makeFifo(root + "/Cat/x.svg");
    makeSocket(root + "/Cat/s.svg");
    makeLink("loop.svg", root + "/Cat/loop.svg");
    makeLink("b.svg", root + "/Cat/a.svg");
    makeLink("a.svg", root + "/Cat/b.svg");
    makeLink("/dev/zero", root + "/Cat/zero.svg");
    makeLink("missing.svg", root + "/Cat/dangling.svg");
    makeLink("..", root + "/Cat/up");              // a folder loop, not followed by the walk
    makeLink("real.svg", root + "/Cat/alias.svg"); // a link to a drawing is a drawing

    double cpu = 0.0;
    const auto names = indexedNames(q(dir.file("lcache")), q(root + "/"), {root + "/Cat/x.svg"}, cpu);
    CHECK(names == std::set<std::string>{"Cat/real", "Cat/alias"});
    CHECK(cpu < 1.0);
}

TEST_CASE("reading a library drawing refuses what is not a regular file")
{
    tsupport::TempDir dir;
    const std::string root = dir.file("library");
    QDir().mkpath(q(root + "/Cat"));
    tsupport::WriteBytes(root + "/Cat/real.svg", kCat);
    makeFifo(root + "/Cat/x.svg");
    makeLink("/dev/zero", root + "/Cat/zero.svg");
    CHECK(Library::fileHash(q(root + "/Cat/x.svg"), 0).isEmpty());
    CHECK(Library::fileHash(q(root + "/Cat/zero.svg"), 0).isEmpty());
    CHECK(Library::fileHash(q(root + "/Cat/real.svg"), 0).size() == 64);

    // A drawing listed by the scan and swapped for a FIFO afterwards reads as nothing.
    Library library(q(dir.file("lcache")));
    library.indexFolder(q(root + "/"), {});
    REQUIRE(library.count() == 1);
    CHECK(library.dataAt(0).toStdString() == kCat);
    REQUIRE(::unlink((root + "/Cat/real.svg").c_str()) == 0);
    makeFifo(root + "/Cat/real.svg");
    CHECK(library.dataAt(0).isEmpty());
}

TEST_CASE("random folders of FIFOs, sockets and link loops list exactly their drawings" *
          doctest::test_suite("slow"))
{
    auto rng = tsupport::MakeRng();
    for (int round = 0; round < 8; ++round) {
        CAPTURE(round);
        tsupport::TempDir dir;
        const std::string root = dir.file("l");
        std::set<std::string> expected;
        std::vector<std::string> fifos;
        const char* endings[] = {".svg", ".SVG", ".Svg"};
        for (int c = 0; c < 3; ++c)
            QDir().mkpath(q(root + "/c" + std::to_string(c)));
        for (int c = 0; c < 3; ++c) {
            const std::string category = "c" + std::to_string(c);
            const std::string folder = root + "/" + category;
            for (int e = 0; e < 12; ++e) {
                const std::string stem = "e" + std::to_string(e);
                const std::string path = folder + "/" + stem + endings[rng() % 3];
                switch (rng() % 7) {
                case 0:
                    tsupport::WriteBytes(path, kDog);
                    expected.insert(category + "/" + stem);
                    break;
                case 1:
                    makeFifo(path);
                    fifos.push_back(path);
                    break;
                case 2:
                    makeSocket(path);
                    break;
                case 3:
                    makeLink(stem + endings[0], path); // itself
                    break;
                case 4: { // a circle through the next folder
                    const std::string next = "c" + std::to_string((c + 1) % 3);
                    const std::string name = path.substr(folder.size() + 1);
                    makeLink("../" + next + "/" + stem + "x.svg", path);
                    makeLink("../" + category + "/" + name, root + "/" + next + "/" + stem + "x.svg");
                    break;
                }
                case 5:
                    makeLink("/dev/zero", path);
                    break;
                default:
                    makeLink("..", folder + "/" + stem); // a folder loop
                    break;
                }
            }
        }
        double cpu = 0.0;
        const auto names = indexedNames(q(dir.file("cache")), q(root + "/"), fifos, cpu);
        CHECK(names == expected);
        CHECK(cpu < 1.0);
    }
}
