/*
 * Turns a typed dimension such as "1 in+2mm" into a number in three stages: tokenize splits the
 * text, parse builds a tree of ExprNode by recursive descent, and ExprNode::evaluate walks it
 * against the variables and unit of an ExpressionContext. The tree is evaluated in the context's
 * unit, millimetres or inches; the two ExpressionContext::evaluate overloads then convert the
 * result to millimetres, while evaluateUnitless hands it back as it is. Bad text throws nothing: a
 * node of type invalid or a false ok marks failure, and an error string carries the message.
 */
#include "base/Expression.h"

#include <doctest/doctest.h>

#include <algorithm>
#include <charconv>
#include <cstring>

namespace {

constexpr double kInchToMM = 25.4;

// Parsing and evaluating recurse once per nesting level and per operator of a chain; beyond
// this many tokens a text is refused rather than risking the stack of a worker thread.
constexpr std::size_t kMaxTokens = 1000;

const char* const kInvalidExpression = "Invalid expression";
const char* const kExpectedParen = "Expected ')'";
const char* const kExpectedOperand = "Expected number, variable, or '('";

// Plain range tests, here and in the next helpers, depend on no locale and accept negative char
// values, which the <cctype> functions do not.
bool IsDigitChar(char c)
{
    return c >= '0' && c <= '9';
}

bool IsAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Wider than IsBlank: '\t' to '\r' also spans line feed, vertical tab, form feed and carriage
// return. Only isRegularNumber uses it; the tokenizer turns a line feed into an invalid token.
bool IsSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Changes ASCII capitals only, so the bytes of a UTF-8 sequence pass through unaltered.
char Lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
}

// A number token as the user typed it: digits with at most one decimal separator, a point or a
// comma. "1..023" or "1,2.5" are refused instead of being read as their first part.
bool ReadNumber(const std::string& text, double& value)
{
    std::string normal;
    int separators = 0, digits = 0;
    for (char c : text) {
        if (c == '.' || c == ',') {
            ++separators;
            normal += '.';
        } else {
            // Anything that is not a separator counts as a digit, so the caller must pass only
            // digits and separators, as tokenize does for number tokens.
            ++digits;
            normal += c;
        }
    }
    // Also refuses a lone separator and an empty text, which makes front() and back() below valid.
    if (separators > 1 || digits == 0)
        return false;
    // Gives the separator a digit on both sides: ",5" becomes "0.5" and "5," becomes "5.0".
    if (normal.front() == '.')
        normal.insert(normal.begin(), '0');
    if (normal.back() == '.')
        normal += '0';
    const auto result = std::from_chars(normal.data(), normal.data() + normal.size(), value);
    // Success needs the whole text consumed and a value that fits a double; a number of several
    // hundred digits fails here as out of range.
    return result.ec == std::errc() && result.ptr == normal.data() + normal.size();
}

// The one-character tokens; invalid for any other character.
TokenType SingleCharType(char c)
{
    // The two tables run in parallel: a new character needs its type at the same position.
    static const char kChars[] = "()+-*/";
    static const TokenType kTypes[] = {TokenType::open_paren, TokenType::close_paren, TokenType::plus,
                                       TokenType::minus,      TokenType::multiply,    TokenType::divide};
    // strchr also finds the terminating zero, which would give index 6, one past the end of
    // kTypes; hence the test of c first.
    const char* hit = c ? std::strchr(kChars, c) : nullptr;
    return hit ? kTypes[hit - kChars] : TokenType::invalid;
}

// Parser failures travel upward as this default-made node, so a default ExprNode has to satisfy
// IsInvalid. The reason is kept apart, in the error string.
ExprNode InvalidNode()
{
    return ExprNode{};
}

bool IsInvalid(const ExprNode& node)
{
    return node.type_.type_ == TokenType::invalid;
}

