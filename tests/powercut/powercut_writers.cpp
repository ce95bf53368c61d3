// Writers and readers of the power-cut test (see powercut_writers.h).
#include "powercut/powercut_writers.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "common/clean_programme_file.h"
#include "common/grey_bitmap.h"
#include "common/log_client.h"
#include "common/print_task_info.h"
#include "dataproc/debug_dump.h"
#include "drive/print_config_file.h"
#include "mainapp/preview/bmp_file.h"
#include "mainapp/preview/preview_builder.h"
#include "mainapp/tasklist/history_file.h"
#include "outside/boardsim/nvm.h"
#include "outside/lanthorn/link_session.h"
#include "outside/tamsel/print_device_serial_port_virtual.h"
#include "platform/dynamic_library.h"
#include "platform/program_folder.h"
#include "reader/garnock_virtual.h"
#include "support/prn_file_writer.h"

namespace fs = std::filesystem;

namespace powercut {
namespace {

// Programme writes this many wait actions and ProgrammeVersion refuses any other total, so a list
// that lost its tail never counts as a version.
constexpr int kActions = 40;
// Running total that is never reset: each ReadVersion of the log scans the file from its start, so
// reading the same log twice counts its cut records twice.
int g_cutLines = 0;

constexpr std::size_t kLogFill = 100;

// A log record as the child writes it, byte by byte: 'D' a digit, 'V' the version.
std::string LogRecordShape() {
  // In UTF-8 the shape is 138 bytes: 27 up to the end of the time, 10 for the word, the version
  // and their spaces, 100 of filler and the closing bar. The three date signs take three bytes
  // each and are compared as plain bytes.
  return "\r\nDDDD年DD月DD日DD:DD:DD record V " + std::string(kLogFill, 'x') + "|";
}
// Capital D and V are wildcards in the shape, so neither can stand for itself in the record's
// fixed text.
bool FitsShape(char shape, char c) {
  if (shape == 'D') return c >= '0' && c <= '9';
  if (shape == 'V') return c == '0' || c == '1';
  return c == shape;
}

constexpr std::uint32_t kFlash = 256 * 1024, kEeprom = 64 * 1024;
constexpr int kImageWidth = 2000, kImageRows = 400;

// A file that cannot be opened gives an empty string, the same as an empty file, so callers must
// decide what empty means: the log takes it as good, the section and edge checks refuse it.
std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Folder() { return platform::ProgramFolder().string(); }

// Throws instead of returning null, so callers use the reader without a check. The explicit move
// is needed because a member of a local object is not moved out by a plain return.
std::unique_ptr<CGarnockVirtual> Reader() {
  auto loaded = platform::LoadObject<CGarnockVirtual>("Garnock.dll", "CreateObject_GARNOCKVIRTUAL");
  if (!loaded) throw std::runtime_error(loaded.error);
  return std::move(loaded.object);
}

// The path is a non-const local because the reader takes a writable char pointer. The result is
// handed back unchecked; both callers require 1.
int OpenTile(CGarnockVirtual& reader, const std::string& name) {
  std::string path = (platform::ProgramFolder() / "tiles" / name).string();
  return reader.ReadMultipleSeamlessEclosionData(path.data(), 32, 0, 0, 0, 0, 0, 4, 12, 720);
}

// The versions differ in height alone, 96 lines against 97, so a row buffer sized from either
// header fits both.
_VUNT_Prn_Image_Info TileHeader(int v) { return testsupport::MakePrnHeader(1024, 96 + v, 4, 2); }

// Rows hold 2 bits per pixel, padded to whole 32-bit words: (4000 + 31) / 32 * 4 gives 500 bytes,
// so the image takes 200000. Bytes step by 3 in version 0 and by 4 in version 1, modulo 256.
std::vector<std::uint8_t> Image(int v) {
  const std::size_t stride = (2 * kImageWidth + 31) / 32 * 4;
  std::vector<std::uint8_t> data(stride * kImageRows);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * (v + 3));
  return data;
}

// Section 000 of a received job: its header and 256 lines that tell the versions apart.
std::pair<std::vector<std::uint8_t>, std::vector<std::uint8_t>> Section(int v) {
  const auto h = testsupport::MakePrnHeader(2048, 600, 4, 2);
  std::vector<std::uint8_t> header(64);
  prn::EncodeHeader(1, h, header.data());
  std::vector<std::uint8_t> lines(256 * prn::BytesPerLineAllColours(h));
  // Version 0 starts 0, 5, 10 and version 1 starts 0, 6, 12. ReadVersion rebuilds both and
  // compares whole contents, so this pattern must depend on nothing but v and the position.
  for (std::size_t i = 0; i < lines.size(); ++i) lines[i] = static_cast<std::uint8_t>(i * (v + 5));
  return {header, lines};
}

CCleanProgramme Programme(int v) {
  CCleanProgramme p;
  for (int k = 0; k < kActions; ++k) {
    __CLEAN_PRINT_CONFIG_STRUCT a{};
    a.nOutput = CLEAN_ACTION_WAIT;
    a.nReMark = 1;
    // The remark carries the version and the action's index, so a programme mixed from two
    // versions, or with its actions out of order, matches neither.
    SetCleanRemark(CleanKindRemark(a, a.nOutput), "等待 " + std::to_string(v) + " " + std::to_string(k));
    p.arrActions.push_back(a);
  }
  p.nStageNum[0] = kActions;
  return p;
}

void WriteProgramme(const fs::path& file, int v) {
  CIniFile ini;
  ini.SetFileName(file.string());
  // The result of this load is not checked, unlike in ReadVersion, where a failed load means there
  // is no whole version.
  ini.Load(0);
  WriteCleanNameLists(ini, {{"标准清洗", 0}}, {{"强", 0}});
  WriteCleanProgramme(ini, 0, 0, -1, Programme(v));
  if (!ini.Save()) throw std::runtime_error("chac save failed");
}

// Rebuilds each version and compares the remarks one by one, stopping at the first difference. The
// other fields of an action are not compared, so a version is recognised by its count and its
// remarks alone.
int ProgrammeVersion(const CCleanProgramme& p) {
  if (p.Total() != kActions) return -1;
  for (int v = 0; v < 2; ++v) {
    const CCleanProgramme want = Programme(v);
    bool same = true;
    for (int k = 0; k < kActions && same; ++k) {
      same = std::strcmp(CleanKindRemark(p.arrActions[k], CLEAN_ACTION_WAIT),
                         CleanKindRemark(want.arrActions[k], CLEAN_ACTION_WAIT)) == 0;
    }
    if (same) return v;
  }
  return -1;
}

platform::ObjectPtr<CPrintDeviceSerialPortVirtual> Port() {
  auto loaded = platform::LoadObject<CPrintDeviceSerialPortVirtual>("Tamsel.dll", kTamselFactoryName,
                                                                    kTamselDestroyName);
  // The test for exactly one made object comes first, so the later terms do not touch an object
  // that is not there. A warning alone is enough to refuse the port.
  if (loaded.made != 1 || !loaded.warning.empty() ||
      loaded.object->OpenComm("COM3", 115200, 8, 0, 0, 0, 0) == 0)
    throw std::runtime_error("no ink-pressure controller");
  return std::move(loaded.object);
}

}  // namespace

