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
  X(JNLT) X(JNLE) X(JNGT) X(JNGE) X(JNEQ) X(JNNE)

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

}  // namespace sqimpl
