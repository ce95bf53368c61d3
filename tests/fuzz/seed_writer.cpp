// Writes the fuzz targets' seeds at build time: fuzz_seed_writer <seed folder> <source tree>. Each
// seed is made by the system's own writer of that input (print files, the machine configuration, the
// cleaning programme, the board's memory file, the tile edge files, the grey template, the log and
// cleaning hand-over records, the print-drive library's companion files, the statistics result file),
// or taken from data/ and the suites' forms for the files the system only reads. The layout of
// a seed is the target's: a target that splits its input takes the same leading bytes here.
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "common/clean_programme_file.h"
#include "common/clean_share_memory.h"
#include "common/log_memory.h"
#include "common/text_codec.h"
#include "drive/config_file_io.h"
#include "drive/mode_files.h"
#include "drive/print_config_file.h"
#include "fuzz/fuzz_support.h"
#include "mainapp/preview/preview_builder.h"
#include "mainapp/tasklist/history_file.h"
#include "outside/boardsim/nvm.h"
#include "outside/lanthorn/protocol.h"
#include "outside/tamsel/print_device_serial_port_virtual.h"
#include "platform/dynamic_library.h"
#include "reader/garnock_virtual.h"
#include "reader/grey_template_file.h"
#include "statistics/ravelin_result_file.h"
#include "support/prn_file_writer.h"

namespace fs = std::filesystem;

