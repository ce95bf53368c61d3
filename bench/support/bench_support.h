// Pieces the benchmark programs share: the realistic job file that the reader and pass benchmarks read,
// and the memcpy bound of a chunked stream into a ring.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "common/prn_header.h"

namespace benchsupport {

// A "vunt" job file of header h in the temporary folder, written once and kept for later runs (it is
// hundreds of megabytes). Every byte depends on its line and position.
inline std::filesystem::path JobFile(const _VUNT_Prn_Image_Info& h) {
  const std::filesystem::path path = std::filesystem::temp_directory_path() / "pc-bench-reader-job.prn";
  const std::uint64_t size = 64 + prn::ImageBytes(h).value();
  std::error_code ec;
  if (std::filesystem::file_size(path, ec) == size) return path;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  std::uint8_t header[64];
  prn::EncodeHeader(1, h, header);
  out.write(reinterpret_cast<const char*>(header), sizeof header);
  std::vector<char> line(static_cast<std::size_t>(prn::BytesPerLineAllColours(h)));
  for (std::uint32_t y = 0; y < h.dwHeight; ++y) {
    for (std::size_t i = 0; i < line.size(); ++i) line[i] = static_cast<char>((y * 131 + i * 7) >> 3);
    out.write(line.data(), static_cast<std::streamsize>(line.size()));
  }
  return path;
}

// The bound of a stream of `src` chunks into a ring of ringBytes: memcpy of the same bytes.
inline void MemcpyIntoRing(benchmark::State& state, const std::vector<std::uint8_t>& src,
                           std::size_t ringBytes) {
  const std::size_t chunk = src.size();
  std::vector<std::uint8_t> ring(ringBytes);
  std::size_t at = 0;
  for (auto _ : state) {
    if (at + chunk > ring.size()) at = 0;
    std::memcpy(ring.data() + at, src.data(), chunk);
    benchmark::DoNotOptimize(ring.data() + at);
    at += chunk;
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * chunk));
}

}  // namespace benchsupport
