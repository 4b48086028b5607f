// Single-pass compiler from Squirrel source to the stack bytecode of opcodes.h.
// Locals live at fixed slots of the frame; expression temporaries sit above them.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <unordered_map>

#include "squirrel/lexer.h"
#include "squirrel/opcodes.h"
#include "squirrel/vm.h"

namespace sqimpl {
namespace {

// Where an expression's value is: on the stack, or still to be read (and
// perhaps written) through a local, outer, field, name, vargv or constant.
enum ExpressionKind { kValue, kLocal, kOuter, kField, kName, kVargv, kConst };
// idx depends on kind: a frame slot for kLocal, a position in outerNames for kOuter, a constant
// index for kName. For a field made by Postfix it is the code position where the object's load
// starts. A kField has its object and key on the stack, a kVargv its index; a kConst value is
// already pushed, and the kind serves to refuse assignment.
struct Expression {
  ExpressionKind kind = kValue;
  int32_t idx = 0;
  // A field whose object is a local and whose key is one load: a read can
  // index the local in place.
  bool localField = false;
};

// An open loop or switch. breaks and continues hold positions of jumps whose targets are unknown
// until EndLoop patches them. stackLevel and trapDepth are the state on entry, so a jump out of
// nested scopes knows how many values and traps to drop first.
struct LoopCtx {
  bool isSwitch;
  SQInteger stackLevel;
  int trapDepth;
  std::vector<size_t> breaks;
  std::vector<size_t> continues;
};

// A name bound to a frame slot while its scope is open. infoIndex finds the matching debug record
// in proto->locals, which outlives this entry and gets its endPc when the scope closes.
struct LocalVar {
  std::string name;
  SQInteger slot;
  size_t infoIndex;
};

// State of one function being compiled. It lives on the C++ stack of Run or FunctionBody and is
// linked to the enclosing function by parent. proto points at the object that protoHolder holds.
struct FuncState {
  FuncState* parent = nullptr;
  Value protoHolder;
  FuncProto* proto = nullptr;
  std::vector<LocalVar> locals;
  std::vector<std::string> outerNames;
  std::vector<LoopCtx> loops;
  std::unordered_map<std::string, int32_t> constIndex;
  // The stack height the emitted code will have at this point. It is counted by hand through the
  // delta given to Emit, and new locals take their slot from it, so one wrong delta shifts the
  // locals declared after it.
  SQInteger curStack = 0;
  int trapDepth = 0;
  bool isMain = false;
  // Merging instructions across this position would remove the place a jump lands on, so each
  // merge checks it first. SIZE_MAX means no jump has been patched yet.
  size_t lastTarget = SIZE_MAX;  // the last code position a jump was patched to
  size_t lastCompare = SIZE_MAX;  // where the last CMP2 was emitted
  size_t lastStore = SIZE_MAX;  // where the last STORELOCAL was emitted
  size_t lastIncrement = SIZE_MAX;  // where the last INCLOCAL was emitted
  size_t lastArith = SIZE_MAX;  // where the last ARITHLOCAL was emitted
  size_t lastArithField = SIZE_MAX;  // where the last ARITHFIELD was emitted
  // AssignExpr compares a slot's count before and after compiling a right side to learn whether
  // that code stores to the same local.
  std::vector<uint32_t> localWrites;  // stores emitted so far, by slot
};

// Deep enough for any real script, shallow enough for a small thread stack.
constexpr int kMaxNesting = 200;

// The superinstructions (one instruction for a common run of plain ones) can
// be left out of a build: the plain forms then run on their own, and the
// conformance scripts check both.
#ifdef VESK_SQ_NO_SUPERINSTRUCTIONS
constexpr bool kSuperinstructions = false;
#else
constexpr bool kSuperinstructions = true;
#endif

// A recursive-descent parser that emits code as it reads, with one token of lookahead in tok_.
// Parsing functions return an Expression that may still be unread, so an assignment can use it as
// a target; Resolve turns it into a value on the stack. Emission goes to the function in fs_.
// Short instruction runs are merged while they are emitted, and again in CloseFunction once the
// function is whole.
class Compiler {
 public:
  Compiler(SQVM* v, const char* src, size_t size, const char* sourceName)
      : ss_(v->S()), lex_(src, size), source_(NewString(ss_, sourceName ? sourceName : "")) {}

  // Compiles the source as the body of a function named main whose one parameter is this. A Fail
  // anywhere below unwinds to the catch here. out is assigned after CloseFunction, so a failed
  // compile leaves it untouched, while err, line and column are written on failure alone.
  bool Run(Value* out, std::string* err, SQInteger* line, SQInteger* column) {
    try {
      FuncState fs;
      OpenFunction(&fs, nullptr, "main");
      fs.isMain = true;
      fs.proto->nparams = 1;
      DeclareLocal("this");
      Next();
      while (tok_ != TK_EOF) Statement();
      CloseFunction();
      auto* cl = NewObj<Closure>(ss_);
      *out = Value(cl);
      cl->proto = fs.protoHolder;
      // A generator is left without directParams. The flag is final here because the whole body
      // has been parsed.
      if (!fs.proto->generator) cl->directParams = fs.proto->nparams;
      return true;
    } catch (const CompileFailure&) {
      *err = lex_.Error();
      *line = lex_.Line();
      *column = lex_.Column() + (lastTokenLen_ > 0 ? lastTokenLen_ - 1 : 0);
      return false;
    }
  }

 private:
  // ---- tokens ----
  void Next() {
    // Read before the lexer moves on, so code emitted once the lookahead is already on a later
    // line is still recorded under the line of the token just consumed.
    prevLine_ = lex_.Line();
    tok_ = lex_.Lex();
    lastTokenLen_ = TokenLength();
  }
  // Used for the error column: Run adds this length minus one, so a five-letter identifier moves
  // the column by 4, and EOF, with length 0, leaves it alone. Literals count as one character.
  SQInteger TokenLength() {
    if (tok_ == TK_IDENTIFIER) return static_cast<SQInteger>(lex_.Text().size());
    if (tok_ >= TK_BASE_KEYWORDS && tok_ < TK_END_KEYWORDS) return static_cast<SQInteger>(TokenText(tok_).size());
    if (tok_ == TK_EOF) return 0;
    if (tok_ < 256) return 1;
    return 1;
  }
  [[noreturn]] void Fail(const std::string& m) { lex_.Fail(m); }
  static std::string TokenText(int t) {
    // Indexed by t - TK_BASE_KEYWORDS, so the order must follow the numbering of the keyword
    // tokens. A keyword added in one place and not the other would shift the names after it.
    static const char* const kw[] = {
        "break", "case", "catch", "class", "clone", "const", "constructor", "continue", "default", "delegate",
        "delete", "do", "else", "enum", "extends", "false", "for", "foreach", "function", "if", "in",
        "instanceof", "local", "null", "parent", "resume", "return", "static", "switch", "this", "throw",
        "true", "try", "typeof", "vargc", "vargv", "while", "yield"};
    if (t >= TK_BASE_KEYWORDS && t < TK_END_KEYWORDS) return kw[t - TK_BASE_KEYWORDS];
    switch (t) {
      case TK_IDENTIFIER: return "IDENTIFIER";
      case TK_STRING_LITERAL: return "STRING_LITERAL";
      case TK_INTEGER: return "INTEGER";
      case TK_FLOAT: return "FLOAT";
      case TK_DOUBLE_COLON: return "::";
      case TK_ATTR_CLOSE: return "/>";
      case TK_EOF: return "EOF";
      default: break;
    }
    if (t < 256) return std::string(1, static_cast<char>(t));
    return "?";
  }
  void Expect(int t) {
    if (tok_ != t) {
      if (t == TK_IDENTIFIER) Fail("expected 'IDENTIFIER'");
      Fail("expected '" + TokenText(t) + "'");
    }
    Next();
  }
  std::string ExpectIdentifier() {
    if (tok_ != TK_IDENTIFIER) Fail("expected 'IDENTIFIER'");
    // Copied before Next, because the lexer's text belongs to the current token.
    std::string s = lex_.Text();
    Next();
    return s;
  }
  // Lets return and yield decide whether a value follows. A line break counts as an end, so
  // 'return' with 'x' on the next line returns null.
  bool EndOfStatementHere() const { return tok_ == ';' || tok_ == '}' || tok_ == TK_EOF || lex_.NewlineBefore(); }
  // Consumes a semicolon but leaves '}' for the enclosing block to read. Without either, a line
  // break before the current token is enough.
  void EndStatement() {
    if (tok_ == ';') {
      Next();
      return;
    }
    if (tok_ == '}' || tok_ == TK_EOF || lex_.NewlineBefore()) return;
    Fail("end of statement expected (; or lf)");
  }