// One method per precedence level: expression joins terms with + and -, term joins factors with *
// and /, and factor reads signs, numbers, variables and parentheses. The token list, position and
// error text belong to the caller and must outlive the parser. The position moves forward as
// tokens are consumed, so that parse can tell whether some were left over.
class Parser
{
public:
    Parser(const std::vector<Token>& tv, std::size_t& pos, std::string& error)
        : tv_(tv), pos_(pos), error_(error)
    {}

    // The loosest level. In 1+2*3 the right operand of + is read by term, which takes 2*3 as a
    // whole, so the result is 7 and not 9.
    ExprNode expression() { return chain(TokenType::plus, TokenType::minus, &Parser::term); }

private:
    ExprNode term() { return chain(TokenType::multiply, TokenType::divide, &Parser::factor); }

    // operand { (first | second) operand }, combined left to right.
    ExprNode chain(TokenType first, TokenType second, ExprNode (Parser::*operand)())
    {
        ExprNode left = (this->*operand)();
        if (IsInvalid(left))
            return left;
        // The tree built so far becomes the left child of the next operator, so 8-3-2 is read as
        // (8-3)-2 = 3. Recursing for the right side instead would give 8-(3-2) = 7.
        while (at(first) || at(second)) {
            // Copied, not moved: the caller's tokens stay intact, and the position passes the
            // operator before its right operand is read.
            Token op = tv_[pos_++];
            ExprNode right = (this->*operand)();
            // Returned at once, so the error text set by the innermost failure is not replaced.
            if (IsInvalid(right))
                return right;
            left = binary(std::move(op), std::move(left), std::move(right));
        }
        return left;
    }

    ExprNode factor()
    {
        // A leading plus has no effect and leaves no node: 1++2 parses like 1+2.
        while (at(TokenType::plus))
            ++pos_;
        // Reached when the text stops where an operand is due, as in "1+" or an empty text.
        if (pos_ >= tv_.size()) {
            error_ = kExpectedOperand;
            return InvalidNode();
        }
        const Token& token = tv_[pos_];
        switch (token.type_) {
        // The sign applies to the next factor only, so -1+2 is (-1)+2 = 1. The node gets a single
        // child, which is how evaluate tells negation from subtraction. Signs may pile up: --2
        // nests two such nodes.
        case TokenType::minus: {
            ExprNode node;
            node.type_ = tv_[pos_++];
            ExprNode child = factor();
            if (IsInvalid(child))
                return child;
            node.children.push_back(std::move(child));
            return node;
        }
        case TokenType::number:
        case TokenType::number_mm:
        case TokenType::number_inch: {
            ExprNode node;
            // The unit stays in the token type; value holds the bare number, and evaluate does the
            // conversion once the context is known.
            node.type_ = token;
            if (!ReadNumber(token.str_, node.value)) {
                error_ = kInvalidExpression;
                return InvalidNode();
            }
            ++pos_;
            return node;
        }
        // The name is not looked up here, so an unknown variable parses and fails only in
        // evaluate. The same tree can therefore be evaluated against different tables.
        case TokenType::variable: {
            ExprNode node;
            node.type_ = tv_[pos_++];
            return node;
        }
        // Parentheses leave no node of their own; the grouping survives only as the shape of the
        // tree.
        case TokenType::open_paren: {
            ++pos_;
            ExprNode inner = expression();
            if (IsInvalid(inner))
                return inner;
            if (!at(TokenType::close_paren)) {
                error_ = kExpectedParen;
                return InvalidNode();
            }
            ++pos_;
            return inner;
        }
        // Operators without a left operand, a stray closing parenthesis, as in "()", and
        // characters the tokenizer did not recognise end here.
        default:
            error_ = kExpectedOperand;
            return InvalidNode();
        }
    }

    // False past the last token, so callers may ask without checking for the end.
    bool at(TokenType type) const { return pos_ < tv_.size() && tv_[pos_].type_ == type; }

    // Left must stay child 0 and right child 1: evaluate depends on that order for subtraction and
    // division.
    static ExprNode binary(Token op, ExprNode left, ExprNode right)
    {
        ExprNode node;
        node.type_ = std::move(op);
        node.children.push_back(std::move(left));
        node.children.push_back(std::move(right));
        return node;
    }

