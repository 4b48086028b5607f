// The compiler's superinstructions are in the usual build and in none of the
// build without them (tests_squirrel_plain), whose conformance run would
// otherwise test nothing new.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "squirrel/opcodes.h"
#include "squirrel/squirrel.h"
#include "squirrel/vm.h"

namespace {

using namespace sqimpl;

void CollectOps(const FuncProto* p, std::set<Op>* ops) {
  for (size_t i = 0; i < p->code.size(); i += HasSecondWord(InstrOp(p->code[i])) ? 2 : 1)
    ops->insert(InstrOp(p->code[i]));
  for (const Value& child : p->children) CollectOps(child.Proto(), ops);
}

bool IsSuperinstruction(Op op) {
  switch (op) {
    case OP_ADDI: case OP_SUBI: case OP_JNLT: case OP_JNLE: case OP_JNGT: case OP_JNGE: case OP_JNEQ:
    case OP_JNNE: case OP_ADD2: case OP_SUB2: case OP_MUL2: case OP_BAND2: case OP_CMP2: case OP_JCMP2:
    case OP_GET2: case OP_MOVELOCAL: case OP_ARITHLOCAL: case OP_PREPNAME: case OP_ARITHFIELD:
    case OP_RETURNLOCAL: case OP_INCJCMP: case OP_JCMPLK: case OP_ADDLK: case OP_SUBLK: case OP_GETLL:
      return true;
    default: return false;
  }
}

// The superinstruction kinds the compiler emits for code each of them is made from.
std::set<Op> SuperinstructionsEmitted() {
  const std::string src = R"(
    function id(x) { return x; }
    local a = 1, b = a + 2, c = a - 1, t = {x = 1}, k = "x";
    b = a * b;
    c = a & b;
    if (a < b) c = 3;
    if (a == b) c = t[k];
    c += 2;
    t.x += c;
    for (local i = 0; i < 3; i++) c = t.x;
    while (a != b) a = a + 1;
    c = id(b);
  )";
  std::set<Op> supers;
  HSQUIRRELVM v = sq_open(1024);
  if (SQ_SUCCEEDED(sq_compilebuffer(v, src.data(), static_cast<SQInteger>(src.size()), "forms.nut", SQTrue))) {
    std::set<Op> ops;
    CollectOps(v->stack[static_cast<size_t>(v->top - 1)].Clo()->P(), &ops);
    for (Op op : ops)
      if (IsSuperinstruction(op)) supers.insert(op);
  } else {
    ADD_FAILURE() << "forms.nut does not compile";
  }
  sq_close(v);
  return supers;
}

// The two programs name their test apart, as they share one list of tests.
#ifdef VESK_SQ_NO_SUPERINSTRUCTIONS
TEST(SquirrelPlainInstructions, CompilerEmitsNoSuperinstruction) {
  std::set<Op> supers = SuperinstructionsEmitted();
  EXPECT_TRUE(supers.empty()) << supers.size() << " kinds, the first " << int(*supers.begin());
}
#else
TEST(SquirrelInstructionForms, CompilerMergesCommonRuns) { EXPECT_GE(SuperinstructionsEmitted().size(), 10u); }
#endif

}  // namespace