  // ---- emission ----
  size_t Pc() const { return fs_->proto->code.size(); }
  // Keeps the highest level reached in stackSize, from which the frame is sized. Lowering curStack
  // never lowers that peak.
  void Adjust(SQInteger delta) {
    fs_->curStack += delta;
    if (fs_->curStack > fs_->proto->stackSize) fs_->proto->stackSize = fs_->curStack;
  }
  // delta is the instruction's net effect on the stack: -1 for an addition, which takes two values
  // and leaves one. The returned position is what PatchTo needs for a jump.
  size_t Emit(Op op, int32_t arg, SQInteger delta) {
    if (Pc() > 4000000) Fail("function too large");
    fs_->proto->code.push_back(MakeInstr(op, arg));
    fs_->proto->lines.push_back(static_cast<int32_t>(prevLine_));
    Adjust(delta);
    return Pc() - 1;
  }
  // Appends the second word of a two-word instruction. It has no stack effect of its own, but it
  // needs a line entry so that code and lines stay parallel. Its opcode must be one HasSecondWord
  // knows, or the passes in CloseFunction would read the word as an instruction.
  void EmitWord(uint32_t w) {
    fs_->proto->code.push_back(w);
    fs_->proto->lines.push_back(static_cast<int32_t>(prevLine_));
  }
  // Emits a forward jump with offset 0 and returns the position to patch. After a merge that is
  // the word holding the offset, which need not be a new instruction: CMP2 at 7 with its kind at 8
  // becomes JCMP2 at 7, and 8 is returned, so that PatchTo fills in the offset and keeps the kind.
  size_t EmitJump(Op op, SQInteger delta) {
    // 'compare; jump if false' becomes one instruction unless something jumps in between.
    if (kSuperinstructions && op == OP_JZ && Pc() > 1 && fs_->lastTarget != Pc() && fs_->lastCompare == Pc() - 2) {
      // the comparison's word takes the jump offset above its kind
      uint32_t& cmp = fs_->proto->code[Pc() - 2];
      cmp = MakeInstr(OP_JCMP2, InstrArg(cmp));
      fs_->lastCompare = SIZE_MAX;
      Adjust(delta);
      return Pc() - 1;
    }
    if (kSuperinstructions && op == OP_JZ && Pc() > 0 && fs_->lastTarget != Pc()) {
      uint32_t& prev = fs_->proto->code.back();
      // OP_LOADNULL serves as 'no comparison found', since it is not among the merged forms.
      Op fused = OP_LOADNULL;
      switch (InstrOp(prev)) {
        case OP_LT: fused = OP_JNLT; break;
        case OP_LE: fused = OP_JNLE; break;
        case OP_GT: fused = OP_JNGT; break;
        case OP_GE: fused = OP_JNGE; break;
        case OP_EQ: fused = OP_JNEQ; break;
        case OP_NE: fused = OP_JNNE; break;
        default: break;
      }
      if (fused != OP_LOADNULL) {
        prev = MakeInstr(fused, 0);
        Adjust(delta);  // the comparison already counted its own pop
        return Pc() - 1;
      }
    }
    return Emit(op, 0, delta);
  }
  // Offsets count from the word after the jump: a jump at 10 to target 15 stores 4. The opcode is
  // kept and its argument replaced, so this also works on the kind word of a JCMP2. A target at
  // the current end is noted in lastTarget, because the next instruction could otherwise be merged
  // with code before it.
  void PatchTo(size_t at, size_t target) {
    if (target == Pc()) fs_->lastTarget = target;
    int32_t off = static_cast<int32_t>(target) - static_cast<int32_t>(at) - 1;
    fs_->proto->code[at] = MakeInstr(InstrOp(fs_->proto->code[at]), off);
  }
  void PatchHere(size_t at) { PatchTo(at, Pc()); }
  // Jumps to code already emitted. With the jump at 20 and the target at 12 the offset is -9,
  // since execution would continue at 21. lastTarget never moves down here, so a later landing
  // place stays protected.
  void EmitJumpBack(size_t target) {
    fs_->lastTarget = std::max(fs_->lastTarget == SIZE_MAX ? 0 : fs_->lastTarget, target);
    int32_t off = static_cast<int32_t>(target) - static_cast<int32_t>(Pc()) - 1;
    Emit(OP_JMP, off, 0);
  }
  // Drops the code from pc on (the caller re-emits it in a shorter form).
  void Truncate(size_t pc) {
    // curStack is left alone. The caller either counts the dropped loads in its next delta or
    // resets the height itself.
    fs_->proto->code.resize(pc);
    fs_->proto->lines.resize(pc);
  }
  // True when no jump lands after position pc, so that the code from pc on
  // runs straight and may be merged into one instruction at pc.
  bool StraightFrom(size_t pc) const { return fs_->lastTarget == SIZE_MAX || fs_->lastTarget <= pc; }
  // Whether ins loads something a three-operand instruction can read in place.
  bool IsOperandLoad(uint32_t ins) const {
    switch (InstrOp(ins)) {
      case OP_LOADLOCAL:
      case OP_LOADK: return InstrArg(ins) >= 0 && InstrArg(ins) <= static_cast<int32_t>(kOperandMax);
      // OperandOf will move this integer into the constant table. The margin of 2 covers an
      // instruction whose two operands both add a new constant, so that each index still fits in
      // an operand.
      case OP_LOADINT: return fs_->proto->constants.size() + 2 <= kOperandMax;
      default: return false;
    }
  }
  // Turns a load accepted by IsOperandLoad into an operand: a plain slot number, or a constant
  // index marked with kOperandConst. For LOADINT this can add a constant, so callers finish their
  // checks before calling it.
  uint32_t OperandOf(uint32_t ins) {
    switch (InstrOp(ins)) {
      case OP_LOADLOCAL: return static_cast<uint32_t>(InstrArg(ins));
      case OP_LOADK: return kOperandConst | static_cast<uint32_t>(InstrArg(ins));
      default: return kOperandConst | static_cast<uint32_t>(Const(Value(static_cast<SQInteger>(InstrArg(ins)))));
    }
  }
  // The last two instructions load the operands of op: one instruction
  // reading both in place replaces the three.
  bool FuseBinary(Op op) {
    if (!kSuperinstructions) return false;
    Op fused;
    // Stays -1 for arithmetic, which needs one word. Comparisons share CMP2 and say which one they
    // are in a second word.
    int kind = -1;
    switch (op) {
      case OP_ADD: fused = OP_ADD2; break;
      case OP_SUB: fused = OP_SUB2; break;
      case OP_MUL: fused = OP_MUL2; break;
      case OP_BAND: fused = OP_BAND2; break;
      case OP_LT: fused = OP_CMP2; kind = kCmpLt; break;
      case OP_LE: fused = OP_CMP2; kind = kCmpLe; break;
      case OP_GT: fused = OP_CMP2; kind = kCmpGt; break;
      case OP_GE: fused = OP_CMP2; kind = kCmpGe; break;
      case OP_EQ: fused = OP_CMP2; kind = kCmpEq; break;
      case OP_NE: fused = OP_CMP2; kind = kCmpNe; break;
      default: return false;
    }
    if (Pc() < 2) return false;
    // BinaryLevel has checked that each operand is a single instruction, so these two words really
    // are the left and the right operand and not the tail of something longer.
    size_t at = Pc() - 2;
    const auto& code = fs_->proto->code;
    if (!StraightFrom(at) || !IsOperandLoad(code[at]) || !IsOperandLoad(code[at + 1])) return false;
    uint32_t a = OperandOf(code[at]);
    uint32_t b = OperandOf(code[at + 1]);
    Truncate(at);
    // 'a < 10' with its loads at 7 and 8 becomes CMP2 at 7 and the kind at 8. The two dropped
    // loads are still counted as two values, so a delta of -1 leaves the one result.
    Emit(fused, MakeOperands(a, b), -1);
    if (kind >= 0) {
      fs_->lastCompare = at;
      EmitWord(static_cast<uint32_t>(kind));
    }
    return true;
  }
  // Whether the field e's local object and key are still the last two loads.
  bool FieldOperands(const Expression& e) const {
    if (!kSuperinstructions) return false;
    // e.idx is where the object's load was emitted. Two words later means that nothing but the
    // object and the key has been emitted since.
    if (!e.localField || Pc() != static_cast<size_t>(e.idx) + 2) return false;
    size_t at = Pc() - 2;
    const auto& code = fs_->proto->code;
    return StraightFrom(at) && InstrOp(code[at]) == OP_LOADLOCAL && IsOperandLoad(code[at]) &&
           IsOperandLoad(code[at + 1]);
  }
  // Reads a field whose object is a local and whose key is one load.
  bool FuseGet() {
    if (!kSuperinstructions) return false;
    if (Pc() < 2) return false;
    size_t at = Pc() - 2;
    const auto& code = fs_->proto->code;
    if (!StraightFrom(at) || InstrOp(code[at]) != OP_LOADLOCAL || !IsOperandLoad(code[at]) ||
        !IsOperandLoad(code[at + 1]))
      return false;
    uint32_t a = OperandOf(code[at]);
    uint32_t b = OperandOf(code[at + 1]);
    Truncate(at);
    // The object and key are still counted in curStack, so -1 leaves just the value read.
    Emit(OP_GET2, MakeOperands(a, b), -1);
    return true;
  }
  // To be called for each store to a local emitted inside an expression. A store that is not
  // counted would let a compound assignment read the changed value where the old one is wanted.
  void NoteLocalWrite(int32_t slot) {
    auto& w = fs_->localWrites;
    if (static_cast<size_t>(slot) >= w.size()) w.resize(static_cast<size_t>(slot) + 1);
    w[static_cast<size_t>(slot)]++;
  }
  // A slot beyond the vector has not been stored to yet, which counts as 0.
  uint32_t LocalWrites(int32_t slot) const {
    const auto& w = fs_->localWrites;
    return static_cast<size_t>(slot) < w.size() ? w[static_cast<size_t>(slot)] : 0;
  }
  // Puts ins in front of the code from at on. Jumps inside that code are
  // relative and move with it; the positions noted for merging do not.
  void InsertAt(size_t at, uint32_t ins) {
    auto& code = fs_->proto->code;
    auto& lines = fs_->proto->lines;
    code.insert(code.begin() + static_cast<std::ptrdiff_t>(at), ins);
    // The inserted instruction takes the line of the one it now precedes.
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), at < lines.size() ? lines[at] : static_cast<int32_t>(prevLine_));
    // Everything after at has moved by one, so the noted positions would point at the wrong words.
    // Marking the end as a jump target and clearing the notes stops merging with the code before
    // it.
    fs_->lastTarget = Pc();
    fs_->lastCompare = fs_->lastStore = fs_->lastIncrement = fs_->lastArith = fs_->lastArithField = SIZE_MAX;
  }
  // Ends an expression statement: its value is dropped. A store to a local
  // or an increment whose value nobody reads leaves nothing behind.
  void EmitDiscard() {
    auto& code = fs_->proto->code;
    size_t pc = Pc();
    // The lastTarget test matters in 'c ? x = 1 : x = 2;'. The jump from the first branch lands
    // after the second store with its own value on the stack, so changing that store alone would
    // leave a value behind; a plain POP serves both paths.
    if (kSuperinstructions && fs_->lastTarget != pc && pc > 0 && InstrOp(code[pc - 1]) == OP_STORELOCAL &&
        fs_->lastStore == pc - 1) {
      code[pc - 1] = MakeInstr(OP_MOVELOCAL, InstrArg(code[pc - 1]));
      Adjust(-1);
      return;
    }
    if (fs_->lastTarget != pc && pc > 0 && fs_->lastArith == pc - 1) {
      code[pc - 1] |= kArithDiscard << 8;
      Adjust(-1);
      return;
    }
    if (fs_->lastTarget != pc && pc > 1 && fs_->lastArithField == pc - 2) {
      // ARITHFIELD takes two words and carries the flag in the second, next to the operator.
      code[pc - 1] |= kFieldDiscard;
      Adjust(-1);
      return;
    }
    if (fs_->lastTarget != pc && pc > 1 && fs_->lastIncrement == pc - 2) {
      // 4 marks an increment whose value is not wanted. The word already holds 1 for counting up
      // and 2 for postfix, and ForStatement looks for this bit.
      code[pc - 1] |= 4u;
      Adjust(-1);
      return;
    }
    EmitPopN(1);
  }
  // Returns the index of v in the function's constant table, adding it once. The type letter in
  // the key keeps integer 1 ('i1') apart from the string '1' ('s1'). Floats are compared by their
  // bits, so 0.0 and -0.0 get separate entries.
  int32_t Const(const Value& v) {
    std::string key;
    switch (v.type) {
      case OT_STRING: key = "s" + std::string(v.Str()->View()); break;
      case OT_INTEGER: key = "i" + std::to_string(v.u.i); break;
      case OT_FLOAT: {
        uint32_t bits;
        std::memcpy(&bits, &v.u.f, 4);
        key = "f" + std::to_string(bits);
        break;
      }
      default: key = "o" + std::to_string(reinterpret_cast<uintptr_t>(v.u.p)); break;
    }
    auto it = fs_->constIndex.find(key);
    if (it != fs_->constIndex.end()) return it->second;
    // The index has to fit in an instruction's argument.
    if (fs_->proto->constants.size() >= static_cast<size_t>(kMaxArg)) Fail("too many constants");
    int32_t idx = static_cast<int32_t>(fs_->proto->constants.size());
    fs_->proto->constants.push_back(v);
    fs_->constIndex.emplace(std::move(key), idx);
    return idx;
  }
  int32_t StrConst(const std::string& s) { return Const(NewString(ss_, s)); }
  // Integers within plus or minus kMaxArg travel in the instruction itself, where BinaryLevel can
  // find them for merging. Larger ones go through the constant table.
  void EmitLoadValue(const Value& v) {
    if (v.type == OT_INTEGER && v.u.i >= -kMaxArg && v.u.i <= kMaxArg) {
      Emit(OP_LOADINT, v.u.i, 1);
    } else if (v.type == OT_NULL) {
      Emit(OP_LOADNULL, 0, 1);
    } else if (v.type == OT_BOOL) {
      Emit(v.u.i ? OP_LOADTRUE : OP_LOADFALSE, 0, 1);
    } else {
      Emit(OP_LOADK, Const(v), 1);
    }
  }
  // Emits nothing for zero, so a scope that declared no locals can close without a test of its
  // own.
  void EmitPopN(SQInteger n) {
    if (n == 1) Emit(OP_POP, 0, -1);
    else if (n > 1) Emit(OP_POPN, static_cast<int32_t>(n), -n);
  }

