#pragma once
// Typed-in values: arithmetic expressions with + - * / and parentheses, numbers with an optional
// unit (in, mm) and named variables, evaluated to millimetres (or unitless) against a context.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct Variable
{
    std::string name; // compared exactly
    std::string description;
    double value = 0.0; // in the unit of the context it is used in
};

// Variables in insertion order; lookups take the first match.
class VariableTable : public std::vector<Variable>
{
public:
    // Sets the value of an existing name (keeping its description) or appends a new variable.
    void addVariable(const std::string& name, const std::string& description, double value);
    bool setVariable(const std::string& name, double value);
    bool getVariable(const std::string& name, double& value) const;
    bool hasVariable(const std::string& name) const;
    // Removes every variable of that name; always true.
    bool removeVariable(const std::string& name);
    bool getDescription(const std::string& name, std::string& description) const;
};

enum class TokenType : std::int32_t
{
    invalid = 0,
    number,
    number_mm,
    number_inch,
    variable,
    open_paren,
    close_paren,
    plus,
    minus,
    multiply,
    divide
};

struct Token
{
    TokenType type_ = TokenType::invalid;
    std::string str_; // operator character, number without unit, lower-cased name, or bad character
};

class ExpressionContext;

struct ExprNode
{
    Token type_;
    double value = 0.0;             // of number nodes, read when parsed
    std::vector<ExprNode> children; // one for a unary minus, two (left, right) for an operator

    // The value in the context's unit; ok and error report the first failure.
    double evaluate(const ExpressionContext& context, bool& ok, std::string& error) const;
};

// The character reader of the tokenizer.
class ExprLexer
{
public:
    explicit ExprLexer(const std::string& text) : text_(text) {}
    // The character at the position, moving past it; 0 at the end.
    char advance();
    // The character at position + offset; 0 outside the text.
    char peek(int offset = 0) const;
    bool isAtEnd() const { return pos_ >= text_.size(); }
    bool match(char c);
    // Compares the next characters, lower-cased, with s and moves past them when equal.
    bool match(const std::string& s);

private:
    std::string text_;
    std::size_t pos_ = 0;
};

class ExpressionContext
{
public:
    VariableTable variables;
    bool metric = true; // plain numbers and variables are millimetres, else inches

    static std::shared_ptr<ExpressionContext> create(const VariableTable& variables, bool metric);

    // The value in millimetres. False with a parse or evaluation error; value is not written
    // when the text does not parse.
    bool evaluate(const std::string& text, double& value, std::string& error) const;
    // The value in millimetres; a syntax error is reported as "Invalid Token".
    double evaluate(const std::string& text, bool& ok, std::string& error) const;
    // The value without unit conversion; a number with a unit is refused.
    double evaluateUnitless(const std::string& text, bool& ok, std::string& error) const;

    // The whole text is one plain number (point or comma, optional exponent).
    static bool isRegularNumber(const std::string& text);
    static std::vector<Token> tokenize(const std::string& text);
    // Parses the whole token vector from pos; an invalid node and error text on failure.
    static ExprNode parse(const std::vector<Token>& tv, std::size_t& pos, std::string& error);
};
