// The transport as the system has it: Kestrin.so loaded by name from a test program folder, over the
// USB 3.0 plug-in, into one simulated board alone on the bus.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "outside/boardsim/board.h"
#include "outside/boardsim/selector.h"
#include "outside/cyapi/backend.h"
#include "outside/kestrin/kestrin_interface.h"
#include "platform/dynamic_library.h"
#include "support/temp_program_folder.h"

namespace modeltest {

class SimStack {
 public:
  explicit SimStack(std::shared_ptr<boardsim::Board> board)
      : board_(std::move(board)),
        front_(std::make_shared<boardsim::UsbFront>(board_, boardsim::UsbVariant::kUsb3)) {
    boardsim::Attach(front_);
    auto loaded = platform::LoadObject<CKestrinInfaceVirtual>("Kestrin.dll", kKestrinFactoryName);
    if (!loaded) {
      ADD_FAILURE() << loaded.error;
      return;
    }
    transport_ = std::move(loaded.object);
    if (transport_->OpenDevice(0, 0) == 0) ADD_FAILURE() << "the simulated board did not open";
    board_->ClearRecord();
  }
  ~SimStack() {
    transport_.reset();
    boardsim::Detach(front_);
  }
  SimStack(const SimStack&) = delete;
  SimStack& operator=(const SimStack&) = delete;

  CKestrinInfaceVirtual* Transport() const { return transport_.get(); }
  const testsupport::TempProgramFolder& Folder() const { return folder_; }

 private:
  testsupport::TempProgramFolder folder_;
  cyapi::ScopedBackend only_{cyapi::SimulatedBackend()};
  std::shared_ptr<boardsim::Board> board_;
  std::shared_ptr<boardsim::UsbFront> front_;
  std::unique_ptr<CKestrinInfaceVirtual> transport_;
};

}  // namespace modeltest
