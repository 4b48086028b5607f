/*
 * Turns a buffer of script source into tokens, one for each call to Lex. Lex skips blanks and
 * comments, notes where the token starts and picks a branch by its first byte; numbers and quoted
 * literals go on to LexNumber and LexString. These leave their payload in text_, intValue_ or
 * floatValue_, which a later token may overwrite, so the caller reads it before lexing on. Input
 * is consumed through Next alone, which keeps offset, line and column in step. Errors leave
 * through Fail as an exception.
 */
#include "squirrel/lexer.h"

#include <cstdlib>
#include <cstring>

#include "platform/win32/shift_jis.h"

namespace sqimpl {
namespace {

// Lex adds an index in this list to TK_BASE_KEYWORDS, so the order must match the keyword
// enumerators in Token: "constructor" at index 6 is 260 + 6 = 266, TK_CONSTRUCTOR.
const char* const kKeywords[] = {
    "break", "case", "catch", "class", "clone", "const", "constructor", "continue", "default", "delegate",
    "delete", "do", "else", "enum", "extends", "false", "for", "foreach", "function", "if", "in",
    "instanceof", "local", "null", "parent", "resume", "return", "static", "switch", "this", "throw", "true",
    "try", "typeof", "vargc", "vargv", "while", "yield"};

bool IsAlpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(int c) { return c >= '0' && c <= '9'; }
bool IsHex(int c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Valid only for bytes that pass IsHex. Setting bit 0x20 folds upper case into lower: 'B' (0x42)
// becomes 'b' (0x62) and yields 11.
int HexVal(int c) { return IsDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10; }

}  // namespace

// Keeps the pointer without copying, so the buffer must outlive the lexer.
Lexer::Lexer(const char* src, size_t size) : src_(src), size_(size) {
  // A NUL byte ends the source.
  const void* nul = std::memchr(src, 0, size);
  if (nul) size_ = static_cast<const char*>(nul) - src;
}

// The message is stored before the throw because CompileFailure carries no data; the text is read
// back through Error().
void Lexer::Fail(const std::string& message) {
  error_ = message;
  throw CompileFailure{};
}

// At the end of input this returns 0 and moves nothing. Columns count bytes, so a double-byte
// character advances by two.
int Lexer::Next() {
  int c = Peek();
  if (pos_ < size_) {
    pos_++;
    if (c == '\n') {
      line_++;
      column_ = 0;
    } else {
      column_++;
    }
  }
  return c;
}

// Runs with the opening mark already consumed. Comments do not nest: the first end mark closes
// them. The slash is only peeked at, so after two stars in a row the second star still gets its
// own turn.
void Lexer::SkipBlockComment() {
  for (;;) {
    int c = Peek();
    if (c == 0) Fail("missing \"*/\" in comment");
    Next();
    if (c == '*' && Peek() == '/') {
      Next();
      return;
    }
  }
}

int Lexer::Lex() {
  newlineBefore_ = false;
  for (;;) {
    int c = Peek();
    // Taken anew on each pass, so skipped blanks and comments do not shift the reported start.
    tokenLine_ = line_;
    tokenColumn_ = column_ + 1;
    switch (c) {
      case 0: return TK_EOF;
      case ' ': case '\t': case '\r': Next(); continue;
      case '\n': Next(); newlineBefore_ = true; continue;
      case '/':
        Next();
        if (Peek() == '*') { Next(); SkipBlockComment(); continue; }
        // Stops before the newline, leaving it to the '\n' case, which sets newlineBefore_.
        if (Peek() == '/') {
          while (Peek() != '\n' && Peek() != 0) Next();
          continue;
        }
        if (Peek() == '=') { Next(); return TK_DIVEQ; }
        if (Peek() == '>') { Next(); return TK_ATTR_CLOSE; }
        return '/';
      case '=': Next(); if (Peek() == '=') { Next(); return TK_EQ; } return '=';
      case '<':
        Next();
        if (Peek() == '=') { Next(); return TK_LE; }
        if (Peek() == '-') { Next(); return TK_NEWSLOT; }
        if (Peek() == '<') { Next(); return TK_SHIFTL; }
        if (Peek() == '/') { Next(); return TK_ATTR_OPEN; }
        return '<';
      case '>':
        Next();
        if (Peek() == '=') { Next(); return TK_GE; }
        // The longest operator wins: ">>>" is one token, but ">>=" comes out as TK_SHIFTR and then
        // '='.
        if (Peek() == '>') {
          Next();
          if (Peek() == '>') { Next(); return TK_USHIFTR; }
          return TK_SHIFTR;
        }
        return '>';
      case '!': Next(); if (Peek() == '=') { Next(); return TK_NE; } return '!';
      case '@':
        Next();
        if (Peek() != '"') return '@';
        Next();
        return LexString('"', true);
      case '"': case '\'': Next(); return LexString(c, false);
      case '{': case '}': case '(': case ')': case '[': case ']': case ';': case ',': case '?': case '^':
      case '~':
        Next();
        return c;
      case '.':
        Next();
        if (Peek() != '.') return '.';
        Next();
        if (Peek() != '.') Fail("invalid token '..'");
        Next();
        return TK_VARPARAMS;
      case '&': Next(); if (Peek() == '&') { Next(); return TK_AND; } return '&';
      case '|': Next(); if (Peek() == '|') { Next(); return TK_OR; } return '|';
      case ':': Next(); if (Peek() == ':') { Next(); return TK_DOUBLE_COLON; } return ':';
      case '*': Next(); if (Peek() == '=') { Next(); return TK_MULEQ; } return '*';
      case '%': Next(); if (Peek() == '=') { Next(); return TK_MODEQ; } return '%';
      case '-':
        Next();
        if (Peek() == '=') { Next(); return TK_MINUSEQ; }
        if (Peek() == '-') { Next(); return TK_MINUSMINUS; }
        return '-';
      case '+':
        Next();
        if (Peek() == '=') { Next(); return TK_PLUSEQ; }
        if (Peek() == '+') { Next(); return TK_PLUSPLUS; }
        return '+';
      default:
        if (IsDigit(c)) return LexNumber();
        if (IsAlpha(c) || c == '_') {
          text_.clear();
          while (IsAlpha(Peek()) || IsDigit(Peek()) || Peek() == '_') text_.push_back(static_cast<char>(Next()));
          for (size_t k = 0; k < sizeof(kKeywords) / sizeof(kKeywords[0]); ++k)
            if (text_ == kKeywords[k]) return TK_BASE_KEYWORDS + static_cast<int>(k);
          return TK_IDENTIFIER;
        }
        // Any other byte is a token of its own that no rule accepts.
        Next();
        return c;
    }
  }
}

int Lexer::LexNumber() {
  text_.clear();
  int first = Next();
  if (first == '0' && (Peek() == 'x' || Peek() == 'X')) {
    Next();
    uint32_t v = 0;
    int digits = 0;
    while (IsHex(Peek())) {
      if (++digits > 8) Fail("too many digits for an Hex number");
      v = v * 16 + static_cast<uint32_t>(HexVal(Next()));
    }
    intValue_ = static_cast<SQInteger>(v);
    return TK_INTEGER;
  }
  // A zero followed by 0 to 7 starts an octal number: 017 is 1 * 8 + 7 = 15, and 018 fails at the
  // 8. 08 is read as decimal and gives 8.
  if (first == '0' && IsDigit(Peek()) && Peek() != '8' && Peek() != '9') {
    uint32_t v = 0;
    while (IsDigit(Peek())) {
      int d = Next();
      if (d >= '8') Fail("invalid octal number");
      v = v * 8 + static_cast<uint32_t>(d - '0');
    }
    intValue_ = static_cast<SQInteger>(v);
    return TK_INTEGER;
  }
  text_.push_back(static_cast<char>(first));
  bool isFloat = false;
  while (IsDigit(Peek())) text_.push_back(static_cast<char>(Next()));
  if (Peek() == '.') {
    isFloat = true;
    text_.push_back(static_cast<char>(Next()));
    while (IsDigit(Peek())) text_.push_back(static_cast<char>(Next()));
  }
  if (Peek() == 'e' || Peek() == 'E') {
    isFloat = true;
    text_.push_back(static_cast<char>(Next()));
    if (Peek() == '+' || Peek() == '-') text_.push_back(static_cast<char>(Next()));
    // strtod would stop quietly before an exponent without digits, so "1e+" is refused here.
    if (!IsDigit(Peek())) Fail("exponent expected");
    while (IsDigit(Peek())) text_.push_back(static_cast<char>(Next()));
  }
  if (isFloat) {
    floatValue_ = static_cast<SQFloat>(std::strtod(text_.c_str(), nullptr));
    return TK_FLOAT;
  }
  uint32_t v = 0;
  // Unsigned arithmetic wraps modulo 2^32 on long numbers: 4294967297 becomes 1.
  for (char d : text_) v = v * 10 + static_cast<uint32_t>(d - '0');
  intValue_ = static_cast<SQInteger>(v);
  return TK_INTEGER;
}

int Lexer::LexString(int quote, bool verbatim) {
  text_.clear();
  for (;;) {
    int c = Peek();
    if (c == 0) Fail("unfinished string");
    if (c == quote) {
      Next();
      // In a verbatim string a doubled quote stands for one: @"a""b" holds a"b.
      if (verbatim && Peek() == quote) {
        Next();
        text_.push_back(static_cast<char>(quote));
        continue;
      }
      break;
    }
    if (c == '\n' && !verbatim) Fail("newline in a constant");
    Next();
    // A lead byte just before the end of source or line is stored alone, so the next pass still
    // sees that end and fails. Verbatim text needs no pairing: a backslash is ordinary there, and
    // a Shift-JIS trail byte is at least 0x40, so it can't be the quote.
    if (!verbatim && platform::IsShiftJisLead(static_cast<unsigned char>(c)) && Peek() != 0 && Peek() != '\n') {
      // A double-byte character: its trail byte is text, never an escape.
      text_.push_back(static_cast<char>(c));
      text_.push_back(static_cast<char>(Next()));
      continue;
    }
    if (c == '\\' && !verbatim) {
      int e = Next();
      switch (e) {
        case 't': text_.push_back('\t'); break;
        case 'a': text_.push_back('\a'); break;
        case 'b': text_.push_back('\b'); break;
        case 'n': text_.push_back('\n'); break;
        case 'r': text_.push_back('\r'); break;
        case 'v': text_.push_back('\v'); break;
        case 'f': text_.push_back('\f'); break;
        case '0': text_.push_back('\0'); break;
        case '\\': text_.push_back('\\'); break;
        case '"': text_.push_back('"'); break;
        case '\'': text_.push_back('\''); break;
        case 'x': {
          if (!IsHex(Peek())) Fail("hexadecimal number expected");
          unsigned v = 0;
          // Up to four digits are read but one byte is stored: \x1234 yields 0x34.
          for (int n = 0; n < 4 && IsHex(Peek()); ++n) v = v * 16 + static_cast<unsigned>(HexVal(Next()));
          text_.push_back(static_cast<char>(v & 0xFF));
          break;
        }
        default: Fail("unrecognised escaper char");
      }
      continue;
    }
    text_.push_back(static_cast<char>(c));
  }
  // A single-quoted literal becomes an integer and must hold exactly one byte. That byte is
  // sign-extended, so '\xFF' gives -1.
  if (quote == '\'') {
    if (text_.empty()) Fail("empty constant");
    if (text_.size() > 1) Fail("constant too long");
    intValue_ = static_cast<signed char>(text_[0]);
    return TK_INTEGER;
  }
  return TK_STRING_LITERAL;
}

}  // namespace sqimpl
