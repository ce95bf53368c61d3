// The transport as the system has it: Kestrin.so loaded by name from a test program folder, over the
// USB 3.0 plug-in, into one simulated board alone on the bus.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "board/kestrin_interface.h"
#include "outside/boardsim/board.h"
#include "outside/boardsim/selector.h"
#include "outside/cyapi/backend.h"
#include "platform/dynamic_library.h"
#include "support/temp_program_folder.h"

namespace modeltest {

class SimStack {
 public:
  explicit SimStack(std::shared_ptr<boardsim::Board> board)
      : board_(std::move(board)),
        front_(std::make_shared<boardsim::UsbFront>(board_, boardsim::UsbVariant::kUsb3)) {
    boardsim::Attach(front_);
    const auto library = platform::Library::Load("Kestrin.dll");
    if (!library) {
      ADD_FAILURE() << platform::LoadError();
      return;
    }
    const auto create = library->Function<PFN_CreateObject_KESTRININFACEVIRTUAL>(kKestrinFactoryName);
    CKestrinInfaceVirtual* object = nullptr;
    if (create == nullptr || create(&object) == 0 || object == nullptr) {
      ADD_FAILURE() << "Kestrin.so made no transport";
      return;
    }
    transport_.reset(object);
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
