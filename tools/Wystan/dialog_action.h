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
  enum {
    IDD = 131,
    IDC_SPEED_LABEL = 1054,
    IDC_SPEED = 1026,
    IDC_SPEED_EDITABLE = 1068,
    IDC_DISTANCE_LABEL = 1043,
    IDC_DISTANCE = 1027,
    IDC_DISTANCE_EDITABLE = 1069,
    IDC_ACC_LABEL = 1055,
    IDC_ACC_DISTANCE = 1028,
    IDC_ACC_EDITABLE = 1070,
    IDC_DIRECTION_LABEL = 1056,
    IDC_DIRECTION_END = 1029,
    IDC_DIRECTION_ORIGIN = 1030,
    IDC_REMARK = 1037,
  };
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
  enum { IDD = 132, IDC_SWITCH_GROUP = 1057, IDC_SWITCH_ON = 1030, IDC_SWITCH_OFF = 1031, IDC_REMARK = 1039 };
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
  enum {
    IDD = 133,
    IDC_MOTOR_GROUP = 1058,
    IDC_MOTOR_X = 1032,
    IDC_MOTOR_Y = 1034,
    IDC_MOTOR_Z = 1036,
    IDC_MOTOR_INKSTACK = 1038,
    IDC_MOTOR_WIPER = 1037,
    IDC_REMARK = 1041,
  };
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
  // The labels carry no id in the layouts; they have ids of their own because they change with the
  // language.
  enum {
    IDD = 134,
    IDC_FLASH_GROUP = 1050,
    IDC_FLASH_TIME_LABEL = 2001,
    IDC_FLASH_TIME = 1033,
    IDC_FLASH_FREQUENCY_LABEL = 2002,
    IDC_FLASH_FREQUENCY = 1034,
    IDC_FLASH_GAP_LABEL = 2003,
    IDC_FLASH_GAP = 1035,
    IDC_OPEN_PUMP = 1077,
    IDC_REMARK = 1040,
  };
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
  enum {
    IDD = 135,
    IDC_WAIT_GROUP = 1059,
    IDC_WAIT_TIME = 1036,
    IDC_WAIT_UNIT = 2004,  // no id in the layout; changes with the language
    IDC_PUMP_COUNT_LABEL = 1076,
    IDC_PUMP_COUNT = 1075,
    IDC_REMARK = 1042,
  };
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
  enum { IDD = 136, IDC_REPOSITION_GROUP = 1060, IDC_REPOSITION_NOTE = 1063, IDC_REMARK = 1061 };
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
  enum { IDD = 130, IDC_KIND_GROUP = 1049, IDC_KIND = 1023, IDC_PAGE_AREA = 1025 };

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
