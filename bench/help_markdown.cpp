// The help pages' Markdown converter on 1 MB of help text (the two shipped pages, repeated), against
// CommonMark's reference library converting the same text. Goal: within 3x of cmark.
#include "widgets/MarkdownToHtml.h"

#include <benchmark/benchmark.h>

#include <cmark.h>

#include <QFile>

#include <cstdlib>
#include <string>

namespace {

// The text is built on the first call and kept for the process, so both benchmarks convert
// identical bytes.
const std::string& Page()
{
    static const std::string page = [] {
        std::string pages;
        for (const char* path : {":/docs/model-import-stl/index.md", ":/docs/cutter-check/index.md"}) {
            QFile file(QString::fromLatin1(path));
            if (!file.open(QIODevice::ReadOnly))
                std::abort();
            // The newline keeps one page's last line from running into the next page's first.
            pages += file.readAll().toStdString() + "\n";
        }
        std::string text;
        // Only whole copies are appended, so the text may pass 1 MiB: pages totalling 300,000
        // bytes would give four copies, 1,200,000 bytes.
        while (text.size() < (1u << 20))
            text += pages;
        return text;
    }();
    return page;
}

void BM_MarkdownToHtml(benchmark::State& state)
{
    // Fetched before the loop so that reading the files is not timed.
    const std::string& page = Page();
    for (auto _ : state) {
        std::string html = markdownToHtml(page);
        benchmark::DoNotOptimize(html.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
}
BENCHMARK(BM_MarkdownToHtml)->Unit(benchmark::kMillisecond);

void BM_Cmark(benchmark::State& state)
{
    const std::string& page = Page();
    for (auto _ : state) {
        char* html = cmark_markdown_to_html(page.data(), page.size(), CMARK_OPT_DEFAULT);
        benchmark::DoNotOptimize(html);
        // The caller owns cmark's buffer; freeing it is timed, as is the string's destruction in
        // the other benchmark.
        std::free(html);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
}
BENCHMARK(BM_Cmark)->Unit(benchmark::kMillisecond);

} // namespace
