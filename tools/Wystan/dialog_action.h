// The action editor of the cleaning tool: CDialogAction chooses the kind of one cleaning action and
// shows one of six pages for its values (motor run, output switch, flash, wait for a motor, wait,
// carriage return). Each page can also hand its values to the running printer at once (Test and
// Return, through CCleanShareMemory) without touching the record being edited.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "common/clean_print_config.h"
#include "common/clean_share_memory.h"
#include "ui/dialog.h"

// Control ids shared by the pages.
enum : int {
  IDC_ACTION_TEST = 1064,
  IDC_ACTION_RETURN = 1065,
  IDC_ACTION_SHOWN = 1067,
  IDC_ACTION_POSITION = 1073,
};

// What every page has: the hand-over object, the kind being edited, the language flag, its values.
class CActionPage : public ui::Dialog {
 public:
  CActionPage(int idd, std::string name, CCleanShareMemory* share);

  void SetKind(std::int32_t kind) { m_nKind = kind; }
  std::int32_t Kind() const { return m_nKind; }

  // Starting values, then the record's values, then the record from the page.
  virtual void SetStartValues() = 0;
  virtual void LoadFrom(const __CLEAN_PRINT_CONFIG_STRUCT& record) = 0;
  virtual void SaveTo(__CLEAN_PRINT_CONFIG_STRUCT& record) = 0;

 protected:
  // The page's fields of a live try; null when the button has no operation on this page.
  using TryFill = std::function<void(__CLEAN_PRINT_CONFIG_STRUCT&)>;
  virtual TryFill TestFields() { return nullptr; }
  virtual TryFill ReturnFields() { return nullptr; }

  bool OnInitDialog() override;
  void OnOK() override {}
  void OnCancel() override {}

  // The text of a remark edit: the placeholder when empty; back to empty when it is the placeholder.
  void ShowRemark(int id, const char* remark);
  void StoreRemark(int id, char* field);
  std::int32_t ItemNumber(int id) const;  // the leading decimal number of the text, else 0
  void RunTry(const TryFill& fill);

  CCleanShareMemory* m_pShare;
  std::int32_t m_nKind = 0;
  int m_nEnglish = 0;
};

class CDialogMoto : public CActionPage {
 public:
  enum { IDD = 131 };
  explicit CDialogMoto(CCleanShareMemory* share);
  void CreateControls() override;
  bool OnInitDialog() override;
  // Labels and position entries of the motor kind; selects entry 0.
  void SetMotorKind();
  void SetStartValues() override;
  void LoadFrom(const __CLEAN_PRINT_CONFIG_STRUCT& record) override;
  void SaveTo(__CLEAN_PRINT_CONFIG_STRUCT& record) override;

 protected:
  TryFill TestFields() override;
  TryFill ReturnFields() override;
};

class CDialogOutput24V : public CActionPage {
 public:
  enum { IDD = 132 };
  explicit CDialogOutput24V(CCleanShareMemory* share);
  void CreateControls() override;
  bool OnInitDialog() override;
  void SetStartValues() override;
  void LoadFrom(const __CLEAN_PRINT_CONFIG_STRUCT& record) override;
  void SaveTo(__CLEAN_PRINT_CONFIG_STRUCT& record) override;

 protected:
  TryFill TestFields() override;
  TryFill ReturnFields() override;
};

class CDialogWaitMoto : public CActionPage {
 public:
  enum { IDD = 133 };
  explicit CDialogWaitMoto(CCleanShareMemory* share);
  void CreateControls() override;
  bool OnInitDialog() override;
  void SetStartValues() override;
  void LoadFrom(const __CLEAN_PRINT_CONFIG_STRUCT& record) override;
  void SaveTo(__CLEAN_PRINT_CONFIG_STRUCT& record) override;

 protected:
  TryFill TestFields() override;
  TryFill ReturnFields() override { return TestFields(); }

 private:
  void SelectMotor(std::int32_t motor);
  std::int32_t m_nMotor = 0;
};

class CDialogFlash : public CActionPage {
 public:
  enum { IDD = 134 };
  explicit CDialogFlash(CCleanShareMemory* share);
  void CreateControls() override;
  bool OnInitDialog() override;
  void SetStartValues() override;
  void LoadFrom(const __CLEAN_PRINT_CONFIG_STRUCT& record) override;
  void SaveTo(__CLEAN_PRINT_CONFIG_STRUCT& record) override;

 protected:
  TryFill TestFields() override;
  TryFill ReturnFields() override;
};

class CDialogWaitTime : public CActionPage {
 public:
  enum { IDD = 135 };
  explicit CDialogWaitTime(CCleanShareMemory* share);
  void CreateControls() override;
  bool OnInitDialog() override;
  void SetStartValues() override;
  void LoadFrom(const __CLEAN_PRINT_CONFIG_STRUCT& record) override;
  void SaveTo(__CLEAN_PRINT_CONFIG_STRUCT& record) override;

 protected:
  TryFill TestFields() override;

 private:
  void SelectPosition(int entry);
};

class CDialogXReposition : public CActionPage {
 public:
  enum { IDD = 136 };
  explicit CDialogXReposition(CCleanShareMemory* share);
  void CreateControls() override;
  bool OnInitDialog() override;
  void SetStartValues() override;
  void LoadFrom(const __CLEAN_PRINT_CONFIG_STRUCT& record) override;
  void SaveTo(__CLEAN_PRINT_CONFIG_STRUCT& record) override;

 protected:
  TryFill TestFields() override;
};

class CDialogAction : public ui::Dialog {
 public:
  enum { IDD = 130, IDC_KIND = 1023, IDC_PAGE_AREA = 1025 };

  // record is filled in place on OK only; editFlag 1 when it already holds an action.
  CDialogAction(__CLEAN_PRINT_CONFIG_STRUCT* record, int editFlag, CCleanShareMemory* share);

  void CreateControls() override;
  bool OnInitDialog() override;
  void OnOK() override;

  std::int32_t SelectedKind() const { return m_nKind; }
  // The page shown for the selected kind.
  CActionPage* VisiblePage();

 private:
  void OnKindChanged();
  void LoadRecord();
  CActionPage* PageOfKind(std::int32_t kind);

  __CLEAN_PRINT_CONFIG_STRUCT* m_pRecord;
  int m_nEdit;
  CCleanShareMemory* m_pShare;
  int m_nEnglish = 0;
  std::int32_t m_nKind = 0;
  CDialogMoto m_pageMoto;
  CDialogOutput24V m_pageOutput;
  CDialogFlash m_pageFlash;
  CDialogWaitMoto m_pageWaitMoto;
  CDialogWaitTime m_pageWaitTime;
  CDialogXReposition m_pageXReposition;
};