    const std::vector<Token>& tv_;
    std::size_t& pos_;
    std::string& error_;
};

// Works on tokens instead of the tree, so units are found even in a text that does not parse.
bool HasUnit(const std::vector<Token>& tv)
{
    return std::any_of(tv.begin(), tv.end(), [](const Token& t) {
        return t.type_ == TokenType::number_mm || t.type_ == TokenType::number_inch;
    });
}

} // namespace

// An existing name gets only the new value and keeps its old description, so adding twice makes no
// duplicate. Names are compared exactly and tokenize lowers those in a text, so a name must be in
// lower case for an expression to find it.
void VariableTable::addVariable(const std::string& name, const std::string& description, double value)
{
    if (!setVariable(name, value))
        push_back(Variable{name, description, value});
}

// Never adds an entry; false tells the caller that the name is unknown.
bool VariableTable::setVariable(const std::string& name, double value)
{
    for (Variable& v : *this) {
        if (v.name == name) {
            v.value = value;
            return true;
        }
    }
    return false;
}

// For an unknown name the output is left as the caller set it.
bool VariableTable::getVariable(const std::string& name, double& value) const
{
    for (const Variable& v : *this) {
        if (v.name == name) {
            value = v.value;
            return true;
        }
    }
    return false;
}

bool VariableTable::hasVariable(const std::string& name) const
{
    return std::any_of(begin(), end(), [&](const Variable& v) { return v.name == name; });
}

// The result is true even when no entry had that name.
bool VariableTable::removeVariable(const std::string& name)
{
    erase(std::remove_if(begin(), end(), [&](const Variable& v) { return v.name == name; }), end());
    return true;
}

bool VariableTable::getDescription(const std::string& name, std::string& description) const
{
    for (const Variable& v : *this) {
        if (v.name == name) {
            description = v.description;
            return true;
        }
    }
    return false;
}

// Zero marks the end, but a text may itself contain a zero character, so loops test isAtEnd as
// well.
char ExprLexer::advance()
{
    if (isAtEnd())
        return 0;
    return text_[pos_++];
}

char ExprLexer::peek(int offset) const
{
    // Signed arithmetic, so that a negative offset at the start of the text gives a negative index
    // and not a huge one.
    const auto at = static_cast<std::ptrdiff_t>(pos_) + offset;
    if (at < 0 || at >= static_cast<std::ptrdiff_t>(text_.size()))
        return 0;
    return text_[static_cast<std::size_t>(at)];
}

bool ExprLexer::match(char c)
{
    if (isAtEnd() || text_[pos_] != c)
        return false;
    ++pos_;
    return true;
}

// Ignores the case of the text but not of s, which must be given in lower case. It consumes either
// all of s or nothing, so a failed match can be followed by another attempt.
bool ExprLexer::match(const std::string& s)
{
    if (text_.size() - pos_ < s.size())
        return false;
    for (std::size_t i = 0; i < s.size(); ++i)
        if (Lower(text_[pos_ + i]) != s[i])
            return false;
    pos_ += s.size();
    return true;
}

