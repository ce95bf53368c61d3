// The state of a read thread over a job, shared by the read thread, the test data thread (which reads
// its passes with the same steps) and the bidirectional test data thread (its one pass).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "drive/corvane_poc.h"
#include "drive/job/job_thread_rules.h"

struct CCorvanePoc::ReadThread : PassShape {
  bool offNozzle = false;
  std::uint32_t code = 0;
  int parts = 1;
  // The line model: per part the next line to read and the blank lead-in still to pass.
  std::uint32_t leadIn = 0, readLine = 0;
  std::int64_t partLeadIn[4] = {};
  std::uint32_t partReadLine[4] = {};
  int interpolation = 0;
  int yLine[4] = {}, phase[4] = {};
  int blank[4] = {};
  // Buffers: the line scratch, the channel pointers, the Y offsets, the pass being read.
  std::vector<std::uint8_t> line;
  std::vector<std::uint8_t*> pos, start;
  std::vector<std::uint32_t> offsets;
  std::unique_ptr<std::uint8_t[]> pass;
  std::int64_t largestOffset = 0;
  corvane::job::LayerValues layers;
  bool received = false, shortFileLogged = false;
  // Failed reads: of the pass in a row, or (the test data thread) over the whole job.
  int failures = 0;
  bool failuresOverJob = false;
  int layerRun = 0;
  bool processed = true;
  // Bytes from the pass's start the last read wrote whole; the rest of the pass was cleared.
  std::uint64_t passFilled = 0;
  bool backPrint = false;  // this layer run is read bottom-up
  // The off-nozzle twin processes the pass here: scratch, slot rows, colour bar output, widening.
  std::vector<std::uint8_t> scratch, slotData, barOut;
  std::vector<std::uint8_t*> slots;
  std::uint8_t* bitBuffer = nullptr;
};