  // ---- functions and scopes ----
  void OpenFunction(FuncState* fs, FuncState* parent, const std::string& name) {
    // Makes fs the current function, so what is emitted from here on goes to it until the matching
    // CloseFunction returns to the parent.
    fs->parent = parent;
    auto* p = NewObj<FuncProto>(ss_);
    fs->protoHolder = Value(p);
    fs->proto = p;
    p->name = NewString(ss_, name);
    p->source = source_;
    fs_ = fs;
  }
  void CloseFunction() {
    // Added even after an explicit return: it ends bodies that run off their end, and gives jumps
    // patched to the end an instruction to land on.
    Emit(OP_RETURNNULL, 0, 0);
    // A jump to a return returns at once.
    auto& code = fs_->proto->code;
    // Steps over second words, which hold data and could look like a jump.
    for (size_t i = 0; i < code.size(); i += HasSecondWord(InstrOp(code[i])) ? 2 : 1) {
      if (InstrOp(code[i]) != OP_JMP) continue;
      int64_t target = static_cast<int64_t>(i) + 1 + InstrArg(code[i]);
      if (target < 0 || target >= static_cast<int64_t>(code.size())) continue;
      Op t = InstrOp(code[static_cast<size_t>(target)]);
      if (t == OP_RETURN || t == OP_RETURNNULL) code[i] = code[static_cast<size_t>(target)];
    }
    if (kSuperinstructions) FuseOverFunction();
    // One entry per constant, so it is sized once nothing more can be added to the table.
    fs_->proto->nameCache.resize(fs_->proto->constants.size());
    // Locals still listed here, such as the parameters, were not closed by a CloseScope, so their
    // range runs to the end of the function.
    for (auto& l : fs_->locals) fs_->proto->locals[l.infoIndex].endPc = static_cast<SQInteger>(Pc());
    fs_->proto->stackSize += 4;
    fs_ = fs_->parent;
  }
  // The superinstructions chosen once the function's code is whole.
  void FuseOverFunction() {
    // Each rewrite replaces one word by one word, so the jump offsets patched earlier stay right.
    auto& code = fs_->proto->code;
    // Loading a local to return it returns it at once (the return stays for
    // any jump to it).
    for (size_t i = 0; i + 1 < code.size(); i += HasSecondWord(InstrOp(code[i])) ? 2 : 1) {
      if (InstrOp(code[i]) == OP_LOADLOCAL && InstrOp(code[i + 1]) == OP_RETURN)
        code[i] = MakeInstr(OP_RETURNLOCAL, InstrArg(code[i]));
    }
    // Comparisons and sums of a local and an integer constant, and indexing
    // by a local, get forms that skip the operand decoding.
    const auto& k = fs_->proto->constants;
    for (size_t i = 0; i < code.size(); i += HasSecondWord(InstrOp(code[i])) ? 2 : 1) {
      Op op = InstrOp(code[i]);
      if (op == OP_GET2 && !(OperandB(code[i]) & kOperandConst)) {
        code[i] = MakeInstr(OP_GETLL, InstrArg(code[i]));
        continue;
      }
      if (op != OP_JCMP2 && op != OP_ADD2 && op != OP_SUB2) continue;
      uint32_t a = OperandA(code[i]), b = OperandB(code[i]);
      // The left operand must be a local and the right an integer constant. 'i < 10' in a loop
      // test becomes JCMPLK and 'i + 1' becomes ADDLK, while '10 > i' keeps the general form.
      if ((a & kOperandConst) || !(b & kOperandConst) || k[b & kOperandMax].type != OT_INTEGER) continue;
      Op lk = op == OP_JCMP2 ? OP_JCMPLK : op == OP_ADD2 ? OP_ADDLK : OP_SUBLK;
      code[i] = MakeInstr(lk, InstrArg(code[i]));
    }
  }
  // Emits no code; it names the value already on top of the stack. With this in slot 0, 'local x =
  // 5' raises curStack to 2 and x gets slot 1. The value must therefore be pushed, or counted with
  // Adjust, before this is called.
  SQInteger DeclareLocal(const std::string& name) {
    // The value for the new local is the top of the stack (or the slot about to be filled).
    SQInteger slot = static_cast<SQInteger>(fs_->locals.size()) == 0 ? 0 : fs_->curStack - 1;
    if (name == "this" && fs_->locals.empty()) {
      slot = 0;
      if (fs_->curStack < 1) Adjust(1 - fs_->curStack);
    }
    LocalVarInfo info;
    info.name = NewString(ss_, name);
    info.slot = slot;
    info.startPc = static_cast<SQInteger>(Pc());
    info.endPc = -1;
    fs_->proto->locals.push_back(info);
    fs_->locals.push_back({name, slot, fs_->proto->locals.size() - 1});
    return slot;
  }
  // Searches from the newest local back, so an inner declaration hides an outer one of the same
  // name. Returns the frame slot, not the position in locals, or -1.
  int FindLocal(FuncState* fs, const std::string& name) {
    for (int i = static_cast<int>(fs->locals.size()) - 1; i >= 0; --i)
      if (fs->locals[i].name == name) return static_cast<int>(fs->locals[i].slot);
    return -1;
  }
  // The position found doubles as the index for LOADOUTER, because FunctionBody fills outerNames
  // and proto->outers in the same order.
  int FindOuter(FuncState* fs, const std::string& name) {
    for (size_t i = 0; i < fs->outerNames.size(); ++i)
      if (fs->outerNames[i] == name) return static_cast<int>(i);
    return -1;
  }
  struct Scope {
    size_t nlocals;
    SQInteger stack;
  };
  Scope OpenScope() { return {fs_->locals.size(), fs_->curStack}; }
  // Forgets the locals declared since OpenScope and pops their values, which frees their slots for
  // the next scope. curStack ends at the saved level whether or not the pops are emitted.
  void CloseScope(const Scope& s, bool emitPop = true) {
    while (fs_->locals.size() > s.nlocals) {
      fs_->proto->locals[fs_->locals.back().infoIndex].endPc = static_cast<SQInteger>(Pc());
      fs_->locals.pop_back();
    }
    if (emitPop) EmitPopN(fs_->curStack - s.stack);
    fs_->curStack = s.stack;
  }

  // ---- expressions ----
  void Resolve(Expression& e) {
    // Afterwards the expression is one value on the stack. A local, outer or name has pushed
    // nothing until now, a field gives up its object and key for the value, and a vargv its index.
    // Skipping this call would leave a local's value off the stack while later deltas count on it.
    switch (e.kind) {
      case kLocal: Emit(OP_LOADLOCAL, e.idx, 1); break;
      case kOuter: Emit(OP_LOADOUTER, e.idx, 1); break;
      case kField:
        if (!e.localField || Pc() != static_cast<size_t>(e.idx) + 2 || !FuseGet()) Emit(OP_GET, 0, -1);
        break;
      case kName: Emit(OP_GETNAME, e.idx, 1); break;
      case kVargv: Emit(OP_VARGV, 0, 0); break;
      case kValue:
      case kConst: break;
    }
    e.kind = kValue;
  }

  // Counts recursion for as long as the object lives, so the count also falls when a failure
  // unwinds the parser. Functions that can recurse on nested input hold one, which turns very deep
  // nesting into a compile error.
  struct Nest {
    explicit Nest(Compiler* c) : c_(c) {
      if (++c_->depth_ > kMaxNesting) c_->Fail("script too deeply nested");
    }
    ~Nest() { --c_->depth_; }
    Compiler* c_;
  };

