/*
 * Tests a calculator for typed lengths at each of its stages: the lexer, the parser and its nodes,
 * the evaluation with units and variables, and the variable table. A context holds a copy of a
 * table and a metric flag; the flag decides whether a bare number means millimetres or inches,
 * while results come out in millimetres. Fixed tables pin down values and error texts. Two
 * references written apart from the evaluator, a hand-made number matcher and Python's own
 * arithmetic, are then compared with it on random input.
 */
#include "base/Expression.h"
#include "testsupport.h"

#include <doctest/doctest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <locale>
#include <sstream>
#include <string>

namespace {

// The range from tab to carriage return covers the five ASCII control blanks. Unlike isspace, this
// does not depend on the locale.
bool ClassicSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool Digit(char c)
{
    return c >= '0' && c <= '9';
}

// Whether the whole text matches "\s*[-+]?[0-9]*[\.,]?[0-9]+([eE][-+]?[0-9]+)?\s*": blanks, a
// sign, digits with at most one point or comma and at least one digit after it, an exponent with
// digits, blanks.
bool RegularNumberReference(const std::string& t)
{
    // One pass from left to right, with i at the next unread character; each part of the pattern
    // takes as much as it can.
    std::size_t i = 0;
    const std::size_t n = t.size();
    while (i < n && ClassicSpace(t[i]))
        ++i;
    if (i < n && (t[i] == '+' || t[i] == '-'))
        ++i;
    std::size_t digits = 0;
    for (; i < n && Digit(t[i]); ++i)
        ++digits;
    if (i < n && (t[i] == '.' || t[i] == ',')) {
        ++i;
        // Digits before the separator no longer count: "1," has none after it and fails, while
        // ".5" passes.
        digits = 0;
        for (; i < n && Digit(t[i]); ++i)
            ++digits;
    }
    if (digits == 0)
        return false;
    if (i < n && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < n && (t[i] == '+' || t[i] == '-'))
            ++i;
        std::size_t exponent = 0;
        for (; i < n && Digit(t[i]); ++i)
            ++exponent;
        // An exponent needs digits of its own, so "1e" is refused.
        if (exponent == 0)
            return false;
    }
    while (i < n && ClassicSpace(t[i]))
        ++i;
    // Anything left over means no match: for "1 2" the scan stops at the 2.
    return i == n;
}

// The values of t and w_1 must stay equal to those in the Python script of the last case.
std::shared_ptr<ExpressionContext> Context(bool metric)
{
    VariableTable table;
    table.addVariable("t", "Thickness", 5.0);
    table.addVariable("w_1", "Width", 12.5);
    table.addVariable("Big", "Never reachable: names are lower-cased", 1.0);
    return ExpressionContext::create(table, metric);
}

// Prints the numeric token types, so the expected strings below depend on the order of the
// TokenType values.
std::string Types(const std::vector<Token>& tokens)
{
    std::string out;
    for (const Token& t : tokens)
        out += std::to_string(static_cast<int>(t.type_)) + ":" + t.str_ + " ";
    return out;
}

} // namespace

TEST_CASE("Expression: lexer")
{
    struct Case
    {
        const char* text;
        const char* tokens; // type:text per token
    };
    // A unit goes into the token's type and not its text: "1in" is type 3 with text "1". After "2
    // in" the rest of "inch" becomes the name "ch". "1..023" passes as one number here and is
    // refused later, and a newline is not skipped as a blank.
    const Case cases[] = {
        {"1+2", "1:1 7:+ 1:2 "},
        {".110/20.2", "1:.110 10:/ 1:20.2 "},
        {"1in+sin(2)", "3:1 7:+ 4:sin 5:( 1:2 6:) "},
        {"2 inch", "3:2 4:ch "},
        {"2,2 MM*T", "2:2,2 9:* 4:t "},
        {"1..023", "1:1..023 "},
        {" \t(x_2.a,b)", "5:( 4:x_2.a,b 6:) "},
        {"3 $", "1:3 0:$ "},
        {"1\n", "1:1 0:\n "},
        {"", ""},
    };
    for (const Case& c : cases) {
        CAPTURE(c.text);
        CHECK(Types(ExpressionContext::tokenize(c.text)) == c.tokens);
    }

    ExprLexer lexer("aB");
    CHECK(lexer.peek() == 'a');
    CHECK(lexer.peek(1) == 'B');
    // Offsets count from the current character; outside the text on either side the answer is 0.
    CHECK(lexer.peek(2) == 0);
    CHECK(lexer.peek(-1) == 0);
    CHECK_FALSE(lexer.match('b'));
    // Matching a string ignores case and moves past it, which is why the lexer is then at its end.
    CHECK(lexer.match(std::string("ab")));
    CHECK(lexer.isAtEnd());
    CHECK(lexer.advance() == 0);
    ExprLexer second("xMmz");
    CHECK(second.advance() == 'x');
    // A failed match must not move the lexer, otherwise the "mm" in the next line would be missed.
    CHECK_FALSE(second.match(std::string("mmzz")));
    CHECK(second.match(std::string("mm")));
    CHECK(second.match('z'));
}