// Never fails: a character with no meaning becomes an invalid token for the parser to refuse. For
// "1 IN+T" the result is number_inch "1", plus "+" and variable "t".
std::vector<Token> ExpressionContext::tokenize(const std::string& text)
{
    std::vector<Token> tokens;
    ExprLexer lexer(text);
    for (;;) {
        while (!lexer.isAtEnd() && IsBlank(lexer.peek()))
            lexer.advance();
        if (lexer.isAtEnd())
            break;
        const char c = lexer.peek();
        Token token;
        token.type_ = SingleCharType(c);
        if (token.type_ != TokenType::invalid) {
            token.str_ = std::string(1, lexer.advance());
        } else if (IsDigitChar(c) || c == '.' || c == ',') {
            // Takes every digit and separator in a row, so that "1..023" stays one token for
            // ReadNumber to judge. Exponents are not part of a number here: "1e5" gives the number
            // 1 and the variable e5, which parse refuses.
            while (!lexer.isAtEnd() &&
                   (IsDigitChar(lexer.peek()) || lexer.peek() == '.' || lexer.peek() == ','))
                token.str_ += lexer.advance();
            // Lets the unit stand apart from its number, as in "1 in".
            while (!lexer.isAtEnd() && IsBlank(lexer.peek()))
                lexer.advance();
            // The unit is recorded in the type alone and does not enter str_, which must hold only
            // what ReadNumber accepts.
            if (lexer.match(std::string("in")))
                token.type_ = TokenType::number_inch;
            else if (lexer.match(std::string("mm")))
                token.type_ = TokenType::number_mm;
            else
                token.type_ = TokenType::number;
        } else if (c == '_' || IsAsciiLetter(c)) {
            // After the first character a name may also contain digits, points and commas, so
            // "a.b" is one variable. Lowering the letters makes "T" and "t" the same name.
            for (char n = lexer.peek();
                 !lexer.isAtEnd() && (n == '_' || IsAsciiLetter(n) || IsDigitChar(n) || n == '.' || n == ',');
                 n = lexer.peek())
                token.str_ += Lower(lexer.advance());
            token.type_ = TokenType::variable;
        } else {
            // The character must be consumed even though it is unknown, or the loop would never
            // move on. A multi-byte UTF-8 character gives one invalid token per byte.
            token.str_ = std::string(1, lexer.advance());
        }
        tokens.push_back(std::move(token));
    }
    return tokens;
}

// Reading starts at pos, which the caller sets to 0 for a whole text. On success pos equals the
// number of tokens; on failure the node is invalid and error is set.
ExprNode ExpressionContext::parse(const std::vector<Token>& tv, std::size_t& pos, std::string& error)
{
    error.clear();
    if (tv.size() > kMaxTokens) {
        error = kInvalidExpression;
        return InvalidNode();
    }
    ExprNode root = Parser(tv, pos, error).expression();
    // A valid expression followed by more tokens is refused: "1sdfadsf" gives the number 1, then a
    // variable that no operator connects. If the parser has failed already, its more precise
    // message is kept.
    if (!IsInvalid(root) && pos < tv.size()) {
        error = kInvalidExpression;
        return InvalidNode();
    }
    return root;
}

namespace {

// True for a number literal with a unit, also when it was in parentheses, since these leave no
// node: 1/(4in) is treated like 1/4in. A negated literal is a minus node and does not count.
bool IsUnitLeaf(const ExprNode& node)
{
    return node.children.empty() &&
           (node.type_.type_ == TokenType::number_mm || node.type_.type_ == TokenType::number_inch);
}

// An amount of the number's unit in the context's unit.
double InContextUnit(double amount, const ExprNode& number, const ExpressionContext& context)
{
    // With an inch literal of 2, a metric context gives 50.8 and an inch context 2. Any type other
    // than number_inch is taken as millimetres, so callers pass only numbers with a unit.
    if (number.type_.type_ == TokenType::number_inch)
        return context.metric ? amount * kInchToMM : amount;
    return context.metric ? amount : amount / kInchToMM;
}

// Numbers without a unit and the operators between them: no unit and no variable anywhere.
bool HasPlainNumbersOnly(const ExprNode& node)
{
    switch (node.type_.type_) {
    case TokenType::number:
        return true;
    case TokenType::plus:
    case TokenType::minus:
    case TokenType::multiply:
    case TokenType::divide:
        // all_of is true for an empty list, so an operator without operands has to be excluded
        // explicitly.
        return !node.children.empty() &&
               std::all_of(node.children.begin(), node.children.end(), HasPlainNumbersOnly);
    default:
        return false;
    }
}

} // namespace