  // Drops each value but the last, so exactly one is left however many commas there are.
  void CommaExpr() {
    AssignExpr();
    while (tok_ == ',') {
      Next();
      EmitPopN(1);
      AssignExpr();
    }
  }

  // The default stands for TK_MODEQ, as AssignExpr calls this for compound assignments alone.
  static Op ArithOpFor(int t) {
    switch (t) {
      case TK_PLUSEQ: return OP_ADD;
      case TK_MINUSEQ: return OP_SUB;
      case TK_MULEQ: return OP_MUL;
      case TK_DIVEQ: return OP_DIV;
      default: return OP_MOD;
    }
  }

  // Leaves exactly one value on the stack. The left side is kept unresolved until the next token
  // shows whether it is read or written. The right side recurses into this function, so 'a = b =
  // 1' stores to b first; stores keep their value on the stack, and a then receives the same one.
  void AssignExpr() {
    Expression e = LogicalOr();
    int t = tok_;
    switch (t) {
      case '=':
      case TK_NEWSLOT:
      case TK_PLUSEQ:
      case TK_MINUSEQ:
      case TK_MULEQ:
      case TK_DIVEQ:
      case TK_MODEQ: {
        Nest n(this);  // the right side recurses
        if (e.kind == kOuter || e.kind == kConst) Fail("free variables cannot be modified");
        // A bracketed expression comes back from Factor as kValue, so '(a) = 1' ends here too.
        if (e.kind == kValue || e.kind == kVargv) Fail("can't assign expression");
        if (t == TK_NEWSLOT && e.kind == kLocal) Fail("can't 'create' a local slot");
        Next();
        if (t == TK_NEWSLOT) {
          // A field already has its object and key on the stack. A bare name needs this and the
          // name pushed, so that NEWSLOT finds object, key and value in either case and leaves the
          // value.
          if (e.kind == kName) {
            // 'name <- v' creates the slot in this
            Emit(OP_LOADTHIS, 0, 1);
            Emit(OP_LOADK, e.idx, 1);
          }
          AssignExpr();
          Emit(OP_NEWSLOT, 0, -2);
        } else if (t == '=') {
          AssignExpr();
          if (e.kind == kLocal) {
            NoteLocalWrite(e.idx);
            fs_->lastStore = Emit(OP_STORELOCAL, e.idx, 0);
          }
          else if (e.kind == kField) Emit(OP_SET, 0, -2);
          else Emit(OP_SETNAME, e.idx, 0);
        } else {
          Op op = ArithOpFor(t);
          if (e.kind == kLocal) {
            // The right side is worked out first and the local read after it,
            // unless the right side itself stores to the local.
            size_t rhsStart = Pc();
            uint32_t writes = LocalWrites(e.idx);
            AssignExpr();
            // 'x += 2' becomes LOADINT 2 and ARITHLOCAL, which takes the right side and leaves the
            // result, hence delta 0.
            if (kSuperinstructions && LocalWrites(e.idx) == writes && e.idx <= static_cast<int32_t>(kOperandMax)) {
              NoteLocalWrite(e.idx);
              fs_->lastArith = Emit(OP_ARITHLOCAL, MakeArithLocal(static_cast<uint32_t>(e.idx), op), 0);
              return;
            }
            // The right side changed the local, so its old value has to be loaded in front. With x
            // at 1, 'x += (x = 3)' loads 1, stores 3, adds them and ends with x at 4.
            InsertAt(rhsStart, MakeInstr(OP_LOADLOCAL, e.idx));
            Adjust(1);
            Emit(op, 0, -1);
            NoteLocalWrite(e.idx);
            fs_->lastStore = Emit(OP_STORELOCAL, e.idx, 0);
          } else if (e.kind == kField && FieldOperands(e)) {
            // The old value is read in place before the right side, and the
            // field written in place after it, unless the right side changed
            // the local object or key.
            size_t getPc = Pc();
            // Both loads are read before Truncate removes them. 't.n += 2' with its loads at 10
            // and 11 becomes GET2 at 10, LOADINT at 11, and ARITHFIELD at 12 with the operator at
            // 13.
            uint32_t ins = fs_->proto->code[getPc - 2];
            uint32_t a = OperandOf(ins), b = OperandOf(fs_->proto->code[getPc - 1]);
            getPc -= 2;
            Truncate(getPc);
            Adjust(-2);
            Emit(OP_GET2, MakeOperands(a, b), 1);
            uint32_t writesA = LocalWrites(static_cast<int32_t>(a));
            // A constant key cannot change, so just a local key has stores to watch.
            uint32_t writesB = b & kOperandConst ? 0 : LocalWrites(static_cast<int32_t>(b));
            AssignExpr();
            if (LocalWrites(static_cast<int32_t>(a)) == writesA &&
                (b & kOperandConst || LocalWrites(static_cast<int32_t>(b)) == writesB)) {
              fs_->lastArithField = Emit(OP_ARITHFIELD, MakeOperands(a, b), -1);
              EmitWord(static_cast<uint32_t>(op));
              return;
            }
            // The right side stored to the object or key local, so the general form is rebuilt
            // around it. All three insertions go to the same position, so they are made in
            // reverse: the final order is object, key, DUP2, GET, then the right side.
            auto& code = fs_->proto->code;
            code[getPc] = MakeInstr(OP_GET, 0);
            InsertAt(getPc, MakeInstr(OP_DUP2, 0));
            InsertAt(getPc, b & kOperandConst ? MakeInstr(OP_LOADK, static_cast<int32_t>(b & kOperandMax))
                                              : MakeInstr(OP_LOADLOCAL, static_cast<int32_t>(b)));
            InsertAt(getPc, MakeInstr(OP_LOADLOCAL, static_cast<int32_t>(a)));
            // The right side was compiled as if the object and key were not below it, so its peak
            // is two higher than was counted.
            fs_->proto->stackSize += 2;
            Adjust(2);
            Emit(op, 0, -1);
            Emit(OP_SET, 0, -2);
          } else if (e.kind == kField) {
            // The copy of object and key feeds GET while the originals wait for SET. The object's
            // expression therefore runs once, even if it has side effects.
            Emit(OP_DUP2, 0, 2);
            Emit(OP_GET, 0, -1);
            AssignExpr();
            Emit(op, 0, -1);
            Emit(OP_SET, 0, -2);
          } else {
            Emit(OP_GETNAME, e.idx, 1);
            AssignExpr();
            Emit(op, 0, -1);
            Emit(OP_SETNAME, e.idx, 0);
          }
        }
        return;
      }
      case '?': {
        Nest n(this);
        Resolve(e);
        Next();
        size_t jz = EmitJump(OP_JZ, -1);
        AssignExpr();
        size_t jend = EmitJump(OP_JMP, 0);
        // Both branches push a value but one of them runs. Without this the second branch would be
        // counted one slot too high.
        Adjust(-1);
        Expect(':');
        PatchHere(jz);
        AssignExpr();
        PatchHere(jend);
        return;
      }
      default: Resolve(e); return;
    }
  }

  // With no operator the operand passes through unresolved, which is how a local or field reaches
  // AssignExpr as a possible target. The levels below do the same.
  Expression LogicalOr() {
    Expression e = LogicalAnd();
    if (tok_ == TK_OR) {
      Nest n(this);  // the chain recurses to the right
      Resolve(e);
      Next();
      // The left value stays on the stack when the jump is taken and is dropped when it is not.
      // Both paths then meet with one value, so the result is one of the operands and not a
      // boolean.
      size_t j = EmitJump(OP_JNZKEEP, -1);
      Expression r = LogicalOr();
      Resolve(r);
      PatchHere(j);
    }
    return e;
  }
  // 'in' and 'instanceof' share this level with '&&' and are taken from left to right, so 'a && b
  // in c' groups as '(a && b) in c'.
  Expression LogicalAnd() {
    Expression e = BitOr();
    for (;;) {
      if (tok_ == TK_AND) {
        Resolve(e);
        Next();
        size_t j = EmitJump(OP_JZKEEP, -1);
        Expression r = BitOr();
        Resolve(r);
        PatchHere(j);
      } else if (tok_ == TK_IN || tok_ == TK_INSTANCEOF) {
        Op op = tok_ == TK_IN ? OP_IN : OP_INSTANCEOF;
        Resolve(e);
        Next();
        Expression r = BitOr();
        Resolve(r);
        Emit(op, 0, -1);
      } else {
        return e;
      }
    }
  }
  // One level of left-associative binary operators. next parses the operands at the tighter level,
  // and ops pairs this level's tokens with their opcodes. After each operator the loop treats the
  // result on the stack as the left side of the next.
  template <typename F>
  Expression BinaryLevel(F next, std::initializer_list<std::pair<int, Op>> ops) {
    size_t lhsStart = Pc();
    Expression e = (this->*next)();
    for (;;) {
      Op op = OP_LOADNULL;
      bool found = false;
      for (auto& p : ops)
        if (p.first == tok_) {
          op = p.second;
          found = true;
        }
      if (!found) return e;
      Resolve(e);
      bool lhsOne = Pc() == lhsStart + 1;
      // Adding 1 gives SIZE_MAX, which no code position reaches. In 'a + b + c' the second
      // addition thus takes no part in FuseBinary, its left side being a computed value.
      lhsStart = SIZE_MAX - 1;  // a chained operator's left side is the result
      Next();
      size_t rhsStart = Pc();
      Expression r = (this->*next)();
      Resolve(r);
      if (lhsOne && Pc() == rhsStart + 1 && FuseBinary(op)) continue;
      // 'x + 1' and 'x - 1' become one instruction
      if (kSuperinstructions && (op == OP_ADD || op == OP_SUB) && Pc() == rhsStart + 1 &&
          InstrOp(fs_->proto->code.back()) == OP_LOADINT) {
        // Reached when the left side could not be read in place, as in 't.n + 1'. The load of 1 is
        // overwritten by ADDI 1, and Adjust takes back the slot it had counted.
        int32_t k = InstrArg(fs_->proto->code.back());
        fs_->proto->code.back() = MakeInstr(op == OP_ADD ? OP_ADDI : OP_SUBI, k);
        Adjust(-1);
        continue;
      }
      Emit(op, 0, -1);
    }
  }
  // The seven levels run from '|' down to '*', each calling the next tighter one. Comparison binds
  // tighter than '&', so 'a & 1 == 0' means 'a & (1 == 0)'.
  Expression BitOr() { return BinaryLevel(&Compiler::BitXor, {{'|', OP_BOR}}); }
  Expression BitXor() { return BinaryLevel(&Compiler::BitAnd, {{'^', OP_BXOR}}); }
  Expression BitAnd() { return BinaryLevel(&Compiler::Compare, {{'&', OP_BAND}}); }
  // Equality and ordering share one level, so 'a == b < c' groups from the left as '(a == b) < c'.
  Expression Compare() {
    return BinaryLevel(&Compiler::Shift, {{TK_EQ, OP_EQ}, {TK_NE, OP_NE}, {'<', OP_LT}, {TK_LE, OP_LE},
                                          {'>', OP_GT}, {TK_GE, OP_GE}});
  }
  Expression Shift() {
    return BinaryLevel(&Compiler::Additive, {{TK_SHIFTL, OP_SHL}, {TK_SHIFTR, OP_SHR}, {TK_USHIFTR, OP_USHR}});
  }
  Expression Additive() { return BinaryLevel(&Compiler::Multiplicative, {{'+', OP_ADD}, {'-', OP_SUB}}); }
  Expression Multiplicative() { return BinaryLevel(&Compiler::Prefix, {{'*', OP_MUL}, {'/', OP_DIV}, {'%', OP_MOD}}); }

