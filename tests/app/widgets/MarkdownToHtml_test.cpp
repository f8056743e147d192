/*
 * Checks the Markdown converter in three ways. A table pins exact output for the corner cases, a
 * Python HTML parser judges whether output for random text is balanced, and cmark serves as a
 * reference for pages on which both grammars agree. For the last two, the C++ side collects texts,
 * sends them in one batch to a Python script and compares the script's whole printed report with
 * the expected summary line. The random texts come from randomMarkdown, which mixes markup freely,
 * and from SubsetWriter, which keeps to the shared grammar.
 */
#include "widgets/MarkdownToHtml.h"

#include "testsupport.h"

#include <doctest/doctest.h>

#include <QFile>

#include <random>
#include <string>
#include <vector>

namespace {

// Length-prefixed records, so that any byte can travel to the Python judges.
std::string records(const std::vector<std::string>& texts)
{
    // The length counts bytes and ends with a newline, and the text follows without a terminator:
    // {"ab", ""} becomes "2\nab0\n". Newlines inside a text do no harm, because the reader skips
    // by length.
    std::string out;
    for (const std::string& t : texts)
        out += std::to_string(t.size()) + "\n" + t;
    return out;
}

// Leaves the decoded records in texts, the variable that both judges work on. For "2\nab0\n" it
// finds the newline at 1, takes bytes 2 and 3, and goes on at 4 with an empty record. The slicing
// is done on bytes before decoding, to match the byte counts, and surrogateescape keeps invalid
// UTF-8 from ending the script.
const char* const kReadRecords =
    "import sys\n"
    "data = sys.stdin.buffer.read()\n"
    "texts = []\n"
    "i = 0\n"
    "while i < len(data):\n"
    "    j = data.index(b'\\n', i)\n"
    "    n = int(data[i:j])\n"
    "    texts.append(data[j + 1:j + 1 + n].decode('utf-8', 'surrogateescape'))\n"
    "    i = j + 1 + n\n";

// Every tag closed in order, only the tags the converter makes, href the only attribute.
const char* const kBalancedHtml =
    "from html.parser import HTMLParser\n"
    "ALLOWED = {'p','pre','code','hr','h1','h2','h3','h4','h5','h6','ul','ol','li','a','strong','em','br'}\n"
    "VOID = {'hr','br'}\n"
    "class Check(HTMLParser):\n"
    "    def __init__(self):\n"
    "        super().__init__(convert_charrefs=True)\n"
    "        self.stack = []\n"
    "        self.errors = []\n"
    "    def handle_starttag(self, tag, attrs):\n"
    "        if tag not in ALLOWED: self.errors.append('tag ' + tag)\n"
    "        if [a for a, _ in attrs if not (tag == 'a' and a == 'href')]: self.errors.append('attr in ' + "
    "tag)\n"
    "        if tag not in VOID: self.stack.append(tag)\n"
    "    def handle_endtag(self, tag):\n"
    "        if not self.stack or self.stack[-1] != tag: self.errors.append('end ' + tag)\n"
    "        else: self.stack.pop()\n"
    "bad = 0\n"
    "for k, t in enumerate(texts):\n"
    "    c = Check()\n"
    "    c.feed(t)\n"
    "    c.close()\n"
    "    if c.stack: c.errors.append('unclosed ' + ','.join(c.stack))\n"
    "    if c.errors:\n"
    "        bad += 1\n"
    "        if bad < 5: print(k, c.errors, repr(t))\n"
    "print('checked', len(texts), 'bad', bad)\n";

// Pairs of Markdown and our HTML; cmark converts the Markdown, both sides lose their whitespace
// differences (runs collapsed, none beside tags, "<br />" as "<br>").
const char* const kAgainstCmark =
    "import re, subprocess\n"
    "def norm(s):\n"
    "    s = re.sub(r'\\s*/>', '>', s)\n"
    "    s = re.sub(r'\\s+', ' ', s)\n"
    "    s = re.sub(r' ?(<[^>]*>) ?', r'\\1', s)\n"
    "    return s.strip()\n"
    "bad = 0\n"
    "for k in range(0, len(texts), 2):\n"
    "    md, ours = texts[k], texts[k + 1]\n"
    "    ref = subprocess.run(['cmark'], input=md.encode(), capture_output=True,\n"
    "                         check=True).stdout.decode()\n"
    "    if norm(ref) != norm(ours):\n"
    "        bad += 1\n"
    "        if bad < 4: print('MD', repr(md), '\\nCMARK', repr(norm(ref)),\n"
    "                          '\\nOURS ', repr(norm(ours)))\n"
    "print('compared', len(texts) // 2, 'bad', bad)\n";

// Puts the reader in front of the judge to form one script and returns what it printed. A judge
// prints a few offending samples before its summary, so a caller that compares the whole output
// gets these samples in the failure message. INFO adds the script's error output to a failed exit
// code check, and since that is a CHECK the report is still returned.
std::string runJudge(const char* judge, const std::vector<std::string>& texts)
{
    const tsupport::ProcessResult r =
        tsupport::RunPython(std::string(kReadRecords) + judge, {}, records(texts));
    INFO(r.err);
    CHECK(r.exitCode == 0);
    return r.out;
}

// Plain C strings, so a row cannot contain a zero byte: the text would end there.
struct Case
{
    const char* markdown;
    const char* html;
};

// The rules' corners, each with what the line-based grammar makes of it.
const Case kCases[] = {
    {"", ""},
    {"\n \n\t\n", ""},
    {"a\n", "<p>a</p>\n"},
    {"a  \nb", "<p>a<br>\nb</p>\n"},
    {"a   \nb", "<p>a <br>\nb</p>\n"},
    {"a  ", "<p>a</p>\n"},
    {" # x", "<p># x</p>\n"},
    {"#\tHeading", "<p>#\tHeading</p>\n"},
    {"#", "<p>#</p>\n"},
    {"# \tx\t", "<h1>x</h1>\n"},
    {"## x ##", "<h2>x ##</h2>\n"},
    {"# ", "<h1></h1>\n"},
    {"###### six", "<h6>six</h6>\n"},
    {"####### seven", "<p>####### seven</p>\n"},
    {"--", "<p>--</p>\n"},
    {"- item", "<ul>\n<li>item</li>\n</ul>\n"},
    {"* * *", "<hr>\n"},
    {"***", "<hr>\n"},
    {"- - -", "<hr>\n"},
    {"___", "<hr>\n"},
    {"****", "<hr>\n"},
    {"*-*", "<p><em>-</em></p>\n"},
    {"1. a\n- b", "<ol>\n<li>a</li>\n</ol>\n<ul>\n<li>b</li>\n</ul>\n"},
    {"- a\n1. b", "<ul>\n<li>a</li>\n</ul>\n<ol>\n<li>b</li>\n</ol>\n"},
    {"- a\n\n- b", "<ul>\n<li>a</li>\n</ul>\n<ul>\n<li>b</li>\n</ul>\n"},
    {"- a\n  + b\n* c", "<ul>\n<li>a</li>\n<li>b</li>\n<li>c</li>\n</ul>\n"},
    {"12. x\n3. y", "<ol>\n<li>x</li>\n<li>y</li>\n</ol>\n"},
    {"1.x", "<p>1.x</p>\n"},
    {"- a\ntext", "<ul>\n<li>a</li>\n</ul>\n<p>text</p>\n"},
    {"p\n- a", "<p>p</p>\n<ul>\n<li>a</li>\n</ul>\n"},
    {"p\n# h\nq", "<p>p</p>\n<h1>h</h1>\n<p>q</p>\n"},
    {"```\n\n\n  *x* <b>\n\ny\n```", "<pre><code>  *x* &lt;b&gt;\n\ny</code></pre>\n"},
    {"p\n```cpp\nint a;\n```\nq", "<p>p</p>\n<pre><code>int a;</code></pre>\n<p>q</p>\n"},
    {"- a\n```\nx", "<ul>\n<li>a</li>\n</ul>\n<pre><code>x</code></pre>\n"},
    {"```\nopen\n# not a heading", "<pre><code>open\n# not a heading</code></pre>\n"},
    {"*a**b*", "<p><em>a*</em>b*</p>\n"},
    {"x****", "<p>x<strong></strong></p>\n"},
    {"**a *b* c**", "<p><strong>a <em>b</em> c</strong></p>\n"},
    {"__a__ _b_", "<p><strong>a</strong> <em>b</em></p>\n"},
    {"**a", "<p>**a</p>\n"},
    {"a `b [c *d _e", "<p>a `b [c *d _e</p>\n"},
    {"[t](u) [x] (y)", "<p><a href=\"u\">t</a> [x] (y)</p>\n"},
    {"[a[b](c)", "<p><a href=\"c\">a[b</a></p>\n"},
    {"[a](b]c)", "<p><a href=\"b]c\">a</a></p>\n"},
    {"[*a*]()", "<p><a href=\"\">*a*</a></p>\n"},
    {"`*a*` `<&>`", "<p><code>*a*</code> <code>&lt;&amp;&gt;</code></p>\n"},
    {"a & <b> \"q\"", "<p>a &amp; &lt;b&gt; &quot;q&quot;</p>\n"},
    {"[x](a\"b<c)", "<p><a href=\"a&quot;b&lt;c\">x</a></p>\n"},
    {"# T\r\nline one  \r\nline two\r\n\r\n- i\r\n",
     "<h1>T</h1>\n<p>line one  \r\nline two</p>\n<ul>\n<li>i</li>\n</ul>\n"},
    {"\xc3\xa9 *\xc3\xbc*", "<p>\xc3\xa9 <em>\xc3\xbc</em></p>\n"},
    {"a\x0b", "<p>a\x0b</p>\n"},
};

// Strings together random pieces of markup, with no care for whether the result makes sense. The
// two-byte character is a single piece, so the text stays valid UTF-8. "\n" is listed twice to
// make line breaks more frequent.
std::vector<std::string> randomMarkdown(std::mt19937_64& rng, int count)
{
    static const std::vector<std::string> pieces = {
        "a", "b",  "word", " ",  "  ", "\n", "\n", "\r\n", "\n\n", "#",        "# ",    "### ",
        "*", "**", "_",    "__", "-",  "- ", "+ ", "1. ",  "`",    "```",      "```\n", "[",
        "]", "(",  ")",    "](", "<",  ">",  "&",  "\"",   "\t",   "\xc3\xa9", "  \n",  "* * *\n",
    };
    // Both bounds of the distribution are included, hence the minus one.
    std::uniform_int_distribution<std::size_t> piece(0, pieces.size() - 1);
    // Counts pieces, not characters. Zero is possible and gives an empty document.
    std::uniform_int_distribution<int> length(0, 60);
    std::vector<std::string> out;
    for (int k = 0; k < count; ++k) {
        std::string s;
        for (int n = length(rng); n > 0; --n)
            s += pieces[piece(rng)];
        out.push_back(s);
    }
    return out;
}

// Pages written in the part of the grammar that CommonMark reads the same way: blocks separated by
// blank lines, unindented, lists started at 1 with one marker, inline marks around words.
class SubsetWriter
{
public:
    // Keeps a reference to the caller's generator, which must outlive the writer and is advanced
    // by each page.
    explicit SubsetWriter(std::mt19937_64& rng) : m_rng(rng) {}