// The list is built at the first call and lives until the program ends, so callers may keep the
// reference.
const std::vector<std::string>& Kinds() {
  static const std::vector<std::string> kinds = {"config_ini", "chac",    "chac_n",  "tamsel_saved",
                                                 "nvm",        "edge",    "dump",    "bmp",
                                                 "preview",    "section", "history", "log"};
  return kinds;
}

// The folder is asked for at each call, so a changed override takes effect at once. A kind not
// named here falls through to the log, as it does in WriteVersion and ReadVersion.
fs::path FileOf(std::string_view kind) {
  const fs::path f = platform::ProgramFolder();
  if (kind == "config_ini") return f / "Config.ini";
  if (kind == "chac") return f / "config/chac.c";
  if (kind == "chac_n") return f / "config/chac/chac_3.c";
  if (kind == "tamsel_saved") return f / "config/TamselSaved.ini";
  if (kind == "nvm") return f / "config/boardsim.nvm";
  if (kind == "edge") return f / "MultipleEclosionTemp/t_2_Down.msep";
  if (kind == "dump") return f / "dump/E/pass.bmp";
  if (kind == "bmp") return f / "temp/mask.bmp";
  if (kind == "preview") return f / "prints/job.prn.bmp";
  if (kind == "section") return f / "temp/NetJob_1.prn~section000.emp";
  if (kind == "history") return f / "Record/RecordHistory.bat";
  return f / "Log/logItSelf.txt";
}