  // The second word holds 1 for counting up and 2 for postfix: 'x++' gives 3, '--x' gives 0. The
  // result is pushed for a local or name, and replaces the object and key for a field.
  void EmitIncrement(Expression& e, int delta, bool postfix) {
    uint32_t word = static_cast<uint32_t>((delta > 0 ? 1 : 0) | (postfix ? 2 : 0));
    switch (e.kind) {
      case kLocal:
        NoteLocalWrite(e.idx);
        // Noted for locals alone, so that EmitDiscard can mark them; fields and names get an
        // ordinary POP.
        fs_->lastIncrement = Emit(OP_INCLOCAL, e.idx, 1);
        break;
      case kField: Emit(OP_INCFIELD, 0, -1); break;
      case kName: Emit(OP_INCNAME, e.idx, 1); break;
      case kOuter:
      case kConst: Fail("free variables cannot be modified");
      default: Fail("can't assign expression");
    }
    EmitWord(word);
    e.kind = kValue;
  }

  // Handles operators written before an operand. Each one recurses, so 'typeof -x' applies the
  // minus first; the operand itself comes from Postfix, which binds tighter.
  Expression Prefix() {
    Expression e;
    switch (tok_) {
      case '-': case '!': case '~': case TK_TYPEOF: case TK_RESUME: case TK_CLONE: {
        Nest n(this);  // each operator recurses for its operand
        int t = tok_;
        Next();
        e = Prefix();
        Resolve(e);
        Op op = t == '-' ? OP_NEG : t == '!' ? OP_NOT : t == '~' ? OP_BNOT : t == TK_TYPEOF ? OP_TYPEOF
              : t == TK_RESUME ? OP_RESUME : OP_CLONE;
        Emit(op, 0, 0);
        return e;
      }
      case TK_PLUSPLUS: case TK_MINUSMINUS: {
        Nest n(this);
        int d = tok_ == TK_PLUSPLUS ? 1 : -1;
        Next();
        e = Prefix();
        EmitIncrement(e, d, false);
        return e;
      }
      case TK_DELETE: {
        Nest n(this);
        Next();
        e = Prefix();
        if (e.kind == kLocal) Fail("cannot delete a local");
        if (e.kind == kOuter || e.kind == kConst) Fail("cannot delete an outer local");
        // DELETE needs an object and a key and leaves one value. A field has both on the stack
        // already, and a bare name is looked for in this.
        if (e.kind == kName) {
          Emit(OP_LOADTHIS, 0, 1);
          Emit(OP_LOADK, e.idx, 1);
        } else if (e.kind != kField) {
          Fail("can't delete an expression");
        }
        Emit(OP_DELETE, 0, -1);
        e.kind = kValue;
        return e;
      }
      case TK_DELEGATE: {
        Nest n(this);
        Next();
        CommaExpr();
        Expect(':');
        CommaExpr();
        Emit(OP_DELEGATE, 0, -1);
        return e;
      }
      default: return Postfix();
    }
  }

  // Arguments and indexes follow the factor after its nesting count has
  // ended, so they count again: f(f(f(...))) recurses as deep as parentheses.
  void CallArgs(Expression& e) {
    Nest n(this);
    // Each branch must leave two slots, the function and its this. For a field the object and key
    // are turned into them; other callees get the caller's this.
    if (e.kind == kField) {
      Emit(OP_PREPCALL, 0, 0);
    } else if (kSuperinstructions && e.kind == kName) {
      Emit(OP_PREPNAME, e.idx, 2);
      e.kind = kValue;
    } else {
      Resolve(e);
      Emit(OP_LOADTHIS, 0, 1);
    }
    Next();  // '('
    int32_t nargs = 1;
    while (tok_ != ')') {
      AssignExpr();
      nargs++;
      // this is counted as the first argument, so up to 249 written arguments pass.
      if (nargs > 250) Fail("too many arguments");
      if (tok_ == ',') {
        Next();
        if (tok_ == ')') Fail("expression expected, found ')'");
      } else if (tok_ != ')') {
        Fail("expected ')'");
      }
    }
    Next();
    // For f(1, 2) nargs is 3; the function and three arguments occupy four slots and one result
    // replaces them, a change of -3.
    Emit(OP_CALL, nargs, -nargs);
    e.kind = kValue;
  }

  Expression Postfix() {
    Expression e = Factor();
    for (;;) {
      switch (tok_) {
        case '.': {
          Next();
          if (tok_ == TK_PARENT) {
            Next();
            Resolve(e);
            Emit(OP_PARENT, 0, 0);
            // Leaves the switch, not the loop, so further suffixes can follow.
            break;
          }
          std::string id;
          if (tok_ == TK_CONSTRUCTOR) {
            id = "constructor";
            Next();
          } else {
            id = ExpectIdentifier();
          }
          bool objLocal = e.kind == kLocal;
          size_t objAt = Pc();
          Resolve(e);
          Emit(OP_LOADK, StrConst(id), 1);
          e.kind = kField;
          e.localField = objLocal && Pc() == objAt + 2;
          // Kept so that a later read or compound assignment can tell whether the two loads are
          // still the last code emitted.
          e.idx = static_cast<int32_t>(objAt);
          break;
        }
        case '[': {
          // A '[' on a new line starts a new statement, as do '++' and '--' below. A '(' has no
          // such test and continues the call across lines.
          if (lex_.NewlineBefore()) return e;
          Nest n(this);
          Next();
          bool objLocal = e.kind == kLocal;
          size_t objAt = Pc();
          Resolve(e);
          CommaExpr();
          Expect(']');
          e.kind = kField;
          // This checks length alone. In 't[i + 1]' the key can shrink to one ADD2 and pass, so
          // FuseGet and FieldOperands also check that the key is a plain load.
          e.localField = objLocal && Pc() == objAt + 2;
          e.idx = static_cast<int32_t>(objAt);
          break;
        }
        case '(': CallArgs(e); break;
        case TK_PLUSPLUS:
        case TK_MINUSMINUS: {
          if (lex_.NewlineBefore()) return e;
          int d = tok_ == TK_PLUSPLUS ? 1 : -1;
          Next();
          EmitIncrement(e, d, true);
          // Returns at once, so no further suffix is accepted after a postfix increment.
          return e;
        }
        default: return e;
      }
    }
  }

  // Finds constants and enums declared so far, in this source or an earlier one, since the table
  // belongs to the shared state.
  bool LookupConst(const std::string& name, Value* out) {
    if (ss_->consts.type != OT_TABLE) return false;
    Value k = NewString(ss_, name);
    Value* v = ss_->consts.Tab()->Find(k);
    if (!v) return false;
    *out = *v;
    return true;
  }

  Expression Factor() {
    Nest n(this);
    Expression e;
    switch (tok_) {
      case TK_INTEGER: EmitLoadValue(Value(lex_.IntValue())); Next(); return e;
      case TK_FLOAT: EmitLoadValue(Value(lex_.FloatValue())); Next(); return e;
      case TK_STRING_LITERAL: Emit(OP_LOADK, StrConst(lex_.Text()), 1); Next(); return e;
      case TK_NULL: Emit(OP_LOADNULL, 0, 1); Next(); return e;
      case TK_TRUE: Emit(OP_LOADTRUE, 0, 1); Next(); return e;
      case TK_FALSE: Emit(OP_LOADFALSE, 0, 1); Next(); return e;
      case TK_VARGC: Emit(OP_VARGC, 0, 1); Next(); return e;
      case TK_VARGV:
        Next();
        Expect('[');
        CommaExpr();
        Expect(']');
        // The index stays on the stack; Resolve replaces it with the argument.
        e.kind = kVargv;
        return e;
      case TK_THIS:
        Next();
        if (tok_ == '.') {
          Next();
          if (tok_ == TK_PARENT) {
            Next();
            Emit(OP_LOADTHIS, 0, 1);
            Emit(OP_PARENT, 0, 0);
            return e;
          }
          // Skips the search for locals, so 'this.x' is not hidden by a local x.
          e.kind = kName;
          e.idx = StrConst(ExpectIdentifier());
          return e;
        }
        Emit(OP_LOADTHIS, 0, 1);
        return e;
      case TK_PARENT:
        Next();
        Emit(OP_LOADTHIS, 0, 1);
        Emit(OP_PARENT, 0, 0);
        return e;
      case TK_DOUBLE_COLON:
        Next();
        Emit(OP_LOADROOT, 0, 1);
        Emit(OP_LOADK, StrConst(ExpectIdentifier()), 1);
        e.kind = kField;
        e.localField = false;
        return e;
      case TK_IDENTIFIER: {
        std::string id = lex_.Text();
        Next();
        // The order decides what hides what: a local comes first, then a listed free variable,
        // then a constant. A name found nowhere is read at run time.
        int slot = FindLocal(fs_, id);
        if (slot >= 0) {
          e.kind = kLocal;
          e.idx = slot;
          return e;
        }
        int oi = FindOuter(fs_, id);
        if (oi >= 0) {
          e.kind = kOuter;
          e.idx = oi;
          return e;
        }
        Value cv;
        if (LookupConst(id, &cv)) {
          if (cv.type == OT_TABLE) {
            // an enum: Name.member
            Expect('.');
            std::string member = ExpectIdentifier();
            // Members are looked up while compiling and their value is put into the code, so a
            // missing member is a compile error.
            Value* mv = cv.Tab()->Find(NewString(ss_, member));
            if (!mv) Fail("invalid constant [" + id + "." + member + "]");
            EmitLoadValue(*mv);
          } else {
            EmitLoadValue(cv);
          }
          e.kind = kConst;
          return e;
        }
        e.kind = kName;
        e.idx = StrConst(id);
        return e;
      }
      case '[': {
        Next();
        Emit(OP_NEWARRAY, 0, 1);
        // Each element is appended as soon as it is computed, so the stack does not grow with the
        // array's length. The comma is optional, and one may follow the last element.
        while (tok_ != ']') {
          AssignExpr();
          Emit(OP_APPEND, 0, -1);
          if (tok_ == ',') Next();
          else if (tok_ == TK_EOF) Fail("expected ']'");
        }
        Next();
        return e;
      }
      case '{':
        Next();
        Emit(OP_NEWTABLE, 0, 1);
        TableSlots('}');
        return e;
      case '(':
        Next();
        CommaExpr();
        Expect(')');
        return e;
      case TK_FUNCTION:
        Next();
        FunctionBody("unknown");
        return e;
      case TK_CLASS:
        Next();
        ClassBody();
        return e;
      default: Fail("expression expected");
    }
  }

