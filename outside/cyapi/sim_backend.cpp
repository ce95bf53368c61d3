// The simulated board bus as a backend: every board the selector file (or a test) plugged in is a
// device of the list. A link dies for good when its board's cable is pulled, as a real handle does.
#include <memory>

#include "outside/boardsim/selector.h"
#include "outside/cyapi/backend.h"

namespace cyapi {
namespace {

// Presents simulated boards through the same list, open and transfer steps as real ones. List()
// wraps each presented front in a candidate, and Open() makes a link that shares the front and
// remembers the board's link generation. Traffic and pipe resets check that generation first, then
// go to the front or its board model, and this function translates the front's results into the
// layer's statuses.
Status FromSim(boardsim::UsbStatus s) {
  switch (s) {
    case boardsim::UsbStatus::kOk:
      return Status::kOk;
    case boardsim::UsbStatus::kStall:
      return Status::kStall;
    case boardsim::UsbStatus::kTimeout:
      return Status::kTimeout;
    case boardsim::UsbStatus::kDisconnected:
      return Status::kDisconnected;
  }
  return Status::kIoError;
}

class SimLink final : public Link {
 public:
  SimLink(std::shared_ptr<boardsim::UsbFront> front, std::uint64_t generation)
      : front_(std::move(front)), generation_(generation) {}

  std::vector<EndpointInfo> Endpoints() const override {
    std::vector<EndpointInfo> out;
    for (const auto& e : front_->Endpoints()) {
      // The front only tells bulk from not bulk, so anything else is shown as an interrupt
      // endpoint.
      out.push_back({e.address, e.bulk ? EndpointKind::kBulk : EndpointKind::kInterrupt, e.maxPacket});
    }
    return out;
  }

  Status ControlTransfer(const SetupPacket& setup, std::uint8_t* data, std::size_t& length,
                         std::uint32_t) override {
    if (!Alive()) return length = 0, Status::kDisconnected;
    return FromSim(front_->Control(setup.requestType, setup.request, setup.value, setup.index, data, length));
  }

  Status BulkTransfer(std::uint8_t address, std::uint8_t* data, std::size_t& length, std::uint32_t) override {
    if (!Alive()) return length = 0, Status::kDisconnected;
    return FromSim(front_->Bulk(address, data, length));
  }

  Status ResetPipe(std::uint8_t address) override {
    if (!Alive()) return Status::kDisconnected;
    // Nothing is cleared here; the board only records the address, including 0 for the control
    // pipe.
    front_->Model().RecordPipeReset(address);
    return Status::kOk;
  }

 private:
  // Checking that the cable is in is not enough, since it may have been pulled and put back. A
  // link opened at generation 3 stays dead once a pull has moved the count to 4, even with the
  // cable in again, and the device must be reopened.
  bool Alive() const { return front_->Model().LinkUp() && front_->Model().LinkGeneration() == generation_; }

  std::shared_ptr<boardsim::UsbFront> front_;
  std::uint64_t generation_;  // the cable pulls seen when opened
};

class SimCandidate final : public Candidate {
 public:
  explicit SimCandidate(std::shared_ptr<boardsim::UsbFront> front) : front_(std::move(front)) {}
  std::string Name() const override { return front_->ProductName(); }
  std::unique_ptr<Link> Open() override {
    // A board can be listed while its cable is out, so a candidate may still fail to open.
    if (!front_->Model().LinkUp()) return nullptr;
    return std::make_unique<SimLink>(front_, front_->Model().LinkGeneration());
  }

 private:
  std::shared_ptr<boardsim::UsbFront> front_;
};

class SimBackend final : public Backend {
 public:
  std::vector<std::unique_ptr<Candidate>> List() override {
    std::vector<std::unique_ptr<Candidate>> out;
    // The candidate shares ownership of the front, as does a link opened from it, so both outlast
    // this list.
    for (auto& front : boardsim::PresentedDevices()) out.push_back(std::make_unique<SimCandidate>(front));
    return out;
  }
};

}  // namespace

std::shared_ptr<Backend> SimulatedBackend() {
  static const auto backend = std::make_shared<SimBackend>();
  return backend;
}

}  // namespace cyapi
