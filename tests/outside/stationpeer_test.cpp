// The station stand-in's reader of the library's messages, over every split of the stream.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "outside/stationpeer/station_peer.h"

namespace {

std::vector<int> ReadAll(const std::string& stream, std::size_t chunk) {
  stationpeer::MessageReader reader;
  std::vector<int> codes;
  for (std::size_t i = 0; i < stream.size(); i += chunk) {
    const std::string part = stream.substr(i, chunk);
    for (int c : reader.Feed(part.data(), part.size())) codes.push_back(c);
  }
  return codes;
}

TEST(StationPeerReader, CodesFollowedByTAWhateverTheSegments) {
  struct Case {
    const char* stream;
    std::vector<int> codes;
  };
  const Case cases[] = {
      {"EW,1TA", {1}},
      {"EW,5TAEW,10TA", {5, 10}},
      {"xxEW,3TAzzEEW,4TA", {3, 4}},
      {"EW,TA", {}},            // no digits
      {"EW,7T", {}},            // not finished
      {"EW,7TB EW,8TA", {8}},   // a broken one skipped
      {"EW,1234567890TA", {}},  // too long a number
      {"EW,123456789TA", {123456789}},
  };
  for (const Case& k : cases) {
    for (std::size_t chunk : {1u, 2u, 3u, 100u})
      EXPECT_EQ(ReadAll(k.stream, chunk), k.codes) << k.stream << " " << chunk;
  }
}

}  // namespace