  // Slots of a table literal or attribute block; the table is on the stack.
  void TableSlots(int terminator) {
    // Reads up to and including the terminator, which is '}' for a table and '/>' for attributes.
    // Each entry pushes key and value, and TABLESLOT takes both, leaving the table on top for the
    // next.
    while (tok_ != terminator) {
      if (tok_ == TK_FUNCTION) {
        Next();
        std::string id = ExpectIdentifier();
        Emit(OP_LOADK, StrConst(id), 1);
        FunctionBody(id);
      } else if (tok_ == '[') {
        Next();
        CommaExpr();
        Expect(']');
        Expect('=');
        AssignExpr();
      } else {
        std::string id = ExpectIdentifier();
        Emit(OP_LOADK, StrConst(id), 1);
        Expect('=');
        AssignExpr();
      }
      Emit(OP_TABLESLOT, 0, -2);
      if (tok_ == ',') Next();
      else if (tok_ == TK_EOF) Fail(terminator == '}' ? "expected '}'" : "expected '/>'");
    }
    Next();
  }

  // Parses '(' params ')' [':' '(' outers ')'] body and emits a CLOSURE in the current function.
  void FunctionBody(const std::string& name, bool isConstructor = false) {
    (void)isConstructor;
    Expect('(');
    std::vector<std::string> params;
    SQInteger ndefaults = 0;
    bool varargs = false;
    while (tok_ != ')') {
      if (tok_ == TK_VARPARAMS) {
        if (ndefaults > 0) Fail("function with default parameters cannot have variable number of parameters");
        Next();
        varargs = true;
        if (tok_ != ')') Fail("expected ')'");
        break;
      }
      params.push_back(ExpectIdentifier());
      if (tok_ == '=') {
        Next();
        AssignExpr();  // evaluated in the enclosing function when the closure is made
        ndefaults++;
      } else if (ndefaults > 0) {
        // Once one parameter has a default, those after it need one too, so ndefaults alone
        // identifies which parameters have them: the last ones.
        Fail("expected '='");
      }
      if (tok_ == ',') Next();
      else if (tok_ != ')') Fail("expected ')'");
    }
    Next();
    std::vector<OuterInfo> outers;
    std::vector<std::string> outerNames;
    if (tok_ == ':') {
      Next();
      Expect('(');
      while (tok_ != ')') {
        std::string id = ExpectIdentifier();
        OuterInfo oi;
        // Free variables are listed by the script and classified against the enclosing function,
        // so this must happen before OpenFunction changes fs_. A local comes first, then the
        // encloser's own free variable; otherwise it is marked as coming from this, under its
        // name.
        int slot = FindLocal(fs_, id);
        int outer = FindOuter(fs_, id);
        if (slot >= 0) {
          oi.kind = kOuterLocal;
          oi.index = slot;
        } else if (outer >= 0) {
          oi.kind = kOuterOuter;
          oi.index = outer;
        } else {
          oi.kind = kOuterThis;
          oi.index = 0;
        }
        oi.name = NewString(ss_, id);
        outers.push_back(oi);
        outerNames.push_back(id);
        if (tok_ == ',') Next();
        else if (tok_ != ')') Fail("expected ')'");
      }
      Next();
    }
    // A fresh state has no loops and no traps, so a 'break' in the body cannot reach a loop around
    // the function. fs_ points at this variable until CloseFunction returns to the parent.
    FuncState child;
    FuncState* parent = fs_;
    OpenFunction(&child, parent, name);
    child.outerNames = outerNames;
    child.proto->outers = outers;
    child.proto->nparams = static_cast<SQInteger>(params.size()) + 1;
    child.proto->ndefaults = ndefaults;
    child.proto->varargs = varargs;
    DeclareLocal("this");
    for (auto& p : params) {
      // DeclareLocal takes the slot below curStack, so the level is raised first. For (a, b), this
      // is slot 0, a is 1 and b is 2.
      Adjust(1);
      DeclareLocal(p);
    }
    child.curStack = static_cast<SQInteger>(params.size()) + 1;
    Statement();
    CloseFunction();
    if (parent->proto->children.size() >= static_cast<size_t>(kMaxArg)) Fail("too many functions");
    parent->proto->children.push_back(child.protoHolder);
    // Emitted into the parent, since CloseFunction has switched back to it. The default values
    // wait on its stack and are replaced by the closure: with two defaults the delta is 1 - 2 =
    // -1.
    Emit(OP_CLOSURE, static_cast<int32_t>(parent->proto->children.size() - 1), 1 - ndefaults);
  }

  // 'class' already consumed; leaves the class on the stack.
  void ClassBody() {
    // The base and the attributes are each pushed as a value or as null, so NEWCLASS finds two
    // slots and replaces them with the class.
    if (tok_ == TK_EXTENDS) {
      Next();
      Expression b = Postfix();
      Resolve(b);
    } else {
      Emit(OP_LOADNULL, 0, 1);
    }
    if (tok_ == TK_ATTR_OPEN) {
      Next();
      Emit(OP_NEWTABLE, 0, 1);
      TableSlots(TK_ATTR_CLOSE);
    } else {
      Emit(OP_LOADNULL, 0, 1);
    }
    Emit(OP_NEWCLASS, 0, -1);
    Expect('{');
    while (tok_ != '}') {
      if (tok_ == TK_EOF) Fail("expected '}'");
      // NEWMEMBER uses up this copy along with key and value, three slots, or four with
      // attributes. The class below it stays for the next member and is the result in the end.
      Emit(OP_DUP, 0, 1);
      bool hasAttrs = false;
      size_t attrStart = 0;
      (void)attrStart;
      // Attributes are evaluated before the member; keep them in a hidden slot.
      if (tok_ == TK_ATTR_OPEN) {
        Next();
        Emit(OP_NEWTABLE, 0, 1);
        TableSlots(TK_ATTR_CLOSE);
        hasAttrs = true;
      }
      // Becomes 1 in the argument of NEWMEMBER, where attributes add 2; a static member with
      // attributes gives 3.
      bool isStatic = false;
      if (tok_ == TK_STATIC) {
        isStatic = true;
        Next();
      }
      if (tok_ == TK_FUNCTION) {
        Next();
        std::string id = ExpectIdentifier();
        Emit(OP_LOADK, StrConst(id), 1);
        FunctionBody(id);
      } else if (tok_ == TK_CONSTRUCTOR) {
        Next();
        Emit(OP_LOADK, StrConst("constructor"), 1);
        FunctionBody("constructor", true);
      } else if (tok_ == '[') {
        Next();
        CommaExpr();
        Expect(']');
        Expect('=');
        AssignExpr();
      } else {
        std::string id = ExpectIdentifier();
        Emit(OP_LOADK, StrConst(id), 1);
        Expect('=');
        AssignExpr();
      }
      if (tok_ == ';') Next();
      // stack: class, [attrs], key, value
      Emit(OP_NEWMEMBER, (isStatic ? 1 : 0) | (hasAttrs ? 2 : 0), hasAttrs ? -4 : -3);
    }
    Next();
  }

