// Text lookup hook per module.
#include "ui/texts.h"

#include <map>
#include <mutex>

#include "ui/window.h"

namespace ui {

namespace {
struct Registry {
  std::mutex mutex;  // protects sources (deliverables may look up texts from their worker threads)
  // The transparent comparator lets Text look up a string_view without building a std::string
  // first.
  std::map<std::string, TextSource, std::less<>> sources;
};
Registry& TheRegistry() {
  static Registry r;
  return r;
}
}  // namespace

void SetTextSource(std::string_view module, TextSource source) {
  Registry& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  if (source)
    r.sources[std::string(module)] = std::move(source);
  else
    r.sources.erase(std::string(module));
}

std::string Text(std::string_view module, std::string_view section, std::string_view key,
                 std::string_view fallback) {
  // The source is copied under the lock but called after its release, so a source may itself call
  // Text or SetTextSource without blocking on the mutex, and one removed meanwhile stays alive
  // until this call ends.
  TextSource source;
  {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    auto it = r.sources.find(module);
    if (it != r.sources.end()) source = it->second;
  }
  if (source)
    if (auto t = source(section, key)) return *t;
  return std::string(fallback);
}

void ApplyTexts(Window& window, std::string_view module, std::string_view section,
                const std::vector<CaptionSpec>& table) {
  for (const CaptionSpec& c : table) {
    // Find searches the whole subtree, so captions of nested controls work too; an id that is not
    // found is skipped.
    Window* w = c.id == 0 ? &window : window.Find(c.id);
    if (w) w->SetText(Text(module, section, c.key, c.fallback));
  }
}

}  // namespace ui