    std::string page()
    {
        std::string out;
        // Carries one fact from block to block: whether the previous one was a list.
        bool afterList = false;
        for (int blocks = pick(1, 5); blocks > 0; --blocks) {
            if (!out.empty())
                out += "\n\n";
            // Two lists with one blank line between are one loose list to CommonMark.
            const int kind = afterList ? pick(0, 2) : pick(0, 5);
            // Kinds 4 and 5 are the lists. After one of them the choice shrinks to heading,
            // paragraph or fence, and that block clears the flag again.
            afterList = kind >= 4;
            switch (kind) {
            case 0:
                // Six is the limit for a heading; the table shows that seven marks give a
                // paragraph.
                out += std::string(static_cast<std::size_t>(pick(1, 6)), '#') + " " + text();
                break;
            case 1:
                out += text();
                // Further lines of the same paragraph. What text() returns starts with a word or
                // with an inline mark directly followed by one, so no line can open a heading or a
                // list, and it has no trailing spaces that would make a line break.
                for (int lines = pick(0, 2); lines > 0; --lines)
                    out += "\n" + text();
                break;
            case 2:
                out += fence();
                break;
            case 3:
                out += std::vector<std::string>{"***", "- - -", "___"}[static_cast<std::size_t>(pick(0, 2))];
                break;
            case 4: {
                // Drawn once for the whole list. CommonMark starts a new list when the marker
                // changes, whereas this converter keeps "- a", "+ b" and "* c" in one.
                const std::string marker =
                    std::vector<std::string>{"- ", "* ", "+ "}[static_cast<std::size_t>(pick(0, 2))];
                for (int items = pick(1, 4), i = 0; i < items; ++i)
                    out += (i ? "\n" : "") + marker + text();
                break;
            }
            default:
                // Numbered from 1 because CommonMark writes any other first number into a start
                // attribute, while this converter gives a plain ol even for "12. x".
                for (int items = pick(1, 4), i = 0; i < items; ++i)
                    out += (i ? "\n" : "") + std::to_string(i + 1) + ". " + text();
            }
        }
        return out;
    }

private:
    // Both ends are included, and low must not exceed high. The distribution is made anew for each
    // call; the random state lives in the shared generator.
    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_rng); }

    std::string word()
    {
        // Letters and digits only, so a word brings no markup and no character that needs
        // escaping.
        static const std::vector<std::string> words = {"mill", "cut", "stock", "tool", "depth", "feed", "x1"};
        return words[static_cast<std::size_t>(pick(0, static_cast<int>(words.size()) - 1))];
    }

    std::string words()
    {
        std::string s = word();
        // Adds none to two words to the first, so the result is never empty.
        for (int n = pick(0, 2); n > 0; --n)
            s += " " + word();
        return s;
    }

    std::string text()
    {
        std::string s;
        // One to five parts with a single space between them. Marks thus open after a space or at
        // the start and close before a space or at the end, where both grammars pair them alike.
        // Six of the ten picks give a marked part, the other four plain words.
        for (int n = pick(1, 5); n > 0; --n) {
            if (!s.empty())
                s += " ";
            switch (pick(0, 9)) {
            case 0:
                // A star that must stay a star within code, together with characters that have to
                // be escaped.
                s += "`" + word() + " *<&\"> " + word() + "`";
                break;
            case 1:
                s += "[" + words() + "](https://example.com/" + word() + ")";
                break;
            case 2:
                s += "**" + words() + "**";
                break;
            case 3:
                s += "*" + words() + "*";
                break;
            case 4:
                s += "_" + words() + "_";
                break;
            case 5:
                // The inner emphasis has a word on either side, as in "**mill *cut* tool**", so
                // three stars never meet.
                s += "**" + word() + " *" + words() + "* " + word() + "**";
                break;
            default:
                s += words();
            }
        }
        return s;
    }

    std::string fence()
    {
        std::string s = "```";
        // Each line starts with a word, so none can be taken for the closing fence. The endings
        // hold markup, an entity and a tab, which must all come out as literal code.
        for (int lines = pick(1, 3); lines > 0; --lines)
            s += "\n" + word() +
                 std::vector<std::string>{"", "  *a*", " <b>&amp;", " # x",
                                          "\t- y"}[static_cast<std::size_t>(pick(0, 4))];
        // One fence in four gets a blank line inside. A word follows it, so the blank line is
        // never the last one of the block.
        if (pick(0, 3) == 0)
            s += "\n\n" + word();
        return s + "\n```";
    }

    std::mt19937_64& m_rng;
};