TEST_CASE("Expression: values table")
{
    struct Case
    {
        const char* text;
        bool metric;
        double expected; // millimetres
    };
    // A bare number takes the context's unit: "1" is 1 mm or 25.4 mm. With units mixed, "-1
    // in+2mm" is -25.4 + 2 = -23.4.
    const Case cases[] = {
        {"1+2*3", true, 7.0},
        {"1+12/3", true, 5.0},
        {"(3*4)/3", true, 4.0},
        {"1+2+3", true, 6.0},
        {"1+(t/4)*8", true, 11.0},
        {"1+(T/4)*8", true, 11.0},
        {"-1", true, -1.0},
        {"--1", true, 1.0},
        {"+-1", true, -1.0},
        {"1-2-3", true, -4.0},
        {"8/4/2", true, 1.0},
        {"-1 in+2mm", true, -23.4},
        {"-1 in+2", true, -23.4},
        {"1", false, 25.4},
        {"w_1*2", true, 25.0},
        {"2,5+0.5", true, 3.0},
        {"2,5mm", false, 2.5},
        {".5 IN", true, 12.7},
        {"2*-3", true, -6.0},
        {"((((7))))", true, 7.0},
        // A plain quotient over a number with a unit is a fraction of that unit, in either context;
        // a quotient of lengths, or one over a signed or bracketed sum, divides as written.
        {"1/4in", true, 6.35},
        {"1/4in", false, 6.35},
        {"3/8 IN", true, 9.525},
        {"(1+2)/4in", true, 19.05},
        {"6/2/4in", true, 19.05},
        {"1/4in*2", true, 12.7},
        {"10/4mm", false, 2.5},
        {"2in/4in", true, 0.5},
        {"1/-4in", true, -1 / 101.6},
        {"1/(4in+0)", true, 1 / 101.6},
        {"t/4in", true, 5 / 101.6},
    };
    for (const Case& c : cases) {
        CAPTURE(c.text);
        CAPTURE(c.metric);
        const auto context = Context(c.metric);
        double value = 0.0;
        // Starts with a text so that success is seen to clear it.
        std::string error = "stale";
        CHECK(context->evaluate(c.text, value, error));
        CHECK(error.empty());
        CHECK(value == doctest::Approx(c.expected).epsilon(1e-12));
        bool ok = false;
        // The second overload swaps the roles: it returns the value and reports success through
        // ok. Both must agree.
        CHECK(context->evaluate(c.text, ok, error) == doctest::Approx(c.expected).epsilon(1e-12));
        CHECK(ok);
    }
    // In an inch context 1mm goes through 1/25.4 inch and comes back.
    double value = 0.0;
    std::string error;
    REQUIRE(Context(false)->evaluate("1mm", value, error));
    CHECK(value == doctest::Approx(1.0).epsilon(1e-15));
    // Division by zero is a value, not an error.
    REQUIRE(Context(true)->evaluate("1/0", value, error));
    CHECK(std::isinf(value));
}

