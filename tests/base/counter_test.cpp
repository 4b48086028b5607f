/*
 * Checks the four counters that lead from a start value to an end value in a given number of
 * steps, each along its own curve. Make hides the concrete class behind ICounter, so one table of
 * expected values, walked forward with Next and back with Prev, serves every kind. The single
 * tests then cover a step count of 0, large step counts, positions out of range and a second Set.
 */
#include "base/counter.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace VeskGameSDK4th::Base;

namespace {

enum class Kind { Linear, Quadratic, Log, Sin };

std::unique_ptr<ICounter> Make(Kind kind) {
  switch (kind) {
    case Kind::Linear: return std::make_unique<CLinearCounter>();
    case Kind::Quadratic: return std::make_unique<CQuadraticCounter>();
    case Kind::Log: return std::make_unique<CLogCounter>();
    case Kind::Sin: return std::make_unique<CSinCounter>();
  }
  // Reached only by a value outside the enumeration, as each of the four kinds returns above.
  return nullptr;
}

// Values at every position, walking with Next from the start.
std::vector<int> Walk(ICounter& c) {
  // Taken before the first Next(), so 3 steps give 4 values.
  std::vector<int> values{c.GetValue()};
  while (!c.IsEnd()) {
    c.Next();
    values.push_back(c.GetValue());
  }
  return values;
}

struct CurveCase {
  const char* name;
  Kind kind;
  int start, end, steps;
  std::vector<int> values;
};

class CounterCurve : public testing::TestWithParam<CurveCase> {};

TEST_P(CounterCurve, GivesExactValuesAtEveryPosition) {
  const CurveCase& c = GetParam();
  auto counter = Make(c.kind);
  counter->Set(c.start, c.end, c.steps);
  EXPECT_EQ(Walk(*counter), c.values);
  // Walking back gives the same values in reverse.
  std::vector<int> back{counter->GetValue()};
  while (!counter->IsStart()) {
    counter->Prev();
    back.push_back(counter->GetValue());
  }
  EXPECT_EQ(std::vector<int>(back.rbegin(), back.rend()), c.values);
}

// With x = position / steps, Linear follows x, Quadratic x * x, Log ln(1 + position) / ln(1 +
// steps), and Sin the sine of x quarter turns. A negative step count mirrors a curve to 1 - f(1 -
// x), which leaves Linear as it is. Position 1 of 4 from 0 to 100 gives 6.25, so 6, for Quadratic
// and 100 * (1 - 0.5625) = 43.75, so 43, when mirrored. LinearDown cuts the distance walked
// instead: 33.3 becomes 33, which leaves 67.
INSTANTIATE_TEST_SUITE_P(
    AllKinds, CounterCurve,
    testing::Values(
        CurveCase{"LinearUp", Kind::Linear, 0, 100, 3, {0, 33, 66, 100}},
        CurveCase{"LinearIgnoresSign", Kind::Linear, 0, 100, -3, {0, 33, 66, 100}},
        CurveCase{"LinearDown", Kind::Linear, 100, 0, 3, {100, 67, 34, 0}},
        CurveCase{"QuadraticUp", Kind::Quadratic, 0, 100, 4, {0, 6, 25, 56, 100}},
        CurveCase{"QuadraticReversed", Kind::Quadratic, 0, 100, -4, {0, 43, 75, 93, 100}},
        CurveCase{"QuadraticDown", Kind::Quadratic, 100, 0, 4, {100, 93, 75, 43, 0}},
        CurveCase{"LogUp", Kind::Log, 0, 100, 4, {0, 43, 68, 86, 100}},
        CurveCase{"LogReversed", Kind::Log, 0, 100, -4, {0, 13, 31, 56, 100}},
        CurveCase{"LogTen", Kind::Log, 0, 1000, 10, {0, 289, 458, 578, 671, 747, 811, 867, 916, 960, 1000}},
        CurveCase{"SinUp", Kind::Sin, 0, 100, 4, {0, 38, 70, 92, 100}},
        CurveCase{"SinReversed", Kind::Sin, 0, 100, -4, {0, 7, 29, 61, 100}},
        // Ranges whose 32-bit products would wrap still follow the curve.
        CurveCase{"LinearWideRange", Kind::Linear, -2000000000, 2000000000, 4,
                  {-2000000000, -1000000000, 0, 1000000000, 2000000000}}),
    [](const testing::TestParamInfo<CurveCase>& info) { return std::string(info.param.name); });

TEST(Counter, ZeroStepsMeansOneStepOnEveryKind) {
  for (Kind kind : {Kind::Linear, Kind::Quadratic, Kind::Log, Kind::Sin}) {
    auto c = Make(kind);
    c->Set(0, 100, 0);
    // A count of 0 is raised to 1, so one Next() leads straight to the end value.
    EXPECT_EQ(c->GetSteps(), 1);
    EXPECT_EQ(c->GetValue(), 0);
    c->Next();
    EXPECT_EQ(c->GetValue(), 100);
    EXPECT_TRUE(c->IsEnd());
  }
}

TEST(Counter, CurvesHoldForStepCountsWhoseSquareExceeds32Bits) {
  CQuadraticCounter quadratic;
  quadratic.Set(0, 100, 100000);
  // 100000 squared is 10,000,000,000, beyond 32 bits. Halfway the curve stands at a quarter, so
  // 25, and mirrored at three quarters, so 75.
  quadratic.SetPosition(50000);
  EXPECT_EQ(quadratic.GetValue(), 25);
  quadratic.Set(0, 100, -100000);
  quadratic.SetPosition(50000);
  EXPECT_EQ(quadratic.GetValue(), 75);
}

TEST(Counter, StopsAtBothEndsAndClampsPositions) {
  CQuadraticCounter c;
  c.Set(0, 100, 4);
  c.Prev();
  EXPECT_EQ(c.GetPosition(), 0);
  c.SetPosition(-2);  // the magnitude is taken
  EXPECT_EQ(c.GetPosition(), 2);
  // 2 of 4 steps: 100 * 4 / 16 = 25.
  EXPECT_EQ(c.GetValue(), 25);
  // Positions beyond the last step are held at the step count, here 4.
  c.SetPosition(99);
  EXPECT_EQ(c.GetPosition(), 4);
  EXPECT_EQ(c.GetValue(), 100);
  c.Next();
  EXPECT_EQ(c.GetPosition(), 4);
  EXPECT_EQ(c.GetValue(), 100);
}

TEST(Counter, SecondSetRestartsWithTheNewRange) {
  CSinCounter c;
  c.Set(0, 100, 4);
  c.Next();
  c.Next();
  // Called at position 2 of the old range, which must not carry over. The minus sign picks the
  // mirrored curve, while GetSteps() gives the plain count 2.
  c.Set(10, 20, -2);
  EXPECT_EQ(c.GetPosition(), 0);
  EXPECT_EQ(c.GetValue(), 10);
  EXPECT_EQ(c.GetStart(), 10);
  EXPECT_EQ(c.GetEnd(), 20);
  EXPECT_EQ(c.GetSteps(), 2);
  c.Next();
  // 10 + 10 * (1 - sin 45°) is about 12.93, cut to 12.
  EXPECT_EQ(c.GetValue(), 12);  // reversed quarter sine: slow start
}

}  // namespace
