// The upper row of the main window without the frame: the settings, image and status views side by side
// in a splitter of a frame of their own, the tasks the suites show in them, and a print job with a
// picture worth looking at for the screenshots.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "common/print_task_info.h"
#include "common/prn_header.h"
#include "mainapp/preview/preview_builder.h"
#include "mainapp/views/main_set_form.h"
#include "mainapp/views/task_image_form.h"
#include "mainapp/views/task_status_form.h"
#include "support/prn_file_writer.h"
#include "ui/frame.h"

namespace viewstest {

// The three views in one row, widths as given (the status view takes the rest of the frame).
struct UpperRow {
  UpperRow(int setWidth, int imageWidth, int statusWidth, int height)
      : frame("Lumvex", {setWidth + imageWidth + statusWidth + 2 * ui::Splitter::kBar, height}) {
    frame.Create();
    auto& row = frame.Add<ui::Splitter>(0xE900, ui::Rect{});
    row.CreateStatic(1, 3);
    row.SetColumnInfo(0, setWidth, 100);
    row.SetColumnInfo(1, imageWidth, 100);
    set = &static_cast<CMainSetForm&>(row.SetPane(0, 0, std::make_unique<CMainSetForm>()));
    image = &static_cast<CTaskImageForm&>(row.SetPane(0, 1, std::make_unique<CTaskImageForm>()));
    status = &static_cast<CTaskStatusForm&>(row.SetPane(0, 2, std::make_unique<CTaskStatusForm>()));
    frame.SetClient(row);
  }
  ui::Frame frame;
  CMainSetForm* set = nullptr;
  CTaskImageForm* image = nullptr;
  CTaskStatusForm* status = nullptr;
};

struct TaskSpec {
  std::uint32_t width = 900, height = 600, xDpi = 720, yDpi = 720;
  std::uint32_t bytesPerLine = 225, colours = 4;
  std::uint32_t serial = 1;
  int regional = 0;
  std::string name = "poster.prn";
};

inline void SetHeader(__PRINT_TASK_INFO& task, const TaskSpec& s) {
  _VUNT_Prn_Image_Info h;
  h.dwMagic = prn::kMagicVunt;
  h.dwXDpi = s.xDpi, h.dwYDpi = s.yDpi, h.dwWidth = s.width, h.dwHeight = s.height;
  h.dwBytesPerLine = s.bytesPerLine, h.dwColorNum = s.colours;
  std::memcpy(task.byPrnFileHeader, &h, sizeof h);
}

inline std::unique_ptr<__PRINT_TASK_INFO> MakeTask(const TaskSpec& s, const std::string& bmpPath = {}) {
  auto t = std::make_unique<__PRINT_TASK_INFO>();
  SetHeader(*t, s);
  std::strncpy(t->szTaskName, s.name.c_str(), sizeof t->szTaskName - 1);
  std::strncpy(t->szPreviewBmpPath, bmpPath.c_str(), sizeof t->szPreviewBmpPath - 1);
  t->stTaskParam.uiSerialNumber = s.serial;
  t->stTaskParam.bRegionalPrint = s.regional;
  return t;
}

// A 2400 x 1600 dot, four-ink, 2-bit job at 720 dpi in diagonal bands, with its preview picture built
// beside it (so adding it needs no preview dialog); task gets its header, name and both paths.
inline bool WriteBandedJob(const std::filesystem::path& prn, __PRINT_TASK_INFO& task) {
  _VUNT_Prn_Image_Info h = testsupport::MakePrnHeader(2400, 1600, 4);
  h.dwXDpi = h.dwYDpi = 720;
  {
    std::ofstream out(prn, std::ios::binary | std::ios::trunc);
    std::uint8_t head[prn::kLargestHeader];
    out.write(reinterpret_cast<const char*>(head),
              static_cast<std::streamsize>(prn::EncodeHeader(1, h, head)));
    std::vector<char> line(static_cast<std::size_t>(h.dwBytesPerLine) * h.dwColorNum);
    for (std::uint32_t y = 0; y < h.dwHeight; ++y) {
      for (std::uint32_t c = 0; c < h.dwColorNum; ++c)
        for (std::uint32_t i = 0; i < h.dwBytesPerLine; ++i) {
          const std::uint32_t band = (i * 4 + y) / 300 % 5;
          line[c * h.dwBytesPerLine + i] = static_cast<char>(band == c             ? 0xFF
                                                             : (band + 1) % 4 == c ? 0x55
                                                                                   : 0);
        }
      out.write(line.data(), static_cast<std::streamsize>(line.size()));
    }
    if (!out) return false;
  }
  std::memcpy(task.byPrnFileHeader, &h, sizeof h);
  const std::string name = prn.filename().string(), bmp = prn.string() + ".bmp";
  std::strncpy(task.szTaskName, name.c_str(), sizeof task.szTaskName - 1);
  std::strncpy(task.stTaskParam.szPrnFilePath, prn.c_str(), sizeof task.stTaskParam.szPrnFilePath - 1);
  std::strncpy(task.szPreviewBmpPath, bmp.c_str(), sizeof task.szPreviewBmpPath - 1);
  const std::atomic<int> keepGoing{1};
  return preview::BuildTaskPreview(task, keepGoing) == preview::BuildEnd::Built;
}

}  // namespace viewstest
