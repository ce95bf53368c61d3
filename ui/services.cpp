// Message boxes and file dialogs: thread hand-over and the model's rules around the face's answer.
#include "ui/services.h"

#include <filesystem>

#include "ui/application.h"
#include "ui/dialog.h"

namespace ui {

// The answer when there is no application to ask through, and the one a face can fall back on.
// Sets with a Cancel button share the default case.
int DefaultMessageBoxAnswer(unsigned style) {
  switch (style & MB_TYPEMASK) {
    case MB_OK:
      return IDOK;
    case MB_YESNO:
      return IDNO;
    case MB_ABORTRETRYIGNORE:
      return IDABORT;
    default:
      return IDCANCEL;
  }
}

int MessageBox(std::string_view text, std::optional<std::string> caption, unsigned style, Window* owner) {
  MessageBoxRequest req{std::string(text), std::move(caption), style, owner};
  int answer = DefaultMessageBoxAnswer(style);
  if (!Application::CallerIsUiThread()) req.owner = nullptr;  // a worker's window pointer is not safe there
  // The lambda writes to locals by reference, so this relies on InvokeOnUi returning only after it
  // has run. Without a live application the answer stays at its default.
  Application::InvokeOnUi([&] {
    if (Application* a = Application::Current()) answer = a->GetFace().ShowMessageBox(req);
  });
  return answer;
}

// Reads pairs of description and patterns split by bars: "Print|*.prn;*.prt|All|*.*||" gives two
// filters, the first with two patterns.
std::vector<FileFilter> ParseFilters(std::string_view text) {
  std::vector<std::string> parts;
  std::size_t pos = 0;
  // A bar at the very end leaves pos equal to size(), where substr is still valid and gives the
  // empty piece that ends the list.
  while (pos <= text.size()) {
    const std::size_t bar = text.find('|', pos);
    const std::string_view piece =
        text.substr(pos, bar == std::string_view::npos ? std::string_view::npos : bar - pos);
    if (piece.empty()) break;
    parts.emplace_back(piece);
    if (bar == std::string_view::npos) break;
    pos = bar + 1;
  }
  std::vector<FileFilter> out;
  // A last description without patterns has no partner and is dropped.
  for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
    FileFilter f;
    f.description = parts[i];
    std::string_view pats = parts[i + 1];
    std::size_t p = 0;
    while (p <= pats.size()) {
      const std::size_t semi = pats.find(';', p);
      std::string_view one =
          pats.substr(p, semi == std::string_view::npos ? std::string_view::npos : semi - p);
      while (!one.empty() && one.front() == ' ') one.remove_prefix(1);
      // Empty patterns are skipped, so "*.a; ;*.b" gives two.
      if (!one.empty()) f.patterns.emplace_back(one);
      if (semi == std::string_view::npos) break;
      p = semi + 1;
    }
    out.push_back(std::move(f));
  }
  return out;
}

namespace {

// Windows-style file dialogs ask again after a refused choice; a face that keeps giving refused answers
// is treated as a cancel after this many rounds.
constexpr int kMaxRounds = 16;

// The hosted child lives exactly as long as the dialog shows.
class HostedChild {
 public:
  explicit HostedChild(Dialog* d) : dialog_(d) {
    if (dialog_ && !dialog_->IsCreated()) dialog_->Create(nullptr);
  }
  // A dialog that had been created before this object took it is destroyed as well.
  ~HostedChild() {
    if (dialog_) dialog_->Destroy();
  }
  HostedChild(const HostedChild&) = delete;
  HostedChild& operator=(const HostedChild&) = delete;

 private:
  Dialog* dialog_;
};

FileDialogResult RunOnUi(FileDialogRequest& req) {
  Application* app = Application::Current();
  FileDialogResult r;
  if (!app) return r;
  // Made once for all rounds, so the child stays alive when a choice is refused and the dialog is
  // shown again.
  const HostedChild child(req.hostedChild);
  for (int round = 0; round < kMaxRounds; ++round) {
    r = app->GetFace().ShowFileDialog(req);
    if (!r.ok || r.paths.empty()) return FileDialogResult{};
    if (!req.multiSelect && r.paths.size() > 1) r.paths.resize(1);
    if (req.kind == FileDialogKind::Save) {
      std::filesystem::path p(r.paths[0]);
      // Added before the overwrite check, so that the check sees the final name: "report" with
      // "prn" or ".prn" becomes "report.prn", while "report.txt" stays.
      if (!req.defaultExtension.empty() && !p.has_extension()) {
        const std::string ext =
            req.defaultExtension.front() == '.' ? req.defaultExtension : "." + req.defaultExtension;
        r.paths[0] += ext;
      }
      // With an error code, exists does not throw; a path that cannot be examined counts as absent
      // and is returned without a question.
      std::error_code ec;
      if (req.overwritePrompt && std::filesystem::exists(r.paths[0], ec)) {
        const std::string name = std::filesystem::path(r.paths[0]).filename().string();
        if (app->GetFace().ShowMessageBox(
                {name + " already exists.\nDo you want to replace it?",
                 req.title.empty() ? std::optional<std::string>("Save As") : req.title,
                 MB_YESNO | MB_ICONWARNING, req.owner}) != IDYES)
          continue;
      }
      return r;
    }
    if (req.kind == FileDialogKind::Open && req.mustExist) {
      std::string missing;
      for (const std::string& p : r.paths) {
        std::error_code ec;
        if (!std::filesystem::exists(p, ec)) {
          missing = p;
          break;
        }
      }
      // One missing file refuses the whole selection; the dialog then opens again, which uses up a
      // round.
      if (!missing.empty()) {
        app->GetFace().ShowMessageBox({missing + "\nFile not found.\nCheck the file name and try again.",
                                       req.title.empty() ? std::optional<std::string>("Open") : req.title,
                                       MB_OK | MB_ICONWARNING, req.owner});
        continue;
      }
    }
    return r;
  }
  return FileDialogResult{};
}

}  // namespace

FileDialogResult ShowFileDialog(FileDialogRequest request) {
  FileDialogResult result;
  if (!Application::CallerIsUiThread()) request.owner = nullptr;
  Application::InvokeOnUi([&] { result = RunOnUi(request); });
  return result;
}

std::optional<std::string> BrowseForFolder(std::string title, std::string initialFolder, Window* owner) {
  FileDialogRequest req;
  req.kind = FileDialogKind::Folder;
  req.title = std::move(title);
  req.initialFolder = std::move(initialFolder);
  req.owner = owner;
  FileDialogResult r = ShowFileDialog(std::move(req));
  // A cancelled dialog gives nullopt, as does having no live application.
  if (!r.ok || r.paths.empty()) return std::nullopt;
  return r.paths[0];
}

}  // namespace ui