TEST_CASE("Expression: error texts")
{
    struct Case
    {
        const char* text;
        const char* parseError; // through evaluate(text, value, error)
        const char* evalError;  // through evaluate(text, ok, error)
    };
    // The first overload passes on the parser's own text, the second turns any parse failure into
    // "Invalid Token". An unknown variable is found during evaluation, so both give the same text
    // for it.
    const Case cases[] = {
        {"+", "Expected number, variable, or '('", "Invalid Token"},
        {"", "Expected number, variable, or '('", "Invalid Token"},
        {"(-1 in+2", "Expected ')'", "Invalid Token"},
        {"1 2", "Invalid expression", "Invalid Token"},
        {"2 inch", "Invalid expression", "Invalid Token"},
        {"x+1", "Variable not found", "Variable not found"},
        {"1+x", "Variable not found", "Variable not found"},
        {"big", "Variable not found", "Variable not found"},
        {"1+)", "Expected number, variable, or '('", "Invalid Token"},
        {"3 $", "Invalid expression", "Invalid Token"},
        {"2*(", "Expected number, variable, or '('", "Invalid Token"},
        {"1..023", "Invalid expression", "Invalid Token"},
        {"1,2.5", "Invalid expression", "Invalid Token"},
        {". + 1", "Invalid expression", "Invalid Token"},
    };
    const auto context = Context(true);
    for (const Case& c : cases) {
        CAPTURE(c.text);
        double value = 123.0;
        std::string error;
        CHECK_FALSE(context->evaluate(c.text, value, error));
        CHECK(error == c.parseError);
        // Set to true so that the call has to write the failure itself.
        bool ok = true;
        error.clear();
        context->evaluate(c.text, ok, error);
        CHECK_FALSE(ok);
        CHECK(error == c.evalError);
    }
    // A parse failure leaves the value alone; an evaluation failure writes it.
    double value = 123.0;
    std::string error;
    CHECK_FALSE(context->evaluate("(1", value, error));
    CHECK(value == 123.0);
    CHECK_FALSE(context->evaluate("x", value, error));
    CHECK(value == 0.0);

    bool ok = true;
    CHECK(context->evaluateUnitless("2mm", ok, error) == 0.0);
    CHECK_FALSE(ok);
    CHECK(error == "Expression doesn't support units");
    // Without units nothing is scaled: an inch context also gives 6, not 152.4.
    for (bool metric : {true, false}) {
        CHECK(Context(metric)->evaluateUnitless("2*3", ok, error) == 6.0);
        CHECK(ok);
        CHECK(error.empty());
    }
    context->evaluateUnitless("2*", ok, error);
    CHECK_FALSE(ok);
    CHECK(error == "Invalid Token");
}

TEST_CASE("Expression: nodes report the first failing operand")
{
    const auto context = Context(true);
    // A node built by hand with a type that cannot be evaluated: it must give 0 and its own error
    // text.
    ExprNode parens;
    parens.type_.type_ = TokenType::open_paren;
    bool ok = true;
    std::string error;
    CHECK(parens.evaluate(*context, ok, error) == 0.0);
    CHECK((!ok && error == "Invalid Token (PARENS)"));

    // The index of the token where parsing starts; it is set back to 0 before the second parse.
    std::size_t pos = 0;
    // The left operand fails first; the right one succeeding must not clear its text.
    const ExprNode tree = ExpressionContext::parse(ExpressionContext::tokenize("missing*2"), pos, error);
    REQUIRE(error.empty());
    tree.evaluate(*context, ok, error);
    CHECK((!ok && error == "Variable not found"));
    pos = 0;
    // The missing bracket is in the right operand, yet the node returned for the whole expression
    // is invalid.
    const ExprNode tree2 = ExpressionContext::parse(ExpressionContext::tokenize("(1)-(2"), pos, error);
    CHECK(tree2.type_.type_ == TokenType::invalid);
    CHECK(error == "Expected ')'");
}

TEST_CASE("Expression: deep or long input is refused, not a crash")
{
    const auto context = Context(true);
    double value = 0.0;
    std::string error;
    CHECK_FALSE(context->evaluate(std::string(100000, '(') + "1" + std::string(100000, ')'), value, error));
    CHECK(error == "Invalid expression");
    // Signs nest like brackets, one level for each, so they need a limit too.
    CHECK_FALSE(context->evaluate(std::string(100000, '-') + "1", value, error));
    std::string chain = "1";
    // No brackets here, but a long sum is refused as well, with the same text as deep nesting.
    for (int i = 0; i < 50000; ++i)
        chain += "+1";
    CHECK_FALSE(context->evaluate(chain, value, error));
    CHECK(error == "Invalid expression");
    // Ordinary lengths of typed formulas still work.
    std::string ok = std::string(200, '(') + "1" + std::string(200, ')');
    // 1 in 200 brackets plus 200 additions of 1 gives 201, and stays within the limits.
    for (int i = 0; i < 200; ++i)
        ok += "+1";
    REQUIRE(context->evaluate(ok, value, error));
    CHECK(value == 201.0);
}

