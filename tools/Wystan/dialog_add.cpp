// CDialogAdd (see dialog_add.h).
#include "tools/Wystan/dialog_add.h"

#include "tools/Wystan/wystan_texts.h"
#include "ui/controls.h"

namespace {

// Holds one name string and puts it through a small modal dialog. The constructor stores the
// preset in m_strText, OnInitDialog copies it into the edit field, and OnOK reads the field back
// into the same member before the base class ends the dialog. A cancelled dialog therefore leaves
// the preset there, so callers check the result of DoModal before they use the text.
struct Title {
  const char* zh;
  const char* en;
};
// Position = purpose code; any other code gets the last entry.
const Title kTitles[] = {
    {"清洗机型添加", "Add Clean Type"},
    {"清洗机型编辑", "Edit Clean Type"},
    {"清洗模式添加", "Add Clean Mode"},
    {"清洗模式编辑", "Edit Clean Mode"},
    {"清洗强度添加", "Add Clean\tIntensit"},
    {"清洗强度编辑", "Edit Clean Intensit"},
    {"清洗模式", "Clean Mode"},
};

}  // namespace

CDialogAdd::CDialogAdd(int purpose, std::string preset)
    : ui::Dialog("添加", {300, 130}), m_nPurpose(purpose), m_strText(std::move(preset)) {
  SetName("CDialogAdd");
  SetId(IDD);
}

void CDialogAdd::CreateControls() {
  ui::AddControls(*this,
                  {
                      {ui::ControlKind::Edit, IDC_EDIT_NAME, "", ui::Rect::FromSize(20, 20, 260, 24)},
                      {ui::ControlKind::DefaultButton, ui::IDOK, "确定", ui::Rect::FromSize(60, 70, 80, 26)},
                      {ui::ControlKind::Button, ui::IDCANCEL, "取消", ui::Rect::FromSize(160, 70, 80, 26)},
                  });
}

bool CDialogAdd::OnInitDialog() {
  const int english = LoadLanguage();
  const int last = static_cast<int>(std::size(kTitles)) - 1;
  // With seven titles last is 6: code 4 takes row 4, while 6, -1 and 40 all take row 6.
  const Title& t = kTitles[m_nPurpose >= 0 && m_nPurpose < last ? m_nPurpose : last];
  SetText(Tr(english, t.zh, t.en));
  ApplyEnglishCaptions(*this, {{ui::IDOK, "确定", "OK"}, {ui::IDCANCEL, "取消", "Cancel"}}, english);
  SetItemText(IDC_EDIT_NAME, m_strText);
  return true;
}

void CDialogAdd::OnOK() {
  m_strText = GetItemText(IDC_EDIT_NAME);
  ui::Dialog::OnOK();
}