void Prepare(std::string_view kind) {
  const fs::path f = platform::ProgramFolder();
  fs::create_directories(f / "config/chac");
  fs::create_directories(f / "temp");
  if (kind == "config_ini") {
    fs::copy_file(fs::path(PC_BIN_DIR) / "config/PTD.pdc", f / "config/PTD.pdc",
                  fs::copy_options::overwrite_existing);
    fs::copy_file(fs::path(PC_BIN_DIR) / "Config.ini", f / "Config.ini",
                  fs::copy_options::overwrite_existing);
  } else if (kind == "tamsel_saved") {
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before any port is opened.
    std::ofstream(f / "config/Tamsel.ini") << "[Tamsel]\nControllerPort=3\n";
  } else if (kind == "edge") {
    fs::create_directories(f / "tiles");
    fs::copy(fs::path(PC_BIN_DIR) / "SpecialPRN", f / "SpecialPRN",
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    // Both versions of the upper tile are made beforehand; WriteVersion then only has to copy one
    // of them over t_2.prn.
    for (int v = 0; v < 2; ++v) {
      testsupport::PrnFileWriter(1, TileHeader(v))
          .WriteWhole(f / "tiles" / ("t_2_v" + std::to_string(v) + ".prn"));
    }
    // This is the tile that ReadVersion opens to read the edge file back.
    testsupport::PrnFileWriter(1, TileHeader(0)).WriteWhole(f / "tiles/t_6.prn");
  } else if (kind == "preview") {
    // Two print files of different widths: two different pictures beside the same path.
    fs::create_directories(f / "prints");
    for (int v = 0; v < 2; ++v)
      testsupport::PrnFileWriter(1, testsupport::MakePrnHeader(1200 + 400 * v, 300, 4, 2))
          .WriteWhole(f / "prints" / ("job_v" + std::to_string(v) + ".prn"));
  }
}

// A failed write throws, except for the log, whose writer's result is not looked at. Pass only 0
// or 1 for v: the readers that tell versions apart accept no other value.
void WriteVersion(std::string_view kind, int v) {
  if (kind == "config_ini") {
    auto record = std::make_unique<__POC_PRINT_PARAM>();
    CPrintConfigFile cfg;
    cfg.PCFSetPrintParam(record.get());
    // The existing settings are read into the record first, because the write below stores the
    // whole record and only one field of it is changed.
    if (!cfg.PCFGoReadVersionManagerParam(Folder()) || !cfg.PCFReadConfigIni(Folder(), "Config.ini")) {
      cfg.PCFFreeConfigFile();
      throw std::runtime_error("Config.ini does not read");
    }
    record->wStepOffsetBase = static_cast<std::uint16_t>(v);
    // The result is kept so that the configuration is freed before the throw; the failed read
    // above frees it too.
    const int ok = cfg.PCFWriteConfigIni(Folder(), "Config.ini");
    cfg.PCFFreeConfigFile();
    if (!ok) throw std::runtime_error("Config.ini write failed");
  } else if (kind == "chac" || kind == "chac_n") {
    WriteProgramme(FileOf(kind), v);
  } else if (kind == "tamsel_saved") {
    // The lambda ends the port's life before the result is checked, so the port is already gone
    // when the exception is thrown.
    const int ok = [v] {
      const auto port = Port();
      // Version 0 stores -1, -0.5, -2 and -0.25; version 1 stores -2, -0.5, -2 and -1.25. A float
      // holds each of these exactly, which lets ReadVersion compare with ==.
      port->SetPressureThresholdSet(-1.0f - v, -0.5f, -2.0f, -0.25f - v);
      return port->SavePressureThresholdSet();
    }();
    if (!ok) throw std::runtime_error("thresholds not saved");
  } else if (kind == "nvm") {
    boardsim::Nvm nvm(kFlash, kEeprom, {});
    std::fill(nvm.Flash().begin(), nvm.Flash().end(), static_cast<std::uint8_t>(v));
    std::fill(nvm.Eeprom().begin(), nvm.Eeprom().end(), static_cast<std::uint8_t>(v + 0x10));
    boardsim::Nvm file(kFlash, kEeprom, FileOf(kind));
    file.Flash() = nvm.Flash();
    file.Eeprom() = nvm.Eeprom();
    // The contents were assigned straight through the returned references, so the change is
    // flagged by hand before Save.
    file.MarkDirty();
    if (!file.Save()) throw std::runtime_error("nvm save failed");
  } else if (kind == "edge") {
    auto reader = Reader();
    const fs::path tiles = platform::ProgramFolder() / "tiles";
    // Each version is copied to the same tile name, so both produce the same edge file and the
    // second replaces the first.
    fs::copy_file(tiles / ("t_2_v" + std::to_string(v) + ".prn"), tiles / "t_2.prn",
                  fs::copy_options::overwrite_existing);
    if (OpenTile(*reader, "t_2.prn") != 1 || reader->HasDownFile() != 2)
      throw std::runtime_error("not a tile");
    const auto h = TileHeader(v);
    // The mask is applied for each line and colour before the edge file is written: 96 * 4 = 384
    // calls for version 0 and 388 for version 1.
    for (std::uint32_t line = 0; line < h.dwHeight; ++line) {
      for (std::uint32_t c = 0; c < h.dwColorNum; ++c) {
        auto row = testsupport::ExpectedRow(h, line, c);
        // The row gets 64 bytes of room past the line's own bytes, as does the buffer in
        // ReadVersion.
        row.resize(h.dwBytesPerLine + 64);
        reader->ApplyDownMask(line, row.data(), static_cast<int>(c));
      }
    }
    if (reader->WriteDownMsepFile() != 1) throw std::runtime_error("edge file not written");
  } else if (kind == "dump") {
    const auto data = Image(v);
    if (dataproc::SaveDib(FileOf(kind), data.data(), kImageWidth, kImageRows, 2, 0, 4) !=
        dataproc::kDumpWritten) {
      throw std::runtime_error("dump not written");
    }
  } else if (kind == "bmp") {
    auto reader = Reader();
    const auto data = Image(v);
    // Zero means success here, while the other calls on this reader report it with 1.
    if (reader->SaveBmpFile(FileOf(kind).c_str(), data.data(), kImageWidth, kImageRows, 2, 0) != 0) {
      throw std::runtime_error("bmp not written");
    }
  } else if (kind == "preview") {
    auto task = std::make_unique<__PRINT_TASK_INFO>();
    const std::string prn =
        (platform::ProgramFolder() / "prints" / ("job_v" + std::to_string(v) + ".prn")).string();
    std::snprintf(task->stTaskParam.szPrnFilePath, sizeof task->stTaskParam.szPrnFilePath, "%s", prn.c_str());
    std::snprintf(task->szPreviewBmpPath, sizeof task->szPreviewBmpPath, "%s", FileOf(kind).c_str());
    // The flag stays at 1 throughout, so nothing here asks the build to stop early.
    const std::atomic<int> keepGoing{1};
    if (preview::BuildTaskPreview(*task, keepGoing) != preview::BuildEnd::Built)
      throw std::runtime_error("preview not built");
  } else if (kind == "section") {
    const auto [header, lines] = Section(v);
    if (!lanthorn::WriteSectionFile(FileOf(kind).string(), header, lines)) {
      throw std::runtime_error("section not written");
    }
  } else if (kind == "history") {
    // Version v: 3 + v records, each named by the version.
    std::vector<__PRINT_TASK_INFO> tasks(3 + static_cast<std::size_t>(v));
    // These pointers lead into tasks, which already has its final size; adding to it later could
    // move the elements and leave them dangling.
    std::vector<const __PRINT_TASK_INFO*> records;
    for (auto& t : tasks) {
      std::snprintf(t.szTaskName, sizeof t.szTaskName, "v%d", v);
      records.push_back(&t);
    }
    if (!tasklist::WriteHistoryFile(FileOf(kind), records)) throw std::runtime_error("history not written");
  } else {
    // This text must agree with LogRecordShape from the word "record" to the closing bar, or
    // ReadVersion refuses an intact log.
    WriteLogItSelf("record " + std::to_string(v) + " " + std::string(kLogFill, 'x') + "|");
  }
}

// Edge, dump, bmp, preview and log give 0 for any good file, whichever version it holds; the other
// kinds are told apart by content. Callers therefore cannot expect the version just written to
// come back for every kind.
int ReadVersion(std::string_view kind) {
  const fs::path file = FileOf(kind);
  if (kind == "history") {
    std::vector<__PRINT_TASK_INFO> records;
    if (!tasklist::ReadHistoryFile(file, records) || records.size() < 3 || records.size() > 4) return -1;
    // The count gives the version, 3 records for 0 and 4 for 1, and each name must then agree with
    // it.
    const int v = static_cast<int>(records.size()) - 3;
    for (const auto& r : records)
      if (std::string(r.szTaskName) != "v" + std::to_string(v)) return -1;
    // The exact size also refuses bytes left over behind the last record, which reading the
    // records alone might not show.
    return fs::file_size(file) == 4 + records.size() * tasklist::kHistoryRecordSize ? v : -1;
  }
  if (kind == "config_ini") {
    auto record = std::make_unique<__POC_PRINT_PARAM>();
    CPrintConfigFile cfg;
    cfg.PCFSetPrintParam(record.get());
    const bool ok =
        cfg.PCFGoReadVersionManagerParam(Folder()) && cfg.PCFReadConfigIni(Folder(), "Config.ini");
    cfg.PCFFreeConfigFile();
    // A whole file holds every key: the last key of the table is there, with its written value.
    CIniFile ini;
    ini.SetFileName(file.string());
    if (!ok || !ini.Load(0) || ini.Lines().size() < 100) return -1;
    return record->wStepOffsetBase <= 1 ? record->wStepOffsetBase : -1;
  }
  if (kind == "chac" || kind == "chac_n") {
    CCleanProgramme p;
    if (kind == "chac_n") {
      // This loader takes the number 3 instead of a path, so it has to stay in step with the
      // chac_3.c that FileOf returns.
      if (!LoadCleanPrintHeadProgramme(platform::ProgramFolder(), 3, 0, 0, -1, &p)) return -1;
    } else {
      CIniFile ini;
      ini.SetFileName(file.string());
      if (!ini.Load(0) || ReadCleanProgramme(ini, 0, 0, -1, CleanKeyReader::Tool, &p) != CleanReadResult::Ok)
        return -1;
    }
    return ProgrammeVersion(p);
  }
  if (kind == "tamsel_saved") {
    // The zeros match neither version, so thresholds that were never filled in give -1.
    float t[4] = {};
    Port()->GetPressureThresholdSet(&t[0], &t[1], &t[2], &t[3]);
    for (int v = 0; v < 2; ++v) {
      if (t[0] == -1.0f - v && t[3] == -0.25f - v && t[1] == -0.5f && t[2] == -2.0f) return v;
    }
    return -1;
  }
  if (kind == "nvm") {
    boardsim::Nvm nvm(kFlash, kEeprom, file);
    if (!nvm.LoadError().empty()) return -1;
    // The first flash byte proposes the version; every other flash byte must repeat it and every
    // EEPROM byte must be 0x10 higher. One stale byte in either memory is enough for -1.
    const std::uint8_t v = nvm.Flash()[0];
    if (v > 1) return -1;
    for (std::uint8_t b : nvm.Flash())
      if (b != v) return -1;
    for (std::uint8_t b : nvm.Eeprom())
      if (b != v + 0x10) return -1;
    return v;
  }
  if (kind == "edge") {
    // The tile below reads the band whole (a file that does not fit prints blank: all zero).
    auto reader = Reader();
    if (OpenTile(*reader, "t_6.prn") != 1 || reader->HasDownTile() != 1) return -1;
    const auto h = TileHeader(0);
    std::vector<std::uint8_t> line(h.dwBytesPerLine + 64, 0);
    bool any = false;
    for (int l = 0; l < reader->GetDownBandLines(); ++l) {
      // The buffer is cleared for each line, so a non-zero byte found afterwards comes from this
      // merge and not from an earlier one. Only colour 0 is looked at.
      std::fill(line.begin(), line.end(), 0);
      if (reader->MergeMsepLine(l, line.data(), 0) != 1) return -1;
      for (std::uint8_t b : line) any = any || b != 0;
    }
    if (!any) return -1;
    const std::string bytes = Slurp(file);
    return bytes.size() > 64 ? 0 : -1;
  }
  if (kind == "preview") {
    // As the task image view and the open-file dialog read it.
    const std::string bytes = Slurp(file);
    return preview::ParseBmp(std::vector<std::uint8_t>(bytes.begin(), bytes.end())) ? 0 : -1;
  }
  if (kind == "section") {
    const std::string bytes = Slurp(file);
    for (int v = 0; v < 2; ++v) {
      const auto [header, lines] = Section(v);
      std::string want(header.begin(), header.end());
      want.append(lines.begin(), lines.end());
      if (bytes == want) return v;
    }
    return -1;
  }
  if (kind == "dump" || kind == "bmp") {
    std::string reason;
    const auto bmp = greybitmap::Load(file, reason);
    if (!bmp || bmp->width != kImageWidth || bmp->height != kImageRows) return -1;
    return 0;
  }
  // The log: after its mark, records "\r\n<time> record <v> xxx...|". Each record is one write of a
  // file opened for appending, so records never mix and every one starts whole. A kill can still stop
  // the write where the record crosses a page of the file (the kernel ends a write between pages for a
  // fatal signal), anywhere in the record, its time included: a record cut short ends on a page
  // boundary, and the next begins right after it. Such records are counted, not refused.
  const std::string text = Slurp(file);
  // A missing or empty log is accepted, since a kill may come before anything is written. A file
  // that has bytes but not the complete three-byte mark is refused.
  if (text.rfind("\xEF\xBB\xBF", 0) != 0) return text.empty() ? 0 : -1;
  const std::string shape = LogRecordShape();
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  std::size_t at = 3;
  while (at < text.size()) {
    std::size_t n = 0;
    while (n < shape.size() && at + n < text.size() && FitsShape(shape[n], text[at + n])) ++n;
    if (n < shape.size()) {
      // Offsets count from the start of the file, mark included. With 4096-byte pages and whole
      // records before it, the 30th record starts at 3 + 29 * 138 = 4005; cut after 91 bytes it
      // ends at 4096 and is accepted. Refusing n == 0 also keeps the loop from standing still on a
      // byte that starts no record.
      if (n == 0 || (at + n) % page != 0) return -1;
      ++g_cutLines;
    }
    // Whole or cut, the next record is expected right behind the bytes that matched.
    at += n;
  }
  return 0;
}

int CutLogLines() { return g_cutLines; }

}  // namespace powercut