  // ---- statements ----
  void Statement() {
    // A statement leaves the stack level as it found it, apart from 'local', whose values stay as
    // the new slots until the scope closes.
    Nest n(this);
    // One event per change of line, not per statement; lastLineEvent_ suppresses repeats.
    if (ss_->debugInfo && lex_.Line() != lastLineEvent_) {
      lastLineEvent_ = lex_.Line();
      Emit(OP_LINE, static_cast<int32_t>(lastLineEvent_ & kMaxArg), 0);
    }
    switch (tok_) {
      case ';': Next(); return;
      case '{': {
        Next();
        Scope s = OpenScope();
        while (tok_ != '}') {
          if (tok_ == TK_EOF) Fail("expected '}'");
          Statement();
        }
        Next();
        CloseScope(s);
        return;
      }
      case TK_IF: IfStatement(); return;
      case TK_WHILE: WhileStatement(); return;
      case TK_DO: DoWhileStatement(); return;
      case TK_FOR: ForStatement(); return;
      case TK_FOREACH: ForeachStatement(); return;
      case TK_SWITCH: SwitchStatement(); return;
      case TK_LOCAL: Next(); LocalDeclarations(); EndStatement(); return;
      case TK_RETURN: {
        Next();
        if (fs_->proto->generator) {
          // a generator's return value ends it
        }
        if (!EndOfStatementHere()) {
          size_t callPc = 0;
          CommaExpr();
          callPc = Pc();
          // A tail call gives up this frame, so it is not used inside a try, whose handler needs
          // the frame, nor in main. The RETURN below is still emitted: in 'return c ? f() : g()' g
          // becomes the tail call, while the path through f arrives at that RETURN.
          if (!fs_->isMain && fs_->trapDepth == 0 && callPc > 0 &&
              InstrOp(fs_->proto->code[callPc - 1]) == OP_CALL) {
            uint32_t& ins = fs_->proto->code[callPc - 1];
            ins = MakeInstr(OP_TAILCALL, InstrArg(ins));
          }
          Emit(OP_RETURN, 0, -1);
        } else {
          Emit(OP_RETURNNULL, 0, 0);
        }
        EndStatement();
        return;
      }
      case TK_YIELD: {
        Next();
        // A function becomes a generator by containing a yield, so the flag is not settled until
        // the whole body has been parsed.
        fs_->proto->generator = true;
        if (!EndOfStatementHere()) CommaExpr();
        else Emit(OP_LOADNULL, 0, 1);
        Emit(OP_YIELD, 0, 0);
        // After the function is resumed one value is still on the stack, and the statement has no
        // use for it.
        EmitPopN(1);
        EndStatement();
        return;
      }
      case TK_BREAK:
      case TK_CONTINUE: {
        bool isBreak = tok_ == TK_BREAK;
        Next();
        LoopCtx* target = nullptr;
        for (int i = static_cast<int>(fs_->loops.size()) - 1; i >= 0; --i) {
          // 'break' leaves the innermost loop or switch; 'continue' passes over switches to the
          // loop around them.
          if (isBreak || !fs_->loops[i].isSwitch) {
            target = &fs_->loops[i];
            break;
          }
        }
        if (!target) Fail(isBreak ? "'break' has to be in a loop block" : "'continue' has to be in a loop block");
        SQInteger saved = fs_->curStack;
        // The jump leaves scopes whose own pops it will not run, so it drops their locals here,
        // and the traps next.
        EmitPopN(fs_->curStack - target->stackLevel);
        if (fs_->trapDepth > target->trapDepth) Emit(OP_POPTRAP, fs_->trapDepth - target->trapDepth, 0);
        size_t j = EmitJump(OP_JMP, 0);
        // Code after the jump is compiled as if the jump had not been taken, and the enclosing
        // scopes still emit their own pops, so the level is put back.
        fs_->curStack = saved;
        (isBreak ? target->breaks : target->continues).push_back(j);
        EndStatement();
        return;
      }
      case TK_THROW:
        Next();
        CommaExpr();
        Emit(OP_THROW, 0, -1);
        EndStatement();
        return;
      case TK_TRY: TryStatement(); return;
      case TK_FUNCTION: FunctionStatement(); return;
      case TK_CLASS: ClassStatement(); return;
      case TK_ENUM: EnumStatement(); return;
      case TK_CONST: ConstStatement(); return;
      default:
        CommaExpr();
        EmitDiscard();
        EndStatement();
        return;
    }
  }

  void LocalDeclarations() {
    for (;;) {
      std::string id = ExpectIdentifier();
      if (tok_ == '=') {
        Next();
        AssignExpr();
      } else {
        Emit(OP_LOADNULL, 0, 1);
      }
      // Declared after its value is compiled, so in 'local x = x' the right-hand x is an earlier
      // one. The value is not moved: the slot it was computed in becomes the local.
      DeclareLocal(id);
      if (tok_ != ',') break;
      Next();
    }
  }

  void Condition() {
    Expect('(');
    CommaExpr();
    Expect(')');
  }

  void IfStatement() {
    Next();
    Condition();
    size_t jz = EmitJump(OP_JZ, -1);
    ScopedStatement();
    if (tok_ == TK_ELSE) {
      // Emitted before jz is patched, so that a false condition lands behind this jump, at the
      // start of the else part. With JZ at 5 and this jump at 9, JZ goes to 10 with offset 4.
      size_t jend = EmitJump(OP_JMP, 0);
      PatchHere(jz);
      Next();
      ScopedStatement();
      PatchHere(jend);
    } else {
      PatchHere(jz);
    }
  }
  // A statement body gets its own scope so that a lone 'local' does not leak.
  void ScopedStatement() {
    Scope s = OpenScope();
    Statement();
    CloseScope(s);
  }
  // Called after the loop's hidden or declared slots exist, so a break keeps them and the
  // CloseScope behind the loop pops them once on both ways out.
  void BeginLoop(bool isSwitch) {
    LoopCtx c;
    c.isSwitch = isSwitch;
    c.stackLevel = fs_->curStack;
    c.trapDepth = fs_->trapDepth;
    fs_->loops.push_back(std::move(c));
  }
  // Fills in the jumps collected since BeginLoop. For a switch the continue list stays empty,
  // since 'continue' does not pick a switch.
  void EndLoop(size_t continueTarget, size_t breakTarget) {
    LoopCtx c = std::move(fs_->loops.back());
    fs_->loops.pop_back();
    for (size_t j : c.breaks) PatchTo(j, breakTarget);
    for (size_t j : c.continues) PatchTo(j, continueTarget);
  }

