// The ink page's count (see ink_count.h).
#include "mainapp/views/ink_count.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "common/print_task_info.h"
#include "common/prn_header.h"
#include "statistics/dot_count.h"

namespace inkcount {

// Estimates a channel's ink from the print file's size and counts the dots the file really holds.
// ReadTaskImage supplies the image fields, and BitsPerPixel decides for both ways whether the data
// is one-bit or carries drop sizes. EstimateMaximum needs no file access, while CountFile skips
// the header, reads line after line and lets CountLine add to running totals. The totals reach the
// Outcome once the last line is counted, so a cancelled or failed run returns no channels. The
// cancel flag and the progress value are atomics shared with the caller.
DropVolumes DropVolumesFor(std::uint32_t code, std::uint16_t headType) {
  if (headType == 0) return {};
  switch (code) {
    case 1:
      return {21.0, 14.0, 7.0, 7.0};
    case 3:
      return {7.0, 3.0, 1.5, 1.5};
    default:
      return {14.0, 7.0, 3.0, 3.0};
  }
}

TaskImage ReadTaskImage(const __PRINT_TASK_INFO& task) {
  // Copying the bytes avoids reading the byte array through a struct pointer, and the assertion
  // stops the build if the two sizes drift apart.
  _VUNT_Prn_Image_Info h;
  static_assert(sizeof h == sizeof task.byPrnFileHeader);
  std::memcpy(&h, task.byPrnFileHeader, sizeof h);
  return {h.dwMagic, h.dwBytesPerLine, h.dwHeight, h.dwWidth, h.dwColorNum, h.dwReserved[0]};
}

std::uint32_t BitsPerPixel(const TaskImage& image) {
  if (image.width == 0) return 1;
  // Widened first, so bytes × 8 cannot wrap in 32 bits. The division drops padding: 128 bytes for
  // 1000 pixels is 1024 / 1000 = 1.
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(image.bytesPerLine) * 8 / image.width);
}

double EstimateMaximum(const TaskImage& image, std::uint64_t fileSize, bool fileKnown,
                       std::uint16_t headType) {
  const std::uint32_t b = BitsPerPixel(image);
  const DropVolumes v = DropVolumesFor(image.dropCode, headType);
  const double largest = b == 1 ? v.one : v.large;
  if (image.colours == 0) return 0.0;
  // Signed on purpose: a file of unknown size goes to -48 and stays a small negative number, where
  // an unsigned value would wrap to a huge one.
  std::int64_t s = fileKnown ? static_cast<std::int64_t>(fileSize) : 0;
  s -= 48;
  s /= static_cast<std::int64_t>(image.colours);
  s *= 8;
  // Bits × picolitres / 10^9 is millilitres. For 4,000,048 bytes, 4 colours, 2 bits and 14 pl:
  // 8,000,000 bits give 0.112, halved below to 0.056.
  double estimate = static_cast<double>(s) * largest / 1000000000.0;
  // A depth of 0, from lines without bytes, must not become a divisor.
  if (b > 1) estimate /= b;
  return estimate;
}

// Adds to the counts without clearing them, so one vector serves the whole file. The line must
// hold at least counts.size() planes.
void CountLine(const std::uint8_t* line, std::uint32_t bytesPerLine, bool oneBit,
               std::vector<ChannelCount>& counts) {
  for (std::size_t c = 0; c < counts.size(); ++c) {
    const std::uint8_t* plane = line + c * bytesPerLine;
    ChannelCount& n = counts[c];
    if (oneBit) {
      n.dots += dotcount::CountSetBits(plane, bytesPerLine);
    } else {
      const dotcount::TwoBitCounts t = dotcount::CountTwoBit(plane, bytesPerLine);
      n.large += t.Large();
      n.middle += t.Middle();
      n.small += t.Small();
    }
  }
}

namespace {

// Reads exactly n bytes unless the file ends or fails first; returns the bytes read.
std::uint64_t ReadFull(int fd, std::uint8_t* p, std::uint64_t n) {
  std::uint64_t have = 0;
  while (have < n) {
    const ssize_t r = ::read(fd, p + have, static_cast<std::size_t>(n - have));
    // A signal can interrupt the read before any data arrives; that is no failure, so the read is
    // tried again.
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    have += static_cast<std::uint64_t>(r);
  }
  return have;
}

// Closes the descriptor on whichever return CountFile takes.
struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

Outcome CountFile(const std::filesystem::path& path, const TaskImage& image, const std::atomic<int>& cancel,
                  std::atomic<int>& progress) {
  Outcome out;
  Fd file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  if (file.fd < 0) {
    out.end = End::OpenFailed;
    return out;
  }
  ::posix_fadvise(file.fd, 0, 0, POSIX_FADV_SEQUENTIAL);

  out.oneBit = BitsPerPixel(image) == 1;
  const std::uint32_t headerSize = prn::HeaderSize(prn::DialectOf(image.magic));
  // Sized in 64 bits: bytes per line × colours of a broken header can pass 4 GiB.
  const std::uint64_t lineBytes = static_cast<std::uint64_t>(image.bytesPerLine) * image.colours;
  // Checked before the buffer is allocated, so a broken header cannot ask for gigabytes.
  if (lineBytes > kMaxLineBytes) {
    out.end = End::TooLarge;
    return out;
  }
  std::uint8_t header[prn::kLargestHeader];
  // Read just to move past it: the image fields come from the task, not from these bytes.
  if (ReadFull(file.fd, header, headerSize) != headerSize) {
    out.end = End::ShortLine;
    return out;
  }
  std::vector<ChannelCount> counts(std::min(image.colours, kMaxCountedChannels));
  if (lineBytes == 0) {
    // Lines without bytes hold no dots: a header claiming billions of them must not keep the worker
    // spinning until the operator stops it.
    out.end = End::Counted;
    out.channels = std::move(counts);
    return out;
  }
  // Left uninitialised, since a line is counted only after ReadFull has filled the buffer
  // completely.
  auto line = std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(lineBytes));

  for (std::uint32_t y = 0; y < image.height; ++y) {
    if (cancel.load(std::memory_order_relaxed)) {
      out.end = End::Cancelled;
      return out;
    }
    if (ReadFull(file.fd, line.get(), lineBytes) != lineBytes) {
      out.end = End::ShortLine;
      return out;
    }
    CountLine(line.get(), image.bytesPerLine, out.oneBit, counts);
    // Polled again so that a stop during the last line still ends as Cancelled, not Counted.
    if (cancel.load(std::memory_order_relaxed)) {
      out.end = End::Cancelled;
      return out;
    }
    // Widened because y × 100 passes 32 bits from about 43 million lines. With 200 lines the last
    // one stores 199 × 100 / 200 = 99.
    progress.store(static_cast<int>(static_cast<std::uint64_t>(y) * 100 / image.height),
                   std::memory_order_relaxed);
  }
  out.end = End::Counted;
  out.channels = std::move(counts);
  return out;
}

}  // namespace inkcount
