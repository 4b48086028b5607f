// Tokeniser for Squirrel 2.2 source text. Inside "..." literals a Shift-JIS lead
// byte takes its trail byte with it unread, so a trail byte 0x5C is no escape.
#pragma once

#include <string>

#include "squirrel/squirrel.h"

namespace sqimpl {

// Named tokens other than TK_EOF start at 256, above any byte value, so Lex can return a
// one-character token as the byte itself.
enum Token : int {
  TK_EOF = 0,
  TK_IDENTIFIER = 256, TK_STRING_LITERAL, TK_INTEGER, TK_FLOAT,
  TK_BASE_KEYWORDS,
  // Keep these in the order of kKeywords; a new keyword needs the same place in both.
  TK_BREAK = TK_BASE_KEYWORDS, TK_CASE, TK_CATCH, TK_CLASS, TK_CLONE, TK_CONST, TK_CONSTRUCTOR, TK_CONTINUE,
  TK_DEFAULT, TK_DELEGATE, TK_DELETE, TK_DO, TK_ELSE, TK_ENUM, TK_EXTENDS, TK_FALSE, TK_FOR, TK_FOREACH,
  TK_FUNCTION, TK_IF, TK_IN, TK_INSTANCEOF, TK_LOCAL, TK_NULL, TK_PARENT, TK_RESUME, TK_RETURN, TK_STATIC,
  TK_SWITCH, TK_THIS, TK_THROW, TK_TRUE, TK_TRY, TK_TYPEOF, TK_VARGC, TK_VARGV, TK_WHILE, TK_YIELD,
  TK_END_KEYWORDS,
  TK_EQ, TK_NE, TK_LE, TK_GE, TK_AND, TK_OR, TK_NEWSLOT, TK_SHIFTL, TK_SHIFTR, TK_USHIFTR, TK_DOUBLE_COLON,
  TK_PLUSEQ, TK_MINUSEQ, TK_MULEQ, TK_DIVEQ, TK_MODEQ, TK_PLUSPLUS, TK_MINUSMINUS, TK_VARPARAMS,
  TK_ATTR_OPEN, TK_ATTR_CLOSE,
};

struct CompileFailure {};  // thrown inside the compiler only

class Lexer {
 public:
  Lexer(const char* src, size_t size);
  int Lex();  // next token; sets the fields below
  // May hold NUL bytes from a \0 escape, so go by its size, not by a terminator.
  const std::string& Text() const { return text_; }
  // Meaningful after TK_INTEGER, which single-quoted literals return too.
  SQInteger IntValue() const { return intValue_; }
  SQFloat FloatValue() const { return floatValue_; }
  // Tells whether a line break was skipped before this token; one inside a block comment does not
  // count.
  bool NewlineBefore() const { return newlineBefore_; }
  SQInteger Line() const { return tokenLine_; }
  SQInteger Column() const { return tokenColumn_; }
  const std::string& Error() const { return error_; }
  [[noreturn]] void Fail(const std::string& message);

 private:
  // The cast keeps bytes from 0x80 up positive. Zero can only mean the end, because the
  // constructor cuts size_ at the first NUL.
  int Peek() const { return pos_ < size_ ? static_cast<unsigned char>(src_[pos_]) : 0; }
  int PeekAt(size_t k) const { return pos_ + k < size_ ? static_cast<unsigned char>(src_[pos_ + k]) : 0; }
  int Next();
  int LexNumber();
  int LexString(int quote, bool verbatim);
  void SkipBlockComment();

  const char* src_;
  size_t size_;
  size_t pos_ = 0;
  SQInteger line_ = 1;
  // Bytes consumed so far on this line; tokenColumn_ is set one higher.
  SQInteger column_ = 0;
  SQInteger tokenLine_ = 1;
  SQInteger tokenColumn_ = 0;
  bool newlineBefore_ = false;
  std::string text_;
  SQInteger intValue_ = 0;
  SQFloat floatValue_ = 0;
  std::string error_;
};

}  // namespace sqimpl
