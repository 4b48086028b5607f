// Counters: an integer that moves from a start value to an end value over a
// number of steps along a curve. Animations advance one step per frame or tick
// and read the value. The sign of the step count picks which end of the curve
// is steep (linear ignores it).
#pragma once

#include <cstdint>

namespace VeskGameSDK4th::Base {

class ICounter {
 public:
  virtual void Set(int start, int end, int steps) = 0;
  virtual int GetValue() const = 0;
  virtual void Next() = 0;
  virtual void Prev() = 0;
  virtual void SetPosition(int position) = 0;
  virtual int GetPosition() const = 0;
  virtual bool IsStart() const = 0;
  virtual bool IsEnd() const = 0;
  virtual int GetStart() const = 0;
  virtual int GetEnd() const = 0;
  virtual int GetSteps() const = 0;
  virtual ~ICounter() = default;
};

// Both ends are always exact: the curve (Calc) is only asked strictly between them.
class CCounterBase : public ICounter {
 public:
  void Set(int start, int end, int steps) override;
  int GetValue() const override { return m_Value; }
  void Next() override;
  void Prev() override;
  void SetPosition(int position) override;
  int GetPosition() const override { return m_Position; }
  bool IsStart() const override { return m_Position == 0; }
  bool IsEnd() const override { return m_Position == m_Steps; }
  int GetStart() const override { return m_Start; }
  int GetEnd() const override { return m_End; }
  int GetSteps() const override { return m_Steps; }
  ~CCounterBase() override = default;

 protected:
  virtual int Calc(int position) const;
  void Recompute();

  std::int32_t m_Start = 0;
  std::int32_t m_End = 0;
  std::int32_t m_Position = 0;
  std::int32_t m_Steps = 0;
  std::int32_t m_Value = 0;
};

class CLinearCounter : public CCounterBase {
 public:
  void Set(int start, int end, int steps) override;

 protected:
  int Calc(int position) const override;
};

// Positive steps start slowly and end fast; negative steps the other way round.
class CQuadraticCounter : public CCounterBase {
 public:
  void Set(int start, int end, int steps) override;

 protected:
  int Calc(int position) const override;

 private:
  double m_Coefficient = 0.0;
  std::int32_t m_Base = 0;
  bool m_Reversed = false;
};

// Positive steps start fast and end slowly; negative steps the other way round.
class CLogCounter : public CCounterBase {
 public:
  void Set(int start, int end, int steps) override;

 protected:
  int Calc(int position) const override;

 private:
  double m_Coefficient = 0.0;
  std::int32_t m_Base = 0;
  bool m_Reversed = false;
};

// A quarter sine: positive steps start fast and end slowly; negative the other way.
class CSinCounter : public CCounterBase {
 public:
  void Set(int start, int end, int steps) override;

 protected:
  int Calc(int position) const override;

 private:
  bool m_Reversed = false;
};

}  // namespace VeskGameSDK4th::Base
