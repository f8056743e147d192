#include "testsupport.h"

#include <doctest/doctest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <stdexcept>
#include <utility>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace tsupport {

namespace {

// The running case, so that a draw from the seed can name the case that made it.
std::string g_currentCase;
std::string g_currentFile;

struct CurrentCase : doctest::IReporter
{
    explicit CurrentCase(const doctest::ContextOptions&) {}
    void report_query(const doctest::QueryData&) override {}
    void test_run_start() override {}
    void test_run_end(const doctest::TestRunStats&) override {}
    void test_case_start(const doctest::TestCaseData& data) override
    {
        g_currentCase = data.m_name;
        g_currentFile = data.m_file.c_str();
    }
    void test_case_reenter(const doctest::TestCaseData&) override {}
    void test_case_end(const doctest::CurrentTestCaseStats&) override {}
    void test_case_exception(const doctest::TestCaseException&) override {}
    void subcase_start(const doctest::SubcaseSignature&) override {}
    void subcase_end() override {}
    void log_assert(const doctest::AssertData&) override {}
    void log_message(const doctest::MessageData&) override {}
    void test_case_skipped(const doctest::TestCaseData&) override {}
};
REGISTER_LISTENER("current-case", 1, CurrentCase);

// QUARVEL_TEST_SEED_LOG names a file that collects "<test file>\t<case>" for every case that draws
// from the seed (scripts/explore-seeds.sh then runs only those cases for each seed). Test
// processes run in parallel, so each line goes out in one appending write.
void LogSeedDraw()
{
    const char* path = std::getenv("QUARVEL_TEST_SEED_LOG");
    if (!path || !*path)
        return;
    const std::string file = g_currentFile.substr(g_currentFile.find_last_of('/') + 1);
    const std::string line = file + '\t' + g_currentCase + '\n';
    const int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT, 0644);
    if (fd < 0)
        return;
    [[maybe_unused]] const auto written = ::write(fd, line.data(), line.size());
    ::close(fd);
}

// The doctest filter that keeps exactly the cases named one per line in the file at PATH (names
// are matched whole; commas and backslashes in them are escaped).
std::string CaseFilter(const char* path)
{
    std::ifstream in(path);
    std::string filter, name;
    while (std::getline(in, name)) {
        if (name.empty())
            continue;
        if (!filter.empty())
            filter += ',';
        for (char c : name) {
            if (c == ',' || c == '\\')
                filter += '\\';
            filter += c;
        }
    }
    return filter;
}

ProcessResult Run(const std::string& program, const std::vector<std::string>& args,
                  const std::string& stdinData, const QProcessEnvironment& environment)
{
    QStringList qargs;
    for (const auto& a : args)
        qargs << QString::fromStdString(a);
    QProcess proc;
    proc.setProcessEnvironment(environment);
    proc.start(QString::fromStdString(program), qargs);
    ProcessResult result;
    if (!proc.waitForStarted(30000)) {
        result.err = "could not start " + program;
        return result;
    }
    if (!stdinData.empty())
        proc.write(stdinData.data(), static_cast<qint64>(stdinData.size()));
    proc.closeWriteChannel();
    proc.waitForFinished(-1);
    result.out = proc.readAllStandardOutput().toStdString();
    result.err = proc.readAllStandardError().toStdString();
    result.exitCode = proc.exitStatus() == QProcess::NormalExit ? proc.exitCode() : -1;
    return result;
}

} // namespace

ProcessResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::string& stdinData)
{
    return Run(program, args, stdinData, QProcessEnvironment::systemEnvironment());
}

std::vector<std::string> XvfbRun(const std::string& screen)
{
    return {"/bin/bash", QUARVEL_XVFB_RUN, "--screen", screen};
}

ProcessResult RunUnderXvfb(const std::string& childFlag, const std::string& testCase)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromStdString(childFlag), "1");
    env.insert(kXvfbChildVariable, "1");
    env.insert("QT_QPA_PLATFORM", "xcb");
    const QString asan = env.value("ASAN_OPTIONS");
    env.insert("ASAN_OPTIONS", (asan.isEmpty() ? QString() : asan + ":") + "detect_leaks=0");
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // setsid makes the child the leader of a process group of its own (it does not fork when its
    // caller leads none, as QProcess's child does not): xvfb-run, its Xvfb, the test process and
    // whatever that starts and leaves behind, such as a server or a browser's helpers.
    QStringList command;
    for (const std::string& word : XvfbRun())
        command << QString::fromStdString(word);
    command << QCoreApplication::applicationFilePath() << "-tc=" + QString::fromStdString(testCase)
            << "--no-run=0";
    child.start("setsid", command);
    ProcessResult result;
    if (!child.waitForStarted(30000)) {
        result.finished = false;
        result.out = "could not start setsid " + command.join(' ').toStdString() + ": " +
                     child.errorString().toStdString();
        MESSAGE(result.out);
        return result;
    }
    const auto group = static_cast<pid_t>(child.processId());
    result.finished = child.waitForFinished(kChildGuardMs);
    // Nothing the child started outlives it, whether it ended or hung.
    ::kill(-group, SIGKILL);
    if (!result.finished)
        child.waitForFinished(5000);
    result.out = QString::fromLocal8Bit(child.readAll()).toStdString();
    result.exitCode = child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
    // Its output is shown whenever it failed, before the caller's checks can stop the case.
    if (!result.finished || result.exitCode != 0) {
        const std::size_t shown = std::min<std::size_t>(result.out.size(), 12000);
        MESSAGE((result.finished
                     ? "the child under Xvfb failed with exit code " + std::to_string(result.exitCode)
                     : "the child under Xvfb was still running after " +
                           std::to_string(kChildGuardMs / 1000) + " s and was stopped"),
                "; the end of its output:\n", result.out.substr(result.out.size() - shown));
    }
    return result;
}