TEST_CASE("Expression: variable table")
{
    VariableTable table;
    table.addVariable("t", "Thickness", 5.0);
    table.addVariable("d", "Depth", 1.0);
    table.addVariable("t", "Other", 7.0); // existing name: the value changes, the label stays
    REQUIRE(table.size() == 2);
    std::string description;
    double value = 0.0;
    CHECK(table.getDescription("t", description));
    CHECK(description == "Thickness");
    CHECK(table.getVariable("t", value));
    CHECK(value == 7.0);
    // setVariable changes a name that exists and does not add a missing one; addVariable does
    // both.
    CHECK_FALSE(table.setVariable("missing", 1.0));
    CHECK(table.size() == 2);
    CHECK_FALSE(table.getVariable("T", value)); // names are case-sensitive
    CHECK_FALSE(table.getDescription("x", description));
    CHECK(table.hasVariable("d"));
    // push_back does not look at the name, so the table now holds "d" twice. A single
    // removeVariable takes out both, and it returns true even when none is left.
    table.push_back(Variable{"d", "", 2.0});
    CHECK(table.removeVariable("d"));
    CHECK_FALSE(table.hasVariable("d"));
    CHECK(table.removeVariable("d"));
    CHECK(table.size() == 1);

    // A context copies its table; later changes to the original do not reach it.
    const auto context = ExpressionContext::create(table, true);
    table.setVariable("t", 1.0);
    std::string error;
    REQUIRE(context->evaluate("t", value, error));
    CHECK(value == 7.0);
}

TEST_CASE("Expression: isRegularNumber")
{
    // A comma serves as a decimal point, and line breaks count as blanks here although the lexer
    // does not skip them.
    const char* yes[] = {"1.0", "1.202", "\t-1.202", " +1,202", "-.202 ", "1e5", "2.5E-3", "7", "\n3\n"};
    const char* no[] = {"1,", "asdf", "1+2", "", " ", "1e", "1.2.3", "--1", "1 2", "e5"};
    for (const char* text : yes) {
        CAPTURE(text);
        CHECK(ExpressionContext::isRegularNumber(text));
    }
    for (const char* text : no) {
        CAPTURE(text);
        CHECK_FALSE(ExpressionContext::isRegularNumber(text));
    }

    const char* pieces[] = {" ", "\t", "+", "-", "1", "23", ".", ",", "e", "E", "x", "0"};
    auto rng = tsupport::MakeRng();
    // The upper bound 11 is the last index of pieces; change both together. Up to seven pieces
    // give valid and broken numbers alike.
    std::uniform_int_distribution<int> pick(0, 11), count(0, 7);
    for (int i = 0; i < 3000; ++i) {
        std::string text;
        for (int n = count(rng); n > 0; --n)
            text += pieces[pick(rng)];
        CAPTURE(text);
        REQUIRE(ExpressionContext::isRegularNumber(text) == RegularNumberReference(text));
    }
}

TEST_CASE("Expression: numbers ignore a comma locale")
{
    // Needs this locale to be installed; without it the case stops here.
    REQUIRE(std::setlocale(LC_ALL, "de_DE.UTF-8"));
    std::locale::global(std::locale("de_DE.UTF-8")); // the C++ streams' locale too
    // Makes sure that the locale really prints a comma, since otherwise the results below would
    // prove nothing.
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    const bool comma = std::string(probe) == "1,5";
    const auto context = Context(true);
    double point = 0.0, commaValue = 0.0;
    std::string error;
    // Results are only stored at this point and checked after the locale is restored. A REQUIRE
    // failing in between would leave the German locale in force for the tests that follow.
    const bool pointOk = context->evaluate("2.5+0.25", point, error);
    const bool commaOk = context->evaluate("2,5+0,25", commaValue, error);
    const bool regular = ExpressionContext::isRegularNumber("1.5");
    std::locale::global(std::locale::classic());
    std::setlocale(LC_ALL, "C");

    REQUIRE(comma);
    CHECK(pointOk);
    CHECK(point == 2.75);
    CHECK(commaOk);
    CHECK(commaValue == 2.75);
    CHECK(regular);
}

