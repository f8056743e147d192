#pragma once
// The help pages' own Markdown dialect, turned into an HTML fragment for a QTextBrowser. A small
// line-based grammar: fenced code, rules, ATX headings, flat lists and paragraphs; inside them code
// spans, links, strong and emphasised text and hard breaks. Everything else is text, and every
// HTML-significant character is escaped, so a page never passes raw HTML through.
// Works on UTF-8 bytes: every character it reacts to is ASCII.

#include <string>

// The whole page; pure, never fails.
std::string markdownToHtml(const std::string& markdown);
// One span of a heading, list item or paragraph.
std::string markdownInline(const std::string& text);
// The four characters that matter in HTML text and attribute values: " & < >.
std::string escapeHtml(const std::string& text);