ProcessResult RunRs274(const std::vector<std::string>& args)
{
    TempDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", QString::fromStdString(home.path()));
    return Run("/usr/bin/rs274", args, {}, environment);
}

ProcessResult RunPython(const std::string& script, const std::vector<std::string>& args,
                        const std::string& stdinData)
{
    std::vector<std::string> all{"-c", script};
    all.insert(all.end(), args.begin(), args.end());
    return RunProgram("/usr/bin/python3", all, stdinData);
}

std::string ReadBytes(const std::string& path)
{
    QFile f(QString::fromStdString(path));
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path);
    return f.readAll().toStdString();
}

void WriteBytes(const std::string& path, const std::string& data)
{
    QFile f(QString::fromStdString(path));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        f.write(data.data(), static_cast<qint64>(data.size())) != static_cast<qint64>(data.size()))
        throw std::runtime_error("cannot write " + path);
}

TempDir::TempDir()
{
    QTemporaryDir dir(QDir::tempPath() + "/quarvel-test-XXXXXX");
    dir.setAutoRemove(false);
    if (!dir.isValid())
        throw std::runtime_error("cannot create a temporary folder");
    m_path = dir.path().toStdString();
}

TempDir::~TempDir()
{
    QDir(QString::fromStdString(m_path)).removeRecursively();
}

double ThreadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double CpuRatio(const std::function<void()>& work, const std::function<void()>& baseline, int rounds)
{
    double bestWork = 0, bestBaseline = 0;
    for (int i = 0; i < rounds; ++i) {
        for (auto [run, best] : {std::pair{&work, &bestWork}, std::pair{&baseline, &bestBaseline}}) {
            const double start = ThreadCpuSeconds();
            (*run)();
            const double seconds = ThreadCpuSeconds() - start;
            if (i == 0 || seconds < *best)
                *best = seconds;
        }
    }
    // A baseline too short for the clock's resolution would make any work look slow.
    return bestWork / std::max(bestBaseline, 1e-6);
}

double WallStretch()
{
    using clock = std::chrono::steady_clock;
    double wall = 0, cpu = 0;
    // Twelve slices of 5 ms of CPU each, so that a slice that happened to wait once for a core
    // counts no more than its share.
    for (int slice = 0; slice < 12; ++slice) {
        const auto wallStart = clock::now();
        const double cpuStart = ThreadCpuSeconds();
        volatile std::uint64_t state = 88172645463325252ull;
        double used = 0;
        do {
            for (int i = 0; i < 1000; ++i) {
                std::uint64_t x = state;
                x ^= x << 13;
                x ^= x >> 7;
                x ^= x << 17;
                state = x;
            }
            used = ThreadCpuSeconds() - cpuStart;
        } while (used < 0.005);
        wall += std::chrono::duration<double>(clock::now() - wallStart).count();
        cpu += used;
    }
    return std::max(1.0, wall / cpu);
}

std::uint64_t TestSeed()
{
    std::uint64_t seed;
    if (const char* env = std::getenv("QUARVEL_TEST_SEED"))
        seed = std::strtoull(env, nullptr, 10);
    else
        seed = std::random_device{}();
    MESSAGE("random seed (QUARVEL_TEST_SEED): " << seed);
    LogSeedDraw();
    return seed;
}

std::mt19937_64 MakeRng()
{
    return std::mt19937_64(TestSeed());
}

int RunTests(int argc, char** argv)
{
    doctest::Context context;
    // Cases must not depend on each other's order: the test script shuffles them with a seed it
    // prints (QUARVEL_TEST_ORDER_SEED), and the same seed replays the same order.
    if (const char* seed = std::getenv("QUARVEL_TEST_ORDER_SEED"); seed && *seed) {
        context.setOption("order-by", "rand");
        context.setOption("rand-seed", static_cast<int>(std::strtoul(seed, nullptr, 10) & 0x7fffffff));
    }
    // QUARVEL_TEST_CASES names a file of case names, one a line: only those run (the random-input
    // cases, for scripts/explore-seeds.sh).
    if (const char* cases = std::getenv("QUARVEL_TEST_CASES"); cases && *cases) {
        const std::string filter = CaseFilter(cases);
        // An empty list keeps nothing rather than everything.
        context.setOption("test-case", filter.empty() ? "\\,no case\\," : filter.c_str());
    }
    context.applyCommandLine(argc, argv);
    return context.run();
}

} // namespace tsupport