namespace {

// Fills one folder per fuzz target with starting inputs. The main function empties the output
// folder and then calls one group function after another. A group builds its bytes in memory or
// lets one of the system's writers save into the process's program folder, reads the result back
// with Slurp, and hands it to Seed, which stores it under the target's name. Many seeds begin with
// selector or length bytes made by Byte, Len8 and Len16. Both paths below must be set before the
// first group runs.
fs::path g_out;
fs::path g_source;

// A file that cannot be opened reads as an empty string; no error is raised here.
std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Names must be unique within a target, because a second seed of the same name replaces the first.
// A folder that cannot be created throws and ends the run.
void Seed(const char* target, const std::string& name, std::string_view bytes) {
  const fs::path dir = g_out / target;
  fs::create_directories(dir);
  std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string Byte(int b) { return std::string(1, static_cast<char>(b)); }
// The length is a single byte, so the text may be at most 255 bytes long.
std::string Len8(std::string_view s) { return Byte(static_cast<int>(s.size())) + std::string(s); }
// Low byte first, the order in which Input::Block reads a two-byte length: 300 bytes are announced
// as 0x2C 0x01.
std::string Len16(std::string_view s) {
  return Byte(static_cast<int>(s.size() & 0xFF)) + Byte(static_cast<int>(s.size() >> 8)) + std::string(s);
}

// Writes a print file into the program folder, reads it back and deletes it. With lines below
// height the header declares more rows than the file holds, which is how the cut-short seeds are
// made.
std::string PrintFile(int dialect, std::uint32_t width, std::uint32_t height, std::uint32_t colours,
                      std::uint32_t bits, std::uint32_t lines) {
  const fs::path p = pcfuzz::ProgramFolder() / "seed.prn";
  testsupport::PrnFileWriter(dialect, testsupport::MakePrnHeader(width, height, colours, bits))
      .WriteLines(p, lines);
  std::string bytes = Slurp(p);
  fs::remove(p);
  return bytes;
}

void PrintFiles() {
  for (int dialect = 1; dialect <= 4; ++dialect) {
    const std::string whole = PrintFile(dialect, 40, 6, 4, 2, 6);
    const std::string d = std::to_string(dialect);
    // The header alone, cut from the complete file at the size this dialect uses.
    Seed("prn_header", "dialect" + d, whole.substr(0, prn::HeaderSize(dialect)));
    Seed("print_file", "whole_dialect" + d, Byte(0) + whole);
    Seed("print_file", "sections_dialect" + d, Byte(1 | (1 << 1)) + whole);  // 2 lines per section
    Seed("print_file", "cut_short_dialect" + d, Byte(0) + PrintFile(dialect, 40, 6, 4, 2, 3));
  }
  Seed("print_file", "one_bit", Byte(0x20) + PrintFile(1, 64, 4, 2, 1, 4));
}

// Returns the bytes of one edge file, or an empty string when the reader refuses the tile or
// cannot write the edge. The tile's number is part of its file name, so path decides which tile of
// the grid is cut.
std::string Reader(const char* path, std::uint32_t tilesPerRow, std::uint32_t count, bool down) {
  // A tile cut by the reader itself: its lines through the edge slots, then its edge file.
  std::unique_ptr<CGarnockVirtual> reader(pcfuzz::NewReader());
  const fs::path tile = pcfuzz::ProgramFolder() / "tiles" / path;
  fs::create_directories(tile.parent_path());
  const auto h = testsupport::MakePrnHeader(64, 32, 2, 2);
  testsupport::PrnFileWriter(1, h).WriteWhole(tile);
  std::string p = tile.string();
  if (reader->ReadMultipleSeamlessEclosionData(p.data(), 16, 0, 0, 0, 0, 0, static_cast<int>(tilesPerRow),
                                               static_cast<int>(count), 720) != 1) {
    return {};
  }
  // Far more than one row needs: 64 pixels of 2 bits are 16 bytes.
  std::vector<std::uint8_t> buf(4096);
  for (std::uint32_t line = 0; line < h.dwHeight; ++line) {
    for (int c = 0; c < 2; ++c) {
      const auto expected = testsupport::ExpectedRow(h, line, static_cast<std::uint32_t>(c));
      // Both calls below get a writable buffer, so the row is filled in afresh for each line and
      // colour.
      std::copy(expected.begin(), expected.end(), buf.begin());
      (void)reader->CutRightEdge(line, buf.data(), c);
      (void)reader->ApplyDownMask(line, buf.data(), c);
    }
  }
  const std::string stem = fs::path(path).stem().string();
  // The edge file is named after the tile: "t_2.prn" gives "t_2_Down.msep" when down is set and
  // "t_2_Right.msep" otherwise.
  const fs::path edge =
      pcfuzz::ProgramFolder() / "MultipleEclosionTemp" / (stem + (down ? "_Down.msep" : "_Right.msep"));
  if ((down ? reader->WriteDownMsepFile() : reader->WriteRightMsepFile()) != 1) return {};
  return Slurp(edge);
}

void TileEdges() {
  // The name seeds carry a zero byte, the length-prefixed tile name and two numbers; 4 and 12 are
  // the same values that Reader gets below as tilesPerRow and count.
  Seed("tile_edges", "name_tile6", Byte(0) + Len8("t_6.prn") + Byte(4) + Byte(12));
  Seed("tile_edges", "name_plain", Byte(0) + Len8("job.prn") + Byte(4) + Byte(12));
  Seed("tile_edges", "name_leading_zero", Byte(0) + Len8("t_04.prn") + Byte(2) + Byte(8));
  const std::string down = Reader("t_2.prn", 4, 12, true);
  const std::string right = Reader("t_5.prn", 4, 12, false);
  // The seed needs both edges. Only the down edge has a length in front; the right edge is simply
  // the rest of the input.
  if (!down.empty() && !right.empty())
    Seed("tile_edges", "edges_written_by_tiles", Byte(1) + Len16(down) + right);
}

void GreyTemplates() {
  // With 16 rows, r * 17 climbs from 0 to 15 * 17 = 255, the whole byte range without wrapping.
  const auto ramp = specialprn::MakeGreyBitmap(
      72, 16, [](std::uint32_t r, std::uint32_t) { return static_cast<std::uint8_t>(r * 17); });
  Seed("grey_template", "ramp_72x16", Byte(3) + std::string(ramp.begin(), ramp.end()));
  // Every pixel gets its own value: rows start 40 apart and the 13 columns add at most 12, so the
  // largest is 4 * 40 + 12 = 172.
  const auto odd = specialprn::MakeGreyBitmap(
      13, 5, [](std::uint32_t r, std::uint32_t c) { return static_cast<std::uint8_t>(r * 40 + c); });
  Seed("grey_template", "odd_width_13x5", Byte(0x35) + std::string(odd.begin(), odd.end()));
}

void Texts() {
  const std::string config = Slurp(g_source / "data/Config.ini");
  const std::string lgcfg = Slurp(g_source / "data/Language/lgcfg.cfg");
  const std::string wave = Slurp(g_source / "data/system/PW.bat");
  // The same kind of settings text in the older Chinese code page. If the conversion fails, the
  // text is empty and the seeds made from it hold only their leading bytes.
  const std::string legacy = textcodec::Utf8ToGb18030("[CLEAN_MODE0]\nstrCleanMode=模式1\n").value_or("");
  Seed("ini_file", "config_ini", Len8("") + config);
  Seed("ini_file", "lgcfg", Len8("新的值") + lgcfg);
  Seed("ini_file", "legacy_code_page", Len8("强") + legacy);
  // The length is given because the text contains zero bytes, at the first of which a plain
  // literal would end. It is the two-byte mark FF FE plus seven characters of two bytes each, 16
  // in all.
  Seed("ini_file", "utf16", Len8("x") + std::string("\xFF\xFE[\0a\0]\0\n\0k\0=\0v\0", 16));
  Seed("text_codec", "config_ini", config);
  Seed("text_codec", "legacy", legacy);
  // EF BB BF is the UTF-8 byte order mark.
  Seed("text_codec", "marked",
       "\xEF\xBB\xBF"
       "标准清洗\n");
  // High byte first after the mark FE FF: 00 61 is "a" and 6E 05 is one Chinese character, so 6
  // bytes in all.
  Seed("text_codec", "utf16be", std::string("\xFE\xFF\0a\x6e\x05", 6));
  Seed("wave_table", "pw_bat", wave);
  // The first byte of the small_settings seeds, 0 to 4, goes with the kind of file that follows
  // it.
  Seed("small_settings", "lgcfg", Byte(0) + lgcfg);
  Seed("small_settings", "langcfg_english", Byte(1) + "[language]\nvalue=enu\n");
  Seed("small_settings", "kestrin_usb2", Byte(2) + "[Kestrin]\nUsbPlugin=Kestrin_2_0\n");
  for (const char* lgl : {"lg_chs.lgl", "lg_enu.lgl"})
    Seed("small_settings", lgl, Byte(3) + Slurp(g_source / "data/Language" / lgl));
  Seed("small_settings", "corvane_tcp_server", Byte(4) + "[TcpServer]\nAddress=192.168.1.20\n");
  // Four panes are announced but number 2 has no entries. Pane 1 gives one colour number instead
  // of three, and pane 3 gives four, the first too large for 32 bits and the second with a letter
  // behind the digit.
  Seed("ink_status", "four_panes",
       "[INK_STATUS]\nnInkStatusCount=4\nInkStatus_Name_0=C\nInkStatus_Bk_Color_0=0,174,239\n"
       "InkStatus_Text_Color_0=0,0,0\nInkStatus_Name_1=M\nInkStatus_Bk_Color_1=236\nInkStatus_Name_3=K\n"
       "InkStatus_Bk_Color_3=99999999999,7x,9,10\n");
  // A count of twelve with no pane described at all.
  Seed("ink_status", "twelve", "[INK_STATUS]\nnInkStatusCount=12\n");
  Seed("tcp_peer", "answer", Byte(0) + "1OK");
  Seed("tcp_peer", "answer_then_more", Byte(2) + "1OK");
  Seed("tcp_peer", "answer_binary", Byte(0) + std::string("\x01\\\xff", 3));
  Seed("tcp_peer", "settings_default", Byte(1) + Slurp(g_source / "data/config/TcpPeer.ini"));
  Seed("tcp_peer", "settings_peer",
       Byte(1) +
           "[TcpPeer]\nPeerAddress=192.168.1.30\nBindAddress=192.168.1.20\nPort=0\nReceiveTimeoutMs=500\n");
  int n = 0;
  // Values at and past the limits of the number types: 9223372036854775808 is one above the
  // largest signed 64-bit value, -2147483649 is one below the smallest signed 32-bit value, and
  // 1e-400 is too small for a double. Others have trailing text, a decimal comma, or a prefix with
  // no digits after it.
  for (const char* s :
       {"12abc", "  -42", "+0x1p3", "3.25e2xyz", "9223372036854775808", "-9223372036854775809", "4294967295",
        "-2147483649", "inf", "nan(12)", "0,5", "1e-400", ".5", "0x"}) {
    Seed("numbers", "n" + std::to_string(n++), s);
  }
  n = 0;
  for (const char* s : {"LOG_MEMSHARE_PARAM", "Global\\Lumvex", "..", "a/b", ".hidden", ""}) {
    // Odd entries get the prefix "ns-1", even ones an empty prefix. The counter is raised in a
    // statement of its own because n is used in two arguments, whose order of evaluation is not
    // fixed.
    Seed("ipc_names", "name" + std::to_string(n), Len8(n % 2 ? "ns-1" : "") + s);
    ++n;
  }
}

void MachineConfig() {
  const std::string folder = pcfuzz::ProgramFolder().string();
  pcfuzz::PutFile("Config.ini", Slurp(g_source / "data/Config.ini"));
  Seed("machine_config", "data_config_ini", Slurp(g_source / "data/Config.ini"));
  // Declared before cfg, which is given its raw pointer, so the record is destroyed after it.
  auto record = std::make_unique<__POC_PRINT_PARAM>();
  CPrintConfigFile cfg;
  cfg.PCFSetPrintParam(record.get());
  if (cfg.PCFGoReadVersionManagerParam(folder) == 1 && cfg.PCFReadConfigIni(folder, "Config.ini") == 1) {
    // Emptied between reading and writing, so the seed holds what the writer produces from the
    // loaded record and no lines left from the data file.
    pcfuzz::PutFile("Config.ini", "");
    if (cfg.PCFWriteConfigIni(folder, "Config.ini") == 1) {
      Seed("machine_config", "written", Slurp(pcfuzz::ProgramFolder() / "Config.ini"));
    }
  }
  cfg.PCFFreeConfigFile();
  Seed("version_file", "ptd_pdc", Slurp(pcfuzz::BuiltProgramFolder() / "config/PTD.pdc"));
}

void CleanProgramme() {
  const auto path = pcfuzz::ProgramFolder() / "config/chac_seed.c";
  // PutFile takes the system's backslash form and converts it, so this is the same file as path
  // above. It starts empty, and everything in the seed comes from the writers below.
  pcfuzz::PutFile("config\\chac_seed.c", "");
  CIniFile ini;
  ini.SetFileName(path.string());
  ini.Load(0);
  WriteCleanNameLists(ini, {{"标准清洗", 0}, {"强力清洗", 1}}, {{"强", 0}, {"浅", 1}});
  CCleanProgramme p;
  for (int k = 0; k < 4; ++k) {
    // Value-initialised, so the fields that are not set here are zero. The four actions get the
    // outputs 0, 4, 8 and 12.
    __CLEAN_PRINT_CONFIG_STRUCT a{};
    a.nOutput = k * 4;
    a.nReMark = 1;
    SetCleanRemark(CleanKindRemark(a, a.nOutput), "动作 " + std::to_string(k));
    p.arrActions.push_back(a);
  }
  // The two stage counts, 2 and 2, add up to the four actions appended above.
  p.nStageNum[0] = 2;
  p.nStageNum[3] = 2;
  WriteCleanProgramme(ini, 0, 0, -1, p);
  WriteCleanProgramme(ini, 1, 1, 0, p);
  // The seed is read back from disk, so the settings have to be saved first.
  ini.Save();
  Seed("clean_programme", "written", Byte(0x0D) + Slurp(path));
}

void BoardSim() {
  const auto path = pcfuzz::ProgramFolder() / "config/seed.nvm";
  boardsim::Nvm nvm(32, 16, path);
  for (std::size_t i = 0; i < nvm.Flash().size(); ++i) nvm.Flash()[i] = static_cast<std::uint8_t>(i);
  // The loop wrote straight through the reference that Flash() returns, so the change is announced
  // before Save().
  nvm.MarkDirty();
  if (nvm.Save()) Seed("boardsim_nvm", "written_32_16", Byte(2) + Byte(2) + Slurp(path));
  Seed("boardsim_selector", "usb3",
       "[BoardSim]\nEnabled=1\nUsb=3.0\nBoardKind=0x0102\nRingSizeMultiple=1\nMotorTimeScale=0\n"
       "ClockScale=100\nXGearRate=3.47379\n[Limits]\nXMaxPulses=100000\nYEndless=1\n[Faults]\nBulkShort=2\n"
       "StuckReadPointer=1\n");
  Seed("boardsim_selector", "usb2_disabled", "[BoardSim]\nEnabled=0\nUsb=2.0\n");

  // The ink-pressure controller's saved thresholds, as it saves them.
  pcfuzz::PutFile("config\\Tamsel.ini", "[Tamsel]\nControllerPort=3\nBaudRate=115200\n");
  Seed("tamsel_setup", "setup", Byte(0) + Slurp(pcfuzz::ProgramFolder() / "config/Tamsel.ini"));
  auto port = platform::LoadObject<CPrintDeviceSerialPortVirtual>("Tamsel.dll", kTamselFactoryName,
                                                                  kTamselDestroyName);
  // If the plug-in does not load, or loads with a warning, only the "saved" seed is left out.
  if (port.made == 1 && port && port.warning.empty()) {
    port.object->OpenComm("COM3", 115200, 8, 0, 0, 0, 0);
    port.object->SetPressureThresholdSet(-2.5f, -0.25f, -2.0f, -0.75f);
    // The thresholds have to be set before this call; the seed is the file that it leaves in the
    // config folder.
    if (port.object->SavePressureThresholdSet() == 1) {
      Seed("tamsel_setup", "saved", Byte(1) + Slurp(pcfuzz::ProgramFolder() / "config/TamselSaved.ini"));
    }
  }
}

void Records() {
  auto mem = std::make_unique<_LOG_MEMSHARE_PARAM>();
  // The structure is written out as raw bytes, so anything the appends do not touch must have a
  // fixed value for the seed to be the same in every build.
  std::memset(mem.get(), 0, sizeof *mem);
  logmem::TryAppend(*mem, 1, "Drumlin: the board answers");
  logmem::TryAppend(*mem, 2, "日志 " + std::string(1100, 'x'));
  // Only the front of the structure is taken: 8 bytes and the length of three texts, for two
  // appended records.
  const std::string image(reinterpret_cast<const char*>(mem.get()), 8 + 3 * LOG_TEXT_SIZE);
  Seed("log_memory", "two_records", Byte(0x0A) + image + Len16("a third record"));
  Seed("log_memory", "two_records_server", Byte(0x80) + image);
  // The lock is set only now, so the two seeds above show the memory unlocked. The image is a
  // copy, which is why the last seed reads the structure again.
  logmem::LockWord(*mem).store(1);
  Seed("log_memory", "locked_server",
       Byte(0x80) + std::string(reinterpret_cast<const char*>(mem.get()), 8 + 3 * LOG_TEXT_SIZE));

  __CLEAN_PRINT_CONFIG_STRUCT r{};
  r.nOutput = 3;
  r.nReMark = 1;
  SetCleanRemark(CleanKindRemark(r, 3), "清洗");
  // Exactly as large as the record, because the write below gets a bare pointer and no size.
  std::string view(sizeof r, '\0');
  CleanShareWriteView(view.data(), r);
  Seed("clean_share", "done_record", Byte(5) + Byte(0) + std::string(16, '\0') + view);
  // The same record with the mark cleared: 1 makes the done form, 0 the pending one.
  r.nReMark = 0;
  CleanShareWriteView(view.data(), r);
  Seed("clean_share", "pending_record", Byte(16) + Byte(1) + std::string(16, '\x01') + view);
}

void BoardReplies() {
  // Every transfer answered whole and well, with data that counts up.
  std::string good;
  // Forty answers of 65 bytes each, 2600 in all: a leading 3, then 64 data bytes that start at the
  // answer's own number, so the last answer runs from 39 to 102.
  for (int i = 0; i < 40; ++i) {
    good += Byte(3);
    for (int k = 0; k < 64; ++k) good += Byte(i + k);
  }
  Seed("board_replies", "usb3_plugin", Byte(0) + Byte(7) + good);
  Seed("board_replies", "usb2_plugin", Byte(1) + Byte(3) + good);
  Seed("board_replies", "models", Byte(2) + Byte(0) + good);
  Seed("board_replies", "short_and_stalls",
       Byte(3) + Byte(1) + Byte(0x13) + Byte(2) + "ab" + Byte(0) + Byte(1) + good);
}

// Print files of every dialect and depth the previews read, and the pictures the builder makes of them.
void Previews() {
  int n = 0;
  for (int dialect = 1; dialect <= 4; ++dialect)
    for (std::uint32_t bits : {1u, 2u, 4u}) {
      // The 4-bit files have six colours, the others four.
      const std::string file = PrintFile(dialect, 48, 40, bits == 4 ? 6 : 4, bits, 40);
      const std::string name = "d" + std::to_string(dialect) + "_bits" + std::to_string(bits);
      Seed("preview_files", name, Byte(0) + file);
      // All twelve files become seeds, but only the first three, dialect 1 with 1, 2 and 4 bits,
      // are also built into a picture.
      if (++n > 3) continue;
      const fs::path p = pcfuzz::PutFile("seed.prn", file);
      std::uint8_t header[64];
      std::vector<std::uint8_t> bmp;
      // Stays 1, so the build is never told to stop early.
      const std::atomic<int> keepGoing{1};
      if (preview::BuildPreviewBmp(p.string(), header, keepGoing, nullptr, bmp) == preview::BuildEnd::Built)
        Seed("preview_files", "picture_" + name,
             Byte(1) + std::string(reinterpret_cast<const char*>(bmp.data()), bmp.size()));
    }
  // The header declares 40 lines and 10 are written.
  Seed("preview_files", "cut_short", Byte(0) + PrintFile(1, 48, 40, 4, 2, 10));
}

// The print-drive library's companion files, by the drive_files target's selector (kind, shape, mode):
// the files it writes from its own writers, the files it only reads from data/ and the suites' forms.
void DriveFiles() {
  const fs::path file = pcfuzz::ProgramFolder() / "config/seed_drive_file";
  // Runs one writer on an emptied scratch file, so nothing of the previous kind remains in it. The
  // result is the three selector bytes and the file's content, or an empty string when the writer
  // returns 0.
  auto written = [&](int kind, int shape, auto write) {
    pcfuzz::PutFile("config\\seed_drive_file", "");
    if (write() == 0) return std::string();
    return Byte(kind) + Byte(shape) + Byte(0) + Slurp(file);
  };
  auto record = std::make_unique<__POC_PRINT_PARAM>();
  record->stVersionManagerParam.dwChannelCount = 4;
  for (int rotary : {0, 1}) {
    record->nSpecialPrinterType = rotary ? kRotaryMachine : 0;
    // The rotary flag goes into the top bit of the shape byte: 3 for the plain machine, 3 | 128 =
    // 131 for the rotary one. The record above is set to match.
    const std::string media =
        written(1, 3 | (rotary << 7), [&] { return cfgfile::WriteMediaProfile(file, *record, 1); });
    if (!media.empty()) Seed("drive_files", rotary ? "media_new_rotary" : "media_new", media);
  }
  Seed("drive_files", "media_default",
       Byte(1) + Byte(3) + Byte(0) + Slurp(g_source / "data/config/media/default/default.cfg"));
  // The index serves both as the shape byte and as the SignalFile value, so the seed's selector
  // agrees with the file that was written.
  for (int which = 0; which < 7; ++which) {
    const std::string bytes = written(2, which, [&] {
      return cfgfile::WriteSignalFile(file, static_cast<cfgkeys::SignalFile>(which), *record);
    });
    if (!bytes.empty()) Seed("drive_files", "signal_" + std::to_string(which), bytes);
  }
  Seed("drive_files", "signal_sigcfi",
       Byte(2) + Byte(0) + Byte(0) + Slurp(g_source / "data/config/SIGCFI.sg"));
  Seed("drive_files", "print_offset", Byte(0) + Byte(3) + Byte(0) + Slurp(g_source / "data/config/PAOF.p"));
  auto block = std::make_unique<__TASK_PARAM_TO_PRINT>();
  block->nRePrintCopys = 3;
  block->dbXMarginWidth = 12.5;
  std::snprintf(block->szPrnFilePath, sizeof block->szPrnFilePath, "%s", "D:\\jobs\\样品.prn");
  Seed("drive_files", "job", written(3, 0, [&] { return cfgfile::WriteJobFile(file, *block); }));
  Seed("drive_files", "progress", written(4, 0, [&] {
         return cfgfile::WriteProgressFile(file, cfgkeys::PrintProgress{7, 2, 1});
       }));
  std::int32_t steps[11];
  // Eleven steps from -3 to 9997, the first of them negative.
  for (int i = 0; i < 11; ++i) steps[i] = 1000 * i - 3;
  Seed("drive_files", "y_steps",
       written(5, 3, [&] { return cfgfile::WriteMoveYStepPulse(file, steps, 11); }));
  fs::remove(file);
  Seed("drive_files", "close_nozzle_option",
       Byte(6) + Byte(7) + Byte(1) +
           "[CLOSE_NOZZLE_OPTION]\nnCloseNozzleOptionNum=2\nwInvalidNozzlesOfTop_1=5\n"
           "wInvalidNozzlesOfBottom_1=3\ndwOffNozzleSeamlessEclosionLine_1=90\n");
  std::string offNozzle(corvaneconfig::kOffNozzleHeaderBytes, '\0');
  offNozzle.replace(0, 4, "hjkj");
  // One byte is set at each offset and the three after it stay zero, which makes the 32-bit values
  // 4, 2, 1 and 1 when read low byte first. The header must be longer than 20 bytes for these
  // indexes to be valid.
  for (int at : {8, 12, 16, 20}) offNozzle[static_cast<std::size_t>(at)] = at == 8 ? 4 : at == 12 ? 2 : 1;
  Seed("drive_files", "off_nozzle", Byte(7) + Byte(7) + Byte(0) + offNozzle + std::string(8, '\1'));
  // Three modes are announced and only number 0 is described. Of its nozzle channels, 99 and -1
  // lie outside the six that the file declares.
  Seed("drive_files", "off_head",
       Byte(8) + Byte(7) + Byte(0) +
           "[PARAMS_CLOSE_HEAD_NUM]\nnCloseHeadNameNum=3\nnColorChannelMode=1\nnRealNozzleChannel=6\n"
           "[CLOSE_HEAD_MODE_NAME]\nwHeadGroupNums[0]=1\nnProcessDataNozzleChannel[0]=4\n"
           "[NOZZLE_CHANNEL_0]\nnNozzleChannel[0]=3\nnNozzleChannel[1]=99\nnNozzleChannel[2]=-1\n"
           "[COLOR_PARITY_0]\nnColorParity[0]=1\n[COLOR_CHANNEL_0]\nnColorChannel[0]=8\n");
  // Nine names are announced but only number 1 is described. Its 3 prints of 2 colours have all
  // six nColor values; the repeat section also counts 3 by 2 but gives only the first colour of
  // each print.
  Seed("drive_files", "white_ink",
       Byte(9) + Byte(0x41) + Byte(1) +
           "[PARAMS_NUM]\nnColorNameCount=9\n"
           "[WHITE_INK_MODE_NAME]\nnPrintCount[1]=3\nnColorCount[1]=2\nnBackPrint[1]=1\nnWhiteType[1]=4\n"
           "nRepeatPrintCount[1]=3\nnRepeatColorCount[1]=2\n"
           "[WHITE_INK_COLOR_1]\nnCurBackPrint[0]=1\nnColor[0][0]=2\nnColor[0][1]=0\nnColor[1][0]=1\n"
           "nColor[1][1]=3\nnColor[2][0]=8\nnColor[2][1]=6\n"
           "[REPEAT_WHITE_INK_COLOR_1]\nnColor[0][0]=4\nnColor[1][0]=1\nnColor[2][0]=5\n");
  Seed("drive_files", "speed_limit",
       Byte(10) + Byte(0) + Byte(0) + "[360x360]\ndbXMoveSpeedLimit[0]=120.5\n");
}

// The statistics: result files as the plug-in saves them (new, two resolutions, the stored sum
// changed by hand) and print files as the ink page counts them.
void InkStatistics() {
  // The selector byte with no file content behind it.
  Seed("ink_statistics", "result_empty", Byte(0));
  ravelin::RavelinResult r;
  r.timeText = "1D:2H:3M:4S";
  r.areaText = "12.500000";
  r.names = {"720*600", "360*720"};
  // The table values are sums of powers of two, so a double holds them exactly and no rounding
  // enters the file.
  r.tables.completedInk[0][0] = 0.25;
  r.tables.otherInk[1][3] = 0.125;
  r.tables.printedArea[0] = 1.5;
  r.tables.unprintedArea[1] = 0.5;
  const std::string file = ravelin::SerializeRavelinResult(r);
  Seed("ink_statistics", "result_two_resolutions", Byte(0) + file);
  std::string changed = file;
  // Flipping one bit guarantees a byte that differs from the stored one, whatever its value was.
  changed[changed.size() - 1] ^= 0x40;
  Seed("ink_statistics", "result_sum_changed", Byte(0) + changed);
  for (int dialect = 1; dialect <= 4; ++dialect)
    Seed("ink_statistics", "print_d" + std::to_string(dialect),
         Byte(1) + PrintFile(dialect, 64, 20, 4, 2, 20));
  // 7 of the 20 declared lines are present.
  Seed("ink_statistics", "print_1bit_cut_short", Byte(1) + PrintFile(1, 64, 20, 6, 1, 7));
}

// A sender's link as the receiver's protocol frames it, and the job messages of the mailslot.
void Messages() {
  const auto h = testsupport::MakePrnHeader(40, 300, 4);
  for (int dialect : {1, 3}) {
    // Sized for the dialect beforehand, because EncodeHeader writes through a bare pointer.
    std::vector<std::uint8_t> header(prn::HeaderSize(dialect));
    prn::EncodeHeader(dialect, h, header.data());
    std::string link;
    const auto add = [&](const std::vector<std::uint8_t>& f) { link.append(f.begin(), f.end()); };
    add(lanthorn::EncodeJob(12, "poster", header));
    for (std::uint32_t k = 0; k < 2; ++k) {
      // The 300 lines travel as two sections, 256 and 44. The section header announces exactly the
      // number of bytes appended after it, filled with 0x11 in the first section and 0x22 in the
      // second.
      const std::uint64_t bytes = (k == 0 ? 256 : 44) * prn::BytesPerLineAllColours(h);
      add(lanthorn::EncodeSectionHeader(k, bytes));
      link.append(bytes, static_cast<char>(0x11 * (k + 1)));
    }
    add(lanthorn::EncodeFrame(lanthorn::kEnd, {}));
    const std::string d = std::to_string(dialect);
    Seed("lanthorn_message", "job_dialect" + d, Byte(63) + link);
    Seed("lanthorn_message", "job_in_small_chunks_dialect" + d, Byte(6) + link);
    // Two complete jobs back to back, so the second starts right after the end frame of the first.
    Seed("lanthorn_message", "two_jobs_dialect" + d, Byte(63) + link + link);
  }

  // A fixed record of 296 bytes: the type at 0, the path from 1, and a flag at 261, which leaves
  // 260 bytes for the path.
  std::string record(296, '\0');
  record[0] = 0;
  const std::string path = "/tmp/jobs/poster.prn";
  // Replaces as many bytes as it inserts, so the record keeps its length and the path stays
  // zero-terminated.
  record.replace(1, path.size(), path);
  record[261] = 1;
  Seed("mailslot_message", "add_job_296", Byte(0) + record);
  Seed("mailslot_message", "add_job_300", Byte(0) + record + "tail");
  Seed("mailslot_message", "cut_10", Byte(0) + record.substr(0, 10));
  Seed("mailslot_message", "cancel_read_short", Byte(250) + Byte(1) + std::string(295, '\0'));

  // The frame's parse: the first byte says whether the complete file is there.
  Seed("mailslot_job", "sections_job", Byte(0) + record);
  std::string whole = record;
  // The flag is the only difference from the sections job: 0 here stands for a complete file.
  whole[261] = 0;
  Seed("mailslot_job", "complete_file_there", Byte(1) + whole);
  Seed("mailslot_job", "complete_file_gone", Byte(0) + whole);
  Seed("mailslot_job", "longer_than_the_record", Byte(1) + whole + "tail");
  Seed("mailslot_job", "cut_10", Byte(1) + whole.substr(0, 10));
  std::string legacy = record;
  // The path has 20 characters, so the four bytes from 17 on, ".prn", give way to two two-byte
  // characters and the length stays the same.
  legacy.replace(1 + path.size() - 4, 4, "\xB4\xF2\xD3\xA1");  // a GB18030 name
  Seed("mailslot_job", "legacy_code_page_name", Byte(0) + legacy);
  // Messages of a single type byte with no record behind it; the seeds are named type_1, type_2
  // and type_7.
  for (const char type : {'\1', '\2', '\7'})
    Seed("mailslot_job", std::string("type_") + char('0' + type), Byte(0) + type);

  // The history file as the task list writes it.
  std::vector<__PRINT_TASK_INFO> tasks(3);
  std::vector<const __PRINT_TASK_INFO*> history;
  for (std::size_t k = 0; k < tasks.size(); ++k) {
    std::snprintf(tasks[k].szTaskName, sizeof tasks[k].szTaskName, "job%zu.prn", k);
    std::snprintf(tasks[k].stTaskParam.szPrnFilePath, sizeof tasks[k].stTaskParam.szPrnFilePath,
                  "/jobs/job%zu.prn", k);
    tasks[k].nTaskState = TASK_DONE;
    // The list holds pointers into tasks, which has its full size from the start and must not grow
    // while they are in use.
    history.push_back(&tasks[k]);
  }
  const std::string three = tasklist::SerializeHistory(history);
  Seed("history_file", "three", three);
  Seed("history_file", "empty", tasklist::SerializeHistory({}));
  std::string longer = three;
  // The first byte now says 9 while the data still holds three tasks.
  longer[0] = 9;
  Seed("history_file", "count_past_the_data", longer);
  // The last 100 bytes are missing, although the front of the file is unchanged.
  Seed("history_file", "cut_record", three.substr(0, three.size() - 100));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: fuzz_seed_writer <seed folder> <source tree>\n");
    return 2;
  }
  g_out = argv[1];
  g_source = argv[2];
  std::error_code ec;
  // Everything in the seed folder is deleted, so seeds that are no longer written do not linger.
  // The argument must therefore name a folder that holds nothing else.
  fs::remove_all(g_out, ec);
  fs::create_directories(g_out);
  PrintFiles();
  TileEdges();
  GreyTemplates();
  Texts();
  MachineConfig();
  CleanProgramme();
  BoardSim();
  Records();
  BoardReplies();
  Previews();
  DriveFiles();
  InkStatistics();
  Messages();
  return 0;
}