namespace {

// One random expression, written for us and for Python (units rewritten to factors). A plain
// quotient over a number with a unit is a fraction of that unit, so the generator knows whether an
// expression holds plain numbers only, and the number and factor of a lone number with a unit.
struct ExprPair
{
    std::string ours, python;
    // True as long as neither a unit nor a variable occurs in the expression.
    bool plain = false;
    // The number as Python text without its factor, and the factor as "*25.4", "/25.4" or empty.
    std::string leafNumber, leafFactor; // set for a number with a unit alone
};

// Builds both texts together by recursive descent: expression joins terms, term joins factors, and
// a factor is a number, a variable, a signed factor or a bracketed expression. This matches the
// usual precedence, so Python needs extra brackets only around fractions, signs and units.
class ExprGenerator
{
public:
    ExprGenerator(std::mt19937_64& rng, bool metric) : rng_(rng), metric_(metric) {}

    ExprPair expression(int depth) { return chain("+-", &ExprGenerator::term, depth); }

private:
    ExprPair term(int depth) { return chain("*/", &ExprGenerator::factor, depth); }

    // Joins one to three operands from left to right, as both sides evaluate them. With a single
    // operand the pair is returned unchanged and so keeps its leaf fields.
    ExprPair chain(const char* ops, ExprPair (ExprGenerator::*operand)(int), int depth)
    {
        ExprPair left = (this->*operand)(depth);
        for (int n = uniform(0, 2); n > 0; --n) {
            const std::string op(1, ops[uniform(0, 1)]);
            ExprPair right = (this->*operand)(depth);
            // In a metric context "1/4in" becomes ((float('1'))/float('4'))*25.4 = 6.35. Written
            // straight, Python would divide by 4*25.4 instead.
            const bool fraction = op == "/" && left.plain && !right.leafNumber.empty();
            const std::string python =
                fraction ? "((" + left.python + ")/" + right.leafNumber + ")" + right.leafFactor
                         : left.python + op + right.python;
            // A joined result is no longer a lone number, so the leaf fields are emptied. After
            // "1/4in" plain is false too, and a further "/2in" divides as written.
            left = {left.ours + blank() + op + blank() + right.ours, python, left.plain && right.plain, "",
                    ""};
        }
        return left;
    }

    ExprPair factor(int depth)
    {
        // At depth 0 the bracket kinds 6 to 9 are out of reach. Only brackets lower the depth; a
        // chain of signs ends because each further sign is one choice among at least six.
        const int kind = uniform(0, depth > 0 ? 9 : 5);
        if (kind <= 3)
            return number();
        if (kind == 4) {
            const char* names[] = {"t", "w_1", "T"};
            const char* name = names[uniform(0, 2)];
            // Our names ignore case but Python's keys do not, so "T" looks up 't'. A variable does
            // not count as plain: "t/4in" divides as written.
            return {name, std::string("v['") + (name[0] == 'T' ? "t" : name) + "']", false, "", ""};
        }
        if (kind == 5) {
            // A minus drops the leaf fields, so "1/-4in" is not taken as a fraction, but it keeps
            // plain: "-1/4in" still is one.
            const char* sign = uniform(0, 1) ? "-" : "+";
            ExprPair inner = factor(depth);
            // A leading plus is skipped, so its number stays a lone number.
            const bool lone = *sign == '+';
            return {std::string(sign) + blank() + inner.ours, std::string(sign) + "(" + inner.python + ")",
                    inner.plain, lone ? inner.leafNumber : "", lone ? inner.leafFactor : ""};
        }
        // Brackets around a lone number keep its leaf fields, so "1/(4in)" counts as a fraction. A
        // sum inside has already lost them in chain.
        ExprPair inner = expression(depth - 1);
        return {"(" + blank() + inner.ours + blank() + ")", "(" + inner.python + ")", inner.plain,
                inner.leafNumber, inner.leafFactor};
    }