double ExprNode::evaluate(const ExpressionContext& context, bool& ok, std::string& error) const
{
    // Every recursive call resets both outputs, so once a child has failed no other child may be
    // evaluated, or its success would hide the failure.
    ok = true;
    error.clear();
    auto fail = [&](const char* message) {
        ok = false;
        error = message;
        return 0.0;
    };
    // Operands are evaluated left first; the first failure and its text are kept.
    auto operands = [&](double& left, double& right) {
        // The parser gives these operators two children; the check covers nodes put together in
        // another way before they are indexed.
        if (children.size() != 2) {
            fail("Invalid Token");
            return false;
        }
        left = children[0].evaluate(context, ok, error);
        if (!ok)
            return false;
        right = children[1].evaluate(context, ok, error);
        return ok;
    };
    double left = 0.0, right = 0.0;
    switch (type_.type_) {
    // A number without a unit is taken to be in the context's unit already.
    case TokenType::number:
        return value;
    case TokenType::number_mm:
    case TokenType::number_inch:
        return InContextUnit(value, *this, context);
    case TokenType::variable: {
        double v = 0.0;
        // The stored value is used without conversion, so it counts as being in the context's
        // unit.
        if (!context.variables.getVariable(type_.str_, v))
            return fail("Variable not found");
        return v;
    }
    case TokenType::plus:
        return operands(left, right) ? left + right : 0.0;
    case TokenType::multiply:
        return operands(left, right) ? left * right : 0.0;
    case TokenType::divide:
        // Must come first: it establishes that there are two children before children[1] is
        // inspected. For 1/4in in a metric context, left is 1 and the literal 4, so 0.25 inch
        // gives 6.35; dividing by the converted 101.6 would give about 0.0098. In 1in/4in the left
        // side has a unit, so the plain ratio 0.25 results.
        if (!operands(left, right))
            return 0.0;
        // A plain quotient over a number with a unit is a fraction of that unit: 1/4in is a quarter
        // inch, not one over four inches.
        if (IsUnitLeaf(children[1]) && HasPlainNumbersOnly(children[0]))
            return InContextUnit(left / children[1].value, children[1], context);
        return left / right; // x/0 is infinite, not an error
    case TokenType::minus:
        // One child means negation. Any other count goes to operands, which accepts two and
        // reports the rest.
        if (children.size() == 1) {
            const double v = children[0].evaluate(context, ok, error);
            return ok ? -v : 0.0;
        }
        return operands(left, right) ? left - right : 0.0;
    // The parser never produces these nodes, so only a tree built by other means gets here.
    case TokenType::open_paren:
    case TokenType::close_paren:
        return fail("Invalid Token (PARENS)");
    default:
        return fail("Invalid Token");
    }
}

// The context receives its own copy of the table; later changes to the caller's table do not reach
// it.
std::shared_ptr<ExpressionContext> ExpressionContext::create(const VariableTable& variables, bool metric)
{
    auto context = std::make_shared<ExpressionContext>();
    context->variables = variables;
    context->metric = metric;
    return context;
}

bool ExpressionContext::evaluate(const std::string& text, double& value, std::string& error) const
{
    error.clear();
    const std::vector<Token> tv = tokenize(text);
    std::size_t pos = 0;
    const ExprNode root = parse(tv, pos, error);
    // On a syntax error value keeps what the caller had in it; if evaluation fails afterwards, it
    // is set to 0.
    if (IsInvalid(root) || !error.empty())
        return false;
    bool ok = true;
    const double v = root.evaluate(*this, ok, error);
    // The result is in millimetres whatever the context's unit: "-1 in+2" in an inch context
    // evaluates to 1 inch and is delivered as 25.4.
    value = metric ? v : v * kInchToMM;
    return ok;
}

double ExpressionContext::evaluate(const std::string& text, bool& ok, std::string& error) const
{
    const std::vector<Token> tv = tokenize(text);
    std::size_t pos = 0;
    const ExprNode root = parse(tv, pos, error);
    // An invalid root needs no test of its own: evaluating it sets ok to false, returns 0 and
    // reports "Invalid Token".
    const double v = root.evaluate(*this, ok, error);
    return metric ? v : v * kInchToMM;
}