  // Loops test their condition at the bottom: the condition's code is cut
  // out where it was parsed and put back behind the body.
  struct CodePiece {
    std::vector<uint32_t> code;
    std::vector<int32_t> lines;
  };
  // Moves the code from a position to the end out of the function. This works because jumps within
  // the piece are relative and move with it. The caller sets curStack back, since the piece's
  // effect now happens elsewhere.
  CodePiece Cut(size_t from) {
    auto& code = fs_->proto->code;
    auto& lines = fs_->proto->lines;
    CodePiece p;
    p.code.assign(code.begin() + static_cast<std::ptrdiff_t>(from), code.end());
    p.lines.assign(lines.begin() + static_cast<std::ptrdiff_t>(from), lines.end());
    Truncate(from);
    fs_->lastCompare = fs_->lastStore = fs_->lastIncrement = fs_->lastArith = fs_->lastArithField = SIZE_MAX;
    return p;
  }
  // Leaves curStack unchanged. The piece's peak was counted when it was parsed at the same level,
  // and the value a condition pushes is taken by the test that follows.
  void Paste(const CodePiece& p) {
    if (Pc() + p.code.size() > 4000000) Fail("function too large");
    fs_->proto->code.insert(fs_->proto->code.end(), p.code.begin(), p.code.end());
    fs_->proto->lines.insert(fs_->proto->lines.end(), p.lines.begin(), p.lines.end());
    fs_->lastTarget = Pc();  // nothing merges with the pasted code
  }
  // Whether a condition's code ends in a CMP2 whose value only the loop test reads.
  bool EndsInCompare(size_t end) const { return end >= 2 && fs_->lastCompare == end - 2 && fs_->lastTarget != end; }
  // After the pasted condition (ending in a CMP2 when cmp): jump back to
  // body while it holds.
  void EmitLoopTest(bool cmp, size_t body) {
    auto& code = fs_->proto->code;
    if (cmp) {
      // The kind word carries the offset, counted from the word after it. With body at 21 and this
      // word at 31 it is 21 - 31 - 1 = -11, and 32 - 11 is 21.
      size_t w = Pc() - 1;
      code[w - 1] = MakeInstr(OP_JCMP2, InstrArg(code[w - 1]));
      code[w] = MakeInstr(static_cast<Op>((code[w] & 0x7F) | kCmpJumpIfTrue),
                          static_cast<int32_t>(body) - static_cast<int32_t>(w) - 1);
    } else {
      Emit(OP_JNZ, static_cast<int32_t>(body) - static_cast<int32_t>(Pc()) - 1, 0);
    }
  }
  // The code order is a jump to the condition, the body, the condition, and the test jumping back
  // to the body. A pass then costs one jump, and the first jump makes sure the condition is
  // checked before the body runs.
  void WhileStatement() {
    Next();
    SQInteger level = fs_->curStack;
    size_t condStart = Pc();
    Condition();
    // Asked before Cut, which clears lastCompare.
    bool cmp = EndsInCompare(Pc());
    CodePiece cond = Cut(condStart);
    fs_->curStack = level;
    size_t jcond = Emit(OP_JMP, 0, 0);
    size_t body = Pc();
    BeginLoop(false);
    ScopedStatement();
    size_t condPc = Pc();
    PatchTo(jcond, condPc);
    Paste(cond);
    EmitLoopTest(cmp, body);
    EndLoop(condPc, Pc());
  }
  void DoWhileStatement() {
    Next();
    size_t start = Pc();
    BeginLoop(false);
    ScopedStatement();
    Expect(TK_WHILE);
    // 'continue' goes here, to the condition. The body's scope is already closed, so the condition
    // cannot see locals declared in it.
    size_t cond = Pc();
    Condition();
    if (EndsInCompare(Pc())) {
      EmitLoopTest(true, start);
      // The condition was not cut out, so its value is still counted, and EmitLoopTest does not
      // count the pop for a merged comparison.
      Adjust(-1);
    } else {
      size_t j = Emit(OP_JNZ, 0, -1);
      PatchTo(j, start);
    }
    EndLoop(cond, Pc());
  }
  void ForStatement() {
    Next();
    // This scope holds the loop variable. It closes behind the loop, so all passes share one slot.
    Scope s = OpenScope();
    Expect('(');
    if (tok_ == TK_LOCAL) {
      Next();
      LocalDeclarations();
    } else if (tok_ != ';') {
      CommaExpr();
      EmitDiscard();
    }
    Expect(';');
    SQInteger level = fs_->curStack;
    size_t condStart = Pc();
    bool hasCond = tok_ != ';';
    if (hasCond) CommaExpr();
    bool cmp = hasCond && EndsInCompare(Pc());
    // The source gives condition, step, body, but the code needs body, step, condition. Both
    // pieces are cut out here and pasted behind the body. With no condition the piece is empty and
    // the loop ends with a plain jump back.
    CodePiece cond = Cut(condStart);
    fs_->curStack = level;
    Expect(';');
    size_t incrStart = Pc();
    if (tok_ != ')') {
      CommaExpr();
      EmitDiscard();
    }
    CodePiece incr = Cut(incrStart);
    fs_->curStack = level;
    Expect(')');
    size_t jcond = hasCond ? Emit(OP_JMP, 0, 0) : SIZE_MAX;
    size_t body = Pc();
    BeginLoop(false);
    ScopedStatement();
    size_t incrPc = Pc();
    Paste(incr);
    if (hasCond) {
      // Targets the condition, not the step before it, so the first pass does not run the step.
      PatchTo(jcond, Pc());
      Paste(cond);
      EmitLoopTest(cmp, body);
      // A step that increments a local, then the compare-and-jump: one
      // instruction does both (the JCMP2 stays for the jump from the top).
      auto& code = fs_->proto->code;
      // Holds for 'for (local i = 0; i < 10; ++i)'. Both pieces are exactly two words, and bit 4
      // says the step leaves no value, so nothing stands between the increment and the comparison.
      if (cmp && cond.code.size() == 2 && incr.code.size() == 2 && InstrOp(code[incrPc]) == OP_INCLOCAL &&
          (code[incrPc + 1] & 4) != 0)
        code[incrPc] = MakeInstr(OP_INCJCMP, InstrArg(code[incrPc]));
    } else {
      EmitJumpBack(body);
    }
    EndLoop(incrPc, Pc());
    CloseScope(s);
  }
  void ForeachStatement() {
    Next();
    Expect('(');
    std::string keyName, valName = ExpectIdentifier();
    if (tok_ == ',') {
      Next();
      keyName = valName;
      valName = ExpectIdentifier();
    }
    Expect(TK_IN);
    Scope s = OpenScope();
    CommaExpr();
    Expect(')');
    // FOREACH is given this one slot, so container, iterator, key and value must be pushed next to
    // each other in this order. When the script names no key, a hidden one keeps the layout.
    SQInteger base = fs_->curStack - 1;
    DeclareLocal("@container");
    Emit(OP_LOADNULL, 0, 1);
    DeclareLocal("@iterator");
    Emit(OP_LOADNULL, 0, 1);
    DeclareLocal(keyName.empty() ? "@key" : keyName);
    Emit(OP_LOADNULL, 0, 1);
    DeclareLocal(valName);
    size_t loop = Emit(OP_FOREACH, static_cast<int32_t>(base), 0);
    // Room for the exit offset, filled in once the end is known: with loop at 12 and end at 20 it
    // is 20 - 12 - 2 = 6, counted from 14.
    EmitWord(0);
    BeginLoop(false);
    ScopedStatement();
    EmitJumpBack(loop);
    size_t end = Pc();
    // the jump offset in the second word is relative to the word itself
    fs_->proto->code[loop + 1] = static_cast<uint32_t>(static_cast<int32_t>(end) - static_cast<int32_t>(loop) - 2);
    // 'continue' returns to FOREACH itself, which moves on to the next element.
    EndLoop(loop, end);
    CloseScope(s);
  }
  // Tests and bodies alternate in the code. pendingTest is the failed comparison, which goes to
  // the next test or the default; pendingFall is the jump at the end of a body, which skips the
  // next test and falls into the next body. For 'case 1: A case 2: B' the order is test 1, A, jump
  // to B, test 2, B.
  void SwitchStatement() {
    Next();
    Scope s = OpenScope();
    Condition();
    SQInteger slot = fs_->curStack - 1;
    DeclareLocal("@switch");
    Expect('{');
    BeginLoop(true);
    size_t pendingTest = SIZE_MAX;
    size_t pendingFall = SIZE_MAX;
    bool sawDefault = false;
    while (tok_ != '}') {
      if (tok_ == TK_CASE) {
        // A default has to come last, because no test is left pending after it.
        if (sawDefault) Fail("expected '}'");
        Next();
        if (pendingTest != SIZE_MAX) PatchHere(pendingTest);
        Emit(OP_LOADLOCAL, static_cast<int32_t>(slot), 1);
        CommaExpr();
        Expect(':');
        Emit(OP_EQ, 0, -1);
        pendingTest = EmitJump(OP_JZ, -1);
      } else if (tok_ == TK_DEFAULT) {
        Next();
        Expect(':');
        if (pendingTest != SIZE_MAX) PatchHere(pendingTest);
        pendingTest = SIZE_MAX;
        sawDefault = true;
      } else {
        Fail("expected 'case' or 'default'");
      }
      if (pendingFall != SIZE_MAX) PatchHere(pendingFall);
      // Each body pops its own locals, so falling through and a matching test reach the next body
      // at the same stack level.
      Scope cs = OpenScope();
      while (tok_ != TK_CASE && tok_ != TK_DEFAULT && tok_ != '}') {
        if (tok_ == TK_EOF) Fail("expected '}'");
        Statement();
      }
      CloseScope(cs);
      pendingFall = EmitJump(OP_JMP, 0);
    }
    Next();
    // With no default, a value that matched nothing continues behind the switch.
    if (pendingTest != SIZE_MAX) PatchHere(pendingTest);
    if (pendingFall != SIZE_MAX) PatchHere(pendingFall);
    size_t end = Pc();
    EndLoop(end, end);
    CloseScope(s);
  }
  void TryStatement() {
    Next();
    // The argument becomes the offset of the catch part. While trapDepth is raised, returns are
    // not turned into tail calls, and a break or continue leaving the block removes the trap.
    size_t trap = EmitJump(OP_PUSHTRAP, 0);
    fs_->trapDepth++;
    ScopedStatement();
    // Lowered before the catch part is compiled, as that part runs with this trap already gone.
    fs_->trapDepth--;
    Emit(OP_POPTRAP, 1, 0);
    size_t jend = EmitJump(OP_JMP, 0);
    PatchHere(trap);
    Expect(TK_CATCH);
    Expect('(');
    std::string id = ExpectIdentifier();
    Expect(')');
    Scope s = OpenScope();
    Adjust(1);  // the error value pushed by the VM
    DeclareLocal(id);
    Statement();
    CloseScope(s);
    PatchHere(jend);
  }
  void FunctionStatement() {
    Next();
    std::string id = ExpectIdentifier();
    Emit(OP_LOADTHIS, 0, 1);
    Emit(OP_LOADK, StrConst(id), 1);
    // 'function A::B::f()' reads this.A, then B in it, and creates the slot f there. After each
    // GET the stack again holds one object, ready for the next key.
    while (tok_ == TK_DOUBLE_COLON) {
      Next();
      Emit(OP_GET, 0, -1);
      id = ExpectIdentifier();
      Emit(OP_LOADK, StrConst(id), 1);
    }
    FunctionBody(id);
    Emit(OP_NEWSLOT, 0, -2);
    EmitPopN(1);
  }
  void ClassStatement() {
    Next();
    std::string id = ExpectIdentifier();
    // The class is created as a slot of this, where a local of the same name would hide it.
    if (FindLocal(fs_, id) >= 0) Fail("cannot create a class in a local with the syntax(class <local>)");
    Emit(OP_LOADTHIS, 0, 1);
    Emit(OP_LOADK, StrConst(id), 1);
    while (tok_ == '.') {
      Next();
      Emit(OP_GET, 0, -1);
      Emit(OP_LOADK, StrConst(ExpectIdentifier()), 1);
    }
    ClassBody();
    Emit(OP_NEWSLOT, 0, -2);
    EmitPopN(1);
  }
  // Reads the value of a const or enum member: a string, or a number with an optional minus.
  // Nothing is emitted, since the value goes into the constant table.
  Value Scalar() {
    Value v;
    bool neg = false;
    if (tok_ == '-') {
      neg = true;
      Next();
    }
    switch (tok_) {
      // Negated as unsigned, because negating the lowest integer directly would overflow; unsigned
      // arithmetic wraps back to the same value.
      case TK_INTEGER: v = Value(neg ? static_cast<SQInteger>(0u - static_cast<uint32_t>(lex_.IntValue())) : lex_.IntValue()); break;
      case TK_FLOAT: v = Value(neg ? -lex_.FloatValue() : lex_.FloatValue()); break;
      case TK_STRING_LITERAL:
        if (neg) Fail("scalar expected : integer,float");
        v = NewString(ss_, lex_.Text());
        break;
      default: Fail("scalar expected : integer,float or string");
    }
    Next();
    return v;
  }
  Table* ConstTable() {
    if (ss_->consts.type != OT_TABLE) Fail("the const table is not a table");
    return ss_->consts.Tab();
  }
  void ConstStatement() {
    Next();
    std::string id = ExpectIdentifier();
    Expect('=');
    Value v = Scalar();
    // Takes effect as the statement is parsed, whatever the control flow around it. A const inside
    // an untaken 'if' is still defined for the code below.
    ConstTable()->Set(NewString(ss_, id), v);
    EndStatement();
  }
  void EnumStatement() {
    Next();
    std::string id = ExpectIdentifier();
    Expect('{');
    auto* t = NewObj<Table>(ss_);
    Value tv(t);
    SQInteger next = 0;
    while (tok_ != '}') {
      std::string m = ExpectIdentifier();
      Value v;
      if (tok_ == '=') {
        Next();
        v = Scalar();
      } else {
        // The counter moves for members without a value alone, so 'A, B = 10, C' gives 0, 10 and
        // 1.
        v = Value(next++);
      }
      t->Set(NewString(ss_, m), v);
      if (tok_ == ',') Next();
      else if (tok_ != '}') Fail("expected '}'");
    }
    Next();
    // Stored once the whole body is read, so a name lookup does not see a half-filled enum.
    ConstTable()->Set(NewString(ss_, id), tv);
  }

  SharedState* ss_;
  Lexer lex_;
  Value source_;
  FuncState* fs_ = nullptr;
  int tok_ = 0;
  SQInteger lastTokenLen_ = 0;
  SQInteger prevLine_ = 1;
  // Starts at -1, a line no source has, so the first statement does produce an event.
  SQInteger lastLineEvent_ = -1;
  int depth_ = 0;
};

}  // namespace

// Uses a new Compiler for each source. Returns true with the main closure in out, or false with
// the message and position filled in.
bool Compile(SQVM* v, const char* src, size_t size, const char* sourceName, Value* out, std::string* err,
             SQInteger* line, SQInteger* column) {
  Compiler c(v, src, size, sourceName);
  return c.Run(out, err, line, column);
}

}  // namespace sqimpl