std::string resourcePage(const char* path)
{
    QFile file(QString::fromLatin1(path));
    // Ends the test when the resource is missing; otherwise an empty page would be compared and
    // would agree.
    REQUIRE(file.open(QIODevice::ReadOnly));
    return file.readAll().toStdString();
}

} // namespace

TEST_CASE("markdownToHtml: the grammar's corners as a table")
{
    // Trailing spaces show how fine the rules are: "a  \nb" gives a br, "a   \nb" gives one and
    // keeps the extra space before it, and "a  " at the end of the text loses its spaces without a
    // br.
    for (const Case& c : kCases) {
        CAPTURE(c.markdown);
        CHECK(markdownToHtml(c.markdown) == c.html);
    }
}

TEST_CASE("markdownInline and escapeHtml on their own")
{
    CHECK(markdownInline("a  \nb") == "a<br>\nb");
    CHECK(markdownInline("**") == "**");
    // The first underscore opens and the last one closes, so the one in the middle stays as text.
    CHECK(markdownInline("_a__") == "<em>a_</em>");
    // Each character is escaped once: the ampersand of the new "&quot;" is not escaped again. An
    // apostrophe passes unchanged.
    CHECK(escapeHtml("\"&<>'x") == "&quot;&amp;&lt;&gt;'x");
    CHECK(escapeHtml("") == "");
}