    ExprPair number()
    {
        std::string digits = std::to_string(uniform(0, 999));
        // Shapes 0 and 4 leave a whole number, 1 adds a point, 2 a comma, and 3 starts with a
        // point.
        const int shape = uniform(0, 4);
        if (shape == 1)
            digits += "." + std::to_string(uniform(0, 99));
        else if (shape == 2)
            digits += "," + std::to_string(uniform(1, 9));
        else if (shape == 3)
            digits = "." + std::to_string(uniform(1, 999));
        // float() makes Python compute in doubles from the start; bare whole numbers would be
        // exact integers there.
        std::string python = "float('" + digits + "')";
        // Only Python's text loses the comma; ours keeps it for the lexer.
        for (char& c : python)
            if (c == ',')
                c = '.';
        // 0 and 3 mean no unit. The factor converts into the context's own unit, so inches need
        // none in an inch context and millimetres none in a metric one.
        const int unit = uniform(0, 3);
        if (unit == 1) {
            const std::string factor = metric_ ? "*25.4" : "";
            return {digits + blank() + (uniform(0, 1) ? "in" : "IN"), "(" + python + factor + ")", false,
                    python, factor};
        }
        if (unit == 2) {
            const std::string factor = metric_ ? "" : "/25.4";
            return {digits + blank() + (uniform(0, 1) ? "mm" : "Mm"), "(" + python + factor + ")", false,
                    python, factor};
        }
        return {digits, python, true, "", ""};
    }

    std::string blank()
    {
        // Four draws out of six give no blank at all.
        const int n = uniform(0, 5);
        return n == 4 ? " " : n == 5 ? "\t " : "";
    }

    int uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }

    // Held by reference, so the engine must outlive the generator, and a new generator carries on
    // the same random sequence.
    std::mt19937_64& rng_;
    bool metric_;
};

} // namespace

TEST_CASE("Expression: agrees with Python on generated expressions")
{
    auto rng = tsupport::MakeRng();
    std::vector<std::pair<std::string, bool>> cases;
    std::string pythonInput;
    for (int i = 0; i < 3000; ++i) {
        const bool metric = i % 2 == 0;
        const ExprPair pair = ExprGenerator(rng, metric).expression(3);
        cases.emplace_back(pair.ours, metric);
        // In an inch context the whole result is in inches, so it is turned into millimetres at
        // the end, as the evaluator does.
        pythonInput += metric ? pair.python : "(" + pair.python + ")*25.4";
        pythonInput += "\n";
    }
    // Prints exactly one line for each input line, "zero" included, so that answers and cases stay
    // in step. The slice drops the empty piece after the last newline.
    const auto r = tsupport::RunPython("import sys\n"
                                       "v = {'t': 5.0, 'w_1': 12.5}\n"
                                       "for line in sys.stdin.read().split('\\n')[:-1]:\n"
                                       "    try:\n"
                                       "        print('%.17g' % eval(line))\n"
                                       "    except ZeroDivisionError:\n"
                                       "        print('zero')\n",
                                       {}, pythonInput);
    REQUIRE(r.exitCode == 0);
    std::istringstream lines(r.out);
    int compared = 0;
    for (const auto& [text, metric] : cases) {
        std::string expected;
        // Must come before the continue below, or all later answers would be matched to the wrong
        // case.
        std::getline(lines, expected);
        CAPTURE(text);
        double value = 0.0;
        std::string error;
        // Required even where Python divides by zero, because evaluation still succeeds there.
        REQUIRE_MESSAGE(Context(metric)->evaluate(text, value, error), error);
        if (expected == "zero")
            continue; // Python stops at x/0 where we carry infinities on
        char ours[64];
        // 17 significant digits tell any two different doubles apart, so equal text means equal
        // results without a tolerance. A changed order of operations, such as multiplying by
        // 1/25.4 instead of dividing, could already show.
        std::snprintf(ours, sizeof ours, "%.17g", value);
        CHECK(std::string(ours) == expected);
        ++compared;
    }
    MESSAGE(compared << " expressions compared with Python");
    // Cases with a zero division are skipped, so this makes sure that more than 2500 of the 3000
    // were really compared.
    CHECK(compared > 2500);
}
