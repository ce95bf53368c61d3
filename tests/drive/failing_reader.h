// FailingReader: a print file served from memory (dpfakes::FakeGarnock) whose row reads fail on
// demand, for the suites of the threads that retry a failed pass read. failReads rows fail, one after
// another, or with failEvery set one row in every failEvery rows read, so a job's failures can fall in
// passes of their own.
#pragma once

#include <atomic>

#include "fakes/fake_garnock.h"

namespace corvanetest {

class FailingReader : public dpfakes::FakeGarnock {
 public:
  std::atomic<int> failReads{0};  // counted down by every failed row
  std::atomic<int> failEvery{0};
  int ReadColorRow(int line, void* dst, int colour) override {
    const int row = ++rows_;
    const int every = failEvery.load();
    if (failReads.load() > 0 && (every <= 0 || row % every == 0)) {
      failReads.fetch_sub(1);
      return 0;
    }
    return FakeGarnock::ReadColorRow(line, dst, colour);
  }
  int RowsRead() const { return rows_.load(); }

 private:
  std::atomic<int> rows_{0};
};

}  // namespace corvanetest