double ExpressionContext::evaluateUnitless(const std::string& text, bool& ok, std::string& error) const
{
    error.clear();
    const std::vector<Token> tv = tokenize(text);
    // Tested before parsing, so a text with both a unit and a syntax error gets the message about
    // units.
    if (HasUnit(tv)) {
        ok = false;
        error = "Expression doesn't support units";
        return 0.0;
    }
    std::size_t pos = 0;
    const ExprNode root = parse(tv, pos, error);
    // No conversion to millimetres: "2*3" is 6 in an inch context too.
    return root.evaluate(*this, ok, error);
}

// \s*[-+]?[0-9]*[\.,]?[0-9]+([eE][-+]?[0-9]+)?\s* over the whole text, as plain code.
bool ExpressionContext::isRegularNumber(const std::string& text)
{
    // A single forward scan, independent of the tokenizer, and the two accept different texts:
    // "1e5" passes here but is no expression, while "1," is refused here but read as 1 by
    // ReadNumber.
    std::size_t i = 0;
    const std::size_t n = text.size();
    // Moves i past a run of digits and returns its length, so 0 means that none were there.
    auto digits = [&] {
        const std::size_t start = i;
        while (i < n && IsDigitChar(text[i]))
            ++i;
        return i - start;
    };
    while (i < n && IsSpace(text[i]))
        ++i;
    if (i < n && (text[i] == '+' || text[i] == '-'))
        ++i;
    const std::size_t integer = digits();
    if (i < n && (text[i] == '.' || text[i] == ',')) {
        ++i;
        // A separator needs a digit after it but not before it: "-.202" passes and "1," does not.
        if (digits() == 0)
            return false;
    } else if (integer == 0) {
        return false;
    }
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < n && (text[i] == '+' || text[i] == '-'))
            ++i;
        // Once the letter is there an exponent must follow, so "1e" and "1e+" are refused.
        if (digits() == 0)
            return false;
    }
    while (i < n && IsSpace(text[i]))
        ++i;
    // Anything left over, as in "1 2", makes the text irregular.
    return i == n;
}

// Start-up self-tests of the evaluator; the check texts are quoted as written.
// clang-format off
TEST_CASE("Testing Expression::isRegularNumber")
{
    std::string s = "1.0";
    CHECK(ExpressionContext::isRegularNumber(s) == true);
    s = "1.202";
    CHECK(ExpressionContext::isRegularNumber(s) == true);
    s = "\t-1.202";
    CHECK(ExpressionContext::isRegularNumber(s) == true);
    s = " +1,202";
    CHECK(ExpressionContext::isRegularNumber(s) == true);
    s = "1,";
    CHECK(ExpressionContext::isRegularNumber(s) == false);
    s = "-.202 ";
    CHECK(ExpressionContext::isRegularNumber(s) == true);
    s = "asdf";
    CHECK(ExpressionContext::isRegularNumber(s) == false);
}