TEST_CASE("markdownToHtml: every output is balanced HTML of its own tags, also for random text")
{
    std::vector<std::string> outputs;
    for (const Case& c : kCases)
        outputs.push_back(markdownToHtml(c.markdown));
    // For these texts no exact output is known, so only the form of the HTML is judged.
    std::mt19937_64 rng = tsupport::MakeRng();
    for (const std::string& markdown : randomMarkdown(rng, 10000))
        outputs.push_back(markdownToHtml(markdown));
    const std::string report = runJudge(kBalancedHtml, outputs);
    // The count is part of the comparison, so a record lost on the way fails the test just as a
    // bad one does.
    CHECK(report == "checked " + std::to_string(outputs.size()) + " bad 0\n");
}

TEST_CASE("markdownToHtml agrees with cmark where the two grammars meet, and on the help pages")
{
    const std::vector<std::string> shared = {
        "# Title\n\nA paragraph\nover two lines.",
        "## Step *one*\n\n1. first\n2. second with `code`\n\nAfter.",
        "- a [link](https://example.com/a_b)\n- **strong** and _em_\n\n***\n\ntext",
        "```\n  indented *kept*\n<tag> & \"q\"\n```",
    };
    // Alternates Markdown and converted HTML. The judge walks it in steps of two, so the entries
    // must stay in this order and even in number.
    std::vector<std::string> pairs;
    const auto add = [&](const std::string& markdown) {
        pairs.push_back(markdown);
        pairs.push_back(markdownToHtml(markdown));
    };
    for (const std::string& markdown : shared)
        add(markdown);
    add(resourcePage(":/docs/model-import-stl/index.md"));
    add(resourcePage(":/docs/cutter-check/index.md"));
    std::mt19937_64 rng = tsupport::MakeRng();
    SubsetWriter writer(rng);
    // The writer goes on drawing from the same generator, so each page is a new one.
    for (int k = 0; k < 300; ++k)
        add(writer.page());
    // Needs cmark where Python can start it: if it cannot be run or fails, the script raises an
    // exception and the exit code check reports it. Whitespace is collapsed before comparing,
    // within code blocks too, so exact spacing is left to the table.
    const std::string report = runJudge(kAgainstCmark, pairs);
    // Four written pages, two help pages and 300 generated ones make 612 entries, so the report
    // must read "compared 306 bad 0".
    CHECK(report == "compared " + std::to_string(pairs.size() / 2) + " bad 0\n");
}
