// StationPeer <port> [host] [answer]: connects to the print-drive library's TCP server and answers
// every position message with the answer ("1OK" by default) until the server closes the connection.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "outside/stationpeer/station_peer.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: StationPeer <port> [host] [answer]\n");
    return 2;
  }
  const long port = std::strtol(argv[1], nullptr, 10);
  if (port <= 0 || port > 65535) {
    std::fprintf(stderr, "StationPeer: bad port %s\n", argv[1]);
    return 2;
  }
  const std::string host = argc > 2 ? argv[2] : "127.0.0.1";
  stationpeer::Peer peer;
  if (!peer.Connect(host, static_cast<std::uint16_t>(port))) {
    std::fprintf(stderr, "StationPeer: no connection to %s:%ld\n", host.c_str(), port);
    return 1;
  }
  if (argc > 3) {
    std::vector<stationpeer::Step> steps(1000);
    for (auto& s : steps) s.bytes = argv[3];
    peer.Script(std::move(steps));
  }
  std::size_t shown = 0;
  while (peer.Open()) {
    const std::vector<int> codes = peer.Codes();
    for (; shown < codes.size(); ++shown) std::printf("EW,%d\n", codes[shown]);
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return 0;
}