TEST_CASE("Testing Expressions")
{
    ExprLexer l("1+2");
    CHECK(l.advance() == '1');
    CHECK(l.advance() == '+');
    CHECK(l.advance() == '2');
    CHECK(l.isAtEnd());

    ExprLexer l2("1+2");
    CHECK(l2.advance() == '1');
    CHECK(l2.peek() == '+');
    CHECK(l2.peek(0) == '+');
    CHECK(l2.peek(1) == '2');
    CHECK(l2.match('-')==false);
    CHECK(l2.match('+'));

    // A sign is always a token of its own; number tokens carry none.
    std::vector<Token> tv = ExpressionContext::tokenize("-2");
    CHECK(tv.size() == 2);
    CHECK(tv[0].type_ == TokenType::minus);
    CHECK(tv[0].str_ == "-");
    CHECK(tv[1].type_ == TokenType::number);
    CHECK(tv[1].str_ == "2");
    tv = ExpressionContext::tokenize("1+2");
    CHECK(tv.size() == 3);
    CHECK(tv[0].type_ == TokenType::number);
    CHECK(tv[0].str_ == "1");
    CHECK(tv[1].type_ == TokenType::plus);
    CHECK(tv[1].str_ == "+");
    CHECK(tv[2].type_ == TokenType::number);
    CHECK(tv[2].str_ == "2");
    std::vector<Token> tv2 = ExpressionContext::tokenize(".110/20.2");
    CHECK(tv2.size() == 3);
    CHECK(tv2[0].type_ == TokenType::number);
    CHECK(tv2[0].str_ == ".110");
    CHECK(tv2[1].type_ == TokenType::divide);
    CHECK(tv2[1].str_ == "/");
    CHECK(tv2[2].type_ == TokenType::number);
    CHECK(tv2[2].str_ == "20.2");
    tv = ExpressionContext::tokenize("1in+2,2mm");
    CHECK(tv.size() == 3);
    CHECK(tv[0].type_ == TokenType::number_inch);
    CHECK(tv[0].str_ == "1");
    CHECK(tv[1].type_ == TokenType::plus);
    CHECK(tv[1].str_ == "+");
    CHECK(tv[2].type_ == TokenType::number_mm);
    CHECK(tv[2].str_ == "2,2");
    // There are no functions: a name before a parenthesis is an ordinary variable token, and parse
    // would refuse this list.
    tv = ExpressionContext::tokenize("1in+sin(2)");
    CHECK(tv.size() == 6);
    CHECK(tv[0].type_ == TokenType::number_inch);
    CHECK(tv[0].str_ == "1");
    CHECK(tv[1].type_ == TokenType::plus);
    CHECK(tv[1].str_ == "+");
    CHECK(tv[2].type_ == TokenType::variable);
    CHECK(tv[2].str_ == "sin");
    CHECK(tv[3].type_ == TokenType::open_paren);
    CHECK(tv[3].str_ == "(");
    CHECK(tv[4].type_ == TokenType::number);
    CHECK(tv[4].str_ == "2");
    CHECK(tv[5].type_ == TokenType::close_paren);
    CHECK(tv[5].str_ == ")");

    VariableTable vt;
    vt.addVariable("t", "Thickness", 0);
    vt.addVariable("th", "Thickness", 0);
    CHECK(vt.hasVariable("t"));
    CHECK(vt.hasVariable("th"));
    vt.removeVariable("th");
    CHECK(vt.hasVariable("th") == false);

    ExpressionContext ctx;
    bool ok = false;
    std::string err;
    std::string serr;
    std::size_t pos = 0;
    ExprNode n;
    tv = ExpressionContext::tokenize("1+2");
    // parse leaves the position at the end of the list, so it has to be set back before the next
    // one.
    pos = 0;
    n = ExpressionContext::parse(tv, pos, serr);
    CHECK(n.evaluate(ctx, ok, err) == 3);
    tv = ExpressionContext::tokenize("-1");
    pos = 0;
    n = ExpressionContext::parse(tv, pos, serr);
    CHECK(tv[0].type_ == TokenType::minus);
    CHECK(tv[0].str_ == "-");
    CHECK(tv[1].type_ == TokenType::number);
    CHECK(tv[1].str_ == "1");
    CHECK(n.type_.type_ == TokenType::minus);
    CHECK(n.evaluate(ctx, ok, err) == -1);
    CHECK(ok);
    tv = ExpressionContext::tokenize("1+2+3");
    pos = 0;
    n = ExpressionContext::parse(tv, pos, serr);
    CHECK(n.evaluate(ctx, ok, err) == 6);
    CHECK(ok);
    tv = ExpressionContext::tokenize("2*3");
    pos = 0;
    n = ExpressionContext::parse(tv, pos, serr);
    CHECK(n.evaluate(ctx, ok, err) == 6);
    CHECK(ok);
    tv = ExpressionContext::tokenize("12/3");
    pos = 0;
    n = ExpressionContext::parse(tv, pos, serr);
    CHECK(n.evaluate(ctx, ok, err) == 4);
    CHECK(ok);
    tv = ExpressionContext::tokenize("(3*4)/3");
    pos = 0;
    n = ExpressionContext::parse(tv, pos, serr);
    CHECK(n.evaluate(ctx, ok, err) == 4);
    CHECK(ok);
    tv = ExpressionContext::tokenize("1+2*3");
    pos = 0;
    n = ExpressionContext::parse(tv, pos, serr);
    CHECK(n.evaluate(ctx, ok, err) == 7);
    CHECK(ok);
    tv = ExpressionContext::tokenize("1+12/3");
    pos = 0;
    n = ExpressionContext::parse(tv, pos, serr);
    CHECK(n.evaluate(ctx, ok, err) == 5);
    CHECK(ok);
    tv = ExpressionContext::tokenize("1+(12/4)");
    pos = 0;
    n = ExpressionContext::parse(tv, pos, serr);
    CHECK(n.evaluate(ctx, ok, err) == 4);
    CHECK(ok);
    tv = ExpressionContext::tokenize("1sdfadsf");
    pos = 0;
    n = ExpressionContext::parse(tv, pos, serr);
    CHECK(n.type_.type_ == TokenType::invalid);
    CHECK(serr.empty() == false);

    double val = 0;
    ctx.variables.addVariable("t", "Thickness", 0);
    CHECK(ctx.variables.setVariable("t", 5.0));
    CHECK(ctx.variables.getVariable("t", val));
    CHECK(val == 5.0);
    tv = ExpressionContext::tokenize("t");
    CHECK(tv.size() == 1);
    CHECK(tv[0].type_ == TokenType::variable);
    CHECK(tv[0].str_ == "t");
    pos = 0;
    n = ExpressionContext::parse(tv, pos, serr);
    CHECK(n.evaluate(ctx, ok, err) == 5);
    CHECK(ok);
    tv = ExpressionContext::tokenize("1+(t/4)*8");
    pos = 0;
    n = ExpressionContext::parse(tv, pos, serr);
    // With t = 5 this is 1 + 1.25 * 8.
    CHECK(n.evaluate(ctx, ok, err) == 11);
    CHECK(ok);
    tv = ExpressionContext::tokenize("1 in+2mm");
    pos = 0;
    n = ExpressionContext::parse(tv, pos, serr);
    // 25.4 + 2, which relies on a default-made context being metric.
    CHECK(n.evaluate(ctx, ok, err) == 27.4);
    CHECK(ok);
    tv = ExpressionContext::tokenize("-1 in+2mm");
    pos = 0;
    n = ExpressionContext::parse(tv, pos, serr);
    CHECK(n.evaluate(ctx, ok, err) == -23.4);
    CHECK(ok);

    CHECK(ctx.evaluate("-1 in+2mm", val, serr));
    CHECK(val == -23.4);
    CHECK(ctx.evaluate("-1 in+2", val, serr));
    CHECK(val == -23.4);
    ctx.metric = false;
    CHECK(ctx.evaluate("1mm", val, serr));
    // Approximate because the value is divided by 25.4 and multiplied by it again, which may
    // round.
    CHECK(val == doctest::Approx(1.0));
    // The bare 2 now means inches, so the sum is 1 inch; in the metric context above the same text
    // gave -25.4 + 2.
    CHECK(ctx.evaluate("-1 in+2", val, serr));
    CHECK(val == 25.4);
    CHECK(ctx.evaluate("(-1 in+2)", val, serr));
    CHECK(val == 25.4);
    CHECK(ctx.evaluate("(-1 in+2", val, serr) == false);
    CHECK(serr == "Expected ')'");
    ctx.metric = true;
    CHECK(ctx.evaluate("t", val, serr));
    CHECK(val == 5.0);
    CHECK(ctx.evaluate("T", val, serr));
    CHECK(val == 5.0);
    CHECK(ctx.evaluate("-1", val, serr));
    CHECK(val == -1.0);
}
// clang-format on
