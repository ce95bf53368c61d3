// The recording statistics object.
#include "fakes/fake_thornby.h"

namespace dpfakes {

// Records statistics calls under one mutex, with active deciding whether they count. It starts out
// true, so a test may record without calling InitStatistics; after EndStatistics, StartRavelin and
// StartPrintOutputStatistics answer 0 and record nothing until the next InitStatistics.
int FakeThornby::InitStatistics(__PRINT_TASK_INFO*, int, std::uint16_t) {
  std::lock_guard lock(mutex_);
  ++init_;
  active = true;
  return 1;
}

int FakeThornby::StartRavelin(std::uint8_t* data, int length, int channel) {
  std::lock_guard lock(mutex_);
  if (!active) return 0;
  RavelinCall call{channel, length, {}};
  // The bytes are copied because the caller may reuse its buffer; with null data the call is still
  // recorded, with its length but no bytes.
  if (data != nullptr && length > 0) call.data.assign(data, data + length);
  ravelin_.push_back(std::move(call));
  return 1;
}

int FakeThornby::StartPrintOutputStatistics(int passCount) {
  std::lock_guard lock(mutex_);
  if (!active) return 0;
  lastPassCount_ = passCount;
  return 1;
}

int FakeThornby::EndStatistics(int) {
  std::lock_guard lock(mutex_);
  // Counted even when nothing is open, so a second end shows in EndCalls although it answers 0.
  ++end_;
  const bool wasActive = active;
  active = false;
  return wasActive ? 1 : 0;
}

int FakeThornby::DisplayStatistics() { return 1; }

std::vector<FakeThornby::RavelinCall> FakeThornby::RavelinCalls() const {
  std::lock_guard lock(mutex_);
  return ravelin_;
}
int FakeThornby::InitCalls() const {
  std::lock_guard lock(mutex_);
  return init_;
}
int FakeThornby::EndCalls() const {
  std::lock_guard lock(mutex_);
  return end_;
}
int FakeThornby::LastPassCount() const {
  std::lock_guard lock(mutex_);
  return lastPassCount_;
}

}  // namespace dpfakes
