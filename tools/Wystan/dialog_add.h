// CDialogAdd: the name dialog of the cleaning tool, for adding and renaming cleaning modes and
// intensities. The purpose code picks the title; the preset text fills the field.
#pragma once

#include <string>

#include "ui/dialog.h"

class CDialogAdd : public ui::Dialog {
 public:
  enum { IDD = 129, IDC_EDIT_NAME = 1008 };

  CDialogAdd(int purpose, std::string preset);

  // The edited text, after OK.
  const std::string& EnteredText() const { return m_strText; }

  void CreateControls() override;
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  int m_nPurpose;
  std::string m_strText;
};
