// The bytecode: one 32-bit word per instruction, the opcode in the low byte and
// a signed 24-bit argument above it. A few instructions take a second word.
#pragma once

#include <cstdint>

namespace sqimpl {

// Every opcode, written once. X(NAME) is expanded into the enumerator OP_NAME
// (below) and into the dispatch-table entry &&L_OP_NAME (vm.cpp), in this
// order, so the two cannot drift apart.
#define VESK_SQ_OPCODES(X)                                                                      \
  X(LOADNULL) X(LOADTRUE) X(LOADFALSE) X(LOADINT) X(LOADK) X(LOADTHIS) X(LOADROOT)             \
  X(LOADLOCAL) X(STORELOCAL) X(LOADOUTER) X(POP) X(POPN) X(DUP) X(DUP2)                        \
  X(GET) X(SET) X(NEWSLOT) X(DELETE) X(GETNAME) X(SETNAME)                                     \
  X(ADD) X(SUB) X(MUL) X(DIV) X(MOD) X(BAND) X(BOR) X(BXOR) X(SHL) X(SHR) X(USHR)              \
  X(EQ) X(NE) X(LT) X(LE) X(GT) X(GE) X(NOT) X(NEG) X(BNOT) X(TYPEOF) X(IN) X(INSTANCEOF)      \
  X(CLONE) X(RESUME) X(PARENT) X(DELEGATE)                                                     \
  X(JMP) X(JZ) X(JNZ) X(JZKEEP) X(JNZKEEP)                                                     \
  X(CALL) X(TAILCALL) X(PREPCALL) X(RETURN) X(RETURNNULL)                                      \
  X(NEWTABLE) X(NEWARRAY) X(APPEND) X(TABLESLOT) X(CLOSURE) X(NEWCLASS) X(NEWMEMBER)           \
  X(INCLOCAL) X(INCFIELD) X(INCNAME)                                                           \
  X(FOREACH) X(PUSHTRAP) X(POPTRAP) X(THROW) X(YIELD) X(VARGC) X(VARGV)                        \
  X(ADDI) X(SUBI)                                                                              \
  /* a debug hook line event (only in code compiled with debug info) */                        \
  X(LINE)                                                                                      \
  /* compare the top two, pop them, jump if false */                                          \
  X(JNLT) X(JNLE) X(JNGT) X(JNGE) X(JNEQ) X(JNNE)                                             \
  /* three-operand forms: both operands read in place from a local slot or a */               \
  /* constant (see Operand below), the result pushed */                                       \
  X(ADD2) X(SUB2) X(MUL2) X(BAND2)                                                             \
  /* compare two operands; the next word holds the comparison (low byte) */                   \
  X(CMP2)                                                                                      \
  /* as CMP2, then jump by the next word's argument when the comparison is false */           \
  X(JCMP2)                                                                                     \
  /* index a local with an operand */                                                          \
  X(GET2)                                                                                      \
  /* pop the top into a local */                                                               \
  X(MOVELOCAL)                                                                                 \
  /* local op= top: the argument holds the slot, the operator and kArithDiscard */            \
  X(ARITHLOCAL)                                                                                 \
  /* push the named value, then this: the callee and this of a call by name */                \
  X(PREPNAME)                                                                                   \
  /* below the top: the field's old value; sets local[operand] op= top; the */                 \
  /* next word holds the operator and kFieldDiscard */                                         \
  X(ARITHFIELD)                                                                                 \
  /* return a local */                                                                          \
  X(RETURNLOCAL)                                                                                \
  /* a for loop's step: INCLOCAL (its value discarded) fused with the JCMP2 */                 \
  /* right after it, which stays in place as the target of the loop's entry */                 \
  X(INCJCMP)                                                                                    \
  /* JCMP2, ADD2 and SUB2 of a local and an integer constant */                                \
  X(JCMPLK) X(ADDLK) X(SUBLK)                                                                  \
  /* GET2 with a local as the key */                                                           \
  X(GETLL)

// OP_LOADNULL ... OP_JNNE, then kOpCount.
enum Op : uint8_t {
#define VESK_SQ_OPCODE_ENUMERATOR(name) OP_##name,
  VESK_SQ_OPCODES(VESK_SQ_OPCODE_ENUMERATOR)
#undef VESK_SQ_OPCODE_ENUMERATOR
  kOpCount
};

inline uint32_t MakeInstr(Op op, int32_t arg) {
  return static_cast<uint32_t>(op) | (static_cast<uint32_t>(arg) << 8);
}
inline Op InstrOp(uint32_t i) { return static_cast<Op>(i & 0xFF); }
inline int32_t InstrArg(uint32_t i) { return static_cast<int32_t>(i) >> 8; }

constexpr int32_t kMaxArg = (1 << 23) - 1;

// Operands of the three-operand forms: two 12-bit fields in the argument, the
// first in the low bits. An operand is a local slot, or a constant index with
// kOperandConst set.
constexpr uint32_t kOperandConst = 0x800;
constexpr uint32_t kOperandMax = 0x7FF;
inline int32_t MakeOperands(uint32_t a, uint32_t b) { return static_cast<int32_t>(a | (b << 12)); }
inline uint32_t OperandA(uint32_t i) { return (i >> 8) & 0xFFF; }
inline uint32_t OperandB(uint32_t i) { return i >> 20; }

// ARITHLOCAL: the slot in the low 12 bits, the operator above it, and this
// flag when the result is not wanted (the top is popped).
constexpr uint32_t kArithDiscard = 1u << 20;
inline int32_t MakeArithLocal(uint32_t slot, Op op) { return static_cast<int32_t>(slot | (static_cast<uint32_t>(op) << 12)); }

// ARITHFIELD's word: the operator, and this flag when the result is not wanted.
constexpr uint32_t kFieldDiscard = 0x100;

// The comparison of CMP2 and JCMP2, in the low byte of their second word.
enum CompareKind : uint8_t { kCmpLt, kCmpLe, kCmpGt, kCmpGe, kCmpEq, kCmpNe };
// Set with the kind in JCMP2's word: jump when the comparison holds.
constexpr uint32_t kCmpJumpIfTrue = 0x80;

// Instructions followed by a second word.
inline bool HasSecondWord(Op op) {
  switch (op) {
    case OP_INCLOCAL: case OP_INCFIELD: case OP_INCNAME: case OP_FOREACH: case OP_CMP2: case OP_JCMP2:
    case OP_ARITHFIELD: case OP_INCJCMP: case OP_JCMPLK: return true;
    default: return false;
  }
}

}  // namespace sqimpl
